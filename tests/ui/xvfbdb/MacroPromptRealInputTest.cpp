// The query window's "Set Value" prompts with real keys and clicks under
// Xvfb, the server's general log telling what reached it: Cancel on the first
// prompt (its button clicked) and on a later one (Escape) sends nothing and
// says so; OK with nothing typed sends the statement with the empty value.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include <atomic>

#include "database/UDBObjectFactory.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/forms/query/USqlForm.h"

namespace {

class MacroPromptRealInputTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    UiTestApp();
  }
};

// The middle of the prompt's Cancel button, in the prompt's coordinates.
QPoint CancelButton(QWidget* prompt) {
  auto* box = prompt->findChild<QDialogButtonBox*>();
  QAbstractButton* cancel = box ? box->button(QDialogButtonBox::Cancel) : nullptr;
  return cancel ? cancel->mapTo(prompt, cancel->rect().center()) : QPoint(-1, -1);
}

}  // namespace

TEST_F(MacroPromptRealInputTest, CancelSendsNothingAndAnEmptyAnswerIsAnEmptyValue) {
  KX_REQUIRE_MYSQL(s);
  const std::string schema = kxtest::TestSchemaName("kx_macro");
  TDBObjectFactory factory("Mysql");
  TUniConnection& logon = *factory.GetConnection();
  kxtest::OpenInFreshSchema(logon, s, schema);
  const std::string table = "kx_macro_log";
  logon.ExecSQL("create table " + table + " (note varchar(20))");
  const std::string since = kxtest::StartGeneralLog(logon);

  TSqlForm form;
  form.SetDBObjectFactory(&factory);
  std::atomic<bool> done{false};
  std::string toldFirst, toldLater, promptLater;
  kxtest::TXRig rig;
  rig.Run([&] { kxtest::ShowUntilDone(form, done); },
          [&](kxtest::TXRig& r) {
            auto runText = [&](const std::string& sql) {
              r.Click("edtSql");
              r.Key("ctrl+a");
              r.Type(sql);
              r.Key("F5");
              return r.WaitForWidget("InputQuery") != nullptr;
            };
            auto info = [&] { return r.OnGui([&] { return form.InfoText(); }); };
            // Cancel on the only prompt, clicked.
            if (!runText("insert into " + table + "(note) values ('&&n')")) return;
            r.Shot("first prompt");
            const QPoint cancel = r.OnGui([] { return CancelButton(kxtest::FindTopLevelChild("InputQuery")); });
            if (cancel.x() < 0) return r.Fail("no Cancel button on the prompt");
            r.ClickAt("InputQuery", cancel.x(), cancel.y());
            r.WaitFor("the cancel told", [&] { return info().find("nothing was run") != std::string::npos; });
            r.Shot("first cancelled");
            toldFirst = info();
            // Cancel on the second prompt, by Escape, after an answer to the first.
            if (!runText("insert into " + table + "(note) values ('&&a-&&b')")) return;
            r.Type("x");
            r.Key("Return");
            r.WaitFor("the second prompt", [&] {
              return r.OnGui([] {
                QWidget* prompt = kxtest::FindTopLevelChild("InputQuery");
                return prompt && prompt->findChild<QLabel*>() &&
                       prompt->findChild<QLabel*>()->text() == "Enter value for \"b\"";
              });
            });
            r.Shot("later prompt");
            promptLater = r.OnGui([] {
              QWidget* prompt = kxtest::FindTopLevelChild("InputQuery");
              return prompt && prompt->findChild<QLabel*>() ? prompt->findChild<QLabel*>()->text().toStdString()
                                                            : std::string();
            });
            r.Key("Escape");
            r.WaitFor("the cancel told", [&] { return info().find("\"b\"") != std::string::npos; });
            r.Shot("later cancelled");
            toldLater = info();
            // OK with nothing typed: the empty value.
            if (!runText("insert into " + table + "(note) values ('&&n')")) return;
            r.Key("Return");
            r.WaitFor("the statement ran", [&] { return info().find("1 Affected") != std::string::npos; });
            r.Shot("empty value");
            done = true;
          },
          90);
  EXPECT_EQ(toldFirst, "No value was given for \"n\" (Cancel): nothing was run.");
  EXPECT_EQ(promptLater, "Enter value for \"b\"");
  EXPECT_EQ(toldLater, "No value was given for \"b\" (Cancel): nothing was run.");
  EXPECT_EQ(kxtest::ExecutedStatements(logon, table, since),
            std::vector<std::string>{"insert into " + table + "(note) values ('')"});
  EXPECT_EQ(logon.QueryFirstValue("select concat(count(*), ':', max(note), ':') from " + table), "1::");
}
