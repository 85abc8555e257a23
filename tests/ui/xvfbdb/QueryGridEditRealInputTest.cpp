// The query window's grid edited with real keys and clicks under Xvfb and a
// window manager, against the sandbox: a cell typed over (a quote and a
// backslash in it) and posted with the navigator, a cell pasted into and
// posted by moving to another row, an edit cancelled, a row changed on the
// server after it was read (nothing changed, the message shown), and a join
// and a table without a key, whose cells say why they are read-only. A file
// holding NUL bytes opened in the editor is refused and stays as it was.
// Rows changed on the server in ways only an exact comparison sees (letter
// case, trailing blanks, a DOUBLE) are not overwritten, a FLOAT result says
// why it is read-only, and a posted row shows what the server holds (rounded,
// cut, stamped) and takes the next edit, the server's general log showing
// what was sent. Keys typed while the rest of the rows is read are taken
// whole. An edit not posted is asked about before F8, Ctrl+F4 and Logoff
// drop it: Cancel, No and Yes, and a post that fails keeps the program
// logged on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>

#include <chrono>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "database/UDBObjectFactory.h"
#include "database/UResultRowWriter.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/USyntaxEdit.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"
#include "tests/platform/db/DbTestSupport.h"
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

// The text of a cell of the query window's grid, as shown.
std::string Shown(kxtest::TXRig& r, TSqlForm* form, int row, int col) {
  return r.OnGui([&] {
    TQueryResultModel* model = form->Grid()->Model();
    return model->data(model->index(row, col)).toString().toStdString();
  });
}

// A query window of its own on the factory's logon, shown until it is closed.
void ShowQueryWindow(TSqlForm*& form, TDBObjectFactory& factory) {
  form = new TSqlForm();  // freed by its close
  form->SetDBObjectFactory(&factory);
  form->setGeometry(60, 60, 860, 620);
  QEventLoop loop;
  QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
  form->show();
  form->activateWindow();
  loop.exec();
}

// A click on a cell of a long-text column, which shows its text in the
// viewer; Escape closes the viewer.
void ChooseText(kxtest::TXRig& r, TSqlForm* form, int row, int col = 1) {
  ClickCell(r, form, row, col);
  // Escape goes to the viewer only once the window manager has given it the
  // keys; a loaded machine takes its time.
  if (r.WaitForWidget("TextViewerForm") && r.WaitFor("the viewer has the keys", [] {
        const QWidget* viewer = kxtest::FindTopLevelChild("TextViewerForm");
        return viewer && viewer->isActiveWindow();
      }))
    r.Key("Escape");
  r.WaitFor("the viewer closed", [] {
    const QWidget* viewer = kxtest::FindTopLevelChild("TextViewerForm");
    return !viewer || !viewer->isVisible();
  });
}

