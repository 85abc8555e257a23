#!/usr/bin/python3
"""What the workbook-level parts of an XLSX workbook hold before and after a
run that appended to or replaced the sheet "Data" (Python's zipfile, lxml and
openpyxl):

  workbook_parts.py check <before> <after> <Append|Replace> [<sheet>]

Prints one line per difference and exits 1 when there is any. The run wrote
to the sheet (default "Data"): a sheet of a new name comes last; a Replace of
"Data" removes its rollover sheet "Data_2" and keeps every other sheet.
Compared:

  sheets        every sheet keeps its sheetId; the ids are unique
  custom views  every attribute as before; activeSheetId names a sheet, the
                same one as before, or "Data" where that was the removed sheet
  book views    there as before, with the same values
  app part      every element other than the sheet lists, Application and
                AppVersion as before; the heading pairs and titles of parts
                agree with each other and with the sheets (worksheets, chart
                sheets), the named ranges as before but those of a removed sheet
  styles        the cell styles and the dxfs as before, every font's colour;
                the part as read: its root, every element and attribute of
                it as before (attributes as sets), but that the lists of
                formatting objects may have more items after those read,
                their counts telling how many
  workbook part as read, but for the sheets, defined names, external
                references and pivot caches (the run writes them) and for
                the positions of the views (activeTab, firstSheet,
                activeSheetId) and calcPr's fullCalcOnLoad; the root may
                declare the relationships namespace
  tab colour    a replaced "Data" keeps the tab colour it had
  indexes       every index into a list of formatting objects names an item
  comments      the run fonts of every comment as before
  chart sheets  the part names as before, the content type the standard's
"""
import sys
import zipfile

import lxml.etree as ET

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "http://schemas.openxmlformats.org/package/2006/content-types"
VT = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes"
CHARTSHEET_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml"

# The attributes of a workbookView whose absence means their default.
BOOK_VIEW_DEFAULTS = {"visibility": "visible", "minimized": "0", "showHorizontalScroll": "1",
                      "showVerticalScroll": "1", "showSheetTabs": "1", "tabRatio": "600", "firstSheet": "0",
                      "activeTab": "0", "autoFilterDateGrouping": "1", "xWindow": "0", "yWindow": "0",
                      "windowWidth": "0", "windowHeight": "0"}
BOOLEANS = {"true": "1", "false": "0"}


def local(tag):
    return tag.rsplit("}", 1)[-1]


def resolve(base_folder, target):
    if target.startswith("/"):
        return target[1:]
    parts = [p for p in base_folder.split("/") if p]
    for p in target.split("/"):
        if p == "..":
            parts.pop()
        elif p not in ("", "."):
            parts.append(p)
    return "/".join(parts)


class Book:
    def __init__(self, path):
        self.z = zipfile.ZipFile(path)
        self.names = set(self.z.namelist())
        self.types = {}
        for o in self.xml("[Content_Types].xml").iter("{%s}Override" % CT):
            self.types[o.get("PartName").lstrip("/")] = o.get("ContentType")
        book_rels = self.rels("xl/workbook.xml")
        self.workbook = self.xml("xl/workbook.xml")
        self.sheets = []  # (name, sheetId, part, relationship type)
        for s in self.workbook.iter("{%s}sheet" % MAIN):
            rel = book_rels[s.get("{%s}id" % REL)]
            self.sheets.append((s.get("name"), s.get("sheetId"), rel[0], rel[1].rsplit("/", 1)[-1]))
        self.by_id = {s[1]: s[0] for s in self.sheets}
        self.ids = {s[0]: s[1] for s in self.sheets}

    def xml(self, name):
        return ET.fromstring(self.z.read(name))

    def rels(self, part):
        folder, _, file = part.rpartition("/")
        name = (folder + "/" if folder else "") + "_rels/" + file + ".rels"
        if name not in self.names:
            return {}
        out = {}
        for r in self.xml(name).iter("{%s}Relationship" % PKG_REL):
            out[r.get("Id")] = (resolve(folder, r.get("Target")), r.get("Type"))
        return out

    def worksheets(self):
        return [s[0] for s in self.sheets if s[3] != "chartsheet"]

    def chartsheets(self):
        return [s[0] for s in self.sheets if s[3] == "chartsheet"]

    def custom_views(self):
        return [dict(v.attrib) for v in self.workbook.iter("{%s}customWorkbookView" % MAIN)]

    def book_views(self):
        views = self.workbook.find("{%s}bookViews" % MAIN)
        if views is None:
            return None
        out = []
        for v in views:
            values = dict(BOOK_VIEW_DEFAULTS)
            values.update({k: BOOLEANS.get(a, a) for k, a in v.attrib.items()})
            out.append(values)
        return out

    def app(self):
        return self.xml("docProps/app.xml") if "docProps/app.xml" in self.names else None

    def styles(self):
        return self.xml("xl/styles.xml")

    def comments(self):
        """Per sheet name: the run fonts of its comments, by cell."""
        out = {}
        for name, _, part, _ in self.sheets:
            for target, kind in self.rels(part).values():
                if kind.endswith("/comments"):
                    fonts = {}
                    for c in self.xml(target).iter("{%s}comment" % MAIN):
                        fonts[c.get("ref")] = [canonical(r) for r in c.iter("{%s}rPr" % MAIN)]
                    out[name] = fonts
        return out


