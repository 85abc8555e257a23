/*
 * Adapts the generic database helper to Access. Names go in square brackets, a NUL in text becomes
 * "?", and no string-to-date function is offered. A row limit is made by placing "select top n"
 * before the text that follows "select".
 */
#include "database/dialects/UAccessDBHelper.h"

#include "database/DBTextUtil.h"
#include "platform/rtl/ClassRegistry.h"

KX_REGISTER_CLASS(UAccessDBHelper, TAccessDBHelper);

std::string TAccessDBHelper::QuoteName(const std::string& name) const { return QuoteWith(name, '[', ']'); }

std::string TAccessDBHelper::EscapeString(const std::string& text) const { return EscapeQuotes(text, "?"); }
bool TAccessDBHelper::TextHoldsNul() const { return false; }

bool TAccessDBHelper::HasStringToDateFunction() const { return false; }

std::string TAccessDBHelper::GetLimitSql(const std::string& sql, int rowCount) const {
  return "select top " + std::to_string(rowCount) + dbtext::After(sql, "select");
}

std::string TAccessDBHelper::GetBlobTypeName() const { return "OLE Object"; }
std::string TAccessDBHelper::GetClobTypeName() const { return "Memo"; }
