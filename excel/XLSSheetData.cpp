/*
 * Wraps the model's sheets and workbook in the objects the spreadsheet API uses: views over
 * selections, panes, protection and options, worksheets that read and write cells through the cell
 * store, and a workbook that adds, inserts and deletes sheets. Reads of sheet settings pass
 * SheetSettings, which raises for a sheet whose settings were kept unread; writes pass
 * EditSheetSettings, which also notes the group of settings changed. Inserting or deleting sheets
 * changes the model's list first, then moves the sheet positions that names and book views hold.
 */
#include "excel/XLSSheetData.h"

#include "excel/XLSMask.h"
#include "platform/rtl/DateUtils.h"

#include "spreadsheet/BIFF5.h"
#include "spreadsheet/BIFF_SheetData.h"

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

namespace {

// Raised by GetAsFormula for a missing cell and for a cell without a formula.
const char kWrongCellType[] = "Cell is missing/is of wrong type";

}  // namespace

// ---- Views over the model's records ---------------------------------------------------

void RaiseXLSListIndex(int AIndex) { throw EListError("List index out of bounds (" + std::to_string(AIndex) + ")"); }

// Raises for a sheet kept unread rather than hand out settings never filled from its part.
const TWbDataWorksheet& SheetSettings(const TWbDataWorksheet* ASheet) {
  if (ASheet->KeptUnread()) throw Exception("The settings of the sheet \"" + ASheet->Name + "\" were not read");
  return *ASheet;
}

// The check comes first, so a sheet kept unread raises before being noted as changed.
TWbDataWorksheet& EditSheetSettings(TWbDataWorksheet* ASheet, std::uint32_t ASettings) {
  SheetSettings(ASheet);
  ASheet->NoteSettingsChanged(ASettings);
  return *ASheet;
}

// Takes the selection of the active pane, or of pane 3 when no pane is assigned; with no match the
// first one stands in, and null means no selection, which Count and Area read as A1.
TWbSelection* TXLSSelectedAreas::Find() const {
  SheetSettings(FOwner->Sheet());
  const TWbSheetView* view = FOwner->SheetView();
  if (view->Selections.Count() == 0) return nullptr;
  const uint8_t pane = view->Pane.Assigned ? view->Pane.ActivePane : 3;
  for (int i = 0; i < view->Selections.Count(); ++i)
    if (view->Selections.GetItems(i)->Pane == pane) return view->Selections.GetItems(i);
  return view->Selections.GetItems(0);
}

// EditSheetView runs first, so the view is in the sheet's list and marked changed before a
// selection is found or added.
TWbSelection& TXLSSelectedAreas::Edit() {
  TWbSheetView& view = FOwner->EditSheetView();
  if (TWbSelection* s = Find()) return *s;
  TWbSelection* s = view.Selections.Add();
  s->Pane = view.Pane.Assigned ? view.Pane.ActivePane : 3;
  return *s;
}

// With no selection the count is 1: the A1 area that Area returns for index 0.
int TXLSSelectedAreas::Count() const {
  const TWbSelection* s = Find();
  return s ? s->Sqref.Count() : 1;
}

TXLSSelectedArea TXLSSelectedAreas::GetItems(int AIndex) {
  if (AIndex < 0 || AIndex >= Count()) RaiseXLSListIndex(AIndex);
  return TXLSSelectedArea(this, AIndex);
}

TXLSSelectedArea TXLSSelectedAreas::Add(int ACol1, int ARow1, int ACol2, int ARow2) {
  TCellAreas& areas = Edit().Sqref;
  areas.AddArea(ACol1, ARow1, ACol2, ARow2);
  return TXLSSelectedArea(this, areas.Count() - 1);
}

// Without a selection only index 0 exists, answered by a static A1 area so the reference outlives
// the call.
const TCellArea& TXLSSelectedAreas::Area(int AIndex) const {
  static const TCellAreaImpl kA1;
  const TWbSelection* s = Find();
  if (s == nullptr && AIndex == 0) return kA1;
  if (s == nullptr || AIndex < 0 || AIndex >= s->Sqref.Count()) RaiseXLSListIndex(AIndex);
  return *s->Sqref.GetItems(AIndex);
}

