/*
 * Converts between SpreadsheetML element objects (TCT_*) and the workbook model (TWb*). Each
 * ToElement_ function copies the model m into the element e, and each ToModel_ function copies the
 * element back into the model. A TSmlCopyContext supplies the style sheet whose lists the indexes
 * point into. The text helpers turn areas, references and sqref lists into text and back; they
 * swallow parse exceptions, so a bad text leaves a value unset or unchanged instead of stopping
 * the read. XF indexes are checked through SmlListItem, which raises an error, while DXF indexes
 * that are out of range simply become null.
 */
#include "excel/XLSModelRules.h"

#include <cmath>

#include "platform/rtl/SysUtils.h"

// ---- values -------------------------------------------------------------------------------

std::string SmlAreaText(const TXLSCellArea& AArea) {
  // An unset area yields an empty string and is never passed to CellAreaToAreaStr.
  if (!CellAreaAssigned(AArea)) return std::string();
  return CellAreaToAreaStr(AArea);
}

// A false return and an exception from AreaStrToCellArea both end in ClearCellArea, so a text that
// is no area leaves AArea unset.
void SmlParseArea(const std::string& AText, TXLSCellArea& AArea) {
  try {
    if (AreaStrToCellArea(AText, AArea)) return;
  } catch (const std::exception&) {
  }
  ClearCellArea(AArea);
}

// An exception from SetAsText is swallowed, so one bad reference text does not stop the read.
void SmlParseRef(const std::string& AText, TCellRef& ARef) {
  try {
    ARef.SetAsText(AText);
  } catch (const std::exception&) {
  }
}

// The text is parsed into locals first. ACol and ARow are both written only when the text is
// non-empty and parses; on failure or an exception, both keep their earlier values.
void SmlParseColRow(const std::string& AText, int32_t& ACol, int32_t& ARow) {
  int col = 0, row = 0;
  try {
    if (!AText.empty() && RefStrToColRow(AText, col, row)) {
      ACol = col;
      ARow = row;
    }
  } catch (const std::exception&) {
  }
}

// The list is cleared first, then each area becomes one text item, in the order the areas hold.
void SmlSqrefToElement(const TBaseCellAreas& AAreas, TStringOxList& AList) {
  AList.Clear();
  for (int i = 0; i < AAreas.Count(); ++i) AList.Add(AAreas.GetItems(i)->AsText());
}

// Each text is added on its own try. One that throws is skipped and the rest are still added, so a
// list with one bad area loses only that area.
void SmlSqrefToModel(const TStringOxList& AList, TBaseCellAreas& AAreas) {
  AAreas.Clear();
  for (int i = 0; i < AList.Count(); ++i) {
    try {
      AAreas.AddText(AList.GetItems(i));
    } catch (const std::exception&) {
    }
  }
}

// Zero, negative values and NaN (for which APoints > 0 is false) give 0. For example, 12.5 points
// gives round(250) = 250, while 4000 points gives 80000, which is capped at 65535.
int32_t SmlTwentieths(double APoints) {
  if (!(APoints > 0)) return 0;
  const double v = std::round(APoints * 20);
  return v >= 65535 ? 65535 : int32_t(v);
}

// Always throws. The message is AWhat, the index, then "is out of range", for example "fontId 7 is
// out of range".
void SmlIndexError(const char* AWhat, int AIndex) {
  throw Exception(std::string(AWhat) + " " + std::to_string(AIndex) + " is out of range");
}

namespace {

// Returns the item at AIndex of any list that has Count and GetItems. A negative index, one at or
// past Count, or a slot that holds null raises SmlIndexError instead of returning null.
template <class TList>
auto* SmlListItem(TList& AList, int AIndex, const char* AWhat) {
  if (AIndex < 0 || AIndex >= AList.Count() || AList.GetItems(AIndex) == nullptr) SmlIndexError(AWhat, AIndex);
  return AList.GetItems(AIndex);
}

}  // namespace

// ---- colours and fonts --------------------------------------------------------------------

void ToElement_ColorRule(TSmlCopyContext&, TWbColor& m, TCT_Color& e) {
  // The low seven bits of Kind pick the colour kind, with the top bit masked off. An unknown kind
  // sets nothing but the tint.
  switch (m.Kind & 0x7F) {
    case wckAuto: e.auto_ = 1; break;
    case wckIndexed: e.indexed = m.Index; break;
    case wckRGB: e.rgb = int64_t(m.ARGB); break;
    case wckTheme: e.theme = m.Index; break;
    default: break;
  }
  // The tint is copied whatever the kind, automatic colours included.
  e.tint = m.Tint;
}

