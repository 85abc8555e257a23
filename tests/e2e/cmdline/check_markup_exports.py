#!/usr/bin/python3
"""Reads the exports of the table of characters that XML 1.0 cannot hold
with lxml (XML with the strict parser, HTML with recovery off) and JSON with
Python's json, and compares the values with what they must read back as.

  check_markup_exports.py <folder>

Prints each difference and exits 1 when there is one.
"""
import json
import sys

from lxml import etree, html

folder = sys.argv[1]
failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  got:  {got!r}\n  want: {want!r}")


NAMES = ["id", "name", "note", "plain"]
# As the database holds them, and as XML and HTML read back: NUL, U+0001 and
# U+FFFF as "?", CR as CR.
SOURCE = [["1", "a\0b", "x\x01y\rz", "t\tn\n"], ["2", "cr\rlf\r\nend", "p\uffffq", "ok"]]
MARKED = [["1", "a?b", "x?y\rz", "t\tn\n"], ["2", "cr\rlf\r\nend", "p?q", "ok"]]

strict = etree.XMLParser(recover=False, resolve_entities=False, no_network=True)


def parse_xml(name):
    try:
        return etree.parse(f"{folder}/{name}", strict).getroot()
    except etree.XMLSyntaxError as e:
        failures.append(f"{name} does not parse: {e}")
        return None


root = parse_xml("child.xml")
if root is not None:
    expect("child.xml names", [e.tag for e in root[0]], NAMES)
    # The long text (note) stands in CDATA, which holds the value alone.
    expect("child.xml values", [[e.text or "" for e in rec] for rec in root], MARKED)
root = parse_xml("attr.xml")
if root is not None:
    expect("attr.xml names", list(root[0].attrib), NAMES)
    expect("attr.xml values", [list(rec.attrib.values()) for rec in root], MARKED)
root = parse_xml("names.xml")
if root is not None:
    expect("names.xml names", [e.tag for e in root[0]], ["id", "__"])

try:
    page = html.parse(f"{folder}/marks.html", html.HTMLParser(recover=False))
    cells = [[td.text or "" for td in tr.iter("td")] for tr in page.iter("tr")]
    expect("marks.html cells", cells, [NAMES] + MARKED)
except etree.ParserError as e:
    failures.append(f"marks.html does not parse: {e}")
except etree.XMLSyntaxError as e:
    failures.append(f"marks.html does not parse: {e}")

# JSON escapes control characters: every value reads back as the database holds it.
with open(f"{folder}/marks.json", encoding="utf-8") as f:
    records = json.load(f)["rows"]
expect("marks.json", [[str(r["id"]), r["name"], r["note"], r["plain"]] for r in records], SOURCE)

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
