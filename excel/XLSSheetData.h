#pragma once
// The programming interface over the in-memory workbook: the workbook with
// its list of worksheet objects (one per model sheet), and the worksheet that
// reads and writes cells by column and row, and the small objects through
// which a sheet's selection, print settings, panes and protection and the
// workbook's window and options are read and set. Rows and columns are 0-based.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "excel/XLSColumn.h"
#include "excel/XLSFormattedObj.h"
#include "excel/XLSRow.h"
#include "platform/rtl/Classes.h"
#include "spreadsheet/WbManager.h"

class TXLSWorkbook;
class TBIFF5;

// A cell value as GetAsVariant answers it: the integer 0 for no cell.
using TXLSVariant = std::variant<int, bool, double, std::string>;

// ---- Views over the model's records -------------------------------------------------------
// Each object below holds a pointer to its record in the model and nothing of
// its own: what it answers is the record as it is, and what it is given goes
// straight into the record, so that the writers find it there. A sheet read
// with its part kept (TWbKeptSheetFrame) learns which of its settings changed,
// so that those are written into the part as read. The views of a sheet kept
// whole without being read (TWbDataWorksheet::KeptUnread) refuse to read or
// set anything: the model does not hold what the file does.

class TXLSWorksheet;

// Raises the list-index error of the platform's lists.
[[noreturn]] void RaiseXLSListIndex(int AIndex);

// The model sheet whose settings a view reads; raises "The settings of the
// sheet "<name>" were not read" for a sheet kept unread.
const TWbDataWorksheet& SheetSettings(const TWbDataWorksheet* ASheet);
// The same, for settings about to change (TWbSheetSettings).
TWbDataWorksheet& EditSheetSettings(TWbDataWorksheet* ASheet, std::uint32_t ASettings);

class TXLSSelectedAreas;

// One area of the selection (by its index): its first and last column and
// row (0-based), read from the model's selection and written into it.
class TXLSSelectedArea {
public:
  TXLSSelectedArea(TXLSSelectedAreas* AOwner, int AIndex) : FOwner(AOwner), FIndex(AIndex) {}
  int GetCol1() const;
  int GetRow1() const;
  int GetCol2() const;
  int GetRow2() const;
  void SetCol1(int AValue);
  void SetRow1(int AValue);
  void SetCol2(int AValue);
  void SetRow2(int AValue);

private:
  TXLSSelectedAreas* FOwner;
  int FIndex;
};

// The selection of the sheet's window: the selection of its active pane (the
// first one when no pane's matches). A window that holds no selection answers
// the one a new window has, A1, and gets it when the selection is changed.
class TXLSSelectedAreas : public TObject {
public:
  explicit TXLSSelectedAreas(TXLSWorksheet* AOwner) : FOwner(AOwner) {}
  int Count() const;
  // Raises the list-index error for an index out of range.
  TXLSSelectedArea GetItems(int AIndex);
  TXLSSelectedArea Add(int ACol1, int ARow1, int ACol2, int ARow2);
  // Back to the one area A1 with the active cell A1.
  void Clear();
  int GetActiveCol() const;
  int GetActiveRow() const;
  void SetActiveCol(int AValue) { Edit().ActiveCol = AValue; }
  void SetActiveRow(int AValue) { Edit().ActiveRow = AValue; }
  // The areas of the model's selection, to be changed.
  TCellAreas& Areas() { return Edit().Sqref; }
  // The area at the index as it is now (A1 while the window has no selection).
  const TCellArea& Area(int AIndex) const;
  TCellArea& EditArea(int AIndex);

private:
  TWbSelection* Find() const;
  TWbSelection& Edit();
  TXLSWorksheet* FOwner;
};