void ToModel_ColorRule(TSmlCopyContext& c, TCT_Color& e, TWbColor& m) {
  // A non-finite tint becomes 0, and any other tint is clamped to -1 .. 1; for example, 1.7
  // becomes 1.
  const double tint = std::isfinite(e.tint) ? std::max(-1.0, std::min(1.0, e.tint)) : 0.0;
  // The order of the tests decides between fields that are set together: auto first, then theme
  // (theme >= 0), then rgb when no index is set (indexed < 0), then indexed. So an element with
  // both a theme and an rgb value is read as a theme colour.
  if (e.auto_) {
    MakeAutoColor(0, m);
  } else if (e.theme >= 0) {
    // Theme colours beyond the scheme's twelve have no colour to resolve to.
    if (e.theme <= int(cscFolHLink))
      MakeThemeColor(TWbClrSchemeColor(e.theme), tint, m);
    else
      MakeAutoColor(0, m);
  } else if (e.indexed < 0) {
    // The rgb value is narrowed to its low 32 bits, read as ARGB.
    MakeRGBColor(uint32_t(e.rgb), m);
  } else {
    // Without a style sheet in the context, indexed colours resolve against the default palette.
    const TWbPalette& palette = c.Styles ? c.Styles->Palette() : TWbPalette::Default();
    MakeIndexColor(e.indexed, m, palette);
  }
  // The clamped tint is stored on every branch, including the automatic colour.
  m.Tint = tint;
}

void ToElement_FontColor(TSmlCopyContext& c, TWbFont& m, TCT_Color& e) {
  // The copy works on a local copy of the font colour, because ToElement_ColorRule takes a
  // non-const model reference.
  TWbColor color = m.Color();
  ToElement_ColorRule(c, color, e);
}

void ToModel_FontColor(TSmlCopyContext& c, TCT_Color& e, TWbFont& m) {
  TWbColor color;
  // A colour element that is not present gives an automatic colour instead of a
  // default-constructed one.
  if (e.Available())
    ToModel_ColorRule(c, e, color);
  else
    MakeAutoColor(0, color);
  m.SetColor(color);
}

void ToElement_Underline(TSmlCopyContext&, TWbFont& m, uint8_t& e) {
  // The four underline kinds map to the element ordinals 0 .. 3. Any other kind is written as 4.
  switch (m.Underline()) {
    case xulSingle: e = 0; break;
    case xulDouble: e = 1; break;
    case xulSingleAccount: e = 2; break;
    case xulDoubleAccount: e = 3; break;
    default: e = 4; break;
  }
}

void ToModel_Underline(TSmlCopyContext&, uint8_t& e, TWbFont& m) {
  // Ordinals 0 .. 3 become underline values 1 .. 4, and any ordinal of 4 or above becomes xulNone;
  // this inverts ToElement_Underline only while the enumeration keeps that order.
  m.SetUnderline(e <= 3 ? TWbUnderline(e + 1) : xulNone);
}

// ---- style indexes ------------------------------------------------------------------------

void ToElement_XFIndexes(TSmlCopyContext&, TWbXF& m, TCT_Xf& e) {
  // Each index is written only when the model has that part. Otherwise the element field keeps
  // whatever value it had.
  if (m.NumFmt()) e.numFmtId = m.NumFmt()->Index;
  if (m.Font()) e.fontId = m.Font()->Index;
  if (m.Fill()) e.fillId = m.Fill()->Index;
  if (m.Border()) e.borderId = m.Border()->Index;
  if (m.Parent()) e.xfId = m.Parent()->Index;
}

void ToModel_XFIndexes(TSmlCopyContext& c, TCT_Xf& e, TWbXF& m) {
  TWbDataStyleSheet& s = *c.Styles;
  // Every index must name an existing item. A bad numFmtId, fontId, fillId or borderId raises
  // SmlIndexError and ends the read.
  m.SetNumFmt(SmlListItem(s.NumFmts(), e.numFmtId, "numFmtId"));
  m.SetFont(SmlListItem(s.Fonts(), e.fontId, "fontId"));
  m.SetFill(SmlListItem(s.Fills(), e.fillId, "fillId"));
  m.SetBorder(SmlListItem(s.Borders(), e.borderId, "borderId"));
  // xfId is resolved only for cell XFs. While the cell-style XFs themselves are read (c.StyleXFs),
  // their parent is left unset.
  if (!c.StyleXFs) m.SetParent(SmlListItem(s.StyleXFs(), e.xfId, "xfId"));
}

