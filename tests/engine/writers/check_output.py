#!/usr/bin/python3
"""Reads a writer's output with Python's own parsers and compares what they
see with the expected rows.

  check_output.py <kind> <file> <encoding> <expected> [options]

kind: csv <delimiter> [quote] | xml <child|attr> | json <layout> | html
encoding: the writer's encoding name ("ANSI", "UTF-8", ...)
expected: rows separated by ";", fields by ",", each field the hex of its
UTF-8 text; "-" for no rows. For xml and json the first row holds the names.
Prints what differs and exits 1 on a difference.
"""
import codecs
import csv
import io
import json
import sys
import xml.etree.ElementTree as ET
from html.parser import HTMLParser

CODECS = {"ANSI": "cp1252", "UTF-8": "utf-8", "UTF-8 + BOM": "utf-8-sig",
          "Unicode": "utf-16", "Unicode Big Endian": "utf-16"}


def rows_of(arg):
    if arg == "-":
        return []
    return [[bytes.fromhex(f).decode("utf-8") for f in r.split(",")] for r in arg.split(";")]


def fail(what, got, want):
    print(what)
    print(" got: ", repr(got))
    print(" want:", repr(want))
    sys.exit(1)


def text_of(path, encoding):
    data = open(path, "rb").read()
    return data.decode(CODECS[encoding], errors="strict")


def check_csv(path, encoding, expected, delimiter, quotechar='"'):
    text = text_of(path, encoding)
    got = list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter, quotechar=quotechar))
    if got != expected:
        fail("csv rows differ", got, expected)


def check_xml(path, encoding, expected, layout):
    root = ET.parse(path).getroot()
    names = expected[0]
    got = []
    for rec in root:
        if layout == "child":
            got.append([(child.tag, child.text or "") for child in rec])
        else:
            got.append(list(rec.attrib.items()))
    want = [[(n, v) for n, v in zip(names, row)] for row in expected[1:]]
    if got != want:
        fail("xml records differ", got, want)


def check_json(path, encoding, expected, layout):
    text = text_of(path, encoding)
    if layout in ("JSON Lines", "MongoDB Export Format"):
        lines = text.split("\r\n")
        if lines[-1] != "":
            fail("last line not ended by CR LF", lines[-1], "")
        records = [json.loads(line) for line in lines[:-1]]
    elif layout == "One By One":
        records = json.loads("[" + text + "]") if text.strip() else []
    else:
        doc = json.loads(text)
        records = list(doc.values())[0] if layout == "Array With Name" else doc
    names = expected[0]
    want = []
    for row in expected[1:]:
        rec = {}
        for n, v in zip(names, row):
            rec[n] = json.loads(v)
        want.append(rec)
    if records != want:
        fail("json records differ", records, want)


class Cells(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.tags, self.charset = [], None, [], None

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == "meta":
            self.charset = dict(attrs).get("charset")
        if tag == "tr":
            self.rows.append([])
        elif tag == "td":
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "td":
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def check_html(path, encoding, expected):
    p = Cells()
    p.feed(text_of(path, encoding))
    p.close()
    if p.rows != expected:
        fail("html cells differ", p.rows, expected)
    bad = [t for t in p.tags if t not in ("html", "meta", "style", "body", "br", "table", "tr", "td")]
    if bad:
        fail("values became markup", bad, [])
    # The page declares the character set it is written in.
    declared = codecs.lookup(p.charset or "none?").name if p.charset else None
    if declared != codecs.lookup(CODECS[encoding]).name.replace("-sig", ""):
        fail("declared character set", p.charset, CODECS[encoding])


def main():
    kind, path, encoding, expected = sys.argv[1:5]
    rows = rows_of(expected)
    if kind == "csv":
        check_csv(path, encoding, rows, *sys.argv[5:7])
    elif kind == "xml":
        check_xml(path, encoding, rows, sys.argv[5])
    elif kind == "json":
        check_json(path, encoding, rows, sys.argv[5])
    elif kind == "html":
        check_html(path, encoding, rows)
    else:
        sys.exit("unknown kind " + kind)


main()
