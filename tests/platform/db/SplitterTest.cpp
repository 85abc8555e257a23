#include <gtest/gtest.h>

#include "platform/db/Uni.h"

namespace {

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& s : SplitSqlStatements(text)) out.push_back(s.SQL);
  return out;
}

}  // namespace

TEST(SqlSplitter, SeparatesStatementsOutsideQuotesAndComments) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> statements;
  };
  const Case cases[] = {
      {"plain", "select 1; select 2;", {"select 1", "select 2"}},
      {"last without delimiter", "select 1;\nselect 2", {"select 1", "select 2"}},
      {"empty statements", ";;  ;\n select 1 ;;", {"select 1"}},
      {"semicolon in quotes",
       "select ';', \"a;b\", `c;d` from t; select 2",
       {"select ';', \"a;b\", `c;d` from t", "select 2"}},
      {"escaped and doubled quotes",
       "select 'it\\'s;', 'a''b;c'; select 3",
       {"select 'it\\'s;', 'a''b;c'", "select 3"}},
      {"backslash does not escape in backquotes", "select `a\\`; select 4", {"select `a\\`", "select 4"}},
      {"line comments", "-- a; b\nselect 1; # c; d\nselect 2", {"select 1", "select 2"}},
      {"double dash without blank is no comment", "select 5--1; select 6", {"select 5--1", "select 6"}},
      {"block comment", "/* x; y */ select 1 /* ; */; select 2", {"select 1 /* ; */", "select 2"}},
      {"comment only", "-- nothing here\n/* nor here */", {}},
      {"executable comment is statement text", "/*!40101 SET NAMES utf8 */;", {"/*!40101 SET NAMES utf8 */"}},
      {"delimiter command",
       "DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END$$\ndelimiter ;\nCALL p();",
       {"CREATE PROCEDURE p() BEGIN SELECT 1; SELECT 2; END", "CALL p()"}},
      {"multi-character delimiter inside quotes",
       "DELIMITER //\nselect '//' //\nselect 2//",
       {"select '//'", "select 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.script), c.statements) << c.name;
}

TEST(SqlSplitter, ReportsTheLineEachStatementStartsOn) {
  auto s = SplitSqlStatements("-- head\n\nselect 1;\n  select\n 2;select 3");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].Line, 3);
  EXPECT_EQ(s[1].Line, 4);
  EXPECT_EQ(s[1].SQL, "select\n 2");
  EXPECT_EQ(s[2].Line, 5);
}

TEST(SqlSplitter, UnterminatedQuoteKeepsTheRestInOneStatement) {
  EXPECT_EQ(Split("select 'abc; select 2"), std::vector<std::string>{"select 'abc; select 2"});
}

// A "/*" that is never closed hides the rest of the script: the line it opens
// on is told; closed comments, and a "/*" in quotes or after "--", tell none.
TEST(SqlSplitter, TellsTheLineOfACommentThatIsNeverClosed) {
  const struct {
    const char* script;
    int line;
  } cases[] = {
      {"select 1;\n/* the rest\nselect 2;", 2},
      {"/*!40101 SET NAMES utf8 ;\nselect 1;", 1},
      {"select '/*';\n/* closed */ select 2; -- /* no comment", 0},
      {"select 1 /* a */;\n\n/* b", 3},
  };
  for (const auto& c : cases) {
    int line = -1;
    SplitSqlStatements(c.script, &line);
    EXPECT_EQ(line, c.line) << c.script;
  }
}
