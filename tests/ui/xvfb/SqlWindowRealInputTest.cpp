// The query window and the create-table dialog with real input: a query
// typed into the editor, run with its key, the whole result copied with the
// keyboard and read back from the X clipboard; a typed script run statement by
// statement; a table designed with clicks and keys and created.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTabBar>
#include <QTabWidget>

#include "database/UDBObjectFactory.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/USyntaxEdit.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/forms/main/UPanDBGrid.h"
#include "ui/forms/query/UCreateTableDlg.h"
#include "ui/forms/query/UNewTableCreator.h"
#include "ui/forms/query/USqlForm.h"

namespace {

class SqlWindowRealInputTest : public ::testing::Test {
protected:
  // Runs once for the whole suite, before its first test: the X server must be up before the
  // application is created, so that Qt's windows open on it.
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    UiTestApp();
  }
};

// Shows a query window on the factory until it is closed.
void RunSqlWindow(TDBObjectFactory& factory, TSqlForm*& form) {
  form = new TSqlForm();  // freed by its close
  form->SetDBObjectFactory(&factory);
  form->setGeometry(40, 40, 820, 600);
  QEventLoop loop;
  // The loop ends only when the form is destroyed, so RunSqlWindow returns after the window has
  // gone; from then on the caller's form pointer must not be used.
  QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
  form->show();
  // The window is activated so that the first real click and the typed keys reach it, not some
  // other window.
  form->activateWindow();
  loop.exec();
}

// A real click in the middle of a grid cell.
void ClickCell(kxtest::TXRig& r, const char* gridName, int col, int row) {
  auto* grid = static_cast<TGrid*>(r.WaitForWidget(gridName));
  const QPoint at = r.OnGui([&] {
    // Scrolls first so the cell lies inside the viewport. Its visualRect is in viewport
    // coordinates, and ClickAt is given the grid's name, so the point is mapped into the grid's
    // own coordinates.
    grid->scrollToItem(grid->item(row, col));
    return grid->viewport()->mapTo(grid, grid->visualRect(grid->model()->index(row, col)).center());
  });
  r.ClickAt(gridName, at.x(), at.y());
}

// Waits, as a user does, until the clicked cell's editor is open: a click on
// the cell that is already current opens it only after the double-click time.
void WaitForCellEditor(kxtest::TXRig& r, const char* gridName) {
  QWidget* grid = r.WaitForWidget(gridName);
  r.WaitFor("the cell editor", [&] {
    QWidget* focus = QApplication::focusWidget();
    // The editor counts as open once focus has moved to a child of the grid; focus on the grid
    // itself means the cell is only selected.
    return focus && focus != grid && grid->isAncestorOf(focus);
  });
}

// Closes the window as a window manager does; its typed text is let go at
// the question the window asks.
void CloseWithoutSaving(kxtest::TXRig& r, TSqlForm* form) {
  // The window's X id is read on the GUI thread, and the window is then closed through the X
  // server, not through Qt.
  r.CloseWindow(r.OnGui([&] { return form->winId(); }));
  // If no save question appears, nothing is clicked and the caller goes on.
  if (!r.WaitForWidget("MessageBox")) return;
  r.Shot("save changes?");
  r.Click("btnNo");
}

// Types into a cell's editor and leaves it with Return.
void TypeCell(kxtest::TXRig& r, const char* gridName, int col, int row, const std::string& text) {
  ClickCell(r, gridName, col, row);
  // Typing before the editor has focus would send the keys to the grid, so the wait must come
  // between the click and the typing.
  WaitForCellEditor(r, gridName);
  r.Type(text);
  r.Key("Return");
}

}  // namespace

