// Tables to CSV files in the windowed program under a window manager
// (openbox), with real clicks and keys: "Map Columns For Similar Files"
// ticked and a column renamed on the target page (city to town), the export
// run and the session saved from the run page, Close asks nothing. The
// session opened again from File > Open Session and walked back to its first
// page and forward shows the new name on the target page, writes the files
// the window wrote and closes without asking; the command line's run of the
// session file writes them too. The second table holds its columns in
// another order, and writes its own values under the names.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPointer>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/forms/UWizardDlg.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UGrid.h"
#include "platform/rtl/IniFiles.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

constexpr const char* kSchema = "kx_renamed_column";

using kxtest::PageCaption;
using kxtest::RunFromSummary;
using kxtest::WizardWindow;
using Lines = std::vector<std::string>;

// The target page's column map (GUI thread only); null on another page.
TGrid* FieldsGrid() {
  TWizardHost* host = WizardWindow();
  return host && host->CurrentPage() ? host->CurrentPage()->findChild<TGrid*>("grdFields") : nullptr;
}

class RenamedColumnSessionRealInputTest : public kxtest::TLoggedOnProgramTest {
protected:
  void SetUp() override {
    auto c = OpenFreshSchema(kSchema);
    if (!c) return;
    c->ExecSQL("create table t1 (id int primary key, city varchar(20))");
    c->ExecSQL("insert into t1 values (1, 'Oslo'), (2, 'Bergen')");
    // The second table's columns stand in another order: each table gives
    // its own columns of the names selected.
    c->ExecSQL("create table t2 (city varchar(20), id int primary key)");
    c->ExecSQL("insert into t2 values ('Lyon', 3)");
    FOut = FDir + "/out";
    FSession = FDir + "/towns.ula";
    std::filesystem::create_directory(FOut);
  }

  // Clicks a page's button and waits for the page of that caption.
  bool Go(kxtest::TXRig& r, const std::string& button, const std::string& page) {
    r.Click(button);
    return r.WaitFor("the page " + page, [&] { return PageCaption() == page; });
  }

  // File > Export Tables To Files as CSV, both tables, the folder typed and
  // the column map shown on the target page.
  bool ToTheColumnMap(kxtest::TXRig& r) {
    r.ChooseMenu("MainMenu", {"File", "Export Tables To Files"});
    if (!r.WaitForWidget("rgTargetFormat_2")) return false;
    r.Click("rgTargetFormat_2");  // CSV
    r.Click("btnNext");
    if (!r.WaitFor("the tables page", [] { return PageCaption() == "Open Source"; })) return false;
    if (!r.WaitFor("both tables listed", [] {
          auto* tables = static_cast<TGrid*>(kxtest::FindTopLevelChild("grdTableList"));
          return tables && tables->RowCount() == 2 && tables->Checked(0, 0) && tables->Checked(0, 1);
        }))
      return false;
    r.Shot("tables");
    if (!Go(r, "btnNext", "Target")) return false;
    r.Click("edtDataFolder");
    r.Key("ctrl+a");
    r.Type(FOut);
    if (!r.WaitFor("the folder typed", [&] {
          return static_cast<TDirectoryEdit*>(kxtest::FindTopLevelChild("edtDataFolder"))->Directory() == FOut;
        }))
      return false;
    // The box spans the page: its tick is at its left.
    const int middle = r.OnGui([] { return kxtest::FindTopLevelChild("cbMapColumns")->height() / 2; });
    r.ClickAt("cbMapColumns", 8, middle);
    return r.WaitFor("the column map shown", [] {
      TGrid* fields = FieldsGrid();
      return fields && fields->isVisible() && fields->RowCount() == 2 && fields->Cell(1, 1) == "city";
    });
  }

  // The destination cell of city clicked and typed over.
  bool RenameCity(kxtest::TXRig& r, const std::string& name) {
    const QPoint cell = r.OnGui([] {
      TGrid* grid = FieldsGrid();
      return grid->viewport()->mapTo(grid, grid->visualRect(grid->model()->index(1, 2)).center());
    });
    r.ClickAt("grdFields", cell.x(), cell.y());
    r.Key("ctrl+a");
    r.Type(name);
    r.Key("Return");
    return r.WaitFor("city renamed " + name, [&] { return FieldsGrid()->Cell(2, 1) == name; });
  }

  // Save Session on the run page, the file typed, then Close (which asks nothing).
  bool SaveAndClose(kxtest::TXRig& r, const std::string& label) {
    return kxtest::SaveSessionAndClose(r, FSession, label);
  }

  // The wizard's files moved aside into the folder of that name, for the next run.
  void KeepFiles(const std::string& name) {
    std::filesystem::rename(FOut, FDir + "/" + name);
    std::filesystem::create_directory(FOut);
  }

