/*
 * Adapts the generic helper to DBF files: bracketed names, "?" for NUL, no string-to-date
 * function, and column types narrowed for DBF formats other than Visual FoxPro. The target format
 * comes from one process-wide source function, set through SetFormatSource and read again by each
 * AdjustFieldTypes call.
 */
#include "database/dialects/UDBFDBHelper.h"

#include "database/DBTextUtil.h"
#include "platform/rtl/ClassRegistry.h"

using namespace dbtext;

KX_REGISTER_CLASS(UDBFDBHelper, TDBFDBHelper);

namespace {
TDBFDBHelper::TFormatSource& FormatSource() {
  // This function-local static is a single source shared by every TDBFDBHelper, built on first
  // use.
  static TDBFDBHelper::TFormatSource source;
  return source;
}
}  // namespace

void TDBFDBHelper::SetFormatSource(TFormatSource source) { FormatSource() = std::move(source); }

std::string TDBFDBHelper::GetTargetDBFFormat() {
  std::string format = FormatSource() ? FormatSource()() : std::string();
  // No source, an empty answer and "dfAuto" all lead to Visual FoxPro.
  if (format.empty() || format == "dfAuto") format = "dfVisualFoxPro";
  return format;
}

std::string TDBFDBHelper::QuoteName(const std::string& name) const { return QuoteWith(name, '[', ']'); }

std::string TDBFDBHelper::EscapeString(const std::string& text) const { return EscapeQuotes(text, "?"); }
bool TDBFDBHelper::TextHoldsNul() const { return false; }

bool TDBFDBHelper::HasStringToDateFunction() const { return false; }
std::string TDBFDBHelper::GetBlobTypeName() const { return "General"; }
std::string TDBFDBHelper::GetClobTypeName() const { return "Memo"; }

void TDBFDBHelper::AdjustFieldTypes(TColumnTypeList& columnTypes) const {
  if (GetTargetDBFFormat() == "dfVisualFoxPro") return;
  for (auto& line : columnTypes) {
    std::string type = Lower(line.second);
    if (Contains(type, "varchar"))
      line.second = type == "varchar(255)" ? "char(254)" : After(type, "var");
    else if (Contains(type, "datetime"))
      line.second = "date";
    else if (type == "integer" || type == "double" || type == "float")
      line.second = "numeric";
  }
}
