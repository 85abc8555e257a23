// Tables whose names differ only in letter case (MariaDB on Linux keeps them
// apart): a run of several tables exports each one's own rows, into its own
// file and under its own sheet name, whatever the order they are named in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

// Adds three tables to the test schema whose names differ only in letter case. Their ids and names
// differ, so the output shows whose rows landed where.
class CaseNamedTables : public e2e::TUnattendedRun {
protected:
  void SetUp() override {
    e2e::TUnattendedRun::SetUp();
    if (IsSkipped()) return;
    // The value must be "0" for the server to keep the three names apart; with any other value the
    // three create statements would name one table.
    const std::string names = Trim(e2e::RunSql(FServer, "select @@lower_case_table_names"));
    if (names != "0") GTEST_SKIP() << "the server folds the letter case of table names";
    FConn->ExecSQL("create table `Mixed` (id int, name varchar(10))");
    FConn->ExecSQL("insert into `Mixed` values (701, 'upper')");
    FConn->ExecSQL("create table `mixed` (id int, name varchar(10))");
    FConn->ExecSQL("insert into `mixed` values (801, 'lower'), (802, 'lower')");
    FConn->ExecSQL("create table `MIXED` (id int, name varchar(10))");
    FConn->ExecSQL("insert into `MIXED` values (901, 'caps')");
  }

  // Writes a session for a table-set export of the listed items, with the given destination lines
  // appended. The file name is returned for use in "session=". Output is comma-delimited, strings
  // are double-quoted, numbers are not, and a header row is written.
  std::string SetSession(const std::string& file, const std::string& items, const std::string& dest) const {
    kxtest::WriteFile(FDir + "/" + file,
                      "[Unload]\r\nConvertType=TableSetToSelectFileSet\r\nSourceType=TableSet\r\n"
                      "SourceSchema=" +
                          FSchema + "\r\nSelectedItems=" + items +
                          "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\n"
                          "DestQuotedNumber=0\r\nDestHeader=-1\r\n" +
                          dest);
    return file;
  }
};

// Prints, for each named table, its file's sheet name ("-" for csv) and the ids joined by ";",
// skipping the header row. Excel files must hold exactly one sheet. xls ids are read as numbers,
// so they pass through int before str.
const char kReadBack[] = R"py(import csv, sys
import openpyxl, xlrd
kind, folder = sys.argv[1], sys.argv[2]
for table in sys.argv[3:]:
    path = "%s/%s.%s" % (folder, table, kind)
    if kind == "csv":
        with open(path, encoding="utf-8", newline="") as f:
            sheet, rows = "-", list(csv.reader(f))[1:]
    elif kind == "xlsx":
        book = openpyxl.load_workbook(path)
        assert len(book.worksheets) == 1, book.sheetnames
        sheet = book.worksheets[0].title
        rows = [[str(v) for v in r] for r in book.worksheets[0].iter_rows(min_row=2, values_only=True)]
    else:
        book = xlrd.open_workbook(path)
        assert book.nsheets == 1, book.sheet_names()
        s = book.sheet_by_index(0)
        sheet = s.name
        rows = [[str(int(s.cell_value(r, 0))), s.cell_value(r, 1)] for r in range(1, s.nrows)]
    print(table, sheet, ";".join(r[0] for r in rows))
)py";

}  // namespace

