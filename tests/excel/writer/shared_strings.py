#!/usr/bin/python3
"""Compares the shared strings of an XLSX workbook before and after a run
(Python's zipfile and lxml):

  shared_strings.py check <before> <after>

Every item of the sharedStrings part before must stand at the same index
after, equal in its elements, attributes and texts (xml:space aside, which
says nothing about a text without blanks at its ends, and the blanks between
elements). Prints one line per
difference, then "new:" and the texts of the items after those (the run's
own strings, "|" between them), and exits 1 when an item differs.
"""
import sys
import zipfile

import lxml.etree as ET

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
XML_SPACE = "{http://www.w3.org/XML/1998/namespace}space"


def items(path):
    with zipfile.ZipFile(path) as z:
        rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
        target = None
        for r in rels:
            if r.get("Type") == REL + "/sharedStrings":
                target = r.get("Target")
        if target is None:
            return []
        name = target.lstrip("/") if target.startswith("/") else "xl/" + target
        root = ET.fromstring(z.read(name))
    return root.findall("{%s}si" % MAIN)


def form(element):
    """The element as a nested tuple: tag, attributes, text, children (the
    blanks between elements aside)."""
    attributes = sorted((k, v) for k, v in element.attrib.items() if k != XML_SPACE)
    text = element.text or ""
    if len(element):
        text = text.strip()
    return (element.tag, attributes, text, [form(c) for c in element])


def text(si):
    parts = [t.text or "" for t in si.iter("{%s}t" % MAIN) if t.getparent().tag != "{%s}rPh" % MAIN]
    return "".join(parts)


def main():
    if len(sys.argv) != 4 or sys.argv[1] != "check":
        raise SystemExit(__doc__)
    before, after = items(sys.argv[2]), items(sys.argv[3])
    problems = []
    for i, si in enumerate(before):
        if i >= len(after):
            problems.append("item %d is gone" % i)
        elif form(si) != form(after[i]):
            problems.append("item %d: %s became %s" % (i, ET.tostring(si, encoding="unicode"),
                                                     ET.tostring(after[i], encoding="unicode")))
    for p in problems:
        print(p)
    print("new: " + "|".join(text(si) for si in after[len(before):]))
    sys.exit(1 if problems else 0)


main()
