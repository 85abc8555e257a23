// The command line of the Kestrix executable: logon, the SQL file run, missing
// and invalid files, parameter names and the exit codes of each outcome.
#include <gtest/gtest.h>

#include "platform/rtl/StrUtils.h"
#include "tests/e2e/cmdline/E2eSupport.h"

using e2e::LogLines;
using e2e::RunKestrix;

namespace {

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class CommandLine : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (kxtest::TestMysql()) e2e::LoadDemo();
  }
};

}  // namespace

// Without parameters the program opens its window; with no display to open
// it on, it says how to run an export instead.
TEST_F(CommandLine, WithoutParametersOrDisplaySaysHowToRunAnExport) {
  const auto run = RunKestrix(kxtest::NewTempDir(), {});
  EXPECT_EQ(1, run.Code);
  EXPECT_TRUE(
      StartsStr("No display to open a window on (DISPLAY is not set). Give parameters for a run without "
                "a window, for example: session=<session file> logfile=<log file>",
                run.Output))
      << run.Output;
  EXPECT_EQ(1, std::count(run.Output.begin(), run.Output.end(), '\n')) << run.Output;
}

TEST_F(CommandLine, LogonFailuresEndWithOne) {
  KX_REQUIRE_MYSQL(server);
  const std::string dir = kxtest::NewTempDir();
  kxtest::WriteFile(dir + "/plain.uld", "[Unload]\r\nConvertType=TableToSelectFile\r\n");

  // A wrong password: the server's refusal, the password nowhere in the log.
  auto run = RunKestrix(dir, With({"session=plain.uld", "logfile=wrong.log"}, e2e::Logon(server, "not-the-Pw9")));
  EXPECT_EQ(1, run.Code) << run.Output;
  auto lines = LogLines(dir + "/wrong.log");
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(StartsStr("[error]\tCan not via cmd login database kestrix_demo. Access denied for user", lines[0]))
      << lines[0];
  EXPECT_EQ(std::string::npos, kxtest::ReadFile(dir + "/wrong.log").find("not-the-Pw9"));
  EXPECT_TRUE(EndsStr("\r\n", kxtest::ReadFile(dir + "/wrong.log")));  // the last line ends as every line does

  // No logon parameters and no "SourceDB" section in the session file.
  run = RunKestrix(dir, {"session=plain.uld", "logfile=none.log"});
  EXPECT_EQ(1, run.Code) << run.Output;
  EXPECT_EQ(std::vector<std::string>{"[error]\tCan not logon Source DB, no cmd params, no ini values."},
            LogLines(dir + "/none.log"));
}

TEST_F(CommandLine, MissingAndInvalidFilesEndWithTwo) {
  KX_REQUIRE_MYSQL(server);
  const std::string dir = kxtest::NewTempDir();
  kxtest::WriteFile(dir + "/notes.txt", "[Unload]\r\n");
  const struct {
    std::string parameter, error;
  } cases[] = {
      {"session=gone.uld", "[error]\tsession file: gone.uld not exists."},
      {"session=notes.txt", "[error]\tinvalid session file: notes.txt"},
      {"workspace=gone.txt", "[error]\tworkspace file: gone.txt not exists."},
  };
  for (const auto& c : cases) {
    const auto run = RunKestrix(dir, With({c.parameter, "logfile=run.log"}, e2e::Logon(server)));
    EXPECT_EQ(2, run.Code) << c.parameter << run.Output;
    const auto lines = LogLines(dir + "/run.log");
    ASSERT_FALSE(lines.empty()) << c.parameter;
    EXPECT_EQ(c.error, lines.back());
    kxtest::RunCommand("rm -f " + e2e::ShellQuote(dir + "/run.log"));
  }
}

