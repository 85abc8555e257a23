// The query window's grid edited with real keys and clicks under Xvfb and a
// window manager, against the sandbox: a cell typed over (a quote and a
// backslash in it) and posted with the navigator, a cell pasted into and
// posted by moving to another row, an edit cancelled, a row changed on the
// server after it was read (nothing changed, the message shown), and a join
// and a table without a key, whose cells say why they are read-only. A file
// holding NUL bytes opened in the editor is refused and stays as it was.
#include <gtest/gtest.h>

#include <QEventLoop>

#include "database/UDBObjectFactory.h"
#include "database/UResultRowWriter.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/USyntaxEdit.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/forms/main/UPanDBGrid.h"
#include "ui/forms/query/USqlForm.h"

namespace {

class QueryGridEditRealInputTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    ASSERT_TRUE(kxtest::StartWindowManager());
    UiTestApp();
  }
};

// A real click in the middle of a cell of the query window's grid.
void ClickCell(kxtest::TXRig& r, TSqlForm* form, int row, int col) {
  TPanDBGrid* grid = form->Grid();
  const QPoint at = r.OnGui([&] {
    const QModelIndex index = grid->Model()->index(row, col);
    grid->scrollTo(index);
    return grid->viewport()->mapTo(grid, grid->visualRect(index).center());
  });
  r.ClickAt("SqlGrid", at.x(), at.y());
}

// Runs the editor's text as a person does: all of it replaced by the query, F5.
bool RunQuery(kxtest::TXRig& r, TSqlForm* form, const std::string& sql) {
  r.Click("edtSql");
  r.Key("ctrl+a");
  r.Type(sql);
  r.Key("F5");
  // Editing waits for the table to be looked at.
  return r.WaitFor("the result and its table", [&] {
    const TResultTable* table = form->Grid()->Model()->Table();
    return form->GridShown() && !form->Running() && table && !table->Pending;
  });
}

}  // namespace