// A manual page break: the row (horizontal) or column (vertical) it comes
// before, and the first and last column (row) it spans. Changing one makes it
// a manual break.
class TXLSPagebreak {
public:
  TXLSPagebreak(TWbDataWorksheet* ASheet, TWbBreak* ABreak, std::uint32_t ASetting)
      : FSheet(ASheet), FBreak(ABreak), FSetting(ASetting) {}
  int GetPosition() const { return FBreak->Id; }
  int GetMin() const { return FBreak->Min; }
  int GetMax() const { return FBreak->Max; }
  bool GetManual() const { return FBreak->Man; }
  void SetPosition(int AValue) { Edit().Id = AValue; }
  void SetMin(int AValue) { Edit().Min = AValue; }
  void SetMax(int AValue) { Edit().Max = AValue; }

private:
  TWbBreak& Edit() {
    EditSheetSettings(FSheet, FSetting);
    FBreak->Man = true;
    return *FBreak;
  }
  TWbDataWorksheet* FSheet;
  TWbBreak* FBreak;
  std::uint32_t FSetting;
};

class TXLSHorizPagebreak : public TXLSPagebreak {
public:
  using TXLSPagebreak::TXLSPagebreak;
};

class TXLSVertPagebreak : public TXLSPagebreak {
public:
  using TXLSPagebreak::TXLSPagebreak;
};

// The page breaks of one direction, one item per model break, in the
// model's order (by position).
template <typename TBreakView>
class TXLSPagebreakList : public TObject {
public:
  TXLSPagebreakList(TWbDataWorksheet* ASheet, TWbPageBreaks TWbDataWorksheet::*AList, int AMaxLimit,
                    std::uint32_t ASetting)
      : FSheet(ASheet), FList(AList), FMaxLimit(AMaxLimit), FSetting(ASetting) {}
  int Count() const { return Breaks().Count(); }
  // Raises the list-index error for an index out of range.
  TBreakView GetItems(int AIndex) const { return View(Breaks().GetItems(Checked(AIndex))); }
  // A manual break before that row (column) across the whole sheet, in its
  // place by position; a break already there is answered as it is.
  TBreakView Add(int APosition) {
    TWbPageBreaks& breaks = Edit();
    int at = 0;
    while (at < breaks.Count() && breaks.GetItems(at)->Id < APosition) ++at;
    if (at < breaks.Count() && breaks.GetItems(at)->Id == APosition) return View(breaks.GetItems(at));
    TWbBreak* b = breaks.Insert(at);
    b->Id = APosition;
    b->Max = FMaxLimit;
    b->Man = true;
    return View(b);
  }
  void Delete(int AIndex) { Edit().Delete(Checked(AIndex)); }
  void Clear() { Edit().Clear(); }

private:
  const TWbPageBreaks& Breaks() const { return SheetSettings(FSheet).*FList; }
  TWbPageBreaks& Edit() { return EditSheetSettings(FSheet, FSetting).*FList; }
  TBreakView View(TWbBreak* ABreak) const { return TBreakView(FSheet, ABreak, FSetting); }
  int Checked(int AIndex) const {
    if (AIndex < 0 || AIndex >= Breaks().Count()) RaiseXLSListIndex(AIndex);
    return AIndex;
  }
  TWbDataWorksheet* FSheet;
  TWbPageBreaks TWbDataWorksheet::*FList;
  int FMaxLimit;
  std::uint32_t FSetting;
};

// Row breaks span the columns, column breaks the rows.
class TXLSHorizPagebreaks : public TXLSPagebreakList<TXLSHorizPagebreak> {
public:
  explicit TXLSHorizPagebreaks(TWbDataWorksheet* ASheet)
      : TXLSPagebreakList(ASheet, &TWbDataWorksheet::RowBreaks, 16383, wssRowBreaks) {}
};

class TXLSVertPagebreaks : public TXLSPagebreakList<TXLSVertPagebreak> {
public:
  explicit TXLSVertPagebreaks(TWbDataWorksheet* ASheet)
      : TXLSPagebreakList(ASheet, &TWbDataWorksheet::ColBreaks, 1048575, wssColBreaks) {}
};

