#pragma once
// Classifies the text of a number column (decimal comma, yes/no word, hex
// digits, dollar amount, NumberInt(...), NumberLong(...)) and turns it into a
// plain number text for a database parameter or an SQL script.
#include <string>

#include "platform/rtl/SysUtils.h"

enum TNumberFormat { nfUndefined, nfNethedland, nfBoolean, nfHex, nfDollar, nfNumberInt, nfNumberLong, nfNormal };

// "nfUndefined", "nfNethedland" ...
std::string NumberFormatName(TNumberFormat kind);

class TNumberFormatParser : public TObject {
public:
  // Numbers in data are written with "." whatever the user's locale: the
  // decimal separator is "." unless set otherwise.
  TNumberFormatParser() = default;
  explicit TNumberFormatParser(char decimalSeparator) : DecimalSeparator(decimalSeparator) {}

  TNumberFormat GetNumberKind(const std::string& text) const;
  // target "DB": the form for a database parameter; any other target: the
  // form for an SQL script.
  std::string Normalize(const std::string& text, TNumberFormat kind, const std::string& target) const;

  bool IsNethedlandNumber(const std::string& text) const;
  static bool IsBooleanWord(const std::string& text);
  static bool IsHexNumber(const std::string& text);
  static bool IsDollarNumber(const std::string& text);
  static bool IsNumberIntText(const std::string& text);
  static bool IsNumberLongText(const std::string& text);

  static std::string NethedlandToPoint(const std::string& text);
  static std::string BooleanToDigit(const std::string& text);
  // Exact conversion of up to 16 hexadecimal digits; raises EConvertError otherwise.
  static std::string HexToDecimal(const std::string& text);
  static std::string DollarToNumber(const std::string& text);
  static std::string NumberIntToNumber(const std::string& text);
  static std::string NumberLongToNumber(const std::string& text);

  char GetDecimalSeparator() const { return DecimalSeparator; }

private:
  std::string Convert(const std::string& text, TNumberFormat kind) const;
  char DecimalSeparator = '.';
};
