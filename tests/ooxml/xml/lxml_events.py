"""Writes the events of XML files as lxml's iterparse sees them, one file each.

Usage: lxml_events.py FILE...   (writes FILE.events next to every FILE)

Line format, shared with the tokenizer test: "S qname", "A name=value" (document
order, namespace declarations left out), "T text" (adjacent texts joined, empty
ones dropped, only inside the root element), "E qname". Comments and processing
instructions are not reported; text around them is joined.
"""
import sys
from lxml import etree

XML_NS = "http://www.w3.org/XML/1998/namespace"


def esc(s):
    return s.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def qname(tag, prefix_of):
    if tag.startswith("{"):
        uri, local = tag[1:].split("}", 1)
        p = prefix_of(uri)
        return f"{p}:{local}" if p else local
    return tag


def dump(path):
    root = None
    for _, el in etree.iterparse(path, events=("end",), remove_comments=True,
                                 remove_pis=True, resolve_entities=False, huge_tree=True):
        root = el
    out = []
    pending = []

    def text(s):
        if s:
            pending.append(s)

    def flush():
        if pending:
            out.append("T " + esc("".join(pending)))
            pending.clear()

    def walk(el):
        flush()
        out.append("S " + qname(el.tag, lambda uri: el.prefix))
        for name, value in el.attrib.items():
            def attr_prefix(uri):
                if uri == XML_NS:
                    return "xml"
                for p, u in el.nsmap.items():
                    if u == uri and p:
                        return p
                return None
            out.append("A " + qname(name, attr_prefix) + "=" + esc(value))
        text(el.text)
        for child in el:
            walk(child)
            text(child.tail)
        flush()
        out.append("E " + qname(el.tag, lambda uri: el.prefix))

    walk(root)
    with open(path + ".events", "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out) + "\n")


for p in sys.argv[1:]:
    dump(p)
