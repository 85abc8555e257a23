// "Create Table" against the test server: the design clicked into the dialog
// comes back from SHOW CREATE TABLE with its columns, key and index; a default
// value holding quotes and backslashes arrives unchanged; a statement the
// server refuses keeps the dialog open.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "database/UDBObjectFactory.h"
#include "database/UTableCreator.h"
#include "foundation/forms/UExceptionReportDlg.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/USyntaxEdit.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/forms/query/UCreateTableCommand.h"
#include "ui/forms/query/UCreateTableDlg.h"
#include "ui/forms/query/UNewTableCreator.h"
#include "ui/forms/query/USqlMessageForm.h"

namespace {

using D = TCreateTableDlg;

class CreateTableDbTest : public ::testing::Test {
protected:
  // Builds the UI test application once for the whole suite, before any test's SetUp opens a
  // dialog.
  static void SetUpTestSuite() { UiTestApp(); }
  void SetUp() override {
    auto s = kxtest::TestMysql();
    // Without a configured test server every test here is skipped rather than failed.
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FSchema = kxtest::TestSchemaName("kx_ctd");
    FFactory = std::make_unique<TDBObjectFactory>("Mysql");
    // Each test gets its own schema, so the table counts read from information_schema later only
    // see what that test created.
    kxtest::OpenInFreshSchema(*FFactory->GetConnection(), *s, FSchema);
  }

  std::string Value(const std::string& sql) { return FFactory->GetConnection()->QueryFirstValue(sql); }
  std::string ShowCreate(const std::string& table) {
    TUniQuery q(FFactory->GetConnection());
    q.SQL = "show create table `" + FSchema + "`.`" + table + "`";
    q.Open();
    // SHOW CREATE TABLE returns the table name and then the full statement; the field at index 1
    // is that statement.
    return q.Fields(1).AsString();
  }

  // Fills the dialog as a user does: a name, rows by the insert button, cells, boxes.
  static void Design(QDialog& d, const std::string& table, const std::string& note) {
    // The cast holds only when Design is called from the handler of the create-table dialog.
    auto& dlg = static_cast<TCreateTableDlg&>(d);
    kxtest::Find<QLineEdit>(&d, "edtTableName")->setText(QString::fromStdString(table));
    TGrid& cols = *dlg.ColumnsGrid();
    // Three clicks make grid rows 0 to 2, which must exist before SetCell fills them.
    for (int i = 0; i < 3; ++i) kxtest::Click(&d, "btnInsertColumn");
    const char* rows[][3] = {{"id", "int", ""}, {"code", "varchar(20)", ""}, {"note", "varchar(255)", ""}};
    for (int r = 0; r < 3; ++r) {
      cols.SetCell(D::clmFieldName, r, rows[r][0]);
      cols.SetCell(D::clmDataType, r, rows[r][1]);
    }
    // Only the note row gets a default value, so a row inserted without a note shows whether the
    // value round-trips.
    cols.SetCell(D::clmDefaultValue, 2, note);
    // Row 0 (id) is made not null, primary key and auto-increment, which the test later expects to
    // find as NOT NULL AUTO_INCREMENT and PRIMARY KEY.
    cols.SetChecked(D::clmNotNull, 0, true);
    cols.SetChecked(D::clmPK, 0, true);
    cols.SetChecked(D::clmAutoInc, 0, true);
    cols.SetChecked(D::clmNotNull, 1, true);
    // One click gives index row 0, a unique index over two columns, written as a comma-separated
    // list.
    kxtest::Click(&d, "btnInsertIndex");
    TGrid& ix = *dlg.IndexesGrid();
    ix.SetCell(D::clmIndexName, 0, "ix_code_note");
    ix.SetCell(D::clmColumns, 0, "code, note");
    ix.SetCell(D::clmIndexType, 0, "UNIQUE");
  }

  std::string FSchema;
  std::unique_ptr<TDBObjectFactory> FFactory;
};

}  // namespace

