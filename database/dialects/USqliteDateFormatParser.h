/*
 * Declares SQLite's overrides of the date-format parser for format translation and value
 * normalization.
 */
#pragma once
#include "database/UDateFormatParser.h"

class TSqliteDateFormatParser : public TDateFormatParser {
public:
  std::string TranslateFormat(const std::string& format) override;

protected:
  void InitNormalizeFormats() override;
  void NormalizeSpecialValue() override;
  void NormalizeValue() override;
};
