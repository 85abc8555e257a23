#pragma once
// The date parser of the families without a string-to-date function (Access,
// DBF, SQL Server): a value goes in as a date literal, so the formats the
// family does not read are rewritten into its literal layout. A family's
// parser names its family and, where its steps differ, its own NormalizeValue.
#include "database/UDateFormatParser.h"
#include "database/dialects/DateFormatRules.h"

class TLiteralDateFormatParser : public TDateFormatParser {
public:
  explicit TLiteralDateFormatParser(dbdaterules::TLiteralFamily family) : FFamily(family) {}

  std::string TranslateFormat(const std::string& format) override;

protected:
  void InitNormalizeFormats() override;
  void NormalizeSpecialValue() override;
  // Access and DBF: the locale words, the ISODate wrapper, the zone, a
  // trailing "Z", the fraction, the "T" and the weekday go.
  void NormalizeValue() override;

private:
  dbdaterules::TLiteralFamily FFamily;
};
