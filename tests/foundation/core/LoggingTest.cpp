#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <regex>

#include "foundation/UDebugHelper.h"
#include "foundation/UExceptionStat.h"
#include "foundation/UFileLogAppender.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "platform/rtl/Classes.h"
#include "tests/support/TestEnv.h"

TEST(Logging, FileLineFormatAndLevelFiltering) {
  std::string file = kxtest::NewTempDir() + "/app.log";
  TLogger logger("probe");
  TFileLogAppender appender(file);
  appender.SetLevelInfo();
  logger.AddAppender(&appender);
  logger.Debug("hidden");
  logger.Info("shown");
  logger.Error("bad \xE2\x82\xAC");
  std::string text = kxtest::ReadFile(file);
  std::regex line(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] )");
  TStringList lines;
  lines.SetText(text);
  ASSERT_EQ(lines.Count(), 2) << text;
  EXPECT_TRUE(std::regex_search(lines[0], line));
  EXPECT_EQ(lines[0].substr(26), "[info]\tshown");
  EXPECT_EQ(lines[1].substr(26), "[error]\tbad \xE2\x82\xAC");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(TLogger::FormatLine(static_cast<TLogLevel>(9), "x"), "[debug]\tx");
  EXPECT_EQ(TLogger::FormatLine(llWarn, "x"), "[warn]\tx");
  EXPECT_EQ(TLogger::FormatLine(llFatal, "x"), "[fatal]\tx");

  TFileLogAppender none("");
  logger.AddAppender(&none);
  logger.Error("to nowhere");  // writes nothing, raises nothing

  TFileLogAppender broken(kxtest::NewTempDir() + "/no/such/folder/x.log");
  logger.AddAppender(&broken);
  EXPECT_THROW(logger.Error("fails"), EInOutError);
}

// A log line never carries a control character raw (a NUL of a name, an
// escape sequence for a terminal), and a log file whose name a FIFO, a
// device or a link takes is refused at once: nothing waits for a reader,
// nothing is written to the device or where the link points.
TEST(Logging, ControlCharactersAreShownAndOnlyRegularFilesAreLogFiles) {
  EXPECT_EQ(LogSafeText(std::string("t\0x\x1B[2J\x7F\tend\r\n", 14)), "t\\x00x\\x1B[2J\\x7F\tend\r\n");
  EXPECT_EQ(LogSafeText("plain \xE2\x82\xAC"), "plain \xE2\x82\xAC");
  const std::string dir = kxtest::NewTempDir();
  TFileLogAppender named(dir + "/run.log");
  named.Append(std::string("table a\0b", 9));
  EXPECT_NE(kxtest::ReadFile(dir + "/run.log").find("table a\\x00b\r\n"), std::string::npos);

  const std::string fifo = dir + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TFileLogAppender toFifo(fifo);
  EXPECT_EQ(toFifo.Open(), ENOTSUP);
  EXPECT_EQ(TLogFile::OpenFailureText(fifo, ENOTSUP), "It is a FIFO, not a regular file.");
  try {
    toFifo.Append("line");
    FAIL() << "a FIFO took a log line";
  } catch (const EInOutError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + fifo + "\". It is a FIFO, not a regular file.");
  }
  TFileLogAppender toDevice("/dev/null");
  EXPECT_EQ(toDevice.Open(), ENOTSUP);
  EXPECT_EQ(TLogFile::OpenFailureText("/dev/null", ENOTSUP), "It is a character device, not a regular file.");

  // A link as the log file (the log of a session or of the command line) is
  // never followed: what it points to stays as it was, and a dangling link
  // creates nothing.
  kxtest::WriteFile(dir + "/theirs.txt", "theirs");
  ASSERT_EQ(::symlink((dir + "/theirs.txt").c_str(), (dir + "/linked.log").c_str()), 0);
  ASSERT_EQ(::symlink((dir + "/made.txt").c_str(), (dir + "/dangling.log").c_str()), 0);
  for (const char* name : {"/linked.log", "/dangling.log"}) {
    TFileLogAppender toLink(dir + name);
    EXPECT_EQ(toLink.Open(), ELOOP) << name;
    try {
      toLink.Append("line");
      FAIL() << "a link took a log line: " << name;
    } catch (const EInOutError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot open file \"" + dir + name + "\". It is a symbolic link, not a regular file.");
    }
  }
  EXPECT_EQ(kxtest::ReadFile(dir + "/theirs.txt"), "theirs");
  EXPECT_FALSE(kxtest::FileExists(dir + "/made.txt"));
}

