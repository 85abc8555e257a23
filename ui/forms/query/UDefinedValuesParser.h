#pragma once
// Values defined inside an SQL text and used by name. A line holding
//   DEFINE a=1 b = "two words"
// defines a and b; every "&&a" and "&&b" in the text is then replaced by its
// value. Names are matched whole and with letter case: with a and ab both
// defined, "&&ab" takes ab's value and "&&A" is left alone. Macros that stay
// undefined are asked for one by one ("Set Value"); OK gives the text typed
// (an empty one too), Cancel gives none: the text is then not run at all.
//
//   TDefinedValuesParser parser(&sqlLines);
//   parser.ParseDefines();
//   parser.ReplaceDefinedMacros();
//   for (const auto& name : parser.GetMacroNames())
//     if (auto value = parser.AskValue(name)) parser.ReplaceMacro(name, *value);
//     else return;  // cancelled: nothing runs
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Regex.h"

class TDefinedValuesParser {
public:
  // The lines are the SQL worked on (not owned).
  explicit TDefinedValuesParser(TStringList* sqlLines);

  // Fills the value list from every "DEFINE ..." text (to the end of its line,
  // wherever DEFINE stands); " =" and "= " become "=". DEFINE texts stay.
  void ParseDefines();
  // Replaces every defined macro found in the text, in the order found.
  void ReplaceDefinedMacros();
  // "Enter value for "<name>"": the text typed (OK, an empty text too); none
  // on Cancel.
  std::optional<std::string> AskValue(const std::string& name);

  // The names of the macros still in the text, first occurrence order, each once.
  std::vector<std::string> GetMacroNames() const;
  // Replaces every "&&" + name (whole name) by the value.
  void ReplaceMacro(const std::string& name, const std::string& value);

  // Lines "name=value".
  const TStringList& Values() const { return FValues; }

private:
  TStringList* FSql;
  TStringList FValues;
  TRegex FDefineExpr;
  TRegex FMacroExpr;
};
