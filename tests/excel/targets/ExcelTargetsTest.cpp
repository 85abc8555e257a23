// Excel targets that lose no row: the format and its limits come from what an
// existing target holds, whatever its name; an XLS workbook refuses more sheets
// than it can hold before anything is written; a target is held by one writer
// at a time; files that are no workbook say what they are; a run writes only
// into the folder it opened when it took the target.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "excel/UDirectExcelWriter.h"
#include "excel/XLSSpreadsheet.h"
#include "platform/cfb/CompoundFile.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/TargetLock.h"
#include "tests/excel/support/ExcelTestSupport.h"

using namespace kxexcel;

namespace {

const std::vector<TColumnDef> kColumns = {{"id", ftInteger}, {"name", ftString}};

TRows Records(int from, int count) {
  TRows rows;
  for (int i = from; i < from + count; ++i) rows.push_back({std::to_string(i), "name " + std::to_string(i)});
  return rows;
}

int Export(const std::string& file, const TRows& rows, const std::string& saveType = "Append", int limit = 0,
           const std::string& sheet = "Data") {
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", kColumns));
  TDirectExcelWriter w;
  w.SetFileName(file);
  w.SetSheetName(sheet);
  w.SetRecordLimit(limit);
  w.SetSaveType(saveType);
  return RunWriter(w, source.get(), rows);
}

bool IsZip(const std::string& file) { return kxtest::ReadFile(file).rfind("PK\x03\x04", 0) == 0; }

struct TSheetFacts {
  std::string Name;
  int LastRow;
  double LastId;
};

// The sheets as this program reads the file back: name, last row, the id of the last row.
std::vector<TSheetFacts> ReadBack(const std::string& file) {
  TXLSSpreadsheet book;
  book.SetFilename(file);
  book.Read();
  std::vector<TSheetFacts> sheets;
  for (int i = 0; i < book.GetCount(); ++i) {
    TXLSWorksheet* s = book.GetItems(i);
    s->CalcDimensions();
    const TXLSVariant last = s->GetAsVariant(0, s->GetLastRow());
    sheets.push_back(
        {s->GetName(), s->GetLastRow(), std::holds_alternative<double>(last) ? std::get<double>(last) : -1});
  }
  return sheets;
}

std::string ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

// A name that disagrees with the content: the workbook is written as its
// content says, with that format's sheet capacity, and no row is lost.
TEST(ExcelTargets, FormatAndLimitsComeFromTheContent) {
  const std::string dir = kxtest::NewTempDir();
  // An XLS workbook named ".xlsx": 70,000 records fill its first sheet to the
  // 65,536 rows of an XLS sheet and go on on a second.
  const std::string xls = dir + "/xls.xlsx";
  ASSERT_EQ(Export(dir + "/made.xls", Records(1, 2), "Replace"), 0);
  ASSERT_EQ(::rename((dir + "/made.xls").c_str(), xls.c_str()), 0);
  EXPECT_EQ(Export(xls, Records(3, 70000)), 0);
  EXPECT_FALSE(IsZip(xls));
  auto sheets = ReadBack(xls);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].Name, "Data");
  EXPECT_EQ(sheets[0].LastRow, 65535);
  EXPECT_EQ(sheets[1].Name, "Data_2");
  EXPECT_EQ(sheets[1].LastId, 70002);
  EXPECT_EQ(sheets[0].LastRow + sheets[1].LastRow, 70002);
  // An XLS workbook holds 256 columns, whatever its name: a source of 257 is
  // refused as soon as its columns are known, before it is read.
  const std::string before = kxtest::ReadFile(xls);
  TDirectExcelWriter wide;
  wide.SetFileName(xls);
  wide.SetSaveType("Append");
  TStringList names;
  for (int i = 0; i < 300; ++i) names.Add("c" + std::to_string(i));
  wide.SetFieldNames(names);
  EXPECT_EQ(ErrorOf([&] { wide.BeforeWork(); }).rfind("Field count is more then Xls file max column count 256", 0), 0u);
  std::vector<TColumnDef> columns;
  for (int i = 1; i <= 257; ++i) columns.push_back({"c" + std::to_string(i), ftInteger});
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", columns));
  TDirectExcelWriter wider;
  wider.SetFileName(xls);
  EXPECT_EQ(ErrorOf([&] { wider.InitBySourceTableStruct(source.get()); }),
            "Field count is more then Xls file max column count 256, please try Xlsx (Excel 2007) format.");
  EXPECT_EQ(kxtest::ReadFile(xls), before);

  // An XLSX workbook named ".xls" stays XLSX, and takes more than 65,536 rows on a sheet.
  const std::string xlsx = dir + "/xlsx.xls";
  ASSERT_EQ(Export(dir + "/made.xlsx", Records(1, 2), "Replace"), 0);
  ASSERT_EQ(::rename((dir + "/made.xlsx").c_str(), xlsx.c_str()), 0);
  EXPECT_EQ(Export(xlsx, Records(3, 70000)), 0);
  EXPECT_TRUE(IsZip(xlsx));
  sheets = ReadBack(xlsx);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].LastRow, 70002);
  EXPECT_EQ(sheets[0].LastId, 70002);
  EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{"xls.xlsx", "xlsx.xls"}));
}

