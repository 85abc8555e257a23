// Values defined in an SQL text (DEFINE name=value) and used as &&name; the
// command-line style splitting of a DEFINE text; the "Set Value" prompt.
#include <gtest/gtest.h>

#include "tests/ui/forms/UiTestApp.h"
#include "ui/forms/query/UDefinedValuesParser.h"
#include "ui/forms/query/UParameterUtil.h"

namespace {

class MacrosTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { UiTestApp(); }
};

std::vector<std::string> Lines(const std::string& text) {
  TStringList lines;
  lines.SetText(text);
  return lines.ToVector();
}

}  // namespace

TEST_F(MacrosTest, ParametersSplitLikeACommandLine) {
  struct {
    const char* text;
    int count;
    std::vector<std::string> params;
  } cases[] = {
      {"DEFINE a=1 b=\"two words\"", 2, {"DEFINE", "a=1", "b=two words"}},
      {"\"\" \"\"  DEFINE a", 1, {"DEFINE", "a"}},
      {"x \"\" y", 1, {"x", "y"}},
      {"x \"open quote", 1, {"x", "open quote"}},
      {"x\ty\nz", 2, {"x", "y", "z"}},
      {"only", 0, {"only"}},
      {"   ", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParameterCount(c.text), c.count);
    for (size_t i = 0; i < c.params.size(); ++i) EXPECT_EQ(GetParameter(c.text, static_cast<int>(i)), c.params[i]);
    EXPECT_EQ(GetParameter(c.text, static_cast<int>(c.params.size())), "");
  }
  std::size_t position = 0;
  EXPECT_EQ(ExtractParameter("ab \"c d\"e f", position), "ab");
  EXPECT_EQ(ExtractParameter("ab \"c d\"e f", position), "c de");
  EXPECT_EQ(position, 9u);
}

TEST_F(MacrosTest, DefinesAndReplacements) {
  struct {
    const char* sql;
    const char* values;  // the value list, one "name=value" per line
    const char* result;
  } cases[] = {
      {"select * from t", "", "select * from t"},
      {"DEFINE a = 5\nselect &&a", "a=5", "DEFINE a = 5\nselect 5"},
      {"define a=5\nselect &&a", "", "define a=5\nselect &&a"},
      {"DEFINE a=1\nselect &&A, &&a", "a=1", "DEFINE a=1\nselect &&A, 1"},
      {"DEFINE t=orders\nselect * from &&t where &&t.id > 0;\nselect count(*) from &&t", "t=orders",
       "DEFINE t=orders\nselect * from orders where orders.id > 0;\nselect count(*) from orders"},
      {"DEFINE b=\"two words\"\nselect '&&b'", "b=two words", "DEFINE b=\"two words\"\nselect 'two words'"},
      // Whole names: a and ab both defined.
      {"DEFINE a=1 ab=2\nselect &&ab, &&a, &&abc", "a=1\nab=2", "DEFINE a=1 ab=2\nselect 2, 1, &&abc"},
      {"-- DEFINE x=9\nselect &&x", "x=9", "-- DEFINE x=9\nselect 9"},
      {"  #DEFINE x=9\nselect &&x", "x=9", "  #DEFINE x=9\nselect 9"},
      {"DEFINE flag\nselect &&flag", "flag", "DEFINE flag\nselect &&flag"},
      {"DEFINE b=2\nselect 1 from t where a&&b", "b=2", "DEFINE b=2\nselect 1 from t where a2"},
      {"select &&zz", "", "select &&zz"},
      // Only a line the word DEFINE starts (or a comment it starts) defines.
      {"CREATE DEFINER=CURRENT_USER VIEW v AS SELECT 1", "", "CREATE DEFINER=CURRENT_USER VIEW v AS SELECT 1"},
      {"select 'DEFINE x=1' from t", "", "select 'DEFINE x=1' from t"},
      {"--DEFINE x=1\nselect &&x", "", "--DEFINE x=1\nselect &&x"},
      {"DEFINEx=1\nselect &&x", "", "DEFINEx=1\nselect &&x"},
      // Line ends stay as written, also inside strings; a CR LF line's value takes no CR.
      {"-- DEFINE a=7\r\nselect '&&a\r\nL2', 'A\rB'\r\n", "a=7", "-- DEFINE a=7\r\nselect '7\r\nL2', 'A\rB'\r\n"},
      {"x\r-- DEFINE a=7\rselect &&a\r", "a=7", "x\r-- DEFINE a=7\rselect 7\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    std::string sql = c.sql;
    TDefinedValuesParser parser(&sql);
    parser.ParseDefines();
    EXPECT_EQ(parser.Values().ToVector(), Lines(c.values));
    parser.ReplaceDefinedMacros();
    EXPECT_EQ(sql, c.result);
  }
}

TEST_F(MacrosTest, RemainingMacrosAreAskedOneByOne) {
  std::string sql = "select &&x, &&y, &&x from t";
  TDefinedValuesParser parser(&sql);
  parser.ParseDefines();
  parser.ReplaceDefinedMacros();
  const auto names = parser.GetMacroNames();
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));

  kxtest::TScriptedPrompts prompts;
  prompts.AnswerInput("42");
  prompts.AnswerInput("");  // OK with nothing typed: an empty value
  for (const auto& name : names) parser.ReplaceMacro(name, parser.AskValue(name).value());
  EXPECT_EQ(sql, "select 42, , 42 from t");
  EXPECT_EQ(prompts.Log(), (std::vector<std::string>{"InputQuery: Set Value: Enter value for \"x\"",
                                                     "InputQuery: Set Value: Enter value for \"y\""}));
  // Cancel gives no value at all.
  prompts.AnswerInput("ignored", /*ok*/ false);
  EXPECT_EQ(parser.AskValue("z"), std::nullopt);
}
