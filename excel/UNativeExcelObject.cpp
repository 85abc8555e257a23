/*
 * Reads XLS and XLSX workbooks through one owned TXLSSpreadsheet. LoadWorkbook reads the file
 * named by FFileName, LoadSheetNames lists its sheets, and the cell getters read the sheet chosen
 * by SetActiveSheet. The getters take a 1-based row and column and pass them on 0-based, column
 * first.
 */
#include "excel/UNativeExcelObject.h"

#include "excel/XLSSpreadsheet.h"
#include "platform/rtl/MemoryRelease.h"

TNativeExcelObject::TNativeExcelObject() : FWorkbook(std::make_unique<TXLSSpreadsheet>()) {}
TNativeExcelObject::~TNativeExcelObject() = default;

// A separate local object does the reading, so no open workbook of a caller is touched. The guard
// is declared before book, so it is destroyed after it: the memory is given back once the read
// workbook is freed, also when Open raises.
std::vector<std::string> TNativeExcelObject::ReadSheetNames(const std::string& AFileName) {
  struct TGiveBack {
    ~TGiveBack() { ReleaseFreeMemory(); }
  } giveBack;
  std::vector<std::string> sheets;
  TNativeExcelObject book;
  book.Open(AFileName);
  for (int i = 0; i < book.SheetNames().Count(); ++i) sheets.push_back(book.SheetNames()[i]);
  return sheets;
}

void TNativeExcelObject::LoadWorkbook() {
  FWorkbook->SetFilename(FFileName);
  try {
    FWorkbook->Read();
  } catch (const std::exception& e) {
    // The reader names the file too: the sentence names it once.
    std::string reason = e.what();
    const std::string named = "Can not read \"" + FFileName + "\": ";
    // Only a message that starts with exactly the reader's prefix for this same file loses it, so
    // the name appears once in the raised sentence.
    if (reason.rfind(named, 0) == 0) reason.erase(0, named.size());
    throw Exception("Can not read file \"" + FFileName + "\" as Excel file: " + reason);
  }
}

void TNativeExcelObject::LoadSheetNames() {
  for (int i = 0; i < FWorkbook->GetCount(); ++i) FSheetNames.Add(FWorkbook->GetItems(i)->GetName());
}

int TNativeExcelObject::GetRowCount(int AIndex) {
  TXLSWorksheet* sheet = FWorkbook->GetItems(AIndex);
  sheet->CalcDimensions();
  // GetLastRow is 0-based and negative for a sheet without rows: a last row of 4 gives 5 rows, and
  // -1 gives 0.
  return sheet->GetLastRow() < 0 ? 0 : sheet->GetLastRow() + 1;
}

TStringList* TNativeExcelObject::GetColumnNames(int AIndex) {
  // The caller receives the new list and must free it.
  auto* names = new TStringList();
  TXLSWorksheet* sheet = FWorkbook->GetItems(AIndex);
  // Row 0 is taken as the header row: each column from 0 to the last gives its first-row text as a
  // name.
  for (int c = 0; c <= sheet->GetLastCol(); ++c) names->Add(sheet->GetAsString(c, 0));
  return names;
}

bool TNativeExcelObject::IsSheetEmpty(int AIndex) { return RowCount(FSheetNames[AIndex]) == 0; }

TXLSVariant TNativeExcelObject::GetCellValue(int ARow, int ACol) {
  return FWorkbook->GetItems(FActiveSheet)->GetAsVariant(ACol - 1, ARow - 1);
}

std::string TNativeExcelObject::GetCellText(int ARow, int ACol) {
  return FWorkbook->GetItems(FActiveSheet)->GetAsString(ACol - 1, ARow - 1);
}

std::string TNativeExcelObject::GetCellDisplayText(int ARow, int ACol) {
  return FWorkbook->GetItems(FActiveSheet)->GetAsFmtString(ACol - 1, ARow - 1);
}
