#pragma once
// A new workbook model as the export makes one, written by the XLSX writer with a
// fixed clock and paper code, and the entries of the written package.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "excel/XLSWriteXLSX.h"
#include "spreadsheet/WbManager.h"

namespace xlsxtest {

struct Book {
  TXLSErrorManager Errors;
  TWbManager Manager{nullptr, &Errors};
  // A negative paper code keeps the one the model took from the user's locale;
  // useClock false leaves the document times to the system clock.
  explicit Book(int APaperSize = 9, bool AUseClock = true);
  TWbDataWorksheet* AddSheet(const std::string& AName);
  // Dimensions, style preparation and document times, then the package bytes.
  std::string Save();
};

// Fixed clock: 2024-05-06T07:08:09Z.
double FixedNow();

// Entry names in file order with their uncompressed contents.
std::vector<std::pair<std::string, std::string>> Entries(const std::string& APackage);
std::string Entry(const std::string& APackage, const std::string& AName);

}  // namespace xlsxtest

namespace xlsxtest {
// Expected XML written one tag a line: each line end becomes the writer's CR,
// except after a namespace declaration (a line ending in a quote, with a
// blank after it in the SpreadsheetML parts, without one in the package's
// relationship and content-type parts), which the writer ends with CR LF.
std::string Xml(const std::string& ALines);
}  // namespace xlsxtest