// The texts of the page header and footer ("&C", "&P" and so on as the file
// formats write them). An .xls file holds the odd-page texts only.
class TXLSHeaderFooter : public TObject {
public:
  explicit TXLSHeaderFooter(TWbDataWorksheet* ASheet) : FSheet(ASheet) {}
  const std::string& GetOddHeader() const { return Get().OddHeader; }
  const std::string& GetOddFooter() const { return Get().OddFooter; }
  const std::string& GetEvenHeader() const { return Get().EvenHeader; }
  const std::string& GetEvenFooter() const { return Get().EvenFooter; }
  const std::string& GetFirstHeader() const { return Get().FirstHeader; }
  const std::string& GetFirstFooter() const { return Get().FirstFooter; }
  bool GetDifferentOddEven() const { return Get().DifferentOddEven; }
  bool GetDifferentFirst() const { return Get().DifferentFirst; }
  bool GetScaleWithDoc() const { return Get().ScaleWithDoc; }
  bool GetAlignWithMargins() const { return Get().AlignWithMargins; }
  void SetOddHeader(const std::string& AValue) { Edit().OddHeader = AValue; }
  void SetOddFooter(const std::string& AValue) { Edit().OddFooter = AValue; }
  void SetEvenHeader(const std::string& AValue) { Edit().EvenHeader = AValue; }
  void SetEvenFooter(const std::string& AValue) { Edit().EvenFooter = AValue; }
  void SetFirstHeader(const std::string& AValue) { Edit().FirstHeader = AValue; }
  void SetFirstFooter(const std::string& AValue) { Edit().FirstFooter = AValue; }
  void SetDifferentOddEven(bool AValue) { Edit().DifferentOddEven = AValue; }
  void SetDifferentFirst(bool AValue) { Edit().DifferentFirst = AValue; }
  void SetScaleWithDoc(bool AValue) { Edit().ScaleWithDoc = AValue; }
  void SetAlignWithMargins(bool AValue) { Edit().AlignWithMargins = AValue; }

private:
  const TWbHeaderFooter& Get() const { return SheetSettings(FSheet).HeaderFooter; }
  TWbHeaderFooter& Edit() { return EditSheetSettings(FSheet, wssHeaderFooter).HeaderFooter; }
  TWbDataWorksheet* FSheet;
};

// The sheet's print settings: paper size (Excel's paper codes, 9 = A4), the
// header and footer and the page breaks.
class TXLSPrintSettings : public TObject {
public:
  TXLSPrintSettings(TWbDataWorksheet* ASheet, TWbDefinedNames* ANames);
  int GetPaperSize() const { return SheetSettings(FSheet).PageSetup.PaperSize; }
  void SetPaperSize(uint16_t AValue) { EditSheetSettings(FSheet, wssPageSetup).PageSetup.PaperSize = AValue; }
  TXLSHeaderFooter* HeaderFooter() const { return FHeaderFooter.get(); }
  TXLSHorizPagebreaks* HorizPagebreaks() const { return FHorizPagebreaks.get(); }
  TXLSVertPagebreaks* VertPagebreaks() const { return FVertPagebreaks.get(); }
  TWbDataWorksheet* Sheet() const { return FSheet; }
  TWbDefinedNames* Names() const { return FNames; }

private:
  TWbDataWorksheet* FSheet;
  TWbDefinedNames* FNames;
  std::unique_ptr<TXLSHeaderFooter> FHeaderFooter;
  std::unique_ptr<TXLSHorizPagebreaks> FHorizPagebreaks;
  std::unique_ptr<TXLSVertPagebreaks> FVertPagebreaks;
};