// 5,000 sheets of one record each: past the 4,112 sheets that the sheet-tab
// record of an XLS workbook lists, the records fail and nothing is written.
TEST(ExcelTargets, XlsWorkbookOfMoreSheetsThanItHoldsIsRefused) {
  const std::string dir = kxtest::NewTempDir();
  const std::string file = dir + "/many.xls";
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", kColumns));
  TDirectExcelWriter w;
  w.SetFileName(file);
  w.SetSheetName("S");
  w.SetRecordLimit(2);
  w.InitBySourceTableStruct(source.get());
  w.BeforeWork();
  int failed = 0;
  std::string first;
  for (const auto& row : Records(1, 5000)) {
    try {
      w.BeginRecord();
      for (size_t i = 0; i < row.size(); ++i) w.SetValue(int(i), row[i]);
      w.Write();
    } catch (const std::exception& e) {
      if (failed++ == 0) first = e.what();
    }
  }
  EXPECT_EQ(failed, 5000 - 4112);
  EXPECT_EQ(first, "An XLS workbook holds at most 4112 sheets: \"" + file +
                       "\" would need more. Raise the records per sheet, or write an XLSX workbook.");
  EXPECT_EQ(ErrorOf([&] { w.AfterWork(); }), first);
  EXPECT_TRUE(kxtest::FolderEntries(dir).empty());

  // The workbook component refuses such a workbook too, before writing.
  TXLSSpreadsheet book;
  book.SetVersion(xvExcel97);
  book.SetFilename(file);
  book.InsertSheets(1, 4112);
  EXPECT_EQ(ErrorOf([&] { book.Write(); }), "An XLS workbook holds at most 4112 sheets; this one has 4113");
  EXPECT_TRUE(kxtest::FolderEntries(dir).empty());
  // 4,112 sheets are written whole.
  book.DeleteSheets(0, 1);
  book.Write();
  TXLSSpreadsheet back;
  back.SetFilename(file);
  back.Read();
  EXPECT_EQ(back.GetCount(), 4112);
}

