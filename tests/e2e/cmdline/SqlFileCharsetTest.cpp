// The SQL file runner (sql=) hands the server a script's bytes as the mariadb
// client does: the script's own SET NAMES (else the connection's utf8mb4)
// says what they mean, and its statements are told apart in that character
// set. Scripts in cp1251, sjis, gbk, big5, latin1 and UTF-8, with and
// without their own SET NAMES, leave the table `mariadb < FILE` leaves, byte
// for byte, the client started in the script's character set (it splits a
// script in its own, whatever the script sets); one the runner can not split
// is refused before any statement.
#include <gtest/gtest.h>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

// Writes the scripts: each one's text in its encoding, with its SET NAMES
// (".set.sql") and without (".sql"). The texts hold characters whose second
// byte is that of "\" or "`" (表, ソ and 能 in sjis, 乗, 乣 and 俓 in gbk,
// 許, 功 and 蓋 in big5), one at the end of a literal, and one in a quoted
// name.
const char kScripts[] = R"py(import sys
texts = {
    "cp1251": ("cp1251", "cp1251", "жизнь Ђ"),
    "sjis": ("shift_jis", "sjis", "表示ソ能"),
    "gbk": ("gbk", "gbk", "乗乣俓"),
    "big5": ("big5", "big5", "許功蓋"),
    "latin1": ("cp1252", "latin1", "Müller € Œ"),
    "utf8": ("utf-8", "utf8mb4", "жизнь 表示ソ 😀"),
}
for name, (codec, charset, text) in texts.items():
    body = ("INSERT INTO t (id, nu) VALUES (1, '%s');\n"
            "INSERT INTO t (id, nu) VALUES (2, 'it\\'s %s'), (3,\r\n'%s\n%s');\n"
            "INSERT INTO t (id, nu) SELECT 4, `x%s` FROM (SELECT '%s' AS `x%s`) d;\n"
            % (text, text, text[-1], text[0], text[1], text[-1], text[1]))
    for suffix, script in ((".sql", body), (".set.sql", "SET NAMES %s;\n%s" % (charset, body))):
        with open(name + suffix, "wb") as f:
            f.write(script.encode(codec))
with open("utf8.bom.sql", "wb") as f:
    f.write(b"\xef\xbb\xbf" + ("SET NAMES utf8mb4;\nINSERT INTO t (id, nu) VALUES (1, '%s');\n"
                               % texts["utf8"][2]).encode("utf-8"))
)py";

class SqlFileCharset : public e2e::TUnattendedRun {
protected:
  void SetUp() override {
    TUnattendedRun::SetUp();
    if (IsSkipped()) return;
    FOurs = FSchema + "_k";
    FClients = FSchema + "_m";
    kxtest::WriteFile(FDir + "/scripts.py", kScripts);
    std::string out;
    ASSERT_EQ(0, kxtest::RunCommand("cd " + e2e::ShellQuote(FDir) + " && /usr/bin/python3 scripts.py 2>&1", &out))
        << out;
  }
  void TearDown() override {
    if (!FOurs.empty())
      e2e::RunSql(FServer, "DROP DATABASE IF EXISTS `" + FOurs + "`; DROP DATABASE IF EXISTS `" + FClients + "`;");
    TUnattendedRun::TearDown();
  }

  // Both databases hold an empty table t.
  void FreshTables() const {
    std::string sql;
    for (const std::string& db : {FOurs, FClients})
      sql += "DROP DATABASE IF EXISTS `" + db + "`; CREATE DATABASE `" + db + "`; CREATE TABLE `" + db +
             "`.t (id INT PRIMARY KEY, nu VARCHAR(60) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin);\n";
    e2e::RunSql(FServer, sql);
  }

  // "id:HEX(nu)" per row of the database's table.
  std::string Rows(const std::string& db) const {
    return e2e::RunSql(FServer, "SELECT CONCAT(id, ':', HEX(nu)) FROM `" + db + "`.t ORDER BY id;");
  }

  // The mariadb client on the clients' database, in the character set
  // given; its exit status.
  int Client(const std::string& script, const std::string& charset, std::string& out) const {
    return kxtest::RunCommand("MYSQL_PWD=" + e2e::ShellQuote(FServer.password) +
                                  " mariadb --no-defaults --protocol=TCP -h " + e2e::ShellQuote(FServer.host) + " -P " +
                                  std::to_string(FServer.port) + " -u " + e2e::ShellQuote(FServer.user) +
                                  " --default-character-set=" + charset + " " + FClients + " < " +
                                  e2e::ShellQuote(FDir + "/" + script) + " 2>&1",
                              &out);
  }

