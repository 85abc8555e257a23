/*
 * Access's date parser is the literal parser fixed to the Access family.
 */
#pragma once
#include "database/dialects/ULiteralDateFormatParser.h"

class TAccessDateFormatParser : public TLiteralDateFormatParser {
public:
  TAccessDateFormatParser() : TLiteralDateFormatParser(dbdaterules::TLiteralFamily::Access) {}
};
