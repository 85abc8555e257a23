#pragma once
// One sheet of the workbook model with its cell store and every sheet-level
// part a spreadsheet file can carry, and the ordered list of sheets.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ooxml/XLSZip.h"
#include "ooxml/oxPSimpleDOM.h"
#include "platform/rtl/Classes.h"
#include "spreadsheet/WbCommon.h"
#include "spreadsheet/WbDataWorkbook.h"
#include "spreadsheet/XLSCellAreas.h"
#include "spreadsheet/XLSCellMMU.h"

struct TWbColumn {
  int32_t FirstCol = 0, LastCol = 0;
  double Width = 0;  // characters
  TWbXF* XF = nullptr;
  int32_t OutlineLevel = 0;
  uint8_t Options = 0;  // 1 hidden, 2 best fit, 4 custom width, 8 phonetic, 16 collapsed
};

class TWbColumns : public TWbRecordList<TWbColumn> {
public:
  TWbColumn* Add(TWbXF* AXF) {
    TWbColumn* c = TWbRecordList<TWbColumn>::Add();
    c->XF = AXF;
    return c;
  }
};

struct TWbPane {
  double XSplit = 0, YSplit = 0;
  TXLSCellArea TopLeftCell;
  uint8_t ActivePane = 3;  // top left
  uint8_t State = 0;       // split
  bool Assigned = false;
};

class TWbSelection {
public:
  TWbSelection() { Clear(); }
  void Clear() {
    Pane = 3;
    ActiveCol = ActiveRow = 0;
    ActiveCellId = 0;
    Sqref.Clear();
    Sqref.AddCell(0, 0);
  }
  uint8_t Pane = 3;
  int32_t ActiveCol = 0, ActiveRow = 0;
  int32_t ActiveCellId = 0;
  TCellAreas Sqref;
};
using TWbSelections = TWbRecordList<TWbSelection>;

struct TWbPivotSelection {
  uint8_t Pane = 3;
  bool ShowHeader = false, Label = false, Data = false, Extendable = false;
  int32_t Count = 0;
  uint8_t Axis = 0;
  int32_t Dimension = 0, Start = 0, Min = 0, Max = 0, ActiveRow = 0, ActiveCol = 0, PreviousRow = 0, PreviousCol = 0,
          Click = 0;
  std::string RId;
  std::unique_ptr<TOxDOMNode> PivotArea;  // the pivot area with its references, as read
};
using TWbPivotSelections = TWbRecordList<TWbPivotSelection>;

class TWbSheetView {
public:
  bool WindowProtection = false, ShowFormulas = false, ShowGridLines = true, ShowRowColHeaders = true, ShowZeros = true,
       RightToLeft = false, TabSelected = false, ShowRuler = true, ShowOutlineSymbols = true, DefaultGridColor = true,
       ShowWhiteSpace = true;
  uint8_t View = 0;
  TXLSCellArea TopLeftCell;
  int32_t ColorId = 64, ZoomScale = 100, ZoomScaleNormal = 0, ZoomScaleSheetLayoutView = 0, ZoomScalePageLayoutView = 0,
          WorkbookViewId = 0;
  bool ZoomToFit = false;  // chart sheets
  TWbPane Pane;
  TWbSelections Selections;
  TWbPivotSelections PivotSelections;
};
using TWbSheetViews = TWbRecordList<TWbSheetView>;

struct TWbSheetPr {
  bool SyncHorizontal = false, SyncVertical = false;
  TXLSCellArea SyncRef;
  bool TransitionEvaluation = false, TransitionEntry = false, Published = true;
  std::string CodeName;
  bool FilterMode = false, EnableFormatConditionsCalculation = true;
  TWbColor TabColor;  // unassigned
  bool ApplyStyles = false, SummaryBelow = true, SummaryRight = true, ShowOutlineSymbols = true;
  bool AutoPageBreaks = true, FitToPage = false;
};

