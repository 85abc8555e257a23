#!/usr/bin/python3
"""Generates the copies between the SpreadsheetML element classes and the workbook model.

usage: gen_sml_model.py <enums.txt> <elements.txt> <model.txt> <out.h> <out.cpp> <include name of out.h>

One table (tools/sml_model.txt) gives, per copy, the element fields and the model
fields they correspond to; from it come both directions: ToElement_<Name> fills an
element object from a model object (the XLSX writer), ToModel_<Name> fills a model
object from an element object that was read (the XLSX reader). Standard library only.

Table lines:
  copy <Name> <element class without TCT_> <model C++ type>
    <element path> <model expression> [option ...]

  element path  element names from the element table, "." into one-children; a last
                part with "[]" is a list child
  model         a field of the model object m ("SheetPr.Published"), a getter "Name()"
                (set through "SetName"), "-" when an option names the fields, or a
                C++ expression in braces (written only)
  options       conv=area|ref|sqref|color|div20|enum0|bit:N|colrow:Col,Row
                copy=<Name>   a one-child copied by another copy
                each=<Name>   a list: one item per model item
                call=<Name>   hand-written ToElement_<Name>/ToModel_<Name> (XLSModelRules.h)
                w={C++}       written only when true (m is the model object)
                r={C++}       read only when true (e is the element object)
                set=<Setter>  the model setter that reading calls
                get={C++} add={C++} clear={C++}  list access (L the model list, i the index)
                ptr           the model expression is a pointer (null: nothing written)
                dir=e | dir=m only towards the element, or only towards the model
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_sml  # noqa: E402


def fail(msg):
    sys.stderr.write("gen_sml_model: " + msg + "\n")
    sys.exit(1)


class Line:
    pass


class Copy:
    pass


def split_braces(line):
    braces = re.findall(r"\{(?:[^{}]|\{[^{}]*\})*\}", line)
    for i, b in enumerate(braces):
        line = line.replace(b, "\x00%d\x00" % i, 1)
    toks = line.split()
    return [re.sub(r"\x00(\d+)\x00", lambda mt: braces[int(mt.group(1))], t) for t in toks]


def read_table(path):
    copies, cur = [], None
    for no, raw in enumerate(open(path, encoding="ascii"), 1):
        s = raw.rstrip()
        if not s.strip() or s.lstrip().startswith("#"):
            continue
        where = "%s:%d" % (path, no)
        toks = split_braces(s)
        if toks[0] == "copy":
            if len(toks) < 4:
                fail(where + ": copy needs a name, an element class and a model type")
            cur = Copy()
            cur.name, cur.cls, cur.model = toks[1], toks[2], " ".join(toks[3:])
            cur.lines = []
            cur.where = where
            copies.append(cur)
            continue
        if cur is None or not raw.startswith(" "):
            fail(where + ": a field line outside a copy")
        ln = Line()
        ln.where = where
        ln.epath, ln.mexpr = toks[0], toks[1] if len(toks) > 1 else fail(where + ": no model field")
        ln.opts = {}
        for o in toks[2:]:
            k, eq, v = o.partition("=")
            if not eq:
                ln.opts[k] = True
            else:
                if v.startswith("{") and v.endswith("}"):
                    v = v[1:-1]
                ln.opts[k] = v
        known = {"conv", "copy", "each", "call", "w", "r", "set", "get", "add", "clear", "ptr", "dir"}
        for k in ln.opts:
            if k not in known:
                fail(where + ": unknown option " + k)
        cur.lines.append(ln)
    return copies


# ---------------------------------------------------------------------------------------
def resolve(byname, cls, epath, where):
    """The C++ access of an element path and what it ends in: ('attr', Attr), ('text', Child),
    ('textlist', Child), ('one', Child), ('list', Child)."""
    if epath == "*":
        return "e", "self", None
    parts = epath.split(".")
    c = byname.get(cls) or fail(where + ": unknown element class " + cls)
    expr = "e"
    sep = "."
    for k, p in enumerate(parts):
        last = k == len(parts) - 1
        islist = p.endswith("[]")
        name = p[:-2] if islist else p
        attr = next((a for a in c.attrs if a.name == name), None)
        child = next((ch for ch in c.children if ch.name == name), None)
        if attr is not None and last and not islist:
            return expr + sep + attr.field, "attr", attr
        if child is None:
            fail("%s: %s has no element or attribute %s" % (where, c.name, name))
        acc = expr + sep + child.field
        if last:
            if islist:
                if child.kind != "list":
                    fail(where + ": " + name + " is not a list")
                return acc, "list", child
            if child.kind in ("text", "textlist", "one"):
                return acc, child.kind, child
            if child.kind == "list":
                return acc, "listobj", child
            fail(where + ": " + name + " cannot be copied")
        if child.kind != "one":
            fail(where + ": " + name + " is not a one-child")
        expr = "(*" + acc + ")"
        sep = "."
        c = byname[child.cls]
    fail(where + ": empty path")


def elem_ctype(kind, obj):
    if kind == "attr":
        return gen_sml.cpp_type(obj)
    return "std::string"


def model_get(mexpr):
    if mexpr.startswith("{"):
        return mexpr[1:-1]
    if mexpr in ("*", "-"):
        return "m"
    return "m." + mexpr


def setter_of(ln):
    """(object prefix, setter name) when the model expression is a getter, else None."""
    if "set" in ln.opts:
        base = ln.mexpr
        if base.endswith("()"):
            base = base[:-2]
        head, _, _ = base.rpartition(".")
        return ("m." + head + "." if head else "m."), ln.opts["set"]
    if ln.mexpr.endswith("()"):
        base = ln.mexpr[:-2]
        head, _, tail = base.rpartition(".")
        return ("m." + head + "." if head else "m."), "Set" + tail
    return None


def assign_model(ln, value):
    """Statement that stores the value into the model field."""
    st = setter_of(ln)
    if st is not None:
        obj, setter = st
        getter = "m." + ln.mexpr if ln.mexpr.endswith("()") else "m." + ln.mexpr
        if ln.mexpr.endswith("()"):
            return "%s%s(static_cast<std::remove_cvref_t<decltype(%s)>>(%s));" % (obj, setter, getter, value)
        return "%s%s(%s);" % (obj, setter, value)
    target = "m." + ln.mexpr
    return "%s = static_cast<std::remove_cvref_t<decltype(%s)>>(%s);" % (target, target, value)


def gen_line(ln, copyname, byname, cls, out_e, out_m, copies_by_name):
    where = ln.where
    o = ln.opts
    direction = o.get("dir")
    to_e = direction in (None, "e")
    to_m = direction in (None, "m") and not (ln.mexpr.startswith("{") and "set" not in o)
    acc, kind, obj = resolve(byname, cls, ln.epath, where)
    wcond = o.get("w")
    rcond = o.get("r")

    def emit(out, stmts, cond, indent="  "):
        if cond:
            out.append(indent + "if (" + cond + ") {")
            for s in stmts:
                out.append(indent + "  " + s)
            out.append(indent + "}")
        else:
            for s in stmts:
                out.append(indent + s)

    mget = model_get(ln.mexpr)

    # ---- lists -------------------------------------------------------------------------
    if kind == "list":
        name = o.get("each") or fail(where + ": a list needs each=<Name>")
        target = copies_by_name.get(name) or fail(where + ": unknown copy " + name)
        if target.cls != obj.cls:
            fail("%s: copy %s is of %s, the list holds %s" % (where, name, target.cls, obj.cls))
        get = o.get("get", "L.GetItems(i)")
        add = o.get("add", "L.Add()")
        if to_e:
            body = ["auto& L = %s;" % mget,
                    "for (int i = 0; i < L.Count(); ++i) {",
                    "  auto* mi = %s;" % get,
                    "  if (mi == nullptr) continue;",
                    "  ToElement_%s(c, *mi, *%s->Add());" % (name, acc),
                    "}"]
            out_e.append("  {")
            emit(out_e, body, wcond, "    ")
            out_e.append("  }")
        if to_m:
            body = ["auto& L = %s;" % mget]
            if "clear" in o:
                body.append(o["clear"] + ";")
            body += ["for (int k = 0; k < %s->Count(); ++k) {" % acc,
                     "  auto* mi = %s;" % add,
                     "  if (mi != nullptr) ToModel_%s(c, *%s->GetItems(k), *mi);" % (name, acc),
                     "}"]
            out_m.append("  {")
            emit(out_m, body, rcond, "    ")
            out_m.append("  }")
        return

    # ---- one-children copied by another copy, hand-written pairs ------------------------
    if "copy" in o or "call" in o:
        if "copy" in o:
            name = o["copy"]
            target = copies_by_name.get(name) or fail(where + ": unknown copy " + name)
            if kind != "one" or target.cls != obj.cls:
                fail("%s: copy %s does not fit %s" % (where, name, ln.epath))
            fe, fm = "ToElement_" + name, "ToModel_" + name
        else:
            fe, fm = "ToElement_" + o["call"], "ToModel_" + o["call"]
        eobj = "*" + acc if kind in ("one", "list", "listobj", "textlist") else acc
        if kind == "self":
            eobj = "e"
        if "ptr" in o:
            mobj_e, mobj_m = "*" + mget, "*" + mget
            wcond = "(" + mget + ") != nullptr" + (" && (" + wcond + ")" if wcond else "")
        else:
            mobj_e = mobj_m = mget
        if to_e:
            emit(out_e, ["%s(c, %s, %s);" % (fe, mobj_e, eobj)], wcond)
        if to_m:
            if rcond is None and kind == "one":
                rcond = acc + "->Available()"
            emit(out_m, ["%s(c, %s, %s);" % (fm, eobj, mobj_m)], rcond)
        return

    if kind not in ("attr", "text"):
        fail(where + ": " + ln.epath + " needs copy=, call= or each=")
    ety = elem_ctype(kind, obj)
    conv = o.get("conv")
    if conv is None:
        if to_e:
            emit(out_e, ["%s = static_cast<%s>(%s);" % (acc, ety, mget)], wcond)
        if to_m:
            emit(out_m, [assign_model(ln, acc)], rcond)
    elif conv == "area":
        if to_e:
            emit(out_e, ["%s = SmlAreaText(%s);" % (acc, mget)], wcond)
        if to_m:
            emit(out_m, ["SmlParseArea(%s, %s);" % (acc, mget)], rcond)
    elif conv == "ref":
        if to_e:
            emit(out_e, ["%s = %s.GetAsText();" % (acc, mget)], wcond)
        if to_m:
            emit(out_m, ["SmlParseRef(%s, %s);" % (acc, mget)], rcond)
    elif conv.startswith("colrow:"):
        col, row = conv[7:].split(",")
        if to_e:
            emit(out_e, ["%s = ColRowToRefStr(m.%s, m.%s);" % (acc, col, row)], wcond)
        if to_m:
            emit(out_m, ["SmlParseColRow(%s, m.%s, m.%s);" % (acc, col, row)], rcond)
    elif conv == "sqref":
        if to_e:
            emit(out_e, ["SmlSqrefToElement(%s, *%s);" % (mget, acc)], wcond)
        if to_m:
            emit(out_m, ["SmlSqrefToModel(*%s, %s);" % (acc, mget)], rcond)
    elif conv == "div20":
        if to_e:
            emit(out_e, ["%s = %s / 20.0;" % (acc, mget)], wcond)
        if to_m:
            emit(out_m, [assign_model(ln, "SmlTwentieths(%s)" % acc)], rcond)
    elif conv.startswith("unset:"):
        n = conv[6:]
        if to_e:
            emit(out_e, ["%s = static_cast<uint8_t>(%s) == %s ? 255 : static_cast<uint8_t>(%s);" % (acc, mget, n, mget)], wcond)
        if to_m:
            emit(out_m, [assign_model(ln, "%s == 255 ? %s : %s" % (acc, n, acc))], rcond)
    elif conv.startswith("bit:"):
        bit = conv[4:]
        if to_e:
            emit(out_e, ["%s = (%s & %s) != 0;" % (acc, mget, bit)], wcond)
        if to_m:
            st = setter_of(ln)
            value = "(%s) ? (%s | %s) : (%s & ~%s)" % (acc, mget, bit, mget, bit)
            if st is not None:
                obj_, setter = st
                stmt = "%s%s(static_cast<std::remove_cvref_t<decltype(%s)>>(%s));" % (obj_, setter, mget, value)
            else:
                stmt = "%s = static_cast<std::remove_cvref_t<decltype(%s)>>(%s);" % (mget, mget, value)
            emit(out_m, [stmt], rcond)
    else:
        fail(where + ": unknown conversion " + conv)


def generate(copies, byname, out_h, out_cpp, hname):
    by = {}
    for c in copies:
        if c.name in by:
            fail("copy %s twice" % c.name)
        if c.cls not in byname:
            fail("%s: unknown element class %s" % (c.where, c.cls))
        by[c.name] = c
    H = ["// Generated by tools/gen_sml_model.py from tools/sml_model.txt.",
         "// Do not edit: change the table and rebuild.",
         "#pragma once",
         '#include "excel/XLSModelRules.h"',
         ""]
    for c in copies:
        H.append("void ToElement_%s(TSmlCopyContext& c, %s& m, TCT_%s& e);" % (c.name, c.model, c.cls))
        H.append("void ToModel_%s(TSmlCopyContext& c, TCT_%s& e, %s& m);" % (c.name, c.cls, c.model))
    open(out_h, "w", encoding="ascii").write("\n".join(H) + "\n")

    C = ["// Generated by tools/gen_sml_model.py from tools/sml_model.txt.",
         "// Do not edit: change the table and rebuild.",
         '#include "%s"' % hname,
         "",
         "#include <type_traits>",
         ""]
    for c in copies:
        out_e, out_m = [], []
        for ln in c.lines:
            gen_line(ln, c.name, byname, c.cls, out_e, out_m, by)
        C.append("void ToElement_%s(TSmlCopyContext& c, %s& m, TCT_%s& e) {" % (c.name, c.model, c.cls))
        C.append("  (void)c;")
        C.append("  (void)m;")
        C.append("  (void)e;")
        C.extend(out_e)
        C.append("}")
        C.append("void ToModel_%s(TSmlCopyContext& c, TCT_%s& e, %s& m) {" % (c.name, c.cls, c.model))
        C.append("  (void)c;")
        C.append("  (void)m;")
        C.append("  (void)e;")
        C.extend(out_m)
        C.append("}")
        C.append("")
    open(out_cpp, "w", encoding="ascii").write("\n".join(C) + "\n")


def main():
    if len(sys.argv) != 7:
        fail("usage: gen_sml_model.py <enums.txt> <elements.txt> <model.txt> <out.h> <out.cpp> <include name>")
    enums, order = gen_sml.read_enums(sys.argv[1])
    classes = gen_sml.read_classes(sys.argv[2], enums)
    byname = {c.name: c for c in classes}
    copies = read_table(sys.argv[3])
    generate(copies, byname, sys.argv[4], sys.argv[5], sys.argv[6])


if __name__ == "__main__":
    main()