// Panes of the sheet's window: where it is split or frozen (a frozen pane
// counts columns and rows, a split one twentieths of a point), the first cell
// shown in the lower right pane, the active pane (0 lower right, 1 upper
// right, 2 lower left, 3 upper left) and the state (0 split, 1 frozen,
// 2 frozen after a split). A pane given any value is written with the window.
class TXLSPane : public TObject {
public:
  TXLSPane(TXLSWorksheet* AOwner, TWbPane* APane) : FOwner(AOwner), FPane(APane) {}
  bool GetAssigned() const { return Get().Assigned; }
  double GetXSplit() const { return Get().XSplit; }
  double GetYSplit() const { return Get().YSplit; }
  int GetTopCol() const { return Get().TopLeftCell.Col1; }
  int GetTopRow() const { return Get().TopLeftCell.Row1; }
  int GetActivePane() const { return Get().ActivePane; }
  int GetState() const { return Get().State; }
  void SetXSplit(double AValue) { Edit().XSplit = AValue; }
  void SetYSplit(double AValue) { Edit().YSplit = AValue; }
  void SetTopLeft(int ACol, int ARow);
  void SetActivePane(int AValue) { Edit().ActivePane = uint8_t(AValue); }
  void SetState(int AValue) { Edit().State = uint8_t(AValue); }

private:
  const TWbPane& Get() const;
  TWbPane& Edit();
  TXLSWorksheet* FOwner;
  TWbPane* FPane;
};

// The sheet's protection. The flags name what protection locks (true: the
// user may not), as the model keeps them; the password is its 16-bit hash.
class TXLSSheetProtection : public TObject {
public:
  explicit TXLSSheetProtection(TWbDataWorksheet* ASheet) : FSheet(ASheet) {}
  bool GetProtected() const { return Get().Sheet; }
  bool GetObjects() const { return Get().Objects; }
  bool GetScenarios() const { return Get().Scenarios; }
  uint16_t GetPassword() const { return Get().Password; }
  bool GetFormatCells() const { return Get().FormatCells; }
  bool GetFormatColumns() const { return Get().FormatColumns; }
  bool GetFormatRows() const { return Get().FormatRows; }
  bool GetInsertColumns() const { return Get().InsertColumns; }
  bool GetInsertRows() const { return Get().InsertRows; }
  bool GetInsertHyperlinks() const { return Get().InsertHyperlinks; }
  bool GetDeleteColumns() const { return Get().DeleteColumns; }
  bool GetDeleteRows() const { return Get().DeleteRows; }
  bool GetSelectLockedCells() const { return Get().SelectLockedCells; }
  bool GetSelectUnlockedCells() const { return Get().SelectUnlockedCells; }
  bool GetSort() const { return Get().Sort; }
  bool GetAutoFilter() const { return Get().AutoFilter; }
  bool GetPivotTables() const { return Get().PivotTables; }
  void SetProtected(bool AValue) { Edit().Sheet = AValue; }
  void SetObjects(bool AValue) { Edit().Objects = AValue; }
  void SetScenarios(bool AValue) { Edit().Scenarios = AValue; }
  // A new password hash drops the hash of the newer scheme read with the
  // sheet, which would otherwise still be the password.
  void SetPassword(uint16_t AValue);
  void SetFormatCells(bool AValue) { Edit().FormatCells = AValue; }
  void SetFormatColumns(bool AValue) { Edit().FormatColumns = AValue; }
  void SetFormatRows(bool AValue) { Edit().FormatRows = AValue; }
  void SetInsertColumns(bool AValue) { Edit().InsertColumns = AValue; }
  void SetInsertRows(bool AValue) { Edit().InsertRows = AValue; }
  void SetInsertHyperlinks(bool AValue) { Edit().InsertHyperlinks = AValue; }
  void SetDeleteColumns(bool AValue) { Edit().DeleteColumns = AValue; }
  void SetDeleteRows(bool AValue) { Edit().DeleteRows = AValue; }
  void SetSelectLockedCells(bool AValue) { Edit().SelectLockedCells = AValue; }
  void SetSelectUnlockedCells(bool AValue) { Edit().SelectUnlockedCells = AValue; }
  void SetSort(bool AValue) { Edit().Sort = AValue; }
  void SetAutoFilter(bool AValue) { Edit().AutoFilter = AValue; }
  void SetPivotTables(bool AValue) { Edit().PivotTables = AValue; }

private:
  const TWbSheetProtection& Get() const { return SheetSettings(FSheet).SheetProtection; }
  TWbSheetProtection& Edit() { return EditSheetSettings(FSheet, wssProtection).SheetProtection; }
  TWbDataWorksheet* FSheet;
};

