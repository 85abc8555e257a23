// Sessions of several tables as the wizard saves them (the columns of the
// table the run came to last in "Columns" and "SelectedColumnNames", no
// field map), opened from File > Open Session under a window manager
// (openbox) with real clicks and run from their summary: tables to files and
// similar tables into one file, of tables whose columns differ and of tables
// whose columns are the same, while the window is logged on to another
// schema. The window writes the files the command line writes from the same
// session file, byte for byte, and says nothing.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/forms/wizard/UConvertWizard.h"

namespace {

constexpr const char* kSchema = "kx_opened_tables";
constexpr const char* kLogonSchema = "kx_opened_tables_logon";

using kxtest::PageCaption;

class OpenedTablesSessionRealInputTest : public kxtest::TLoggedOnProgramTest {
protected:
  void SetUp() override {
    auto c = OpenFreshSchema(kSchema);
    if (!c) return;
    c->ExecSQL("create table customers (id int primary key, name varchar(20))");
    c->ExecSQL("insert into customers values (1, 'Ann'), (2, 'Bo')");
    c->ExecSQL("create table orders (id int primary key, customer_id int, total decimal(8,2), comment varchar(20))");
    c->ExecSQL("insert into orders values (1, 1, 9.50, 'first'), (2, 2, 3.00, 'second')");
    c->ExecSQL("create table east (id int primary key, name varchar(20))");
    c->ExecSQL("insert into east values (3, 'Cy')");
    c->ExecSQL("create table west (name varchar(20), id int primary key)");
    c->ExecSQL("insert into west values ('Di', 4)");
    FOut = FDir + "/out";
    // The window is logged on to another schema than the sessions': its
    // tree, and a new wizard's table list, show that schema's tables.
    kxtest::FreshSchema(*c, kLogonSchema);
    c->ExecSQL(std::string("create table ") + kLogonSchema + ".other (q int)");
    FSchema = kLogonSchema;
  }

  // A session file as the wizard saves one of the tables (its last table's
  // columns in the selection keys), into the folder (tables to files) or
  // into one file there (similar tables).
  std::string SessionFile(const std::string& name, bool toFiles, const std::string& tables, const std::string& columns,
                          const std::string& names, const std::string& last) {
    const std::string file = FDir + "/" + name;
    kxtest::WriteFile(
        file, "[Unload]\r\nConvertType=TableSetToSelectFile" + std::string(toFiles ? "Set" : "") +
                  "\r\nSourceType=TableSet\r\nDestType=" + (toFiles ? "CsvSet" : "Csv") +
                  "\r\nSourceStoreType=\r\nColumns=" + columns + "\r\nSelectedColumnNames=" + names +
                  "\r\nMapColumns=0\r\nSourceSchema=" + kSchema + "\r\nShowViews=0\r\nSourceTable=" + last +
                  "\r\nSelectedItems=" + tables + "\r\n" +
                  (toFiles ? "DestFolder=" + FOut + "\r\nFileType=csv\r\n" : "DestFile=" + FOut + "/all.csv\r\n") +
                  "Encoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestQuotedNumber=-1\r\nDestHeader=-1\r\n"
                  "DestTrailing=0\r\nDestReplaceCRLF=-1\r\nFields=\r\nLoadRowsType=All\r\nLoadRows=0\r\nSkipRows=0\r\n"
                  "ErrorsToAllow=50\r\nLogFile=\r\n");
    return file;
  }

  // Opens the session and runs it from its summary, then Close.
  bool OpenAndRun(kxtest::TXRig& r, const std::string& menuItem, const std::string& session, const std::string& label) {
    if (!kxtest::OpenSessionFromMenu(r, menuItem, session)) return false;
    r.Shot(label + ": opened");
    if (!kxtest::RunFromSummary(r, label)) return false;
    return kxtest::CloseWizard(r, "btnClose", label);
  }

  std::string FOut;
};

}  // namespace

