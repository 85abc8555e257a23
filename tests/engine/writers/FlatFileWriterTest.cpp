// The flat-file layer: encodings and marks, date macros, backups, atomic
// replacement of the target and the "I/O error 32" of a held target.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <memory>

#include "engine/UTxtWriter.h"
#include "tests/engine/writers/WriterFixture.h"
#include "tests/support/TestEnv.h"

using namespace kxwriters;
using kxtest::ReadFile;

namespace {

// A plain writer: no quote, values as they stand, one column.
std::unique_ptr<TTxtWriter> PlainWriter(const std::string& file, const std::string& encoding) {
  auto w = std::make_unique<TTxtWriter>();
  w->SetFileName(file);
  w->SetEncoding(encoding);
  return w;
}

void WriteOne(const std::string& file, const std::string& encoding, const std::string& value) {
  auto w = PlainWriter(file, encoding);
  std::unique_ptr<TTableStruct> ts(MakeSourceStruct("t", {{"v", ftString}}));
  RunWriter(*w, ts.get(), {{value}});
}

}  // namespace

TEST(FlatFileWriter, EncodingsWriteTheirMarksAndCodeUnits) {
  // a, e-acute, euro sign, G clef (outside the BMP), then the line end.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
  struct Case {
    const char* encoding;
    const char* bytes;
  } cases[] = {
      {"UTF-8", "61 C3 A9 E2 82 AC F0 9D 84 9E 0D 0A"},
      {"UTF-8 + BOM", "EF BB BF 61 C3 A9 E2 82 AC F0 9D 84 9E 0D 0A"},
      {"Unicode", "FF FE 61 00 E9 00 AC 20 34 D8 1E DD 0D 00 0A 00"},
      {"Unicode Big Endian", "FE FF 00 61 00 E9 20 AC D8 34 DD 1E 00 0D 00 0A"},
      {"ANSI", "61 E9 80 3F 0D 0A"},
      {"", "61 00 E9 00 AC 20 34 D8 1E DD 0D 00 0A 00"},
  };
  std::string dir = kxtest::NewTempDir();
  for (const auto& c : cases) {
    std::string file = dir + "/out.txt";
    WriteOne(file, c.encoding, text);
    EXPECT_EQ(Hex(ReadFile(file)), c.bytes) << "encoding '" << c.encoding << "'";
  }
}

TEST(FlatFileWriter, AnsiReplacesWhatWindows1252CannotHoldAndBadBytes) {
  std::string dir = kxtest::NewTempDir();
  std::string file = dir + "/out.txt";
  // Cyrillic, a quote mark of 1252 (U+201C), a broken sequence, a lone continuation byte.
  WriteOne(file, "ANSI", "\xD0\x96x\xE2\x80\x9Cy\xE2\x82z\x80");
  EXPECT_EQ(ReadFile(file), "?x\x93y?z?\r\n");
  // Long runs cross the buffer boundary without losing characters.
  std::string big;
  for (int i = 0; i < 40000; ++i) big += "\xC3\xA9\xD0\x96";
  WriteOne(file, "ANSI", big);
  std::string want;
  for (int i = 0; i < 40000; ++i) want += "\xE9?";
  EXPECT_EQ(ReadFile(file), want + "\r\n");
}

TEST(FlatFileWriter, NothingWrittenLeavesOnlyTheMark) {
  std::string dir = kxtest::NewTempDir();
  for (auto [enc, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"ANSI", ""}, {"UTF-8", ""}, {"UTF-8 + BOM", "EF BB BF"}, {"Unicode", "FF FE"}}) {
    std::string file = dir + "/empty.txt";
    auto w = PlainWriter(file, enc);
    std::unique_ptr<TTableStruct> ts(MakeSourceStruct("t", {{"v", ftString}}));
    RunWriter(*w, ts.get(), {});
    EXPECT_EQ(Hex(ReadFile(file)), bytes) << enc;
  }
}

TEST(FlatFileWriter, SecondRunKeepsTheFirstAsBackupAndThirdReplacesIt) {
  std::string dir = kxtest::NewTempDir();
  std::string file = dir + "/sub/deeper/out.csv";  // missing folders are made
  WriteOne(file, "UTF-8", "first");
  EXPECT_FALSE(kxtest::FileExists(file + ".bak"));
  WriteOne(file, "UTF-8", "second");
  EXPECT_EQ(ReadFile(file + ".bak"), "first\r\n");
  WriteOne(file, "UTF-8", "third");
  EXPECT_EQ(ReadFile(file), "third\r\n");
  EXPECT_EQ(ReadFile(file + ".bak"), "second\r\n");
  EXPECT_EQ(kxtest::FolderEntries(dir + "/sub/deeper"), (std::vector<std::string>{"out.csv", "out.csv.bak"}));
}