struct TWbSheetFormatPr {
  int32_t BaseColWidth = 8;
  double DefaultColWidth = 0;
  int32_t DefaultRowHeight = 0;  // twentieths of a point
  bool CustomHeight = false, ZeroHeight = false, ThickTop = false, ThickBottom = false;
  int32_t OutlineLevelRow = 0, OutlineLevelCol = 0;
};

struct TWbSheetCalcPr {
  bool FullCalcOnLoad = false;
};

struct TWbSheetProtection {
  uint16_t Password = 0;
  TWbPasswordHash Hash;
  bool Sheet = false, Objects = false, Scenarios = false;
  bool Content = false;  // a chart sheet's
  bool FormatCells = true, FormatColumns = true, FormatRows = true, InsertColumns = true, InsertRows = true,
       InsertHyperlinks = true, DeleteColumns = true, DeleteRows = true;
  bool SelectLockedCells = false;
  bool Sort = true, AutoFilter = true, PivotTables = true;
  bool SelectUnlockedCells = false;
};

struct TWbPrintOptions {
  bool HorizontalCentered = false, VerticalCentered = false, Headings = false, GridLines = false, GridLinesSet = true;
};

struct TWbPageMargins {
  double Left = 0.7, Right = 0.7, Top = 0.75, Bottom = 0.75, Header = 0.3, Footer = 0.3;
};

class TWbPageSetup {
public:
  int32_t PaperSize = 0, Scale = 100, FirstPageNumber = 1, FitToWidth = 1, FitToHeight = 1;
  uint8_t PageOrder = 0, Orientation = 0;
  bool UsePrinterDefaults = true, BlackAndWhite = false, Draft = false;
  uint8_t CellComments = 0;
  bool UseFirstPageNumber = false;
  uint8_t Errors = 0;
  int32_t HorizontalDpi = 600, VerticalDpi = 600, Copies = 1;
  // Copies the whole stream and frees it.
  void SetPrinterSettings(TStream* AStream);
  TMemoryStream* PrinterSettings() const { return FPrinterSettings.get(); }
  void Clear() { *this = TWbPageSetup(); }
  TWbPageSetup() = default;
  TWbPageSetup& operator=(TWbPageSetup&& o) noexcept = default;

private:
  std::unique_ptr<TMemoryStream> FPrinterSettings;
};

struct TWbHeaderFooter {
  bool DifferentOddEven = false, DifferentFirst = false, ScaleWithDoc = true, AlignWithMargins = true;
  std::string OddHeader, OddFooter, EvenHeader, EvenFooter, FirstHeader, FirstFooter;
};

struct TWbBreak {
  int32_t Id = 0, Min = 0, Max = 0;
  bool Man = false, Pt = false;
};
using TWbPageBreaks = TWbRecordList<TWbBreak>;

struct TWbCustomSheetView {
  std::string Guid;
  int32_t Scale = 100, ColorId = 64;
  bool ShowPageBreaks = false, ShowFormulas = false, ShowGridLines = true, ShowRowCol = true, OutlineSymbols = true,
       ZeroValues = true, FitToPage = false, PrintArea = false, Filter = false, ShowAutoFilter = false,
       HiddenRows = false, HiddenColumns = false;
  uint8_t State = 0;
  bool FilterUnique = false;
  uint8_t View = 0;
  bool ShowRuler = true;
  TXLSCellArea TopLeftCell;
  TWbPane Pane;
  TWbSelection Selection;
  TWbPageBreaks RowBreaks, ColBreaks;
  TWbPageMargins PageMargins;
  TWbPrintOptions PrintOptions;
  TWbPageSetup PageSetup;
  TWbHeaderFooter HeaderFooter;
  std::unique_ptr<TOxDOMNode> AutoFilter;  // as read
};
using TWbCustomSheetViews = TWbRecordList<TWbCustomSheetView>;

struct TWbProtectedRange {
  uint16_t Password = 0;
  TWbPasswordHash Hash;
  TCellAreas Sqref;
  std::string Name, SecurityDescriptor;
};
using TWbProtectedRanges = TWbRecordList<TWbProtectedRange>;

struct TWbInputCell {
  int32_t Col = 0, Row = 0;
  bool Deleted = false, Undone = false;
  std::string Val;
  int32_t NumFmtId = 0;
};

