/*
 * Declares the MySQL date-format parser: format translation for str_to_date and the normalize
 * hooks it overrides from TDateFormatParser.
 */
#pragma once
#include "database/UDateFormatParser.h"

class TMysqlDateFormatParser : public TDateFormatParser {
public:
  std::string TranslateFormat(const std::string& format) override;
  std::string GetDBDateFormat(const std::string& dbFormat, TFieldType fieldType) override;

protected:
  void InitNormalizeFormats() override;
  void NormalizeSpecialValue() override;
  void NormalizeValue() override;
  bool NormalizeValueKeeps(const std::string& format) override;
};