// The window closed as a window manager closes it; its typed text not saved.
void CloseQueryWindow(kxtest::TXRig& r, TSqlForm* form) {
  r.CloseWindow(r.OnGui([&] { return form->winId(); }));
  if (r.WaitForWidget("MessageBox")) r.Click("btnNo");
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
  rig.Run([&] { ShowQueryWindow(form, factory); },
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

            CloseQueryWindow(r, form);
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

// Long texts go into the cell's editor whole: F2 and Return change nothing
// and send nothing, an End and a key add to the whole text; a text with line
// breaks is not edited in place and says why. Results whose columns the
// server names after a derived table, a common table expression, a table
// joined with itself, or a generated column stay read-only and say why;
// nothing reaches a table of the same name.
TEST_F(QueryGridEditRealInputTest, LongTextsStayWholeAndOnlyATableTheStatementReadsTakesEdits) {
  KX_REQUIRE_MYSQL(server);
  TDBObjectFactory factory("Mysql");
  const std::string schema = kxtest::TestSchemaName("kx_gridsrc");
  kxtest::OpenInFreshSchema(*factory.GetConnection(), server, schema);
  TUniConnection* c = factory.GetConnection();
  for (const char* sql : {
           "create table lt (id int primary key, txt mediumtext)",
           "insert into lt values (1, repeat('x', 40000)), (2, repeat('y', 200000)), (3, 'L1\nL2')",
           "create table w (id int primary key, note varchar(10))",
           "create table t (id int primary key, note varchar(10))",
           "insert into w values (2, 'n2'), (3, 'n3')",
           "insert into t values (2, 'n2'), (3, 'n3')",
           "create table sj (id int primary key, v varchar(10))",
           "insert into sj values (1, 'same'), (2, 'same'), (3, 'other')",
           "create table g (id int primary key, a int, b int as (a * 2) virtual)",
           "insert into g (id, a) values (1, 5)",
       })
    c->ExecSQL(sql);
  const std::string since = kxtest::StartGeneralLog(*c);
  auto lengths = [&] {
    return c->QueryFirstValue("select group_concat(char_length(txt), right(txt, 1) order by id) from lt");
  };
  auto notes = [&] {
    return c->QueryFirstValue(
        "select concat((select group_concat(note order by id) from w), '/', "
        "(select group_concat(note order by id) from t), '/', "
        "(select group_concat(v order by id) from sj), '/', (select a from g))");
  };
  TSqlForm* form = nullptr;
  std::string untouched, untouchedMessage, added, addedMessage, linesWhy;
  std::vector<std::string> why;
  kxtest::TXRig rig;
  rig.Run([&] { ShowQueryWindow(form, factory); },
          [&](kxtest::TXRig& r) {
            r.WaitForWidget("edtSql");
            if (!RunQuery(r, form, "select id, txt from lt order by id")) return;
            // A click on a long text shows it whole in the viewer; Escape closes it.
            auto chooseText = [&](int row) { ChooseText(r, form, row); };
            // F2 and Return, nothing typed: no change, nothing posted.
            for (int row : {0, 1}) {
              chooseText(row);
              r.Key("F2");
              r.Key("Return");
              r.Click("nbPost");
            }
            r.Shot("long texts opened and closed");
            untouched = lengths();
            untouchedMessage = r.OnGui([&] { return form->EditMessage(); });
            // End and a key: the whole text and the key.
            chooseText(0);
            r.Key("F2");
            r.Key("End");
            r.Type("Z");
            r.Key("Return");
            r.Click("nbPost");
            r.WaitFor("the long text written", [&] { return form->EditMessage() != ""; });
            addedMessage = r.OnGui([&] { return form->EditMessage(); });
            added = lengths();
            // Line breaks: not in the one-line editor.
            chooseText(2);
            r.Key("F2");
            r.Shot("line breaks");
            linesWhy = r.OnGui([&] { return form->EditMessage(); });

            for (const char* sql : {
                     "select id, note from (select id, note from w) t where id = 2",
                     "with t as (select id, note from w where id = 3) select * from t",
                     "select a.id, b.v from sj a join sj b on b.id = a.id + 1",
                     "select id, a, b from g",
                 }) {
              if (!RunQuery(r, form, sql)) return;
              ClickCell(r, form, 0, std::string(sql).find("from g") != std::string::npos ? 2 : 1);
              r.Type("K1");
              r.Shot(sql);
              why.push_back(r.OnGui([&] { return form->EditMessage(); }));
              r.Key("Escape");
              r.Click("nbPost");
            }
            CloseQueryWindow(r, form);
          },
          120);

  EXPECT_EQ(untouched, "40000x,200000y,52");
  EXPECT_EQ(untouchedMessage, "");
  EXPECT_EQ(addedMessage, "The row was written.");
  EXPECT_EQ(added, "40001Z,200000y,52");
  EXPECT_EQ(linesWhy,
            "The text of the cell holds line breaks, which the cell's editor cannot hold, so it is not edited in "
            "place; Paste replaces it whole.");
  const std::string cannot = ", so its cells cannot be edited.";
  const std::string derived =
      "The result comes from \"t\", which the statement does not read as a table of the database (a derived table or "
      "a common table expression)" +
      cannot;
  EXPECT_EQ(why,
            (std::vector<std::string>{
                derived, derived,
                "The statement reads the table \"sj\" more than once (joined with itself, or in a subquery)" + cannot,
                "The column \"b\" is generated by the server from other columns, so its cells cannot be edited."}));
  EXPECT_EQ(notes(), "n2,n3/n2,n3/same,same,other/5");
  // One UPDATE reached the server: the long text's.
  const std::vector<std::string> updates = kxtest::ExecutedStatements(*c, "UPDATE `" + schema + "`", since);
  ASSERT_EQ(updates.size(), 1u);
  const std::string head = "UPDATE `" + schema + "`.`lt` SET `txt` = 'xxx";
  EXPECT_EQ(updates[0].substr(0, head.size()), head);
}

// A table of rows changed on the server after they were read, and of posts
// whose values the server keeps otherwise than typed. Each case: the
// statement run, the change made on the server meanwhile, the cell typed
// into and posted with the navigator; then what the window says, what the
// server holds and what the grid shows.
TEST_F(QueryGridEditRealInputTest, RowsChangedOnTheServerStayAndPostedRowsShowWhatTheServerHolds) {
  KX_REQUIRE_MYSQL(server);
  TDBObjectFactory factory("Mysql");
  const std::string schema = kxtest::TestSchemaName("kx_gridexact");
  kxtest::OpenInFreshSchema(*factory.GetConnection(), server, schema);
  TUniConnection* c = factory.GetConnection();
  for (const char* sql : {
           "create table t (id int primary key, name varchar(20) collate utf8mb4_general_ci, n int)",
           "insert into t values (1, 'alpha', 10), (2, 'beta', 20)",
           "create table u (id int primary key, name varchar(20) collate utf8mb4_unicode_ci)",
           "insert into u values (1, 'peach')",
           "create table f (id int primary key, fl float, e int)",
           "insert into f values (1, 2.5, 1)",
           "create table d (id int primary key, dbl double, e int)",
           "insert into d values (1, 0.1e0 + 0.2e0, 1)",
           "create table m (id int primary key, price decimal(8,2), name varchar(10), "
           "ts timestamp(6) not null default '2001-01-01 00:00:00' on update current_timestamp(6))",
           "insert into m values (1, 1.00, 'a', default)",
       })
    c->ExecSQL(sql);
  const std::string since = kxtest::StartGeneralLog(*c);
  const std::string rowNotFound = kRowNotFoundText;
  struct TCase {
    std::string Label, Sql, Change;  // the change made on the server after the run
    int Row, Col;
    std::string Typed, Message, ServerSql, Server, Grid;
  };
  struct TSeen {
    std::string SaidMessage, OnServer, InGrid;
  };
  const std::vector<TCase> cases = {
      {"letter case", "select id, name, n from t order by id", "update t set name = 'BETA' where id = 2", 1, 1, "zeta",
       rowNotFound, "select name from t where id = 2", "BETA", "beta"},
      {"trailing blank", "select id, name from u", "update u set name = 'peach ' where id = 1", 0, 1, "plum",
       rowNotFound, "select concat('[', name, ']') from u", "[peach ]", "peach"},
      {"float", "select id, fl, e from f", "", 0, 2, "5",
       "The column \"fl\" is a FLOAT, whose text is not its exact value, so the result's cells cannot be edited.",
       "select e from f", "1", "1"},
      {"double", "select id, dbl, e from d", "update d set dbl = 3.5", 0, 1, "7.5", rowNotFound, "select dbl from d",
       "3.5", "0.30000000000000004"},
      {"decimal rounded", "select id, price, name, ts from m", "", 0, 1, "1.555",
       "The row was written; the server holds \"price\" as \"1.56\" (typed \"1.555\").", "select price from m", "1.56",
       "1.56"},
      {"next edit of the posted row", "", "", 0, 1, "2.5", "The row was written.", "select price from m", "2.50",
       "2.50"},
      {"text cut", "set sql_mode = ''; select id, price, name, ts from m", "", 0, 2, "abcdefghijklmno",
       "The row was written; the server holds \"name\" as \"abcdefghij\" (typed \"abcdefghijklmno\").",
       "select name from m", "abcdefghij", "abcdefghij"},
  };
  std::vector<TSeen> seen(cases.size());
  std::string stampShown, stampOnServer;
  TSqlForm* form = nullptr;
  kxtest::TXRig rig;
  rig.Run([&] { ShowQueryWindow(form, factory); },
          [&](kxtest::TXRig& r) {
            r.WaitForWidget("edtSql");
            for (size_t i = 0; i < cases.size(); ++i) {
              const TCase& k = cases[i];
              if (!k.Sql.empty() && !RunQuery(r, form, k.Sql)) return;
              if (!k.Change.empty()) {
                auto other = kxtest::SandboxConnection(server, c->Database);
                other->Open();
                other->ExecSQL(k.Change);
              }
              r.OnGui([&] { form->Grid()->setFocus(); });
              ClickCell(r, form, k.Row, k.Col);
              r.Type(k.Typed);
              r.Key("Return");
              r.Shot(k.Label + ": typed");
              const bool readOnly = r.OnGui([&] { return form->Grid()->Model()->EditedRow() < 0; });
              if (!readOnly) {
                r.Click("nbPost");
                r.WaitFor(k.Label + ": the post's outcome", [&] {
                  return kxtest::FindTopLevelChild("MessageBox") != nullptr ||
                         (!form->Grid()->Model()->Posting() && !form->EditMessage().empty());
                });
                r.Shot(k.Label + ": posted");
                if (r.OnGui([] { return kxtest::FindTopLevelChild("MessageBox") != nullptr; })) r.Click("btnOK");
              }
              seen[i].SaidMessage = r.OnGui([&] { return form->EditMessage(); });
              seen[i].OnServer = c->QueryFirstValue(k.ServerSql);
              seen[i].InGrid = Shown(r, form, k.Row, k.Col);
              if (k.Label == "decimal rounded") {
                stampShown = Shown(r, form, 0, 3);
                stampOnServer = c->QueryFirstValue("select ts from m");
              }
            }
            CloseQueryWindow(r, form);
          },
          120);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Label);
    EXPECT_EQ(seen[i].SaidMessage, cases[i].Message);
    EXPECT_EQ(seen[i].OnServer, cases[i].Server);
    EXPECT_EQ(seen[i].InGrid, cases[i].Grid);
  }
  // The time stamped by the server on update, as the server holds it.
  EXPECT_EQ(stampShown, stampOnServer);
  EXPECT_NE(stampShown, "2001-01-01 00:00:00.000000");
  // What was sent: each post first counts the rows that hold every column
  // exactly as read; the rows changed on the server are found no more and
  // get no UPDATE. Nothing for the FLOAT's result.
  const std::vector<std::string> counts = kxtest::ExecutedStatements(*c, "SELECT COUNT(*) FROM `" + schema + "`",
                                                                     since);
  ASSERT_EQ(counts.size(), 6u);
  EXPECT_EQ(counts[0], "SELECT COUNT(*) FROM `" + schema +
                           "`.`t` WHERE `id` = '2' AND CAST(CONVERT(`id` USING utf8mb4) AS "
                           "BINARY) = _binary'2' AND CAST(CONVERT(`name` USING utf8mb4) AS BINARY) = _binary'beta' "
                           "AND CAST(CONVERT(`n` USING utf8mb4) AS BINARY) = _binary'20' FOR UPDATE");
  EXPECT_NE(counts[2].find("CAST(CONVERT(`dbl` USING utf8mb4) AS BINARY) = _binary'0.30000000000000004'"),
            std::string::npos)
      << counts[2];
  const std::vector<std::string> updates = kxtest::ExecutedStatements(*c, "UPDATE `" + schema + "`", since);
  ASSERT_EQ(updates.size(), 3u);
  for (const std::string& update : updates) EXPECT_NE(update.find("`.`m` SET "), std::string::npos) << update;
  for (const auto& sent : {counts, updates})
    for (const std::string& statement : sent) EXPECT_EQ(statement.find("`f`"), std::string::npos) << statement;
  // Each written row was read back by its key.
  EXPECT_EQ(kxtest::ExecutedStatements(
                *c, "SELECT `id`, `price`, `name`, `ts` FROM `" + schema + "`.`m` WHERE `id` = '1'", since)
                .size(),
            3u);
}

