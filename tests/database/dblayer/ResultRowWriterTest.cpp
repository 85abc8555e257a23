// A changed row of a query's result written back to its table on the sandbox:
// which results can be written (one table, a key the result holds whole) and
// why the others cannot, found without waiting for other tables, and the UPDATE that writes one row as typed, finds
// no row changed on the server since it was read, and changes nothing when it
// fails.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "database/UResultRowWriter.h"
#include "foundation/UStringUtil.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"

namespace {

class ResultRowWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    KX_REQUIRE_MYSQL(s);
    kxtest::OpenInFreshSchema(FConnection, s, kxtest::TestSchemaName("kx_rowwriter"));
    for (const char* sql : {
             "create table parts (id int primary key, name varchar(20), note varchar(40), price double, "
             "pic blob, flags bit(3))",
             "insert into parts values (1,'bolt',null,1.1,x'00ff',b'101'),(2,'nut','m4',0.3,null,null),"
             "(3,'nut','m5',0.7,null,null)",
             "create table coded (code varchar(5) not null, alt int, v varchar(10), unique key (code), "
             "unique key (alt))",
             "insert into coded values ('a', null, 'x')",
             "create table loose (n int, v varchar(10))",
             "create view parts_view as select id, name from parts",
         })
      FConnection.ExecSQL(sql);
  }

  // The result's table as the grid finds it: described, its rows read, looked at.
  TResultTable Find(const std::string& sql) {
    TUniQuery q(&FConnection);
    q.SQL = sql;
    q.Open();
    std::vector<TFieldType> types;
    for (int i = 0; i < q.FieldCount(); ++i) types.push_back(q.Fields(i).DataType());
    TResultTable table = DescribeResultTable(q.FieldOrigins(), types);
    q.Close();
    if (table.Pending) ReadResultTableKey(FConnection, table);
    return table;
  }

  // The row of the id as the grid holds it, with the changes.
  TRowEdit Edit(const std::string& sql, int id, std::vector<std::pair<int, std::string>> changes) {
    TUniQuery q(&FConnection);
    q.SQL = sql + " where id = " + std::to_string(id);
    q.Open();
    TRowEdit edit;
    for (int i = 0; i < q.FieldCount(); ++i) {
      const TField& f = q.Fields(i);
      edit.Values.push_back(f.IsBlob() || f.DataType() == ftVarBytes ? BytesToHex(f.AsString()) : f.AsString());
      edit.Nulls.push_back(f.IsNull());
    }
    edit.Changes = std::move(changes);
    return edit;
  }

  std::string Rows() {
    return FConnection.QueryFirstValue(
        "select group_concat(concat_ws('|', id, name, ifnull(note, '-')) order by id separator ';') from parts");
  }

  TUniConnection FConnection;
};

}  // namespace