TEST_F(CommandLine, SqlFileRunsAndLogsItsNameAndSizeNotItsText) {
  KX_REQUIRE_MYSQL(server);
  const std::string dir = kxtest::NewTempDir();
  const std::string script =
      "DROP TABLE IF EXISTS kestrix_demo.e2e_sql;\r\n"
      "CREATE TABLE kestrix_demo.e2e_sql (id INT, secret VARCHAR(64));\r\n"
      "INSERT INTO kestrix_demo.e2e_sql VALUES (1, PASSWORD('Hidden-Literal-1'));\r\n";
  kxtest::WriteFile(dir + "/setup.sql", script);
  auto run = RunKestrix(dir, With({"sql=setup.sql", "logfile=sql.log"}, e2e::Logon(server)));
  EXPECT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ((std::vector<std::string>{"[info]\tstart execute sql.",
                                      "[info]\tsql file: setup.sql, " + std::to_string(script.size()) + " bytes",
                                      "[info]\tend execute sql."}),
            LogLines(dir + "/sql.log"));
  EXPECT_EQ(std::string::npos, kxtest::ReadFile(dir + "/sql.log").find("Hidden-Literal-1"));
  std::string count;
  kxtest::RunCommand("MYSQL_PWD=" + e2e::ShellQuote(server.password) + " mariadb --no-defaults -N -h " + server.host +
                         " -P " + std::to_string(server.port) + " -u " + server.user +
                         " -e 'SELECT COUNT(*) FROM kestrix_demo.e2e_sql'",
                     &count);
  EXPECT_EQ("1\n", count);

  // A failing statement and a missing file: the error, the end line, exit 2.
  kxtest::WriteFile(dir + "/bad.sql", "SELECT * FROM kestrix_demo.no_such_table;\n");
  const struct {
    std::string file, error;
  } failures[] = {
      {"bad.sql", "[error]\texception: Table 'kestrix_demo.no_such_table' doesn't exist"},
      {"gone.sql", "[error]\texception: Cannot open file"},
  };
  for (const auto& f : failures) {
    const std::string log = f.file + ".log";
    run = RunKestrix(dir, With({"sql=" + f.file, "logfile=" + log}, e2e::Logon(server)));
    EXPECT_EQ(2, run.Code) << f.file << run.Output;
    const auto lines = LogLines(dir + "/" + log);
    ASSERT_GE(lines.size(), 3u) << f.file;
    EXPECT_EQ("[info]\tstart execute sql.", lines.front());
    EXPECT_TRUE(StartsStr(f.error, lines[lines.size() - 2])) << lines[lines.size() - 2];
    EXPECT_EQ("[info]\tend execute sql.", lines.back());
  }
}

TEST_F(CommandLine, ParameterNamesIgnoreCaseAndTheFirstCounts) {
  KX_REQUIRE_MYSQL(server);
  const std::string dir = kxtest::NewTempDir();
  kxtest::WriteFile(dir + "/one.sql", "SELECT 1;\n");
  // "SQL" is found as "sql" and its first value counts; so does "LogFile".
  const auto run = RunKestrix(
      dir, With({"SQL=one.sql", "sql=gone.sql", "LogFile=first.log", "logfile=second.log", "source_SQL= "},
                e2e::Logon(server)));
  EXPECT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ(3u, LogLines(dir + "/first.log").size());
  EXPECT_FALSE(kxtest::FileExists(dir + "/second.log"));
}

// A settings store that cannot be created (its folder's place is taken by a
// file) costs the run one message: the SQL file runs all the same.
TEST_F(CommandLine, AStoreThatCannotBeCreatedCostsTheRunOneMessage) {
  KX_REQUIRE_MYSQL(server);
  const std::string dir = kxtest::NewTempDir();
  kxtest::WriteFile(dir + "/plain-file", "");
  kxtest::WriteFile(dir + "/one.sql", "SELECT 1;\n");
  const auto run = RunKestrix(dir, With({"sql=one.sql", "logfile=start.log"}, e2e::Logon(server)),
                              "XDG_CONFIG_HOME=" + e2e::ShellQuote(dir + "/plain-file") + " ");
  EXPECT_EQ(0, run.Code) << run.Output;
  EXPECT_EQ("Kestrix: The settings were not stored: Cannot create \"" + dir + "/plain-file/Quorvell\"\n", run.Output);
  EXPECT_EQ("[info]\tend execute sql.", LogLines(dir + "/start.log").back());
}