TCellArea& TXLSSelectedAreas::EditArea(int AIndex) {
  TCellAreas& areas = Edit().Sqref;
  if (AIndex < 0 || AIndex >= areas.Count()) RaiseXLSListIndex(AIndex);
  return *areas.GetItems(AIndex);
}

// Proxies hold only owner and index; each access finds the selection again and rechecks the index.
int TXLSSelectedArea::GetCol1() const { return FOwner->Area(FIndex).GetCol1(); }
int TXLSSelectedArea::GetRow1() const { return FOwner->Area(FIndex).GetRow1(); }
int TXLSSelectedArea::GetCol2() const { return FOwner->Area(FIndex).GetCol2(); }
int TXLSSelectedArea::GetRow2() const { return FOwner->Area(FIndex).GetRow2(); }
void TXLSSelectedArea::SetCol1(int AValue) { FOwner->EditArea(FIndex).SetCol1(AValue); }
void TXLSSelectedArea::SetRow1(int AValue) { FOwner->EditArea(FIndex).SetRow1(AValue); }
void TXLSSelectedArea::SetCol2(int AValue) { FOwner->EditArea(FIndex).SetCol2(AValue); }
void TXLSSelectedArea::SetRow2(int AValue) { FOwner->EditArea(FIndex).SetRow2(AValue); }

// Leaves one area, the cell at column 0, row 0, which also becomes the active cell.
void TXLSSelectedAreas::Clear() {
  TWbSelection& s = Edit();
  s.Sqref.Clear();
  s.Sqref.AddCell(0, 0);
  s.ActiveCol = s.ActiveRow = s.ActiveCellId = 0;
}

int TXLSSelectedAreas::GetActiveCol() const {
  const TWbSelection* s = Find();
  return s ? s->ActiveCol : 0;
}

int TXLSSelectedAreas::GetActiveRow() const {
  const TWbSelection* s = Find();
  return s ? s->ActiveRow : 0;
}

TXLSPrintSettings::TXLSPrintSettings(TWbDataWorksheet* ASheet, TWbDefinedNames* ANames)
    : FSheet(ASheet),
      FNames(ANames),
      FHeaderFooter(std::make_unique<TXLSHeaderFooter>(ASheet)),
      FHorizPagebreaks(std::make_unique<TXLSHorizPagebreaks>(ASheet)),
      FVertPagebreaks(std::make_unique<TXLSVertPagebreaks>(ASheet)) {}

const TWbPane& TXLSPane::Get() const {
  SheetSettings(FOwner->Sheet());
  return *FPane;
}

// Assigned must be set: TXLSSelectedAreas reads the active pane from the view only when its pane
// is assigned.
TWbPane& TXLSPane::Edit() {
  FOwner->EditSheetView();
  FPane->Assigned = true;
  return *FPane;
}

void TXLSPane::SetTopLeft(int ACol, int ARow) { SetCellArea(Edit().TopLeftCell, ACol, ARow); }

// The hash returns to its default, so only the new Password describes the protection.
void TXLSSheetProtection::SetPassword(uint16_t AValue) {
  TWbSheetProtection& p = Edit();
  p.Password = AValue;
  p.Hash = TWbPasswordHash();
}

// Raises, leaving the flag unset, when any sheet holding cells was kept unread, since
// PrepareForSaving writes the value into every sheet's views.
void TXLSOptionsDialog::SetShowFormulas(bool AValue) {
  for (int i = 0; i < FSheets->Count(); ++i)
    if (FSheets->GetItems(i)->HoldsCells()) SheetSettings(FSheets->GetItems(i));
  FShowFormulas = AValue;
  FShowFormulasSet = true;
}

const TWbBookView& TXLSWorkbookData::View() const {
  static const TWbBookView kDefaults;
  return FViews->Count() > 0 ? *FViews->GetItems(0) : kDefaults;
}

// ---- TXLSWorksheet ----------------------------------------------------------------------

