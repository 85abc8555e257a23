/*
 * DBF's date parser is the literal parser fixed to the DBF family.
 */
#pragma once
#include "database/dialects/ULiteralDateFormatParser.h"

class TDBFDateFormatParser : public TLiteralDateFormatParser {
public:
  TDBFDateFormatParser() : TLiteralDateFormatParser(dbdaterules::TLiteralFamily::DBF) {}
};