class Tx12InputCells : public TWbRecordList<TWbInputCell> {
public:
  TWbInputCell* AddRef(const std::string& AText);
};

struct TWbScenario {
  std::string Name;
  bool Locked = false, Hidden = false;
  std::string User, Comment;
  Tx12InputCells InputCells;
};

class TWbScenarios : public TWbRecordList<TWbScenario> {
public:
  int32_t Current = 0, Show = 0;
  TCellAreas Sqref;
};

struct TWbDataRef {
  TXLSCellArea Ref;
  std::string Name, Sheet, RId;
};

struct TWbDataConsolidate {
  uint8_t Function = 8;  // sum
  bool LeftLabels = false, TopLabels = false, Link = false;
  TWbRecordList<TWbDataRef> DataRefs;
};

struct TWbPhoneticPr {
  int32_t FontId = 0;
  uint8_t Type = 1, Alignment = 1;
};

// A sheet item over a list of areas that follows cell moves through it.
class TWbAreaItem : public TXLSMoveCopyItem {
public:
  TCellAreas Sqref;
  bool Intersects(const TXLSCellArea& A) override { return Sqref.Intersects(A.Col1, A.Row1, A.Col2, A.Row2); }
  void CopyCells(const TXLSCellArea& S, int dc, int dr) override { Sqref.CopyCells(S, dc, dr); }
  void DeleteCells(const TXLSCellArea& A) override { Sqref.DeleteCells(A); }
  void IntersectCells(const TXLSCellArea& A) override { Sqref.IntersectCells(A); }
  void Move(int dc, int dr) override { Sqref.Move(dc, dr); }
  void ShiftCells(const TXLSCellArea& B, int dc, int dr) override { Sqref.ShiftCells(B, dc, dr); }
  void Assign(TXLSMoveCopyItem* AOther) override;
};

class TWbDataValidation : public TWbAreaItem {
public:
  uint8_t Type = 0, ErrorStyle = 0, ImeMode = 0, Operator = 0;
  bool AllowBlank = false, ShowDropDown = false, ShowInputMessage = false, ShowErrorMessage = false;
  std::string ErrorTitle, Error, PromptTitle, Prompt, Formula1, Formula2;
  void Assign(TXLSMoveCopyItem* AOther) override;
};

class TWbDataValidations : public TXLSMoveCopyList {
public:
  explicit TWbDataValidations(TXLSClassFactory* AFactory = nullptr) : FFactory(AFactory) {}
  TXLSMoveCopyItem* Add() override;
  TWbDataValidation* GetValidation(int AIndex) const { return dynamic_cast<TWbDataValidation*>(GetItems(AIndex)); }
  bool DisablePrompts = false;
  int32_t XWindow = 0, YWindow = 0;
  void Clear() override {
    TXLSMoveCopyList::Clear();
    DisablePrompts = false;
    XWindow = YWindow = 0;
  }

private:
  TXLSClassFactory* FFactory;
};

struct TWbCfvo {
  uint8_t Type = 0;
  std::string Val;
  bool Gte = true;
  bool Set = false;  // read from a file: written back even without a value
};

class TWbColors {
public:
  void Add(const TWbColor& AColor) { FItems.push_back(AColor); }
  TWbColor GetItems(int AIndex) const { return FItems.at(size_t(AIndex)); }
  int Count() const { return int(FItems.size()); }
  void Clear() { FItems.clear(); }

private:
  std::vector<TWbColor> FItems;
};

struct TWbColorScale {
  TWbRecordList<TWbCfvo> Cfvos;
  TWbColors Colors;
};

struct TWbDataBar {
  int32_t MinLength = 10, MaxLength = 90;
  bool ShowValue = true;
  TWbColor Color;  // unassigned
  TWbCfvo Cfvo1, Cfvo2;
};

struct TWbIconSet {
  uint8_t IconSet = 3;
  bool ShowValue = true, Percent = true, Reverse = false;
  TWbRecordList<TWbCfvo> Cfvos;
};

