// The query window's main path with real input: a query typed into the
// editor, run with its key, the whole result copied with the keyboard and
// read back from the X clipboard.
#include <gtest/gtest.h>

#include <QEventLoop>

#include "database/UDBObjectFactory.h"
#include "foundation/forms/USyntaxEdit.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/forms/UPanDBGrid.h"
#include "ui/forms/USqlForm.h"

namespace {

class SqlWindowRealInputTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    UiTestApp();
  }
};

}  // namespace

TEST_F(SqlWindowRealInputTest, ATypedQueryRunsWithItsKeyAndCopiesWithTheKeyboard) {
  KX_REQUIRE_MYSQL(server);
  const std::string schema = kxtest::TestSchemaName("kx_sqlx");
  TDBObjectFactory factory("Mysql");
  kxtest::OpenInFreshSchema(*factory.GetConnection(), server, schema);
  factory.GetConnection()->ExecSQL("create table orders (id int, item varchar(20), qty decimal(6,2))");
  factory.GetConnection()->ExecSQL("insert into orders values (1, 'caf\xC3\xA9', 2.50), (2, 'tea; hot', null)");

  TSqlForm* form = nullptr;
  std::string copied, typed;
  kxtest::TXRig rig;
  rig.Run(
      [&] {
        form = new TSqlForm();  // freed by its close
        form->SetDBObjectFactory(&factory);
        form->setGeometry(40, 40, 820, 600);
        QEventLoop loop;
        QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
        form->show();
        form->activateWindow();
        loop.exec();
      },
      [&](kxtest::TXRig& r) {
        r.WaitForWidget("edtSql");
        r.Click("edtSql");
        r.Type("select id, item, qty from orders order by id");
        typed = r.OnGui([&] { return form->Editor()->Text(); });
        r.Key("F5");
        r.WaitFor("the rows in the grid",
                  [&] { return form->GridShown() && form->Grid()->Model()->FetchedCount() == 2; });
        r.Shot("result");
        r.Click("SqlGrid");
        r.Key("ctrl+a");
        r.Key("ctrl+c");
        copied = r.Clipboard();
        r.CloseWindow(r.OnGui([&] { return form->winId(); }));
      });
  EXPECT_EQ(typed, "select id, item, qty from orders order by id");
  EXPECT_EQ(copied, "id\titem\tqty\r\n1\tcaf\xC3\xA9\t2.50\r\n2\ttea; hot\t\r\n");
}
