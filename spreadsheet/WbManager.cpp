/*
 * Converts serial day numbers to calendar parts and to the text of the core properties' created
 * and modified nodes, walks the event cell through its area for the direct read and write events,
 * and sets up the manager from the user's locale. Most manager methods test each owned member for
 * null, so they do nothing useful before CreateData. BeforeWrite stamps the document times from
 * Clock, or from the system clock when Clock is unset.
 */
#include "spreadsheet/WbManager.h"

#include <langinfo.h>
#include <locale.h>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "ooxml/oxPSimpleDOM.h"
#include "ooxml/oxPXMLUtils.h"

namespace {

// Day 0 of every serial value here: the integer part counts days from this date, and the fraction
// is the time of day.
constexpr std::chrono::sys_days kEpoch = std::chrono::sys_days{std::chrono::year{1899} / 12 / 30};

struct TParts {
  int Year, Month, Day, Hour, Minute, Second;
};

// Rounds the fraction to whole seconds, so 0.75 gives 64800 seconds, which is 18:00:00. A fraction
// within half a second of midnight rounds to 86400, and the check below carries that into the next
// day at 00:00:00. A negative value floors to the earlier day, so the time part is never negative.
TParts DecodeDateTime(double AValue) {
  double days = std::floor(AValue);
  auto secs = static_cast<long long>(std::llround((AValue - days) * 86400.0));
  if (secs >= 86400) {
    secs -= 86400;
    days += 1;
  }
  std::chrono::year_month_day ymd{kEpoch + std::chrono::days{static_cast<long long>(days)}};
  return {int(ymd.year()),  int(unsigned(ymd.month())), int(unsigned(ymd.day())),
          int(secs / 3600), int(secs / 60 % 60),        int(secs % 60)};
}

// The current time in UTC, as days since 1899-12-30.
double NowUTC() {
  using namespace std::chrono;
  auto now = time_point_cast<seconds>(system_clock::now());
  auto secs = (now - time_point_cast<seconds>(sys_time<seconds>(kEpoch))).count();
  return double(secs) / 86400.0;
}

// The user's locale (LC_PAPER and LC_NUMERIC from the environment).
struct TUserLocale {
  // The empty name takes these categories from the environment. On failure Handle is null, and the
  // constructor keeps its defaults.
  locale_t Handle = newlocale(LC_PAPER_MASK | LC_NUMERIC_MASK, "", nullptr);
  ~TUserLocale() {
    if (Handle) freelocale(Handle);
  }
};

}  // namespace

// ---- TWbDocProps ------------------------------------------------------------------------

double TWbDocProps::GetCreated() const {
  if (!FCoreProps) return 0;
  TOxDOMNode* node = FCoreProps->Root()->FindNode("cp:coreProperties/dcterms:created", false);
  return node ? XmlStrToDateTime(node->Text) : 0;
}

// Only rewrites a node that is already in the tree; nothing is created when the path is missing.
// The text is UTC with a Z suffix and two-digit fields, for example ending T18:00:00Z for a
// fraction of 0.75.
void TWbDocProps::SetNode(const char* APath, double AValue) {
  if (!FCoreProps) return;
  TOxDOMNode* node = FCoreProps->Root()->FindNode(APath, false);
  if (!node) return;
  TParts p = DecodeDateTime(AValue);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d-%.2d-%.2dT%.2d:%.2d:%.2dZ", p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
  node->Text = buf;
}

void TWbDocProps::SetCreated(double AValue) { SetNode("cp:coreProperties/dcterms:created", AValue); }
void TWbDocProps::SetModified(double AValue) { SetNode("cp:coreProperties/dcterms:modified", AValue); }

// ---- TXLSEventCell ----------------------------------------------------------------------

TXLSEventCell::TXLSEventCell(int AFirstRow, int ALastRow, int AFirstCol, int ALastCol)
    : FAreaRow1(AFirstRow), FAreaRow2(ALastRow), FAreaCol1(AFirstCol), FAreaCol2(ALastCol) {
  // Puts the position just before the area's first column, so the first column step in
  // FireWriteCell lands on that column.
  Reset();
}