TEST_F(QueryGridEditRealInputTest, CellsTypedAndPastedArePostedAndReadOnlyResultsSayWhy) {
  KX_REQUIRE_MYSQL(server);
  TDBObjectFactory factory("Mysql");
  kxtest::OpenInFreshSchema(*factory.GetConnection(), server, kxtest::TestSchemaName("kx_gridedit"));
  TUniConnection* c = factory.GetConnection();
  c->ExecSQL("create table parts (id int primary key, name varchar(30), note varchar(30))");
  c->ExecSQL("insert into parts values (1,'bolt','m3'),(2,'nut',null),(3,'washer','m5')");
  c->ExecSQL("create table loose (n int, v varchar(10))");
  c->ExecSQL("insert into loose values (1,'x')");
  auto rows = [&] {
    return c->QueryFirstValue(
        "select group_concat(concat_ws('|', id, name, ifnull(note, '-')) order by id separator ';') from parts");
  };
  const std::string dir = kxtest::NewTempDir("gridedit");
  const std::string binary = dir + "/book.sql";
  const std::string bytes("PK\x03\x04\x14\0\x06\0select 1;\n", 17);
  kxtest::WriteFile(binary, bytes);

  TSqlForm* form = nullptr;
  const std::string typed = "it's a \\ test";
  std::string afterTyped, afterPasted, afterCancel, cancelShown, afterStale, staleMessage, staleShown, joinWhy,
      looseWhy, fileRefusal, editorAfterFile;
  kxtest::TXRig rig;
  rig.Run(
      [&] {
        form = new TSqlForm();  // freed by its close
        form->SetDBObjectFactory(&factory);
        form->setGeometry(60, 60, 860, 620);
        QEventLoop loop;
        QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
        form->show();
        form->activateWindow();
        loop.exec();
      },
      [&](kxtest::TXRig& r) {
        r.WaitForWidget("edtSql");
        // A file the editor cannot show whole.
        r.Click("tbLoad");
        if (!r.WaitForWidget("fileNameEdit")) return;
        r.Click("fileNameEdit");
        r.Key("ctrl+a");
        r.Type(binary);
        r.Key("Return");
        if (!r.WaitForWidget("MessageBox")) return;
        r.Shot("file refused");
        fileRefusal = r.OnGui([] {
          QWidget* box = kxtest::FindTopLevelChild("MessageBox");
          return box ? StdStr(box->property("text").toString()) : std::string();
        });
        r.Click("btnOK");
        editorAfterFile = r.OnGui([&] { return form->Editor()->Text(); });

        if (!RunQuery(r, form, "select id, name, note from parts order by id")) return;
        r.Shot("result");
        // Typed over, posted with the navigator.
        ClickCell(r, form, 0, 1);
        r.Type(typed);
        r.Key("Return");
        r.Shot("typed");
        r.Click("nbPost");
        r.WaitFor("the typed row written", [&] { return form->EditMessage() == "The row was written."; });
        afterTyped = rows();
        // Pasted into, posted by moving to the next row.
        r.SetClipboard("from the clipboard");
        ClickCell(r, form, 1, 2);
        r.Key("ctrl+v");
        r.Shot("pasted");
        r.Key("Down");
        r.WaitFor("the pasted row written", [&] { return rows().find("from the clipboard") != std::string::npos; });
        r.WaitFor("the grid told", [&] { return form->Grid()->Model()->EditedRow() < 0; });
        afterPasted = rows();
        // Typed, then cancelled.
        ClickCell(r, form, 2, 1);
        r.Type("dropped");
        r.Key("Return");
        r.Click("nbCancel");
        r.Shot("cancelled");
        cancelShown = r.OnGui([&] {
                         return form->Grid()->Model()->data(form->Grid()->Model()->index(2, 1)).toString();
                       }).toStdString();
        afterCancel = rows();
        // Changed on the server after it was read.
        {
          auto other = kxtest::SandboxConnection(server, c->Database);
          other->Open();
          other->ExecSQL("update parts set note = 'm6' where id = 3");
        }
        ClickCell(r, form, 2, 1);
        r.Type("late");
        r.Click("nbPost");
        if (!r.WaitForWidget("MessageBox")) return;
        r.Shot("row changed on the server");
        r.Click("btnOK");
        staleMessage = r.OnGui([&] { return form->EditMessage(); });
        staleShown = r.OnGui([&] { return form->Grid()->Model()->CellText(2, 1); });
        afterStale = rows();

        // A join, a table without a key: read-only, and typing says why.
        if (!RunQuery(r, form, "select p.id, l.v from parts p join loose l")) return;
        ClickCell(r, form, 0, 1);
        r.Type("x");
        r.Shot("join");
        joinWhy = r.OnGui([&] { return form->EditMessage(); });
        if (!RunQuery(r, form, "select n, v from loose")) return;
        ClickCell(r, form, 0, 1);
        r.Type("x");
        r.Shot("no key");
        looseWhy = r.OnGui([&] { return form->EditMessage(); });

        r.CloseWindow(r.OnGui([&] { return form->winId(); }));
        if (!r.WaitForWidget("MessageBox")) return;  // the typed query: not saved
        r.Click("btnNo");
      },
      90);

  EXPECT_EQ(fileRefusal,
            "The file \"" + binary + "\" holds NUL bytes, which the editor cannot show, so it was not opened.");
  EXPECT_EQ(editorAfterFile, "");
  EXPECT_EQ(kxtest::ReadFile(binary), bytes);
  EXPECT_EQ(afterTyped, "1|" + typed + "|m3;2|nut|-;3|washer|m5");
  EXPECT_EQ(afterPasted, "1|" + typed + "|m3;2|nut|from the clipboard;3|washer|m5");
  EXPECT_EQ(cancelShown, "washer");
  EXPECT_EQ(afterCancel, afterPasted);
  EXPECT_EQ(staleMessage, kRowNotFoundText);
  EXPECT_EQ(staleShown, "washer");
  EXPECT_EQ(afterStale, "1|" + typed + "|m3;2|nut|from the clipboard;3|washer|m6");
  EXPECT_EQ(joinWhy, "The result comes from more than one table, so its cells cannot be edited.");
  EXPECT_EQ(looseWhy,
            "The table \"loose\" has no primary key or unique key of non-null columns that the result holds whole, "
            "so its cells cannot be edited.");
}
