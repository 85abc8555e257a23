"""What the workbook stream of an .xls file says about its sheets, read from
the published format.

  xls_sheets.py sheets FILE  one line per BOUNDSHEET record, in order: its
                             name, its kind ("worksheet", "chart", ...) and
                             "hidden <state>"
  xls_sheets.py series FILE  one line per sheet reference of a chart series
                             (BRAI records), in stream order: the sheet the
                             chart stands on and the reference, its sheet
                             named through EXTERNSHEET ("#REF!" for a deleted
                             one)
"""
import struct
import sys

BOFS = (0x0009, 0x0209, 0x0409, 0x0809)
KINDS = {0: 'worksheet', 1: 'macro', 2: 'chart', 6: 'vb-module'}


def stream(path):
    import olefile
    return olefile.OleFileIO(path).openstream('Workbook').read()


def records(data):
    pos = 0
    while pos + 4 <= len(data):
        rid, size = struct.unpack_from('<HH', data, pos)
        yield pos, rid, data[pos + 4:pos + 4 + size]
        pos += 4 + size


def boundsheets(data):
    out = []
    for pos, rid, body in records(data):
        if rid == 0x0085:
            n, wide = body[6], body[7] & 1
            name = body[8:8 + n * (2 if wide else 1)].decode('utf-16-le' if wide else 'latin-1')
            out.append((name, KINDS.get(body[5], str(body[5])), body[4] & 3, struct.unpack_from('<I', body)[0]))
        if rid == 0x000A:
            break
    return out


def sheets(path):
    for name, kind, hidden, _ in boundsheets(stream(path)):
        print('%s %s hidden %d' % (name, kind, hidden))


def column(c):
    text = ''
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        text = chr(65 + r) + text
    return text


def series(path):
    data = stream(path)
    bounds = boundsheets(data)
    names = [b[0] for b in bounds]
    starts = sorted((b[3], b[0]) for b in bounds)
    own, xti = [], []
    for pos, rid, body in records(data):
        if rid == 0x01AE:
            own.append(len(body) == 4 and struct.unpack_from('<H', body, 2)[0] == 0x0401)
        if rid == 0x0017:
            count = struct.unpack_from('<H', body)[0]
            xti = [struct.unpack_from('<HHH', body, 2 + 6 * i) for i in range(count)]
        if rid == 0x000A:
            break
    for pos, rid, body in records(data):
        if rid != 0x1051 or len(body) < 8:
            continue
        part = [name for start, name in starts if start <= pos][-1]
        tokens = body[8:8 + struct.unpack_from('<H', body, 6)[0]]
        i = 0
        while i < len(tokens):
            ptg = tokens[i]
            base = ptg & 0x3F | (0x20 if ptg & 0x40 else 0)
            base &= 0x3F
            if base in (0x3A, 0x3B):
                ixti = struct.unpack_from('<H', tokens, i + 1)[0]
                book, first, last = xti[ixti]
                sheet = '#REF!' if first == 0xFFFF or not own[book] else names[first]
                if base == 0x3A:
                    row, col = struct.unpack_from('<HH', tokens, i + 3)
                    ref = '%s%d' % (column(col & 0xFF), row + 1)
                    i += 7
                else:
                    r1, r2, c1, c2 = struct.unpack_from('<HHHH', tokens, i + 3)
                    ref = '%s%d:%s%d' % (column(c1 & 0xFF), r1 + 1, column(c2 & 0xFF), r2 + 1)
                    i += 11
                print('%s %s!%s' % (part, sheet, ref))
            else:
                break


if __name__ == '__main__':
    {'sheets': sheets, 'series': series}[sys.argv[1]](sys.argv[2])