// A target is written by one run at a time, also one that does not exist
// yet: a second writer of the same workbook fails with the message of a file
// held by another program, before it reads or writes anything; once the first
// is done, the next one goes on from what the first wrote.
TEST(ExcelTargets, ASecondWriterOfTheTargetIsRefused) {
  for (const bool exists : {true, false})
    for (const char* ext : {"xlsx", "xls"}) {
      SCOPED_TRACE(exists ? "existing" : "new");
      const std::string dir = kxtest::NewTempDir();
      const std::string file = dir + "/book." + ext;
      if (exists) {
        ASSERT_EQ(Export(file, Records(1, 2), "Replace"), 0);
      }
      const std::string held = "Cannot create file \"" + file + "\". It is open in another program (I/O error 32)";
      std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", kColumns));
      TDirectExcelWriter first;
      first.SetFileName(file);
      first.SetSheetName("A");
      first.SetSaveType("Append");
      first.CheckTarget();
      first.InitBySourceTableStruct(source.get());
      first.BeforeWork();
      TDirectExcelWriter second;
      second.SetFileName(file);
      second.SetSheetName("B");
      second.SetSaveType("Append");
      second.InitBySourceTableStruct(source.get());
      EXPECT_EQ(ErrorOf([&] { second.CheckTarget(); }), held) << ext;
      EXPECT_EQ(ErrorOf([&] { second.BeforeWork(); }), held) << ext;
      first.BeginRecord();
      first.SetValue(0, "7");
      first.Write();
      first.AfterWork();
      EXPECT_EQ(ErrorOf([&] { second.BeforeWork(); }), "no error") << ext;
      second.AfterWork();
      std::vector<std::string> sheets;
      for (const auto& s : ReadBack(file)) sheets.push_back(s.Name);
      EXPECT_EQ(sheets, (exists ? std::vector<std::string>{"Data", "A", "B"} : std::vector<std::string>{"A", "B"}))
          << ext;
      if (!exists) {
        EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{"book." + std::string(ext)});
        continue;
      }

      // Held by another program: a lock on the file, or beside it LibreOffice's
      // lock file or Microsoft Office's owner file.
      const int fd = ::open(file.c_str(), O_RDONLY);
      ASSERT_EQ(::flock(fd, LOCK_EX), 0);
      EXPECT_EQ(ErrorOf([&] { Export(file, Records(1, 1)); }), held) << ext;
      ::close(fd);
      for (const std::string& office : {dir + "/.~lock.book." + ext + "#", dir + "/~$book." + ext}) {
        kxtest::WriteFile(office, "someone");
        EXPECT_EQ(ErrorOf([&] { Export(file, Records(1, 1)); }), held) << office;
        ::unlink(office.c_str());
      }
    }
}

namespace {

// Bytes this process has read through system calls so far.
long long ReadChars() {
  const std::string io = kxtest::ReadFile("/proc/self/io");
  const size_t at = io.find("rchar: ");
  return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
}

// True when another open file description can take the lock on the file.
bool Lockable(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) ::close(fd);
  return free;
}

}  // namespace