  std::string FOut, FSession;
};

}  // namespace

TEST_F(RenamedColumnSessionRealInputTest, ARenamedColumnIsSavedAndTheOpenedSessionAndTheCommandLineWriteIt) {
  Lines renamed, reopened;
  RunProgram(
      [&](kxtest::TXRig& r) {
        if (!ToTheColumnMap(r) || !RenameCity(r, "town")) return false;
        renamed = r.OnGui([] { return kxtest::TickedFieldRows(2); });
        r.Shot("city renamed town");
        if (!Go(r, "btnNext", "Map") || !Go(r, "btnNext", "Summary") || !RunFromSummary(r, "new")) return false;
        if (!SaveAndClose(r, "new")) return false;
        KeepFiles("window");

        // Opened again, back to the first page and forward: the target page
        // shows the new name, and the run writes it.
        if (!kxtest::OpenSessionFromMenu(r, "Export Tables To Files Session", FSession)) return false;
        r.Shot("opened");
        for (const char* page : {"Map", "Target", "Open Source"})
          if (!Go(r, "btnBack", page)) return false;
        if (!Go(r, "btnNext", "Target")) return false;
        if (!r.WaitFor("the column map shown", [] { return FieldsGrid() && FieldsGrid()->isVisible(); })) return false;
        reopened = r.OnGui([] { return kxtest::TickedFieldRows(2); });
        r.Shot("opened: target page");
        if (!Go(r, "btnNext", "Map") || !Go(r, "btnNext", "Summary") || !RunFromSummary(r, "opened")) return false;
        return kxtest::CloseWizard(r, "btnClose", "opened");
      },
      240);
  EXPECT_EQ(renamed, (Lines{"id", "town"}));
  EXPECT_EQ(reopened, (Lines{"id", "town"}));
  EXPECT_EQ(FPrompts.Asked, Lines{});
  EXPECT_EQ(TIniFile(FSession).ReadString("Unload", "Fields", "?"), "id###|town###");
  KeepFiles("opened");
  RunCommandLine(KX_KESTRIX_EXE, FSession);

  // The opened session's run and the command line's write the window's files.
  for (const std::string run : {"opened", "out"}) {
    SCOPED_TRACE(run);
    EXPECT_EQ(kxtest::FolderEntries(FDir + "/" + run), (Lines{"t1.csv", "t2.csv"}));
    for (const char* table : {"/t1.csv", "/t2.csv"})
      EXPECT_EQ(kxtest::ReadFile(FDir + "/" + run + table), kxtest::ReadFile(FDir + "/window" + table)) << table;
  }
  // Those files, as Python's csv module reads them.
  const std::string script = FDir + "/rows.py";
  kxtest::WriteFile(script,
                    "import csv,sys\n"
                    "for t in ('t1','t2'):\n"
                    "  print(t, list(csv.reader(open(sys.argv[1]+'/'+t+'.csv',newline='',encoding='utf-8-sig'))))\n");
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + script + "' '" + FDir + "/window'", &output), 0) << output;
  EXPECT_EQ(output,
            "t1 [['id', 'town'], ['1', 'Oslo'], ['2', 'Bergen']]\n"
            "t2 [['id', 'town'], ['3', 'Lyon']]\n");
}

// A destination name typed on the target page that the session file cannot
// keep ("|" parts its "Fields" entries) is refused with a message box, which
// is answered with a click, and the page stays; a name holding "#" goes on,
// is saved whole and written as the header by the window and the command line.
TEST_F(RenamedColumnSessionRealInputTest, ANameHoldingABarIsRefusedAndOneHoldingAHashIsSavedWhole) {
  std::string refusal;
  bool stayed = false;
  RunProgram(
      [&](kxtest::TXRig& r) {
        if (!ToTheColumnMap(r) || !RenameCity(r, "to|wn")) return false;
        r.Click("btnNext");
        if (!r.WaitForWidget("MessageBox")) return false;
        r.Shot("bar: refused");
        refusal = r.OnGui([] {
          QWidget* box = kxtest::FindTopLevelChild("MessageBox");
          return box ? box->property("text").toString().toStdString() : std::string();
        });
        r.Click("btnOK");
        if (!r.WaitFor("the box closed", [] { return kxtest::FindTopLevelChild("MessageBox") == nullptr; }))
          return false;
        stayed = r.OnGui([] { return PageCaption() == "Target" && FieldsGrid()->currentIndex().row() == 1; });
        if (!RenameCity(r, "town #1")) return false;
        r.Shot("hash: renamed");
        if (!Go(r, "btnNext", "Map") || !Go(r, "btnNext", "Summary") || !RunFromSummary(r, "hash")) return false;
        return SaveAndClose(r, "hash");
      },
      180);
  const std::string said =
      "The destination name \"to|wn\" holds \"|\", which a session file can not keep in its \"Fields\": give one "
      "without \"|\".";
  EXPECT_EQ(refusal, said);
  EXPECT_EQ(FPrompts.Asked, Lines{said});
  EXPECT_TRUE(stayed);
  EXPECT_EQ(TIniFile(FSession).ReadString("Unload", "Fields", "?"), "id###|town #1###");
  KeepFiles("window");
  RunCommandLine(KX_KESTRIX_EXE, FSession);
  for (const char* table : {"/t1.csv", "/t2.csv"})
    EXPECT_EQ(kxtest::ReadFile(FDir + "/out" + table), kxtest::ReadFile(FDir + "/window" + table)) << table;
  EXPECT_EQ(kxtest::ReadFile(FDir + "/window/t2.csv"), "\"id\",\"town #1\"\r\n\"3\",\"Lyon\"\r\n");
}