class TWbCfRule {
public:
  uint8_t Type = 255;
  TWbDXF* DXF = nullptr;
  int32_t Priority = 0;
  bool StopIfTrue = false, AboveAverage = true, Percent = false, Bottom = false;
  uint8_t Operator = 255;
  std::string Text;
  uint8_t TimePeriod = 255;
  int32_t Rank = 0, StdDev = 0;
  bool EqualAverage = false;
  TWbColorScale ColorScale;
  TWbDataBar DataBar;
  TWbIconSet IconSet;
  // One of the three formula texts; "Index out of range" outside 0..2.
  const std::string& GetFormulas(int AIndex) const;
  void SerFormulas(int AIndex, const std::string& AText);

private:
  std::string FFormulas[3];
  std::vector<uint8_t> FCompiled[3];
};
using TWbCfRules = TWbRecordList<TWbCfRule>;

class TWbConditionalFormatting : public TWbAreaItem {
public:
  TWbCfRules Rules;
};

class TWbConditionalFormattings : public TXLSMoveCopyList {
public:
  TWbConditionalFormattings(TXLSClassFactory* AFactory, TObject* ASheet) : FFactory(AFactory), FSheet(ASheet) {}
  TXLSMoveCopyItem* Add() override;
  TObject* Sheet() const { return FSheet; }

private:
  TXLSClassFactory* FFactory;
  TObject* FSheet;
};

struct TWbCustomProperty {
  std::string Name, RId;
};

struct TWbIgnoredError {
  TCellAreas Sqref;
  bool EvalError = false, TwoDigitTextYear = false, NumberStoredAsText = false, Formula = false, FormulaRange = false,
       UnlockedFormula = false, EmptyCellReference = false, ListDataValidation = false, CalculatedColumn = false;
};

struct TWbCellSmartTagPr {
  std::string Key, Val;
};
struct TWbCellSmartTag {
  int32_t Type = 0;
  bool Deleted = false, XmlBased = false;
  TWbRecordList<TWbCellSmartTagPr> Properties;
};
struct TWbCellSmartTags {
  TCellRef R;
  TWbRecordList<TWbCellSmartTag> Tags;
};

struct TWbOleObject {
  std::string ProgId;
  uint8_t DvAspect = 0;
  std::string Link;
  uint8_t OleUpdate = 0;
  bool AutoLoad = false;
  int32_t ShapeId = 0;
  std::string RId;
};

struct TWbControl {
  int32_t ShapeId = 0;
  std::string RId, Name;
};

struct TWbWebPublishItem {
  int32_t Id = 0;
  std::string DivId;
  uint8_t SourceType = 0;
  TCellRef SourceRef;
  std::string SourceObject, DestinationFile, Title;
  bool AutoRepublish = false;
};

class TWbHyperlink : public TCellArea {
public:
  TWbHyperlink() { Clear(); }
  int32_t GetCol1() const override { return Area.Col1; }
  int32_t GetRow1() const override { return Area.Row1; }
  int32_t GetCol2() const override { return Area.Col2; }
  int32_t GetRow2() const override { return Area.Row2; }
  void SetCol1(int32_t v) override { Area.Col1 = v; }
  void SetRow1(int32_t v) override { Area.Row1 = v; }
  void SetCol2(int32_t v) override { Area.Col2 = v; }
  void SetRow2(int32_t v) override { Area.Row2 = v; }
  void Clear() {
    Kind = 0;
    Display.clear();
    Address.clear();
    Location.clear();
    Tooltip.clear();
    Text1.clear();
    Text2.clear();
    Flag = false;
    ClearCellArea(Area);
    BIFFRecord.clear();
    BIFFTooltip.clear();
  }
  uint8_t Kind = 0;
  std::string Display, Address, Location;
  TXLSCellArea Area;
  std::string Tooltip, Text1, Text2;
  bool Flag = false;
  // The bodies of the HLINK and HLINKTOOLTIP records an XLS file gave the
  // hyperlink (the second empty when it had none): written as read while
  // they still say what the hyperlink holds.
  std::string BIFFRecord, BIFFTooltip;
};