// An existing workbook is read when the target is checked (before the source
// sends anything), and the run goes on with what the check read instead of
// reading the file a second time; a file that changed in between is read as
// it is then. The check holds the target until the run lets it go.
TEST(ExcelTargets, TheRunGoesOnWithTheWorkbookTheCheckRead) {
  const std::string dir = kxtest::NewTempDir();
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", kColumns));
  for (const char* ext : {"xlsx", "xls"}) {
    SCOPED_TRACE(ext);
    const std::string file = dir + "/book." + ext;
    ASSERT_EQ(Export(file, Records(1, 20000), "Replace"), 0);
    const long long size = static_cast<long long>(kxtest::ReadFile(file).size());
    TDirectExcelWriter w;
    w.SetFileName(file);
    w.SetSheetName("Data");
    w.SetSaveType("Append");
    long long start = ReadChars();
    w.CheckTarget();
    EXPECT_GE(ReadChars() - start, size);
    EXPECT_FALSE(Lockable(file));
    w.InitBySourceTableStruct(source.get());
    start = ReadChars();
    w.BeforeWork();
    EXPECT_LT(ReadChars() - start, size / 10);
    RunWriter(w, nullptr, Records(20001, 1));
    auto sheets = ReadBack(file);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].LastRow, 20001);
    EXPECT_EQ(sheets[0].LastId, 20001);

    // A sheet whose stored area reaches below its last value (formatted blank
    // rows): the check and the run both start below that area.
    {
      const std::string blank = kxtest::NewTempDir() + "/blank." + ext;
      TXLSSpreadsheet book;
      book.SetFilename(blank);
      book.SetVersion(std::string(ext) == "xlsx" ? xvExcel2007 : xvExcel97);
      TXLSWorksheet* data = book.GetItems(0);
      data->SetName("Data");
      for (int row = 0; row < 3; ++row) data->SetAsFloat(0, row, row + 1);
      data->Cells()->StoreBlank(0, 9, 0);
      data->Cells()->FirstRow = 0;
      data->Cells()->LastRow = 9;
      data->Cells()->FirstCol = 0;
      data->Cells()->LastCol = 0;
      book.Write();
      TDirectExcelWriter w;
      w.SetFileName(blank);
      w.SetSheetName("Data");
      w.SetSaveType("Append");
      w.CheckTarget();
      w.InitBySourceTableStruct(source.get());
      RunWriter(w, nullptr, Records(11, 1));
      const auto back = ReadBack(blank);
      ASSERT_EQ(back.size(), 1u);
      EXPECT_EQ(back[0].LastRow, 10);
      EXPECT_EQ(back[0].LastId, 11);
    }

    // Written by another writer after the check: the run appends to what is there then.
    TDirectExcelWriter late;
    late.SetFileName(file);
    late.SetSheetName("Data");
    late.SetSaveType("Append");
    late.CheckTarget();
    late.ReleaseCheckedTarget();
    EXPECT_TRUE(Lockable(file));
    ASSERT_EQ(Export(file, Records(1, 5), "Replace"), 0);
    late.InitBySourceTableStruct(source.get());
    RunWriter(late, nullptr, Records(6, 1));
    sheets = ReadBack(file);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].LastRow, 6);
    EXPECT_EQ(sheets[0].LastId, 6);

    // With no sheet named, the sheet is named after the source's table once
    // it is known: after the check, so the run reads an XLSX workbook for it
    // (the check read other sheets); an XLS workbook is read whole, once.
    ASSERT_EQ(Export(file, Records(1, 5), "Replace", 0, "t"), 0);
    TDirectExcelWriter unnamed;
    unnamed.SetFileName(file);
    unnamed.SetSaveType("Append");
    unnamed.CheckTarget();
    unnamed.InitBySourceTableStruct(source.get());
    start = ReadChars();
    RunWriter(unnamed, nullptr, Records(6, 1));
    const long long reread = ReadChars() - start;
    if (std::string(ext) == "xls")
      EXPECT_LT(reread, 512);
    else
      EXPECT_GT(reread, 512);
    sheets = ReadBack(file);
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[1].Name, "t");
    EXPECT_EQ(sheets[1].LastRow, 6);
    EXPECT_EQ(sheets[1].LastId, 6);

    // A check that fails holds nothing. The sheet is full at 7 records a
    // sheet, so the run would start on the rollover sheet "Data_2", which an
    // XLS workbook of 4,112 sheets has no room for.
    TDirectExcelWriter rollover;
    rollover.SetFileName(file);
    rollover.SetSheetName("Data");
    rollover.SetSaveType("Append");
    rollover.SetRecordLimit(7);
    if (std::string(ext) == "xls") {
      TXLSSpreadsheet full;
      full.SetFilename(file);
      full.Read();
      full.InsertSheets(1, 4112 - full.GetCount());
      full.Write();
      EXPECT_EQ(ErrorOf([&] { rollover.CheckTarget(); }),
                "An XLS workbook holds at most 4112 sheets: \"" + file +
                    "\" would need more. Raise the records per sheet, or write an XLSX workbook.");
      EXPECT_TRUE(Lockable(file));
    }
  }
  EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{"book.xls", "book.xlsx"}));
}