void TXLSEventCell::Reset() {
  FCol = FAreaCol1 - 1;
  FRow = FAreaRow1;
  // Because these are -1, any position counts as moved in EventCellMoved.
  FLastCol = -1;
  FLastRow = -1;
  ClearValue();
}

void TXLSEventCell::ClearValue() {
  FCellType = xctNone;
  FFormula.clear();
  FIsFormula = false;
  FTokens = nullptr;
}

// The value setters choose the formula variant from FIsFormula, so SetFormula must be called
// before them for a formula cell.
void TXLSEventCell::SetAsBoolean(bool AValue) {
  FBoolean = AValue;
  FCellType = FIsFormula ? xctBooleanFormula : xctBoolean;
}

void TXLSEventCell::SetAsError(TWbCellError AValue) {
  FError = AValue;
  FCellType = FIsFormula ? xctErrorFormula : xctError;
}

void TXLSEventCell::SetAsFloat(double AValue) {
  FNumber = AValue;
  FCellType = FIsFormula ? xctFloatFormula : xctFloat;
}

void TXLSEventCell::SetAsString(const std::string& AValue) {
  FText = AValue;
  FCellType = FIsFormula ? xctStringFormula : xctString;
}

void TXLSEventCell::SetFormula(const std::string& AValue) {
  FFormula = AValue;
  FIsFormula = true;
}

bool TXLSEventCell::SetRef(const std::string& ARef) {
  int col = 0, row = 0;
  if (!RefStrToColRow(ARef, col, row)) return false;
  FCol = col;
  FRow = row;
  return true;
}

// ---- TWbManager -------------------------------------------------------------------------

uint8_t TWbManager::PaperSizeFromDims(int AWidthMM, int AHeightMM) {
  // Dimensions must match exactly and in portrait order: 279 by 216 is not taken as letter and
  // falls through to 9.
  if (AWidthMM <= 0 || AHeightMM <= 0) return 0;
  if (AWidthMM == 216 && AHeightMM == 279) return 1;  // letter
  if (AWidthMM == 216 && AHeightMM == 356) return 5;  // legal
  if (AWidthMM == 297 && AHeightMM == 420) return 8;  // A3
  return 9;                                           // A4 and everything else
}

TWbManager::TWbManager(TXLSClassFactory* AClassFactory, TXLSErrorManager* AErrors)
    : FErrors(AErrors), FClassFactory(AClassFactory) {
  TUserLocale loc;
  char decimal = '.';
  if (loc.Handle) {
    // For these items glibc returns the number itself inside the pointer value, not a string,
    // which is why the pointer is cast to an integer.
    auto width = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, loc.Handle)));
    auto height = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, loc.Handle)));
    FDefaultPaperSize = PaperSizeFromDims(width, height);
    const char* radix = nl_langinfo_l(RADIXCHAR, loc.Handle);
    if (radix && *radix) decimal = radix[0];
  }
  // When no locale could be made, the paper size stays 0 and the separators follow '.'.
  FArrayColSep = ArrayColSeparatorFor(decimal);
  FListSep = ListSeparatorFor(decimal);
  FDefaultSeriesName = "Series";
  FEventCell = std::make_unique<TXLSEventCell>();
}

TWbManager::~TWbManager() {
  // Each holder goes before what it was given: worksheets before the shared strings and style
  // sheet, and shared strings before the style sheet.
  FExternalLinks.reset();
  FWorksheets.reset();
  FWorkbook.reset();
  FSST.reset();
  FStyleSheet.reset();
  FDocProps.reset();  // refers to the file data's tree
  FFileData.reset();
  FEventCell.reset();
  FGraphicManager.reset();
}

// The style sheet must exist before the shared strings and worksheets, which receive its pointer.
// The document times keep the core-properties pointer the new file data has at this moment.
// SetVersion then applies the current version to the new shared strings.
void TWbManager::CreateData() {
  FFileData = std::make_unique<TWbFileData>();
  FStyleSheet = std::make_unique<TWbDataStyleSheet>();
  FSST = std::make_unique<TWbDataSST>(FStyleSheet.get());
  FWorkbook = std::make_unique<TWbDataWorkbook>(FClassFactory);
  FWorksheets = std::make_unique<TWbDataWorksheets>(FClassFactory, FStyleSheet.get(), FSST.get());
  FExternalLinks = std::make_unique<TObject>();
  FGraphicManager = std::make_unique<TObject>();
  FDocProps = std::make_unique<TWbDocProps>(FFileData->GetDocPropsCore());
  SetVersion(FVersion);
}