TEST(FlatFileWriter, DateMacrosExpandOnceWhenTheNameIsSet) {
  TTxtWriter w;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char ymd[16];
  std::strftime(ymd, sizeof ymd, "%Y%m%d", &tm);
  w.SetFileName("/x/orders_#yyyy##mm##dd#.csv");
  // (a run across midnight would see the next day; the test is not run then)
  EXPECT_EQ(w.GetFileName(), std::string("/x/orders_") + ymd + ".csv");
  w.SetFileName("/x/orders_#YYYY##MM##DD#.csv");
  EXPECT_EQ(w.GetFileName(), std::string("/x/orders_") + ymd + ".csv");
  EXPECT_EQ(w.GetRawFileName(), "/x/orders_#YYYY##MM##DD#.csv");
  w.SetFileName("/x/plain.csv");
  EXPECT_EQ(w.GetFileName(), "/x/plain.csv");
  EXPECT_EQ(w.GetDescription(), "To File: /x/plain.csv");
}

TEST(FlatFileWriter, HeldTargetFailsNamingItAndStaysIntact) {
  std::string dir = kxtest::NewTempDir();
  std::string file = dir + "/held.csv";
  kxtest::WriteFile(file, "old\r\n");
  std::unique_ptr<TTableStruct> ts(MakeSourceStruct("t", {{"v", ftString}}));

  auto expectHeld = [&](const char* what) {
    auto w = PlainWriter(file, "UTF-8");
    w->InitBySourceTableStruct(ts.get());
    try {
      w->BeforeWork();
      ADD_FAILURE() << what << ": no error";
    } catch (const EInOutError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot create file \"" + file + "\". It is open in another program (I/O error 32)")
          << what;
      EXPECT_EQ(e.ErrorCode, 32) << what;
    }
    EXPECT_EQ(ReadFile(file), "old\r\n") << what;
  };

  {  // another program holds a lock on the file
    int fd = ::open(file.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    expectHeld("flock");
    ::close(fd);
  }
  {  // an office program has the file open
    kxtest::WriteFile(dir + "/.~lock.held.csv#", ",user,host,01.01.2026 10:00,user;");
    expectHeld("lock file");
    ::unlink((dir + "/.~lock.held.csv#").c_str());
  }
  // A second writer of a target that a running export holds fails as well.
  auto first = PlainWriter(file, "UTF-8");
  first->InitBySourceTableStruct(ts.get());
  first->BeforeWork();
  expectHeld("second writer");
  first->AfterWork();
  EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{"held.csv", "held.csv.bak"}));
}

TEST(FlatFileWriter, FailureInTheMiddleLeavesThePreviousTarget) {
  std::string dir = kxtest::NewTempDir();
  std::string file = dir + "/out.csv";
  kxtest::WriteFile(file, "previous\r\n");
  std::unique_ptr<TTableStruct> ts(MakeSourceStruct("t", {{"v", ftString}}));
  {
    auto w = PlainWriter(file, "UTF-8");
    w->InitBySourceTableStruct(ts.get());
    w->BeforeWork();
    std::string big(200000, 'x');  // past the buffer: the temporary file holds data
    w->BeginRecord();
    w->SetValue(0, big);
    w->Write();
    EXPECT_EQ(ReadFile(file), "previous\r\n");  // nothing shows before the end
    // the run fails here: the writer goes without AfterWork
  }
  EXPECT_EQ(ReadFile(file), "previous\r\n");
  EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{"out.csv"});
}

