/*
 * Declares PostgreSQL's overrides of the date-format parser: format translation, database pattern
 * and value normalization.
 */
#pragma once
#include "database/UDateFormatParser.h"

class TPostgresDateFormatParser : public TDateFormatParser {
public:
  std::string TranslateFormat(const std::string& format) override;
  std::string GetDBDateFormat(const std::string& dbFormat, TFieldType fieldType) override;

protected:
  void NormalizeValue() override;
};
