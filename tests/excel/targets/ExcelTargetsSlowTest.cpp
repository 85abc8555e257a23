// Long whole-program runs into existing workbooks: a sheet that holds all
// 1,048,576 rows goes on on the next sheet; a run stopped by SIGTERM before,
// during and after its final write either leaves the previous workbook byte
// for byte (exit 143) or has put the complete new one in place (exit 0); of
// two runs into one workbook at once, the second is refused and changes
// nothing.
#include "tests/excel/targets/TargetsE2eSupport.h"

#include <sys/wait.h>

using namespace kxtargets;

namespace {

class ExcelTargetsSlow : public TTargetsE2e {
protected:
  // Waits until the condition holds or the process has ended; true when it holds.
  static bool WaitFor(const e2e::TProcess& process, const std::function<bool()>& condition) {
    for (int i = 0; i < 60000; ++i) {
      if (condition()) return true;
      siginfo_t info{};
      if (::waitid(P_PID, id_t(process.Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == process.Pid)
        return false;  // ended (and left for WaitKestrix to collect)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // True when the process holds a lock (flock) on the file.
  static bool HoldsLock(int pid, const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      std::istringstream in(line);
      std::string id, kind, advisory, mode, device;
      long owner = 0;
      in >> id >> kind >> advisory >> mode >> owner >> device;
      if (kind == "FLOCK" && owner == pid && EndsStr(":" + std::to_string(st.st_ino), device)) return true;
    }
    return false;
  }

  static ino_t Inode(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

TEST_F(ExcelTargetsSlow, AFullSheetGoesOnOnTheNextSheet) {
  const std::string book = Make("full");
  const std::vector<std::string> before = Facts(book);
  ASSERT_EQ(before,
            (std::vector<std::string>{"sheets: Data(worksheet) After(worksheet)", "view: active Data, first Data"}));
  const std::string full = "1048576 rows, first [\"id\", \"name\"], last [1048575]\n";
  const std::string news = "3 rows, first [\"id\", \"name\"], last [202, \"new \\u00e9\"]\n";
  std::string files;
  for (const std::string saveType : {"Append", "Replace"}) {
    SCOPED_TRACE(saveType);
    const std::string file = FDir + "/" + saveType + ".xlsx";
    std::filesystem::copy_file(book, file);
    const e2e::TRun run = Run("news", file, "Data", saveType);
    ASSERT_EQ(run.Code, 0) << run.Output;
    if (saveType == "Append") {
      EXPECT_EQ(Python("summary '" + file + "' Data"), full);
      EXPECT_EQ(Python("summary '" + file + "' Data_2"), news);
      EXPECT_EQ(Facts(file), (std::vector<std::string>{"sheets: Data(worksheet) Data_2(worksheet) After(worksheet)",
                                                       "view: active Data, first Data"}));
    } else {
      EXPECT_EQ(Python("summary '" + file + "' Data"), news);
      EXPECT_EQ(Facts(file), before);
    }
    files += " '" + file + "'";
  }
  const std::string converted = Python("libreoffice" + files);
  EXPECT_EQ(converted,
            "Append.xlsx Data: 1048576 rows\nAppend.xlsx Data_2: 3 rows\nAppend.xlsx After: 1 rows\n"
            "Replace.xlsx Data: 3 rows\nReplace.xlsx After: 1 rows\n");
}

// SIGTERM while the rows are read, once the new workbook is being written
// beside the target, and once it has taken the target's place.
TEST_F(ExcelTargetsSlow, StopAroundTheFinalWrite) {
  const std::string original = Make("openpyxl", "original.xlsx");
  const std::string file = FDir + "/book.xlsx";
  const std::string complete = std::to_string(4 + kManyRows) + " rows, first [\"id\", \"name\"], last [" +
                               std::to_string(kManyRows) + ", \"row " + std::to_string(kManyRows) + "\"]\n";
  enum TMoment { mReading, mWriting, mInPlace };
  for (const TMoment moment : {mReading, mWriting, mInPlace}) {
    SCOPED_TRACE(moment);
    std::filesystem::remove(file);
    std::filesystem::remove(file + ".bak");
    std::filesystem::copy_file(original, file);
    const std::string previous = kxtest::ReadFile(file);
    const ino_t inode = Inode(file);
    e2e::TProcess process = e2e::StartKestrix(FDir, Arguments("many", file, "Data", "Append"));
    bool met = false;
    switch (moment) {
      case mReading: met = WaitFor(process, [&] { return HoldsLock(process.Pid, file); }); break;
      case mWriting: met = WaitFor(process, [&] { return !Temporaries(FDir).empty(); }); break;
      case mInPlace: met = WaitFor(process, [&] { return Inode(file) != inode; }); break;
    }
    if (met) ::kill(process.Pid, SIGTERM);
    const int code = e2e::WaitKestrix(process);
    const std::string output = kxtest::ReadFile(process.Output);
    EXPECT_TRUE(Temporaries(FDir).empty());
    if (moment == mReading) {
      EXPECT_TRUE(met);
    }
    if (moment == mReading || (moment == mWriting && code != 0)) {
      // Stopped before the new workbook took the target's place: nothing changed.
      EXPECT_EQ(code, 143) << output;
      EXPECT_NE(output.find("Stopped by SIGTERM"), std::string::npos) << output;
      EXPECT_EQ(kxtest::ReadFile(file), previous);
      EXPECT_FALSE(kxtest::FileExists(file + ".bak"));
    } else {
      // In place: the run did its work, and says so.
      EXPECT_EQ(code, 0) << output;
      EXPECT_EQ(Python("summary '" + file + "' Data"), complete);
      EXPECT_EQ(kxtest::ReadFile(file + ".bak"), previous);
    }
  }
}

// Run A appends its sheet; run B, started while A holds the workbook, fails
// with the message of a file held by another program and changes nothing.
TEST_F(ExcelTargetsSlow, TwoRunsIntoOneWorkbookAtOnce) {
  const std::string file = Make("openpyxl");
  const std::vector<std::string> before = Facts(file);
  e2e::TProcess a = e2e::StartKestrix(FDir, Arguments("many", file, "A", "Append", "a"));
  ASSERT_TRUE(WaitFor(a, [&] { return HoldsLock(a.Pid, file); }));
  const e2e::TRun b = e2e::RunKestrix(FDir, Arguments("news", file, "B", "Append", "b"));
  EXPECT_EQ(b.Code, 2) << b.Output;
  EXPECT_NE(b.Output.find("Cannot create file \"" + file + "\". It is open in another program (I/O error 32)"),
            std::string::npos)
      << b.Output;
  EXPECT_EQ(e2e::WaitKestrix(a), 0) << kxtest::ReadFile(a.Output);
  std::vector<std::string> after = before;
  after[0] = "sheets: Before(worksheet) Data(worksheet) After(worksheet) A(worksheet)";
  EXPECT_EQ(Facts(file), after);
  EXPECT_EQ(Python("summary '" + file + "' A"),
            std::to_string(kManyRows + 1) + " rows, first [\"id\", \"name\"], last [" + std::to_string(kManyRows) +
                ", \"row " + std::to_string(kManyRows) + "\"]\n");
  EXPECT_TRUE(Temporaries(FDir).empty());
}

}  // namespace
