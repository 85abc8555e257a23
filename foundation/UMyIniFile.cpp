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

std::string NulValueProblem(const std::string& fileName) {
  TIniFile ini(fileName);
  try {
    // One scan of the text read; the keys are looked at only when it holds a NUL.
    if (!ini.ContainsText(std::string_view("\0", 1), true)) return {};
  } catch (const EFOpenError&) {
    return {};
  }
  TStringList sections;
  ini.ReadSections(sections);
  for (const std::string& section : sections) {
    TStringList values;
    ini.ReadSectionValues(section, values);
    for (int i = 0; i < values.Count(); ++i)
      if (values.ValueFromIndex(i).find('\0') != std::string::npos)
        return "The session file \"" + fileName + "\" holds a NUL character in the key \"" + values.Names(i) +
               "\" (section \"" + section + "\"): no value can hold one.";
  }
  return {};
}

std::string EncodingProblem(const std::string& fileName) {
  // The copy of the file its readers take (a run's scope reads it once).
  std::string text;
  const size_t line = TIniFile(fileName).MixedEncodingLine(&text);
  if (line == 0) return {};
  return "The session file \"" + fileName + "\" holds UTF-8 text and, on line " + std::to_string(line) +
         ", bytes that are no UTF-8 (\"" + LogValueText(text) +
         "\" read as Windows-1252): no one encoding reads it as it was written, so it is not used. Save it in "
         "UTF-8.";
}
