// The read-only data grid over the sandbox server: rows streamed by a worker
// on a connection of the grid's own as it scrolls, the copies of what the user
// selects, and a logon connection that stays free for other statements.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "platform/db/Uni.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/GuiTest.h"
#include "ui/forms/main/UPanDBGrid.h"

namespace {

constexpr const char* kSchema = "kx_datagrid";

class DataGridTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { kxtest::GuiApp(); }

  // The tables, made once for the suite.
  static void MakeTables(const kxtest::MysqlServer& s) {
    static bool made = false;
    if (made) return;
    auto c = kxtest::SandboxConnection(s);
    c->Open();
    kxtest::FreshSchema(*c, kSchema);
    c->ExecSQL(std::string("use ") + kSchema);
    c->ExecSQL("set session max_recursive_iterations = 200000");
    c->ExecSQL("create table big (id int primary key, name varchar(20))");
    c->ExecSQL(
        "insert into big with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000) "
        "select i, concat('row ', i) from n");
    c->ExecSQL("create table small (id int, `n\xC3\xA4me` varchar(20), data varbinary(4), price decimal(6,2))");
    c->ExecSQL(
        "insert into small values (1, 'caf\xC3\xA9', x'C328FF', 1.50), (2, null, null, null), (3, '', x'', -2.00)");
    c->ExecSQL("create table empty_t (id int)");
    made = true;
  }

  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    ASSERT_NO_THROW(MakeTables(*s));
    FLogon = kxtest::SandboxConnection(*s, kSchema);
    FLogon->Open();
    FGrid.resize(600, 400);
    FGrid.show();
  }

  // Opens the SQL and waits for the first rows; the failure's message, or empty.
  std::string Open(const std::string& sql, bool count) {
    QSignalSpy failed(FGrid.Model(), &TQueryResultModel::Failed);
    FGrid.OpenQuery(FLogon.get(), sql, count);
    EXPECT_FALSE(FGrid.Active());  // the rows come from the worker
    if (!QTest::qWaitFor([&] { return FGrid.Active() || !failed.isEmpty(); }, 20000))
      ADD_FAILURE() << "no answer: " << sql;
    QApplication::processEvents();  // the view lays the rows out
    return failed.isEmpty() ? "" : failed.first().first().toString().toStdString();
  }

  std::string CopyWith(const std::function<void()>& select) {
    QApplication::clipboard()->setText("untouched");
    select();
    FGrid.CopyToClipboard();
    return QApplication::clipboard()->text().toStdString();
  }

  // A click in the middle of a header section.
  static void ClickSection(QHeaderView* header, int section) {
    const int pos = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
    const QPoint p = header->orientation() == Qt::Horizontal ? QPoint(pos, header->height() / 2)
                                                             : QPoint(header->width() / 2, pos);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, p);
  }

  std::unique_ptr<TUniConnection> FLogon;
  TPanDBGrid FGrid;
};

}  // namespace

TEST_F(DataGridTest, ALargeResultOpensAtOnceAndScrollsToTheEnd) {
  ASSERT_EQ(Open("select * from big order by id", true), "");
  EXPECT_EQ(FGrid.RecordCount(), 100000);
  EXPECT_EQ(FGrid.Model()->FetchedCount(), 50);
  EXPECT_FALSE(FGrid.Model()->AllFetched());
  EXPECT_EQ(FGrid.Model()->headerData(0, Qt::Vertical).toInt(), 1);  // rows are numbered
  const int narrowId = FGrid.columnWidth(0);

  // Scrolling to the bottom of what is there fetches the next rows.
  FGrid.verticalScrollBar()->setValue(FGrid.verticalScrollBar()->maximum());
  EXPECT_TRUE(QTest::qWaitFor([&] { return FGrid.Model()->FetchedCount() > 50; }, 10000));

  // The logon's connection stays free while the result is open.
  EXPECT_EQ(FLogon->QueryFirstValue("select count(*) from small"), "3");

  // Ctrl+End fetches the rest in the background, then goes to the last row,
  // whose id the column has grown to show whole.
  FGrid.setFocus();
  QTest::keyClick(&FGrid, Qt::Key_End, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return FGrid.CurrentRow() == 99999; }, 30000));
  EXPECT_EQ(FGrid.Model()->FetchedCount(), 100000);
  EXPECT_TRUE(FGrid.Model()->AllFetched());
  EXPECT_FALSE(FGrid.Model()->Stopped());
  EXPECT_EQ(FGrid.Model()->CellText(99999, 1), "row 100000");
  EXPECT_EQ(FGrid.Model()->headerData(99999, Qt::Vertical).toInt(), 100000);
  EXPECT_GT(FGrid.columnWidth(0), FGrid.fontMetrics().horizontalAdvance("100000"));
  EXPECT_GT(FGrid.columnWidth(0), narrowId);

  // Copying everything of a result still streaming fetches the rest first.
  ASSERT_EQ(Open("select id from big order by id limit 120", false), "");
  ASSERT_EQ(FGrid.Model()->FetchedCount(), 50);
  QApplication::clipboard()->setText("untouched");
  FGrid.SelectOptions().SelectAll();
  FGrid.CopyToClipboard();
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::clipboard()->text() != "untouched"; }, 10000));
  const QStringList copied = QApplication::clipboard()->text().split("\r\n");
  ASSERT_EQ(copied.size(), 122);  // the title, 120 rows, the empty text after the last line end
  EXPECT_EQ(copied[120].toStdString(), "120");

  // Closing a result that is still streaming ends at once.
  ASSERT_EQ(Open("select * from big", false), "");
  EXPECT_EQ(FGrid.RecordCount(), -1);
  FGrid.CloseQuery();
  EXPECT_FALSE(FGrid.Active());
  EXPECT_EQ(FGrid.Model()->rowCount(), 0);
}