// A cell style with no XF writes index 0.
void ToElement_CellStyleXF(TSmlCopyContext&, TWbCellStyle& m, int32_t& e) { e = m.XF ? m.XF->Index : 0; }

void ToModel_CellStyleXF(TSmlCopyContext& c, int32_t& e, TWbCellStyle& m) {
  m.XF = SmlListItem(c.Styles->StyleXFs(), e, "xfId");
}

void ToElement_TableStyleDXF(TSmlCopyContext&, TWbTableStyleElement& m, int32_t& e) { e = m.DXF ? m.DXF->Index : 0; }

void ToModel_TableStyleDXF(TSmlCopyContext& c, int32_t& e, TWbTableStyleElement& m) {
  TWbDXFs& dxfs = c.Styles->DXFs();
  // Unlike the XF indexes, a table-style DXF index out of range is no error: the element just gets
  // no DXF.
  m.DXF = e >= 0 && e < dxfs.Count() ? dxfs.GetItems(e) : nullptr;
}

void ToElement_CfRuleDXF(TSmlCopyContext&, TWbCfRule& m, int32_t& e) {
  // Without a DXF, the element's dxfId keeps the value it had.
  if (m.DXF) e = m.DXF->Index;
}

void ToModel_CfRuleDXF(TSmlCopyContext& c, int32_t& e, TWbCfRule& m) {
  TWbDXFs& dxfs = c.Styles->DXFs();
  m.DXF = e >= 0 && e < dxfs.Count() ? dxfs.GetItems(e) : nullptr;
}

// ---- conditional formats and page breaks ----------------------------------------------------

void ToElement_CfFormulas(TSmlCopyContext&, TWbCfRule& m, TStringOxList& e) {
  // Only non-empty formulas of the three slots are added. So a rule with an empty first formula
  // and a set second one writes the second as the first item.
  for (int f = 0; f < 3; ++f)
    if (!m.GetFormulas(f).empty()) e.Add(m.GetFormulas(f));
}

void ToModel_CfFormulas(TSmlCopyContext&, TStringOxList& e, TWbCfRule& m) {
  // At most three items are read, into slots 0 .. 2 in order; any further items are ignored.
  for (int f = 0; f < 3 && f < e.Count(); ++f) m.SerFormulas(f, e.GetItems(f));
}

void ToElement_ColorList(TSmlCopyContext& c, TWbCfRule& m, TCT_ColorOxList& e) {
  // Each scale colour is copied and appended as a new element colour, keeping the scale's order.
  for (int i = 0; i < m.ColorScale.Colors.Count(); ++i) {
    TWbColor color = m.ColorScale.Colors.GetItems(i);
    ToElement_ColorRule(c, color, *e.Add());
  }
}

void ToModel_ColorList(TSmlCopyContext& c, TCT_ColorOxList& e, TWbCfRule& m) {
  // Colours are appended to the model's scale, which is not cleared here.
  for (int i = 0; i < e.Count(); ++i) {
    TWbColor color;
    ToModel_ColorRule(c, *e.GetItems(i), color);
    m.ColorScale.Colors.Add(color);
  }
}

void ToElement_DataBarValues(TSmlCopyContext& c, TWbCfRule& m, TCT_DataBar& e) {
  // A data bar needs both its values; one read without a value text is kept too.
  if (!m.DataBar.Cfvo1.Val.empty() || m.DataBar.Cfvo1.Set) ToElement_Cfvo(c, m.DataBar.Cfvo1, *e.cfvo->Add());
  if (!m.DataBar.Cfvo2.Val.empty() || m.DataBar.Cfvo2.Set) ToElement_Cfvo(c, m.DataBar.Cfvo2, *e.cfvo->Add());
}

void ToModel_DataBarValues(TSmlCopyContext& c, TCT_DataBar& e, TWbCfRule& m) {
  // The element's values fill Cfvo1 and Cfvo2 in order and mark them Set. ToElement_DataBarValues
  // then writes them back even when their value text is empty. Values past the second are ignored.
  if (e.cfvo->Count() > 0) {
    ToModel_Cfvo(c, *e.cfvo->GetItems(0), m.DataBar.Cfvo1);
    m.DataBar.Cfvo1.Set = true;
  }
  if (e.cfvo->Count() > 1) {
    ToModel_Cfvo(c, *e.cfvo->GetItems(1), m.DataBar.Cfvo2);
    m.DataBar.Cfvo2.Set = true;
  }
}