# Attributes whose absence means the value given (element, attribute).
ATTRIBUTE_DEFAULTS = {("cellStyle", "hidden"): "0", ("cellStyle", "customBuiltin"): "0"}
ATTRIBUTE_DEFAULTS.update({(b, "val"): "1" for b in ("b", "i", "strike", "outline", "shadow", "condense", "extend")})
# Elements whose children may stand in any order.
ANY_ORDER = {"font", "rPr"}


def canonical(element):
    """The element as text: attributes sorted, booleans spelled alike, default
    values left out, the children of a font in a fixed order."""
    def walk(e):
        name = local(e.tag)
        values = {local(k): BOOLEANS.get(v, v) for k, v in e.attrib.items()}
        values = {k: v for k, v in values.items() if ATTRIBUTE_DEFAULTS.get((name, k)) != v}
        attrs = " ".join('%s="%s"' % kv for kv in sorted(values.items()))
        children = [walk(c) for c in e]
        if name in ANY_ORDER:
            children.sort()
        return "<%s %s>%s%s</>" % (name, attrs, (e.text or "").strip(), "".join(children))
    return walk(element)


# The lists of the styles part to which a run adds items.
STYLE_LISTS = {"numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
               "tableStyles"}
# The elements of the workbook part a run writes anew, and the attributes of
# those it changes.
WORKBOOK_OWN = {"sheets", "definedNames", "externalReferences", "pivotCaches"}
WORKBOOK_CHANGED = {"workbookView": {"activeTab", "firstSheet"}, "customWorkbookView": {"activeSheetId"},
                    "calcPr": {"fullCalcOnLoad"}}


def same(a, b, skip=None):
    """Whether two elements are alike: names, attributes (as sets, but for
    those skip names for an element), texts and children in order."""
    if a.tag != b.tag or (a.text or "").strip() != (b.text or "").strip():
        return False
    drop = (skip or {}).get(local(a.tag), set())
    if {k: v for k, v in a.attrib.items() if local(k) not in drop} != \
            {k: v for k, v in b.attrib.items() if local(k) not in drop}:
        return False
    return len(a) == len(b) and all(same(x, y, skip) for x, y in zip(a, b))


def show(e):
    text = ET.tostring(e, encoding="unicode")
    return text if len(text) < 300 else text[:300] + "..."


def root_as_read(name, rb, ra, problems):
    if rb.tag != ra.tag or dict(rb.attrib) != dict(ra.attrib):
        problems.append("%s: root %s %r, was %s %r" % (name, ra.tag, dict(ra.attrib), rb.tag, dict(rb.attrib)))
    lost = {k: v for k, v in rb.nsmap.items() if ra.nsmap.get(k) != v}
    added = {k: v for k, v in ra.nsmap.items() if k not in rb.nsmap and v != REL}
    if lost or added:
        problems.append("%s: namespaces lost %r, added %r" % (name, lost, added))


