/*
 * Recognises how the text of a number column is written and rewrites it as a plain number.
 * GetNumberKind runs the Is tests in a fixed order and returns the first kind that matches.
 * Normalize then maps text of that kind to the form a database parameter (target DB) or an SQL
 * script needs, using DecimalSeparator in the decimal comma cases.
 */
#include "database/UNumberFormatParser.h"

#include <cstdint>

#include "database/DBTextUtil.h"

using namespace dbtext;

std::string NumberFormatName(TNumberFormat kind) {
  static const char* const names[] = {"nfUndefined", "nfNethedland", "nfBoolean",    "nfHex",
                                      "nfDollar",    "nfNumberInt",  "nfNumberLong", "nfNormal"};
  // Indexed by the enum value, so the names must follow the enum's order.
  return names[kind];
}

bool TNumberFormatParser::IsNethedlandNumber(const std::string& text) const {
  if (EndsWith(text, "-")) return true;
  std::string after = After(text, ",");
  if (after.empty()) return false;
  // A point behind the comma makes the comma a thousands separator ("1,234.50").
  if (Contains(after, ".")) return false;
  // Three digits after the comma look like thousands: 1,234 counts only when the separator is a
  // comma, while 0,125 always counts; 1,5 counts, 1,234,567 does not.
  if (after.size() == 3) return Before(text, ",") == "0" || DecimalSeparator == ',';
  return !Contains(after, ",");
}

bool TNumberFormatParser::IsBooleanWord(const std::string& text) {
  std::string t = Lower(Trim(text));
  return t == "true" || t == "false" || t == "y" || t == "n" || t == "yes" || t == "no" || t == "\xE6\x98\xAF" ||
         t == "\xE5\x90\xA6";
}

bool TNumberFormatParser::IsHexNumber(const std::string& text) {
  // Only digits and capital A-F, with at least one letter: 1A passes, while 123, ff and empty text
  // do not.
  bool letter = false;
  for (char c : text) {
    if (c >= 'A' && c <= 'F')
      letter = true;
    else if (c < '0' || c > '9')
      return false;
  }
  return letter;
}

bool TNumberFormatParser::IsDollarNumber(const std::string& text) {
  std::string t = Trim(text);
  return StartsWith(t, "$") || StartsWith(t, "US$");
}

bool TNumberFormatParser::IsNumberIntText(const std::string& text) { return StartsWith(Trim(text), "NumberInt"); }

bool TNumberFormatParser::IsNumberLongText(const std::string& text) { return StartsWith(Trim(text), "NumberLong"); }

TNumberFormat TNumberFormatParser::GetNumberKind(const std::string& text) const {
  // Order settles overlaps: text with a comma is tested for the decimal comma form before any
  // other kind.
  if (IsNethedlandNumber(text)) return nfNethedland;
  if (IsBooleanWord(text)) return nfBoolean;
  if (IsHexNumber(text)) return nfHex;
  if (IsDollarNumber(text)) return nfDollar;
  if (IsNumberIntText(text)) return nfNumberInt;
  if (IsNumberLongText(text)) return nfNumberLong;
  return nfNormal;
}

std::string TNumberFormatParser::NethedlandToPoint(const std::string& text) {
  std::string t = text;
  // The trailing sign moves to the front, the points go and the comma becomes a point: 1.234,5-
  // gives -1234.5.
  if (EndsWith(t, "-")) t = "-" + t.substr(0, t.find('-'));
  return ReplaceAll(ReplaceAll(t, ".", ""), ",", ".");
}

std::string TNumberFormatParser::BooleanToDigit(const std::string& text) {
  std::string t = Lower(Trim(text));
  return (t == "true" || t == "y" || t == "yes" || t == "\xE6\x98\xAF") ? "1" : "0";
}

std::string TNumberFormatParser::HexToDecimal(const std::string& text) {
  std::string t = Trim(text);
  // Sixteen hex digits fill 64 bits, so the result is exact: FF gives 255 and FFFFFFFFFFFFFFFF
  // gives 18446744073709551615.
  if (t.empty() || t.size() > 16) throw EConvertError("'" + text + "' is not a valid hexadecimal number");
  uint64_t v = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      throw EConvertError("'" + text + "' is not a valid hexadecimal number");
    v = v * 16 + static_cast<uint64_t>(d);
  }
  return std::to_string(v);
}

std::string TNumberFormatParser::DollarToNumber(const std::string& text) { return After(text, "$"); }

std::string TNumberFormatParser::NumberIntToNumber(const std::string& text) {
  std::string r = After(text, "NumberInt(");
  return EndsWith(r, ")") ? DropRight(r, 1) : r;
}

std::string TNumberFormatParser::NumberLongToNumber(const std::string& text) {
  std::string r = After(text, "NumberLong(");
  return EndsWith(r, ")") ? DropRight(r, 1) : r;
}

std::string TNumberFormatParser::Convert(const std::string& text, TNumberFormat kind) const {
  switch (kind) {
    case nfBoolean: return BooleanToDigit(text);
    case nfHex: return HexToDecimal(text);
    case nfDollar: return DollarToNumber(text);
    case nfNumberInt: return NumberIntToNumber(text);
    case nfNumberLong: return NumberLongToNumber(text);
    default: return text;
  }
}

std::string TNumberFormatParser::Normalize(const std::string& text, TNumberFormat kind,
                                           const std::string& target) const {
  std::string r;
  if (target == "DB") {
    // The range test relies on the enum order from nfBoolean to nfNumberLong. Other kinds only
    // lose their commas as thousands separators, so 1,234.5 gives 1234.5.
    if (kind == nfNethedland)
      r = NethedlandToPoint(text);
    else if (kind >= nfBoolean && kind <= nfNumberLong)
      r = Convert(text, kind);
    else
      r = ReplaceAll(text, ",", "");
  } else {
    if (kind == nfNethedland)
      r = DecimalSeparator == ',' ? text : NethedlandToPoint(text);
    else if (kind >= nfBoolean && kind <= nfNumberLong)
      r = Convert(text, kind);
    else if (DecimalSeparator == ',')
      r = ReplaceAll(text, ".", ",");
    else
      r = ReplaceAll(text, ",", "");
    // Applies only to a separator other than space or comma; for the default point it changes
    // nothing.
    if (DecimalSeparator != ' ' && DecimalSeparator != ',') r = ReplaceAll(r, ".", std::string(1, DecimalSeparator));
  }
  // Quotes are taken off only after conversion, so the kind was judged on the quoted text.
  r = Dequote(r, '\'');
  r = Dequote(r, '"');
  return Trim(r);
}
