#pragma once
#include "database/dialects/ULiteralDateFormatParser.h"

class TMsSqlDateFormatParser : public TLiteralDateFormatParser {
public:
  TMsSqlDateFormatParser() : TLiteralDateFormatParser(dbdaterules::TLiteralFamily::MsSql) {}

protected:
  // Month words become numbers; a trailing "Z", the fraction and the "T" stay.
  void NormalizeValue() override;
};
