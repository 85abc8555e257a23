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

// A script of bytes is split in the client character set in force at each
// statement, as the server reads it: a character of sjis, gbk, big5 or
// gb18030 whose second byte is that of "\" or "`" stays inside its literal or
// name. The character set follows the script's SET statements (in executable
// comments too, through a user variable that saved it); a statement gets the
// character set it is read in.
TEST(SqlSplitter, SplitsAScriptOfBytesInTheCharacterSetInForce) {
  // 表 in sjis is 95 5C, ソ 83 5C, 許 in big5 B3 5C; 81 60 and 81 5C are
  // characters of gbk, 81 30 81 30 one of four bytes of gb18030.
  const std::string sjis = "INSERT INTO t VALUES ('\x95\x5C');\nSELECT '\x83\x5C', `\x83\x60`";
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::pair<std::string, std::string>> statements;  // text, character set
  };
  const Case cases[] = {
      {"utf8mb4 reads a trailing 5C as a backslash",
       "SELECT '\x95\x5C'; SELECT 2';",
       {{"SELECT '\x95\x5C'; SELECT 2'", "utf8mb4"}}},
      {"SET NAMES sjis",
       "SET NAMES sjis;\n" + sjis,
       {{"SET NAMES sjis", "utf8mb4"},
        {"INSERT INTO t VALUES ('\x95\x5C')", "sjis"},
        {"SELECT '\x83\x5C', `\x83\x60`", "sjis"}}},
      {"quoted, with a collation, in an executable comment",
       "/*!40101 SET NAMES 'CP932' COLLATE cp932_bin */;\nSELECT '\x95\x5C';",
       {{"/*!40101 SET NAMES 'CP932' COLLATE cp932_bin */", "utf8mb4"}, {"SELECT '\x95\x5C'", "cp932"}}},
      {"gbk, a backquote as second byte",
       "SET CHARACTER SET gbk; SELECT `\x81\x60`, '\x81\x5C'; SELECT 2",
       {{"SET CHARACTER SET gbk", "utf8mb4"}, {"SELECT `\x81\x60`, '\x81\x5C'", "gbk"}, {"SELECT 2", "gbk"}}},
      {"big5",
       "SET character_set_client = big5; SELECT '\xB3\x5C'; SELECT 2",
       {{"SET character_set_client = big5", "utf8mb4"}, {"SELECT '\xB3\x5C'", "big5"}, {"SELECT 2", "big5"}}},
      {"gb18030 characters of four bytes",
       "SET NAMES gb18030; SELECT '\x81\x30\x81\x30\x95\x5C'; SELECT 2",
       {{"SET NAMES gb18030", "utf8mb4"}, {"SELECT '\x81\x30\x81\x30\x95\x5C'", "gb18030"}, {"SELECT 2", "gb18030"}}},
      {"a backslash takes the byte after it alone",
       "SET NAMES sjis; SELECT '\\\x95\x5C'; SELECT 2';",
       {{"SET NAMES sjis", "utf8mb4"}, {"SELECT '\\\x95\x5C'; SELECT 2'", "sjis"}}},
      {"a byte that begins no character stands alone",
       "SET NAMES sjis; SELECT '\xA0\x5C'; SELECT 2';",
       {{"SET NAMES sjis", "utf8mb4"}, {"SELECT '\xA0\x5C'; SELECT 2'", "sjis"}}},
      {"a dump saves the character set and puts it back",
       "/*!40101 SET @saved_cs_client = @@character_set_client */;\n/*!40101 SET character_set_client = sjis */;\n"
       "SELECT '\x95\x5C';\n/*!40101 SET character_set_client = @saved_cs_client */;\nSELECT '\x95\x5C'; SELECT 2';",
       {{"/*!40101 SET @saved_cs_client = @@character_set_client */", "utf8mb4"},
        {"/*!40101 SET character_set_client = sjis */", "utf8mb4"},
        {"SELECT '\x95\x5C'", "sjis"},
        {"/*!40101 SET character_set_client = @saved_cs_client */", "sjis"},
        {"SELECT '\x95\x5C'; SELECT 2'", "utf8mb4"}}},
      {"a saved variable and other assignments in one statement",
       "SET @OLD=@@SESSION.CHARACTER_SET_CLIENT, time_zone='+00:00'; SET NAMES sjis; SELECT 1;\n"
       "SET sql_mode='', SESSION character_set_client=@OLD; SELECT '\x95\x5C'; SELECT 2'",
       {{"SET @OLD=@@SESSION.CHARACTER_SET_CLIENT, time_zone='+00:00'", "utf8mb4"},
        {"SET NAMES sjis", "utf8mb4"},
        {"SELECT 1", "sjis"},
        {"SET sql_mode='', SESSION character_set_client=@OLD", "sjis"},
        {"SELECT '\x95\x5C'; SELECT 2'", "utf8mb4"}}},
      {"the global value and a statement's own leave the session's",
       "SET GLOBAL character_set_client = sjis; SET STATEMENT character_set_client=sjis FOR SELECT 1; "
       "SELECT '\x95\x5C'; SELECT 2'",
       {{"SET GLOBAL character_set_client = sjis", "utf8mb4"},
        {"SET STATEMENT character_set_client=sjis FOR SELECT 1", "utf8mb4"},
        {"SELECT '\x95\x5C'; SELECT 2'", "utf8mb4"}}},
      {"a delimiter inside a character",
       "SET NAMES big5;\nDELIMITER |\nSELECT '\xA4\x7C' |\nSELECT 2|",
       {{"SET NAMES big5", "utf8mb4"}, {"SELECT '\xA4\x7C'", "big5"}, {"SELECT 2", "big5"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TSqlScriptSplit split = SplitSqlScriptBytes(c.script, "utf8mb4");
    EXPECT_EQ(split.Problem, "");
    std::vector<std::pair<std::string, std::string>> statements;
    for (const auto& s : split.Statements) statements.emplace_back(s.SQL, s.Charset);
    EXPECT_EQ(statements, c.statements);
  }
}

// Bytes that are no ASCII, outside comments, in a character set the runner
// does not know or can not foresee: where the statements end can not be
// told, and the problem names the lines. Comments, and scripts whose text
// in such a character set is ASCII alone, split all the same.
TEST(SqlSplitter, TellsWhereAScriptOfBytesCanNotBeSplit) {
  const struct {
    std::string script, problem;
  } cases[] = {
      {"SELECT 1;\nSET NAMES DEFAULT;\nSELECT 2;\nSELECT '\xE9';",
       "line 4 holds bytes that are no ASCII, to be read in the client character set that the statement on line 2 "
       "sets in a way the script runner can not foresee (\"SET NAMES DEFAULT\"): where its statements end can not "
       "be told."},
      {"SET character_set_client = @nowhere;\nSELECT `\xE9`;",
       "line 2 holds bytes that are no ASCII, to be read in the client character set that the statement on line 1 "
       "sets in a way the script runner can not foresee (\"SET character_set_client = @nowhere\"): where its "
       "statements end can not be told."},
      {"SET NAMES klingon;\nSELECT 1;\nSELECT 'x\xE9';",
       "line 3 holds bytes that are no ASCII, to be read in the client character set \"klingon\" that the "
       "statement on line 1 sets, which the script runner does not know: where its statements end can not be "
       "told."},
      {"SET NAMES DEFAULT;\n-- caf\xE9\nSELECT 1 /* \xE9 */; SET NAMES latin1; SELECT '\xE9'", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(SplitSqlScriptBytes(c.script, "utf8mb4").Problem, c.problem);
  }
  // The connection's own character set is the one in force at first.
  EXPECT_EQ(SplitSqlScriptBytes("SELECT '\x95\x5C'; SELECT 2", "sjis").Statements.size(), 2u);
  EXPECT_NE(SplitSqlScriptBytes("SELECT '\xE9'", "nosuch").Problem, "");
}