void ToElement_ManualBreaks(TSmlCopyContext&, TWbPageBreaks& m, int32_t& e) {
  // With no breaks, e is left untouched. Otherwise e becomes the count of breaks whose Man flag is
  // set.
  if (m.Count() == 0) return;
  int manual = 0;
  for (int i = 0; i < m.Count(); ++i)
    if (m.GetItems(i)->Man) ++manual;
  e = manual;
}

void ToModel_ManualBreaks(TSmlCopyContext&, int32_t&, TWbPageBreaks&) {}

void ToElement_PaneAssigned(TSmlCopyContext&, TWbPane&, TCT_Pane&) {}
// Any pane element that is read marks the model's pane as assigned.
void ToModel_PaneAssigned(TSmlCopyContext&, TCT_Pane&, TWbPane& m) { m.Assigned = true; }

// ---- sheet features kept as read ----------------------------------------------------------

void ToElement_AutoFilter(TSmlCopyContext&, TWbDataWorksheet& m, TCT_AutoFilter& e) {
  // The auto filter, sort state and custom views are carried as whole element objects held by the
  // model, copied with Assign in both directions.
  if (m.AutoFilter) e.Assign(*m.AutoFilter);
}

void ToModel_AutoFilter(TSmlCopyContext&, TCT_AutoFilter& e, TWbDataWorksheet& m) {
  // A fresh element replaces any earlier one before the copy.
  m.AutoFilter = std::make_unique<TCT_AutoFilter>(nullptr);
  m.AutoFilter->Assign(e);
}

void ToElement_SortState(TSmlCopyContext&, TWbDataWorksheet& m, TCT_SortState& e) {
  if (m.SortState) e.Assign(*m.SortState);
}

void ToModel_SortState(TSmlCopyContext&, TCT_SortState& e, TWbDataWorksheet& m) {
  m.SortState = std::make_unique<TCT_SortState>(nullptr);
  m.SortState->Assign(e);
}

void ToElement_CustomSheetViews(TSmlCopyContext&, TWbDataWorksheet& m, TCT_CustomSheetViews& e) {
  if (m.XmlCustomSheetViews) e.Assign(*m.XmlCustomSheetViews);
}

void ToModel_CustomSheetViews(TSmlCopyContext&, TCT_CustomSheetViews& e, TWbDataWorksheet& m) {
  // An element with no views leaves the model pointer as it was, so an empty list is not kept.
  if (e.customSheetView->Count() == 0) return;
  m.XmlCustomSheetViews = std::make_unique<TCT_CustomSheetViews>(nullptr);
  m.XmlCustomSheetViews->Assign(e);
}

void ToElement_CellWatches(TSmlCopyContext&, TWbDataWorksheet& m, TCT_CellWatches& e) {
  // Each watched reference becomes one cellWatch element, whose r is the reference's text.
  for (int i = 0; i < m.CellRefs.Count(); ++i) e.cellWatch->Add()->r = m.CellRefs.GetItems(i)->GetAsText();
}

void ToModel_CellWatches(TSmlCopyContext&, TCT_CellWatches& e, TWbDataWorksheet& m) {
  for (int i = 0; i < e.cellWatch->Count(); ++i) {
    try {
      // A reference text that throws is skipped, and the remaining watches are still added.
      m.CellRefs.AddText(e.cellWatch->GetItems(i)->r);
    } catch (const std::exception&) {
    }
  }
}

void ToElement_FunctionGroups(TSmlCopyContext&, TWbDataWorkbook& m, TCT_FunctionGroups& e) {
  // The built-in group count goes out first, then one functionGroup per name, in order.
  e.builtInGroupCount = m.FunctionGroups.BuiltInGroupCount;
  for (int i = 0; i < m.FunctionGroups.GetCount(); ++i) e.functionGroup->Add()->name = m.FunctionGroups.GetItems(i);
}

void ToModel_FunctionGroups(TSmlCopyContext&, TCT_FunctionGroups& e, TWbDataWorkbook& m) {
  // The model list is reset first, so a second read does not duplicate the groups.
  m.FunctionGroups.Reset();
  m.FunctionGroups.BuiltInGroupCount = e.builtInGroupCount;
  for (int i = 0; i < e.functionGroup->Count(); ++i) m.FunctionGroups.Add(e.functionGroup->GetItems(i)->name);
}

// ---- fills and differential formats -------------------------------------------------------