class TWbHyperlinks : public TCellAreas {
public:
  explicit TWbHyperlinks(TXLSClassFactory* AFactory = nullptr) : FFactory(AFactory) {}
  TCellArea* CreateArea() override;
  TWbHyperlink* GetHyperlink(int AIndex) const { return dynamic_cast<TWbHyperlink*>(GetItems(AIndex)); }

private:
  TXLSClassFactory* FFactory;
};

class TWbMergedCell : public TCellAreaImpl {};

class TWbMergedCells : public TSolidCellAreas {
public:
  explicit TWbMergedCells(TXLSClassFactory* AFactory = nullptr) : FFactory(AFactory) {}
  TCellArea* CreateArea() override;
  using TBaseCellAreas::AddArea;
  TCellArea* AddArea(const TXLSCellArea& R) { return AddRect(R); }

private:
  TXLSClassFactory* FFactory;
};

class TXLSSavedFileDataSheet;
class TXLSPivotTables;
class TCT_AutoFilter;
class TCT_SortState;
class TCT_CustomSheetViews;
class TCT_Table;
class TCT_Rst;

// A cell comment of a read workbook: its text as the rich text it was read into,
// and the VML shape that draws it.
class TWbComment {
public:
  TWbComment();
  ~TWbComment();
  int32_t Col = 0, Row = 0;
  int32_t AuthorIndex = 0;
  std::string Guid;
  std::unique_ptr<TCT_Rst> Text;
  uint32_t FillColor = 0xFFFFE1;
  // Left column, left offset, top row, top offset, right column, right offset,
  // bottom row, bottom offset of the note's box.
  int32_t Anchor[8] = {1, 15, 0, 10, 3, 31, 3, 9};
  // The shape as read; none for a comment made here.
  std::unique_ptr<TOxDOMNode> Shape;
  // The shape to write: the one read, else one made from the anchor and colour.
  std::unique_ptr<TOxDOMNode> PrepareShape(int AShapeId) const;
};

class TWbComments {
public:
  std::vector<std::string> Authors;
  TWbRecordList<TWbComment> Items;
  int Count() const { return Items.Count(); }
  TWbComment* Find(int ACol, int ARow) const;
};

// A table of a sheet: the table part as read, and its query-table part.
class TWbTable {
public:
  TWbTable();
  ~TWbTable();
  std::unique_ptr<TCT_Table> Element;
  TOxSimpleDOM QueryTable;
};

// The elements of a worksheet part that hold settings the worksheet
// interface reads and sets (TWbKeptSheetFrame::SettingsChanged).
enum TWbSheetSettings : std::uint32_t {
  wssViews = 1,         // sheetViews: panes and selections
  wssProtection = 2,    // sheetProtection
  wssPageSetup = 4,     // pageSetup
  wssHeaderFooter = 8,  // headerFooter
  wssRowBreaks = 16,    // rowBreaks
  wssColBreaks = 32     // colBreaks
};

// The part of a worksheet read from an XLSX file around its sheetData, as
// read: everything before the sheetData element and everything after it.
// The sheet's cells are in the model; the rest of the part is carried as it
// was, so that a sheet that takes rows keeps every element and attribute that
// the cells do not make.
struct TWbKeptSheetFrame {
  std::string Head;  // up to the sheetData start tag (its dimension updated when written)
  std::string Tail;  // from after the sheetData end tag
  // The prefix the sheetData had ("x" for x:sheetData; "" when none): the
  // rows written in its place have it too.
  std::string Prefix;
  // The default namespace an unprefixed sheetData declared on itself ("" when
  // it declared none), declared again.
  std::string Namespace;
  // Whether the model's cells are no longer those of the part.
  bool CellsChanged = false;
  // The rows as read: the sheetData start tag ("" for an empty sheetData),
  // where its content starts and ends in the part (-1 when unknown), where
  // the part lies in the file read (TWbFileData::Source; nothing of it is
  // held), and the last row it holds (-1 when none). While the cells changed
  // lie only below that row and the file is as read, the rows are copied
  // from it as they were and only the rows after them come from the cells.
  std::string Open;
  std::int64_t RowsFrom = -1, RowsTo = -1;
  TXLSZipEntryPlace Part;
  std::int32_t LastRowRead = -1;
  // The first row whose cells changed (INT32_MAX while none did).
  std::int32_t FirstRowChanged = INT32_MAX;
  // The settings changed since the read (TWbSheetSettings): their elements
  // are written from the model into the rest of the part as read.
  std::uint32_t SettingsChanged = 0;
};