// Keys typed into a cell of a 300-row and of a 200,000-row result, 150 ms a
// key, before the rest of the rows is there: the grid reads the rest itself
// and takes every key. Keys dropped with Esc are taken by no cell.
TEST_F(QueryGridEditRealInputTest, KeysTypedWhileTheRowsAreReadAreTakenWhole) {
  KX_REQUIRE_MYSQL(server);
  TDBObjectFactory factory("Mysql");
  const std::string schema = kxtest::TestSchemaName("kx_gridkeys");
  kxtest::OpenInFreshSchema(*factory.GetConnection(), server, schema);
  TUniConnection* c = factory.GetConnection();
  c->ExecSQL("create table small (id int primary key, name varchar(20))");
  c->ExecSQL("insert into small select seq, concat('row ', seq) from seq_1_to_300");
  c->ExecSQL("create table big (id int primary key, name varchar(20))");
  c->ExecSQL("insert into big select seq, concat('row ', seq) from seq_1_to_200000");
  const std::string since = kxtest::StartGeneralLog(*c);
  // The table, its rows; then what was seen in the run.
  struct TCase {
    explicit TCase(std::string table, int rows) : Table(std::move(table)), Rows(rows) {}
    std::string Table;
    int Rows;
    int FetchedWhenTyped = -1, Fetched = -1;
    std::vector<std::string> Notices;
    std::string Said, OnServer, Dropped, DroppedOnServer;
    int EditedAfterDrop = 0;
  };
  std::vector<TCase> cases = {TCase("small", 300), TCase("big", 200000)};
  TSqlForm* form = nullptr;
  std::vector<std::string> notices;  // what became of the keys, as the grid told
  kxtest::TXRig rig;
  rig.Run(
      [&] { ShowQueryWindow(form, factory); },
      [&](kxtest::TXRig& r) {
        r.WaitForWidget("edtSql");
        r.OnGui([&] {
          QObject::connect(form->Grid(), &TPanDBGrid::EditNotice, form,
                           [&](const QString& text) { notices.push_back(text.toStdString()); });
        });
        for (TCase& k : cases) {
          r.OnGui([&] { notices.clear(); });
          // The first rows only: the rest comes as the grid scrolls.
          r.Click("edtSql");
          r.Key("ctrl+a");
          r.Type("select id, name from " + k.Table + " order by id");
          r.Key("F5");
          if (!r.WaitFor(k.Table + ": the first rows", [&] { return form->GridShown() && !form->Running(); })) return;
          k.FetchedWhenTyped = r.OnGui([&] { return form->Grid()->Model()->FetchedCount(); });
          ClickCell(r, form, 0, 1);
          r.Command("xdotool type --delay 150 -- peach");
          r.Key("Return");
          r.Shot(k.Table + ": typed while the rows are read");
          if (!r.WaitFor(
                  k.Table + ": every key taken",
                  [&] { return form->Grid()->Model()->EditedRow() == 0 && Shown(r, form, 0, 1) == "peach"; }, 30000))
            return;
          k.Fetched = r.OnGui([&] { return form->Grid()->Model()->FetchedCount(); });
          k.Notices = r.OnGui([&] { return notices; });
          r.Click("nbPost");
          r.WaitFor(k.Table + ": written", [&] { return form->EditMessage() == "The row was written."; });
          k.Said = r.OnGui([&] { return form->EditMessage(); });
          k.OnServer = c->QueryFirstValue("select name from " + k.Table + " where id = 1");
          // Typed, then dropped with Esc: held or in the editor, nothing is taken.
          r.Click("edtSql");
          r.Key("F5");
          if (!r.WaitFor(k.Table + ": run again", [&] { return form->GridShown() && !form->Running(); })) return;
          ClickCell(r, form, 1, 1);
          r.Type("zz");
          r.Key("Escape");
          r.WaitFor(k.Table + ": the table known", [&] {
            const TResultTable* table = form->Grid()->Model()->Table();
            return table && !table->Pending;
          });
          r.Shot(k.Table + ": dropped");
          k.EditedAfterDrop = r.OnGui([&] { return form->Grid()->Model()->EditedRow(); });
          k.Dropped = Shown(r, form, 1, 1);
          k.DroppedOnServer = c->QueryFirstValue("select name from " + k.Table + " where id = 2");
        }
        CloseQueryWindow(r, form);
      },
      150);
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Table);
    EXPECT_LT(k.FetchedWhenTyped, k.Rows);
    EXPECT_EQ(k.Notices, (std::vector<std::string>{
                             "The rest of the rows is being read; what is typed goes into the cell once it is there.",
                             "The rest of the rows was read; what was typed went into the cell."}));
    EXPECT_EQ(k.Fetched, k.Rows);
    EXPECT_EQ(k.Said, "The row was written.");
    EXPECT_EQ(k.OnServer, "peach");
    EXPECT_EQ(k.EditedAfterDrop, -1);
    EXPECT_EQ(k.Dropped, "row 2");
    EXPECT_EQ(k.DroppedOnServer, "row 2");
  }
  // One UPDATE a result, of the whole word.
  const std::vector<std::string> updates = kxtest::ExecutedStatements(*c, "UPDATE `" + schema + "`", since);
  ASSERT_EQ(updates.size(), 2u);
  for (const std::string& update : updates) EXPECT_NE(update.find("SET `name` = 'peach' WHERE"), std::string::npos);
}