void TWbManager::Clear() {
  if (FWorksheets) FWorksheets->Clear();
  if (FWorkbook) FWorkbook->Clear();
  if (FSST) FSST->Clear();
  if (FStyleSheet) FStyleSheet->Clear();
  if (FFileData) FFileData->Clear();
  // FDefinedNames, also not owned, is left as it is.
  FExternalNames = nullptr;
}

void TWbManager::SetVersion(TExcelVersion AVersion) {
  FVersion = AVersion;
  if (FSST) FSST->SetNoEscaping(AVersion < xvExcel2007);
}

void TWbManager::BeginRead() { FReading = true; }

void TWbManager::EndRead() {
  // OnAfterRead runs last, after the styles are finished and the string lookup has been rebuilt.
  FReading = false;
  if (FStyleSheet) FStyleSheet->AfterRead();
  if (FSST) FSST->RebuildHash();
  if (OnAfterRead) OnAfterRead(this);
}

void TWbManager::BeforeWrite() {
  if (FStyleSheet) FStyleSheet->PrepareForWrite();
  if (FDocProps && FDocProps->UpdateTimes()) {
    double now = Clock ? Clock() : NowUTC();
    double created = FDocProps->GetCreated();
    // A missing creation time reads as 0. Both that and any creation year up to 2000 are replaced
    // by now, while the modified time is always set to now.
    if (created == 0 || DecodeDateTime(created).Year <= 2000) FDocProps->SetCreated(now);
    FDocProps->SetModified(now);
  }
}

void TWbManager::BeginProgress(TXLSProgressType AKind, int32_t ATotal) {
  FProgressKind = AKind;
  FProgressTotal = ATotal;
  if (OnProgress) OnProgress(AKind, xpsBegin, 0);
}

void TWbManager::ProgressStep(int32_t APosition) {
  // No event fires without a positive total, which also avoids dividing by zero. Position 50 of
  // 200 reports 0.25.
  if (OnProgress && FProgressTotal > 0) OnProgress(FProgressKind, xpsWork, double(APosition) / FProgressTotal);
}

void TWbManager::EndProgress() {
  if (OnProgress) OnProgress(FProgressKind, xpsEnd, 1.0);
}

void TWbManager::FireReadCell() {
  if (OnReadCell) OnReadCell(FEventCell.get());
}

void TWbManager::EventCellMoved() {
  TXLSEventCell& c = *FEventCell;
  // A step past the last written position in either coordinate counts. After (5,2), the position
  // (0,3) is moved because its row is greater, and it becomes the new last written position.
  bool moved = c.Col() > c.LastWrittenCol() || c.Row() > c.LastWrittenRow();
  c.SetMoved(moved);
  if (moved) c.SetLastWritten(c.Col(), c.Row());
}

void TWbManager::FireWriteCell(bool AFlag) {
  if (!OnWriteCell) return;
  TXLSEventCell& c = *FEventCell;
  // Only a row inside the area can fire. Past the last row, Moved is false and the IsAssigned test
  // returns.
  c.SetMoved(c.Row() <= c.AreaLastRow());
  if (!c.IsAssigned()) return;
  // Each call steps one column and fires. At the last column the call only wraps to before the
  // first column of the next row and fires nothing: with columns 0..255, the call at 255 gives no
  // event and the next call fires (0, row+1). With AFlag set, nothing advances or fires.
  if (c.Col() < c.AreaLastCol()) {
    if (c.Row() < 0) c.SetRow(c.AreaFirstRow());
    if (AFlag) return;
    c.SetCol(c.Col() + 1);
    OnWriteCell(&c);
  } else {
    c.SetCol(c.AreaFirstCol() - 1);
    c.SetRow(c.Row() + 1);
    c.SetMoved(false);
  }
}
