"""Writes a VBA project (vbaProject.bin) in the published format of such
projects: the compound file holds the PROJECT and PROJECTwm streams and the
storage VBA with _VBA_PROJECT, dir and one stream per module, each module's
source compressed. Its modules: Module1 (a procedure), ThisWorkbook and one
document module per sheet. The compound file is built by gsf (libgsf-bin).

  vba_project.py OUT.bin SHEET_CODE_NAME...
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile


def compress(data):
    # One chunk of literal tokens: a flag byte 0 before each eight bytes.
    assert len(data) < 3500
    body = b''
    for i in range(0, len(data), 8):
        body += b'\x00' + data[i:i + 8]
    header = (len(body) + 2 - 3) | 0x3000 | 0x8000
    return b'\x01' + struct.pack('<H', header) + body


def rec(ident, data):
    return struct.pack('<HI', ident, len(data)) + data


def dir_stream(modules):
    out = rec(0x0001, struct.pack('<I', 1))  # 32-bit Windows
    out += rec(0x0002, struct.pack('<I', 0x409))
    out += rec(0x0014, struct.pack('<I', 0x409))
    out += rec(0x0003, struct.pack('<H', 1252))
    out += rec(0x0004, b'VBAProject')
    out += rec(0x0005, b'') + rec(0x0040, b'')
    out += rec(0x0006, b'') + rec(0x003D, b'')
    out += rec(0x0007, struct.pack('<I', 0))
    out += rec(0x0008, struct.pack('<I', 0))
    out += struct.pack('<HIIH', 0x0009, 4, 1, 0)
    out += rec(0x000C, b'') + rec(0x003C, b'')
    out += rec(0x000F, struct.pack('<H', len(modules)))
    out += rec(0x0013, struct.pack('<H', 0xFFFF))
    for name, document, _ in modules:
        n = name.encode('cp1252')
        u = name.encode('utf-16-le')
        out += rec(0x0019, n) + rec(0x0047, u)
        out += rec(0x001A, n) + rec(0x0032, u)
        out += rec(0x001C, b'') + rec(0x0048, b'')
        out += rec(0x0031, struct.pack('<I', 0))
        out += rec(0x001E, struct.pack('<I', 0))
        out += rec(0x002C, struct.pack('<H', 0xFFFF))
        out += rec(0x0022 if document else 0x0021, b'')
        out += rec(0x002B, b'')
    out += rec(0x0010, b'')
    return out


def document_source(name, base):
    lines = ['Attribute VB_Name = "%s"' % name, 'Attribute VB_Base = "0{%s}"' % base,
             'Attribute VB_GlobalNameSpace = False', 'Attribute VB_Creatable = False',
             'Attribute VB_PredeclaredId = True', 'Attribute VB_Exposed = True',
             'Attribute VB_TemplateDerived = False', 'Attribute VB_Customizable = True']
    return '\r\n'.join(lines) + '\r\n'


def main(out, sheets):
    modules = [('ThisWorkbook', True, document_source('ThisWorkbook', '00020819-0000-0000-C000-000000000046'))]
    for s in sheets:
        modules.append((s, True, document_source(s, '00020820-0000-0000-C000-000000000046')))
    modules.append(('Module1', False, 'Attribute VB_Name = "Module1"\r\nSub Hello()\r\n    MsgBox "hello"\r\nEnd Sub\r\n'))
    project = 'ID="{5DD90D5E-1B8C-4E1A-9F0A-2B1C3D4E5F60}"\r\n'
    for name, document, _ in modules:
        project += ('Document=%s/&H00000000\r\n' % name) if document else ('Module=%s\r\n' % name)
    project += ('Name="VBAProject"\r\nHelpContextID="0"\r\nVersionCompatible32="393222000"\r\n\r\n'
                '[Host Extender Info]\r\n&H00000001={3832D640-CF90-11CF-8E43-00A0C911005A};VBE;&H00000000\r\n')
    wm = b''.join(n.encode('cp1252') + b'\x00' + n.encode('utf-16-le') + b'\x00\x00' for n, _, _ in modules)
    wm += b'\x00\x00'
    tmp = tempfile.mkdtemp()
    try:
        os.mkdir(tmp + '/VBA')
        files = {'PROJECT': project.encode('cp1252'), 'PROJECTwm': wm,
                 'VBA/_VBA_PROJECT': b'\xcc\x61\xff\xff\x00\x00\x00', 'VBA/dir': compress(dir_stream(modules))}
        for name, _, source in modules:
            files['VBA/' + name] = compress(source.encode('cp1252'))
        for path, data in files.items():
            with open(tmp + '/' + path, 'wb') as f:
                f.write(data)
        subprocess.run(['gsf', 'createole', os.path.abspath(out), 'PROJECT', 'PROJECTwm', 'VBA'], check=True,
                       cwd=tmp, stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(tmp)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2:])