// Letters, digits and a paste typed with real keys into a cell whose text
// holds line breaks (which the grid does not edit in place), a NULL and a
// long text, in results of 3, 51 and 300,000 rows (in the last two typed
// while the rest of the rows is read, held and played when it is there). The
// rows after the cell start with the keys typed ("d", "4"): no key makes one
// of them current, the line-break cell takes none of the keys and the window
// says so, and the general log holds one UPDATE a case, of the typed row.
TEST_F(QueryGridEditRealInputTest, KeysTypedIntoACellChangeNoOtherRow) {
  KX_REQUIRE_MYSQL(server);
  TDBObjectFactory factory("Mysql");
  const std::string schema = kxtest::TestSchemaName("kx_gridspell");
  kxtest::OpenInFreshSchema(*factory.GetConnection(), server, schema);
  TUniConnection* c = factory.GetConnection();
  const std::map<int, std::string> asRead = {{1, "'first\nline'"}, {4, "null"}, {5, "repeat('x', 100000)"}};
  c->ExecSQL("create table ml (id int primary key, note mediumtext)");
  c->ExecSQL("insert into ml values (1, " + asRead.at(1) + "), (2, 'done'), (3, '42 dusk'), (4, " + asRead.at(4) +
             "), (5, " + asRead.at(5) + ")");
  c->ExecSQL("insert into ml select seq, if(seq % 2, 'dawn', '4 ever') from seq_6_to_300002");
  const std::string since = kxtest::StartGeneralLog(*c);
  struct TCase {
    TCase(int rows, int id) : Rows(rows), Id(id) {}
    int Rows, Id;  // the result's rows; the id of the row typed into
    std::string Label() const { return std::to_string(Rows) + " rows, id " + std::to_string(Id); }
    // Seen in the run.
    std::string Said, OnServer;
    int CurrentRow = -1, TypedRow = -1;
    std::vector<std::string> Notices;
  };
  std::vector<TCase> cases;
  for (int rows : {3, 51, 300000})
    for (int id : {1, 4, 5}) cases.emplace_back(rows, id);
  TSqlForm* form = nullptr;
  std::vector<std::string> notices;
  kxtest::TXRig rig;
  rig.Run([&] { ShowQueryWindow(form, factory); },
          [&](kxtest::TXRig& r) {
            r.WaitForWidget("edtSql");
            r.OnGui([&] {
              QObject::connect(form->Grid(), &TPanDBGrid::EditNotice, form,
                               [&](const QString& text) { notices.push_back(text.toStdString()); });
            });
            for (TCase& k : cases) {
              // The row as it was read each time.
              c->ExecSQL("update ml set note = " + asRead.at(k.Id) + " where id = " + std::to_string(k.Id));
              r.OnGui([&] { notices.clear(); });
              // Rows 2 and 3, the row typed into, and rows 6 onwards as many as make the count.
              r.Click("edtSql");
              r.Key("ctrl+a");
              r.Type("select id, note from ml where id in (2, 3, " + std::to_string(k.Id) + ") or id between 6 and " +
                     std::to_string(k.Rows + 2) + " order by id");
              r.Key("F5");
              if (!r.WaitFor(k.Label() + ": the first rows", [&] { return form->GridShown() && !form->Running(); }))
                return;
              k.TypedRow = k.Id == 1 ? 0 : 2;
              ChooseText(r, form, k.TypedRow);
              r.Type("Draft");
              r.Key("Return");
              r.Type("42");
              r.Key("Return");
              if (!r.WaitFor(
                      k.Label() + ": the rows and the table",
                      [&] {
                        const TResultTable* table = form->Grid()->Model()->Table();
                        return table && !table->Pending && (k.Rows == 3 || notices.size() >= 2);
                      },
                      60000))
                return;
              r.Shot(k.Label() + ": typed");
              k.CurrentRow = r.OnGui([&] { return form->Grid()->CurrentRow(); });
              k.Said = r.OnGui([&] { return form->EditMessage(); });
              k.Notices = r.OnGui([&] { return notices; });
              r.SetClipboard("pasted " + k.Label());
              r.Key("ctrl+v");
              r.Click("nbPost");
              if (!r.WaitFor(k.Label() + ": written", [&] { return form->EditMessage() == "The row was written."; }))
                return;
              k.OnServer = c->QueryFirstValue("select note from ml where id = " + std::to_string(k.Id));
            }
            r.Shot("last case posted");
            CloseQueryWindow(r, form);
          },
          300);
  // One UPDATE a case, of the typed row, in the order of the cases.
  const std::vector<std::string> updates = kxtest::ExecutedStatements(*c, "UPDATE `" + schema + "`", since);
  ASSERT_EQ(updates.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const TCase& k = cases[i];
    SCOPED_TRACE(k.Label());
    EXPECT_EQ(k.CurrentRow, k.TypedRow);
    if (k.Id == 1) {
      // Nothing typed went in, and the window says so (of the keys played
      // once the rows came, or of those typed after that).
      EXPECT_NE(k.Said.find("hat was typed was not taken: the text of the cell holds line breaks"), std::string::npos)
          << k.Said;
      for (const std::string& notice : k.Notices) EXPECT_EQ(notice.find("went into the cell"), std::string::npos);
    } else if (k.Rows > 3) {
      EXPECT_EQ(k.Notices.back(), "The rest of the rows was read; what was typed went into the cell.");
    }
    EXPECT_EQ(k.OnServer, "pasted " + k.Label());
    EXPECT_EQ(updates[i].rfind("UPDATE `" + schema + "`.`ml` SET `note` = 'pasted " + k.Label() + "' WHERE `id` = '" +
                                   std::to_string(k.Id) + "' AND ",
                               0),
              0u)
        << updates[i].substr(0, 200);
  }
  // The rows after the typed ones are as they were.
  EXPECT_EQ(c->QueryFirstValue("select concat_ws('|', (select group_concat(note order by id) from ml where id in (2, "
                               "3)), (select count(*) from ml where id > 5 and note not in ('dawn', '4 ever')))"),
            "done,42 dusk|0");
}

