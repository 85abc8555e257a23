#!/usr/bin/python3
"""Generates the SpreadsheetML element classes from the element and enumeration tables.

usage: gen_sml.py <enums.txt> <elements.txt> <out.h> <out.cpp>

Standard library only. Before writing anything the generator checks what it can:
the enumeration table (414 keys, no key twice), the dispatch codes that other code and
the documents rely on, that the child names of a class have different codes, and that
the second (multiplicative) hash is used exactly in the classes whose attribute names
have equal byte sums, and that it separates them.
"""
import re
import sys

CPP_KEYWORDS = {
    "and", "auto", "bool", "break", "case", "char", "class", "const", "default", "delete",
    "do", "double", "else", "enum", "explicit", "false", "float", "for", "friend", "goto",
    "if", "int", "long", "namespace", "new", "not", "operator", "or", "private",
    "protected", "public", "register", "return", "short", "signed", "sizeof", "static",
    "struct", "switch", "template", "this", "throw", "true", "try", "typedef", "union",
    "unsigned", "using", "virtual", "void", "volatile", "while", "xor", "function",
    "Flags", "Document", "ChildCount", "AttributeCount", "Text", "Clear",
}

# Codes that readers of other parts and the documents written by other programs rely on.
QUOTED_CODES = {
    "sst": 346, "table": 520, "comments": 870, "workbook": 878, "worksheet": 988,
    "styleSheet": 1066, "chartsheet": 1067, "dialogsheet": 1161,
    "vt:i4": 449, "Relationship": 1266, "Relationships": 1381,
    "Id": 173, "Type": 418, "Target": 615, "TargetMode": 1004,
    "Types": 533, "Default": 709, "Override": 832,
    "Extension": 957, "ContentType": 1149, "PartName": 792,
    "size": 443, "baseType": 829, "lBounds": 727, "uBounds": 736,
}
ENUM_KEY_COUNT = 414
# The only classes whose attribute names share a byte sum.
SECOND_HASH_CLASSES = {"PivotAreaReference", "CustomSheetView"}


def fail(msg):
    sys.stderr.write("gen_sml: " + msg + "\n")
    sys.exit(1)


def hash_a(name):
    return sum(ord(ch) for ch in name)


def hash_b(name):
    h, a = 0, 63689
    for ch in name:
        h = (h * a + ord(ch)) & 0xFFFFFFFF
        a = (a * 378551) & 0xFFFFFFFF
    return h


def ident(name):
    s = name.replace(":", "_")
    if s in CPP_KEYWORDS:
        s += "_"
    return s


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


# ---------------------------------------------------------------------------------------
class Enum:
    def __init__(self, abbr, name, asis, values):
        self.abbr, self.name, self.asis, self.values = abbr, name, asis, values

    def key(self, value):
        v = value if self.asis else value[:1].upper() + value[1:]
        return "st" + self.abbr + v

    def ordinal(self, value):
        if value not in self.values:
            fail("enumeration %s has no value %s" % (self.name, value))
        return self.values.index(value)


