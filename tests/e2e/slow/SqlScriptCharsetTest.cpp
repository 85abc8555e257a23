// SQL scripts for MySQL written in each encoding that the `mariadb` client
// can read (ANSI, UTF-8, UTF-8 + BOM) say the character set of their bytes,
// so the plain client (no --default-character-set, under a UTF-8 and under
// the C locale) loads them into a server of the test's own whose default
// character set is latin1 (one that also imposes it on every connection) and
// into the sandbox, whose default is utf8mb4: each copy has the source
// table's CHECKSUM TABLE. Kestrix's own script runner (sql=) loads them too.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/e2e/cmdline/E2eSupport.h"

namespace {

// Every column names its character set, so both servers make the same table.
const char kColumns[] =
    "(id INT NOT NULL PRIMARY KEY, name VARCHAR(100) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL, "
    "note TEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL, "
    "l VARCHAR(50) CHARACTER SET latin1 COLLATE latin1_bin NULL) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";

// Texts of every script, and texts that Windows-1252 cannot hold.
const char kRows1252[] =
    "(1, 'Jos\xC3\xA9 N\xC3\xBA\xC3\xB1"
    "ez', 'L\xC3\xADnea uno\\r\\nL\xC3\xADnea dos', 'M\xC3\xBCller'),"
    "(2, '\xE2\x80\x9CSmart\xE2\x80\x9D \xE2\x80\x93 \xE2\x82\xAC 5', 'back\\\\slash \\'q\\' \"dq\"', "
    "'\xC5\x92uvre \xE2\x82\xAC'),"
    "(3, 'Zo\xC3\xAB', NULL, '')";
const char kRowsOther[] =
    ",(4, '\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E', "
    "'\xE3\x82\xAE\xE3\x83\x95\xE3\x83\x88\xE5\x8C\x85\xE8\xA3\x85\\r\\n\xE3\x81\x8A\xE9\xA1\x98\xE3\x81\x84', "
    "'\xC3\x85ngstr\xC3\xB6m'),"
    "(5, '\xCE\xA9mega \xCE\x96\xCF\x89\xCE\xAE \xF0\x9F\x98\x80', '\xCE\x8C\xCF\x87\xCE\xB9', NULL)";

class SqlScriptCharset : public ::testing::Test {
protected:
  void TearDown() override {
    if (!FServerDir.empty())
      kxtest::RunCommand(e2e::ShellQuote(std::string(KX_SOURCE_DIR) + "/scripts/mariadb-sandbox") + " stop " +
                         e2e::ShellQuote(FServerDir));
  }

  // The plain client on a server and schema, under a locale.
  static std::string Client(const kxtest::MysqlServer& s, const std::string& locale, const std::string& schema) {
    return "LC_ALL=" + locale + " MYSQL_PWD=" + e2e::ShellQuote(s.password) +
           " mariadb --no-defaults --protocol=TCP -h " + e2e::ShellQuote(s.host) + " -P " + std::to_string(s.port) +
           " -u " + e2e::ShellQuote(s.user) + " " + schema;
  }

  // Runs SQL (UTF-8 text) on the server with the client set to utf8mb4; its output.
  static std::string Sql(const kxtest::MysqlServer& s, const std::string& sql) {
    const std::string file = kxtest::NewTempDir("sql") + "/in.sql";
    kxtest::WriteFile(file, sql);
    std::string out;
    EXPECT_EQ(0,
              kxtest::RunCommand(
                  Client(s, "C.UTF-8", "--default-character-set=utf8mb4 -N -B") + " < " + e2e::ShellQuote(file), &out))
        << out << "\n"
        << sql;
    return out;
  }

  static std::string Checksum(const kxtest::MysqlServer& s, const std::string& table) {
    const std::string out = Sql(s, "CHECKSUM TABLE " + table + ";");
    return out.substr(out.find('\t') + 1);
  }

  std::string FServerDir;
};

}  // namespace

