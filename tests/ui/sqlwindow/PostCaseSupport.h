#pragma once
// A grid post of the query window while the user's transaction is open, and
// what another client or the server does meanwhile: the steps that the tests
// against the sandbox and against a server of their own share. The window
// opens a transaction that changes row 1 ("k1"), shows the rows, the case
// acts, the window posts "P2" into row 2; then what the window says, what its
// grid shows, what the server holds, whether the window's session holds a
// transaction (@@in_transaction, run in the window) and what its close asks.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "database/UDBObjectFactory.h"
#include "database/UResultRowWriter.h"
#include "tests/support/GuiTest.h"
#include "ui/forms/main/UPanDBGrid.h"
#include "ui/forms/query/USqlForm.h"

namespace kxtest {

struct TPostCase {
  std::string Label;
  // What the window runs in its transaction before the result, beside the change of row 1.
  std::string Before;
  // Done after the result is shown, before the post, with the window
  // session's id; may start what waits (ended by After, once the post ended).
  std::function<void(const std::string& sessionId)> Meanwhile;
  std::function<void()> After;
  // Row 2 changed by this statement run in the window instead of a post (its
  // outcome in the message panel; no grid then).
  std::string Statement;
};

struct TPostSeen {
  std::string Message;             // the edit panel once the post and the rows read again are done
  std::string Row1Shown;           // the grid's row 1 (id 1) note
  std::string Rows;                // the notes on the server
  std::string InTransaction;       // @@in_transaction, run in the window afterwards
  std::vector<std::string> Asked;  // the questions of the close
};

// The table "acct" (id, note: n1, n2, n3) is made anew, and the server's
// rows read, each on a new connection made like the observer (on the schema;
// the case may restart the server).
inline TPostSeen RunPostCase(TDBObjectFactory& factory, const TUniConnection& observer, const TPostCase& c) {
  TPostSeen seen;
  {
    auto connection = observer.Clone();
    connection->Open();
    for (const char* sql : {"drop table if exists acct", "create table acct (id int primary key, note varchar(10))",
                            "insert into acct values (1, 'n1'), (2, 'n2'), (3, 'n3')"})
      connection->ExecSQL(sql);
  }
  TScriptedPrompts prompts;
  prompts.MessageAnswer = mrNo;  // a transaction asked about at the close is rolled back
  QPointer<TSqlForm> form = new TSqlForm();
  form->SetDBObjectFactory(&factory);
  form->show();
  auto run = [&](const std::string& sql) {
    form->SetSql(sql);
    form->Run();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->Running(); }, 60000)) << c.Label << ": " << sql;
    return form->GridShown() ? form->Grid()->Model()->CellText(0, 0) : form->InfoText();
  };
  const std::string id = run("select connection_id()");
  run("start transaction; " + c.Before + "update acct set note = 'k1' where id = 1;");
  run("select id, note from acct order by id");
  TQueryResultModel* model = form->Grid()->Model();
  EXPECT_TRUE(QTest::qWaitFor([&] { return model->Table() && !model->Table()->Pending; }, 20000)) << c.Label;
  if (c.Meanwhile) c.Meanwhile(id);
  bool reread = false;
  QObject::connect(model, &TQueryResultModel::RowsReread, form, [&] { reread = true; });
  if (!c.Statement.empty()) {
    run(c.Statement);
    seen.Message = form->InfoText();
    if (c.After) c.After();
  } else {
    EXPECT_TRUE(model->setData(model->index(1, 1), "P2", Qt::EditRole)) << c.Label;
    model->PostRow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->Posting(); }, 60000)) << c.Label;
    if (c.After) c.After();
    seen.Message = form->EditMessage();
  }
  // The rows read again, where the post lost the transaction.
  if (c.Statement.empty() && (seen.Message.find(kTransactionRolledBackText) != std::string::npos ||
                              seen.Message.find("The server ended this window's session") != std::string::npos)) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return reread; }, 20000)) << c.Label;
    seen.Message = form->EditMessage();
  }
  seen.Row1Shown = c.Statement.empty() ? model->CellText(0, 1) : "";
  {
    auto connection = observer.Clone();
    connection->Open();
    seen.Rows = connection->QueryFirstValue("select group_concat(note order by id) from acct");
  }
  seen.InTransaction = run("select @@in_transaction");
  form->close();
  for (int i = 0; i < 400 && form && form->isVisible(); ++i) QTest::qWait(25);
  seen.Asked = prompts.LogOf("MessageDlg: This window holds a transaction");
  delete form.data();
  return seen;
}

}  // namespace kxtest
