#pragma once
// Workbooks held as package bytes: written from and read into the workbook
// component, and the entries of a package.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "excel/XLSSpreadsheet.h"
#include "platform/rtl/Classes.h"

namespace xlsxread {

// A component with a fixed clock and paper code, so two writes give the same bytes.
void Prepare(TXLSSpreadsheet& AWorkbook);
std::string Save(TXLSSpreadsheet& AWorkbook);
void Load(TXLSSpreadsheet& AWorkbook, const std::string& APackage);
// The message of the exception that reading the bytes raises ("" when none).
std::string LoadError(const std::string& APackage);

std::vector<std::pair<std::string, std::string>> Entries(const std::string& APackage);
std::string Entry(const std::string& APackage, const std::string& AName);
// The workbook part as a save of the workbook read from it writes it: marked
// to work out its formulas when it is opened (fullCalcOnLoad on calcPr).
std::string MarkedToCalculate(std::string AWorkbookXml);

// A package made of the given entries, in order.
std::string Package(const std::vector<std::pair<std::string, std::string>>& AEntries);

// Hands out the bytes of a text a few at a time.
class TChunkedStream : public TStream {
public:
  TChunkedStream(std::string AText, std::int64_t AChunk) : FText(std::move(AText)), FChunk(AChunk) {}
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    const std::int64_t n = std::min({ACount, FChunk, std::int64_t(FText.size()) - FAt});
    if (n <= 0) return 0;
    std::memcpy(ABuffer, FText.data() + FAt, size_t(n));
    FAt += n;
    return n;
  }
  std::int64_t Write(const void*, std::int64_t) override { return 0; }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return FAt; }
  void SetSize(std::int64_t) override {}

private:
  std::string FText;
  std::int64_t FChunk, FAt = 0;
};

}  // namespace xlsxread

namespace xlsxread {
// A workbook with every part only a read workbook has: comments with their
// drawing, a table with a query table, a pivot table and its cache, an external
// link, a chart sheet, and a drawing with a chart kept as package parts.
std::string PartsWorkbook();
}  // namespace xlsxread
