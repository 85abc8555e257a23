// Saved sessions opened from File > Open Session under a window manager
// (openbox), with real clicks, taken back to their first page and forward
// again without touching anything, then run: the files are those the
// command line writes from the same session file. The sessions select part
// of their columns in another order than the tables': tables into Excel
// workbooks with "Map Columns For Similar Files" (a row whose long text the
// selection leaves out is kept), and one table into a CSV file.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/UFileUtil.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/forms/wizard/UConvertWizard.h"

namespace {

constexpr const char* kSchema = "kx_opened_order";

using kxtest::PageCaption;

class OpenedSessionColumnOrderRealInputTest : public kxtest::TLoggedOnProgramTest {
protected:
  void SetUp() override {
    auto c = OpenFreshSchema(kSchema);
    if (!c) return;
    // Three similar tables; t2's second row has a text longer than a cell holds.
    for (const char* t : {"t1", "t2", "t3"}) {
      c->ExecSQL(std::string("create table ") + t +
                 " (id int primary key, vs varchar(20), lt longtext, ub int, js varchar(20))");
      c->ExecSQL(std::string("insert into ") + t + " values (1, '" + t + "-a', 'short', 10, 'j1'), (2, '" + t +
                 "-b', repeat('x', 40000), 20, 'j2')");
    }
    FOut = FDir + "/out";
    std::filesystem::create_directory(FOut);
    FTablesSession = FDir + "/tables.ula";
    kxtest::WriteFile(FTablesSession, std::string("[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\n"
                                                  "DestType=ExcelSet\nSourceStoreType=\nSourceSchema=") +
                                          kSchema + "\nSelectedItems=t1,t2,t3\nDestFolder=" + FOut +
                                          "\nFileType=Xlsx (Excel 2007)\nMapColumns=1\nColumns=2|1|4\n"
                                          "LoadRowsType=All\nErrorsToAllow=50\nLogFile=\n");
    // A column added first after a session naming c and a was saved for tr (a, b, c).
    c->ExecSQL("create table tr (a int, b varchar(5), c varchar(5))");
    c->ExecSQL("insert into tr values (1, 'b1', 'c1'), (2, 'b2', 'c2')");
    c->ExecSQL("alter table tr add z varchar(5) default 'zz' first");
    FChangedSession = FDir + "/tr.uld";
    kxtest::WriteFile(FChangedSession, std::string("[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                                                   "SourceTable=tr\nDestType=Csv\nSourceStoreType=\nSourceSchema=") +
                                           kSchema +
                                           "\nColumns=3|1\nSelectedColumnNames=c|a\nFields=c###|a###\n"
                                           "DestFile=" +
                                           FOut +
                                           "/tr.csv\nEncoding=UTF-8\nDestDelimiter=,\n"
                                           "DestQuotedBy=\"\nDestHeader=-1\nLoadRowsType=All\nErrorsToAllow=50\n"
                                           "LogFile=\n");
    FTableSession = FDir + "/table.uld";
    kxtest::WriteFile(FTableSession, std::string("[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                                                 "SourceTable=t1\nDestType=Csv\nSourceStoreType=\nSourceSchema=") +
                                         kSchema + "\nColumns=5|2|1\nDestFile=" + FOut +
                                         "/t1.csv\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\"\n"
                                         "DestHeader=-1\nLoadRowsType=All\nErrorsToAllow=50\nLogFile=\n");
  }

  // Opens the session, Back to the first page and Next to the summary (the
  // columns the target page ticks kept), then the run and Close.
  bool BackToTheStartAndRun(kxtest::TXRig& r, const std::string& menuItem, const std::string& session,
                            const std::vector<std::string>& pages, std::vector<std::string>& ticked,
                            const std::string& label) {
    if (!kxtest::OpenSessionFromMenu(r, menuItem, session)) return false;
    r.Shot(label + ": opened");
    for (auto page = pages.rbegin() + 1; page != pages.rend(); ++page) {
      r.Click("btnBack");
      if (!r.WaitFor("the page " + *page, [&] { return PageCaption() == *page; })) return false;
    }
    r.Shot(label + ": first page");
    for (auto page = pages.begin() + 1; page != pages.end(); ++page) {
      r.Click("btnNext");
      if (!r.WaitFor("the page " + *page, [&] { return PageCaption() == *page; })) return false;
      if (*page == "Target") {
        ticked = r.OnGui([] { return kxtest::TickedFieldRows(1); });
        r.Shot(label + ": target page");
      }
    }
    r.Click("btnNext");  // the run
    r.WaitFor(
        "the run over",
        [] {
          QWidget* close = kxtest::FindTopLevelChild("btnClose");
          return PageCaption() == "Convert" && close && close->isVisible() && close->isEnabled();
        },
        60000);
    r.Shot(label + ": run");
    return kxtest::CloseWizard(r, "btnClose", label);
  }

  std::string FOut, FTablesSession, FTableSession, FChangedSession;
};

}  // namespace

TEST_F(OpenedSessionColumnOrderRealInputTest, BackToTheFirstPageAndForwardWritesWhatTheCommandLineWrites) {
  std::vector<std::string> tablesTicked, tableTicked;
  RunProgram(
      [&](kxtest::TXRig& r) {
        return BackToTheStartAndRun(r, "Export Tables To Files Session", FTablesSession,
                                    {"Open Source", "Target", "Map", "Summary"}, tablesTicked, "tables") &&
               BackToTheStartAndRun(r, "Export Table To File Session", FTableSession, {"Source", "Target", "Summary"},
                                    tableTicked, "table");
      },
      240);
  EXPECT_EQ(tablesTicked, (std::vector<std::string>{"id", "vs", "ub"}));
  EXPECT_EQ(tableTicked, (std::vector<std::string>{"id", "vs", "js"}));
  EXPECT_EQ(FPrompts.Asked, std::vector<std::string>{});

  // The window's files aside, the command line writes its own from the same sessions.
  const std::string window = FDir + "/window";
  std::filesystem::rename(FOut, window);
  std::filesystem::create_directory(FOut);
  RunCommandLine(KX_KESTRIX_EXE, FTablesSession);
  RunCommandLine(KX_KESTRIX_EXE, FTableSession);
  EXPECT_EQ(kxtest::FolderEntries(window), (std::vector<std::string>{"t1.csv", "t1.xlsx", "t2.xlsx", "t3.xlsx"}));
  EXPECT_EQ(kxtest::FolderEntries(FOut), kxtest::FolderEntries(window));
  EXPECT_EQ(kxtest::ReadFile(window + "/t1.csv"), kxtest::ReadFile(FOut + "/t1.csv"));
  EXPECT_EQ(kxtest::ReadFile(FOut + "/t1.csv"),
            "\"js\",\"vs\",\"id\"\r\n\"j1\",\"t1-a\",\"1\"\r\n\"j2\",\"t1-b\",\"2\"\r\n");
  // Every sheet cell by cell (openpyxl), the command line's rows as the session selects them.
  const std::string script = FDir + "/cells.py";
  kxtest::WriteFile(script,
                    "import openpyxl,sys\n"
                    "def cells(f):\n"
                    "  b=openpyxl.load_workbook(f)\n"
                    "  return [(s.title,[list(r) for r in s.iter_rows(values_only=True)]) for s in b.worksheets]\n"
                    "for t in ('t1','t2','t3'):\n"
                    "  a=cells(sys.argv[1]+'/'+t+'.xlsx'); c=cells(sys.argv[2]+'/'+t+'.xlsx')\n"
                    "  print(t, 'same' if a==c else 'differ: %r / %r' % (a,c), c[0][1])\n");
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + script + "' '" + window + "' '" + FOut + "'", &output), 0)
      << output;
  EXPECT_EQ(output,
            "t1 same [['vs', 'id', 'ub'], ['t1-a', 1, 10], ['t1-b', 2, 20]]\n"
            "t2 same [['vs', 'id', 'ub'], ['t2-a', 1, 10], ['t2-b', 2, 20]]\n"
            "t3 same [['vs', 'id', 'ub'], ['t3-a', 1, 10], ['t3-b', 2, 20]]\n");
}