TXLSWorksheet::TXLSWorksheet(TXLSWorkbook* AWorkbook, TWbDataWorksheet* ASheet, int AValue)
    : FValue(AValue), FWorkbook(AWorkbook), FSheet(ASheet), FCells(&ASheet->Cells()) {
  TWbDataStyleSheet* styles = ASheet->StyleSheet();
  FCell = std::make_unique<TXLSCell>(styles, FCells);
  FRows = std::make_unique<TXLSRows>(FCells, styles);
  FColumns = std::make_unique<TXLSColumns>(&ASheet->Columns, styles);
  FPrintSettings = std::make_unique<TXLSPrintSettings>(ASheet, AWorkbook->Names());
  // Paper size 0 takes the manager's default, which SetupWorkbook sets.
  if (ASheet->PageSetup.PaperSize == 0 && AWorkbook->Manager())
    ASheet->PageSetup.PaperSize = AWorkbook->Manager()->DefaultPaperSize();
  // A sheet without a window gets one of the worksheet's own: reading the
  // sheet adds nothing to what is written.
  if (ASheet->SheetViews.Count() > 0) {
    FSheetView = ASheet->SheetViews.GetItems(0);
  } else {
    // FSheetView points here until EditSheetView moves this view into the sheet's list.
    FOwnSheetView = std::make_unique<TWbSheetView>();
    FSheetView = FOwnSheetView.get();
  }
  FPane = std::make_unique<TXLSPane>(this, &FSheetView->Pane);
  FProtection = std::make_unique<TXLSSheetProtection>(ASheet);
  FSelectedAreas = std::make_unique<TXLSSelectedAreas>(this);
}

TXLSWorksheet::~TXLSWorksheet() = default;

// On the first call an owned view moves into the sheet; the moved-from pointer is then empty, so
// later calls add nothing.
TWbSheetView& TXLSWorksheet::EditSheetView() {
  EditSheetSettings(FSheet, wssViews);
  if (FOwnSheetView) FSheet->SheetViews.Add(std::move(FOwnSheetView));
  return *FSheetView;
}

TObject* TXLSWorksheet::RequestObject(const std::type_info& AClass) {
  if (AClass == typeid(TWbDataWorksheet)) return FSheet;
  if (AClass == typeid(TCellAreas)) return &FSelectedAreas->Areas();
  if (AClass == typeid(TXLSColumns)) return FColumns.get();
  if (AClass == typeid(TXLSRows)) return FRows.get();
  return nullptr;
}

void TXLSWorksheet::SetName(const std::string& AName) {
  // Cut to 31 UTF-16 units before it is compared or stored.
  std::string name = Utf16Left(AName, 31);
  TWbDataWorksheets* sheets = FWorkbook->Manager()->Worksheets();
  // Another sheet of that name (in any letter case) keeps it; the sheet's own
  // name takes another letter case ("Sheet1" becomes "sheet1").
  const int taken = sheets->IndexOfName(name);
  // With sheets Data and Sheet1, naming Sheet1 "DATA" or "Sheet1" only warns, while "sheet1" finds
  // the sheet itself under another case and is stored.
  if (taken >= 0 && (sheets->GetItems(taken) != FSheet || FSheet->Name == name)) {
    FWorkbook->Manager()->Errors()->Warning(name, 3003);
    return;
  }
  FSheet->Name = name;
}

namespace {

// The start values put First above Last, which a sheet without values keeps.
struct TValueArea {
  int64_t FirstRow = 2147483647, LastRow = -2147483646, FirstCol = 2147483647, LastCol = -2147483646;
};

// The rows and columns that hold cells other than blanks.
TValueArea ValueArea(TXLSCellMMU& cells) {
  TValueArea area;
  cells.SetCurrentRow(-1);  // the walk starts after the current row
  while (cells.NextRow()) {
    // A row counts only when one of its cells is not blank.
    bool any = false;
    cells.BeginCells();
    while (cells.NextCell()) {
      if (TXLSCellMMU::CellType(cells.CurrentCell()) == xctBlank) continue;
      any = true;
      area.FirstCol = std::min<int64_t>(area.FirstCol, cells.CurrentCol());
      area.LastCol = std::max<int64_t>(area.LastCol, cells.CurrentCol());
    }
    if (any) {
      area.FirstRow = std::min<int64_t>(area.FirstRow, cells.CurrentRow());
      area.LastRow = std::max<int64_t>(area.LastRow, cells.CurrentRow());
    }
  }
  return area;
}

}  // namespace