// A file that is no workbook is refused with what it is, and left as it was.
TEST(ExcelTargets, FilesThatAreNoWorkbookSayWhatTheyAre) {
  const std::string dir = kxtest::NewTempDir();
  struct Case {
    std::string Stream;
    std::string Says;
  } cases[] = {
      {"EncryptedPackage",
       "The file is an encrypted XLSX workbook (it is protected by a password to open), which "
       "can not be read"},
      {"WordDocument", "The file is a Word document, not an Excel workbook"},
      {"Other", "The file is a compound document without a workbook stream, not an Excel workbook"},
  };
  for (const auto& c : cases) {
    for (const char* ext : {"xlsx", "xls"}) {
      const std::string file = dir + "/" + c.Stream + "." + ext;
      TCompoundFileWriter cfb;
      if (c.Stream == "EncryptedPackage") cfb.AddStream("EncryptionInfo", std::string(64, '\x04'));
      cfb.AddStream(c.Stream, std::string(5000, 'x'));
      cfb.SaveToFile(file);
      const std::string before = kxtest::ReadFile(file);
      EXPECT_EQ(ErrorOf([&] { Export(file, Records(1, 1)); }), "Can not read \"" + file + "\": " + c.Says) << file;
      EXPECT_EQ(kxtest::ReadFile(file), before);
    }
  }
  EXPECT_EQ(kxtest::FolderEntries(dir).size(), 6u);
}

// The target's folder moved away while a run goes on, and a link to another
// folder (holding a workbook of the name) or a new empty folder put at its
// path: after the check, during the rows, or between any two calls of the
// commit, for a workbook appended to (kept as the backup) and a new one, XLSX
// and XLS. The folder now at the path gets nothing, and the run fails saying
// so, the folder it opened as it was (no temporary file, no lock file, the
// workbook read untouched); only a swap while the commit removes what the
// backup already holds finds the new workbook in place there.
TEST(ExcelTargets, ARunWritesOnlyIntoTheFolderItOpened) {
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", kColumns));
  for (const char* ext : {"xlsx", "xls"})
    for (const bool previous : {true, false})
      for (const std::string put : {"a link", "a new folder"})
        for (int n = -2;; n = n == -1 ? 1 : n + 1) {
          // n: -2 after the check, -1 during the rows, else at that call of the commit.
          const std::string what = std::string(ext) + (previous ? " appended to, " : " new, ") + put + " at " +
                                   (n == -2   ? "the check"
                                    : n == -1 ? "the rows"
                                              : "call " + std::to_string(n));
          SCOPED_TRACE(what);
          const std::string dir = kxtest::NewTempDir(), swap = dir + "/swap", moved = dir + "/swap.old",
                            other = dir + "/elsewhere", name = std::string("report.") + ext, file = swap + "/" + name;
          ASSERT_EQ(Export(other + "/" + name, Records(100, 2), "Replace"), 0);
          ::mkdir(swap.c_str(), 0700);
          if (previous) {
            ASSERT_EQ(Export(file, Records(1, 3), "Replace"), 0);
          }
          const std::string before = previous ? kxtest::ReadFile(file) : "",
                            theirs = kxtest::ReadFile(other + "/" + name);
          const auto swapFolder = [&] {
            ASSERT_EQ(::rename(swap.c_str(), moved.c_str()), 0);
            if (put == "a link")
              ASSERT_EQ(::symlink(other.c_str(), swap.c_str()), 0);
            else
              ASSERT_EQ(::mkdir(swap.c_str(), 0700), 0);
          };
          int calls = 0;
          std::string at = "the run", error = "no error";
          {
            TDirectExcelWriter w;
            w.SetFileName(file);
            w.SetSheetName("Data");
            w.SetSaveType("Append");
            if (previous) w.BackupTargetFile(false);
            error = ErrorOf([&] {
              w.CheckTarget();
              // The target is taken: from here on the folder is the run's.
              SetFileStepHook([&](const char* step) {
                if (n >= 0 && ++calls == n) {
                  at = step;
                  swapFolder();
                }
              });
              w.InitBySourceTableStruct(source.get());
              if (n == -2) swapFolder();
              w.BeforeWork();
              for (int i = 4; i < 10; ++i) {
                if (i == 7 && n == -1) swapFolder();
                w.BeginRecord();
                w.SetValue(0, std::to_string(i));
                w.SetValue(1, "row " + std::to_string(i));
                w.Write();
              }
              w.AfterWork();
            });
            SetFileStepHook(nullptr);
          }
          if (n > calls) break;  // the commit had no call left to swap at
          // The folder at the path got nothing.
          if (put == "a link") {
            EXPECT_EQ(kxtest::FolderEntries(other), std::vector<std::string>{name});
            EXPECT_TRUE(kxtest::ReadFile(other + "/" + name) == theirs);
          } else {
            EXPECT_EQ(kxtest::FolderEntries(swap), std::vector<std::string>{});
          }
          // The folder the run opened: as it was, or with the new workbook and
          // the one it appended to as its backup.
          const bool written = error == "no error";
          std::vector<std::string> expected;
          if (previous || written) expected.push_back(name);
          if (previous && written) expected.push_back(name + ".bak");
          EXPECT_EQ(kxtest::FolderEntries(moved), expected);
          if (written) {
            EXPECT_EQ(at, "unlink");
            EXPECT_EQ(ReadBack(moved + "/" + name).back().LastId, 9);
            if (previous) {
              EXPECT_TRUE(kxtest::ReadFile(moved + "/" + name + ".bak") == before);
            }
          } else {
            EXPECT_EQ(error, FolderMovedText(file));
            if (previous) {
              EXPECT_TRUE(kxtest::ReadFile(moved + "/" + name) == before);
            }
          }
        }
}