namespace {

// The windowed program logged on to a schema of its own.
class PendingGridEditRealInputTest : public kxtest::TLoggedOnProgramTest {};

std::string MainCaption() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "MainForm") return w->windowTitle().toStdString();
  return {};
}

TSqlForm* QueryWindow() { return dynamic_cast<TSqlForm*>(kxtest::FindTopLevelChild("SqlForm")); }

// A new query window with the rows of the table, ready for edits.
bool OpenRows(kxtest::TXRig& r) {
  if (!kxtest::OpenQueryWindowWithKeys(r)) return false;
  r.Type("select id, name from p order by id");
  r.Key("F5");
  return r.WaitFor("the result and its table", [] {
    TSqlForm* form = QueryWindow();
    const TResultTable* table = form ? form->Grid()->Model()->Table() : nullptr;
    return form && form->GridShown() && !form->Running() && table && !table->Pending;
  });
}

// Types into a cell of the query window's grid, the cell editor left open.
void TypeIntoCell(kxtest::TXRig& r, int row, const std::string& text) {
  const QPoint at = r.OnGui([&] {
    TPanDBGrid* grid = QueryWindow()->Grid();
    const QModelIndex index = grid->Model()->index(row, 1);
    return grid->viewport()->mapTo(grid, grid->visualRect(index).center());
  });
  r.ClickAt("SqlGrid", at.x(), at.y());
  r.Type(text);
}