TEST_F(SqlWindowRealInputTest, ATypedQueryRunsWithItsKeyAndCopiesWithTheKeyboard) {
  KX_REQUIRE_MYSQL(server);
  const std::string schema = kxtest::TestSchemaName("kx_sqlx");
  TDBObjectFactory factory("Mysql");
  kxtest::OpenInFreshSchema(*factory.GetConnection(), server, schema);
  factory.GetConnection()->ExecSQL("create table orders (id int, item varchar(20), qty decimal(6,2))");
  // The second row has a semicolon inside a string and a null qty. The copy expected below shows
  // that null as an empty field: "2\ttea; hot\t".
  factory.GetConnection()->ExecSQL("insert into orders values (1, 'caf\xC3\xA9', 2.50), (2, 'tea; hot', null)");

  TSqlForm* form = nullptr;
  std::string copied, typed;
  kxtest::TXRig rig;
  rig.Run([&] { RunSqlWindow(factory, form); },
          [&](kxtest::TXRig& r) {
            r.WaitForWidget("edtSql");
            r.Click("edtSql");
            r.Type("select id, item, qty from orders order by id");
            // Reads the typed text back before F5, so a failed check tells a typing fault apart
            // from a query fault.
            typed = r.OnGui([&] { return form->Editor()->Text(); });
            r.Key("F5");
            r.WaitFor("the rows in the grid",
                      [&] { return form->GridShown() && form->Grid()->Model()->FetchedCount() == 2; });
            r.Shot("result");
            // The click moves focus to the grid, so ctrl+a and ctrl+c act on the result rows and
            // not on the editor's text.
            r.Click("SqlGrid");
            r.Key("ctrl+a");
            r.Key("ctrl+c");
            copied = r.Clipboard();
            CloseWithoutSaving(r, form);
          });
  EXPECT_EQ(typed, "select id, item, qty from orders order by id");
  // Expected format: a header row, then one line per row, fields split by tabs, each line ended by
  // CRLF.
  EXPECT_EQ(copied, "id\titem\tqty\r\n1\tcaf\xC3\xA9\t2.50\r\n2\ttea; hot\t\r\n");
}

TEST_F(SqlWindowRealInputTest, ATypedScriptRunsStatementByStatement) {
  KX_REQUIRE_MYSQL(server);
  const std::string schema = kxtest::TestSchemaName("kx_sqlx");
  TDBObjectFactory factory("Mysql");
  kxtest::OpenInFreshSchema(*factory.GetConnection(), server, schema);

  TSqlForm* form = nullptr;
  std::string info;
  kxtest::TXRig rig;
  rig.Run([&] { RunSqlWindow(factory, form); },
          [&](kxtest::TXRig& r) {
            r.WaitForWidget("edtSql");
            r.Click("edtSql");
            // One statement per line, with Return between them. The 'a;b' value tests that a
            // semicolon inside a string does not split a statement.
            for (const char* line : {"create table notes (id int, body varchar(40));",
                                     "insert into notes values (1, 'a;b'), (2, 'Mixed Case');",
                                     "update notes set body = concat(body, '!') where id = 2;"}) {
              r.Type(line);
              r.Key("Return");
            }
            r.Key("F8");
            r.WaitFor("the affected rows",
                      [&] { return !form->Running() && form->InfoText().find("Affected") != std::string::npos; });
            r.Shot("script");
            info = r.OnGui([&] { return form->InfoText(); });
            CloseWithoutSaving(r, form);
          });
  // The insert's two rows plus the update's one give "3 Affected".
  EXPECT_EQ(info.substr(0, info.find('\n')), "3 Affected") << info;
  EXPECT_EQ(factory.GetConnection()->QueryFirstValue("select group_concat(body order by id) from notes"),
            "a;b,Mixed Case!");
}

