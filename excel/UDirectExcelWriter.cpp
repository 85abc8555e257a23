#include "excel/UDirectExcelWriter.h"

#include <algorithm>

#include "excel/XLSSpreadsheet.h"
#include "excel/XLSWriteXLSXStream.h"
#include "foundation/ULog.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"
#include "spreadsheet/BIFF5.h"
#include "spreadsheet/WbManager.h"

TDirectExcelWriter::TDirectExcelWriter() = default;
TDirectExcelWriter::~TDirectExcelWriter() = default;

void TDirectExcelWriter::CheckTarget() {
  CheckExcelTargetKind(GetFileName());
  TExcelWriter::CheckTarget();
  TTargetLock probe;
  probe.Acquire(GetFileName());
}

std::function<bool(const std::string&)> TDirectExcelWriter::SheetsToRead() const {
  // A replaced sheet is dropped unread, and so are the sheets it rolls over to.
  if (SameText(FSaveType, "replace")) return [](const std::string&) { return false; };
  // An append continues below the rows of the sheets it rolls over to.
  return [sheet = FCurSheetName, base = FBaseSheetName](const std::string& name) {
    if (AnsiSameText(name, sheet)) return true;
    const std::size_t cut = name.rfind('_');
    if (cut == std::string::npos || cut + 1 >= name.size() || name.size() - cut > 10) return false;
    int counter = 0;
    for (std::size_t i = cut + 1; i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9') return false;
      counter = counter * 10 + (name[i] - '0');
    }
    return counter >= 2 && AnsiSameText(name, RolloverSheetName(base, counter));
  };
}

void TDirectExcelWriter::OpenWorkbook() {
  CheckExcelTargetKind(GetFileName());
  FDeletedSheetIndex = -1;
  FRowSheets.clear();
  // Held until the workbook is written or dropped: a second run into the same
  // workbook fails instead of writing over what this one adds.
  FLock.Acquire(GetFileName());
  FWorkbook = std::make_unique<TXLSSpreadsheet>();
  FWorkbook->SetDirectRead(false);
  FWorkbook->SetDirectWrite(false);
  FWorkbook->SetFilename(GetFileName());
  FWorkbook->SetVersion(IsXlsxFileName(GetFileName()) ? xvExcel2007 : xvExcel97);
  FRows.reset();
  if (!FNewFile) {
    FWorkbook->SetSheetFilter(SheetsToRead());
    FWorkbook->Read();
  } else if (FStreamNewWorkbooks) {
    const std::string folder = ExtractFileDir(GetFileName());
    FRows = std::make_unique<TXLSXRowStream>(
        folder.empty() ? std::string(".") : folder,
        FDeflateThreads < 0 ? TXLSXRowStream::DefaultThreads() : FDeflateThreads,
        IsXlsxFileName(GetFileName()) ? TXLSXRowStream::sfXlsx : TXLSXRowStream::sfXls);
    FRows->Strings().SetMemoryBudget(FStringBudget);
  }
}

void TDirectExcelWriter::SaveWorkbook() {
  CheckRowsPlaced();
  FCurSheet = nullptr;
  FCurSheetIndex = -1;
  std::unique_ptr<TXLSSpreadsheet> workbook = std::move(FWorkbook);
  std::unique_ptr<TXLSXRowStream> rows = std::move(FRows);
  if (rows) {
    rows->Finish();
    if (workbook->Version() == xvExcel2007)
      workbook->SetStreamedContent(rows.get());
    else
      workbook->SetBiffStreamedContent(rows.get());
  }
  workbook->SetBackupOnWrite(FBackupTarget);
  // The last moment a stop request can leave the previous workbook in place:
  // once the new one has taken its place, the run has done its work.
  workbook->SetBeforeCommit([&] {
    if (StopSignal() != 0) throw Exception("Stopped by " + StopSignalName() + ": the target was left as it was.");
    if (TBIFF5* biff = workbook->BIFF(); biff && biff->SkippedCells() > 0)
      throw Exception(std::to_string(biff->SkippedCells()) +
                      " cells lie beyond the 256 columns and 65,536 rows of an "
                      "XLS sheet: \"" +
                      GetFileName() + "\" was left as it was.");
  });
  try {
    workbook->Write();
  } catch (...) {
    FLock.Release();
    throw;
  }
  FLock.Release();
  if (workbook->BackupError() != 0)
    TLog::Global()->Error("Can not back up \"" + GetFileName() + "\" to \"" + GetFileName() +
                          ".bak\": " + SysErrorMessage(workbook->BackupError()));
}

