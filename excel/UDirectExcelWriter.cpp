#include "excel/UDirectExcelWriter.h"

#include <algorithm>

#include "excel/XLSSpreadsheet.h"
#include "excel/XLSWriteXLSXStream.h"
#include "foundation/ULog.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

TDirectExcelWriter::TDirectExcelWriter() = default;
TDirectExcelWriter::~TDirectExcelWriter() = default;

void TDirectExcelWriter::OpenWorkbook() {
  FDeletedSheetIndex = -1;
  FWorkbook = std::make_unique<TXLSSpreadsheet>();
  FWorkbook->SetDirectRead(false);
  FWorkbook->SetDirectWrite(false);
  FWorkbook->SetFilename(GetFileName());
  FWorkbook->SetVersion(IsXlsxFileName(GetFileName()) ? xvExcel2007 : xvExcel97);
  FRows.reset();
  if (!FNewFile) {
    FWorkbook->Read();
  } else if (FStreamNewWorkbooks && IsXlsxFileName(GetFileName())) {
    const std::string folder = ExtractFileDir(GetFileName());
    FRows = std::make_unique<TXLSXRowStream>(folder.empty() ? std::string(".") : folder,
                                             FDeflateThreads < 0 ? TXLSXRowStream::DefaultThreads()
                                                                 : FDeflateThreads);
  }
}

void TDirectExcelWriter::SaveWorkbook() {
  FCurSheet = nullptr;
  FCurSheetIndex = -1;
  std::unique_ptr<TXLSSpreadsheet> workbook = std::move(FWorkbook);
  std::unique_ptr<TXLSXRowStream> rows = std::move(FRows);
  if (rows) {
    rows->Finish();
    workbook->SetStreamedContent(rows.get());
  }
  workbook->SetBackupOnWrite(FBackupTarget);
  workbook->Write();
  if (workbook->BackupError() != 0)
    TLog::Global()->Error("Can not back up \"" + GetFileName() + "\" to \"" + GetFileName() +
                          ".bak\": " + SysErrorMessage(workbook->BackupError()));
}

bool TDirectExcelWriter::AbandonWork() {
  FCurSheet = nullptr;
  FCurSheetIndex = -1;
  FWorkbook.reset();
  FRows.reset();
  return true;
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
  RefreshSheetNames();
  FDeletedSheetIndex = IndexOfSheetName(FCurSheetName);
  if (FDeletedSheetIndex < 0) return;
  FCurSheet = nullptr;
  FWorkbook->DeleteSheets(FDeletedSheetIndex, 1);
  RefreshSheetNames();
}

void TDirectExcelWriter::AddSheet() {
  RefreshSheetNames();
  // A rollover sheet follows the sheet it continues; a replaced sheet takes
  // the place of the one it replaces; any other new sheet goes last.
  int index = FWorkbook->GetCount();
  const int continued = FContinuedSheetName.empty() ? -1 : IndexOfSheetName(FContinuedSheetName);
  if (continued >= 0)
    index = continued + 1;
  else if (FDeletedSheetIndex >= 0 && FDeletedSheetIndex < index)
    index = FDeletedSheetIndex;
  FDeletedSheetIndex = -1;
  FWorkbook->InsertSheets(index, 1);
  FWorkbook->GetItems(index)->SetName(FCurSheetName);
  if (FRows) FRows->BeginSheet(FCurSheetName);
  RefreshSheetNames();
  FRowCounter = 0;
}

void TDirectExcelWriter::AppendToSheet() {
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
  if (FCurSheetIndex < 0)
    throw Exception("Can not find sheet \"" + FCurSheetName + "\" in \"" + GetFileName() + "\"");
  FCurSheet = FWorkbook->GetItems(FCurSheetIndex);
  if (FRowCounter == 0) WriteHeaderRow();
}

void TDirectExcelWriter::WriteHeaderRow() {
  TStringList* names = GetFieldNames();
  if (FRows) {
    for (int i = 0; i < names->Count(); ++i) FRows->AddString(i, Utf16Left((*names)[i], MaxCellTextLength));
    FRows->EndRow(0);
  } else {
    for (int i = 0; i < names->Count(); ++i)
      FCurSheet->SetAsString(i, 0, Utf16Left((*names)[i], MaxCellTextLength));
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
