#pragma once
// Runs a new Excel writer over rows into a workbook, as an export does.
#include <memory>
#include <string>
#include <vector>

#include "excel/UDirectExcelWriter.h"
#include "tests/excel/support/ExcelTestSupport.h"

namespace kxexcel {

// Writes the rows into the sheet (a record limit of 0: the format's own);
// answers the number of failed records.
inline int Export(const std::string& file, const std::vector<TColumnDef>& columns, const TRows& rows,
                  const std::string& sheet = "Data", int limit = 0, const std::string& saveType = "Replace") {
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", columns));
  TDirectExcelWriter w;
  w.SetFileName(file);
  w.SetSheetName(sheet);
  w.SetRecordLimit(limit);
  w.SetSaveType(saveType);
  return RunWriter(w, source.get(), rows);
}

}  // namespace kxexcel