TEST_F(SqlWindowRealInputTest, ATableDesignedWithClicksAndKeysIsCreated) {
  KX_REQUIRE_MYSQL(server);
  const std::string schema = kxtest::TestSchemaName("kx_sqlx");
  TDBObjectFactory factory("Mysql");
  kxtest::OpenInFreshSchema(*factory.GetConnection(), server, schema);

  bool created = false;
  std::string shownSql, message;
  kxtest::TXRig rig;
  rig.Run(
      [&] { created = TNewTableCreator(&factory).Execute(); },
      [&](kxtest::TXRig& r) {
        r.WaitForWidget("edtTableName");
        r.Click("edtTableName");
        r.Type("parcels");
        r.Click("btnInsertColumn");
        // Two clicks give rows 0 and 1 of grdColumns.
        r.Click("btnInsertColumn");
        TypeCell(r, "grdColumns", TCreateTableDlg::clmFieldName, 0, "id");
        TypeCell(r, "grdColumns", TCreateTableDlg::clmDataType, 0, "int");
        for (int col : {TCreateTableDlg::clmNotNull, TCreateTableDlg::clmPK, TCreateTableDlg::clmAutoInc}) {
          // Each of these cells is clicked and then takes a space; no editor wait is done for
          // them.
          ClickCell(r, "grdColumns", col, 0);
          r.Key("space");
        }
        TypeCell(r, "grdColumns", TCreateTableDlg::clmFieldName, 1, "label");
        TypeCell(r, "grdColumns", TCreateTableDlg::clmDataType, 1, "varchar(30)");
        // The default holds both kinds of quote. The DDL check below expects the single quote
        // doubled and the double quotes kept.
        TypeCell(r, "grdColumns", TCreateTableDlg::clmDefaultValue, 1, "it's \"new\"");
        r.Shot("columns");
        auto* tabs = static_cast<QTabWidget*>(r.WaitForWidget("pcTable"));
        // The centre of tab 1 is mapped from the tab bar into pcTable's coordinates, because
        // ClickAt is given pcTable's name.
        const QPoint tab = r.OnGui([&] { return tabs->tabBar()->mapTo(tabs, tabs->tabBar()->tabRect(1).center()); });
        r.ClickAt("pcTable", tab.x(), tab.y());
        r.Click("btnInsertIndex");
        TypeCell(r, "grdIndexes", TCreateTableDlg::clmIndexName, 0, "ix_label");
        TypeCell(r, "grdIndexes", TCreateTableDlg::clmColumns, 0, "label");
        ClickCell(r, "grdIndexes", TCreateTableDlg::clmIndexType, 0);
        WaitForCellEditor(r, "grdIndexes");
        r.Key("n");
        // After "n" and Return, the checks below expect a plain KEY ix_label and no UNIQUE KEY.
        r.Key("Return");
        r.Shot("indexes");
        r.Click("btnChangeView");
        r.WaitForWidget("synSql");
        r.Shot("sql");
        // Switches to the SQL view for a screenshot and back again, so that OK is pressed from the
        // grid view.
        r.Click("btnChangeView");
        r.Click("OKBtn");
        QWidget* text = r.WaitForWidget("txtMessage");
        // With no result message there is nothing to read or close, so the user thread stops here.
        if (!text) return;
        r.Shot("created");
        message = r.OnGui([&] { return StdStr(text->property("text").toString()); });
        r.Click("btnClose");
      },
      60);  // some forty steps, each a real event and a screenshot
  EXPECT_TRUE(created);
  EXPECT_EQ(message, "Table created.");
  TUniQuery q(factory.GetConnection());
  q.SQL = "show create table parcels";
  q.Open();
  // Column 1 of SHOW CREATE TABLE holds the statement; column 0 holds the table's name.
  const std::string ddl = q.Fields(1).AsString();
  EXPECT_NE(ddl.find("`id` int(11) NOT NULL AUTO_INCREMENT"), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("`label` varchar(30) DEFAULT 'it''s \"new\"'"), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("PRIMARY KEY (`id`)"), std::string::npos) << ddl;
  EXPECT_NE(ddl.find("KEY `ix_label` (`label`)"), std::string::npos) << ddl;
  EXPECT_EQ(ddl.find("UNIQUE KEY"), std::string::npos) << ddl;
}