  e2e::TRun Ours(const std::string& script) const {
    auto args = Logon();
    args.back() = "mysql_database=" + FOurs;
    args.insert(args.begin(), {"sql=" + script, "logfile=" + script + ".log"});
    return e2e::RunKestrix(FDir, args);
  }

  std::string FOurs, FClients;
};

// The UTF-8 digits of a text, upper case.
std::string Hex(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : text) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

}  // namespace

TEST_F(SqlFileCharset, EachScriptLeavesTheTableTheMariadbClientLeaves) {
  const struct {
    const char* name;
    const char* charset;
    const char* text;  // what the rows hold where the script names its character set
  } encodings[] = {
      {"cp1251", "cp1251", "жизнь Ђ"}, {"sjis", "sjis", "表示ソ能"},       {"gbk", "gbk", "乗乣俓"},
      {"big5", "big5", "許功蓋"},      {"latin1", "latin1", "Müller € Œ"}, {"utf8", "utf8mb4", "жизнь 表示ソ 😀"},
  };
  for (const auto& e : encodings) {
    for (const std::string& script : {std::string(e.name) + ".set.sql", std::string(e.name) + ".sql"}) {
      SCOPED_TRACE(script);
      FreshTables();
      std::string out;
      const bool named = script.find(".set.") != std::string::npos;
      const int client = Client(script, named ? e.charset : "utf8mb4", out);
      const e2e::TRun run = Ours(script);
      // Where the client fails (bytes that are no utf8mb4), so does the run.
      EXPECT_EQ(client == 0 ? 0 : 2, run.Code) << out << "\n" << run.Output;
      EXPECT_EQ(Rows(FClients), Rows(FOurs)) << out;
      if (!named) continue;
      // Named, the character set gives every character.
      const std::string text = e.text;
      EXPECT_EQ(0, client) << out;
      const std::string rows = Rows(FOurs);
      EXPECT_EQ(0u, rows.rfind("1:" + Hex(text) + "\n2:" + Hex("it's " + text) + "\n", 0)) << rows;
    }
  }
  // A UTF-8 byte-order mark is no part of the first statement.
  FreshTables();
  std::string out;
  ASSERT_EQ(0, Client("utf8.bom.sql", "utf8mb4", out)) << out;
  EXPECT_EQ(0, Ours("utf8.bom.sql").Code);
  EXPECT_EQ("1:" + Hex("жизнь 表示ソ 😀") + "\n", Rows(FOurs));
  EXPECT_EQ(Rows(FClients), Rows(FOurs));
}

// A script whose bytes that are no ASCII come under a character set the
// runner can not foresee is refused before any statement runs; one whose
// character set a prepared statement changes, which no SET statement of the
// script shows, stops before the first statement that would be read wrongly,
// as the server reports the change.
TEST_F(SqlFileCharset, AScriptThatCanNotBeSplitIsRefusedBeforeItsStatementsRun) {
  kxtest::WriteFile(FDir + "/default.sql",
                    "INSERT INTO t VALUES (1, 'first');\nSET NAMES DEFAULT;\nINSERT INTO t VALUES (2, 'caf\xE9');\n");
  kxtest::WriteFile(FDir + "/prepared.sql",
                    "INSERT INTO t VALUES (1, 'first');\nPREPARE s FROM 'SET NAMES sjis';\nEXECUTE s;\n"
                    "INSERT INTO t VALUES (2, '\x95\x5C');\n");
  const struct {
    const char* script;
    std::string message, rows;
  } cases[] = {
      {"default.sql",
       "sql file: default.sql is not run: line 3 holds bytes that are no ASCII, to be read in the client character "
       "set that the statement on line 2 sets in a way the script runner can not foresee (\"SET NAMES DEFAULT\"): "
       "where its statements end can not be told.",
       ""},
      {"prepared.sql",
       "exception: The statement on line 4 was not run: the script was split for the client character set "
       "\"utf8mb4\" there, and the server reads it in \"sjis\", which an earlier statement set in a way the script "
       "runner can not foresee.",
       "1:" + Hex("first") + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    FreshTables();
    const e2e::TRun run = Ours(c.script);
    EXPECT_EQ(2, run.Code) << run.Output;
    EXPECT_TRUE(ToldOnStderr(run.Output, c.message)) << run.Output;
    EXPECT_EQ(c.rows, Rows(FOurs));
  }
}