bool TDirectExcelWriter::AbandonWork() {
  FCurSheet = nullptr;
  FCurSheetIndex = -1;
  FWorkbook.reset();
  FRows.reset();
  FLock.Release();
  return true;
}

bool TDirectExcelWriter::WorkbookIsXlsx() const { return FWorkbook && FWorkbook->Version() == xvExcel2007; }

void TDirectExcelWriter::CheckSheetTakesRows(const std::string& name) const {
  const char* kind = nullptr;
  if (TXLSWorksheet* sheet = FWorkbook->FindSheet(name); sheet && !sheet->Sheet()->HoldsCells())
    kind = sheet->Sheet()->ChartSheet ? "a chart sheet" : "a dialog sheet";
  if (TBIFF5* biff = FWorkbook->BIFF(); biff && !kind) {
    for (const auto& dropped : biff->DroppedSheets())
      if (AnsiSameText(dropped.Name, name)) kind = dropped.Kind == 2 ? "a chart sheet" : "a macro module";
  }
  if (kind)
    throw Exception("The sheet \"" + name + "\" of \"" + GetFileName() + "\" is " + kind +
                    ": it holds no rows. Name a worksheet or a new sheet.");
}

void TDirectExcelWriter::CheckRowsPlaced() const {
  for (const std::string& name : FRowSheets) {
    TXLSWorksheet* sheet = FWorkbook->FindSheet(name);
    if (!sheet || !sheet->Sheet()->HoldsCells())
      throw Exception("The rows written to the sheet \"" + name + "\" have no place in \"" + GetFileName() +
                      "\": the workbook was left as it was.");
  }
}

void TDirectExcelWriter::RefreshSheetNames() {
  FSheetNames.Clear();
  for (int i = 0; i < FWorkbook->GetCount(); ++i) FSheetNames.Add(FWorkbook->GetItems(i)->GetName());
}

int TDirectExcelWriter::IndexOfSheetName(const std::string& name) const {
  for (int i = 0; i < FSheetNames.Count(); ++i)
    if (AnsiSameText(FSheetNames[i], name)) return i;
  return -1;
}

void TDirectExcelWriter::DeleteAllSheets() {
  for (int i = FWorkbook->GetCount() - 1; i >= 0; --i) FWorkbook->DeleteSheets(i, 1);
  FSheetNames.Clear();
  FCurSheet = nullptr;
}

void TDirectExcelWriter::DeleteSheet() {
  CheckSheetTakesRows(FCurSheetName);
  RefreshSheetNames();
  FDeletedSheetIndex = IndexOfSheetName(FCurSheetName);
  if (FDeletedSheetIndex < 0) return;
  FDeletedSheetViews.clear();
  TWbDataWorkbook& book = *FWorkbook->Manager()->Workbook();
  for (int i = 0; i < book.BookViews.Count(); ++i) {
    const TWbBookView* v = book.BookViews.GetItems(i);
    FDeletedSheetViews.emplace_back(v->ActiveTab == FDeletedSheetIndex, v->FirstSheet == FDeletedSheetIndex);
  }
  const TWbDataWorksheet* old = FWorkbook->GetItems(FDeletedSheetIndex)->Sheet();
  // A sheet kept whole has no views in the model: its tab was selected when it
  // was the active one.
  FDeletedTabSelected = old->WholePart ? !FDeletedSheetViews.empty() && FDeletedSheetViews.front().first
                                       : old->SheetViews.Count() > 0 && old->SheetViews.GetItems(0)->TabSelected;
  FCurSheet = nullptr;
  FWorkbook->DeleteSheets(FDeletedSheetIndex, 1);
  RefreshSheetNames();
}