TEST_F(DataGridTest, CopiesWhatTheUserSelected) {
  ASSERT_EQ(Open("select * from small order by id", true), "");
  ASSERT_EQ(FGrid.Model()->FetchedCount(), 3);
  EXPECT_TRUE(FGrid.Model()->AllFetched());
  EXPECT_EQ(FGrid.Model()->CellText(0, 2), "C328FF");  // binary as hexadecimal digits
  EXPECT_EQ(FGrid.Model()->data(FGrid.Model()->index(0, 3), Qt::TextAlignmentRole).toInt(),
            int(Qt::AlignRight | Qt::AlignVCenter));

  // Everything, by the corner button.
  auto* corner = FGrid.findChild<QAbstractButton*>();
  ASSERT_NE(corner, nullptr);
  EXPECT_EQ(CopyWith([&] { corner->click(); }),
            "id\tn\xC3\xA4me\tdata\tprice\r\n"
            "1\tcaf\xC3\xA9\tC328FF\t1.50\r\n"
            "2\t\t\t\r\n"
            "3\t\t\t-2.00\r\n");
  // A column, by its title.
  EXPECT_EQ(CopyWith([&] { ClickSection(FGrid.horizontalHeader(), 1); }), "n\xC3\xA4me\r\ncaf\xC3\xA9\r\n\r\n\r\n");
  EXPECT_EQ(FGrid.SelectOptions().Mode, TDBGridSelectOptions::smColumn);
  // A row, by its number.
  EXPECT_EQ(CopyWith([&] { ClickSection(FGrid.verticalHeader(), 0); }), "1\tcaf\xC3\xA9\tC328FF\t1.50");
  EXPECT_EQ(FGrid.SelectOptions().SelectedRow, 0);
  // A cell, by a click; the arrow keys move it.
  EXPECT_EQ(CopyWith([&] {
              QTest::mouseClick(FGrid.viewport(), Qt::LeftButton, {},
                                FGrid.visualRect(FGrid.model()->index(0, 3)).center());
            }),
            "1.50");
  QTest::keyClick(&FGrid, Qt::Key_Down);
  QTest::keyClick(&FGrid, Qt::Key_Down);
  EXPECT_EQ(CopyWith([] {}), "-2.00");
  // Ctrl+A and Ctrl+C from the keyboard.
  QApplication::clipboard()->clear();
  QTest::keyClick(&FGrid, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&FGrid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString().substr(0, 4), "id\tn");

  // A result without rows copies nothing, whatever is selected.
  ASSERT_EQ(Open("select * from empty_t", true), "");
  EXPECT_EQ(FGrid.RecordCount(), 0);
  EXPECT_EQ(CopyWith([&] { FGrid.SelectOptions().SelectAll(); }), "untouched");
  EXPECT_EQ(CopyWith([&] { FGrid.SelectOptions().SelectColumn(0); }), "untouched");
}

TEST_F(DataGridTest, AFailingStatementIsReportedAndLeavesNothingOpen) {
  ASSERT_EQ(Open("select * from small", false), "");
  EXPECT_EQ(Open("select * from no_such_table", true), "Table 'kx_datagrid.no_such_table' doesn't exist");
  EXPECT_FALSE(FGrid.Active());
  EXPECT_EQ(FGrid.Model()->columnCount(), 0);
  EXPECT_EQ(Open("update small set id = id where 1 = 0", false), "The SQL statement does not return rows");
  EXPECT_FALSE(FGrid.Active());
  // Nothing selected, nothing copied.
  EXPECT_EQ(CopyWith([] {}), "untouched");
}

// A grid whose connection (with its row count) is still being made when it
// closes: the connect is given up at once, not waited for (its timeout is 15 s).
TEST_F(DataGridTest, AConnectionStillBeingMadeIsNotWaitedFor) {
  kxtest::SilentPort silent;  // takes connections, never answers
  kxtest::MysqlServer nowhere{"127.0.0.1", silent.Port(), "kestrix", "secret"};
  auto settings = kxtest::SandboxConnection(nowhere);
  for (bool closeByDestroying : {false, true}) {
    auto grid = std::make_unique<TPanDBGrid>();
    grid->OpenQuery(settings.get(), "select 1", true);
    QTest::qWait(300);  // the worker waits for the server's greeting
    EXPECT_FALSE(grid->Active());
    QElapsedTimer clock;
    clock.start();
    if (closeByDestroying)
      grid.reset();
    else
      grid->CloseQuery();
    EXPECT_LT(clock.elapsed(), 1000) << closeByDestroying;
  }
}
