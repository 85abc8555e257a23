// Texts that read "null" and "NULL" exported to an SQL script from the
// one-table wizard with its defaults, with real clicks and keys under Xvfb:
// the page proposes no NullIf text, so the mariadb client's replay of the
// script holds the texts byte for byte beside a real NULL, and the session
// saved from the run page gives no column a null text.
#include <gtest/gtest.h>

#include <QLineEdit>

#include <string>

#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UStringGrid.h"
#include "platform/rtl/IniFiles.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"

namespace {

constexpr const char* kSchema = "kx_null_text";

class NullTextSqlScriptRealInputTest : public kxtest::TLoggedOnProgramTest {};

}  // namespace

TEST_F(NullTextSqlScriptRealInputTest, TextsThatReadNullStayTextsInTheScript) {
  auto c = OpenFreshSchema(kSchema);
  if (!c) return;
  c->ExecSQL("create table t (id int primary key, surname varchar(20), code varchar(10))");
  c->ExecSQL("insert into t values (1, 'null', 'NULL'), (2, 'Ann', NULL)");
  const std::string script = FDir + "/t.sql";
  const std::string session = FDir + "/t.uld";

  RunProgram([&](kxtest::TXRig& r) {
    r.ChooseMenu("MainMenu", {"File", "Export Table To File"});
    if (!r.WaitForWidget("rgTargetFormat_0")) return false;
    r.Click("rgTargetFormat_0");  // SQL
    r.Click("btnNext");
    if (!r.WaitForWidget("cbbSourceTable")) return false;
    r.Click("cbbSourceTable");
    r.Type("t");
    r.Key("Return");
    if (!r.WaitFor("the table's rows shown", [] {
          auto* grid = static_cast<TStringGrid*>(kxtest::FindTopLevelChild("grdData"));
          return grid && grid->RowCount() == 3;
        }))
      return false;
    r.Shot("table chosen");
    r.Click("btnNext");
    if (!r.WaitForWidget("edtTable")) return false;
    r.Click("edtDataFile");
    r.Key("ctrl+a");
    r.Type(script);
    r.Click("edtTable");
    r.Key("ctrl+a");
    r.Type("t_copy");
    if (!r.WaitFor("the file and table typed", [&] {
          return static_cast<TFileNameEdit*>(kxtest::FindTopLevelChild("edtDataFile"))->FileName() == script &&
                 static_cast<QLineEdit*>(kxtest::FindTopLevelChild("edtTable"))->text() == "t_copy";
        }))
      return false;
    r.Shot("sql target");
    r.Click("btnNext");
    if (!r.WaitForWidget("memSummary")) return false;
    return kxtest::RunFromSummary(r, "sql") && kxtest::SaveSessionAndClose(r, session, "sql");
  });

  ASSERT_TRUE(kxtest::FileExists(script));
  EXPECT_EQ(TIniFile(session).ReadString("Unload", "Fields", "?"), "id###|surname###|code###");
  c->ExecSQL("create table t_copy like t");
  std::string output;
  const std::string client = "MYSQL_PWD='" + FServer.password + "' mariadb --protocol=TCP -h " + FServer.host + " -P " +
                             std::to_string(FServer.port) + " -u " + FServer.user + " -N -B " + FSchema;
  ASSERT_EQ(kxtest::RunCommand(client + " < '" + script + "' 2>&1", &output), 0) << output << kxtest::ReadFile(script);
  const std::string rows = "select id, hex(surname), hex(code), code is null from ";
  std::string source, copy;
  ASSERT_EQ(kxtest::RunCommand(client + " -e '" + rows + "t order by id' 2>&1", &source), 0) << source;
  ASSERT_EQ(kxtest::RunCommand(client + " -e '" + rows + "t_copy order by id' 2>&1", &copy), 0) << copy;
  EXPECT_EQ(source, "1\t6E756C6C\t4E554C4C\t0\n2\t416E6E\tNULL\t1\n");
  EXPECT_EQ(copy, source) << kxtest::ReadFile(script);
}
