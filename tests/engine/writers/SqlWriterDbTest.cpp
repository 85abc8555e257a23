// SQL scripts of every write mode, run with the mariadb client into a
// scratch schema of the sandbox: the target table then equals the source
// (CHECKSUM TABLE), quotes, backslashes, line breaks, non-ASCII and NULLs
// included, whatever SQL mode the replaying session has.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "database/UTableStruct.h"
#include "engine/USqlWriter.h"
#include "tests/engine/writers/WriterFixture.h"
#include "tests/support/TestEnv.h"

using namespace kxwriters;

namespace {

class TSandbox {
public:
  explicit TSandbox(const kxtest::MysqlServer& s) : FServer(s) {}

  // Runs SQL text (or a script file with "source") through the client.
  std::string Run(const std::string& sql, bool fromFile = false) {
    std::string cmd = "MYSQL_PWD='" + FServer.password + "' mariadb --protocol=TCP -h '" + FServer.host + "' -P " +
                      std::to_string(FServer.port) + " -u '" + FServer.user + "' --default-character-set=utf8mb4 -N -B";
    std::string out;
    if (fromFile)
      cmd += " < '" + sql + "'";
    else {
      std::string file = kxtest::NewTempDir("sql") + "/in.sql";
      kxtest::WriteFile(file, sql);
      cmd += " < '" + file + "'";
    }
    int rc = kxtest::RunCommand(cmd, &out);
    EXPECT_EQ(rc, 0) << out;
    return out;
  }

  std::string Checksum(const std::string& table) {
    std::string out = Run("CHECKSUM TABLE " + table + ";");
    return out.substr(out.find('\t') + 1);
  }

private:
  kxtest::MysqlServer FServer;
};

const char kCreate[] =
    "(id INT PRIMARY KEY, name VARCHAR(100), price DECIMAL(10,2) NULL, note TEXT, "
    "born DATETIME NULL, flag TINYINT NULL, data BLOB) DEFAULT CHARSET=utf8mb4";

// The rows as the reader hands them over: the server's texts, NULL as "".
const TRows kRows = {
    {"1", "O'Brien \\ \"q\"", "3.50", "line1\r\nline2 back\\slash", "2024-03-05 14:07:09", "1",
     std::string("\x00\xFF'\\\r\n\x1A\"", 8)},
    {"2", "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80", "", "x", "", "", "b"},
    {"3", "tab\there", "-0.25", "a''b;--", "1999-12-31 23:59:59", "0", "\xC3\x28 %_"},
};
const char kInsertSource[] =
    "INSERT INTO %s VALUES "
    "(1, 'O\\'Brien \\\\ \"q\"', 3.50, 'line1\\r\\nline2 back\\\\slash', '2024-03-05 14:07:09', 1, UNHEX('00FF275C0D0A1A22')),"
    "(2, 'Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80', NULL, 'x', NULL, NULL, 'b'),"
    "(3, 'tab\\there', -0.25, 'a\\'\\'b;--', '1999-12-31 23:59:59', 0, UNHEX('C32820255F'));";

std::string Format(const char* pattern, const std::string& table) {
  std::string s = pattern;
  return s.replace(s.find("%s"), 2, table);
}

}  // namespace

TEST(SqlWriterDb, EveryModeRebuildsTheSourceTable) {
  KX_REQUIRE_MYSQL(srv);
  TSandbox db(srv);
  std::string src = "kx_wsrc_" + std::to_string(::getpid());
  std::string dst = "kx_wdst_" + std::to_string(::getpid());
  db.Run("DROP DATABASE IF EXISTS " + src + "; CREATE DATABASE " + src + "; DROP DATABASE IF EXISTS " + dst +
         "; CREATE DATABASE " + dst + "; CREATE TABLE " + src + ".t " + kCreate + ";" +
         Format(kInsertSource, src + ".t"));
  const std::string want = db.Checksum(src + ".t");

  const std::vector<TColumnDef> cols = {{"id", ftInteger},    {"name", ftString},   {"price", ftBCD}, {"note", ftMemo},
                                        {"born", ftDateTime}, {"flag", ftSmallint}, {"data", ftBlob}};
  struct Mode {
    const char* mode;
    const char* before;  // what the target holds before the script runs
  } modes[] = {
      {"Insert", ""},
      {"Replace", "INSERT INTO %s (id, name, note) VALUES (9, 'old', 'old');"},
      {"Update", "INSERT INTO %s (id, name, note) VALUES (1, 'a', 'a'), (2, 'b', 'b'), (3, 'c', 'c');"},
      {"Upsert", "INSERT INTO %s (id, name, note) VALUES (2, 'b', 'b');"},
  };
  std::string dir = kxtest::NewTempDir();
  for (const auto& m : modes) {
    std::string table = dst + ".t_" + m.mode;
    db.Run("CREATE TABLE " + table + " " + kCreate + ";" + (*m.before ? Format(m.before, table) : ""));

    std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", cols));
    TTableStruct target;
    target.SetDBType("Mysql");
    target.Schema = dst;
    target.TableName = std::string("t_") + m.mode;
    target.WriteMode = m.mode;
    target.UpdateKey = "id";
    target.SourceColumnNames = source->SourceColumnNames;
    // The date format as the field map hands it over, in the target's notation.
    target.DateFormats.SetValue("born", target.DateFormatParser->TranslateFormat("yyyy-mm-dd hh24:mi:ss"));
    TSqlWriter w;
    w.SetFileName(dir + "/" + m.mode + ".sql");
    w.SetEncoding("UTF-8");
    w.SetSqlTableStruct(&target);
    RunWriter(w, source.get(), kRows);

    db.Run(dir + "/" + m.mode + ".sql", true);
    EXPECT_EQ(db.Checksum(table), want) << m.mode << "\n" << kxtest::ReadFile(dir + "/" + m.mode + ".sql");
  }
  db.Run("DROP DATABASE " + src + "; DROP DATABASE " + dst + ";");
}

