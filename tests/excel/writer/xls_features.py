"""What LibreOffice kept of each sheet's protection, conditional formats,
validations, auto-filter and objects when it saved a workbook as .ods.

  xls_features.py lo FILE.ods  prints one line per sheet: "sheet <name>",
                               then protected=<0|1> key=<protection key>
                               cf=<conditional formats> dv=<cells with a
                               validation> notes=<comments> images=<pictures>
                               charts=<charts> filter=<auto-filter range or ->;
                               and two for the workbook: "book
                               structure-protected=<0|1> key=<protection key>"
                               and "names" with each named range (name=range)
                               and each sheet's print ranges
                               (print:sheet=ranges); and per sheet "page
                               <name> first=<first page number or continue>
                               orientation=<orientation>" from the sheet's
                               page style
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
        styles = ods.read('styles.xml').decode('utf-8')
    book = re.search(r'<office:spreadsheet\b[^>]*>', content).group(0)
    print('book structure-protected=%d key=%s' % (attribute(book, 'table:structure-protected') == 'true',
                                                   attribute(book, 'table:protection-key') or '-'))
    names = ['%s=%s' % (attribute(tag, 'table:name'), attribute(tag, 'table:cell-range-address') or
                        attribute(tag, 'table:expression'))
             for tag in re.findall(r'<table:named-(?:range|expression) [^>]*>', content)]
    names += ['print:%s=%s' % (attribute(tag, 'table:name'), attribute(tag, 'table:print-ranges'))
              for tag in re.findall(r'<table:table [^>]*>', content) if attribute(tag, 'table:print-ranges')]
    print('names ' + ' '.join(names))
    filters = {}
    for tag in re.findall(r'<table:database-range [^>]*>', content):
        if attribute(tag, 'table:display-filter-buttons') == 'true':
            target = attribute(tag, 'table:target-range-address')
            filters[target.split('.')[0].strip("'$")] = target
    # A sheet's table style names its master page, which names its page layout.
    masters = {attribute(tag, 'style:name'): attribute(tag, 'style:page-layout-name')
               for tag in re.findall(r'<style:master-page [^>]*>', styles)}
    layouts = dict(re.findall(r'<style:page-layout style:name="([^"]*)"[^>]*>\s*(<style:page-layout-properties [^>]*>)',
                              styles))
    tables = {attribute(tag, 'style:name'): attribute(tag, 'style:master-page-name')
              for tag in re.findall(r'<style:style [^>]*style:family="table"[^>]*>', content)}
    for tag in re.findall(r'<table:table [^>]*>', content):
        page = layouts.get(masters.get(tables.get(attribute(tag, 'table:style-name'), ''), ''), '')
        print('page %s first=%s orientation=%s' % (attribute(tag, 'table:name'),
                                                   attribute(page, 'style:first-page-number') or '-',
                                                   attribute(page, 'style:print-orientation') or '-'))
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