def styles_as_read(sb, sa):
    problems = []
    root_as_read("styles", sb, sa, problems)
    after = {local(e.tag): e for e in sa}
    order = [local(e.tag) for e in sa if local(e.tag) in {local(b.tag) for b in sb}]
    if order != [local(e.tag) for e in sb]:
        problems.append("styles: children %r, were %r" % (order, [local(e.tag) for e in sb]))
    for eb in sb:
        name = local(eb.tag)
        ea = after.get(name)
        if ea is None:
            problems.append("styles: %s is gone" % name)
        elif name not in STYLE_LISTS:
            if not same(eb, ea):
                problems.append("styles: %s, was %s" % (show(ea), show(eb)))
        else:
            rest_b = {k: v for k, v in eb.attrib.items() if k != "count"}
            rest_a = {k: v for k, v in ea.attrib.items() if k != "count"}
            if rest_a != rest_b or ("count" in eb.attrib) != ("count" in ea.attrib):
                problems.append("styles: %s %r, was %r" % (name, dict(ea.attrib), dict(eb.attrib)))
            if "count" in ea.attrib and ea.get("count") != str(len(ea)):
                problems.append("styles: %s count %s for %d items" % (name, ea.get("count"), len(ea)))
            for k, item in enumerate(eb):
                if k >= len(ea) or not same(item, ea[k]):
                    problems.append("styles: %s item %d: %s, was %s"
                                    % (name, k, show(ea[k]) if k < len(ea) else None, show(item)))
    return problems


def workbook_as_read(wb, wa):
    problems = []
    root_as_read("workbook", wb, wa, problems)
    kept_b = [e for e in wb if local(e.tag) not in WORKBOOK_OWN]
    kept_a = [e for e in wa if local(e.tag) not in WORKBOOK_OWN]
    if [e.tag for e in kept_a] != [e.tag for e in kept_b]:
        problems.append("workbook: children %r, were %r" % ([local(e.tag) for e in kept_a],
                                                            [local(e.tag) for e in kept_b]))
    for eb, ea in zip(kept_b, kept_a):
        if not same(eb, ea, WORKBOOK_CHANGED):
            problems.append("workbook: %s, was %s" % (show(ea), show(eb)))
    return problems