def read_enums(path):
    enums, order = {}, []
    for no, line in enumerate(open(path, encoding="ascii"), 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        head, _, vals = line.partition(":")
        parts = head.split()
        if len(parts) not in (2, 3) or not vals.split():
            fail("%s:%d: bad enumeration line" % (path, no))
        e = Enum(parts[0], parts[1], len(parts) == 3 and parts[2] == "asis", vals.split())
        if e.name in enums:
            fail("enumeration %s twice" % e.name)
        enums[e.name] = e
        order.append(e)
    keys = {}
    for e in order:
        for i, v in enumerate(e.values):
            k = e.key(v).lower()
            if k in keys:
                fail("enumeration key %s of %s collides with %s" % (e.key(v), e.name, keys[k]))
            keys[k] = e.name
    total = sum(len(e.values) for e in order)
    if total != ENUM_KEY_COUNT:
        fail("the enumeration table has %d keys, expected %d" % (total, ENUM_KEY_COUNT))
    # spot checks of ordinals that the documents quote
    checks = [("UnderlineValues", "single", 0), ("BorderStyle", "mediumDashDot", 10),
              ("PatternType", "gray125", 17), ("PatternType", "gray0625", 18),
              ("CalendarType", "gregorianXlitFrench", 12), ("CfvoType", "percentile", 5),
              ("CellType", "inlineStr", 6), ("CfType", "aboveAverage", 17),
              ("IconSetType", "3Arrows", 0), ("IconSetType", "4Arrows", 8),
              ("IconSetType", "5Arrows", 13), ("IconSetType", "3TrafficLights1", 3),
              ("DataConsolidateFunction", "sum", 8), ("DynamicFilterType", "M12", 34),
              ("XmlDataType", "anyType", 44)]
    for en, v, o in checks:
        if enums[en].ordinal(v) != o:
            fail("%s.%s is not ordinal %d" % (en, v, o))
    return enums, order


# ---------------------------------------------------------------------------------------
class Attr:
    pass


class Child:
    pass


class Cls:
    pass


TYPES = {"text", "int", "double", "bool", "hex6", "hex4", "argb", "list"}
KINDS = {"one", "list", "text", "textlist", "stream",
         "int", "bool", "float", "date", "stringlist", "intlist", "floatlist", "datelist", "boollist", "skip"}
# Simple-typed children and the typed lists of them: field type, reading, writing.
VALUE_KINDS = {
    "int": ("int32_t", "XmlStrToIntDef(reader.Text(), 0)", "XmlIntToStr"),
    "float": ("double", "XmlStrToFloat(reader.Text())", "XmlFloatToStr"),
    "date": ("double", "XmlStrToDateTime(reader.Text())", "XmlDateTimeToStr"),
    "bool": ("uint8_t", "OxAttrBool(reader.Text())", None),
}
LIST_KINDS = {"stringlist": "TStringOxList", "intlist": "TLongwordOxList", "floatlist": "TExtendedOxList",
              "datelist": "TTDateTimeOxList", "boollist": "TBooleanOxList"}
METHODS = {"CheckAssigned", "HandleElement", "AssignAttributes", "AfterTag",
           "WriteAttributes", "WriteElements", "Clear"}


class Doc:
    pass


CONSTANTS = []  # named values of a unit table: (name, value)


def read_classes(path, enums, documents=None):
    classes, cur = [], None
    doc = None
    for no, raw in enumerate(open(path, encoding="ascii"), 1):
        line = raw.rstrip()
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        where = "%s:%d" % (path, no)
        # conditions in braces may hold blanks: protect them before splitting
        braces = re.findall(r"\{[^}]*\}", line)
        for i, b in enumerate(braces):
            line = line.replace(b, "\x00%d" % i, 1)
        toks = [re.sub(r"\x00(\d+)", lambda m: braces[int(m.group(1))], t) for t in line.split()]
        if toks[0] == "const":
            if documents is None:
                fail(where + ": constants belong to a unit table")
            CONSTANTS.append((toks[1], toks[2]))
            continue
        if toks[0] == "document":
            if documents is None:
                fail(where + ": documents belong to a unit table")
            doc = Doc()
            doc.cls, doc.ns = toks[1], toks[2]
            # crlf: each namespace declaration ends with CR LF alone, with no blank before it
            doc.nsend = "\\r\\n" if "crlf" in toks[3:] else " \\r\\n"
            doc.tops = []
            documents.append(doc)
            cur = None
            continue
        if toks[0] == "top":
            if doc is None:
                fail(where + ": a top element outside a document")
            doc.tops.append((toks[1], toks[2], "ns" in toks[3:]))
            continue
        if toks[0] == "class":
            doc = None
            cur = Cls()
            cur.name, cur.elem = toks[1], toks[2]
            cur.attrs, cur.children = [], []
            cur.owntext = cur.allattrs = cur.quiet = cur.atleastone = cur.keepitems = cur.keepmet = False
            cur.custom, cur.counts, cur.testvia = set(), None, None
            for opt in toks[3:]:
                if opt == "owntext":
                    cur.owntext = True
                elif opt == "allattrs":
                    cur.allattrs = True
                elif opt == "quietattrs":
                    cur.quiet = True
                elif opt == "atleastone":
                    cur.atleastone = True
                elif opt == "keepitems":
                    cur.keepitems = True
                elif opt == "keepmet":
                    cur.keepmet = True
                elif opt.startswith("custom="):
                    cur.custom = set(opt[7:].split(","))
                    if not cur.custom <= METHODS:
                        fail(where + ": unknown method in " + opt)
                elif opt.startswith("testvia="):
                    cur.testvia = opt[8:]
                elif opt.startswith("counts="):
                    c, a = opt[7:].split("/")
                    cur.counts = (int(c), int(a))
                else:
                    fail(where + ": unknown option " + opt)
            classes.append(cur)
        elif toks[0].startswith("@"):
            a = Attr()
            a.name = toks[0][1:]
            a.type = toks[1]
            a.enum = None
            a.choices = None
            if a.type.startswith("enum:"):
                a.enum = enums.get(a.type[5:]) or fail(where + ": unknown enumeration")
                a.type = "enum"
            elif a.type.startswith("choice:"):
                a.choices = a.type[7:].split("|")
                a.type = "choice"
            elif a.type not in TYPES:
                fail(where + ": unknown type " + a.type)
            rest = toks[2:]
            a.default = None
            if rest and "=" not in rest[0]:
                a.default = rest.pop(0)
            a.write, a.count = "nd", None
            for r in rest:
                k, _, v = r.partition("=")
                if k == "w":
                    a.write = v
                elif k == "c":
                    a.count = v
                else:
                    fail(where + ": unknown attribute option " + r)
            if a.count is None:
                a.count = "nd" if a.write == "always" else a.write
            a.field = ident(a.name)
            cur.attrs.append(a)
        elif toks[0].startswith("+"):
            c = Child()
            c.name, c.kind = toks[0][1:], toks[1]
            if c.kind not in KINDS:
                fail(where + ": unknown kind " + c.kind)
            c.cls = None
            rest = toks[2:]
            if c.kind in ("one", "list", "stream"):
                if not rest:
                    fail(where + ": child without class")
                c.cls = rest.pop(0)
            c.field, c.events = ident(c.name), None
            c.reset, c.init, c.customwrite = False, None, False
            c.lazy, c.getter = False, None
            for r in rest:
                k, _, v = r.partition("=")
                if r == "reset":
                    c.reset = True
                elif r == "lazy":
                    c.lazy = True
                elif k == "get":
                    c.getter = v
                elif k == "init":
                    c.init = v
                elif r == "write=custom":
                    c.customwrite = True
                elif k == "as":
                    c.field = v
                elif k == "events":
                    c.events = v
                else:
                    fail(where + ": unknown child option " + r)
            cur.children.append(c)
        else:
            fail(where + ": cannot read line")
    return classes


# ---------------------------------------------------------------------------------------
def check(classes, unit=False):
    byname = {}
    for c in classes:
        if c.name in byname:
            fail("class %s twice" % c.name)
        byname[c.name] = c
    for c in classes:
        fields = set()
        for f in [a.field for a in c.attrs] + [ch.field for ch in c.children]:
            if f in fields:
                fail("%s: field %s twice" % (c.name, f))
            fields.add(f)
        for ch in c.children:
            if ch.cls and ch.cls not in byname:
                fail("%s: unknown class %s" % (c.name, ch.cls))
        codes = {}
        for ch in c.children:
            h = hash_a(ch.name)
            if h in codes and not unit:
                fail("%s: children %s and %s share the code %d" % (c.name, ch.name, codes[h], h))
            codes[h] = ch.name
        sums = {}
        c.hashb = False
        for a in c.attrs:
            h = hash_a(a.name)
            if h in sums:
                c.hashb = True
            sums[h] = a.name
        if c.hashb:
            bs = set(hash_b(a.name) for a in c.attrs)
            if len(bs) != len(c.attrs):
                fail("%s: the second hash does not separate the attribute names" % c.name)
        for name in QUOTED_CODES:
            if hash_a(name) != QUOTED_CODES[name]:
                fail("the code of %s is %d, not %d" % (name, hash_a(name), QUOTED_CODES[name]))
        for a in c.attrs:
            if a.enum and a.default not in (None, "unset"):
                a.enum.ordinal(a.default)
    if unit:
        return byname
    second = set(c.name for c in classes if c.hashb)
    if second != SECOND_HASH_CLASSES:
        fail("the second hash would be used in %s, expected %s" %
             (sorted(second), sorted(SECOND_HASH_CLASSES)))
    tops = {"Stylesheet": "styleSheet", "Sst": "sst", "Workbook": "workbook",
            "Comments": "comments", "Table": "table", "Chartsheet": "chartsheet",
            "Dialogsheet": "dialogsheet", "Worksheet": "worksheet"}
    for n, e in tops.items():
        if byname[n].elem != e:
            fail("top element %s is not %s" % (n, e))
    return byname


# ---------------------------------------------------------------------------------------
def default_expr(a):
    d = a.default
    if a.type == "text":
        return None if d in (None, "-") else cstr(d)
    if a.type == "list":
        return None
    if a.type == "bool":
        return "1" if d == "1" else "0"
    if a.type == "enum":
        if d in (None, "unset"):
            return "255"
        return str(a.enum.ordinal(d))
    if a.type == "choice":
        if d in (None, "unset"):
            return "255"
        return str(a.choices.index(d))
    if a.type == "double":
        if d and d.startswith("bits:"):
            return "std::bit_cast<double>(UINT64_C(0x%s))" % d[5:]
        return (d or "0") + (".0" if d and "." not in d else "") if d else "0.0"
    return d or "0"


def list_default(a):
    if a.type != "list" or a.default in (None, "-"):
        return []
    return a.default.split("|")


def cpp_type(a):
    return {"text": "std::string", "int": "int32_t", "hex6": "int32_t", "hex4": "int32_t", "argb": "int64_t",
            "double": "double", "bool": "uint8_t", "enum": "uint8_t", "choice": "uint8_t",
            "list": "std::unique_ptr<TStringOxList>"}[a.type]


def cond_expr(a, which):
    cond = a.write if which == "w" else a.count
    f = "this->" + a.field
    if cond == "always":
        return "true"
    if cond == "never":
        return "false"
    if cond == "ge0":
        return "%s >= 0" % f
    if cond.startswith("{") and cond.endswith("}"):
        return "(" + cond[1:-1] + ")"
    if cond != "nd":
        fail("unknown condition " + cond)
    if a.type == "text":
        return "!%s.empty()" % f
    if a.type == "list":
        ld = list_default(a)
        if not ld:
            return "%s->Count() > 0" % f
        return "%s->GetDelimitedText() != %s" % (f, cstr(" ".join(ld)))
    if a.type == "double" and a.default and a.default.startswith("bits:"):
        return "std::bit_cast<uint64_t>(%s) != UINT64_C(0x%s)" % (f, a.default[5:])
    return "%s != %s" % (f, default_expr(a))


def write_stmt(a):
    f, nm = "this->" + a.field, cstr(a.name)
    if a.type == "text":
        return "writer.AddAttribute(%s, %s);" % (nm, f)
    if a.type == "int":
        return "writer.AddAttributeInt(%s, %s);" % (nm, f)
    if a.type == "double":
        return "writer.AddAttributeFloat(%s, %s);" % (nm, f)
    if a.type == "bool":
        return "writer.AddAttribute(%s, OxBoolStr(%s));" % (nm, f)
    if a.type == "hex6":
        return "writer.AddAttribute(%s, OxHexStr(%s, 6));" % (nm, f)
    if a.type == "hex4":
        return "writer.AddAttribute(%s, OxHexStr(%s, 4));" % (nm, f)
    if a.type == "argb":
        return "writer.AddAttribute(%s, OxHexStr(static_cast<int32_t>(%s), 8));" % (nm, f)
    if a.type == "enum":
        return "writer.AddAttribute(%s, OxEnumText(OxEnum_%s, %d, %s));" % (nm, a.enum.name, len(a.enum.values), f)
    if a.type == "choice":
        return "writer.AddAttribute(%s, OxEnumText(%s, %d, %s));" % (nm, a.arrname, len(a.choices), f)
    if a.type == "list":
        return "writer.AddAttribute(%s, %s->GetDelimitedText());" % (nm, f)


def parse_stmt(a, v):
    f = "this->" + a.field
    if a.type == "text":
        return "%s = %s;" % (f, v)
    if a.type == "int":
        return "%s = OxAttrInt(%s);" % (f, v)
    if a.type == "double":
        return "%s = OxAttrFloat(%s);" % (f, v)
    if a.type == "bool":
        return "%s = OxAttrBool(%s);" % (f, v)
    if a.type in ("hex6", "hex4"):
        return "%s = OxAttrHex(%s);" % (f, v)
    if a.type == "argb":
        return "%s = static_cast<int64_t>(static_cast<uint32_t>(OxAttrHex(%s)));" % (f, v)
    if a.type == "enum":
        return "%s = OxStrToEnum(%s + %s);" % (f, cstr("st" + a.enum.abbr), v)
    if a.type == "choice":
        return "%s = OxChoiceIndex(%s, %d, %s);" % (f, a.arrname, len(a.choices), v)
    if a.type == "list":
        return "%s->SetDelimitedText(%s);" % (f, v)


def child_decl(ch):
    if ch.kind in VALUE_KINDS:
        return "%s %s = 0;" % (VALUE_KINDS[ch.kind][0], ch.field)
    if ch.kind in LIST_KINDS:
        return "std::unique_ptr<%s> %s;" % (LIST_KINDS[ch.kind], ch.field)
    if ch.kind == "skip":
        return None
    if ch.kind in ("one", "stream"):
        return "std::unique_ptr<TCT_%s> %s;" % (ch.cls, ch.field)
    if ch.kind == "list":
        return "std::unique_ptr<TCT_%sOxList> %s;" % (ch.cls, ch.field)
    if ch.kind == "text":
        return "std::string %s;" % ch.field
    if ch.kind == "textlist":
        return "std::unique_ptr<TStringOxList> %s;" % ch.field


def child_access(ch):
    """How the generated code reaches an owned child: its accessor for a lazy one."""
    return getter_name(ch) + "()" if ch.lazy else ch.field


def getter_name(ch):
    return ch.getter or "Get" + ch.field[:1].upper() + ch.field[1:]


def class_head(w, name, base, constructor):
    """The opening of a generated class: its constructor, destructor and no copies."""
    w("class %s : public %s {" % (name, base))
    w("public:")
    w("  %s;" % constructor)
    w("  ~%s() override;" % name)
    w("  %s(const %s&) = delete;" % (name, name))
    w("  %s& operator=(const %s&) = delete;" % (name, name))


def generate(enums, order, classes, byname, out_h, out_cpp, hname, unit=None):
    """Writes the classes (and, for a unit, its documents). unit: None for the
    SpreadsheetML classes, else (title, documents)."""
    list_classes = []
    for c in classes:
        for ch in c.children:
            if ch.kind == "list" and ch.cls not in list_classes:
                list_classes.append(ch.cls)
    for c in classes:
        for a in c.attrs:
            if a.type == "choice":
                a.arrname = "OxChoice_%s_%s" % (c.name, a.field)
    source = "tools/sml_elements.txt and tools/sml_enums.txt" if unit is None else unit[0]

    H = []
    w = H.append
    w("// Generated by tools/gen_sml.py from %s." % source)
    w("// Do not edit: change the tables and rebuild.")
    w("#pragma once")
    w("#include <bit>")
    w("#include <cstdint>")
    w("#include <functional>")
    w("#include <memory>")
    w("#include <string>")
    w('#include "ooxml/oxGenBase.h"')
    w("")
    w("class TStream;")
    for name, value in CONSTANTS:
        w("constexpr uint8_t %s = %s;" % (name, value))
    for c in classes:
        w("class TCT_%s;" % c.name)
    w("")
    if unit is None:
        w("// Value texts of the enumerations, in ordinal order.")
        for e in order:
            w("extern const char* const OxEnum_%s[%d];" % (e.name, len(e.values)))
        w("")
    for c in classes:
        for a in c.attrs:
            if a.type == "choice":
                w("extern const char* const %s[%d];" % (a.arrname, len(a.choices)))
    w("// Typed lists.")
    for ln in list_classes:
        allattrs = "true" if byname[ln].allattrs else "false"
        w("class TCT_%sOxList : public TOXTypedList<TCT_%s> {" % (ln, ln))
        w("public:")
        w("  explicit TCT_%sOxList(TOXDocBase* doc) : TOXTypedList<TCT_%s>(doc, %s) {}" % (ln, ln, allattrs))
        w("};")
    w("")
    for c in classes:
        class_head(w, "TCT_" + c.name, "TOXBase", "explicit TCT_%s(TOXDocBase* doc)" % c.name)
        w("  static constexpr const char* ElementName = %s;" % cstr(c.elem))
        for a in c.attrs:
            de = default_expr(a)
            if a.type == "list" or de is None:
                w("  %s %s;  // %s" % (cpp_type(a), a.field, a.name))
            else:
                w("  %s %s = %s;  // %s" % (cpp_type(a), a.field, de, a.name))
        for ch in c.children:
            decl = child_decl(ch)
            if decl is None:
                continue
            w("  %s  // %s%s" % (decl, ch.name, ", made when first needed" if ch.lazy else ""))
            if ch.lazy:
                t = "TCT_%s" % ch.cls if ch.kind == "one" else "TCT_%sOxList" % ch.cls
                w("  %s* %s();" % (t, getter_name(ch)))
            if ch.events:
                w("  std::function<void(TCT_%s*)> OnRead%s;" % (ch.cls, ch.events))
                w("  std::function<void(TCT_%s*, bool&)> OnWrite%s;" % (ch.cls, ch.events))
        if c.owntext:
            w("  std::string Text;  // element content")
        w("  int CheckAssigned() override;")
        if c.children or "HandleElement" in c.custom:
            w("  TOXBase* HandleElement(TOXReader& reader) override;")
        if c.attrs:
            w("  void AssignAttributes(TOxXMLAttributeList& attributes) override;")
        if "AfterTag" in c.custom:
            w("  void AfterTag() override;")
        if c.attrs:
            w("  void WriteAttributes(TOxWriteXML& writer) override;")
        if [ch for ch in c.children if ch.kind != "skip"] or "WriteElements" in c.custom:
            w("  void WriteElements(TOxWriteXML& writer) override;")
        if c.owntext:
            w("  const std::string* OwnText() const override { return &Text; }")
            w("  std::string* MutableOwnText() override { return &Text; }")
        for ch in c.children:
            if ch.customwrite:
                w("  void Write_%s(TOxWriteXML& writer);  // hand-written" % ch.field)
        w("  void Clear() override;")
        w("  // A deep copy of the values and children (streamed children are not copied).")
        w("  void Assign(const TCT_%s& src);" % c.name)
        w("};")
        w("")
    if unit is not None:
        for d in unit[1]:
            generate_document_decl(d, byname, w)
    open(out_h, "w", encoding="ascii").write("\n".join(H) + "\n")

    C = []
    w = C.append
    w("// Generated by tools/gen_sml.py from %s." % source)
    w("// Do not edit: change the tables and rebuild.")
    w('#include "%s"' % hname)
    w("")
    w('#include "ooxml/oxPXMLUtils.h"')
    w("")
    if unit is None:
        for e in order:
            w("const char* const OxEnum_%s[%d] = {%s};" % (e.name, len(e.values), ", ".join(cstr(v) for v in e.values)))
        w("")
        w("// The shared enumeration-key table: \"st\" + abbreviation + value -> ordinal.")
        w("const OxEnumKey OxEnumKeys[%d] = {" % ENUM_KEY_COUNT)
        for e in order:
            w("  " + " ".join("{%s, %d}," % (cstr(e.key(v)), i) for i, v in enumerate(e.values)))
        w("};")
        w("const int OxEnumKeyCount = %d;" % ENUM_KEY_COUNT)
        w("")
    for c in classes:
        for a in c.attrs:
            if a.type == "choice":
                w("const char* const %s[%d] = {%s};" % (a.arrname, len(a.choices), ", ".join(cstr(v) for v in a.choices)))
    w("")
    for c in classes:
        n = "TCT_" + c.name
        cc, ac = c.counts or (len(c.children), len(c.attrs))
        # constructor
        w("%s::%s(TOXDocBase* doc) : TOXBase(doc) {" % (n, n))
        w("  ChildCount = %d;" % cc)
        w("  AttributeCount = %d;" % ac)
        for a in c.attrs:
            if a.type == "list":
                w("  this->%s = std::make_unique<TStringOxList>();" % a.field)
                for item in list_default(a):
                    w("  this->%s->Add(%s);" % (a.field, cstr(item)))
        for ch in c.children:
            if ch.lazy:
                continue
            if ch.kind in ("one", "stream"):
                w("  this->%s = std::make_unique<TCT_%s>(doc);" % (ch.field, ch.cls))
            elif ch.kind == "list":
                w("  this->%s = std::make_unique<TCT_%sOxList>(doc);" % (ch.field, ch.cls))
            elif ch.kind == "textlist":
                w("  this->%s = std::make_unique<TStringOxList>();" % ch.field)
            elif ch.kind in LIST_KINDS:
                w("  this->%s = std::make_unique<%s>();" % (ch.field, LIST_KINDS[ch.kind]))
        w("}")
        w("%s::~%s() = default;" % (n, n))
        for ch in c.children:
            if not ch.lazy:
                continue
            t = "TCT_%s" % ch.cls if ch.kind == "one" else "TCT_%sOxList" % ch.cls
            w("%s* %s::%s() {" % (t, n, getter_name(ch)))
            w("  if (!this->%s) this->%s = std::make_unique<%s>(Document);" % (ch.field, ch.field, t))
            w("  return this->%s.get();" % ch.field)
            w("}")
        w("")
        # CheckAssigned
        if "CheckAssigned" not in c.custom:
            w("int %s::CheckAssigned() {" % n)
            if c.keepmet:
                w("  const uint8_t met = Flags & 8;")
            w("  Flags = 0;")
            w("  int attrCount = 0;")
            w("  int childSum = 0;")
            for a in c.attrs:
                ce = cond_expr(a, "c")
                if ce == "false":
                    continue
                w("  if (%s) ++attrCount;" % ce)
            for ch in c.children:
                guard = "if (this->%s) " % ch.field if ch.lazy else ""
                if ch.kind == "list" and c.keepitems:
                    w("  %s{" % guard)
                    w("    const int items = this->%s->CheckAssigned();" % ch.field)
                    w("    childSum += items > 0 ? items : (this->%s->Count() > 0 ? 1 : 0);" % ch.field)
                    w("  }")
                elif ch.kind in ("one", "stream", "list"):
                    w("  %schildSum += this->%s->CheckAssigned();" % (guard, ch.field))
                elif ch.kind == "text":
                    w("  if (!this->%s.empty()) ++childSum;" % ch.field)
                elif ch.kind in ("textlist",) or ch.kind in LIST_KINDS:
                    w("  childSum += this->%s->Count();" % ch.field)
                elif ch.kind in VALUE_KINDS:
                    w("  if (this->%s != 0) ++childSum;" % ch.field)
            w("  if (attrCount > 0) Flags |= 2;")
            w("  if (childSum > 0) Flags |= 1;")
            if c.keepmet:
                w("  if (attrCount + childSum == 0 && met != 0) {")
                w("    Flags = 2 | met;  // met while reading: written back, if only as an empty tag")
                w("    return 1;")
                w("  }")
            if c.atleastone:
                w("  if (attrCount + childSum == 0) {")
                w("    Flags = 2;")
                w("    return 1;")
                w("  }")
            if c.owntext:
                w("  if (!Text.empty()) {")
                w("    Flags |= 4;")
                w("    ++childSum;")
                w("  }")
            w("  return attrCount + childSum;")
            w("}")
        # HandleElement: children grouped by their dispatch code
        if c.children and "HandleElement" not in c.custom:
            w("TOXBase* %s::HandleElement(TOXReader& reader) {" % n)
            w("  switch (reader.Code()) {")
            codes = []
            for ch in c.children:
                if hash_a(ch.name) not in codes:
                    codes.append(hash_a(ch.name))
            for code in codes:
                group = [ch for ch in c.children if hash_a(ch.name) == code]
                w("    case %d:  // %s" % (code, ", ".join(ch.name for ch in group)))
                for ch in group:
                    acc = child_access(ch)
                    w("      if (reader.Is(%s)) {" % cstr(ch.name))
                    if ch.kind == "one" or ch.kind == "stream":
                        if ch.reset or ch.kind == "stream":
                            w("        this->%s->Clear();" % acc)
                        if ch.init:
                            f, _, v = ch.init.partition("=")
                            w("        this->%s->%s = %s;" % (acc, f, v))
                        if byname[ch.cls].owntext:
                            w("        this->%s->Text = reader.Text();" % acc)
                        w("        return %s;" % (acc if ch.lazy else ch.field + ".get()"))
                    elif ch.kind == "list":
                        if byname[ch.cls].owntext:
                            w("        auto* item = this->%s->Add();" % acc)
                            w("        item->Text = reader.Text();")
                            w("        return item;")
                        else:
                            w("        return this->%s->Add();" % acc)
                    elif ch.kind == "text":
                        w("        %s = reader.Text();" % ch.field)
                        w("        return this;")
                    elif ch.kind == "textlist" or ch.kind == "stringlist":
                        w("        %s->Add(reader.Text());" % ch.field)
                        w("        return this;")
                    elif ch.kind in LIST_KINDS:
                        w("        %s->AddText(reader.Text());" % ch.field)
                        w("        return this;")
                    elif ch.kind in VALUE_KINDS:
                        w("        %s = %s;" % (ch.field, VALUE_KINDS[ch.kind][1]))
                        w("        return this;")
                    elif ch.kind == "skip":
                        w("        return this;  // accepted, not kept")
                    w("      }")
                w("      break;")
            w("    default:")
            w("      break;")
            w("  }")
            w("  ReportElement(reader);")
            w("  return this;")
            w("}")
        # AssignAttributes
        if c.attrs and "AssignAttributes" not in c.custom:
            rid = [a for a in c.attrs if a.name == "r:id"]
            w("void %s::AssignAttributes(TOxXMLAttributeList& attributes) {" % n)
            w("  for (int i = 0; i < OxAttrCount(attributes); ++i) {")
            w("    const std::string& attrName = OxAttrName(attributes, i);")
            w("    const std::string& attrValue = OxAttrValue(attributes, i);")
            if rid:
                w("    if (OxIsRelId(attrName)) {")
                w("      %s" % parse_stmt(rid[0], "attrValue"))
                w("      continue;")
                w("    }")
            if c.hashb:
                w("    switch (OxAttrHashB(attributes, i)) {")
            else:
                w("    switch (OxAttrHashA(attributes, i)) {")
            for a in c.attrs:
                if a.name == "r:id":
                    continue
                code = hash_b(a.name) if c.hashb else hash_a(a.name)
                w("      case %du:  // %s" % (code, a.name) if c.hashb else "      case %d:  // %s" % (code, a.name))
                w("        if (attrName != %s) break;" % cstr(a.name))
                if a.name == "count" and c.name == "PageBreak":
                    w("        continue;  // recomputed when written")
                else:
                    w("        %s" % parse_stmt(a, "attrValue"))
                    w("        continue;")
            w("      default:")
            w("        break;")
            w("    }")
            if not c.quiet:
                w("    ReportAttribute(attrName);")
            w("  }")
            w("}")
        # WriteAttributes
        if c.attrs and "WriteAttributes" not in c.custom:
            w("void %s::WriteAttributes(TOxWriteXML& writer) {" % n)
            for a in c.attrs:
                we = cond_expr(a, "w")
                if we == "false":
                    continue
                if we == "true":
                    w("  " + write_stmt(a))
                else:
                    w("  if (%s) %s" % (we, write_stmt(a)))
            w("}")
        # WriteElements
        if [ch for ch in c.children if ch.kind != "skip"] and "WriteElements" not in c.custom:
            w("void %s::WriteElements(TOxWriteXML& writer) {" % n)
            for ch in c.children:
                nm = cstr(ch.name)
                guard = "this->%s && " % ch.field if ch.lazy else ""
                if ch.customwrite:
                    w("  this->Write_%s(writer);" % ch.field)
                elif ch.kind == "one":
                    k = byname[ch.cls]
                    if k.owntext:
                        w("  if (%sthis->%s->Assigned()) OxWriteTextChild(writer, *this->%s, %s);" % (guard, ch.field, ch.field, nm))
                    elif not k.children and "WriteElements" not in k.custom:
                        w("  if (%sthis->%s->Assigned()) OxWriteEmptyChild(writer, *this->%s, %s);" % (guard, ch.field, ch.field, nm))
                    else:
                        w("  if (%sthis->%s->Assigned()) OxWriteChild(writer, *this->%s, %s);" % (guard, ch.field, ch.field, nm))
                elif ch.kind == "list":
                    if ch.lazy:
                        w("  if (this->%s) this->%s->Write(writer, %s);" % (ch.field, ch.field, nm))
                    else:
                        w("  this->%s->Write(writer, %s);" % (ch.field, nm))
                elif ch.kind == "text":
                    w("  if (!this->%s.empty()) OxTextElement(writer, %s, this->%s);" % (ch.field, nm, ch.field))
                elif ch.kind == "textlist":
                    w("  for (int i = 0; i < this->%s->Count(); ++i) OxTextElement(writer, %s, this->%s->GetItems(i));" % (ch.field, nm, ch.field))
                elif ch.kind in LIST_KINDS:
                    w("  this->%s->WriteElements(writer, %s);" % (ch.field, nm))
                elif ch.kind == "bool":
                    w("  if (this->%s) OxTextElement(writer, %s, \"1\");" % (ch.field, nm))
                elif ch.kind in VALUE_KINDS:
                    w("  if (this->%s != 0) OxTextElement(writer, %s, %s(this->%s));" % (ch.field, nm, VALUE_KINDS[ch.kind][2], ch.field))
                elif ch.kind == "stream":
                    fail("%s: a streamed child needs a hand-written WriteElements" % c.name)
            w("}")
        # Clear
        if "Clear" not in c.custom:
            w("void %s::Clear() {" % n)
            w("  Flags = 0;")
            for a in c.attrs:
                if a.type == "list":
                    w("  this->%s->Clear();" % a.field)
                    for item in list_default(a):
                        w("  this->%s->Add(%s);" % (a.field, cstr(item)))
                elif a.type == "text":
                    de = default_expr(a)
                    w("  this->%s = %s;" % (a.field, de) if de else "  this->%s.clear();" % a.field)
                else:
                    w("  this->%s = %s;" % (a.field, default_expr(a)))
            for ch in c.children:
                if ch.lazy:
                    w("  this->%s.reset();" % ch.field)
                elif ch.kind in ("one", "stream"):
                    w("  this->%s->Clear();" % ch.field)
                elif ch.kind in ("list", "textlist") or ch.kind in LIST_KINDS:
                    w("  this->%s->Clear();" % ch.field)
                elif ch.kind == "text":
                    w("  this->%s.clear();" % ch.field)
                elif ch.kind in VALUE_KINDS:
                    w("  this->%s = 0;" % ch.field)
            if c.owntext:
                w("  Text.clear();")
            w("}")
        # Assign
        w("void %s::Assign(const %s& src) {" % (n, n))
        w("  Flags = src.Flags;")
        for a in c.attrs:
            if a.type == "list":
                w("  this->%s->Assign(*src.%s);" % (a.field, a.field))
            else:
                w("  this->%s = src.%s;" % (a.field, a.field))
        for ch in c.children:
            if ch.lazy:
                w("  this->%s.reset();" % ch.field)
                if ch.kind == "one":
                    w("  if (src.%s) this->%s()->Assign(*src.%s);" % (ch.field, getter_name(ch), ch.field))
                else:
                    w("  if (src.%s)" % ch.field)
                    w("    for (int i = 0; i < src.%s->Count(); ++i) this->%s()->Add()->Assign(*src.%s->GetItems(i));" % (ch.field, getter_name(ch), ch.field))
            elif ch.kind == "one":
                w("  this->%s->Assign(*src.%s);" % (ch.field, ch.field))
            elif ch.kind == "list":
                w("  this->%s->Clear();" % ch.field)
                w("  for (int i = 0; i < src.%s->Count(); ++i) this->%s->Add()->Assign(*src.%s->GetItems(i));" % (ch.field, ch.field, ch.field))
            elif ch.kind in ("text",) or ch.kind in VALUE_KINDS:
                w("  this->%s = src.%s;" % (ch.field, ch.field))
            elif ch.kind == "textlist":
                w("  this->%s->Assign(*src.%s);" % (ch.field, ch.field))
            elif ch.kind in LIST_KINDS:
                w("  *this->%s = *src.%s;" % (ch.field, ch.field))
        if c.owntext:
            w("  Text = src.Text;")
        w("}")
        w("")
    if unit is not None:
        for d in unit[1]:
            generate_document_impl(d, byname, w)
    open(out_cpp, "w", encoding="ascii").write("\n".join(C) + "\n")


def generate_document_decl(d, byname, w):
    w("namespace %s {" % d.ns)
    w("")
    w("// The document root: the namespace declarations of the top tag and one object per")
    w("// top element.")
    w("class T__ROOT__ : public TOXBase {")
    w("public:")
    w("  explicit T__ROOT__(TOXDocBase* doc);")
    w("  std::unique_ptr<TStringOxList> Namespaces;  // name=\"value\" of each declaration")
    for name, cls, _ in d.tops:
        w("  std::unique_ptr<TCT_%s> %s;" % (cls, ident(name)))
    w("  int CheckAssigned() override;")
    w("  TOXBase* HandleElement(TOXReader& reader) override;")
    w("  void Write(TOxWriteXML& writer);")
    w("  void Clear() override;")
    w("};")
    w("")
    w("}  // namespace %s" % d.ns)
    w("")
    class_head(w, d.cls, "TOXDocBase", "%s()" % d.cls)
    w("  std::unique_ptr<%s::T__ROOT__> Root;" % d.ns)
    w("  std::unique_ptr<TOXReader> Reader;")
    w("  std::unique_ptr<TOxWriteXML> Writer;")
    for name, cls, _ in d.tops:
        w("  TCT_%s* Get%s() const { return Root->%s.get(); }" % (cls, ident(name), ident(name)))
    w("  // Reads the whole part into the objects; a part cut short raises.")
    w("  void LoadFromStream(TStream& stream);")
    w("  // Writes the declaration and the top elements that hold something.")
    w("  void SaveToStream(TStream& stream);")
    w("};")
    w("")


def generate_document_impl(d, byname, w):
    w("namespace %s {" % d.ns)
    w("")
    w("T__ROOT__::T__ROOT__(TOXDocBase* doc) : TOXBase(doc), Namespaces(std::make_unique<TStringOxList>()) {")
    w("  ChildCount = %d;" % len(d.tops))
    for name, cls, _ in d.tops:
        w("  %s = std::make_unique<TCT_%s>(doc);" % (ident(name), cls))
    w("}")
    w("")
    w("int T__ROOT__::CheckAssigned() {")
    w("  const int n = %s;" % " + ".join("%s->CheckAssigned()" % ident(name) for name, _, _ in d.tops))
    w("  Flags = n > 0 ? 1 : 0;")
    w("  return n;")
    w("}")
    w("")
    w("TOXBase* T__ROOT__::HandleElement(TOXReader& reader) {")
    w("  TOxXMLAttributeList& attributes = reader.Attributes();")
    w("  for (int i = 0; i < attributes.Count(); ++i)")
    w("    Namespaces->Add(attributes.GetAttributes(i) + \"=\\\"\" + attributes.GetValues(i) + \"\\\"\");")
    w("  switch (reader.Code()) {")
    for name, cls, _ in d.tops:
        w("    case %d:  // %s" % (hash_a(name), name))
        w("      if (!reader.Is(%s)) break;" % cstr(name))
        if byname[cls].owntext:
            w("      %s->Text = reader.Text();" % ident(name))
        w("      return %s.get();" % ident(name))
    w("    default:")
    w("      break;")
    w("  }")
    w("  ReportElement(reader);")
    w("  return this;")
    w("}")
    w("")
    w("// Each top element that holds something, in table order; the namespace")
    w("// declarations go on the first one written that takes them.")
    w("void T__ROOT__::Write(TOxWriteXML& writer) {")
    w("  std::string raw;")
    w("  for (int i = 0; i < Namespaces->Count(); ++i) raw += Namespaces->GetItems(i) + \"%s\";" % d.nsend)
    for name, cls, ns in d.tops:
        f = ident(name)
        w("  if (%s->Assigned()) {" % f)
        if ns:
            w("    if (!raw.empty()) writer.AddRawAttributes(raw);")
            w("    raw.clear();")
        k = byname[cls]
        if k.owntext:
            w("    OxWriteTextChild(writer, *%s, %s);" % (f, cstr(name)))
        elif not k.children and "WriteElements" not in k.custom:
            w("    OxWriteEmptyChild(writer, *%s, %s);" % (f, cstr(name)))
        else:
            w("    OxWriteChild(writer, *%s, %s);" % (f, cstr(name)))
        w("  }")
    w("}")
    w("")
    w("void T__ROOT__::Clear() {")
    w("  Flags = 0;")
    w("  Namespaces->Clear();")
    for name, _, _ in d.tops:
        w("  %s->Clear();" % ident(name))
    w("}")
    w("")
    w("}  // namespace %s" % d.ns)
    w("")
    w("%s::%s()" % (d.cls, d.cls))
    w("    : Root(std::make_unique<%s::T__ROOT__>(this)),"  % d.ns)
    w("      Reader(std::make_unique<TOXReader>(Errors.get(), Root.get())),")
    w("      Writer(std::make_unique<TOxWriteXML>()) {}")
    w("")
    w("%s::~%s() {" % (d.cls, d.cls))
    w("  Root.reset();")
    w("  Reader.reset();")
    w("  Writer.reset();")
    w("}")
    w("")
    w("void %s::LoadFromStream(TStream& stream) {" % d.cls)
    w("  Reader->Current = Root.get();")
    w("  Reader->Stack.clear();")
    w("  Reader->LoadFromStream(stream);")
    w("  if (!Reader->Stack.empty()) throw Exception(\"Unexcpected end of file in XML\");")
    w("}")
    w("")
    w("void %s::SaveToStream(TStream& stream) {" % d.cls)
    w("  Writer->BeginDocument(stream);")
    w("  Root->CheckAssigned();")
    w("  Root->Write(*Writer);")
    w("  Writer->Flush();")
    w("}")
    w("")


# ---------------------------------------------------------------------------------------
# Test support: for every class a filler that sets every attribute and child to a value
# other than its default, a comparer, and the table of classes for a parameterised
# round trip. Streamed children are filled through their events, not here.
def fill_value(a, k):
    d = default_expr(a)
    if a.type == "text":
        return '"%s <&>\\"\' \\xc3\\xa9 %d"' % (a.name, k)
    if a.type == "list":
        return None
    if a.type == "bool":
        return "0" if d == "1" else "1"
    if a.type in ("enum", "choice"):
        n = len(a.enum.values) if a.enum else len(a.choices)
        if d == "255":
            return str(min(1, n - 1))
        return str((int(d) + 1) % n)
    if a.type == "double":
        return "%d.25" % (k + 2)
    if a.type in ("hex6", "hex4", "argb"):
        return "0x%X" % (0x1230 + k)
    return str(int(d) + 7 + k if d.lstrip("-").isdigit() else 7)


def generate_tests(classes, byname, out_cpp, hname):
    T = []
    w = T.append
    w("// Generated by tools/gen_sml.py: fillers and comparers of the element classes for tests.")
    w('#include "%s"' % hname)
    w("#include <string>")
    w("#include <vector>")
    w('#include "SmlClassCases.h"')
    w("")
    w("namespace {")
    for c in classes:
        w("void Fill(TCT_%s& o, int depth);" % c.name)
        w("void Compare(const TCT_%s& a, const TCT_%s& b, const std::string& path, std::vector<std::string>& diffs);" % (c.name, c.name))
    w("")
    w("template <class L>")
    w("void CompareList(const L& a, const L& b, const std::string& path, std::vector<std::string>& diffs) {")
    w("  if (a.Count() != b.Count()) {")
    w("    diffs.push_back(path + \": \" + std::to_string(a.Count()) + \" items, read back \" + std::to_string(b.Count()));")
    w("    return;")
    w("  }")
    w("  for (int i = 0; i < a.Count(); ++i) Compare(*a.GetItems(i), *b.GetItems(i), path + \"[\" + std::to_string(i) + \"]\", diffs);")
    w("}")
    w("void CompareStrings(const TStringOxList& a, const TStringOxList& b, const std::string& path, std::vector<std::string>& diffs) {")
    w("  if (a.GetDelimitedText() != b.GetDelimitedText()) diffs.push_back(path + \": '\" + a.GetDelimitedText() + \"' read back '\" + b.GetDelimitedText() + \"'\");")
    w("}")
    w("template <class V>")
    w("void CompareValue(const V& a, const V& b, const std::string& path, std::vector<std::string>& diffs) {")
    w("  if (!(a == b)) diffs.push_back(path + \" differs\");")
    w("}")
    w("")
    for c in classes:
        n = "TCT_" + c.name
        w("void Fill(%s& o, int depth) {" % n)
        w("  (void)o;")
        w("  (void)depth;")
        k = 0
        for a in c.attrs:
            k += 1
            if a.write == "never":
                continue
            if a.type == "list":
                w("  o.%s->Clear();" % a.field)
                w("  o.%s->Add(\"A%d\");" % (a.field, k))
                w("  o.%s->Add(\"B%d:C%d\");" % (a.field, k, k + 1))
                continue
            w("  o.%s = %s;" % (a.field, fill_value(a, k)))
        if c.owntext:
            w("  o.Text = \"SUM(A1:B2)&<x>\";")
        w("  if (depth > 6) return;")
        for ch in c.children:
            if ch.customwrite or ch.kind == "stream":
                continue
            if ch.kind == "one":
                w("  Fill(*o.%s, depth + 1);" % ch.field)
            elif ch.kind == "list":
                w("  Fill(*o.%s->Add(), depth + 1);" % ch.field)
                w("  o.%s->Add();" % ch.field)
            elif ch.kind == "text":
                w("  o.%s = \"%s text \\xc3\\xbc <&>\";" % (ch.field, ch.name))
            elif ch.kind == "textlist":
                w("  o.%s->Add(\"first %s\");" % (ch.field, ch.name))
                w("  o.%s->Add(\"second\");" % ch.field)
        w("}")
        w("void Compare(const %s& a, const %s& b, const std::string& path, std::vector<std::string>& diffs) {" % (n, n))
        w("  (void)a;")
        w("  (void)b;")
        w("  (void)path;")
        w("  (void)diffs;")
        for a in c.attrs:
            if a.write == "never":
                continue
            p = cstr("/@" + a.name)
            if a.type == "list":
                w("  CompareStrings(*a.%s, *b.%s, path + %s, diffs);" % (a.field, a.field, p))
            else:
                w("  CompareValue(a.%s, b.%s, path + %s, diffs);" % (a.field, a.field, p))
        if c.owntext:
            w("  CompareValue(a.Text, b.Text, path + \"/text()\", diffs);")
        for ch in c.children:
            if ch.customwrite or ch.kind == "stream":
                continue
            p = cstr("/" + ch.name)
            if ch.kind == "one":
                w("  Compare(*a.%s, *b.%s, path + %s, diffs);" % (ch.field, ch.field, p))
            elif ch.kind == "list":
                w("  CompareList(*a.%s, *b.%s, path + %s, diffs);" % (ch.field, ch.field, p))
            elif ch.kind == "text":
                w("  CompareValue(a.%s, b.%s, path + %s, diffs);" % (ch.field, ch.field, p))
            elif ch.kind == "textlist":
                w("  CompareStrings(*a.%s, *b.%s, path + %s, diffs);" % (ch.field, ch.field, p))
        w("}")
    w("}  // namespace")
    w("")
    w("const std::vector<TSmlClassCase>& SmlClassCases() {")
    w("  static const std::vector<TSmlClassCase> cases = {")
    for c in classes:
        if c.testvia:
            continue
        n = "TCT_" + c.name
        w("    {%s, %s," % (cstr(n), cstr(c.elem)))
        w("     [](TOXDocBase* doc) -> std::unique_ptr<TOXBase> { return std::make_unique<%s>(doc); }," % n)
        w("     [](TOXBase& o) { Fill(static_cast<%s&>(o), 0); }," % n)
        w("     [](const TOXBase& a, const TOXBase& b, std::vector<std::string>& diffs) {")
        w("       Compare(static_cast<const %s&>(a), static_cast<const %s&>(b), %s, diffs);" % (n, n, cstr(c.elem)))
        w("     }},")
    w("  };")
    w("  return cases;")
    w("}")
    open(out_cpp, "w", encoding="ascii").write("\n".join(T) + "\n")


def main_unit(args):
    """A unit of its own: the classes and documents of one table, no enumerations."""
    table, out_h, out_cpp, hname = args
    documents = []
    classes = read_classes(table, {}, documents)
    byname = check(classes, unit=True)
    for d in documents:
        for _, cls, _ in d.tops:
            if cls not in byname:
                fail("%s: unknown top class %s" % (d.cls, cls))
    generate({}, [], classes, byname, out_h, out_cpp, hname, unit=("tools/" + table.rsplit("/", 1)[-1], documents))


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "--unit":
        main_unit(sys.argv[2:])
        return
    if len(sys.argv) not in (6, 7):
        fail("usage: gen_sml.py <enums.txt> <elements.txt> <out.h> <out.cpp> <include name of out.h> [<tests.cpp>]")
    enums, order = read_enums(sys.argv[1])
    classes = read_classes(sys.argv[2], enums)
    byname = check(classes)
    generate(enums, order, classes, byname, sys.argv[3], sys.argv[4], sys.argv[5])
    if len(sys.argv) == 7:
        generate_tests(classes, byname, sys.argv[6], sys.argv[5])


if __name__ == "__main__":
    main()
