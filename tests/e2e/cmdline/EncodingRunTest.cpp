// Session files that name the encoding "ANSI" (Windows-1252): text that the
// code page holds is written byte for byte as it always was; text that it
// cannot hold is never lost silently: the run names each column and how many
// of its values lost characters, on stderr and in the log, and ends with 2.
#include <gtest/gtest.h>

#include "tests/e2e/cmdline/E2eSupport.h"

namespace {

std::string QuerySession(const std::string& sql, const std::string& file) {
  return "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\nSourceStoreType=\n"
         "SourceSchema=kestrix_demo\nSql=" +
         sql + "\nDestFile=" + file +
         "\nEncoding=ANSI\nDestDelimiter=,\nDestQuotedBy=\"\nDestQuotedNumber=0\nDestHeader=-1\nDestTrailing=0\n"
         "DestReplaceCRLF=-1\nLoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\nLogFile=\n";
}

std::vector<std::string> Args(const std::string& session, const std::string& log, const kxtest::MysqlServer& server) {
  auto args = e2e::Logon(server);
  args.insert(args.begin(), {"session=" + session, "logfile=" + log});
  return args;
}

}  // namespace

TEST(EncodingRun, AnsiWritesTheSameBytesAndCountsWhatItCannotHold) {
  KX_REQUIRE_MYSQL(server);
  e2e::LoadDemo();
  const std::string dir = kxtest::NewTempDir();

  // Spanish, Swedish and French names: every character has its Windows-1252 byte.
  kxtest::WriteFile(
      dir + "/fits.uld",
      QuerySession("SELECT id, name, notes FROM customers WHERE country IN ('ES', 'SE', 'FR') ORDER BY id",
                   "fits.csv"));
  auto run = e2e::RunKestrix(dir, Args("fits.uld", "fits.log", server));
  EXPECT_EQ(0, run.Code) << run.Output << kxtest::ReadFile(dir + "/fits.log");
  EXPECT_EQ(kxtest::ReadFile(dir + "/fits.csv"),
            "\"id\",\"name\",\"notes\"\r\n"
            "2,\"Jos\xE9 N\xFA\xF1"
            "ez\",\"L\xEDnea uno L\xEDnea dos\"\r\n"
            "3,\"Zo\xEB \xC5ngstr\xF6m\",\"\"\r\n"
            "6,\"\xC9mile Zola\",\"Tab\there; semicolon; end\"\r\n");
  EXPECT_EQ(run.Output, "");

  // Every customer: a Japanese name and note, a Greek letter in a name.
  kxtest::WriteFile(dir + "/all.uld", QuerySession("SELECT id, name, notes FROM customers ORDER BY id", "all.csv"));
  run = e2e::RunKestrix(dir, Args("all.uld", "all.log", server));
  EXPECT_EQ(2, run.Code) << run.Output;
  const std::string how = " lost characters that the encoding \"ANSI\" cannot hold (written as \"?\") in \"all.csv\".";
  const std::vector<std::string> lost = {"2 values of the column \"name\"" + how,
                                         "1 value of the column \"notes\"" + how};
  EXPECT_EQ(run.Output, "Kestrix: " + lost[0] + "\nKestrix: " + lost[1] + "\n");
  auto lines = e2e::LogLines(dir + "/all.log");
  ASSERT_GE(lines.size(), 7u);
  lines.erase(lines.begin(), lines.end() - 7);
  lines[4] = lines[4].substr(0, lines[4].find("    Elapsed"));
  EXPECT_EQ(lines,
            (std::vector<std::string>{lost[0], lost[1], "From Query: SELECT id, name, notes FROM customers ORDER BY id",
                                      "To File: all.csv", "8 records", "Total Convert Records: 8", "End Convert"}));
  const std::string csv = kxtest::ReadFile(dir + "/all.csv");
  EXPECT_NE(csv.find("4,\"?? ??\",\"????????\"\r\n"), std::string::npos) << csv;
}