// A link to a workbook elsewhere, or another file, put at the target's name
// after the check: at the lock's open or at the read's (counted by the open
// seam), for XLSX and XLS, appended to or replaced, with and without a
// backup. The run fails naming the target, having read nothing through it:
// the linked workbook is unchanged and its rows reach no file, and the folder
// holds what was put there and nothing of the run's. Put there before the
// rows begin, a link fails the run the same way, and another file is what
// the run goes on from.
TEST(ExcelTargets, ALinkOrAnotherFilePutAtTheNameAfterTheCheckIsNeverReadThrough) {
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", kColumns));
  for (const char* ext : {"xlsx", "xls"})
    for (const std::string saveType : {"Append", "Replace"})
      for (const bool backup : {true, false})
        for (const std::string put : {"a link", "another file"})
          for (int n = 0;; ++n) {
            // n: the open at which the name changes hands; 0 before the rows.
            SCOPED_TRACE(std::string(ext) + " " + saveType + (backup ? " with backup, " : ", ") + put + " at " +
                         (n == 0 ? "the rows" : "open " + std::to_string(n)));
            const std::string dir = kxtest::NewTempDir(), name = std::string("out.") + ext,
                              secret = kxtest::NewTempDir() + "/secret." + ext, file = dir + "/" + name;
            ASSERT_EQ(Export(secret, Records(100, 2), "Replace"), 0);
            ASSERT_EQ(Export(file, Records(1, 3), "Replace"), 0);
            ASSERT_EQ(Export(dir + "/.theirs", Records(50, 4), "Replace"), 0);
            const std::string secretBytes = kxtest::ReadFile(secret), theirs = kxtest::ReadFile(dir + "/.theirs");
            const auto swap = [&] {
              if (put == "a link") {
                ::unlink((dir + "/.theirs").c_str());
                ASSERT_EQ(::symlink(secret.c_str(), (dir + "/.theirs").c_str()), 0);
              }
              ASSERT_EQ(::rename((dir + "/.theirs").c_str(), file.c_str()), 0);
            };
            int opens = 0;
            std::string error = "no error";
            {
              TDirectExcelWriter w;
              w.SetFileName(file);
              w.SetSheetName("Data");
              w.SetSaveType(saveType);
              if (backup) w.BackupTargetFile(false);
              SetTargetOpenHook([&](const char* step) {
                if (std::string(step) != "check" && ++opens == n) swap();
              });
              error = ErrorOf([&] {
                w.CheckTarget();
                w.InitBySourceTableStruct(source.get());
                if (n == 0) swap();
                RunWriter(w, nullptr, Records(4, 2));
              });
              SetTargetOpenHook(nullptr);
            }
            if (n > opens) break;  // no open left to change the name at
            EXPECT_TRUE(kxtest::ReadFile(secret) == secretBytes);
            struct stat at {};
            ASSERT_EQ(::lstat(file.c_str(), &at), 0);
            if (put == "another file" && n == 0) {
              EXPECT_EQ(error, "no error");
              const auto back = ReadBack(file);
              ASSERT_FALSE(back.empty());
              EXPECT_EQ(back.back().LastId, 5);
              EXPECT_EQ(back.back().LastRow, saveType == "Append" ? 6 : 2);
              continue;
            }
            EXPECT_EQ(error, TargetReplacedText(file));
            EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{name});
            if (put == "a link") {
              EXPECT_TRUE(S_ISLNK(at.st_mode));
            } else {
              EXPECT_TRUE(kxtest::ReadFile(file) == theirs);
            }
          }
}