// An empty sheet stores the start values, narrowed to 32 bits, so its FirstRow exceeds its
// LastRow.
void TXLSWorksheet::CalcDimensions() {
  const TValueArea area = ValueArea(*FCells);
  FCells->FirstRow = int32_t(area.FirstRow);
  FCells->LastRow = int32_t(area.LastRow);
  FCells->FirstCol = int32_t(area.FirstCol);
  FCells->LastCol = int32_t(area.LastCol);
}

// Gives -2147483646 for a sheet without values.
int TXLSWorksheet::LastValueRow() { return int(ValueArea(*FCells).LastRow); }

// Unlike ValueArea, a blank cell counts too.
bool TXLSWorksheet::IsEmpty() {
  // Iteration starts before row 0, so that a cell in the first row counts.
  FCells->SetCurrentRow(-1);
  while (FCells->NextRow())
    if (FCells->NextCell()) return false;
  return true;
}

// A column XF other than 0 wins over the row's: column XF 5 with row XF 7 gives 5, column XF 0
// gives 7, neither set gives 0.
uint16_t TXLSWorksheet::StyleFor(int ACol, int ARow) const {
  TXLSColumn* col = FColumns->GetItems(ACol);
  if (col->XFIndex() != 0) return uint16_t(col->XFIndex());
  if (const uint8_t* attrs = FCells->GetRowAttributes(ARow)) {
    uint16_t xf = TXLSRowAttributes::Read(attrs).XF;
    if (xf != 0) return xf;
  }
  return 0;
}

void TXLSWorksheet::SetAsString(int ACol, int ARow, const std::string& AValue) {
  // The row is noted as changed first; that decides how a sheet kept with its frame is written
  // back.
  FSheet->NoteCellsChanged(ARow);
  FCells->SetString(ACol, ARow, StyleFor(ACol, ARow), AValue);
}

void TXLSWorksheet::SetAsFloat(int ACol, int ARow, double AValue) {
  FSheet->NoteCellsChanged(ARow);
  FCells->SetFloat(ACol, ARow, StyleFor(ACol, ARow), AValue);
}

// A missing cell gives an empty string; for formulas FormulasAsText chooses the formula text over
// the stored result.
std::string TXLSWorksheet::GetAsString(int ACol, int ARow) const {
  TXLSCellItem cell;
  if (!FCells->FindCell(ACol, ARow, cell)) return {};
  const bool asText = FWorkbook->FormulasAsText();
  switch (TXLSCellMMU::CellType(cell)) {
    case xctBoolean: return FCells->GetBoolean(cell) ? "TRUE" : "FALSE";
    case xctError: return CellErrorToErrorText(FCells->GetError(cell));
    case xctString: return FCells->GetStringCell(cell);
    case xctFloat: return FloatToStr(FCells->GetFloat(cell));
    case xctFloatFormula: return asText ? FCells->GetFormulaText(cell) : FloatToStr(FCells->GetFormulaFloat(cell));
    case xctStringFormula: return asText ? FCells->GetFormulaText(cell) : FCells->GetFormulaString(cell);
    case xctBooleanFormula:
      return asText ? FCells->GetFormulaText(cell) : (FCells->GetFormulaBoolean(cell) ? "TRUE" : "FALSE");
    case xctErrorFormula:
      return asText ? FCells->GetFormulaText(cell) : CellErrorToErrorText(FCells->GetFormulaError(cell));
    default: return {};
  }
}