// The workbook's window: its first view (a workbook without one answers the
// defaults and gets one when a value is set).
class TXLSWorkbookData : public TObject {
public:
  explicit TXLSWorkbookData(TWbBookViews* AViews) : FViews(AViews) {}
  int GetActiveSheet() const { return View().ActiveTab; }
  int GetFirstSheet() const { return View().FirstSheet; }
  int GetTabRatio() const { return View().TabRatio; }
  bool GetShowSheetTabs() const { return View().ShowSheetTabs; }
  bool GetShowHorizontalScroll() const { return View().ShowHorizontalScroll; }
  bool GetShowVerticalScroll() const { return View().ShowVerticalScroll; }
  bool GetMinimized() const { return View().Minimized; }
  bool GetHidden() const { return View().Visibility != 0; }
  int GetLeft() const { return View().XWindow; }
  int GetTop() const { return View().YWindow; }
  int GetWidth() const { return View().WindowWidth; }
  int GetHeight() const { return View().WindowHeight; }
  void SetActiveSheet(int AValue) { Edit().ActiveTab = AValue; }
  void SetFirstSheet(int AValue) { Edit().FirstSheet = AValue; }
  void SetTabRatio(int AValue) { Edit().TabRatio = AValue; }
  void SetShowSheetTabs(bool AValue) { Edit().ShowSheetTabs = AValue; }
  void SetShowHorizontalScroll(bool AValue) { Edit().ShowHorizontalScroll = AValue; }
  void SetShowVerticalScroll(bool AValue) { Edit().ShowVerticalScroll = AValue; }
  void SetMinimized(bool AValue) { Edit().Minimized = AValue; }
  void SetHidden(bool AValue) { Edit().Visibility = AValue ? 1 : 0; }
  void SetLeft(int AValue) { Edit().XWindow = AValue; }
  void SetTop(int AValue) { Edit().YWindow = AValue; }
  void SetWidth(int AValue) { Edit().WindowWidth = AValue; }
  void SetHeight(int AValue) { Edit().WindowHeight = AValue; }

private:
  const TWbBookView& View() const;
  TWbBookView& Edit() { return FViews->Count() > 0 ? *FViews->GetItems(0) : *FViews->Add(); }
  TWbBookViews* FViews;
};

// The workbook's calculation and file options, with the formula display that
// the save gives every sheet's window once it has been set here.
class TXLSOptionsDialog : public TObject {
public:
  TXLSOptionsDialog(TWbCalcPr* ACalcPr, TWbWorkbookPr* AWorkbookPr, TWbDataWorksheets* ASheets)
      : FCalcPr(ACalcPr), FWorkbookPr(AWorkbookPr), FSheets(ASheets) {}
  // 0 manual, 1 automatic, 2 automatic except tables.
  int GetCalcMode() const { return FCalcPr->CalcMode; }
  bool GetIterate() const { return FCalcPr->Iterate; }
  int GetIterateCount() const { return FCalcPr->IterateCount; }
  double GetIterateDelta() const { return FCalcPr->IterateDelta; }
  bool GetFullPrecision() const { return FCalcPr->FullPrecision; }
  bool GetCalcOnSave() const { return FCalcPr->CalcOnSave; }
  bool GetR1C1() const { return FCalcPr->RefMode == 1; }
  bool GetDate1904() const { return FWorkbookPr->Date1904; }
  bool GetSaveExternalLinkValues() const { return FWorkbookPr->SaveExternalLinkValues; }
  void SetCalcMode(int AValue) { FCalcPr->CalcMode = uint8_t(AValue); }
  void SetIterate(bool AValue) { FCalcPr->Iterate = AValue; }
  void SetIterateCount(int AValue) { FCalcPr->IterateCount = AValue; }
  void SetIterateDelta(double AValue) { FCalcPr->IterateDelta = AValue; }
  void SetFullPrecision(bool AValue) { FCalcPr->FullPrecision = AValue; }
  void SetCalcOnSave(bool AValue) { FCalcPr->CalcOnSave = AValue; }
  void SetR1C1(bool AValue) { FCalcPr->RefMode = AValue ? 1 : 0; }
  void SetDate1904(bool AValue) { FWorkbookPr->Date1904 = AValue; }
  void SetSaveExternalLinkValues(bool AValue) { FWorkbookPr->SaveExternalLinkValues = AValue; }
  // False until set. Setting it raises as SheetSettings does while a
  // worksheet was kept unread, whose windows it could not reach.
  bool GetShowFormulas() const { return FShowFormulas; }
  void SetShowFormulas(bool AValue);
  bool ShowFormulasSet() const { return FShowFormulasSet; }
  // Forgets the formula display set here.
  void Reset() { FShowFormulas = FShowFormulasSet = false; }

private:
  TWbCalcPr* FCalcPr;
  TWbWorkbookPr* FWorkbookPr;
  TWbDataWorksheets* FSheets;
  bool FShowFormulas = false;
  bool FShowFormulasSet = false;
};