void ToElement_Fill(TSmlCopyContext& c, TWbFill& m, TCT_Fill& e) {
  // A fill that is not a gradient goes out as its pattern fill alone.
  if (!m.IsGradient()) {
    ToElement_PatternFill(c, m, *e.patternFill);
    return;
  }
  TWbGradientFill& g = *m.Gradient();
  TCT_GradientFill& ge = *e.gradientFill;
  // Each stop is written with its position and its colour, in the model's order.
  for (int i = 0; i < g.Stops().Count(); ++i) {
    TWbGradientStop* stop = g.Stops().GetItems(i);
    TCT_GradientStop* s = ge.stop->Add();
    s->position = stop->Position;
    ToElement_ColorRule(c, stop->Color, *s->color);
  }
  ge.type = g.GradientType;  // linear, the default, is left out
  ge.degree = g.Degree;
  ge.left = g.GetCorner(gfcLeft);
  ge.right = g.GetCorner(gfcRight);
  ge.top = g.GetCorner(gfcTop);
  ge.bottom = g.GetCorner(gfcBottom);
}

void ToModel_Fill(TSmlCopyContext& c, TCT_Fill& e, TWbFill& m) {
  // A pattern fill wins when both kinds are present, and an element with neither is also read as a
  // pattern fill.
  if (e.patternFill->Available() || !e.gradientFill->Available()) {
    m.SetIsGradient(false);
    ToModel_PatternFill(c, *e.patternFill, m);
    return;
  }
  m.SetIsGradient(true);
  TWbGradientFill& g = *m.Gradient();
  TCT_GradientFill& ge = *e.gradientFill;
  // The stops are cleared before reading, so they are not added to those of a fill reused from the
  // model.
  g.Stops().Clear();
  for (int i = 0; i < ge.stop->Count(); ++i) {
    TWbColor color;
    ToModel_ColorRule(c, *ge.stop->GetItems(i)->color, color);
    g.Stops().AddStop(color, ge.stop->GetItems(i)->position);
  }
  // A type of 255 is read as 0; any other value is kept.
  g.GradientType = ge.type == 255 ? 0 : ge.type;
  g.Degree = ge.degree;
  g.SetCorner(gfcLeft, ge.left);
  g.SetCorner(gfcRight, ge.right);
  g.SetCorner(gfcTop, ge.top);
  g.SetCorner(gfcBottom, ge.bottom);
}

void ToElement_Dxf(TSmlCopyContext& c, TWbDXF& m, TCT_Dxf& e) {
  if (m.Font()) ToElement_Font(c, *m.Font(), *e.font);
  // A number format with an empty format string is not written.
  if (m.NumFmt() && !m.NumFmt()->FormatString().empty()) {
    e.numFmt->numFmtId = m.NumFmt()->Index;
    e.numFmt->formatCode = m.NumFmt()->FormatString();
  }
  if (m.Fill()) ToElement_Fill(c, *m.Fill(), *e.fill);
  if (m.Alignment()) ToElement_Alignment(c, *m.Alignment(), *e.alignment);
  if (m.Border()) ToElement_Border(c, *m.Border(), *e.border);
  // Bit 1 of Protection is locked and bit 2 is hidden. Both flags are always written.
  e.protection->locked = (m.Protection & 1) != 0;
  e.protection->hidden = (m.Protection & 2) != 0;
}

void ToModel_Dxf(TSmlCopyContext& c, TCT_Dxf& e, TWbDXF& m) {
  // Each part is created in the model only when its element is present.
  if (e.font->Available()) ToModel_Font(c, *e.font, *m.CreateFont());
  if (e.numFmt->Available()) {
    TWbNumberFormat* f = m.CreateNumFmt();
    f->Index = e.numFmt->numFmtId;
    f->SetFormatString(e.numFmt->formatCode);
  }
  if (e.fill->Available()) ToModel_Fill(c, *e.fill, *m.CreateFill());
  if (e.alignment->Available()) ToModel_Alignment(c, *e.alignment, *m.CreateAlignment());
  if (e.border->Available()) ToModel_Border(c, *e.border, *m.CreateBorder());
  // Protection is overwritten only when the element holds it, packing locked into bit 1 and hidden
  // into bit 2.
  if (e.protection->Available())
    m.Protection = uint8_t((e.protection->locked ? 1 : 0) | (e.protection->hidden ? 2 : 0));
}

// Maps the VML, Office and Excel namespaces to the prefixes v, o and x, so the tree uses those
// prefixes whatever the writer chose.
void SmlNormalizeVml(TOxSimpleDOM& ATree) {
  ATree.NormalizePrefixes({{"v", "urn:schemas-microsoft-com:vml"},
                           {"o", "urn:schemas-microsoft-com:office:office"},
                           {"x", "urn:schemas-microsoft-com:office:excel"}});
}