// The question of the edit not posted, answered with the button.
std::string Answer(kxtest::TXRig& r, const std::string& button, const std::string& label) {
  if (!r.WaitForWidget("MessageBox")) return {};
  QPointer<QWidget> box = r.OnGui([] { return QPointer<QWidget>(kxtest::FindTopLevelChild("MessageBox")); });
  // Placed by the window manager and given the keys, and no longer moving (a
  // slow build takes its time), before the pointer goes to its button.
  QPoint last(-1, -1);
  int still = 0;
  r.WaitFor(label + ": the question settled", [&] {
    const QPoint at = box ? box->mapToGlobal(QPoint(0, 0)) : QPoint(-2, -2);
    still = at == last && box && box->isActiveWindow() ? still + 1 : 0;
    last = at;
    return still >= 3;
  });
  r.Shot(label);
  const std::string text = r.OnGui(
      [&] { return box ? box->property("text").toString().toStdString() : std::string(); });
  r.Click(button);
  r.WaitFor("the question closed", [&] { return !box || !box->isVisible(); });
  return text;
}

}  // namespace

// F8, Ctrl+F4 and Logoff with an edit not posted: Cancel goes back to it, No
// discards it, Yes posts it and then runs, closes or logs off. A post that
// fails at Logoff keeps the window and the logon.
TEST_F(PendingGridEditRealInputTest, F8CtrlF4AndLogoffAskAboutAnEditNotPosted) {
  auto c = OpenFreshSchema(kxtest::TestSchemaName("kx_gridpending"));
  if (!c) return;
  c->ExecSQL("create table p (id int primary key, name varchar(20))");
  c->ExecSQL("insert into p values (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')");
  auto names = [&] { return c->QueryFirstValue("select group_concat(name order by id) from p"); };
  const std::string question =
      "Row 1 of the grid holds an edit that was not posted. Post it? Yes posts it, No discards it, Cancel goes back "
      "to it.";
  std::string askedCancel, afterCancel, shownAfterCancel, askedNo, afterNo, shownAfterNo, askedYes, afterYes,
      shownAfterYes, askedClose, askedCloseAgain, askedText, afterClose, askedLogoff, afterLogoff, captionAfterLogoff,
      failed, afterFailed, captionAfterFailed;
  bool windowAfterCancel = false, windowAfterClose = true, windowAfterFailed = false;
  RunProgram(
      [&](kxtest::TXRig& r) {
        if (!OpenRows(r)) return false;
        auto shown = [&](int row) {
          return r.OnGui([&] {
            TQueryResultModel* model = QueryWindow()->Grid()->Model();
            return model->data(model->index(row, 1)).toString().toStdString();
          });
        };
        auto rerun = [&] {
          return r.WaitFor("the statement ran again", [] {
            TSqlForm* form = QueryWindow();
            const TResultTable* table = form->Grid()->Model()->Table();
            return form->GridShown() && !form->Running() && table && !table->Pending;
          });
        };
        // F8: Cancel, No, Yes.
        TypeIntoCell(r, 0, "PEND");
        r.Key("F8");
        askedCancel = Answer(r, "btnCancel", "F8: asked");
        afterCancel = names();
        shownAfterCancel = shown(0);
        r.Key("F8");
        askedNo = Answer(r, "btnNo", "F8 again: asked");
        if (!rerun()) return false;
        afterNo = names();
        shownAfterNo = shown(0);
        TypeIntoCell(r, 0, "PEND");
        r.Key("F8");
        askedYes = Answer(r, "btnYes", "F8 once more: asked");
        r.WaitFor("posted", [&] { return names() == "PEND,b,c,d"; });
        if (!rerun()) return false;
        afterYes = names();
        shownAfterYes = shown(0);

        // Ctrl+F4: Cancel keeps the window, Yes posts and closes it.
        TypeIntoCell(r, 1, "CLOSE");
        r.Key("ctrl+F4");
        askedClose = Answer(r, "btnCancel", "Ctrl+F4: asked");
        windowAfterCancel = r.OnGui([] { return QueryWindow() != nullptr; });
        r.Key("ctrl+F4");
        askedCloseAgain = Answer(r, "btnYes", "Ctrl+F4 again: asked");
        askedText = Answer(r, "btnNo", "Ctrl+F4: the text asked about");
        r.WaitFor("the window closed", [] { return QueryWindow() == nullptr; });
        afterClose = names();
        windowAfterClose = r.OnGui([] { return QueryWindow() != nullptr; });

        // Logoff, a post that fails: the window and the logon stay.
        if (!OpenRows(r)) return false;
        c->ExecSQL("update p set name = 'changed' where id = 3");
        TypeIntoCell(r, 2, "LATE");
        r.ChooseMenu("MainMenu", {"Database", "Logoff"});
        Answer(r, "btnYes", "Logoff: asked");
        Answer(r, "btnNo", "Logoff: the text asked about");
        failed = Answer(r, "btnOK", "Logoff: the post failed");
        afterFailed = names();
        windowAfterFailed = r.OnGui([] { return QueryWindow() != nullptr; });
        captionAfterFailed = r.OnGui([] { return MainCaption(); });

        // Logoff, Yes: posted, then logged off.
        r.Click("edtSql");
        r.Key("F5");
        if (!rerun()) return false;
        TypeIntoCell(r, 3, "LOGOFF");
        r.ChooseMenu("MainMenu", {"Database", "Logoff"});
        askedLogoff = Answer(r, "btnYes", "Logoff again: asked");
        Answer(r, "btnNo", "Logoff again: the text asked about");
        r.WaitFor(
            "logged off", [] { return MainCaption() == "Kestrix -- Not Logged On"; }, 15000);
        r.Shot("logged off");
        afterLogoff = names();
        captionAfterLogoff = r.OnGui([] { return MainCaption(); });
        return true;
      },
      150);
  EXPECT_EQ(askedCancel, question);
  EXPECT_EQ(afterCancel, "a,b,c,d");
  EXPECT_EQ(shownAfterCancel, "PEND");  // still there, not posted
  EXPECT_EQ(askedNo, question);
  EXPECT_EQ(afterNo, "a,b,c,d");
  EXPECT_EQ(shownAfterNo, "a");
  EXPECT_EQ(askedYes, question);
  EXPECT_EQ(afterYes, "PEND,b,c,d");
  EXPECT_EQ(shownAfterYes, "PEND");
  EXPECT_EQ(askedClose,
            "Row 2 of the grid holds an edit that was not posted. Post it? Yes posts it, No discards it, "
            "Cancel goes back to it.");
  EXPECT_TRUE(windowAfterCancel);
  EXPECT_EQ(askedCloseAgain, askedClose);
  EXPECT_EQ(askedText, "Save changes to \"Query\"?");
  EXPECT_EQ(afterClose, "PEND,CLOSE,c,d");
  EXPECT_FALSE(windowAfterClose);
  EXPECT_EQ(failed, kRowNotFoundText);
  EXPECT_EQ(afterFailed, "PEND,CLOSE,changed,d");
  EXPECT_TRUE(windowAfterFailed);
  EXPECT_NE(captionAfterFailed, "Kestrix -- Not Logged On");
  EXPECT_EQ(askedLogoff,
            "Row 4 of the grid holds an edit that was not posted. Post it? Yes posts it, No discards it, "
            "Cancel goes back to it.");
  EXPECT_EQ(afterLogoff, "PEND,CLOSE,changed,LOGOFF");
  EXPECT_EQ(captionAfterLogoff, "Kestrix -- Not Logged On");
}