class TXLSWorksheet : public TIndexObject {
public:
  TXLSWorksheet(TXLSWorkbook* AWorkbook, TWbDataWorksheet* ASheet, int AValue);
  ~TXLSWorksheet() override;

  // The model sheet, the selected areas, the columns or rows object.
  TObject* RequestObject(const std::type_info& AClass) override;

  std::string GetName() const { return FSheet->Name; }
  // Cut to 31 characters; a name another sheet has (letter case ignored)
  // gives warning 3003 and leaves the name unchanged.
  void SetName(const std::string& AName);

  // Last row and column of the dimension as stored (not recomputed).
  int GetLastRow() const { return FCells->LastRow; }
  int GetLastCol() const { return FCells->LastCol; }
  // Recomputes the dimension from the cells; blank cells are ignored.
  void CalcDimensions();
  // The last row that holds a cell other than a blank (below 0 when none
  // does); the stored dimension stays as it is.
  int LastValueRow();
  // True when no row holds a cell (a blank one with a format counts as one).
  bool IsEmpty();

  // A sheet read with its part kept is then written with its sheetData from
  // the cells (TWbDataWorksheet::NoteCellsChanged).
  void SetAsString(int ACol, int ARow, const std::string& AValue);
  void SetAsFloat(int ACol, int ARow, double AValue);
  std::string GetAsString(int ACol, int ARow) const;
  TXLSVariant GetAsVariant(int ACol, int ARow) const;
  // The value as its number format shows it (the program's fixed date and
  // number settings): dates of formats 14, 20 and 22 in their default forms,
  // other formats with a code through the mask renderer.
  std::string GetAsFmtString(int ACol, int ARow) const;
  // Raises "Cell is missing/is of wrong type" unless the cell holds a formula.
  std::string GetAsFormula(int ACol, int ARow) const;

  TXLSWorkbook* Workbook() const { return FWorkbook; }
  TWbDataWorksheet* Sheet() const { return FSheet; }
  TXLSCellMMU* Cells() const { return FCells; }
  TXLSRows* Rows() const { return FRows.get(); }
  TXLSColumns* Columns() const { return FColumns.get(); }
  TXLSCell* Cell() const { return FCell.get(); }
  TXLSSelectedAreas* SelectedAreas() const { return FSelectedAreas.get(); }
  TXLSPrintSettings* PrintSettings() const { return FPrintSettings.get(); }
  TXLSPane* Pane() const { return FPane.get(); }
  TXLSSheetProtection* Protection() const { return FProtection.get(); }
  int Value() const { return FValue; }
  // Whether the read kept the sheet's part without reading it: its cells
  // and settings are not in the model, and the views above refuse.
  bool KeptUnread() const { return FSheet->KeptUnread(); }

  // The sheet's window: the model's first sheet view, or one of the
  // worksheet's own while the model has none.
  TWbSheetView* SheetView() const { return FSheetView; }
  // The window about to be changed: a view of the worksheet's own goes into
  // the model first, so that the writers find what is set in it. Raises as
  // EditSheetSettings does.
  TWbSheetView& EditSheetView();

private:
  // The XF a new cell takes: the column's, else the row's, else 0.
  uint16_t StyleFor(int ACol, int ARow) const;