TEST_F(OpenedTablesSessionRealInputTest, ASessionOfTablesAsTheWizardSavesItRunsAsOnTheCommandLine) {
  const struct {
    std::string label;
    bool toFiles;
    std::string tables, columns, names, last;
    std::vector<std::string> files;
  } cases[] = {
      {"other columns to files",
       true,
       "customers,orders",
       "1|2|3|4",
       "id|customer_id|total|comment",
       "orders",
       {"customers.csv", "orders.csv"}},
      {"same columns to files", true, "east,west", "1|2", "name|id", "west", {"east.csv", "west.csv"}},
      {"same columns into one", false, "east,west", "2|1", "name|id", "west", {"all.csv"}},
  };
  std::vector<std::string> sessions;
  for (const auto& c : cases)
    sessions.push_back(SessionFile("s" + std::to_string(sessions.size()) + (c.toFiles ? ".ula" : ".uls"), c.toFiles,
                                   c.tables, c.columns, c.names, c.last));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(FOut);
    std::filesystem::create_directory(FOut);
    RunProgram(
        [&](kxtest::TXRig& r) {
          return OpenAndRun(r, c.toFiles ? "Export Tables To Files Session" : "Export Similar Tables To File Session",
                            sessions[i], c.label);
        },
        120);
    EXPECT_EQ(FPrompts.Asked, std::vector<std::string>{});
    FPrompts.Asked.clear();
    const std::string window = FDir + "/window" + std::to_string(i);
    std::filesystem::rename(FOut, window);
    std::filesystem::create_directory(FOut);
    RunCommandLine(KX_KESTRIX_EXE, sessions[i]);
    EXPECT_EQ(kxtest::FolderEntries(window), c.files);
    EXPECT_EQ(kxtest::FolderEntries(FOut), c.files);
    for (const std::string& file : c.files)
      EXPECT_EQ(kxtest::ReadFile(window + "/" + file), kxtest::ReadFile(FOut + "/" + file)) << file;
  }
  EXPECT_EQ(kxtest::ReadFile(FDir + "/window0/orders.csv"),
            "\"id\",\"customer_id\",\"total\",\"comment\"\r\n\"1\",\"1\",\"9.50\",\"first\"\r\n"
            "\"2\",\"2\",\"3.00\",\"second\"\r\n");
  EXPECT_EQ(kxtest::ReadFile(FDir + "/window0/customers.csv"), "\"id\",\"name\"\r\n\"1\",\"Ann\"\r\n\"2\",\"Bo\"\r\n");
}

// Similar tables of other columns, the session holding the last table's
// columns: the first table lacks them, so the window tells it when the
// session opens and again at Next, as the command line refuses it, and
// neither writes anything.
TEST_F(OpenedTablesSessionRealInputTest, SimilarTablesOfOtherColumnsAreRefusedAsOnTheCommandLine) {
  std::filesystem::create_directory(FOut);
  const std::string session = SessionFile("other.uls", false, "customers,orders", "1|2|3|4",
                                          "id|customer_id|total|comment", "orders");
  std::vector<std::string> told;
  RunProgram(
      [&](kxtest::TXRig& r) {
        if (!kxtest::OpenSessionFromMenu(r, "Export Similar Tables To File Session", session)) return false;
        for (const char* step : {"told when opened", "told at Next"}) {
          if (told.size() == 1) r.Click("btnNext");
          if (!r.WaitFor(step, [] { return kxtest::FindTopLevelChild("MessageBox") != nullptr; })) return false;
          told.push_back(r.OnGui([&] { return FPrompts.Asked.empty() ? std::string() : FPrompts.Asked.back(); }));
          r.Shot(step);
          r.Click("btnOK");
          if (!r.WaitFor("the message box closed", [] { return kxtest::FindTopLevelChild("MessageBox") == nullptr; }))
            return false;
        }
        return kxtest::CloseWizard(r, "btnCancel", "refused");
      },
      120);
  const std::string refusal =
      "The session's \"SelectedColumnNames\" names the column \"customer_id\", which the table \"customers\" does "
      "not have (it has 2 columns).";
  EXPECT_EQ(told, (std::vector<std::string>(2, refusal + "\r\n" + TConvertWizard::kChooseColumns)));
  std::string output;
  EXPECT_EQ(kxtest::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + std::string(KX_KESTRIX_EXE) +
                                   "' 'session=" + session + "' 'logfile=" + FDir +
                                   "/other.log' mysql_server=" + FServer.host +
                                   " mysql_port=" + std::to_string(FServer.port) + " 'mysql_username=" + FServer.user +
                                   "' 'mysql_password=" + FServer.password + "' mysql_database=" + FSchema + " 2>&1",
                               &output),
            2)
      << output;
  EXPECT_NE(output.find(refusal), std::string::npos) << output;
  EXPECT_EQ(kxtest::FolderEntries(FOut), std::vector<std::string>{});
}
