#pragma once
// Decides which destination columns carry a date format, and which format.
#include <memory>
#include <string>

#include "foundation/UDataWriter.h"
#include "platform/rtl/Classes.h"

class TDateFormatParser;

class TDateFormatMatcher : public TObject {
public:
  // The parser (none in the base).
  virtual TDateFormatParser* GetDateFormatParser() { return FDateFormatParser; }
  // The parser's database-notation format of the column's samples.
  virtual std::string DetectDateFormat(int columnIndex, const TSampleRows& rows);
  virtual bool IsEnabled() { return false; }
  virtual bool AcceptsColumn(const std::string& name) {
    (void)name;
    return false;
  }
  // The column's format when the matcher is enabled, accepts the column and
  // has a parser; empty otherwise.
  std::string MatchColumnDateFormat(const std::string& columnName, int columnIndex, const TSampleRows& rows);
  // "Auto Detect" and the formats of the parser; empty without a parser.
  std::unique_ptr<TStringList> GetDateFormats();

protected:
  TDateFormatParser* FDateFormatParser = nullptr;
};

class TTableStruct;

// The matcher of file destinations: every column, with the parser of the
// destination structure's database type.
class TFileDateFormatMatcher : public TDateFormatMatcher {
public:
  explicit TFileDateFormatMatcher(TTableStruct* tableStruct) : FTableStruct(tableStruct) {}
  TDateFormatParser* GetDateFormatParser() override;
  // The generic format of the samples; none for "Cannot Detect", Excel
  // formats and "yyyymm"; else translated by the parser.
  std::string DetectDateFormat(int columnIndex, const TSampleRows& rows) override;
  bool IsEnabled() override { return true; }
  bool AcceptsColumn(const std::string&) override { return true; }

private:
  TTableStruct* FTableStruct;
};