TEST(FlatFileWriter, UncreatableTargetReportsTheSystemError) {
  std::string dir = kxtest::NewTempDir();
  kxtest::WriteFile(dir + "/plainfile", "x");
  auto w = PlainWriter(dir + "/plainfile/out.csv", "UTF-8");
  w->SetDelimiterText(",");
  try {
    w->BeforeWork();
    FAIL() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + dir + "/plainfile/out.csv\". Not a directory");
  }
  // The check before a run says the same, and leaves nothing behind.
  try {
    w->CheckTarget();
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + dir + "/plainfile/out.csv\". Not a directory");
  }
  auto fine = PlainWriter(dir + "/new/sub/out.csv", "utf-8 + bom");
  // No delimiter would run the values together: refused before the target is touched.
  try {
    fine->CheckTarget();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "The key \"DestDelimiter\" is empty: a delimited text file needs a delimiter (a "
              "character or text, \"TAB\" or \"WHITESPACE\").");
  }
  // Nor a delimiter that is the quote: every value would read as one field.
  for (const char* same : {"\"", "'", "||"}) {
    fine->SetDelimiter(same);
    fine->SetQuote(same);
    try {
      fine->CheckTarget();
      FAIL() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "The keys \"DestDelimiter\" and \"DestQuotedBy\" hold the same text (" +
                                           std::string(same) +
                                           "): a delimited text file needs a delimiter other than its quote "
                                           "character.");
    }
  }
  fine->SetDelimiter("TAB");
  fine->CheckTarget();
  EXPECT_EQ(fine->GetEncoding(), "UTF-8 + BOM");
  EXPECT_FALSE(DirectoryExists(dir + "/new"));  // made when the target is written
  // A folder of the target's name is never moved aside.
  ::mkdir((dir + "/isfolder").c_str(), 0777);
  auto f = PlainWriter(dir + "/isfolder", "UTF-8");
  EXPECT_THROW(f->BeforeWork(), EInOutError);
  EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{"isfolder", "plainfile"}));
}

// A write that fails part way (here: the file size limit of the process) must
// fail every later record and the end of the run, so that the file with a gap
// never replaces the previous target. Runs in a child process because of the
// limit.
// The backup's place taken by a folder while the run goes on: the run
// fails at its end, saying so, and the previous target stays.
TEST(FlatFileWriter, ABackupThatCannotBeMadeKeepsThePreviousTarget) {
  const std::string dir = kxtest::NewTempDir();
  const std::string file = dir + "/out.csv";
  kxtest::WriteFile(file, "previous\r\n");
  std::unique_ptr<TTableStruct> ts(MakeSourceStruct("t", {{"v", ftString}}));
  auto w = PlainWriter(file, "UTF-8");
  w->InitBySourceTableStruct(ts.get());
  w->BeforeWork();
  w->BeginRecord();
  w->SetValue(0, "new");
  w->Write();
  ASSERT_EQ(::mkdir((file + ".bak").c_str(), 0755), 0);
  kxtest::WriteFile(file + ".bak/inside", "theirs");
  try {
    w->AfterWork();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + file + ".bak\" (the backup of \"out.csv\"). ", 0),
              0u)
        << e.what();
  }
  w.reset();
  EXPECT_EQ(ReadFile(file), "previous\r\n");
  EXPECT_EQ(ReadFile(file + ".bak/inside"), "theirs");
  EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{"out.csv", "out.csv.bak"}));
}

TEST(FlatFileWriter, FailedWriteFailsTheRestAndKeepsThePreviousTarget) {
  std::string dir = kxtest::NewTempDir();
  std::string file = dir + "/out.csv";
  kxtest::WriteFile(file, "previous\r\n");
  std::unique_ptr<TTableStruct> ts(MakeSourceStruct("t", {{"v", ftString}}));
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {200000, 200000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int failures = 0, laterSuccesses = 0;
    bool endFailed = false;
    try {
      auto w = PlainWriter(file, "UTF-8");
      w->InitBySourceTableStruct(ts.get());
      w->BeforeWork();
      std::string row(1000, 'x');
      for (int i = 0; i < 2000; ++i) {
        try {
          w->BeginRecord();
          w->SetValue(0, row);
          w->Write();
          if (failures > 0) ++laterSuccesses;
        } catch (const EInOutError&) {
          ++failures;
        }
      }
      // The limit goes before the end, as when space is freed during a run.
      limit = {RLIM_INFINITY, RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      try {
        w->AfterWork();
      } catch (const EInOutError&) {
        endFailed = true;
      }
    } catch (...) {
      ::_exit(10);
    }
    // Every record after the first failure fails too: none is counted as
    // written while its bytes are lost.
    ::_exit(failures > 0 && laterSuccesses == 0 && endFailed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(file), "previous\r\n");
  EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{"out.csv"});
}