std::string TXLSWorksheet::GetAsFmtString(int ACol, int ARow) const {
  TXLSCellItem cell;
  if (!FCells->FindCell(ACol, ARow, cell)) return {};
  const TXLSCellType type = TXLSCellMMU::CellType(cell);
  // The range test relies on the formula types standing together from xctFloatFormula to
  // xctErrorFormula; only numbers and number formulas are formatted.
  if (FWorkbook->FormulasAsText() && type >= xctFloatFormula && type <= xctErrorFormula)
    return FCells->GetFormulaText(cell);
  double value = 0;
  switch (type) {
    case xctFloat: value = FCells->GetFloat(cell); break;
    case xctFloatFormula: value = FCells->GetFormulaFloat(cell); break;
    default: return GetAsString(ACol, ARow);
  }
  TWbXFs& xfs = FWorkbook->Manager()->StyleSheet()->XFs();
  const uint16_t index = FCells->GetCellXF(cell);
  // An XF index past the list, or an XF without a number format, gives the plain number.
  const TWbXF* xf = index < xfs.Count() ? xfs.GetItems(index) : nullptr;
  const TWbNumberFormat* format = xf ? xf->NumFmt() : nullptr;
  if (format == nullptr) return FloatToStr(value);
  // Formats 14, 20 and 22 use the date, time and date-time conversions, whatever their format
  // string.
  switch (format->Index) {
    case 14: return DateToStr(value);
    case 20: return TimeToStr(value);
    case 22: return DateTimeToStr(value);
    default: break;
  }
  if (format->FormatString().empty()) return FloatToStr(value);
  TExcelMask mask;
  mask.SetMask(format->FormatString());
  std::string text;
  mask.FormatValue(value, text);
  return text;
}

TXLSVariant TXLSWorksheet::GetAsVariant(int ACol, int ARow) const {
  TXLSCellItem cell;
  // A missing cell, and any type not listed, gives 0; errors come back as text.
  if (!FCells->FindCell(ACol, ARow, cell)) return 0;
  switch (TXLSCellMMU::CellType(cell)) {
    case xctBoolean: return FCells->GetBoolean(cell);
    case xctBooleanFormula: return FCells->GetFormulaBoolean(cell);
    case xctString: return FCells->GetStringCell(cell);
    case xctStringFormula: return FCells->GetFormulaString(cell);
    case xctError: return CellErrorToErrorText(FCells->GetError(cell));
    case xctErrorFormula: return CellErrorToErrorText(FCells->GetFormulaError(cell));
    case xctFloat: return FCells->GetFloat(cell);
    case xctFloatFormula: return FCells->GetFormulaFloat(cell);
    default: return 0;
  }
}

std::string TXLSWorksheet::GetAsFormula(int ACol, int ARow) const {
  TXLSCellItem cell;
  if (!FCells->FindCell(ACol, ARow, cell)) throw Exception(kWrongCellType);
  TXLSCellType type = TXLSCellMMU::CellType(cell);
  if (type < xctFloatFormula || type > xctErrorFormula) throw Exception(kWrongCellType);
  // Workbooks of this program hold formulas only as text; compiled formulas
  // have no text form here.
  return FCells->GetFormulaText(cell);
}

// ---- TXLSWorkbook -----------------------------------------------------------------------

TXLSWorkbook::TXLSWorkbook(TComponent* AOwner) : TComponent(AOwner), FSheets(std::make_unique<TXLSWorksheets>()) {}

TXLSWorkbook::~TXLSWorkbook() = default;

bool TXLSWorkbook::CopyBiffPicture(int, TObject*) { return false; }

void TXLSWorkbook::SetupWorkbook(TWbManager* AManager) {
  FManager = AManager;
  FSheets->Clear();
  TWbDataWorkbook* book = AManager->Workbook();
  FNames = &book->DefinedNames();
  FOptions = std::make_unique<TXLSOptionsDialog>(&book->CalcPr, &book->WorkbookPr, AManager->Worksheets());
  FWorkbookData = std::make_unique<TXLSWorkbookData>(&book->BookViews);
  FSheetPrefix = "Sheet";
  FFormulasAsText = false;
  // Paper size 9 stands unless the manager's default is 1, 5, 8 or 9; the result goes back to the
  // manager, where new worksheets read it.
  FDefaultPaperSize = 9;
  if (uint8_t locale = AManager->DefaultPaperSize(); locale == 1 || locale == 5 || locale == 8 || locale == 9)
    FDefaultPaperSize = locale;
  AManager->SetDefaultPaperSize(FDefaultPaperSize);
}

// Clearing FFormulasPrepared makes the next insert or delete prepare formulas again.
void TXLSWorkbook::ClearWorkbook() {
  FSheets->Clear();
  if (FOptions) FOptions->Reset();
  FFormulasPrepared = false;
  FBIFF.reset();
}

