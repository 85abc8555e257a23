"""What LibreOffice kept of each sheet's protection, conditional formats,
validations, auto-filter and objects when it saved a workbook as .ods.

  xls_features.py lo FILE.ods  prints one line per sheet: "sheet <name>",
                               then protected=<0|1> key=<protection key>
                               cf=<conditional formats> dv=<cells with a
                               validation> notes=<comments> images=<pictures>
                               charts=<charts> filter=<auto-filter range or ->
"""
import re
import sys
import zipfile


def attribute(tag, name):
    m = re.search(r'\b%s="([^"]*)"' % re.escape(name), tag)
    return m.group(1) if m else ''


def libreoffice(path):
    with zipfile.ZipFile(path) as ods:
        content = ods.read('content.xml').decode('utf-8')
    filters = {}
    for tag in re.findall(r'<table:database-range [^>]*>', content):
        if attribute(tag, 'table:display-filter-buttons') == 'true':
            target = attribute(tag, 'table:target-range-address')
            filters[target.split('.')[0].strip("'$")] = target
    for start, name, body in re.findall(r'(<table:table table:name="([^"]*)"[^>]*>)(.*?)</table:table>', content,
                                        re.S):
        print('sheet %s protected=%d key=%s cf=%d dv=%d notes=%d images=%d charts=%d filter=%s' % (
            name, attribute(start, 'table:protected') == 'true', attribute(start, 'table:protection-key') or '-',
            body.count('<calcext:conditional-format '), body.count('table:content-validation-name='),
            body.count('<office:annotation'), body.count('<draw:image '), body.count('<draw:object '),
            filters.get(name, '-')))


if __name__ == '__main__':
    if sys.argv[1] == 'lo':
        libreoffice(sys.argv[2])
    else:
        sys.exit('unknown command ' + sys.argv[1])