// A session whose "Columns" numbers other columns than its names since the
// table changed: the window, like the command line, writes the columns it
// names, under their names.
TEST_F(OpenedSessionColumnOrderRealInputTest, ASessionNamingColumnsThatMovedWritesThemAsTheCommandLineDoes) {
  std::vector<std::string> ticked;
  RunProgram(
      [&](kxtest::TXRig& r) {
        return BackToTheStartAndRun(r, "Export Table To File Session", FChangedSession, {"Source", "Target", "Summary"},
                                    ticked, "moved");
      },
      120);
  EXPECT_EQ(ticked, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(FPrompts.Asked, std::vector<std::string>{});
  const std::string window = FDir + "/window";
  std::filesystem::rename(FOut, window);
  std::filesystem::create_directory(FOut);
  RunCommandLine(KX_KESTRIX_EXE, FChangedSession);
  EXPECT_EQ(kxtest::ReadFile(window + "/tr.csv"), "\"c\",\"a\"\r\n\"c1\",\"1\"\r\n\"c2\",\"2\"\r\n");
  EXPECT_EQ(kxtest::ReadFile(FOut + "/tr.csv"), kxtest::ReadFile(window + "/tr.csv"));
}

// Sessions whose "Fields" lists every column of the table as it was saved,
// opened after the table's columns moved and run from their summary: a
// table's into CSV and a query's into an SQL script (whose statements show
// each entry's NullIf text and date format), each selected column under
// its own entry as the command line writes it, byte for byte; one that names
// its columns without their numbers is refused when it opens and at Next,
// as the command line refuses it, and nothing is written.
TEST_F(OpenedSessionColumnOrderRealInputTest, AFieldMapOfEveryColumnGoesWithItsColumnsAfterTheyMoved) {
  auto c = kxtest::SandboxConnection(FServer);
  c->Open();
  c->ExecSQL(std::string("use ") + kSchema);
  c->ExecSQL("create table fm (id int, a varchar(10), b varchar(10), c date, d varchar(10))");
  c->ExecSQL("insert into fm values (1, 'a1', 'b1', '2024-05-01', 'd1'), (2, '-', 'b2', '2024-05-02', '-')");
  c->ExecSQL("alter table fm modify c date after id, modify a varchar(10) after b");
  const std::string fields = "Fields=ID###|Alpha###-|Beta###|Gamma##yyyy-mm-dd#|Delta###\n";
  const auto session = [&](const std::string& name, const std::string& source, const std::string& dest,
                           const std::string& keys) {
    const std::string file = FDir + "/" + name;
    kxtest::WriteFile(file, "[Unload]\nConvertType=" + std::string(source.rfind("Sql=", 0) == 0 ? "Query" : "Table") +
                                "ToSelectFile\nSourceType=" + (source.rfind("Sql=", 0) == 0 ? "Query" : "Table") +
                                "\nSourceStoreType=\nSourceSchema=" + kSchema + "\n" + source + "\n" + dest +
                                "\nEncoding=UTF-8\n" + keys + fields +
                                "LoadRowsType=All\nErrorsToAllow=50\nLogFile=\n");
    return file;
  };
  const std::string table = session("fm.uld", "SourceTable=fm", "DestType=Csv\nDestFile=" + FOut + "/fm.csv",
                                    "DestDelimiter=,\nDestQuotedBy=\"\nDestHeader=-1\nColumns=2|4\n"
                                    "SelectedColumnNames=a|c\n");
  const std::string query = session(
      "fm.ulq", "Sql=select * from fm order by id",
      "DestType=Sql\nDestDBType=Mysql\nDestTable=t\nDestMode=Insert\nDestFile=" + FOut + "/fm.sql",
      "Columns=2|4\nSelectedColumnNames=a|c\n");
  const std::string namesOnly = session("names.uld", "SourceTable=fm", "DestType=Csv\nDestFile=" + FOut + "/names.csv",
                                        "DestDelimiter=,\nDestQuotedBy=\"\nDestHeader=-1\nSelectedColumnNames=a|c\n");
  std::string atOpen, atNext;
  RunProgram(
      [&](kxtest::TXRig& r) {
        if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", table) ||
            !kxtest::RunFromSummary(r, "table") || !kxtest::CloseWizard(r, "btnClose", "table"))
          return false;
        if (!kxtest::OpenSessionFromMenu(r, "Export Query To File Session", query) ||
            !kxtest::RunFromSummary(r, "query") || !kxtest::CloseWizard(r, "btnClose", "query"))
          return false;
        if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", namesOnly)) return false;
        const auto answer = [&](const std::string& label, std::string& text) {
          if (!r.WaitFor("a message box (" + label + ")",
                         [] { return kxtest::FindTopLevelChild("MessageBox") != nullptr; }))
            return false;
          text = r.OnGui([&] { return FPrompts.Asked.empty() ? std::string() : FPrompts.Asked.back(); });
          r.Shot(label);
          r.Click("btnOK");
          return r.WaitFor("the message box closed", [] { return kxtest::FindTopLevelChild("MessageBox") == nullptr; });
        };
        if (!answer("names only: told when opened", atOpen)) return false;
        r.Click("btnNext");
        if (!answer("names only: told at Next", atNext)) return false;
        return kxtest::CloseWizard(r, "btnCancel", "names only");
      },
      180);
  const std::string refused =
      "The session's \"Fields\" lists 5 entries, one for each column of the table \"fm\" as the session was saved, "
      "and \"SelectedColumnNames\" names the selected columns without the \"Columns\" numbers they had then: which "
      "entry is the column \"a\"'s can not be told, so the session is not run. Give one \"Fields\" entry for each "
      "selected column, or \"Columns\" as the session was saved.";
  EXPECT_EQ(atOpen, refused + "\r\n" + TConvertWizard::kChooseColumns);
  EXPECT_EQ(atNext, atOpen);
  const std::string window = FDir + "/window";
  std::filesystem::rename(FOut, window);
  std::filesystem::create_directory(FOut);
  RunCommandLine(KX_KESTRIX_EXE, table);
  RunCommandLine(KX_KESTRIX_EXE, query);
  EXPECT_EQ(kxtest::FolderEntries(window), (std::vector<std::string>{"fm.csv", "fm.sql"}));
  EXPECT_EQ(kxtest::ReadFile(window + "/fm.csv"),
            "\"Alpha\",\"Gamma\"\r\n\"a1\",\"2024-05-01\"\r\n\"-\",\"2024-05-02\"\r\n");
  EXPECT_EQ(kxtest::ReadFile(FOut + "/fm.csv"), kxtest::ReadFile(window + "/fm.csv"));
  const std::string script = kxtest::ReadFile(window + "/fm.sql");
  EXPECT_NE(
      script.find("insert into `t` (`Alpha`,`Gamma`) \r\n  values ('a1',str_to_date('2024-05-01','%Y-%m-%d')) ;\r\n"
                  "insert into `t` (`Alpha`,`Gamma`) \r\n  values (null,str_to_date('2024-05-02','%Y-%m-%d')) ;"),
      std::string::npos)
      << script;
  EXPECT_EQ(kxtest::ReadFile(FOut + "/fm.sql"), script);
  // The command line refuses the names alone with the same sentence.
  std::string output;
  EXPECT_EQ(kxtest::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + std::string(KX_KESTRIX_EXE) +
                                   "' 'session=" + namesOnly + "' 'logfile=" + FDir +
                                   "/names.log' mysql_server=" + FServer.host +
                                   " mysql_port=" + std::to_string(FServer.port) + " 'mysql_username=" + FServer.user +
                                   "' 'mysql_password=" + FServer.password + "' mysql_database=" + kSchema + " 2>&1",
                               &output),
            2)
      << output;
  EXPECT_NE(output.find(refused), std::string::npos) << output;
  EXPECT_FALSE(kxtest::FileExists(FOut + "/names.csv"));
}