void TDirectExcelWriter::AddSheet() {
  RefreshSheetNames();
  if (!WorkbookIsXlsx() && FWorkbook->GetCount() >= MaxXlsSheets)
    throw Exception("An XLS workbook holds at most " + std::to_string(MaxXlsSheets) + " sheets: \"" + GetFileName() +
                    "\" would need more. Raise the records per sheet, or write an XLSX workbook.");
  // A rollover sheet follows the sheet it continues; a replaced sheet takes
  // the place of the one it replaces; any other new sheet goes last.
  int index = FWorkbook->GetCount();
  const int continued = FContinuedSheetName.empty() ? -1 : IndexOfSheetName(FContinuedSheetName);
  if (continued >= 0)
    index = continued + 1;
  else if (FDeletedSheetIndex >= 0 && FDeletedSheetIndex <= index)
    index = FDeletedSheetIndex;
  const bool replacing = FDeletedSheetIndex >= 0 && index == FDeletedSheetIndex;
  FDeletedSheetIndex = -1;
  FWorkbook->InsertSheets(index, 1);
  if (replacing) {
    // The new sheet stands where the replaced one stood, in the tab strip too:
    // a view that showed that sheet shows the new one.
    TWbDataWorkbook& book = *FWorkbook->Manager()->Workbook();
    for (int i = 0; i < book.BookViews.Count() && i < int(FDeletedSheetViews.size()); ++i) {
      TWbBookView* v = book.BookViews.GetItems(i);
      if (FDeletedSheetViews[size_t(i)].first) v->ActiveTab = index;
      if (FDeletedSheetViews[size_t(i)].second) v->FirstSheet = index;
    }
    TWbDataWorksheet* sheet = FWorkbook->GetItems(index)->Sheet();
    if (FDeletedTabSelected && sheet->SheetViews.Count() > 0) sheet->SheetViews.GetItems(0)->TabSelected = true;
  }
  FDeletedSheetViews.clear();
  FWorkbook->GetItems(index)->SetName(FCurSheetName);
  if (FRows) FRows->BeginSheet(FCurSheetName);
  RefreshSheetNames();
  FRowCounter = 0;
}

void TDirectExcelWriter::AppendToSheet() {
  CheckSheetTakesRows(FCurSheetName);
  RefreshSheetNames();
  TXLSWorksheet* sheet = FWorkbook->FindSheet(FCurSheetName);
  if (!sheet) {
    // No sheet of that name to append to: it is added, as a replace would.
    AddSheet();
    return;
  }
  // Below the sheet's area as the file states it, and below its last cell when
  // the file states less (or nothing): rows already there are never overwritten.
  int last = sheet->GetLastRow();
  sheet->CalcDimensions();
  last = std::max(last, sheet->GetLastRow());
  FRowCounter = last + 1;
  if (FRowCounter < 1) FRowCounter = 0;
}

void TDirectExcelWriter::SelectSheet() {
  FCurSheetIndex = IndexOfSheetName(FCurSheetName);
  if (FCurSheetIndex < 0) throw Exception("Can not find sheet \"" + FCurSheetName + "\" in \"" + GetFileName() + "\"");
  FCurSheet = FWorkbook->GetItems(FCurSheetIndex);
  if (std::find(FRowSheets.begin(), FRowSheets.end(), FCurSheetName) == FRowSheets.end())
    FRowSheets.push_back(FCurSheetName);
  if (FRowCounter == 0) WriteHeaderRow();
}

void TDirectExcelWriter::WriteHeaderRow() {
  TStringList* names = GetFieldNames();
  if (FRows) {
    for (int i = 0; i < names->Count(); ++i) FRows->AddString(i, Utf16Left((*names)[i], MaxCellTextLength));
    FRows->EndRow(0);
  } else {
    for (int i = 0; i < names->Count(); ++i) FCurSheet->SetAsString(i, 0, Utf16Left((*names)[i], MaxCellTextLength));
  }
  FRowCounter = 1;
}

void TDirectExcelWriter::WriteCell(const TExcelCellValue& cell) {
  if (FRows) {
    if (cell.IsNumber)
      FRows->AddNumber(cell.Col, cell.Number);
    else
      FRows->AddString(cell.Col, cell.Text);
    return;
  }
  // The rollover keeps rows within the sheet; a cell past the format's sheet
  // would not be written, so it fails its record instead.
  if (FRowCounter >= MaxSheetRowsOf(FXlsx) || cell.Col >= MaxSheetColsOf(FXlsx))
    throw Exception("The cell at row " + std::to_string(FRowCounter + 1) + ", column " + std::to_string(cell.Col + 1) +
                    " lies beyond the sheet of an " + (FXlsx ? "XLSX" : "XLS") + " workbook");
  if (cell.IsNumber)
    FCurSheet->SetAsFloat(cell.Col, FRowCounter, cell.Number);
  else
    FCurSheet->SetAsString(cell.Col, FRowCounter, cell.Text);
}

void TDirectExcelWriter::EndRow() {
  if (FRows) FRows->EndRow(FRowCounter);
}

void TDirectExcelWriter::RemoveCell(int col) {
  if (FRows) {
    FRows->RemoveCell(col);
    return;
  }
  if (FCurSheet) FCurSheet->Cells()->DeleteCell(col, FRowCounter);
}

KX_REGISTER_CLASS(UDirectExcelWriter, TDirectExcelWriter);