// A run opens its log once: the appender keeps the file open, and each line
// is in the file as soon as it is logged.
TEST(Logging, FileAppenderKeepsItsFileOpenAndEachLineLandsAtOnce) {
  const std::string dir = kxtest::NewTempDir();
  TFileLogAppender appender(dir + "/run.log");
  appender.Append("one");
  EXPECT_EQ(kxtest::ReadFile(dir + "/run.log").size(), 26u + 3 + 2);
  ASSERT_EQ(std::rename((dir + "/run.log").c_str(), (dir + "/moved.log").c_str()), 0);
  appender.Append("two");
  EXPECT_FALSE(kxtest::FileExists(dir + "/run.log"));  // the open file took the line
  TStringList lines;
  lines.SetText(kxtest::ReadFile(dir + "/moved.log"));
  ASSERT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines[1].substr(26), "two");
}

TEST(Logging, RegistryIgnoresCaseAndFreedAppendersAreDetached) {
  EXPECT_EQ(TLog::GetLogger("global"), TLog::Global());
  EXPECT_NE(TLog::GetLogger("cmdline"), TLog::Global());
  auto* memory = new TMemoryLogAppender();
  TLog::GetLogger("cmdline")->AddAppender(memory);
  TLog::GetLogger("CMDLINE")->Info("one");
  EXPECT_EQ(memory->EntryCount(), 1);
  delete memory;
  TLog::GetLogger("cmdline")->Info("after free");  // must not reach the freed appender
  EXPECT_FALSE(TLog::GetLogger("cmdline")->HasAppender(memory));
}

TEST(Logging, MemoryAppenderTrimsOnEvery1001stAppend) {
  TMemoryLogAppender m(1024);
  const std::string line(100 - 24, 'x');  // entry = 23-char time + TAB + 76 = 100 chars
  for (int i = 0; i < 1000; ++i) m.Append(line);
  EXPECT_EQ(m.EntryCount(), 1000);
  m.Append("last");
  std::string text = m.GetText();
  EXPECT_EQ(text.size(), 1024u);
  EXPECT_EQ(text.substr(0, 6), "......");
  EXPECT_EQ(text.substr(text.size() - 6), "last\r\n");
  m.Append("next");  // no check until the next 1001st append
  EXPECT_GT(m.GetText().size(), 1024u);
  TMemoryLogAppender unbounded(0);
  for (int i = 0; i < 1500; ++i) unbounded.Append(line);
  EXPECT_EQ(unbounded.EntryCount(), 1500);
}

TEST(Logging, DebugLogAndErrorStatisticsOnGlobal) {
  TDebugHelper::Clear();
  EXPECT_FALSE(TExceptionStat::HasErrors());  // none before Init
  TExceptionStat::Init();
  std::string reported;
  SetShowExceptionReportProc([&](const std::string& m) { reported = m; });
  TLog::Global()->Info("an info line");
  EXPECT_FALSE(TExceptionStat::HasErrors());
  TLog::Global()->Error("an error line");
  EXPECT_TRUE(TExceptionStat::HasErrors());
  std::string debug = TDebugHelper::GetLog();
  EXPECT_NE(debug.find("[info]\tan info line"), std::string::npos);
  EXPECT_NE(debug.find("[error]\tan error line"), std::string::npos);
  EXPECT_EQ(TExceptionStat::GetText().find("info line"), std::string::npos);
  TExceptionStat::Report("boom");
  EXPECT_EQ(reported, "boom");
  EXPECT_FALSE(TExceptionStat::HasErrors());
  TExceptionStat::Done();
  TLog::Global()->Error("after done");  // the freed statistics are not reached
  EXPECT_FALSE(TExceptionStat::HasErrors());
  SetShowExceptionReportProc(nullptr);
}

TEST(Logging, TwoProcessesAppendToOneFileWithoutMixingLines) {
  std::string file = kxtest::NewTempDir() + "/shared.log";
  std::string child = std::string("'") + KX_LOG_APPEND_CHILD + "' '" + file + "' ";
  std::string both = "(" + child + "A 10000 & " + child + "B 10000 & wait)";
  ASSERT_EQ(kxtest::RunCommand(both), 0);
  TStringList lines;
  lines.SetText(kxtest::ReadFile(file));
  ASSERT_EQ(lines.Count(), 20000);
  int seenA = 0, seenB = 0;
  std::regex shape(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] \[info\]\t([AB]) (\d+) x{60})");
  int nextA = 0, nextB = 0;
  for (const auto& l : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, shape)) << l;
    int n = std::stoi(m[2]);
    if (m[1] == "A") {
      EXPECT_EQ(n, nextA++);
      ++seenA;
    } else {
      EXPECT_EQ(n, nextB++);
      ++seenB;
    }
  }
  EXPECT_EQ(seenA, 10000);
  EXPECT_EQ(seenB, 10000);
}
