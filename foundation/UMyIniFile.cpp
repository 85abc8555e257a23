#include "foundation/UMyIniFile.h"

#include <charconv>

#include "foundation/UStringUtil.h"

std::string TMyIniFile::ReadString(const std::string& section, const std::string& ident,
                                   const std::string& defaultValue) {
  // The engine has no length limit: the value comes back whole.
  return TIniFile::ReadString(section, ident, defaultValue);
}

int ReadIntegerInRange(TCustomIniFile& ini, const std::string& section, const std::string& ident, int defaultValue,
                       int min, int max) {
  const std::string text = ini.ReadString(section, ident, "");
  if (text.empty()) return defaultValue;
  const char* first = text.data();
  const char* last = first + text.size();
  if (*first == '+' && last - first > 1 && first[1] != '-') ++first;  // from_chars takes no "+"
  long long value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec == std::errc() && end == last && value >= min && value <= max) return static_cast<int>(value);
  throw EConvertError("The key \"" + ident + "\" holds \"" + LogValueText(text) + "\": use a whole number from " +
                      std::to_string(min) + " to " + std::to_string(max) + ".");
}