// A transaction begun in one run is committed by a later one, typed and run
// with F5, as another connection sees; Logoff with a transaction open asks:
// Cancel keeps the window and the logon, Yes commits before logging off.
TEST_F(PendingGridEditRealInputTest, ATransactionStaysFromRunToRunAndLogoffAsksAboutIt) {
  auto c = OpenFreshSchema(kxtest::TestSchemaName("kx_sessiontx"));
  if (!c) return;
  c->ExecSQL("create table p (id int primary key, name varchar(20))");
  c->ExecSQL("insert into p values (1, 'a'), (2, 'b')");
  auto names = [&] { return c->QueryFirstValue("select group_concat(name order by id) from p"); };
  const std::string question =
      "This window holds a transaction that was not committed. Commit it? Yes commits it, No rolls it back, Cancel "
      "goes back to the window.";
  std::string beforeCommit, afterCommit, askedCancel, afterCancel, captionAfterCancel, askedYes, afterLogoff,
      captionAfterLogoff;
  bool windowAfterCancel = false;
  RunProgram(
      [&](kxtest::TXRig& r) {
        if (!kxtest::OpenQueryWindowWithKeys(r)) return false;
        auto run = [&](const std::string& sql) {
          r.Click("edtSql");
          r.Key("ctrl+a");
          r.Type(sql);
          r.Key("F5");
          return r.WaitFor("ran: " + sql, [] {
            TSqlForm* form = QueryWindow();
            return form && !form->Running() && form->InfoText().find("Affected") != std::string::npos;
          });
        };
        if (!run("start transaction; update p set name = 'TX' where id = 1;")) return false;
        beforeCommit = names();
        if (!run("commit;")) return false;
        r.Shot("committed by a later run");
        afterCommit = names();
        if (!run("start transaction; update p set name = 'LO' where id = 2;")) return false;
        r.ChooseMenu("MainMenu", {"Database", "Logoff"});
        Answer(r, "btnNo", "Logoff: the text asked about");
        askedCancel = Answer(r, "btnCancel", "Logoff: the transaction asked about");
        afterCancel = names();
        windowAfterCancel = r.OnGui([] { return QueryWindow() != nullptr; });
        captionAfterCancel = r.OnGui([] { return MainCaption(); });
        r.ChooseMenu("MainMenu", {"Database", "Logoff"});
        Answer(r, "btnNo", "Logoff again: the text asked about");
        askedYes = Answer(r, "btnYes", "Logoff again: the transaction asked about");
        r.WaitFor(
            "logged off", [] { return MainCaption() == "Kestrix -- Not Logged On"; }, 15000);
        r.Shot("logged off");
        afterLogoff = names();
        captionAfterLogoff = r.OnGui([] { return MainCaption(); });
        return true;
      },
      120);
  EXPECT_EQ(beforeCommit, "a,b");
  EXPECT_EQ(afterCommit, "TX,b");
  EXPECT_EQ(askedCancel, question);
  EXPECT_EQ(afterCancel, "TX,b");
  EXPECT_TRUE(windowAfterCancel);
  EXPECT_NE(captionAfterCancel, "Kestrix -- Not Logged On");
  EXPECT_EQ(askedYes, question);
  EXPECT_EQ(afterLogoff, "TX,LO");
  EXPECT_EQ(captionAfterLogoff, "Kestrix -- Not Logged On");
}

