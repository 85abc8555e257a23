#pragma once
// Workbooks held as package bytes: written from and read into the workbook
// component, and the entries of a package.
#include <string>
#include <utility>
#include <vector>

#include "excel/XLSSpreadsheet.h"

namespace xlsxread {

// A component with a fixed clock and paper code, so two writes give the same bytes.
void Prepare(TXLSSpreadsheet& AWorkbook);
std::string Save(TXLSSpreadsheet& AWorkbook);
void Load(TXLSSpreadsheet& AWorkbook, const std::string& APackage);
// The message of the exception that reading the bytes raises ("" when none).
std::string LoadError(const std::string& APackage);

std::vector<std::pair<std::string, std::string>> Entries(const std::string& APackage);
std::string Entry(const std::string& APackage, const std::string& AName);
// A package made of the given entries, in order.
std::string Package(const std::vector<std::pair<std::string, std::string>>& AEntries);

}  // namespace xlsxread

namespace xlsxread {
// A workbook with every part only a read workbook has: comments with their
// drawing, a table with a query table, a pivot table and its cache, an external
// link, a chart sheet, and a drawing with a chart kept as package parts.
std::string PartsWorkbook();
}  // namespace xlsxread
