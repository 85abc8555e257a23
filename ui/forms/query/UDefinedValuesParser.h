#pragma once
// Values defined inside an SQL text and used by name. A line
//   -- DEFINE a=1 b = "two words"
// (the word DEFINE first on its line, or after "-- " or "#" that make the
// line a comment) defines a and b; a word that only begins with DEFINE
// (DEFINER) defines nothing. every "&&a" and "&&b" in the text is then replaced by its
// value. Names are matched whole and with letter case: with a and ab both
// defined, "&&ab" takes ab's value and "&&A" is left alone. Macros that stay
// undefined are asked for one by one ("Set Value"); OK gives the text typed
// (an empty one too), Cancel gives none: the text is then not run at all.
// Nothing of the text changes but the macros replaced: its line ends (LF,
// CR LF, a lone CR), also those inside strings, stay as they are.
//
//   TDefinedValuesParser parser(&sql);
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
  // The SQL text worked on (not owned).
  explicit TDefinedValuesParser(std::string* sql);

  // Fills the value list from every DEFINE line (its text from DEFINE to the
  // end of the line); " =" and "= " become "=". DEFINE lines stay.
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
  std::string* FSql;
  TStringList FValues;
  TRegex FDefineExpr;
  TRegex FMacroExpr;
};
