// A changed row of a query's result written back to its table on the sandbox:
// which results can be written (one table, a key the result holds whole, no
// FLOAT) and why the others cannot, found without waiting for other tables,
// and the UPDATE that writes one row as typed, finds no row changed on the
// server since it was read (by letter case, trailing blanks, a DOUBLE or a BIT
// too), changes nothing when it fails, and reads the row back as the server
// holds it (rounded, cut, stamped), so that the next edit finds it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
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
             "create table floats (id int primary key, fl float)",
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
    TResultTable table = DescribeResultTable(q.FieldOrigins(), types, sql);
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
       "The result comes from \"d\", which the statement does not read as a table of the database (a derived table "
       "or a common table expression)" +
           cannot,
       {}},
      {"select id, name, id from parts", "The result holds the column \"id\" twice" + cannot, {}},
      {"select id, fl from floats",
       "The column \"fl\" is a FLOAT, whose text is not its exact value, so the result's cells cannot be edited.",
       {}},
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

// The server names a derived table or a common table expression as the
// columns' table, and gives no word of a join of a table with itself: the
// statement decides, and a table of the same name is never written instead.
TEST_F(ResultRowWriterTest, OnlyATableTheStatementReadsOnceByItsOwnNameTakesEdits) {
  for (const char* sql :
       {"create table w (id int primary key, note varchar(10))",
        "create table t (id int primary key, note varchar(10))", "insert into w values (2, 'n2'), (3, 'n3')",
        "insert into t values (2, 'n2'), (3, 'n3')",
        "create table g (id int primary key, a int, b int as (a * 2) virtual, c int as (a + 1) stored)"})
    FConnection.ExecSQL(sql);
  const std::string schema = FConnection.QueryFirstValue("select database()");
  const std::string cannot = ", so its cells cannot be edited.";
  auto derived = [&](const char* name) {
    return "The result comes from \"" + std::string(name) +
           "\", which the statement does not read as a table of the database (a derived table or a common table "
           "expression)" +
           cannot;
  };
  auto twice = [&](const char* name) {
    return "The statement reads the table \"" + std::string(name) +
           "\" more than once (joined with itself, or in a subquery)" + cannot;
  };
  const std::string joined =
      "The result comes from a join of \"parts\" with other tables, which may show a row of it more than once" + cannot;
  const struct {
    std::string Sql, Reason;
  } cases[] = {
      {"select id, note from (select id, note from w) t where id = 2", derived("t")},
      {"select * from (select * from t) as t", derived("t")},
      {"with t as (select id, note from w where id = 3) select * from t", derived("t")},
      {"with t (id, note) as (select id, note from w) select id, note from t", derived("t")},
      {"select a.id, b.note from t a join t b on b.id = a.id + 1", twice("t")},
      {"select b.id, b.note from t a join t b on b.id = a.id + 1", twice("t")},
      {"select id, note from t where id in (select id from t)", twice("t")},
      {"select p.id, p.name from parts p join coded c on c.alt = p.id", joined},
      {"select parts.id, parts.name from parts, coded", joined},
      {"select id, name from parts where id in (select alt from coded)", ""},
      {"select id, note from `t` where note <> 'from w'", ""},
      {"select id, note from " + schema + ".t", ""},
      {"select id, note from other_db.t", derived("t")},
      {"select /* from w */ id, note -- from w\n from t", ""},
      {"select id, a, b, c from g", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    TResultTable table;
    if (c.Sql.find("other_db") != std::string::npos) {
      // Described as if the server read the schema's own t.
      TUniQuery q(&FConnection);
      q.SQL = "select id, note from t";
      q.Open();
      table = DescribeResultTable(q.FieldOrigins(), {ftInteger, ftString}, c.Sql);
    } else {
      table = Find(c.Sql);
    }
    EXPECT_EQ(table.ReadOnlyReason, c.Reason);
    if (!c.Reason.empty()) {
      // Nothing is written anywhere.
      TRowEdit edit{{"2", "n2"}, {false, false}, {{1, "K1"}}};
      EXPECT_FALSE(PostRowEdit(FConnection, table, edit).Written());
    }
  }
  EXPECT_EQ(FConnection.QueryFirstValue("select concat((select group_concat(note) from w), '/', "
                                        "(select group_concat(note) from t))"),
            "n2,n3/n2,n3");
  // Generated columns stay read-only beside the others.
  const TResultTable generated = Find("select id, a, b, c from g");
  EXPECT_EQ(generated.CellReason(1), "");
  EXPECT_EQ(generated.CellReason(2),
            "The column \"b\" is generated by the server from other columns, so its cells cannot be edited.");
  EXPECT_EQ(generated.CellReason(3),
            "The column \"c\" is generated by the server from other columns, so its cells cannot be edited.");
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
  if (!kxtest::WaitUntil(running)) {
    FConnection.ExecSQL("kill query " + id);
    making.join();
    FAIL() << "the other table was never being made";
  }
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
  EXPECT_EQ(PostRowEdit(FConnection, table, Edit(sql, 1, {{2, typed}, {3, "2.5"}})).Error, "");
  EXPECT_EQ(Rows(), "1|bolt|" + typed + ";2|nut|m4;3|nut|m5");
  EXPECT_EQ(FConnection.QueryFirstValue("select concat(price, hex(pic)) from parts where id = 1"), "2.500FF");

  // The key itself changes.
  EXPECT_EQ(PostRowEdit(FConnection, table, Edit(sql, 3, {{0, "4"}})).Error, "");
  EXPECT_EQ(Rows(), "1|bolt|" + typed + ";2|nut|m4;4|nut|m5");

  // Read, then changed on the server, or deleted: nothing is changed.
  const std::string rows = Rows();
  const TRowEdit stale = Edit(sql, 2, {{1, "washer"}});
  FConnection.ExecSQL("update parts set note = 'm6' where id = 2");
  EXPECT_EQ(PostRowEdit(FConnection, table, stale).Error, kRowNotFoundText);
  EXPECT_EQ(Rows(), "1|bolt|" + typed + ";2|nut|m6;4|nut|m5");
  const TRowEdit gone = Edit(sql, 4, {{1, "washer"}});
  FConnection.ExecSQL("delete from parts where id = 4");
  EXPECT_EQ(PostRowEdit(FConnection, table, gone).Error, kRowNotFoundText);

  // A value the server refuses: its message, nothing changed, the
  // connection goes on.
  FConnection.ExecSQL("set sql_mode = 'STRICT_ALL_TABLES'");
  const std::string refused = PostRowEdit(FConnection, table, Edit(sql, 2, {{1, std::string(30, 'x')}})).Error;
  EXPECT_NE(refused.find("Data too long for column 'name'"), std::string::npos) << refused;
  EXPECT_EQ(Rows(), "1|bolt|" + typed + ";2|nut|m6");
  EXPECT_FALSE(FConnection.InTransaction());
  EXPECT_EQ(PostRowEdit(FConnection, table, Edit(sql, 2, {{1, "washer"}})).Error, "");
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
  EXPECT_EQ(PostRowEdit(FConnection, table, edit).Error, "");
  EXPECT_EQ(FConnection.QueryFirstValue("select group_concat(`v``al` order by `k ey` separator '|') from `we``ird`"),
            "'); drop table `we``ird`; -- \\|y");

  // A name that starts with a blank is that table's, beside the table of the
  // name without it.
  FConnection.ExecSQL("create table ` we` (id int primary key, v varchar(10))");
  FConnection.ExecSQL("create table `we` (id int primary key, v varchar(10))");
  FConnection.ExecSQL("insert into ` we` values (1, 'blank')");
  FConnection.ExecSQL("insert into `we` values (1, 'plain')");
  const TResultTable blank = Find("select id, v from ` we`");
  ASSERT_TRUE(blank.Editable()) << blank.ReadOnlyReason;
  TRowEdit typed;
  typed.Values = {"1", "blank"};
  typed.Nulls = {false, false};
  typed.Changes = {{1, "typed"}};
  const TRowPost post = PostRowEdit(FConnection, blank, typed);
  EXPECT_EQ(post.Error, "");
  EXPECT_EQ(FConnection.QueryFirstValue("select v from ` we`"), "typed");
  EXPECT_EQ(FConnection.QueryFirstValue("select v from `we`"), "plain");
}

// Changed on the server after the row was read, in ways a comparison under
// the column's collation or of a number's text does not see: nothing is
// written. The same rows unchanged are written.
TEST_F(ResultRowWriterTest, AChangeMadeOnTheServerSinceTheRowWasReadIsNeverOverwritten) {
  for (const char* sql : {
           "create table kinds (id int primary key, ci varchar(20) collate utf8mb4_general_ci, "
           "uci varchar(20) collate utf8mb4_unicode_ci, dbl double, l1 varchar(20) charset latin1, "
           "bits bit(8), dec2 decimal(30,10), e int)",
           "insert into kinds values (1, 'beta', 'peach', 0.1e0 + 0.2e0, 'caf\xC3\xA9', b'101', "
           "12345678901234567890.0123456789, 0)",
       })
    FConnection.ExecSQL(sql);
  const std::string sql = "select id, ci, uci, dbl, l1, bits, dec2, e from kinds";
  const TResultTable table = Find(sql);
  ASSERT_TRUE(table.Editable()) << table.ReadOnlyReason;
  const TRowEdit asRead = Edit(sql, 1, {{7, "1"}});
  ASSERT_EQ(asRead.Values[3], "0.30000000000000004");
  ASSERT_EQ(asRead.Values[5], "5");
  const struct {
    const char* Change;  // made on the server after the row was read
  } cases[] = {
      {"ci = 'BETA'"},
      {"uci = 'peach '"},
      {"dbl = 0.3e0"},
      {"dbl = 0.30000000000000010e0"},
      {"l1 = 'CAF\xC3\x89'"},
      {"bits = b'100'"},
      {"dec2 = 12345678901234567890.0123456788"},
      {"ci = null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Change);
    FConnection.ExecSQL(
        "update kinds set ci = 'beta', uci = 'peach', dbl = 0.1e0 + 0.2e0, l1 = 'caf\xC3\xA9', "
        "bits = b'101', dec2 = 12345678901234567890.0123456789, e = 0");
    FConnection.ExecSQL(std::string("update kinds set ") + c.Change);
    const std::string before = FConnection.QueryFirstValue(
        "select concat_ws('|', hex(ci), hex(uci), dbl, e) from kinds");
    const TRowPost post = PostRowEdit(FConnection, table, asRead);
    EXPECT_EQ(post.Error, kRowNotFoundText);
    EXPECT_EQ(FConnection.QueryFirstValue("select concat_ws('|', hex(ci), hex(uci), dbl, e) from kinds"), before);
  }
  // As read: written, and read back as the server holds it.
  FConnection.ExecSQL(
      "update kinds set ci = 'beta', uci = 'peach', dbl = 0.1e0 + 0.2e0, l1 = 'caf\xC3\xA9', "
      "bits = b'101', dec2 = 12345678901234567890.0123456789, e = 0");
  const TRowPost post = PostRowEdit(FConnection, table, asRead);
  EXPECT_EQ(post.Error, "");
  EXPECT_EQ(post.Note, "");
  std::vector<std::string> expected = asRead.Values;
  expected[7] = "1";
  EXPECT_EQ(post.Values, expected);
  EXPECT_EQ(FConnection.QueryFirstValue("select e from kinds"), "1");
}

// The row after a post is the server's: a value rounded or cut is said, a
// column stamped on update shows its new time, and the next edit of the row
// (as read back) is written. A key typed that the server keeps otherwise
// cannot be read back: the row is written and the note says so.
TEST_F(ResultRowWriterTest, APostedRowIsReadBackAsTheServerHoldsIt) {
  FConnection.ExecSQL("set session sql_mode = ''");
  FConnection.ExecSQL(
      "create table stamped (id int primary key, price decimal(8,2), name varchar(10), "
      "ts timestamp(6) not null default '2001-01-01 00:00:00' on update current_timestamp(6))");
  FConnection.ExecSQL("insert into stamped values (1, 1.00, 'a', default)");
  const std::string sql = "select id, price, name, ts from stamped";
  const TResultTable table = Find(sql);
  ASSERT_TRUE(table.Editable()) << table.ReadOnlyReason;
  const TRowEdit first = Edit(sql, 1, {{1, "1.555"}, {2, "abcdefghijklmno"}});
  EXPECT_EQ(first.Values[3], "2001-01-01 00:00:00.000000");
  const TRowPost post = PostRowEdit(FConnection, table, first);
  ASSERT_EQ(post.Error, "");
  EXPECT_EQ(post.Note,
            "The row was written; the server holds \"price\" as \"1.56\" (typed \"1.555\"), \"name\" as \"abcdefghij\" "
            "(typed \"abcdefghijklmno\").");
  const std::string server = FConnection.QueryFirstValue("select concat_ws('|', id, price, name, ts) from stamped");
  ASSERT_EQ(post.Values.size(), 4u);
  EXPECT_EQ(post.Values[0] + "|" + post.Values[1] + "|" + post.Values[2] + "|" + post.Values[3], server);
  EXPECT_NE(post.Values[3], first.Values[3]);

  // The next edit starts from the row read back; a number the server writes
  // with its own zeros is held as typed.
  TRowEdit next;
  next.Values = post.Values;
  next.Nulls = post.Nulls;
  next.Changes = {{1, "02.5"}, {2, "b"}};
  const TRowPost second = PostRowEdit(FConnection, table, next);
  EXPECT_EQ(second.Error, "");
  EXPECT_EQ(second.Note, "");
  ASSERT_TRUE(second.ReadBack());
  EXPECT_EQ(second.Values[1], "2.50");
  EXPECT_EQ(FConnection.QueryFirstValue("select concat(price, name) from stamped"), "2.50b");

  // The key itself, changed: read back by the key as typed.
  next.Values = second.Values;
  next.Changes = {{0, "7"}};
  const TRowPost moved = PostRowEdit(FConnection, table, next);
  EXPECT_EQ(moved.Error, "");
  ASSERT_TRUE(moved.ReadBack());
  EXPECT_EQ(moved.Values[0], "7");
  // A key the server rounds: written, not read back.
  next.Values = moved.Values;
  next.Changes = {{0, "8.6"}};
  const TRowPost rounded = PostRowEdit(FConnection, table, next);
  EXPECT_EQ(rounded.Error, "");
  EXPECT_FALSE(rounded.ReadBack());
  EXPECT_EQ(rounded.Note,
            "The row was written, but the server holds its key otherwise than typed, so the grid could not read it "
            "back: run the statement again to see it and to edit it.");
  EXPECT_EQ(FConnection.QueryFirstValue("select id from stamped"), "9");
}

namespace {

// The shapes that stay read-only, and plain reads that take edits, under each
// quoting of the session: the statement (written with the quotes of the
// modes it is run under), the modes (bits: 1 ANSI_QUOTES, 2
// NO_BACKSLASH_ESCAPES; a case runs under each mode whose bits it allows),
// and whether it takes edits. Run on a session that follows its sql_mode, the
// table looked at beside it, as the query window does; answers what went wrong.
std::vector<std::string> ShapesUnderEveryQuoting(const kxtest::MysqlServer& server, const std::string& schema,
                                                 bool lowerCaseNames) {
  auto session = kxtest::SandboxConnection(server);
  session->Open();
  kxtest::FreshSchema(*session, schema);
  session->Close();
  session->Database = schema;
  session->TrackSqlMode = true;
  session->Open();
  auto lookups = kxtest::SandboxConnection(server, schema);
  for (const char* sql : {"create table w (id int primary key, grp int, note varchar(10))",
                          "create table u (id int primary key, note varchar(10))",
                          "create table g (id int primary key, a int, b int as (a * 2) virtual)",
                          "create view v as select id, note from w", "insert into w values (1, 1, 'a'), (2, 1, 'b')",
                          "insert into u values (1, 'x')", "insert into g (id, a) values (1, 5)"})
    session->ExecSQL(sql);
  enum {
    kPlain = 1,
    kAnsi = 2,
    kNoEscapes = 4,
    kBoth = 8,
    kEvery = 15,
    kAnsiModes = kAnsi | kBoth,
    kBackslashModes = kNoEscapes | kBoth,
    kEscapeModes = kPlain | kAnsi
  };
  const struct {
    std::string Sql;
    int Modes;
    bool Editable;
    int Column = -1;  // a column whose cells stay read-only in a result that takes edits
    bool LowerCaseOnly = false;
  } cases[] = {
      {"select a.* from w a join w b on b.grp = a.grp", kEvery, false},
      {"select w.id, w.note from w join u on u.id = w.id", kEvery, false},
      {"select * from (select id, note from w) w", kEvery, false},
      {"with w as (select id, note from w) select * from w", kEvery, false},
      {"select id, note from w union select id, note from w", kEvery, false},
      {"select id, note from w union all select id, note from u", kEvery, false},
      {"select id, note from w where id in (select id from w)", kEvery, false},
      {"select id, note from v", kEvery, false},
      {"select id, a, b from g", kEvery, true, 2},
      {"select id, note from w", kEvery, true},
      {"select `id`, `note` from `w` where note <> 'w'", kEvery, true},
      // A double quote names the table under ANSI_QUOTES.
      {"select a.* from w a join \"w\" b on b.grp = a.grp", kAnsiModes, false},
      {"select id, note from w where id in (select id from \"w\")", kAnsiModes, false},
      {"select \"id\", \"note\" from \"w\"", kAnsiModes, true},
      {"select id, note from w where note <> \"from w join w\"", kPlain | kNoEscapes, true},
      // A backslash ends nothing under NO_BACKSLASH_ESCAPES, and escapes a quote otherwise.
      {"select id, note from w where note <> 'x\\' and id in (select id from w)", kBackslashModes, false},
      {"select id, note from w where note <> 'x\\' union select id, note from w", kBackslashModes, false},
      {"select id, note from w where note <> 'x\\'' and id in (select id from w)", kEscapeModes, false},
      {"select id, note from w where note <> 'it\\'s' and grp = 1", kEscapeModes, true},
      {"select id, note from w where note <> 'a\\'", kBackslashModes, true},
      // A statement's own sql_mode does not change how the server reads it.
      {"set statement sql_mode = '' for select a.* from w a join \"w\" b on b.grp = a.grp", kAnsiModes, false},
      // Names of any letter case are the same table.
      {"select a.* from w a join W b on b.grp = a.grp", kEvery, false, -1, true},
      {"select id, note from W", kEvery, true, -1, true},
  };
  const char* modes[] = {"STRICT_TRANS_TABLES", "STRICT_TRANS_TABLES,ANSI_QUOTES",
                         "STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES",
                         "STRICT_TRANS_TABLES,ANSI_QUOTES,NO_BACKSLASH_ESCAPES"};
  std::vector<std::string> wrong;
  for (int m = 0; m < 4; ++m) {
    session->ExecSQL(std::string("set sql_mode = '") + modes[m] + "'");
    for (const auto& c : cases) {
      if (!(c.Modes & (1 << m)) || (c.LowerCaseOnly && !lowerCaseNames)) continue;
      const std::string label = std::string(modes[m]) + ": " + c.Sql;
      try {
        TUniQuery q(session.get());
        q.SQL = c.Sql;
        q.Open();
        std::vector<TFieldType> types;
        for (int i = 0; i < q.FieldCount(); ++i) types.push_back(q.Fields(i).DataType());
        TResultTable table = DescribeResultTable(q.FieldOrigins(), types, c.Sql,
                                                 TSqlQuoting::OfSqlMode(session->SqlMode()));
        q.Close();
        if (table.Pending) ReadResultTableKey(*lookups, table);
        if (table.Editable() != c.Editable)
          wrong.push_back(label + ": " + (table.Editable() ? "takes edits" : table.ReadOnlyReason));
        if (c.Column >= 0 && table.CellReason(c.Column).empty()) wrong.push_back(label + ": its column takes edits");
      } catch (const std::exception& e) {
        wrong.push_back(label + ": " + e.what());
      }
    }
  }
  session->ExecSQL("drop database `" + schema + "`");
  return wrong;
}

}  // namespace

// Each shape the window keeps read-only stays so under every quoting of the
// session (ANSI_QUOTES, NO_BACKSLASH_ESCAPES, both), its names in any quotes;
// the plain reads take edits.
TEST_F(ResultRowWriterTest, EveryReadOnlyShapeStaysSoUnderEverySqlMode) {
  KX_REQUIRE_MYSQL(s);
  ASSERT_EQ(FConnection.QueryFirstValue("select @@lower_case_table_names"), "0");
  EXPECT_EQ(ShapesUnderEveryQuoting(s, kxtest::TestSchemaName("kx_shapes"), false), std::vector<std::string>{});
}

// The same on a server of the test's own that keeps names in lower case
// (lower_case_table_names = 1), where "W" and "w" are one table.
TEST_F(ResultRowWriterTest, EveryReadOnlyShapeStaysSoWhereNamesAreKeptInLowerCase) {
  KX_REQUIRE_MYSQL(s);
  const std::string dir = kxtest::NewTempDir("lowercase");
  const std::string sandbox = std::string(KX_SOURCE_DIR) + "/scripts/mariadb-sandbox";
  std::string output;
  ASSERT_EQ(
      kxtest::RunCommand(
          "KESTRIX_SANDBOX_SERVER_ARGS=--lower-case-table-names=1 '" + sandbox + "' start '" + dir + "' 2>&1", &output),
      0)
      << output;
  // Stopped however the test ends.
  const std::unique_ptr<void, std::function<void(void*)>> stop(
      &output, [&](void*) { kxtest::RunCommand("'" + sandbox + "' stop '" + dir + "' >/dev/null 2>&1"); });
  kxtest::MysqlServer own = s;
  own.port = std::stoi(kxtest::ReadFile(dir + "/port"));
  auto root = kxtest::SandboxConnection(own);
  root->Open();
  ASSERT_EQ(root->QueryFirstValue("select @@lower_case_table_names"), "1");
  EXPECT_EQ(ShapesUnderEveryQuoting(own, "kx_shapes_lower", true), std::vector<std::string>{});
}

// A temporary table that hides the database's table of its name from the
// session that made it: the window looks at the table's keys on a
// connection beside that session, which sees the database's table. A result
// of the temporary table takes no edits unless the keys its own description
// shows are those; and a post, wherever its key came from, changes no row
// unless exactly one holds what was read, whatever the engine (a ROLLBACK
// restores nothing of MEMORY or Aria).
TEST_F(ResultRowWriterTest, ATemporaryTableOfATablesNameIsPostedOnlyAsItself) {
  FConnection.ExecSQL("create table shadow (id int primary key, v varchar(20))");
  FConnection.ExecSQL("insert into shadow values (1, 'base')");
  auto lookups = FConnection.Clone();
  lookups->Open();
  const std::string sql = "select * from shadow";
  // Described on the session, looked at beside it.
  const auto find = [&] {
    TUniQuery q(&FConnection);
    q.SQL = sql;
    q.Open();
    std::vector<TFieldType> types;
    for (int i = 0; i < q.FieldCount(); ++i) types.push_back(q.Fields(i).DataType());
    TResultTable table = DescribeResultTable(q.FieldOrigins(), types, sql);
    q.Close();
    if (table.Pending) ReadResultTableKey(*lookups, table);
    return table;
  };
  const TResultTable asBase = find();
  ASSERT_TRUE(asBase.Editable()) << asBase.ReadOnlyReason;
  const auto rows = [&] {
    return FConnection.QueryFirstValue("select group_concat(concat(id, v) order by id, v) from shadow");
  };
  const std::string temporary = "a temporary table of this window's session";
  const struct {
    std::string Engine, Key, Rows;
    bool Editable;
    std::string Posted, Error;  // the rows after a post of "1dup" as "1new" by the base table's key
  } cases[] = {
      {"memory", "", "(1,'dup'),(1,'dup')", false, "1dup,1dup", "No row was changed: the row was found 2 times."},
      {"aria", "", "(1,'dup'),(1,'dup')", false, "1dup,1dup", "No row was changed: the row was found 2 times."},
      {"innodb", "", "(1,'dup'),(1,'dup')", false, "1dup,1dup", "No row was changed: the row was found 2 times."},
      {"memory", "", "(1,'dup'),(1,'two')", false, "1new,1two", ""},
      {"aria", "", "(1,'dup'),(2,'two')", false, "1new,2two", ""},
      {"memory", ", unique key (v)", "(1,'dup'),(2,'two')", false, "1new,2two", ""},
      {"memory", ", primary key (id)", "(1,'dup'),(2,'two')", true, "1new,2two", ""},
      {"aria", ", primary key (id)", "(1,'dup')", true, "1new", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Engine + c.Key + " " + c.Rows);
    FConnection.ExecSQL("create temporary table shadow (id int not null, v varchar(20)" + c.Key +
                        ") engine=" + c.Engine);
    FConnection.ExecSQL("insert into shadow values " + c.Rows);
    const TResultTable table = find();
    EXPECT_EQ(table.Editable(), c.Editable) << table.ReadOnlyReason;
    if (!c.Editable) {
      EXPECT_NE(table.ReadOnlyReason.find(temporary), std::string::npos) << table.ReadOnlyReason;
    }
    // The post by the key the database's table has (as a key of the session's
    // table may turn out), into the session's table only.
    TRowEdit edit;
    edit.Values = {"1", "dup"};
    edit.Nulls = {false, false};
    edit.Changes = {{1, "new"}};
    EXPECT_EQ(PostRowEdit(FConnection, c.Editable ? table : asBase, edit).Error, c.Error);
    EXPECT_EQ(rows(), c.Posted);
    FConnection.ExecSQL("drop temporary table shadow");
    EXPECT_EQ(rows(), "1base");
  }
}

// Rows read beside a session (after a lost transaction) are read as that
// session reads them: with the time zone, sql_mode and character set of
// results the user set there.
TEST_F(ResultRowWriterTest, RowsReadBesideASessionAreReadWithItsSettings) {
  auto session = FConnection.Clone();
  session->TrackSqlMode = true;
  session->Open();
  auto lookups = FConnection.Clone();
  lookups->TrackSqlMode = true;
  lookups->Open();
  session->ExecSQL("create table tz (id int primary key, at timestamp null, c char(6), t varchar(10))");
  session->ExecSQL("insert into tz values (1, '2024-03-01 12:00:00', 'ab', 'caf\xC3\xA9')");
  const std::string sql = "select id, at, c, t from tz";
  for (const char* settings : {"set time_zone = '+05:00'", "set sql_mode = 'PAD_CHAR_TO_FULL_LENGTH'",
                               "set character_set_results = latin1", "set time_zone = 'SYSTEM', sql_mode = ''"}) {
    SCOPED_TRACE(settings);
    session->ExecSQL(settings);
    TUniQuery q(session.get());
    q.TrimFixedChar = false;
    q.SQL = sql;
    q.Open();
    std::vector<TFieldType> types;
    std::vector<std::string> shown;
    for (int i = 0; i < q.FieldCount(); ++i) {
      types.push_back(q.Fields(i).DataType());
      shown.push_back(q.Fields(i).AsString());
    }
    TResultTable table = DescribeResultTable(q.FieldOrigins(), types, sql);
    q.Close();
    lookups->TakeSessionSettings(*session);
    ReadResultTableKey(*lookups, table);
    ASSERT_TRUE(table.Editable()) << table.ReadOnlyReason;
    const std::vector<TKeyedRow> read = ReadRowsByKey(*lookups, table, {{"1"}});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0].Found);
    EXPECT_EQ(read[0].Values, shown);
  }
}