def style_indexes(book):
    """Every index into a list of formatting objects that the styles part and
    the sheets hold names an item of that list."""
    st = book.styles()
    size = {name: len(st.find("{%s}%s" % (MAIN, name))) if st.find("{%s}%s" % (MAIN, name)) is not None else 0
            for name in ("fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "dxfs")}
    problems = []
    for group in ("cellStyleXfs", "cellXfs"):
        for k, xf in enumerate(st.iterfind("{%s}%s/{%s}xf" % (MAIN, group, MAIN))):
            for attr, target in (("fontId", "fonts"), ("fillId", "fills"), ("borderId", "borders")):
                if int(xf.get(attr, "0")) >= size[target]:
                    problems.append("%s %d: %s %s of %d" % (group, k, attr, xf.get(attr), size[target]))
            if group == "cellXfs" and int(xf.get("xfId", "0")) >= max(size["cellStyleXfs"], 1):
                problems.append("cellXfs %d: xfId %s of %d" % (k, xf.get("xfId"), size["cellStyleXfs"]))
    for name, _, part, kind in book.sheets:
        if kind != "worksheet":
            continue
        for c in book.xml(part).iter("{%s}c" % MAIN):
            if int(c.get("s", "0")) >= size["cellXfs"]:
                problems.append("sheet %s, cell %s: style %s of %d" % (name, c.get("r"), c.get("s"), size["cellXfs"]))
    return problems


def tab_colour(book, sheet):
    for name, _, part, _ in book.sheets:
        if name == sheet:
            colour = book.xml(part).find("{%s}sheetPr/{%s}tabColor" % (MAIN, MAIN))
            return dict(colour.attrib) if colour is not None else None
    return None


def font_colours(fonts):
    """Per font, but for its colour and family: the colour it gives, or None."""
    out = {}
    for f in fonts:
        rest = [c for c in f if local(c.tag) not in ("color", "family")]
        colour = [canonical(c) for c in f if local(c.tag) == "color"]
        out.setdefault("".join(sorted(canonical(c) for c in rest)), colour[0] if colour else None)
    return out


def heading_groups(app):
    """[(name, [titles])] from the heading pairs and the titles of parts; problems."""
    pairs = app.find("{*}HeadingPairs")
    titles = app.find("{*}TitlesOfParts")
    if pairs is None and titles is None:
        return None, []
    if pairs is None or titles is None:
        return None, ["the app part has only one of HeadingPairs and TitlesOfParts"]
    problems = []
    pv = pairs.find("{%s}vector" % VT)
    tv = titles.find("{%s}vector" % VT)
    variants = [v[0].text or "" for v in pv.findall("{%s}variant" % VT)]
    names = [t.text or "" for t in tv]
    if int(pv.get("size")) != len(variants):
        problems.append("HeadingPairs: size %s for %d variants" % (pv.get("size"), len(variants)))
    if int(tv.get("size")) != len(names):
        problems.append("TitlesOfParts: size %s for %d titles" % (tv.get("size"), len(names)))
    groups, at = [], 0
    for k in range(0, len(variants) - 1, 2):
        count = int(variants[k + 1])
        groups.append((variants[k], names[at:at + count]))
        at += count
    if at != len(names):
        problems.append("the heading pairs count %d titles, TitlesOfParts holds %d" % (at, len(names)))
    return groups, problems


def names_removed_sheet(title, removed):
    return any(title.startswith(s + "!") or title.startswith("'" + s + "'!") for s in removed)


def check(before_path, after_path, mode, sheet="Data"):
    before, after = Book(before_path), Book(after_path)
    removed = {"Data_2"} if mode == "Replace" and sheet == "Data" and "Data_2" in before.ids else set()
    problems = []

    # sheets and their ids
    want = [s[0] for s in before.sheets if s[0] not in removed]
    if sheet not in before.ids:
        want.append(sheet)
    if [s[0] for s in after.sheets] != want:
        problems.append("sheets: %r, want %r" % ([s[0] for s in after.sheets], want))
    for name, sheet_id, _, _ in after.sheets:
        if name in before.ids and before.ids[name] != sheet_id:
            problems.append("sheet %s: sheetId %s, was %s" % (name, sheet_id, before.ids[name]))
    ids = [s[1] for s in after.sheets]
    if len(set(ids)) != len(ids) or not all(i.isdigit() and int(i) > 0 for i in ids):
        problems.append("sheetIds %r" % ids)

    # custom views
    views_before, views_after = before.custom_views(), after.custom_views()
    if len(views_before) != len(views_after):
        problems.append("custom views: %d, were %d" % (len(views_after), len(views_before)))
    for vb, va in zip(views_before, views_after):
        shown = after.by_id.get(va.get("activeSheetId"))
        was = before.by_id.get(vb.get("activeSheetId"))
        if shown is None:
            problems.append("custom view %s: activeSheetId %s names no sheet" % (va.get("name"), va.get("activeSheetId")))
        elif shown != (was if was not in removed else "Data"):
            problems.append("custom view %s: shows %s, showed %s" % (va.get("name"), shown, was))
        rest_b = {k: v for k, v in vb.items() if k != "activeSheetId"}
        rest_a = {k: v for k, v in va.items() if k != "activeSheetId"}
        if rest_a != rest_b:
            problems.append("custom view %s: %r, was %r" % (va.get("name"), rest_a, rest_b))

    # book views
    if after.book_views() != before.book_views():
        problems.append("bookViews: %r, were %r" % (after.book_views(), before.book_views()))

    # the app part
    app_b, app_a = before.app(), after.app()
    if app_b is not None:
        if app_a is None:
            problems.append("docProps/app.xml is gone")
        else:
            own = {"HeadingPairs", "TitlesOfParts", "Application", "AppVersion"}
            rest_b = [(local(e.tag), e.text) for e in app_b if local(e.tag) not in own]
            rest_a = [(local(e.tag), e.text) for e in app_a if local(e.tag) not in own]
            if rest_a != rest_b:
                problems.append("app part: %r, was %r" % (rest_a, rest_b))
            groups_b, _ = heading_groups(app_b)
            groups_a, found = heading_groups(app_a)
            problems += found
            if groups_b is not None and groups_a is None:
                problems.append("the app part lost its heading pairs")
            if groups_a is not None:
                worksheets, charts = after.worksheets(), after.chartsheets()
                if groups_b is None:
                    groups_b = [("Worksheets", before.worksheets() + before.chartsheets())]
                    worksheets = worksheets + charts
                for k, (name, titles) in enumerate(groups_b):
                    if name == "Worksheets":
                        expect = worksheets
                    elif name == "Charts":
                        expect = charts
                    else:
                        expect = [t for t in titles if not names_removed_sheet(t, removed)]
                    got = next((g for n, g in groups_a if n == name), None)
                    if got != expect:
                        problems.append("app part, %s: %r, want %r" % (name, got, expect))
                if [n for n, _ in groups_a] != [n for n, t in groups_b]:
                    problems.append("heading pairs %r, were %r" % ([n for n, _ in groups_a], [n for n, _ in groups_b]))

    # styles
    sb, sa = before.styles(), after.styles()
    for kind in ("cellStyles", "dxfs"):
        eb, ea = sb.find("{%s}%s" % (MAIN, kind)), sa.find("{%s}%s" % (MAIN, kind))
        lb = [canonical(e) for e in eb] if eb is not None else []
        la = [canonical(e) for e in ea] if ea is not None else []
        if la != lb:
            problems.append("%s: %r, were %r" % (kind, la, lb))
    # Fonts no cell format uses may be left out, and a font without a colour
    # may get the automatic one: a colour a font had it keeps.
    fb = font_colours(sb.find("{%s}fonts" % MAIN))
    for font, colour in font_colours(sa.find("{%s}fonts" % MAIN)).items():
        if fb.get(font) is not None and fb[font] != colour:
            problems.append("font %s: colour %s, was %s" % (font, colour, fb[font]))

    problems += styles_as_read(sb, sa)
    problems += workbook_as_read(before.workbook, after.workbook)
    problems += style_indexes(after)
    if mode == "Replace" and tab_colour(after, sheet) != tab_colour(before, sheet):
        problems.append("tab colour of %s: %r, was %r" % (sheet, tab_colour(after, sheet), tab_colour(before, sheet)))

    # comments
    cb, ca = before.comments(), after.comments()
    for sheet, fonts in cb.items():
        if sheet in ca and ca[sheet] != fonts:
            problems.append("comments of %s: %r, were %r" % (sheet, ca[sheet], fonts))

    # chart sheets
    parts_b = {s[0]: s[2] for s in before.sheets if s[3] == "chartsheet"}
    for name, _, part, kind in after.sheets:
        if kind != "chartsheet":
            continue
        if parts_b.get(name) != part:
            problems.append("chart sheet %s: part %s, was %s" % (name, part, parts_b.get(name)))
        if after.types.get(part) != CHARTSHEET_TYPE:
            problems.append("chart sheet %s: content type %s" % (name, after.types.get(part)))

    # openpyxl reads the whole workbook, chart sheets and styles included
    import openpyxl
    try:
        wb = openpyxl.load_workbook(after_path)
        if wb.sheetnames != [s[0] for s in after.sheets]:
            problems.append("openpyxl: sheets %r" % wb.sheetnames)
    except Exception as e:  # noqa: BLE001 - any failure to read is the finding
        problems.append("openpyxl: %s" % e)
    return problems


def main():
    if len(sys.argv) not in (5, 6) or sys.argv[1] != "check":
        sys.exit(__doc__)
    problems = check(*sys.argv[2:])
    if problems:
        print("\n".join(problems))
        sys.exit(1)
    print("ok")


main()