TXLSWorksheet* TXLSWorkbook::FindSheet(const std::string& AName) const {
  for (int i = 0; i < FSheets->Count(); ++i)
    if (AnsiSameText(FSheets->GetItems(i)->GetName(), AName)) return FSheets->GetItems(i);
  return nullptr;
}

// Numbers start at the sheet count, checked against wrappers and model: with Sheet1 to Sheet3,
// Sheet3 is taken and Sheet4 is returned; after 1001 tries it raises.
std::string TXLSWorkbook::GetUniqueSheetName() const {
  int count = FManager->Worksheets()->Count();
  for (int i = 0; i <= 1000; ++i) {
    std::string name = FSheetPrefix + IntToStr(i + count);
    if (!FindSheet(name) && FManager->Worksheets()->IndexOfName(name) < 0) return name;
  }
  throw Exception("Can not create unique worksheet name");
}

// The model sheet is appended and named before its wrapper exists; a held BIFF list gets a
// matching entry.
TXLSWorksheet* TXLSWorkbook::AddSheet() {
  TWbDataWorksheet* sheet = FManager->Worksheets()->Add(-1);
  sheet->Name = GetUniqueSheetName();
  auto* ws = new TXLSWorksheet(this, sheet, FValue);
  FSheets->Add(ws);
  if (FBIFF) FBIFF->Sheets().AddSheet(0);
  return ws;
}

namespace {

// Sheet positions that the workbook names outside its cells follow sheets that are
// inserted (ACount > 0) or deleted (ACount < 0) at AIndex: names that belong to a
// sheet, and the window's active and first sheet. A name of a deleted sheet goes
// with it.
void ShiftSheetPositions(TWbManager& AManager, int AIndex, int ACount) {
  // Names before AIndex, including any with a negative LocalSheetId, keep their sheet. Example:
  // deleting two sheets at 1 marks names of sheets 1 and 2 deleted and moves one of sheet 3 to 1.
  TWbDataWorkbook& book = *AManager.Workbook();
  TWbDefinedNames& names = book.DefinedNames();
  for (int i = 0; i < names.Count(); ++i) {
    TWbDefinedName* n = names.GetItems(i);
    if (n->Deleted || n->LocalSheetId < AIndex) continue;
    if (ACount < 0 && n->LocalSheetId < AIndex - ACount)
      n->Deleted = true;
    else
      n->LocalSheetId += ACount;
  }
  // Counted after the callers changed the list, so positions are clamped to the sheets that
  // remain; only State 0 counts as visible.
  TWbDataWorksheets& sheets = *AManager.Worksheets();
  const int count = sheets.Count();
  auto visible = [&](int n) { return n >= 0 && n < count && sheets.GetItems(n)->State == 0; };
  for (int i = 0; i < book.BookViews.Count(); ++i) {
    TWbBookView* v = book.BookViews.GetItems(i);
    // Whether the sheet a position named is gone (or lay past the end).
    bool gone[2] = {false, false};
    int32_t* at[2] = {&v->ActiveTab, &v->FirstSheet};
    // Example, five sheets with two deleted at 1: ActiveTab 2 is gone and becomes 1, ActiveTab 4
    // becomes 2; a position past the end clamps to the last sheet and counts as gone.
    for (int k = 0; k < 2; ++k) {
      int32_t& p = *at[k];
      if (p >= AIndex) {
        gone[k] = ACount < 0 && p < AIndex - ACount;
        p = gone[k] ? AIndex : p + ACount;
      }
      if (p >= count) {
        p = count - 1;
        gone[k] = true;
      }
      if (p < 0) p = 0;
    }
    // Views whose two positions survived keep them as moved.
    if (count == 0 || (!gone[0] && !gone[1])) continue;
    // A view that showed a sheet that is gone shows a sheet the user can see,
    // the next one (else the one before), and its tab strip starts no later
    // than that sheet, at a tab the user can see.
    if (gone[0] && !visible(v->ActiveTab)) {
      // Searches forward, then backward; with no visible sheet ActiveTab stays.
      int next = v->ActiveTab;
      while (next < count && !visible(next)) ++next;
      int before = v->ActiveTab;
      while (before >= 0 && !visible(before)) --before;
      if (next < count)
        v->ActiveTab = next;
      else if (before >= 0)
        v->ActiveTab = before;
    }
    // FirstSheet is pulled back to ActiveTab, then moved forward past hidden tabs, never beyond
    // it.
    if (v->FirstSheet > v->ActiveTab) v->FirstSheet = v->ActiveTab;
    while (v->FirstSheet < v->ActiveTab && !visible(v->FirstSheet)) ++v->FirstSheet;
  }
}

}  // namespace

