/*
 * Finds DEFINE lines in the SQL text it holds by pointer and replaces &&name macros in that text
 * in place. ParseDefines must run first, because it fills the name=value list that
 * ReplaceDefinedMacros reads. GetMacroNames then lists the macros that are left, and each answer
 * from AskValue goes back through ReplaceMacro.
 */
#include "ui/forms/query/UDefinedValuesParser.h"

#include <algorithm>

#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"
#include "ui/forms/query/UParameterUtil.h"

TDefinedValuesParser::TDefinedValuesParser(std::string* sql)
    : FSql(sql),
      // DEFINE as a word of its own, first on the line or first in a comment.
      FDefineExpr("^[ \\t]*(?:(?:--[ \\t]|#)[ \\t]*)?(DEFINE(?:[ \\t].*)?)$"),
      FMacroExpr("&&([\\d|\\w]+)") {
  FValues.SetCaseSensitive(true);
}

void TDefinedValuesParser::ParseDefines() {
  FValues.Clear();
  // Lines end at LF, CR LF or a lone CR.
  const std::string& sql = *FSql;
  // The bound includes size, so a text that ends in a line break still gets its empty last line.
  // The break below ends the loop after the last line.
  for (size_t start = 0; start <= sql.size();) {
    size_t end = sql.find_first_of("\r\n", start);
    if (end == std::string::npos) end = sql.size();
    const TRegexMatch m = FDefineExpr.Match(std::string_view(sql).substr(start, end - start));
    if (m.Success()) {
      // Example: "DEFINE a = 1 b=2" becomes "DEFINE a=1 b=2". Parameter 0 is DEFINE itself, so the
      // count is 2 and a=1 and b=2 are added.
      const std::string text = ReplaceAll(ReplaceAll(m.Group(1), " =", "="), "= ", "=");
      const int count = ParameterCount(text);
      for (int i = 1; i <= count; ++i) FValues.Add(GetParameter(text, i));
    }
    if (end == sql.size()) break;
    // CR LF steps two bytes, so it is not read as a CR followed by an empty line.
    start = end + (sql.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

void TDefinedValuesParser::ReplaceMacro(const std::string& name, const std::string& value) {
  const std::string text = *FSql;
  std::string result;
  std::size_t copied = 0;
  for (const TRegexMatch& m : FMacroExpr.MatchAll(text)) {
    // The greedy name pattern takes the whole word, so "&&ab" never equals the name "a".
    if (m.Group(1) != name) continue;
    const auto offset = static_cast<std::size_t>(m.GroupOffset(0));
    result.append(text, copied, offset - copied);
    result += value;
    copied = offset + static_cast<std::size_t>(m.GroupLength(0));
  }
  // The name was not found, so the text stays as it is.
  if (copied == 0 && result.empty()) return;
  result.append(text, copied, std::string::npos);
  *FSql = std::move(result);
}

void TDefinedValuesParser::ReplaceDefinedMacros() {
  if (FValues.IsEmpty()) return;
  for (const TRegexMatch& m : FMacroExpr.MatchAll(*FSql)) {
    const std::string name = m.Group(1);
    if (FValues.IndexOfName(name) < 0) continue;
    ReplaceMacro(name, FValues.Values(name));
  }
}

std::vector<std::string> TDefinedValuesParser::GetMacroNames() const {
  std::vector<std::string> names;
  for (const TRegexMatch& m : FMacroExpr.MatchAll(*FSql)) {
    const std::string name = m.Group(1);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

std::optional<std::string> TDefinedValuesParser::AskValue(const std::string& name) {
  std::string value;
  if (!InputQuery("Set Value", "Enter value for \"" + name + "\"", value)) return std::nullopt;
  return value;
}