// Another program saves the workbook an append goes on from after the run read
// it, in place or by a rename: while the rows are written, or at any call of
// the commit. The target holds that program's save afterwards whatever the
// moment: the run failed saying so (nothing of it left behind, no backup
// made), or its own workbook had taken the name before the save came.
TEST(ExcelTargets, AWorkbookAnotherProgramSavesAfterTheReadIsNeverReplacedUnseen) {
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", kColumns));
  for (const char* ext : {"xlsx", "xls"})
    for (const std::string how : {"in place", "by a rename"})
      for (int n = 0;; ++n) {
        // n: the call of the commit at which the other program saves; 0 during the rows.
        SCOPED_TRACE(std::string(ext) + " saved " + how + " at " + (n == 0 ? "the rows" : "call " + std::to_string(n)));
        const std::string dir = kxtest::NewTempDir(), name = std::string("out.") + ext, file = dir + "/" + name;
        ASSERT_EQ(Export(file, Records(1, 3), "Replace"), 0);
        const std::string mine = kxtest::NewTempDir() + "/theirs." + ext;
        ASSERT_EQ(Export(mine, Records(50, 4), "Replace"), 0);
        const std::string theirs = kxtest::ReadFile(mine);
        const auto save = [&] {
          if (how == "in place") {
            kxtest::WriteFile(file, theirs);
          } else {
            kxtest::WriteFile(dir + "/.saving", theirs);
            ASSERT_EQ(::rename((dir + "/.saving").c_str(), file.c_str()), 0);
          }
        };
        int calls = 0;
        std::string at = "the rows", error = "no error";
        {
          TDirectExcelWriter w;
          w.SetFileName(file);
          w.SetSheetName("Data");
          w.SetSaveType("Append");
          w.BackupTargetFile(false);
          error = ErrorOf([&] {
            w.CheckTarget();
            w.InitBySourceTableStruct(source.get());
            w.BeforeWork();
            for (int i = 4; i < 8; ++i) {
              if (i == 6 && n == 0) save();
              w.BeginRecord();
              w.SetValue(0, std::to_string(i));
              w.SetValue(1, "row " + std::to_string(i));
              w.Write();
            }
            SetFileStepHook([&](const char* step) {
              if (++calls == n) {
                at = step;
                save();
              }
            });
            w.AfterWork();
          });
          SetFileStepHook(nullptr);
        }
        if (n > calls) break;  // the commit had no call left to save at
        EXPECT_TRUE(kxtest::ReadFile(file) == theirs);
        if (error == "no error") {
          EXPECT_EQ(at, "unlink");  // after the new workbook took the name
          continue;
        }
        EXPECT_EQ(error, "The workbook \"" + file +
                             "\" changed while the run went on: another program saved it after the run had read it, "
                             "so nothing was written and it is left as that program saved it.");
        EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{name});
      }
}

// What a run killed between making and unlinking its row spool left (where
// nameless files cannot be made) goes with the next workbook written there:
// only the user's empty spools, nothing else of a like name.
TEST(ExcelTargets, ASpoolAKilledRunLeftGoesWithTheNextWorkbook) {
  const std::string dir = kxtest::NewTempDir();
  kxtest::WriteFile(dir + "/.kestrix-rows-a1B2c3", "");
  kxtest::WriteFile(dir + "/.kestrix-rows-d4E5f6", "rows");
  kxtest::WriteFile(dir + "/.kestrix-rows-short", "");
  ASSERT_EQ(Export(dir + "/out.xlsx", Records(1, 3), "Replace"), 0);
  EXPECT_EQ(kxtest::FolderEntries(dir),
            (std::vector<std::string>{".kestrix-rows-d4E5f6", ".kestrix-rows-short", "out.xlsx"}));
}