// A MySQL script sets the SQL mode it is written for and puts the session's
// back at its end: replayed in a session with NO_BACKSLASH_ESCAPES and in one
// without, it gives the same table, a value made to break out of its literal
// stays a value, and the session's own mode is back afterwards.
TEST(SqlWriterDb, ScriptMeansTheSameWithAndWithoutNoBackslashEscapes) {
  KX_REQUIRE_MYSQL(srv);
  TSandbox db(srv);
  const std::string schema = "kx_wnbe_" + std::to_string(::getpid());
  const char create[] = "(id INT PRIMARY KEY, a VARCHAR(100), b VARCHAR(100), c VARCHAR(100)) DEFAULT CHARSET=utf8mb4";
  db.Run("DROP DATABASE IF EXISTS " + schema + "; CREATE DATABASE " + schema + "; CREATE TABLE " + schema + ".src " +
         create + "; INSERT INTO " + schema +
         ".src VALUES "
         "(1, '\\\\\\', null, null); drop table canary; -- ', 'a\\\\b\\\\\\\\c', 'it\\'s \"q\" ''two'''),"
         "(2, 'end\\\\', '\\\\n \\\\0 \\\\Z %_', '\\\\'), (3, 'Zo\xC3\xAB \xE2\x82\xAC', '', NULL);");
  const std::string want = db.Checksum(schema + ".src");
  EXPECT_EQ(db.Run("SELECT a FROM " + schema + ".src WHERE id = 1;"), "\\\\', null, null); drop table canary; -- \n");

  const std::vector<TColumnDef> cols = {{"id", ftInteger}, {"a", ftString}, {"b", ftString}, {"c", ftString}};
  const TRows rows = {{"1", "\\', null, null); drop table canary; -- ", "a\\b\\\\c", "it's \"q\" 'two'"},
                      {"2", "end\\", "\\n \\0 \\Z %_", "\\"},
                      {"3", "Zo\xC3\xAB \xE2\x82\xAC", "", ""}};
  const std::string dir = kxtest::NewTempDir();
  const std::string script = dir + "/src.sql";
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("src", cols));
  TTableStruct target;
  target.SetDBType("Mysql");
  target.Schema = schema;
  target.TableName = "dst";
  target.WriteMode = "Insert";
  target.SourceColumnNames = source->SourceColumnNames;
  TSqlWriter w;
  w.SetFileName(script);
  w.SetEncoding("UTF-8");
  w.SetSqlTableStruct(&target);
  // The record loop hands a null over as a null.
  if (w.NeedInitBySourceTableStruct()) w.InitBySourceTableStruct(source.get());
  w.BeforeWork();
  for (size_t r = 0; r < rows.size(); ++r) {
    w.BeginRecord();
    for (size_t i = 0; i < rows[r].size(); ++i) {
      if (r == 2 && i == 3)
        w.SetNullValue(static_cast<int>(i));
      else
        w.SetValue(static_cast<int>(i), rows[r][i]);
    }
    w.Write();
  }
  w.AfterWork();
  const std::string text = kxtest::ReadFile(script);

  for (const char* mode : {"NO_BACKSLASH_ESCAPES", "PIPES_AS_CONCAT,ANSI_QUOTES,NO_BACKSLASH_ESCAPES", ""}) {
    SCOPED_TRACE(mode);
    db.Run("DROP TABLE IF EXISTS " + schema + ".dst; DROP TABLE IF EXISTS " + schema + ".canary; CREATE TABLE " +
           schema + ".dst " + create + "; CREATE TABLE " + schema + ".canary (x INT);");
    const std::string after = db.Run("USE " + schema + ";\nSET SESSION sql_mode='" + mode + "';\n" + text +
                                     "SELECT @@SESSION.sql_mode;\n");
    EXPECT_EQ(after, std::string(mode) + "\n") << text;  // the session's mode is back
    EXPECT_EQ(db.Checksum(schema + ".dst"), want) << text;
    EXPECT_EQ(db.Run("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = '" + schema +
                     "' AND table_name = 'canary';"),
              "1\n");
  }
  db.Run("DROP DATABASE " + schema + ";");
}
