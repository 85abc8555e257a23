#!/usr/bin/python3
"""Makes the XLS fixtures of sheet protection, conditional formats,
validations, auto-filters and objects (run it here; the files are kept beside
it):

  features-poi.xls  Apache POI (MakeXlsFeatureFixtures.java): "Data" (a header
                    and five rows, a conditional format over A2:A6), "Prot"
                    protected with the password "secret", "Summary" with a
                    conditional format over A1:A5 and a validation of B1:B5,
                    "Filter" with an auto-filter over A1:C6
  features-lo.xls   features-poi.xls saved again as .xls by LibreOffice
                    headless
  objects-lo.xls    an xlsxwriter workbook saved as .xls by LibreOffice
                    headless: "Data" (a header and five rows) and "Objects"
                    with merged cells A1:C1, a comment on A3, a picture and a
                    column chart over Data!$A$2:$A$6
"""
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
POI = ':'.join('/usr/share/java/%s.jar' % j
               for j in ('poi', 'commons-collections4', 'commons-math3', 'commons-codec'))


def png(path):
    """A red 4x4 picture."""
    raw = b''.join(b'\x00' + bytes([200, 30, 30]) * 4 for _ in range(4))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 4, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


def objects_book(tmp, path):
    import xlsxwriter
    png(tmp + '/dot.png')
    wb = xlsxwriter.Workbook(path)
    data = wb.add_worksheet('Data')
    objects = wb.add_worksheet('Objects')
    data.write_row(0, 0, ['v', 'name'])
    for i in range(1, 6):
        data.write_row(i, 0, [i, 'n%d' % i])
    objects.merge_range('A1:C1', 'merged')
    objects.write('A3', 'noted')
    objects.write_comment('A3', 'a comment')
    objects.insert_image('E2', tmp + '/dot.png')
    chart = wb.add_chart({'type': 'column'})
    chart.add_series({'values': '=Data!$A$2:$A$6', 'name': 'v'})
    objects.insert_chart('B6', chart)
    wb.close()


def libreoffice_xls(tmp, outdir, sources):
    subprocess.run(['soffice', '-env:UserInstallation=file://' + tmp + '/lo', '--headless',
                    '--convert-to', 'xls', '--outdir', outdir] + sources, check=True, cwd=tmp)


def main():
    tmp = tempfile.mkdtemp()
    try:
        subprocess.run(['java', '-cp', POI, HERE + '/MakeXlsFeatureFixtures.java', HERE + '/features-poi.xls'],
                       check=True)
        shutil.copy(HERE + '/features-poi.xls', tmp + '/features-lo.xls')
        objects_book(tmp, tmp + '/objects-lo.xlsx')
        os.mkdir(tmp + '/out')
        libreoffice_xls(tmp, tmp + '/out', [tmp + '/features-lo.xls', tmp + '/objects-lo.xlsx'])
        for name in ('features-lo.xls', 'objects-lo.xls'):
            shutil.copy(tmp + '/out/' + name, HERE + '/' + name)
    finally:
        shutil.rmtree(tmp)


if __name__ == '__main__':
    main()