// Blanks typed at the start of a destination name (and a letter beyond
// ASCII), and a delimiter typed as a comma and a blank, are saved as typed:
// the session opened again shows them so on its target page, and the command
// line's run writes the window's files, which Python's csv module reads
// back with the name whole.
TEST_F(RenamedColumnSessionRealInputTest, BlanksTypedInANameAndADelimiterAreSavedAndRunAsTyped) {
  const std::string town = "  Town \xC3\xA9";
  Lines typed, reopened;
  std::string delimiter;
  RunProgram(
      [&](kxtest::TXRig& r) {
        if (!ToTheColumnMap(r)) return false;
        r.Click("cbbDelimiter");
        r.Key("ctrl+a");
        r.Type(", ");
        if (!r.WaitFor("the delimiter typed", [] {
              return static_cast<QComboBox*>(kxtest::FindTopLevelChild("cbbDelimiter"))->currentText() == ", ";
            }))
          return false;
        if (!RenameCity(r, town)) return false;
        typed = r.OnGui([] { return kxtest::TickedFieldRows(2); });
        r.Shot("blanks typed");
        if (!Go(r, "btnNext", "Map") || !Go(r, "btnNext", "Summary") || !RunFromSummary(r, "blanks")) return false;
        if (!SaveAndClose(r, "blanks")) return false;
        KeepFiles("window");

        if (!kxtest::OpenSessionFromMenu(r, "Export Tables To Files Session", FSession)) return false;
        for (const char* page : {"Map", "Target"})
          if (!Go(r, "btnBack", page)) return false;
        if (!r.WaitFor("the column map shown", [] { return FieldsGrid() && FieldsGrid()->isVisible(); })) return false;
        reopened = r.OnGui([] { return kxtest::TickedFieldRows(2); });
        delimiter = r.OnGui([] {
          return static_cast<QComboBox*>(kxtest::FindTopLevelChild("cbbDelimiter"))->currentText().toStdString();
        });
        r.Shot("blanks: opened, target page");
        return kxtest::CloseWizard(r, "btnCancel", "blanks opened");
      },
      240);
  EXPECT_EQ(typed, (Lines{"id", town}));
  EXPECT_EQ(reopened, (Lines{"id", town}));
  EXPECT_EQ(delimiter, ", ");
  EXPECT_EQ(FPrompts.Asked, Lines{});
  TIniFile saved(FSession);
  EXPECT_EQ(saved.ReadString("Unload", "Fields", "?"), "id###|" + town + "###");
  EXPECT_EQ(saved.ReadString("Unload", "DestDelimiter", "?"), ", ");
  RunCommandLine(KX_KESTRIX_EXE, FSession);
  for (const char* table : {"/t1.csv", "/t2.csv"})
    EXPECT_EQ(kxtest::ReadFile(FDir + "/out" + table), kxtest::ReadFile(FDir + "/window" + table)) << table;
  // Each field quoted, a blank after each comma.
  const std::string script = FDir + "/rows.py";
  kxtest::WriteFile(script,
                    "import csv,sys\n"
                    "for t in ('t1','t2'):\n"
                    "  print(t, list(csv.reader(open(sys.argv[1]+'/'+t+'.csv',newline='',encoding='utf-8-sig'),"
                    "skipinitialspace=True)))\n");
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + script + "' '" + FDir + "/out'", &output), 0) << output;
  EXPECT_EQ(output, "t1 [['id', '" + town +
                        "'], ['1', 'Oslo'], ['2', 'Bergen']]\n"
                        "t2 [['id', '" +
                        town + "'], ['3', 'Lyon']]\n");
  EXPECT_EQ(kxtest::ReadFile(FDir + "/window/t2.csv"), "\"id\", \"" + town + "\"\r\n\"3\", \"Lyon\"\r\n");
}