class TWbDataWorksheet : public TIndexObject {
public:
  TWbDataWorksheet(TXLSClassFactory* AClassFactory, TWbDataStyleSheet* AStyleSheet, TWbDataSST* ASST, int AOwnerIndex);
  ~TWbDataWorksheet() override;

  TXLSCellArea GetDimension() const;
  void SetDimension(const TXLSCellArea& AArea);
  std::string GetQuotedName() const;
  TWbSheetView* AddSheetView() { return SheetViews.Add(); }

  TXLSClassFactory* ClassFactory() const { return FClassFactory; }
  int32_t OwnerIndex() const { return FOwnerIndex; }
  TWbDataSST* SST() const { return FSST; }
  TWbDataStyleSheet* StyleSheet() const { return FStyleSheet; }
  TXLSCellMMU& Cells() { return *FCells; }
  TWbColumns Columns;
  // Parts that serve features the export never creates: kept as read, or null.
  TWbComments& Comments() { return *FComments; }
  TWbHyperlinks& Hyperlinks() { return *FHyperlinks; }
  TWbMergedCells& MergedCells() { return *FMergedCells; }
  // Auto filter, sort state and custom views of a read XLSX sheet, as read.
  std::unique_ptr<TCT_AutoFilter> AutoFilter;
  TWbCustomSheetViews CustomSheetViews;
  std::unique_ptr<TCT_CustomSheetViews> XmlCustomSheetViews;
  TWbSheetViews SheetViews;
  TXLSPivotTables& PivotTables() { return *FPivotTables; }
  TWbSheetPr SheetPr;
  TWbSheetFormatPr SheetFormatPr;
  TWbSheetCalcPr SheetCalcPr;
  TWbSheetProtection SheetProtection;
  TWbProtectedRanges ProtectedRanges;
  TWbScenarios Scenarios;
  std::unique_ptr<TCT_SortState> SortState;
  TWbDataConsolidate DataConsolidate;
  TWbPhoneticPr PhoneticPr;
  TWbConditionalFormattings& ConditionalFormats() { return *FConditionalFormats; }
  TWbDataValidations& DataValidations() { return *FDataValidations; }
  TWbPrintOptions PrintOptions;
  TWbPageMargins PageMargins;
  TWbPageSetup PageSetup;
  TWbHeaderFooter HeaderFooter;
  TWbPageBreaks RowBreaks, ColBreaks;
  TWbRecordList<TWbCustomProperty> CustomProperties;
  TCellRefs CellRefs;
  TWbRecordList<TWbIgnoredError> IgnoredErrors;
  TWbRecordList<TWbCellSmartTags> SmartTags;
  TWbRecordList<TWbOleObject> OleObjects;
  TWbRecordList<TWbControl> Controls;
  TWbRecordList<TWbWebPublishItem> WebPublishItems;
  TWbRecordList<TWbTable> Tables;
  std::unique_ptr<TObject> Drawing;
  // Relationship Ids of the parts a read sheet keeps as they were (its drawing,
  // header and footer pictures, background picture): the kept parts keep their Ids.
  std::string DrawingRId, LegacyDrawingHFRId, PictureRId;
  TOxSimpleDOM& VmlTree() { return *FVmlTree; }
  // The parts kept for this sheet when its workbook was read (owned by the package
  // data): they go with the sheet wherever it moves. Null for a new sheet.
  TXLSSavedFileDataSheet* KeptParts = nullptr;
  std::string Name;
  // The sheet's id in the workbook part: as read, or one no other sheet has.
  int32_t SheetId = 0;
  uint8_t State = 0;  // visible, hidden, very hidden
  std::string RId;
  bool ChartSheet = false;
  // The name of the sheet's part in the package read ("xl/chartsheets/sheet1.xml");
  // set for chart sheets, which are written under it again.
  std::string PartName;
  // A dialog sheet (of an XLSX file: kept whole, see WholePart; of an XLS file:
  // a worksheet marked as a dialog).
  bool DialogSheet = false;
  // A sheet kept whole: its part as it lay compressed in the XLSX file read,
  // written back unchanged with the parts related to it. So are a dialog sheet
  // and a worksheet whose cells the reader was told to leave unread (the model
  // then holds no cells of it).
  std::shared_ptr<const TXLSZipRawEntry> WholePart;
  // A worksheet whose cells were read and whose part is kept (WholePart set
  // too until the cells change): while its cells are as read it is written
  // whole; once they change, its sheetData is written from the cells inside
  // the rest of its part as read. Null for any other sheet.
  std::unique_ptr<TWbKeptSheetFrame> KeptFrame;
  // Tells a sheet read with its part kept that its cells changed from that
  // row on (rows were written to it): the part is no longer written whole.
  void NoteCellsChanged(std::int32_t ARow) {
    if (!KeptFrame) return;
    if (ARow < KeptFrame->FirstRowChanged) KeptFrame->FirstRowChanged = ARow;
    if (!KeptFrame->CellsChanged) {
      KeptFrame->CellsChanged = true;
      WholePart.reset();
    }
  }
  // Tells a sheet read with its part kept that settings of it changed
  // (TWbSheetSettings): the part is no longer written whole.
  void NoteSettingsChanged(std::uint32_t ASettings) {
    if (!KeptFrame) return;
    KeptFrame->SettingsChanged |= ASettings;
    WholePart.reset();
  }
  // A sheet kept whole without being read (a worksheet that a sheet filter
  // left out, a dialog sheet): the model holds none of its cells or settings.
  bool KeptUnread() const { return WholePart && !KeptFrame; }
  // A sheet that holds cells: neither a chart sheet nor a dialog sheet.
  bool HoldsCells() const { return !ChartSheet && !DialogSheet; }

private:
  TXLSClassFactory* FClassFactory;
  int32_t FOwnerIndex;
  TWbDataSST* FSST;
  TWbDataStyleSheet* FStyleSheet;
  std::unique_ptr<TXLSCellMMU> FCells;
  std::unique_ptr<TWbHyperlinks> FHyperlinks;
  std::unique_ptr<TWbMergedCells> FMergedCells;
  std::unique_ptr<TWbConditionalFormattings> FConditionalFormats;
  std::unique_ptr<TWbDataValidations> FDataValidations;
  std::unique_ptr<TOxSimpleDOM> FVmlTree;
  std::unique_ptr<TWbComments> FComments;
  std::unique_ptr<TXLSPivotTables> FPivotTables;
};

class TWbDataWorksheets : public TIndexObjectList {
public:
  TWbDataWorksheets(TXLSClassFactory* AClassFactory, TWbDataStyleSheet* AStyleSheet, TWbDataSST* ASST)
      : FClassFactory(AClassFactory), FStyleSheet(AStyleSheet), FSST(ASST) {}
  // A negative sheet id gives one no sheet of the list has (FreeSheetId).
  TWbDataWorksheet* Add(int ASheetId);
  // A new sheet at that position, with an id no sheet of the list has.
  TWbDataWorksheet* Insert(int AIndex);
  // One above the largest sheet id of the list.
  int FreeSheetId() const;
  int IndexOfName(const std::string& AName) const;
  TWbDataWorksheet* GetItems(int AIndex) const {
    return static_cast<TWbDataWorksheet*>(TIndexObjectList::GetItems(AIndex));
  }
  // Frees every sheet, then clears the shared strings and the style sheet.
  void Clear() override;

private:
  TXLSClassFactory* FClassFactory;
  TWbDataStyleSheet* FStyleSheet;
  TWbDataSST* FSST;
};