TEST_F(SqlScriptCharset, EachEncodingLoadsWithThePlainClientIntoLatin1AndUtf8mb4Servers) {
  KX_REQUIRE_MYSQL(main);
  // The test's own server: latin1 by default, and imposed on every connection
  // whatever character set the client asks for.
  FServerDir = kxtest::NewTempDir("latin1-server");
  std::string output;
  ASSERT_EQ(0, kxtest::RunCommand("KESTRIX_SANDBOX_SERVER_ARGS='--character-set-server=latin1 "
                                  "--collation-server=latin1_swedish_ci --skip-character-set-client-handshake' " +
                                      e2e::ShellQuote(std::string(KX_SOURCE_DIR) + "/scripts/mariadb-sandbox") +
                                      " start " + e2e::ShellQuote(FServerDir),
                                  &output))
      << output;
  kxtest::MysqlServer latin1 = main;
  latin1.port = std::stoi(kxtest::ReadFile(FServerDir + "/port"));
  ASSERT_EQ(Sql(latin1, "SELECT @@character_set_server;"), "latin1\n");
  ASSERT_EQ(Sql(main, "SELECT @@character_set_server;"), "utf8mb4\n");

  const std::string src = "kx_cssrc_" + std::to_string(::getpid());
  const std::string dst = "kx_csdst_" + std::to_string(::getpid());
  Sql(main, "DROP DATABASE IF EXISTS " + src + "; CREATE DATABASE " + src + "; CREATE TABLE " + src + ".t1252 " +
                kColumns + "; CREATE TABLE " + src + ".tall " + kColumns + "; INSERT INTO " + src + ".t1252 VALUES " +
                kRows1252 + "; INSERT INTO " + src + ".tall VALUES " + kRows1252 + kRowsOther + ";");

  const struct {
    const char* encoding;
    const char* table;
    const char* bytes;  // how the script begins
  } scripts[] = {
      {"ANSI", "t1252", "SET @OLD_CHARACTER_SET_CLIENT"},
      {"UTF-8", "tall", "SET @OLD_CHARACTER_SET_CLIENT"},
      {"UTF-8 + BOM", "tall", "\xEF\xBB\xBFSET @OLD_CHARACTER_SET_CLIENT"},
  };
  const std::string dir = kxtest::NewTempDir();
  for (const auto& s : scripts) {
    SCOPED_TRACE(s.encoding);
    const std::string name = std::string(s.table) + (s.bytes[0] == '\xEF' ? "_bom" : "");
    const std::string script = dir + "/" + name + ".sql";
    kxtest::WriteFile(dir + "/" + name + ".uld",
                      std::string("[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Sql\n"
                                  "SourceStoreType=\nSourceSchema=") +
                          src + "\nSourceTable=" + s.table + "\nDestFile=" + script + "\nEncoding=" + s.encoding +
                          "\nDestDBType=MySQL\nDestSchema=" + dst + "\nDestTable=" + s.table +
                          "\nDestMode=Insert\nDestUpdateKey=\n"
                          "LoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\nLogFile=\n");
    auto args = e2e::Logon(main);
    args.back() = "mysql_database=" + src;
    args.insert(args.begin(), {"session=" + name + ".uld", "logfile=" + name + ".log"});
    const auto run = e2e::RunKestrix(dir, args);
    ASSERT_EQ(0, run.Code) << run.Output << kxtest::ReadFile(dir + "/" + name + ".log");
    const std::string text = kxtest::ReadFile(script);
    EXPECT_EQ(text.rfind(s.bytes, 0), 0u) << text;
    const std::string want = Checksum(main, src + "." + s.table);

    for (const kxtest::MysqlServer* server : std::vector<const kxtest::MysqlServer*>{&latin1, &main}) {
      const std::string where = server == &main ? "utf8mb4 server" : "latin1 server";
      const auto fresh = [&] {
        Sql(*server, "DROP DATABASE IF EXISTS " + dst + "; CREATE DATABASE " + dst + "; CREATE TABLE " + dst + "." +
                         s.table + " " + kColumns + ";");
      };
      for (const char* locale : {"C.UTF-8", "C"}) {
        fresh();
        std::string out;
        EXPECT_EQ(0, kxtest::RunCommand(Client(*server, locale, dst) + " < " + e2e::ShellQuote(script), &out))
            << where << " " << locale << out;
        EXPECT_EQ(Checksum(*server, dst + "." + s.table), want) << where << " " << locale << "\n" << text;
      }
      // The program's own script runner hands the server the file's bytes, which its SET NAMES names.
      fresh();
      auto sqlArgs = e2e::Logon(*server);
      sqlArgs.back() = "mysql_database=" + dst;
      sqlArgs.insert(sqlArgs.begin(), {"sql=" + script, "logfile=" + name + "_sql.log"});
      const auto replay = e2e::RunKestrix(dir, sqlArgs);
      EXPECT_EQ(0, replay.Code) << where << replay.Output << kxtest::ReadFile(dir + "/" + name + "_sql.log");
      EXPECT_EQ(Checksum(*server, dst + "." + s.table), want) << where << " sql=";
    }
  }
  Sql(main, "DROP DATABASE IF EXISTS " + src + "; DROP DATABASE IF EXISTS " + dst + ";");
}