  int FValue;
  TXLSWorkbook* FWorkbook;
  TWbDataWorksheet* FSheet;
  TXLSCellMMU* FCells;
  std::unique_ptr<TXLSCell> FCell;
  std::unique_ptr<TXLSRows> FRows;
  std::unique_ptr<TXLSColumns> FColumns;
  TWbSheetView* FSheetView;
  std::unique_ptr<TWbSheetView> FOwnSheetView;  // set while the view is the worksheet's own
  std::unique_ptr<TXLSSelectedAreas> FSelectedAreas;
  std::unique_ptr<TXLSPrintSettings> FPrintSettings;
  std::unique_ptr<TXLSPane> FPane;
  std::unique_ptr<TXLSSheetProtection> FProtection;
};

class TXLSWorksheets : public TIndexObjectList {
public:
  TXLSWorksheet* GetItems(int AIndex) const { return static_cast<TXLSWorksheet*>(TIndexObjectList::GetItems(AIndex)); }
};

class TXLSWorkbook : public TComponent {
public:
  explicit TXLSWorkbook(TComponent* AOwner = nullptr);
  ~TXLSWorkbook() override;

  // Copies a picture of the XLS side into a sheet's drawing; false here.
  virtual bool CopyBiffPicture(int ASheetIndex, TObject* ADrawing);

  int GetCount() const { return FSheets->Count(); }
  // Raises the list-index error for an index out of range.
  TXLSWorksheet* GetItems(int AIndex) const { return FSheets->GetItems(AIndex); }
  // The first sheet whose name equals the text, letter case ignored; null when none.
  TXLSWorksheet* FindSheet(const std::string& AName) const;
  // Appends a sheet with a unique default name.
  TXLSWorksheet* AddSheet();
  // Inserts count new sheets at the index; nothing for a negative index or a count below 1.
  void InsertSheets(int AIndex, int ACount);
  // Deletes count sheets from the index; nothing for an index out of range or a count below 1.
  void DeleteSheets(int AIndex, int ACount);
  // "Sheet" + n, the first name free; raises "Can not create unique worksheet name".
  std::string GetUniqueSheetName() const;

  TWbManager* Manager() const { return FManager; }
  // The workbook's defined names, its options and its window.
  TWbDefinedNames* Names() const { return FNames; }
  TXLSOptionsDialog* Options() const { return FOptions.get(); }
  TXLSWorkbookData* WorkbookData() const { return FWorkbookData.get(); }
  uint8_t DefaultPaperSize() const { return FDefaultPaperSize; }
  bool FormulasAsText() const { return FFormulasAsText; }
  void SetFormulasAsText(bool v) { FFormulasAsText = v; }
  // The XLS side of the workbook; null for an XLSX workbook.
  TBIFF5* BIFF() const { return FBIFF.get(); }

protected:
  // Set-up once the model root has created its parts.
  void SetupWorkbook(TWbManager* AManager);
  // Empties the sheet list and drops the XLS side.
  void ClearWorkbook();
  // One worksheet object per model sheet, in model order.
  void AfterRead();
  // Recomputes every sheet's dimension before a write; a formula display set
  // in the options goes to every sheet's window.
  void PrepareForSaving();
  void RecalcDimensions();
  void PrepareFormulas();

  std::unique_ptr<TXLSWorksheets> FSheets;
  int FValue = 0;
  TWbManager* FManager = nullptr;
  std::string FSheetPrefix = "Sheet";
  TWbDefinedNames* FNames = nullptr;
  std::unique_ptr<TXLSOptionsDialog> FOptions;
  std::unique_ptr<TXLSWorkbookData> FWorkbookData;
  std::unique_ptr<TBIFF5> FBIFF;
  uint8_t FDefaultPaperSize = 9;
  bool FFormulasAsText = false;
  bool FFormulasPrepared = false;
};
