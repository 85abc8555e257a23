/*
 * Reads a workbook through the subclass's virtual hooks and records each sheet's row count and
 * first-row texts by name. It then removes empty sheets from the list and adds up the rows of the
 * sheets that remain.
 */
#include "excel/UExcelObject.h"

TExcelObject::TExcelObject() = default;
TExcelObject::~TExcelObject() = default;

int TExcelObject::RowCount(const std::string& ASheetName) const {
  const auto it = FRowCounts.find(ASheetName);
  return it == FRowCounts.end() ? 0 : it->second;
}

const TStringList* TExcelObject::HeaderColumns(const std::string& ASheetName) const {
  const auto it = FHeaderColumns.find(ASheetName);
  return it == FHeaderColumns.end() ? nullptr : it->second.get();
}

void TExcelObject::Open(const std::string& AFileName) {
  // Earlier results are cleared first, so opening a second workbook never mixes it with the first.
  FRowCounts.clear();
  FHeaderColumns.clear();
  FSheetNames.Clear();
  FTotalRows = 0;
  FFileName = AFileName;
  LoadWorkbook();
  Analyse();
}

void TExcelObject::Analyse() {
  LoadSheetNames();
  AfterLoadSheetNames();
  for (int i = 0; i < FSheetNames.Count(); ++i) {
    // Two sheets with the same name throw, because the maps are keyed by name.
    if (!FRowCounts.emplace(FSheetNames[i], GetRowCount(i)).second) throw Exception("Duplicates not allowed");
  }
  for (int i = 0; i < FSheetNames.Count(); ++i) FHeaderColumns[FSheetNames[i]].reset(GetColumnNames(i));
  // Going backwards keeps the indexes still to visit valid; the maps keep their entries for the
  // removed sheets.
  for (int i = FSheetNames.Count() - 1; i >= 0; --i)
    if (IsSheetEmpty(i)) FSheetNames.Delete(i);
  for (int i = 0; i < FSheetNames.Count(); ++i) FTotalRows += FRowCounts[FSheetNames[i]];
}
