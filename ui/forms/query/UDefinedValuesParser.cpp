#include "ui/forms/query/UDefinedValuesParser.h"

#include <algorithm>

#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"
#include "ui/forms/query/UParameterUtil.h"

TDefinedValuesParser::TDefinedValuesParser(TStringList* sqlLines)
    : FSql(sqlLines), FDefineExpr("DEFINE.*"), FMacroExpr("&&([\\d|\\w]+)") {
  FValues.SetCaseSensitive(true);
}

void TDefinedValuesParser::ParseDefines() {
  FValues.Clear();
  for (const std::string& line : *FSql) {
    for (const TRegexMatch& m : FDefineExpr.MatchAll(line)) {
      const std::string text = ReplaceAll(ReplaceAll(m.Group(0), " =", "="), "= ", "=");
      const int count = ParameterCount(text);
      for (int i = 1; i <= count; ++i) FValues.Add(GetParameter(text, i));
    }
  }
}

void TDefinedValuesParser::ReplaceMacro(const std::string& name, const std::string& value) {
  const std::string text = FSql->Text();
  std::string result;
  std::size_t copied = 0;
  for (const TRegexMatch& m : FMacroExpr.MatchAll(text)) {
    if (m.Group(1) != name) continue;
    const auto offset = static_cast<std::size_t>(m.GroupOffset(0));
    result.append(text, copied, offset - copied);
    result += value;
    copied = offset + static_cast<std::size_t>(m.GroupLength(0));
  }
  if (copied == 0 && result.empty()) return;
  result.append(text, copied, std::string::npos);
  FSql->SetText(result);
}

void TDefinedValuesParser::ReplaceDefinedMacros() {
  if (FValues.IsEmpty()) return;
  for (const TRegexMatch& m : FMacroExpr.MatchAll(FSql->Text())) {
    const std::string name = m.Group(1);
    if (FValues.IndexOfName(name) < 0) continue;
    ReplaceMacro(name, FValues.Values(name));
  }
}

std::vector<std::string> TDefinedValuesParser::GetMacroNames() const {
  std::vector<std::string> names;
  for (const TRegexMatch& m : FMacroExpr.MatchAll(FSql->Text())) {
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
