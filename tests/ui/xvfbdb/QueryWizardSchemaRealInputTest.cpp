// The query wizard starts in the schema the main window shows, with real
// clicks and keys under Xvfb and a window manager: logged on to one database,
// the user picks another in the Schema box and exports "select * from t" with
// File > Export Query To File. Show Data, the exported CSV and the saved
// session's SourceSchema come from the schema picked, and the session's run
// from the command line (logged on to the first database) reads it there too.
#include <gtest/gtest.h>

#include <QComboBox>

#include <filesystem>

#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UStringGrid.h"
#include "platform/rtl/IniFiles.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"

namespace {

constexpr const char* kLogonSchema = "kx_qwiz";
constexpr const char* kShownSchema = "kx_qwiz2";

class QueryWizardSchemaRealInputTest : public kxtest::TLoggedOnProgramTest {};

}  // namespace

TEST_F(QueryWizardSchemaRealInputTest, TheQueryWizardPreviewsExportsAndSavesTheSchemaTheMainWindowShows) {
  auto c = OpenFreshSchema(kLogonSchema);
  if (!c) return;
  c->ExecSQL("create table t (id int primary key, v varchar(20))");
  c->ExecSQL("insert into t values (1, 'logon database')");
  kxtest::FreshSchema(*c, kShownSchema);
  c->ExecSQL(std::string("create table ") + kShownSchema + ".t (id int primary key, v varchar(20))");
  c->ExecSQL(std::string("insert into ") + kShownSchema + ".t values (7, 'shown'), (8, 'schema')");
  const std::string target = FDir + "/t.csv";
  const std::string session = FDir + "/shown.ulq";
  std::string shownSchema;
  std::vector<std::string> preview;

  RunProgram([&](kxtest::TXRig& r) {
    // The Schema box of the main window, chosen with a click and keys.
    r.Click("cbbSchema");
    r.Type(kShownSchema);
    r.Key("Return");
    if (!r.WaitFor("the schema chosen", [] {
          auto* box = static_cast<QComboBox*>(kxtest::FindTopLevelChild("cbbSchema"));
          return box && box->currentText().toStdString() == kShownSchema;
        }))
      return false;
    r.Shot("schema chosen");
    shownSchema = r.OnGui(
        [] { return static_cast<QComboBox*>(kxtest::FindTopLevelChild("cbbSchema"))->currentText().toStdString(); });

    r.ChooseMenu("MainMenu", {"File", "Export Query To File"});
    if (!r.WaitForWidget("rgTargetFormat_2")) return false;
    r.Click("rgTargetFormat_2");  // CSV
    r.Click("btnNext");
    if (!r.WaitForWidget("edtSql")) return false;
    r.Click("edtSql");
    r.Type("select * from t order by id");
    r.Click("btnGetFields");
    if (!r.WaitFor("the rows shown", [] {
          auto* grid = static_cast<TStringGrid*>(kxtest::FindTopLevelChild("grdData"));
          return grid && grid->RowCount() == 3;
        }))
      return false;
    r.Shot("show data");
    preview = r.OnGui([] {
      auto* grid = static_cast<TStringGrid*>(kxtest::FindTopLevelChild("grdData"));
      std::vector<std::string> rows;
      for (int row = 1; row < grid->RowCount(); ++row) rows.push_back(grid->Cells(1, row) + "|" + grid->Cells(2, row));
      return rows;
    });
    r.Click("btnNext");
    if (!r.WaitForWidget("edtDataFile")) return false;
    r.Click("edtDataFile");
    r.Key("ctrl+a");
    r.Type(target);
    if (!r.WaitFor("the file typed", [&] {
          return static_cast<TFileNameEdit*>(kxtest::FindTopLevelChild("edtDataFile"))->FileName() == target;
        }))
      return false;
    r.Click("btnNext");
    if (!r.WaitForWidget("memSummary")) return false;
    return kxtest::RunFromSummary(r, "export") && kxtest::SaveSessionAndClose(r, session, "export");
  });

  EXPECT_EQ(shownSchema, kShownSchema);
  EXPECT_EQ(preview, (std::vector<std::string>{"7|shown", "8|schema"}));
  const std::string rows = "\"id\",\"v\"\r\n\"7\",\"shown\"\r\n\"8\",\"schema\"\r\n";
  EXPECT_EQ(kxtest::ReadFile(target), rows);
  ASSERT_TRUE(std::filesystem::exists(session));
  EXPECT_EQ(TIniFile(session).ReadString("Unload", "SourceSchema", "?"), kShownSchema);
  // The session's run, logged on to the logon's database, reads the schema it names.
  std::filesystem::remove(target);
  RunCommandLine(KX_KESTRIX_EXE, session);
  EXPECT_EQ(kxtest::ReadFile(target), rows);
  c->ExecSQL(std::string("drop database ") + kShownSchema);
}