// An append to a workbook (kept as the backup) killed at any step of its
// commit, on a local disk and on a FUSE file system without the renames that
// swap or never replace, with hard links and without: the next append ends
// well, its rows after what the target holds (the previous workbook, or the
// killed run's where its workbook had taken the name), the workbook before
// it its backup, nothing else left. What the killed run left goes before the
// workbook is read, so that its going is no change of the workbook read.
TEST(ExcelTargets, AnAppendAfterAKillInTheCommitEndsWell) {
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", kColumns));
  const auto append = [&](const std::string& file, const TRows& rows) {
    TDirectExcelWriter w;
    w.SetFileName(file);
    w.SetSheetName("Data");
    w.SetSaveType("Append");
    w.BackupTargetFile(false);
    w.CheckTarget();
    return RunWriter(w, source.get(), rows);
  };
  const auto check = [&](const std::string& base, const std::string& fs) {
    int folders = 0;
    for (const char* ext : {"xlsx", "xls"})
      for (int n = 1;; ++n) {
        SCOPED_TRACE(std::string(ext) + " on " + fs + ", killed at call " + std::to_string(n));
        const std::string dir = base + "/" + std::to_string(++folders), name = std::string("k.") + ext,
                          file = dir + "/" + name;
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(Export(file, Records(1, 3), "Replace"), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
          int calls = 0;
          SetFileStepHook([&](const char*) {
            if (++calls == n) ::raise(SIGKILL);
          });
          try {
            append(file, Records(4, 2));
          } catch (...) {
            ::_exit(1);
          }
          ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const bool killed = WIFSIGNALED(status);
        if (!killed) {
          EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // FUSE lets go of a killed process's files a moment after it ended.
        kxtest::WaitUntil([&] {
          const auto names = kxtest::FolderEntries(dir);
          return std::none_of(names.begin(), names.end(),
                              [](const std::string& n) { return n.rfind(".fuse_hidden", 0) == 0; });
        });
        const int held = ReadBack(file).back().LastRow;  // 3, or 5 where the killed run's workbook took the name
        EXPECT_TRUE(held == 3 || held == 5) << held;
        EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(append(file, Records(10, 2)), 0); }), "no error");
        const auto back = ReadBack(file);
        ASSERT_FALSE(back.empty());
        EXPECT_EQ(back.back().LastRow, held + 2);
        EXPECT_EQ(back.back().LastId, 11);
        EXPECT_EQ(ReadBack(file + ".bak").back().LastRow, held);
        EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{name, name + ".bak"}));
        if (!killed) break;
      }
  };
  check(kxtest::NewTempDir(), "a local disk");
  for (const bool links : {true, false}) {
    const std::string dir = kxtest::NewTempDir();
    ::mkdir((dir + "/store").c_str(), 0700);
    ::mkdir((dir + "/mount").c_str(), 0700);
    if (kxtest::RunCommand("cd '" + dir + "' && (/usr/bin/python3 '" KX_PASSTHROUGH_FS_PY "' store mount" +
                           (links ? "" : " --no-links") +
                           " >fs.log 2>&1 &) && for i in $(seq 100); do mountpoint -q mount && exit 0; sleep 0.1;"
                           " done; exit 1") != 0)
      GTEST_SKIP() << "no FUSE file system can be mounted here: " << kxtest::ReadFile(dir + "/fs.log");
    struct TUnmount {
      std::string Mount;
      ~TUnmount() { kxtest::RunCommand("fusermount -u '" + Mount + "' 2>/dev/null"); }
    } unmount{dir + "/mount"};
    check(dir + "/mount", links ? "FUSE" : "FUSE without hard links");
  }
}