// Without the column map, tables of other columns (the last one run being
// a view, listed once "Show Views" is ticked): the session saved from the
// run page keeps the view's tick and no table's columns, opens again from
// File > Open Session without a word, walks back and forward and runs; its
// files are the window's and the command line's.
TEST_F(RenamedColumnSessionRealInputTest, ATablesSessionWithAViewAndNoMapOpensAndRunsAsItWasSaved) {
  auto c = kxtest::SandboxConnection(FServer);
  c->Open();
  c->ExecSQL("use " + std::string(kSchema));
  c->ExecSQL("create table o3 (n int primary key, note varchar(10))");
  c->ExecSQL("insert into o3 values (7, 'kept')");
  c->ExecSQL("create view v1 as select id, city from t1 where id = 2");
  RunProgram(
      [&](kxtest::TXRig& r) {
        r.ChooseMenu("MainMenu", {"File", "Export Tables To Files"});
        if (!r.WaitForWidget("rgTargetFormat_2")) return false;
        r.Click("rgTargetFormat_2");  // CSV
        r.Click("btnNext");
        if (!r.WaitFor("the tables page", [] { return PageCaption() == "Open Source"; })) return false;
        if (!r.WaitFor("three tables listed", [] {
              auto* tables = static_cast<TGrid*>(kxtest::FindTopLevelChild("grdTableList"));
              return tables && tables->RowCount() == 3;
            }))
          return false;
        r.Click("chkShowViews");
        if (!r.WaitFor("the view listed", [] {
              auto* tables = static_cast<TGrid*>(kxtest::FindTopLevelChild("grdTableList"));
              return tables && tables->RowCount() == 4;
            }))
          return false;
        r.Click("btnSelectAll");
        if (!r.WaitFor("every row ticked", [] {
              auto* tables = static_cast<TGrid*>(kxtest::FindTopLevelChild("grdTableList"));
              for (int row = 0; row < tables->RowCount(); ++row)
                if (!tables->Checked(0, row)) return false;
              return true;
            }))
          return false;
        r.Shot("views: tables");
        if (!Go(r, "btnNext", "Target")) return false;
        r.Click("edtDataFolder");
        r.Key("ctrl+a");
        r.Type(FOut);
        if (!r.WaitFor("the folder typed", [&] {
              return static_cast<TDirectoryEdit*>(kxtest::FindTopLevelChild("edtDataFolder"))->Directory() == FOut;
            }))
          return false;
        if (!Go(r, "btnNext", "Map") || !Go(r, "btnNext", "Summary") || !RunFromSummary(r, "views") ||
            !SaveAndClose(r, "views"))
          return false;
        KeepFiles("window");

        if (!kxtest::OpenSessionFromMenu(r, "Export Tables To Files Session", FSession)) return false;
        r.Shot("views: opened");
        for (const char* page : {"Map", "Target", "Open Source"})
          if (!Go(r, "btnBack", page)) return false;
        r.Shot("views: opened, tables");
        if (!Go(r, "btnNext", "Target") || !Go(r, "btnNext", "Map") || !Go(r, "btnNext", "Summary") ||
            !RunFromSummary(r, "views opened"))
          return false;
        return kxtest::CloseWizard(r, "btnClose", "views opened");
      },
      240);
  EXPECT_EQ(FPrompts.Asked, Lines{});
  TIniFile saved(FSession);
  EXPECT_EQ(saved.ReadString("Unload", "ShowViews", "?"), "1");
  EXPECT_EQ(saved.ReadString("Unload", "Columns", "?"), "");
  EXPECT_EQ(saved.ReadString("Unload", "SelectedColumnNames", "?"), "");
  KeepFiles("opened");
  RunCommandLine(KX_KESTRIX_EXE, FSession);
  const Lines files{"o3.csv", "t1.csv", "t2.csv", "v1.csv"};
  EXPECT_EQ(kxtest::FolderEntries(FDir + "/window"), files);
  for (const std::string run : {"opened", "out"}) {
    SCOPED_TRACE(run);
    EXPECT_EQ(kxtest::FolderEntries(FDir + "/" + run), files);
    for (const std::string& file : files)
      EXPECT_EQ(kxtest::ReadFile(FDir + "/" + run + "/" + file), kxtest::ReadFile(FDir + "/window/" + file)) << file;
  }
  EXPECT_NE(kxtest::ReadFile(FDir + "/window/o3.csv").find("kept"), std::string::npos);
  EXPECT_NE(kxtest::ReadFile(FDir + "/window/v1.csv").find("Bergen"), std::string::npos);
}