// Keys pressed in a cell while the rest of the rows is still read (F2, then
// each key an editor takes or a grid moves by; text typed without F2), in
// results of 10, 51, 1,000 and 300,000 rows of a table keyed by text and of
// one keyed by numbers, in each column: they reach that cell's editor in
// order, and the first that would leave the cell ends them there, its editor
// open. The general log then shows one UPDATE of that column of that row,
// with exactly what the editor showed, or none where the text stayed.
TEST_F(QueryGridEditRealInputTest, KeysTypedWhileRowsArriveReachOnlyTheirOwnCell) {
  KX_REQUIRE_MYSQL(server);
  TDBObjectFactory factory("Mysql");
  const std::string schema = kxtest::TestSchemaName("kx_gridheld");
  kxtest::OpenInFreshSchema(*factory.GetConnection(), server, schema);
  TUniConnection* c = factory.GetConnection();
  for (const int rows : {10, 51, 1000, 300000}) {
    const std::string n = std::to_string(rows);
    c->ExecSQL("create table tk" + n + " (k varchar(12) primary key, a varchar(20), b varchar(200))");
    c->ExecSQL("insert into tk" + n + " select concat('key', lpad(seq, 6, '0')), concat('a', seq), repeat('b', 100) " +
               "from seq_1_to_" + n);
    c->ExecSQL("create table tn" + n + " (k int primary key, a varchar(20), b varchar(200))");
    c->ExecSQL("insert into tn" + n + " select seq, concat('a', seq), repeat('b', 100) from seq_1_to_" + n);
  }
  const std::string b100(100, 'b');
  const struct {
    std::string Table;
    int Col;            // 0 the key, 1 a, 2 b
    std::string Keys;   // as xdotool names them
    std::string Shown;  // what the cell's editor shows once the keys are in
  } cases[] = {
      {"tk300000", 1, "F2 Home X Return", "Xa1"},
      {"tn300000", 2, "F2 End X Return", b100 + "X"},
      {"tk1000", 1, "F2 End Left X Return", "aX1"},
      {"tn51", 2, "F2 Right X Return", b100 + "X"},
      {"tk300000", 1, "F2 Tab X Return", "a1"},
      {"tk10", 2, "F2 BackSpace Return", ""},
      {"tn1000", 1, "F2 Home Delete Return", "1"},
      {"tk51", 0, "Z Q Return", "ZQ"},
      {"tn300000", 1, "F2 End X Down Y", "a1X"},
      {"tk1000", 1, "F2 Escape W Return", "W"},
      {"tn10", 0, "7 7 Return", "77"},
      {"tn300000", 0, "F2 Home 9 9 9 9 9 9 Up", "9999991"},
  };
  const char* columns[] = {"k", "a", "b"};
  struct TSeen {
    int FetchedWhenTyped = -1;
    bool EditorOpen = false;
    std::string Shown, Updates, OnServer;
  };
  std::vector<TSeen> seen(std::size(cases));
  const std::string since = kxtest::StartGeneralLog(*c);
  TSqlForm* form = nullptr;
  kxtest::TXRig rig;
  rig.Run(
      [&] { ShowQueryWindow(form, factory); },
      [&](kxtest::TXRig& r) {
        r.WaitForWidget("edtSql");
        for (size_t i = 0; i < std::size(cases); ++i) {
          const auto& k = cases[i];
          const std::string label = k.Table + " " + columns[k.Col] + ": " + k.Keys;
          const std::string before = c->QueryFirstValue("select now(6)");
          r.Click("edtSql");
          r.Key("ctrl+a");
          r.Type("select k, a, b from " + k.Table);
          r.Key("F5");
          if (!r.WaitFor(label + ": the first rows", [&] { return form->GridShown() && !form->Running(); })) return;
          seen[i].FetchedWhenTyped = r.OnGui([&] { return form->Grid()->Model()->FetchedCount(); });
          ClickCell(r, form, 0, k.Col);
          r.Command("xdotool key --delay 40 " + k.Keys);
          if (!r.WaitFor(
                  label + ": the rows in and the keys played",
                  [&] {
                    const TResultTable* table = form->Grid()->Model()->Table();
                    return table && !table->Pending;
                  },
                  60000))
            return;
          // Every key the X server was sent has reached the window.
          const auto sent = std::chrono::steady_clock::now();
          r.WaitFor(label + ": the keys delivered",
                    [&] { return std::chrono::steady_clock::now() - sent > std::chrono::milliseconds(500); });
          // What the cell's editor shows (a committed edit: the cell's text).
          std::tie(seen[i].EditorOpen, seen[i].Shown) = r.OnGui([&] {
            TPanDBGrid* grid = form->Grid();
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            if (editor && grid->viewport()->isAncestorOf(editor))
              return std::make_pair(true, editor->text().toStdString());
            return std::make_pair(false, grid->Model()->data(grid->Model()->index(0, k.Col)).toString().toStdString());
          });
          r.Shot(label);
          if (seen[i].EditorOpen) r.Key("Return");
          r.Click("nbPost");
          r.WaitFor(label + ": posted", [&] { return !form->Grid()->Model()->Posting(); });
          const std::vector<std::string> updates = kxtest::ExecutedStatements(*c, "UPDATE `" + schema + "`", before);
          for (const std::string& u : updates) seen[i].Updates += u.substr(0, u.find(" AND ")) + "\n";
          const std::string key = k.Table[1] == 'k' ? "'key000001'" : "1";
          seen[i].OnServer = c->QueryFirstValue("select concat_ws('|', k, a, b) from " + k.Table + " where k = " + key +
                                                " or a = 'a1' limit 1");
          // The row as it was, for the cases after (a key changed, or another column).
          c->ExecSQL("update " + k.Table + " set k = " + key +
                     ", a = 'a1', b = repeat('b', 100) where a = 'a1' or k = " + key);
        }
        CloseQueryWindow(r, form);
      },
      600);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& k = cases[i];
    SCOPED_TRACE(k.Table + " " + columns[k.Col] + ": " + k.Keys);
    if (k.Table.find("300000") != std::string::npos) {
      EXPECT_LT(seen[i].FetchedWhenTyped, 300000);
    }
    EXPECT_EQ(seen[i].Shown, k.Shown);
    const bool number = k.Table[1] == 'n';
    const std::string original[] = {number ? "1" : "key000001", "a1", b100};
    const std::string where = number ? "`k` = '1'" : "`k` = 'key000001'";
    // One UPDATE of that column of that row with what the editor showed, or none.
    const std::string want = k.Shown == original[k.Col]
                                 ? ""
                                 : "UPDATE `" + schema + "`.`" + k.Table + "` SET `" + columns[k.Col] + "` = '" +
                                       k.Shown + "' WHERE " + where + "\n";
    EXPECT_EQ(seen[i].Updates, want);
    std::string row[] = {original[0], original[1], original[2]};
    row[k.Col] = k.Shown;
    EXPECT_EQ(seen[i].OnServer, row[0] + "|" + row[1] + "|" + row[2]);
  }
}