TEST_F(ResultRowWriterTest, AResultOfOneTableWithAKeyItHoldsWholeTakesEdits) {
  const std::string cannot = ", so its cells cannot be edited.";
  const struct {
    std::string Sql, Reason;
    std::vector<int> Key;
  } cases[] = {
      {"select name, id, note from parts", "", {1}},
      {"select p.id, p.name from parts as p", "", {0}},
      {"select v, code from coded", "", {1}},
      {"select * from parts join coded", "The result comes from more than one table" + cannot, {}},
      {"select id, upper(name) from parts",
       "The column \"upper(name)\" is computed, so the result's cells cannot be edited.",
       {}},
      {"select id, name from parts_view", "The result comes from the view \"parts_view\"" + cannot, {}},
      {"select name, note from parts",
       "The table \"parts\" has no primary key or unique key of non-null columns that the result holds whole" + cannot,
       {}},
      {"select alt, v from coded",
       "The table \"coded\" has no primary key or unique key of non-null columns that the result holds whole" + cannot,
       {}},
      {"select * from loose",
       "The table \"loose\" has no primary key or unique key of non-null columns that the result holds whole" + cannot,
       {}},
      {"select * from (select id, name from parts) as d",
       "The result comes from \"d\", which is no table of the database" + cannot,
       {}},
      {"select id, name, id from parts", "The result holds the column \"id\" twice" + cannot, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    const TResultTable table = Find(c.Sql);
    EXPECT_FALSE(table.Pending);
    EXPECT_EQ(table.ReadOnlyReason, c.Reason);
    EXPECT_EQ(table.Key, c.Key);
  }
  // Binary and bit cells stay read-only in a result that takes edits.
  const TResultTable parts = Find("select id, pic, flags, name from parts");
  EXPECT_TRUE(parts.Editable());
  EXPECT_EQ(parts.CellReason(1), "The column \"pic\" holds binary data, which the grid does not edit.");
  EXPECT_EQ(parts.CellReason(2), "The column \"flags\" holds binary data, which the grid does not edit.");
  EXPECT_EQ(parts.CellReason(3), "");
}

// Finding the key reads only the result's own table: a table being made
// meanwhile (its definition held until its rows are in) does not hold it up.
TEST_F(ResultRowWriterTest, TheKeyIsFoundWhileAnotherTableIsBeingMade) {
  auto maker = FConnection.Clone();
  maker->Open();
  const std::string id = std::to_string(maker->ThreadId());
  std::thread making([&] {
    try {
      maker->ExecSQL("create table made as select sleep(60) as s");
    } catch (const std::exception&) {
      // Ended below.
    }
  });
  auto running = [&] {
    return FConnection.QueryFirstValue("select count(*) from information_schema.processlist where id = " + id +
                                       " and info like 'create table made%'") != "0";
  };
  for (int i = 0; i < 200 && !running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(running());
  const TResultTable table = Find("select name, id, note from parts");
  EXPECT_TRUE(running()) << "the key was found only once the other table was made";
  FConnection.ExecSQL("kill query " + id);
  making.join();
  EXPECT_EQ(table.ReadOnlyReason, "");
  EXPECT_EQ(table.Key, std::vector<int>{1});
}

TEST_F(ResultRowWriterTest, APostedRowIsWrittenAsTypedOrNotAtAll) {
  const std::string sql = "select id, name, note, price, pic from parts";
  const TResultTable table = Find(sql);
  ASSERT_TRUE(table.Editable()) << table.ReadOnlyReason;

  // A quote, a backslash and a non-ASCII letter, as typed; NULL and a
  // double's value as read find the row.
  const std::string typed = "it's a \\ caf\xC3\xA9";
  EXPECT_EQ(PostRowEdit(FConnection, table, Edit(sql, 1, {{2, typed}, {3, "2.5"}})), "");
  EXPECT_EQ(Rows(), "1|bolt|" + typed + ";2|nut|m4;3|nut|m5");
  EXPECT_EQ(FConnection.QueryFirstValue("select concat(price, hex(pic)) from parts where id = 1"), "2.500FF");

  // The key itself changes.
  EXPECT_EQ(PostRowEdit(FConnection, table, Edit(sql, 3, {{0, "4"}})), "");
  EXPECT_EQ(Rows(), "1|bolt|" + typed + ";2|nut|m4;4|nut|m5");

  // Read, then changed on the server, or deleted: nothing is changed.
  const std::string rows = Rows();
  const TRowEdit stale = Edit(sql, 2, {{1, "washer"}});
  FConnection.ExecSQL("update parts set note = 'm6' where id = 2");
  EXPECT_EQ(PostRowEdit(FConnection, table, stale), kRowNotFoundText);
  EXPECT_EQ(Rows(), "1|bolt|" + typed + ";2|nut|m6;4|nut|m5");
  const TRowEdit gone = Edit(sql, 4, {{1, "washer"}});
  FConnection.ExecSQL("delete from parts where id = 4");
  EXPECT_EQ(PostRowEdit(FConnection, table, gone), kRowNotFoundText);

  // A value the server refuses: its message, nothing changed, the
  // connection goes on.
  FConnection.ExecSQL("set sql_mode = 'STRICT_ALL_TABLES'");
  const std::string refused = PostRowEdit(FConnection, table, Edit(sql, 2, {{1, std::string(30, 'x')}}));
  EXPECT_NE(refused.find("Data too long for column 'name'"), std::string::npos) << refused;
  EXPECT_EQ(Rows(), "1|bolt|" + typed + ";2|nut|m6");
  EXPECT_FALSE(FConnection.InTransaction());
  EXPECT_EQ(PostRowEdit(FConnection, table, Edit(sql, 2, {{1, "washer"}})), "");
  EXPECT_EQ(Rows(), "1|bolt|" + typed + ";2|washer|m6");
}

TEST_F(ResultRowWriterTest, TheUpdateQuotesNamesAndTakesValuesAsLiterals) {
  FConnection.ExecSQL("create table `we``ird` (`k ey` varchar(10) primary key, `v``al` varchar(60))");
  FConnection.ExecSQL("insert into `we``ird` values ('a''b', 'x'), ('c', 'y')");
  const std::string sql = "select `k ey`, `v``al` from `we``ird`";
  const TResultTable table = Find(sql);
  ASSERT_TRUE(table.Editable()) << table.ReadOnlyReason;
  TRowEdit edit;
  edit.Values = {"a'b", "x"};
  edit.Nulls = {false, false};
  edit.Changes = {{1, "'); drop table `we``ird`; -- \\"}};
  const std::string update = BuildRowUpdate(FConnection, table, edit);
  EXPECT_EQ(update.substr(0, update.find(" SET ")), "UPDATE `" + FConnection.Database + "`.`we``ird`");
  EXPECT_EQ(PostRowEdit(FConnection, table, edit), "");
  EXPECT_EQ(FConnection.QueryFirstValue("select group_concat(`v``al` order by `k ey` separator '|') from `we``ird`"),
            "'); drop table `we``ird`; -- \\|y");
}
