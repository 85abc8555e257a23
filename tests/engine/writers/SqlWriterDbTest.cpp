// SQL scripts of every write mode, run with the mariadb client into a
// scratch schema of the sandbox: the target table then equals the source
// (CHECKSUM TABLE), quotes, backslashes, line breaks, non-ASCII and NULLs
// included.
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
    std::string cmd = "MYSQL_PWD='" + FServer.password + "' mariadb --protocol=TCP -h '" + FServer.host +
                      "' -P " + std::to_string(FServer.port) + " -u '" + FServer.user +
                      "' --default-character-set=utf8mb4 -N -B";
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

  const std::vector<TColumnDef> cols = {{"id", ftInteger},  {"name", ftString},    {"price", ftBCD},
                                        {"note", ftMemo},   {"born", ftDateTime}, {"flag", ftSmallint},
                                        {"data", ftBlob}};
  struct Mode {
    const char* mode;
    const char* before;  // what the target holds before the script runs
  } modes[] = {
      {"Insert", ""},
      {"Replace", "INSERT INTO %s (id, name, note) VALUES (9, 'old', 'old');"},
      {"Update",
       "INSERT INTO %s (id, name, note) VALUES (1, 'a', 'a'), (2, 'b', 'b'), (3, 'c', 'c');"},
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
    target.DateFormats.Add("born=" + target.DateFormatParser->TranslateFormat("yyyy-mm-dd hh24:mi:ss"));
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
