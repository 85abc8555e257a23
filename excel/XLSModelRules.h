#pragma once
// The conversion rules between SpreadsheetML element objects and the workbook
// model that the copy table (tools/sml_model.txt) cannot say in one line: colours,
// areas and references, style indexes, and the few groups whose two sides differ
// in shape. The copies generated from the table call them in both directions.
#include <cstdint>
#include <string>

#include "ooxml/oxPSimpleDOM.h"
#include "ooxml/oxParserXLSX.h"
#include "spreadsheet/WbManager.h"

// What a copy needs beyond the two objects: the style sheet whose lists the
// indexes point into, and the palette that resolves indexed colours.
struct TSmlCopyContext {
  TWbDataStyleSheet* Styles = nullptr;
  // True while the cell-style XFs are read: their xfId points nowhere.
  bool StyleXFs = false;
};

// The prefixes of a sheet's VML drawing, by namespace: v, o and x.
void SmlNormalizeVml(TOxSimpleDOM& ATree);

// A1 text of an area ("" when unset) and back; a text that is no area unsets it.
std::string SmlAreaText(const TXLSCellArea& AArea);
void SmlParseArea(const std::string& AText, TXLSCellArea& AArea);
void SmlParseRef(const std::string& AText, TCellRef& ARef);
void SmlParseColRow(const std::string& AText, int32_t& ACol, int32_t& ARow);
// Areas as the items of a blank-separated list; texts that are no areas are dropped.
void SmlSqrefToElement(const TBaseCellAreas& AAreas, TStringOxList& AList);
void SmlSqrefToModel(const TStringOxList& AList, TBaseCellAreas& AAreas);
// Points to twentieths of a point, within 0 .. 65535.
int32_t SmlTwentieths(double APoints);
// Raises "Can not read: <what> <index> is out of range" for an index no list item has.
[[noreturn]] void SmlIndexError(const char* AWhat, int AIndex);

void ToElement_ColorRule(TSmlCopyContext& c, TWbColor& m, TCT_Color& e);
void ToModel_ColorRule(TSmlCopyContext& c, TCT_Color& e, TWbColor& m);
void ToElement_FontColor(TSmlCopyContext& c, TWbFont& m, TCT_Color& e);
void ToModel_FontColor(TSmlCopyContext& c, TCT_Color& e, TWbFont& m);
void ToElement_Underline(TSmlCopyContext& c, TWbFont& m, uint8_t& e);
void ToModel_Underline(TSmlCopyContext& c, uint8_t& e, TWbFont& m);
void ToElement_XFIndexes(TSmlCopyContext& c, TWbXF& m, TCT_Xf& e);
void ToModel_XFIndexes(TSmlCopyContext& c, TCT_Xf& e, TWbXF& m);
void ToElement_CellStyleXF(TSmlCopyContext& c, TWbCellStyle& m, int32_t& e);
void ToModel_CellStyleXF(TSmlCopyContext& c, int32_t& e, TWbCellStyle& m);
void ToElement_TableStyleDXF(TSmlCopyContext& c, TWbTableStyleElement& m, int32_t& e);
void ToModel_TableStyleDXF(TSmlCopyContext& c, int32_t& e, TWbTableStyleElement& m);
void ToElement_CfRuleDXF(TSmlCopyContext& c, TWbCfRule& m, int32_t& e);
void ToModel_CfRuleDXF(TSmlCopyContext& c, int32_t& e, TWbCfRule& m);
void ToElement_CfFormulas(TSmlCopyContext& c, TWbCfRule& m, TStringOxList& e);
void ToModel_CfFormulas(TSmlCopyContext& c, TStringOxList& e, TWbCfRule& m);
void ToElement_ColorList(TSmlCopyContext& c, TWbCfRule& m, TCT_ColorOxList& e);
void ToModel_ColorList(TSmlCopyContext& c, TCT_ColorOxList& e, TWbCfRule& m);
void ToElement_DataBarValues(TSmlCopyContext& c, TWbCfRule& m, TCT_DataBar& e);
void ToModel_DataBarValues(TSmlCopyContext& c, TCT_DataBar& e, TWbCfRule& m);
void ToElement_ManualBreaks(TSmlCopyContext& c, TWbPageBreaks& m, int32_t& e);
void ToModel_ManualBreaks(TSmlCopyContext& c, int32_t& e, TWbPageBreaks& m);
void ToElement_PaneAssigned(TSmlCopyContext& c, TWbPane& m, TCT_Pane& e);
void ToModel_PaneAssigned(TSmlCopyContext& c, TCT_Pane& e, TWbPane& m);
void ToElement_AutoFilter(TSmlCopyContext& c, TWbDataWorksheet& m, TCT_AutoFilter& e);
void ToModel_AutoFilter(TSmlCopyContext& c, TCT_AutoFilter& e, TWbDataWorksheet& m);
void ToElement_SortState(TSmlCopyContext& c, TWbDataWorksheet& m, TCT_SortState& e);
void ToModel_SortState(TSmlCopyContext& c, TCT_SortState& e, TWbDataWorksheet& m);
void ToElement_CustomSheetViews(TSmlCopyContext& c, TWbDataWorksheet& m, TCT_CustomSheetViews& e);
void ToModel_CustomSheetViews(TSmlCopyContext& c, TCT_CustomSheetViews& e, TWbDataWorksheet& m);
void ToElement_CellWatches(TSmlCopyContext& c, TWbDataWorksheet& m, TCT_CellWatches& e);
void ToModel_CellWatches(TSmlCopyContext& c, TCT_CellWatches& e, TWbDataWorksheet& m);
void ToElement_FunctionGroups(TSmlCopyContext& c, TWbDataWorkbook& m, TCT_FunctionGroups& e);
void ToModel_FunctionGroups(TSmlCopyContext& c, TCT_FunctionGroups& e, TWbDataWorkbook& m);

// The generated copies of the table.
#include "excel/XLSModelCopies.h"

// Groups whose element has two shapes (a fill is a pattern or a gradient; a
// differential format has optional parts).
void ToElement_Fill(TSmlCopyContext& c, TWbFill& m, TCT_Fill& e);
void ToModel_Fill(TSmlCopyContext& c, TCT_Fill& e, TWbFill& m);
void ToElement_Dxf(TSmlCopyContext& c, TWbDXF& m, TCT_Dxf& e);
void ToModel_Dxf(TSmlCopyContext& c, TCT_Dxf& e, TWbDXF& m);