TEST_F(CreateTableDbTest, TheDesignedTableIsCreatedAsShown) {
  // A raw literal keeps the backslashes as they are; the value mixes a single quote, backslashes,
  // double quotes, a semicolon, a comment marker and a literal backslash-n, so any missing
  // escaping changes it or breaks the statement.
  const std::string note = R"(it's a \ "quote"; -- and \n no escape)";
  kxtest::TScriptedPrompts prompts;
  std::string shownSql, message;
  // Handlers answer modal dialogs in the order they open: first the create dialog, then the result
  // message.
  prompts.OnModal([&](QDialog& d) {
    auto& dlg = static_cast<TCreateTableDlg&>(d);
    EXPECT_EQ(dlg.windowTitle(), "Create Table");
    auto* schemas = kxtest::Find<QComboBox>(&d, "cbbSchema");
    EXPECT_EQ(schemas->currentText().toStdString(), FSchema) << schemas->count();
    Design(d, "Orders", note);
    // The SQL view is captured before OK so the statement can be checked even though the server
    // reports the index in its own form.
    dlg.ShowSql();  // what will run, before it runs
    shownSql = kxtest::Find<TSyntaxEdit>(&d, "synSql")->Text();
    dlg.ShowForm();
    kxtest::Click(&d, "OKBtn");
    return d.result();
  });
  prompts.OnModal([&](QDialog& d) {
    message = static_cast<TSqlMessageForm&>(d).Message();
    kxtest::Click(&d, "btnClose");
    return d.result();
  });
  TNewTableCreator creator(FFactory.get());
  ASSERT_TRUE(creator.Execute());
  EXPECT_EQ(creator.GetTableName(), "Orders");  // typed names are taken as typed
  EXPECT_EQ(message, "Table created.");
  // The exact log shows that no other modal, such as an error report, opened in between.
  EXPECT_EQ(prompts.Log(), (std::vector<std::string>{"Modal: CreateTableDlg", "Modal: SqlMessageForm"}));

  const std::string ddl = ShowCreate("Orders");
  EXPECT_NE(ddl.find("`id` int(11) NOT NULL AUTO_INCREMENT"), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("`code` varchar(20) NOT NULL"), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("`note` varchar(255) DEFAULT "), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("PRIMARY KEY (`id`)"), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("UNIQUE KEY `ix_code_note` (`code`,`note`)"), std::string::npos) << ddl;
  // The dialog sends the index as a separate create unique index statement, which SHOW CREATE
  // TABLE reports as UNIQUE KEY.
  EXPECT_NE(shownSql.find("create unique index `ix_code_note`"), std::string::npos) << shownSql;
  // Only code is given, so id comes from auto-increment and note takes the designed default.
  FFactory->GetConnection()->ExecSQL("insert into `" + FSchema + "`.Orders (code) values ('c1')");
  EXPECT_EQ(Value("select note from `" + FSchema + "`.Orders"), note);
  // The table holds every character, emoji included (utf8mb4, not the three-byte utf8).
  EXPECT_NE(ddl.find("CHARSET=utf8mb4"), std::string::npos) << ddl;
  const std::string emoji = "fox \xF0\x9F\xA6\x8A";
  FFactory->GetConnection()->ExecSQL("insert into `" + FSchema + "`.Orders (code, note) values ('c2', '" + emoji +
                                     "')");
  EXPECT_EQ(Value("select note from `" + FSchema + "`.Orders where code = 'c2'"), emoji);
  // The schema chosen was the logon's.
  EXPECT_EQ(Value("select count(*) from information_schema.tables where table_schema = '" + FSchema + "'"), "1");
}

TEST_F(CreateTableDbTest, ARefusedStatementKeepsTheDialogOpen) {
  // A table named orders already exists, so the first OK is refused by the server.
  FFactory->GetConnection()->ExecSQL("create table `" + FSchema + "`.orders (a int)");
  // With the exception report installed, the refusal opens its own modal inside the create
  // dialog's handler, so it is logged second.
  InstallExceptionReport();
  kxtest::TScriptedPrompts prompts;
  bool stillOpen = false;
  prompts.OnModal([&](QDialog& d) {
    Design(d, "orders", "x");
    kxtest::Click(&d, "OKBtn");  // the server refuses: the table exists
    // A result of 0 means the dialog was not accepted and is still shown after the failed
    // statement.
    stillOpen = d.isVisible() && d.result() == 0;
    // The user corrects the name and tries again.
    kxtest::Find<QLineEdit>(&d, "edtTableName")->setText("orders2");
    kxtest::Click(&d, "OKBtn");
    return d.result();
  });
  prompts.OnModal([&](QDialog& d) { return d.result(); });  // the exception report
  prompts.OnModal([&](QDialog& d) { return d.result(); });  // "Table created."
  TNewTableCreator creator(FFactory.get());
  EXPECT_TRUE(creator.Execute());
  EXPECT_TRUE(stillOpen);
  const auto modals = prompts.LogOf("Modal: ");
  ASSERT_EQ(modals.size(), 3u);
  EXPECT_EQ(modals[1], "Modal: ExceptionReportDlg");
  EXPECT_EQ(modals[2], "Modal: SqlMessageForm");
  // Two tables mean the pre-made orders table and orders2, created on the retry.
  EXPECT_EQ(Value("select count(*) from information_schema.tables where table_schema = '" + FSchema + "'"), "2");
}