// Formulas are prepared before the first change; each sheet enters model, wrappers and BIFF list
// at the same index, and positions shift once all are in.
void TXLSWorkbook::InsertSheets(int AIndex, int ACount) {
  if (AIndex < 0 || ACount < 1) return;
  if (!FFormulasPrepared) PrepareFormulas();
  for (int i = 0; i < ACount; ++i) {
    TWbDataWorksheet* sheet = FManager->Worksheets()->Insert(AIndex + i);
    sheet->Name = GetUniqueSheetName();
    FSheets->Insert(AIndex + i, new TXLSWorksheet(this, sheet, FValue));
    if (FBIFF) FBIFF->Sheets().InsertSheet(AIndex + i);
  }
  ShiftSheetPositions(*FManager, AIndex, ACount);
}

// Only sheets actually removed shift positions: with four sheets, deleting three at 2 removes two
// and shifts by -2.
void TXLSWorkbook::DeleteSheets(int AIndex, int ACount) {
  if (AIndex < 0 || AIndex >= FSheets->Count() || ACount < 1) return;
  if (!FFormulasPrepared) PrepareFormulas();
  int deleted = 0;
  for (int i = 0; i < ACount && AIndex < FSheets->Count(); ++i) {
    FSheets->Delete(AIndex);
    FManager->Worksheets()->Delete(AIndex);
    if (FBIFF && AIndex < FBIFF->Sheets().Count()) FBIFF->Sheets().DeleteSheet(AIndex, false);
    ++deleted;
  }
  ShiftSheetPositions(*FManager, AIndex, -deleted);
}

void TXLSWorkbook::PrepareFormulas() {
  // Workbooks of this program hold no compiled formulas: the step only fixes
  // the dimensions, as the formula pass would.
  FManager->BeginProgress(xptCompileFormulas, FSheets->Count());
  for (int i = 0; i < FSheets->Count(); ++i) {
    FSheets->GetItems(i)->Cells()->CalcDimension();
    FManager->ProgressStep(i + 1);
  }
  FManager->EndProgress();
  FFormulasPrepared = true;
}

// One wrapper per model sheet, with formulas to be prepared again on the next insert or delete.
void TXLSWorkbook::AfterRead() {
  FFormulasPrepared = false;
  FSheets->Clear();
  for (int i = 0; i < FManager->Worksheets()->Count(); ++i)
    FSheets->Add(new TXLSWorksheet(this, FManager->Worksheets()->GetItems(i), FValue));
}

// A ShowFormulas value set through the options goes into every view of every sheet; only views
// that differ are changed and noted.
void TXLSWorkbook::PrepareForSaving() {
  for (int i = 0; i < FSheets->Count(); ++i) FSheets->GetItems(i)->Cells()->CalcDimension();
  if (FOptions && FOptions->ShowFormulasSet())
    for (int i = 0; i < FSheets->Count(); ++i) {
      TWbDataWorksheet* sheet = FSheets->GetItems(i)->Sheet();
      TWbSheetViews& views = sheet->SheetViews;
      for (int v = 0; v < views.Count(); ++v) {
        TWbSheetView& view = *views.GetItems(v);
        if (view.ShowFormulas == FOptions->GetShowFormulas()) continue;
        view.ShowFormulas = FOptions->GetShowFormulas();
        sheet->NoteSettingsChanged(wssViews);
      }
    }
}

void TXLSWorkbook::RecalcDimensions() {
  for (int i = 0; i < FSheets->Count(); ++i) FSheets->GetItems(i)->Cells()->CalcDimension();
}
