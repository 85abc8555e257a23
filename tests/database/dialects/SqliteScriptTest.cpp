/*
 * Runs statements built by the statement creator for the Sqlite dialect through the sqlite3
 * command-line tool and checks what it reads back. It also checks that references inside
 * double-quoted names survive both ways of filling values. The test table structure supplies the
 * columns, number columns and date formats. GetWriteSql turns them into a template with one
 * :p_<column>_0 reference per column. Values then go in by column index, either through
 * SetParamValue or through the CompileRowStatement, BeginRow, SetRowValue and AppendRow sequence.
 */
#include <gtest/gtest.h>

#include "TestTableStruct.h"
#include "database/USqlCreator.h"
#include "tests/support/TestEnv.h"

// The SQLite dialect's insert template and its rewritten dates are accepted by
// Debian's sqlite3 and read back.
TEST(SqliteScripts, InsertTemplateAndDatesReadBack) {
  // A nonzero exit from the version probe means the tool cannot run here, so the test is skipped
  // rather than failed.
  if (kxtest::RunCommand("sqlite3 -version") != 0) GTEST_SKIP() << "sqlite3 is not installed";
  TTestTableStruct s("Sqlite");
  s.TableName = "people";
  s.Columns = {"id", "name", "born"};
  s.NumberColumns = {"id"};
  // This format makes the creator rewrite born values: the expected rows show 3/4/2021 5:06:07 PM
  // stored as 2021-03-04 17:06:07 and 12:00:00 AM stored as hour 00.
  s.DateFormats.SetValue("born", "mm/dd/yyyy hh:mi:ss AM");
  TSqlCreator c;
  c.SetTableStruct(&s);
  std::string tmpl = c.GetWriteSql();
  ASSERT_EQ(tmpl, "insert into [people] ([id],[name],[born]) \r\n  values (:p_id_0,:p_name_0,:p_born_0) ");
  struct Row {
    const char* id;
    const char* name;
    const char* born;
    const char* stored;
  };
  // The second name holds reference text and a backslash, and the third row has an empty date; the
  // expected output reads both back unchanged, with the empty date as NULL.
  const Row rows[] = {
      {"1", "O'Brien", "3/4/2021 5:06:07 PM", "2021-03-04 17:06:07"},
      {"2", ":p_born_0 \\", "12/31/1999 12:00:00 AM", "1999-12-31 00:00:00"},
      {"3", "x", "", ""},
  };
  std::string sql = "create table people (id integer primary key, name text, born text);\n";
  for (const Row& r : rows) {
    // Each call returns a new string. Per the expected second row, a value put in earlier is not
    // scanned again when the later reference is filled.
    std::string row = c.SetParamValue(tmpl, 0, r.id);
    row = c.SetParamValue(row, 1, r.name);
    sql += c.SetParamValue(row, 2, r.born) + ";\n";
  }
  // ifnull tells a stored NULL apart from text; datetime(born) gives a value only when the stored
  // text parses as a date, so two equal columns prove the format.
  sql += "select id, name, ifnull(born,'NULL'), ifnull(datetime(born),'NULL') from people order by id;\n";
  std::string dir = kxtest::NewTempDir("sqlite");
  kxtest::WriteFile(dir + "/script.sql", sql);
  std::string out;
  // With -bail, the first failing statement ends the run with a nonzero exit, and the tool's
  // output is printed with the failure.
  ASSERT_EQ(kxtest::RunCommand("sqlite3 -bail '" + dir + "/db' < '" + dir + "/script.sql'", &out), 0) << out;
  EXPECT_EQ(out,
            "1|O'Brien|2021-03-04 17:06:07|2021-03-04 17:06:07\n"
            "2|:p_born_0 \\|1999-12-31 00:00:00|1999-12-31 00:00:00\n"
            "3|x|NULL|NULL\n");

  // Upsert updates the row with the same key.
  s.WriteMode = "Upsert";
  // The creator still points at s, so the next GetWriteSql builds from the changed mode and key;
  // the expected output shows row 1 replaced, not duplicated.
  s.UpdateKey = "id";
  std::string up = c.GetWriteSql();
  up = c.SetParamValue(up, 0, "1");
  up = c.SetParamValue(up, 1, "new");
  up = c.SetParamValue(up, 2, "1/2/2003 1:02:03 AM");
  kxtest::WriteFile(dir + "/up.sql", up + ";\nselect id, name, born from people where id = 1;\n");
  ASSERT_EQ(kxtest::RunCommand("sqlite3 -bail '" + dir + "/db' < '" + dir + "/up.sql'", &out), 0) << out;
  EXPECT_EQ(out, "1|new|2003-01-02 01:02:03\n");
}

// A name holding "]" goes in double quotes, and a reference written inside
// such a name is a part of the name, not a place for a value.
TEST(SqliteScripts, ReferencesInsideDoubleQuotedNamesStayNames) {
  TTestTableStruct s("Sqlite");
  s.TableName = "t";
  // The second name holds "]" and reference text; the template must double-quote it while the
  // plain name gets brackets.
  s.Columns = {"b", "a]:p_b_0"};
  TSqlCreator c;
  c.SetTableStruct(&s);
  const std::string tmpl = c.GetWriteSql();
  ASSERT_NE(tmpl.find("([b],\"a]:p_b_0\")"), std::string::npos) << tmpl;
  // The row path fills the compiled template by index, and its result must equal the SetParamValue
  // path's and keep the quoted name intact.
  c.CompileRowStatement(tmpl);
  c.BeginRow();
  c.SetRowValue(0, "x");
  c.SetRowValue(1, "y");
  std::string row;
  c.AppendRow(row);
  EXPECT_EQ(row, c.SetParamValue(c.SetParamValue(tmpl, 0, "x"), 1, "y"));
  EXPECT_NE(row.find("([b],\"a]:p_b_0\")"), std::string::npos) << row;
}