TEST_F(CaseNamedTables, EachTableExportsItsOwnRowsIntoItsOwnFile) {
  kxtest::WriteFile(FDir + "/readback.py", kReadBack);
  const struct {
    std::string kind, dest;
  } formats[] = {
      {"csv", "DestType=CsvSet\r\nDestFolder=out\r\nFileType=csv\r\n"},
      {"xlsx", "DestType=ExcelSet\r\nDestFolder=out\r\nFileType=Xlsx (Excel 2007)\r\n"},
      {"xls", "DestType=ExcelSet\r\nDestFolder=out\r\nFileType=Xls (Excel)\r\n"},
  };
  // Every format runs with two orders of the same tables, so files chosen by position rather than
  // by name would show.
  for (const auto& format : formats)
    for (const std::string items : {"Mixed,mixed,MIXED", "mixed,MIXED,Mixed"}) {
      SCOPED_TRACE(format.kind + " " + items);
      // The output folder is cleared so files from the previous round cannot pass the check.
      std::filesystem::remove_all(FDir + "/out");
      const auto run = Run({"session=" + SetSession("set.ula", items, format.dest), "logfile=set.log"});
      ASSERT_EQ(0, run.Code) << run.Output;
      std::string output;
      ASSERT_EQ(0, kxtest::RunCommand("cd '" + FDir + "' && /usr/bin/python3 readback.py " + format.kind +
                                          " out Mixed mixed MIXED 2>&1",
                                      &output))
          << output;
      // For csv the helper prints "-" as the sheet. For Excel each sheet must carry its own
      // table's name.
      const std::string sheet = format.kind == "csv" ? "-" : "";
      EXPECT_EQ("Mixed " + (sheet.empty() ? "Mixed" : sheet) + " 701\nmixed " + (sheet.empty() ? "mixed" : sheet) +
                    " 801;802\nMIXED " + (sheet.empty() ? "MIXED" : sheet) + " 901\n",
                output);
      const std::vector<std::string> log = e2e::LogLines(FDir + "/set.log");
      for (const std::string table : {"Mixed", "mixed", "MIXED"})
        EXPECT_EQ(1, std::count(log.begin(), log.end(), "From Table: " + FSchema + "." + table)) << table;
      // Removing the log keeps the next round's count at one per table.
      std::remove((FDir + "/set.log").c_str());
    }
  // Similar tables into one file keep them apart as before.
  kxtest::WriteFile(FDir + "/one.uls",
                    "[Unload]\r\nConvertType=TableSetToSelectFile\r\nSourceType=TableSet\r\n"
                    "DestType=Csv\r\nSourceSchema=" +
                        FSchema +
                        "\r\nSelectedItems=mixed,Mixed,MIXED\r\nDestFile=one.csv\r\n"
                        "Encoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\n"
                        "DestQuotedNumber=0\r\nDestHeader=-1\r\n");
  const auto run = Run({"session=one.uls", "logfile=one.log"});
  ASSERT_EQ(0, run.Code) << run.Output;
  // Rows follow the selected order mixed, Mixed, MIXED under one header, with ids unquoted and
  // names quoted.
  EXPECT_EQ(
      (std::vector<std::string>{"\"id\",\"name\"", "801,\"lower\"", "802,\"lower\"", "701,\"upper\"", "901,\"caps\""}),
      FileLines("one.csv"));
}

// Where the target folder finds names whatever their letter case (a FUSE file
// system that folds case stands in for FAT or an SMB share), "Mixed" and
// "mixed" would need one file: refused before anything is written, as two
// tables whose cleaned names are one file are.
TEST_F(CaseNamedTables, TablesThatWouldNeedOneFileInAFoldingFolderAreRefused) {
  // store is the real folder, and fold is where the case-folding file system shows it.
  const std::string store = FDir + "/store", mount = FDir + "/fold";
  std::filesystem::create_directories(store + "/out");
  std::filesystem::create_directories(mount);
  e2e::TProcess fs;
  {
    const std::string script = std::string(KX_SOURCE_DIR) + "/tests/e2e/cmdline/casefold_fs.py";
    std::string output;
    // Starts the file system in the background, then checks for the mount up to 100 times, 0.1 s
    // apart. If it never appears, it prints the file system's log and fails.
    ASSERT_EQ(0,
              kxtest::RunCommand("cd '" + FDir + "' && (/usr/bin/python3 '" + script + "' store fold >fs.log 2>&1 &)" +
                                     " && for i in $(seq 100); do mountpoint -q fold && exit 0; sleep 0.1; done;" +
                                     " cat fs.log; exit 1",
                                 &output))
        << output;
  }
  // Unmounts when the test leaves this scope, also after a failed assertion.
  struct TUnmount {
    std::string Mount;
    ~TUnmount() { kxtest::RunCommand("fusermount -u '" + Mount + "' 2>/dev/null"); }
  } unmount{mount};
  // Finding "OUT" where only "out" was made proves the mount folds letter case.
  ASSERT_TRUE(kxtest::FileExists(mount + "/OUT/")) << "the folder does not fold letter case";
  const auto run = Run({"session=" + SetSession("set.ula", "Mixed,mixed",
                                                "DestType=CsvSet\r\nDestFolder=" + mount + "/out\r\nFileType=csv\r\n"),
                        "logfile=set.log"});
  // Exit code 2, with a message naming the session file and the one file both tables would write.
  EXPECT_EQ(2, run.Code) << run.Output;
  EXPECT_TRUE(ToldOnStderr(
      run.Output, "Two tables of the session file \"set.ula\" write the same file \"" + mount + "/out/mixed.csv\"."))
      << run.Output;
  // The store's out folder is empty, so the refusal came before any file was written.
  EXPECT_TRUE(kxtest::FolderEntries(store + "/out").empty());
}
