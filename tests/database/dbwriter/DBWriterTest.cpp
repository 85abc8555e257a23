/*
 * Runs TUniDBWriter implementations against a MySQL test server and skips when none is configured.
 * Each fixture opens FConnection in a fresh schema and opens FOther on the same schema, so counts
 * and reads come from another session. It points FStruct at table t and feeds rows through Run in
 * the order a record loop uses: BeforeWork, then BeginRecord, SetValue and Write for each row,
 * then AfterWork. The tests check the write method each mode picks, when batches reach the table,
 * how skipped, changed and refused rows are counted and reported, and what AbandonWork finishes.
 */
#include <gtest/gtest.h>

#include <functional>

#include "database/UDBConvertObjectFactory.h"
#include "database/UMysqlWriter.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"

namespace {

// A writer whose write method a test chooses.
class TMethodWriter : public TUniDBWriter {
public:
  // Keeps the method name that ChooseWriteMethod later assigns in place of the writer's own
  // choice.
  explicit TMethodWriter(std::string method) : FMethod(std::move(method)) {}

protected:
  // Sets the inherited FWriteMethod to the name given at construction.
  void ChooseWriteMethod() override { FWriteMethod = FMethod; }

private:
  std::string FMethod;
};

using TRows = std::vector<std::vector<std::string>>;

class DBWriterTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = kxtest::TestMysql();
    // Without a configured server the test is skipped before any connection or schema is made.
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FSchema = kxtest::TestSchemaName("kx_w");
    FConnection = std::make_unique<TUniConnection>();
    FConnection->ProviderName = "MySQL";
    kxtest::OpenInFreshSchema(*FConnection, *s, FSchema);
    // FOther is a second connection on the same schema. Value and Count read through it, so they
    // show only what another session can see.
    FOther = kxtest::SandboxConnection(*s, FSchema);
    FOther->Open();
    // The factory creates writers for FConnection. FStruct points every writer at the table t in
    // the fresh schema for MySQL.
    FConvert.SetConnection(FConnection.get());
    FStruct.SetDBType("Mysql");
    FStruct.Schema = FSchema;
    FStruct.TableName = "t";
  }

  // Columns with their field types.
  void Columns(const std::vector<std::pair<std::string, TFieldType>>& columns) {
    // Both lists are cleared first so that each call replaces the columns whole. The order of
    // SourceColumnNames gives the index that SetValue uses, and FieldTypes is keyed by name.
    FStruct.SourceColumnNames.Clear();
    FStruct.FieldTypes.clear();
    for (const auto& [name, type] : columns) {
      FStruct.SourceColumnNames.Add(name);
      FStruct.FieldTypes[name] = type;
    }
  }

  std::unique_ptr<TUniDBWriter> Writer(const std::string& method = "") {
    std::unique_ptr<TUniDBWriter> w;
    // With no method the factory picks the writer class for the connection and the writer picks
    // its own method. Otherwise a TMethodWriter is forced to the method, and the comma in the else
    // branch also connects it by hand. Every writer gets a pointer to FStruct, not a copy.
    if (method.empty())
      w = FConvert.CreateDBWriter();
    else
      w = std::make_unique<TMethodWriter>(method), w->SetConnection(FConnection.get());
    w->SetTableStruct(&FStruct);
    return w;
  }

  // Runs the rows through the writer as the record loop does; afterRow is
  // called after each Write with the number of rows written so far. Returns
  // the messages of the rows (and of the end) that failed.
  std::vector<std::string> Run(TUniDBWriter& w, const TRows& rows, const std::function<void(int)>& afterRow = nullptr) {
    std::vector<std::string> errors;
    w.BeforeWork();
    for (size_t r = 0; r < rows.size(); ++r) {
      // A throw from BeginRecord, SetValue or Write is recorded and the loop goes on to the next
      // row, so one bad row does not stop the run. afterRow is still called for it.
      try {
        w.BeginRecord();
        for (size_t c = 0; c < rows[r].size(); ++c) w.SetValue(static_cast<int>(c), rows[r][c]);
        w.Write();
      } catch (const Exception& e) {
        errors.push_back(e.Message());
      }
      if (afterRow) afterRow(static_cast<int>(r) + 1);
    }
    try {
      // AfterWork is called even after failed rows, and its exception is collected like a row's.
      w.AfterWork();
    } catch (const Exception& e) {
      errors.push_back(e.Message());
    }
    return errors;
  }

  std::string Value(const std::string& sql) { return FOther->QueryFirstValue(sql); }
  int Count() { return std::stoi(Value("select count(*) from t")); }
  // Com_insert in the session status of FConnection counts the insert statements that session ran,
  // so the difference across a run gives the number of statements the writer sent. Field 1 is the
  // Value column.
  int InsertStatements() {
    TUniQuery q(FConnection.get());
    q.SQL = "show session status like 'Com_insert'";
    q.Open();
    return std::stoi(q.Fields(1).AsString());
  }

  std::string FSchema;
  std::unique_ptr<TUniConnection> FConnection, FOther;
  TDBConvertObjectFactory FConvert;
  TTableStruct FStruct;
};

// Rows of an id and "name <id>": NumberedRows(3) gives ids 1, 2 and 3.
TRows NumberedRows(int count, int from = 1) {
  TRows rows;
  for (int i = from; i < from + count; ++i) rows.push_back({std::to_string(i), "name " + std::to_string(i)});
  return rows;
}

}  // namespace

// Replace through the factory writer. Row 99999 is gone afterwards. Row 7 carries a quote, a
// backslash, "(null)" and double quotes, all of which must arrive unchanged. Row 8's empty decimal
// becomes NULL while its date stays, and row 9's "null" date becomes NULL.
TEST_F(DBWriterTest, ReplaceWritesMultiRowInsertsOf500) {
  FConnection->ExecSQL("create table t (id int primary key, name varchar(40), amount decimal(20,2), d date)");
  FConnection->ExecSQL("insert into t (id) values (99999)");
  Columns({{"id", ftInteger}, {"name", ftString}, {"amount", ftBCD}, {"d", ftDate}});
  FStruct.WriteMode = "Replace";
  TRows rows;
  for (int i = 1; i <= 1200; ++i)
    rows.push_back({std::to_string(i), i == 7 ? "it's a \\ (null) \"x\"" : "n" + std::to_string(i),
                    i == 8 ? "" : "123456789012345678.25", i == 9 ? "null" : "2024-02-29"});
  auto w = Writer();
  EXPECT_EQ(w->ClassName(), "TMysqlWriter");
  EXPECT_EQ(w->GetDescription(), "To Table: `" + FSchema + "`.`t`");
  const int before = InsertStatements();
  std::vector<std::pair<int, int>> seen;  // rows written -> rows in the table
  // The counts show that the table takes nothing until a 500th row: after 499 rows it still holds
  // 0, and after 500 it holds 500. The last 200 rows arrive only in AfterWork, since the count
  // after 1199 rows is still 1000.
  auto errors = Run(*w, rows, [&](int done) {
    if (done == 1 || done == 499 || done == 500 || done == 999 || done == 1000 || done == 1199)
      seen.emplace_back(done, Count());
  });
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(w->GetWriteMethod(), "values_array");
  EXPECT_EQ(w->GetQuery()->SQL.rfind("insert ignore into `" + FSchema + "`.`t`", 0), 0u);
  // Three statements: 500 rows, 500 rows, and the last 200 at the end.
  EXPECT_EQ(InsertStatements() - before, 3);
  const std::vector<std::pair<int, int>> expected = {{1, 0},     {499, 0},     {500, 500},
                                                     {999, 500}, {1000, 1000}, {1199, 1000}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(Count(), 1200);
  EXPECT_EQ(w->GetWrittenRows(), 1200);
  EXPECT_EQ(w->GetErrorRows(), 0);
  EXPECT_EQ(Value("select count(*) from t where id = 99999"), "0");
  EXPECT_EQ(Value("select name from t where id = 7"), "it's a \\ (null) \"x\"");
  EXPECT_EQ(Value("select concat(amount, '/', d) from t where id = 1"), "123456789012345678.25/2024-02-29");
  EXPECT_EQ(Value("select concat(amount is null, d is null) from t where id = 8"), "10");
  EXPECT_EQ(Value("select d is null from t where id = 9"), "1");
}

// Append onto ids 1 to 3, which already exist. The server skips the three duplicates, and the
// writer reports them in one message that starts with the count and carries the server's
// "Duplicate entry" warning. It counts 7 rows written and 3 as errors, and the kept rows keep
// their names.
TEST_F(DBWriterTest, SkippedAndRefusedRowsCountAsErrors) {
  FConnection->ExecSQL("create table t (id int primary key, name varchar(40))");
  FConnection->ExecSQL("insert into t values (1, 'kept'), (2, 'kept'), (3, 'kept')");
  Columns({{"id", ftInteger}, {"name", ftString}});
  FStruct.WriteMode = "Append";
  auto w = Writer();
  auto errors = Run(*w, NumberedRows(10));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("3 of 10 rows were not written: the server skipped them\r\n", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("Duplicate entry"), std::string::npos) << errors[0];
  EXPECT_EQ(w->GetWrittenRows(), 7);
  EXPECT_EQ(w->GetErrorRows(), 3);
  EXPECT_EQ(Count(), 10);
  EXPECT_EQ(Value("select group_concat(name order by id) from t where id <= 3"), "kept,kept,kept");

  // A value the server stores changed (cut to the column) is reported too;
  // the rows are written.
  auto cut = Writer();
  // The 50 characters of row 21 exceed varchar(40), so the server cuts the value with warning
  // 1265. Both rows still count as written, with no error rows, yet one message is returned.
  errors = Run(*cut, {{"20", "short"}, {"21", std::string(50, 'x')}});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(
                "The server changed values of the rows it wrote\r\nWarning 1265: Data truncated for column 'name'", 0),
            0u)
      << errors[0];
  EXPECT_EQ(cut->GetWrittenRows(), 2);
  EXPECT_EQ(cut->GetErrorRows(), 0);

  // A statement the server refuses fails every row it held, with its text.
  FStruct.TableName = "missing";
  auto lost = Writer();
  errors = Run(*lost, NumberedRows(3));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("insert ignore into `" + FSchema + "`.`missing`", 0), 0u);
  EXPECT_NE(errors[0].find("\r\nTable '" + FSchema + ".missing' doesn't exist"), std::string::npos) << errors[0];
  EXPECT_EQ(lost->GetWrittenRows(), 0);
  EXPECT_EQ(lost->GetErrorRows(), 3);
}

// Upsert with an update key makes the factory writer go row by row. Row 1 exists and is updated,
// not added. Row 3 holds a bigint above 2^53, which must arrive exactly, and its n of "N/A" is
// stored as NULL. "(12)" in the other rows is stored as 12.
TEST_F(DBWriterTest, UpsertRowByRowCommitsEvery50) {
  FConnection->ExecSQL("create table t (id int primary key, name varchar(40), big bigint, n int)");
  FConnection->ExecSQL("insert into t (id, name) values (1, 'old')");
  Columns({{"id", ftInteger}, {"name", ftString}, {"big", ftLargeint}, {"n", ftInteger}});
  FStruct.WriteMode = "Upsert";
  FStruct.UpdateKey = "id";
  TRows rows;
  for (int i = 1; i <= 120; ++i) rows.push_back({std::to_string(i), "new" + std::to_string(i), "12345678901", "(12)"});
  rows[2] = {"3", "x", "9007199254740993", "N/A"};
  rows[3] = {"4", "x", "12", "abc"};  // refused by SetValue: nothing of it is written
  auto w = Writer();
  std::vector<int> visible;
  auto errors = Run(*w, rows, [&](int done) {
    if (done == 50 || done == 51 || done == 100 || done == 101) visible.push_back(Count());
  });
  EXPECT_EQ(w->GetWriteMethod(), "one_by_one");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("TOneByOneExecutor.SetValue n\r\n", 0), 0u) << errors[0];
  // Another session sees the rows as they are committed, 50 written rows at
  // a time (record 51 is the 50th written: record 4 was refused).
  EXPECT_EQ(visible, (std::vector<int>{1, 50, 50, 100}));
  // There were 120 records, less record 4, which was refused.
  EXPECT_EQ(Count(), 119);
  EXPECT_EQ(w->GetWrittenRows(), 119);
  EXPECT_EQ(Value("select concat(name, '/', big, '/', n) from t where id = 1"), "new1/12345678901/12");
  EXPECT_EQ(Value("select concat(big, '/', n is null) from t where id = 3"), "9007199254740993/1");
  EXPECT_EQ(Value("select count(*) from t where id = 4"), "0");
}

// simple_upsert. Row 1 arrives with the name it already has and must still count as found, so no
// second insert is tried for it. Row 3's name is longer than varchar(5), so its insert fails with
// "Data too long" and only that row counts as an error.
TEST_F(DBWriterTest, UpdateThenInsertFindsUnchangedRows) {
  FConnection->ExecSQL("create table t (id int primary key, name varchar(5))");
  FConnection->ExecSQL("insert into t values (1, 'same'), (2, 'old')");
  Columns({{"id", ftInteger}, {"name", ftString}});
  FStruct.UpdateKey = "id";
  auto w = Writer("simple_upsert");
  auto errors = Run(*w, {{"1", "same"}, {"2", "new"}, {"3", "far too long"}, {"4", "ok"}});
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("insert into", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("Data too long"), std::string::npos) << errors[0];
  EXPECT_EQ(Value("select group_concat(id, '=', name order by id) from t"), "1=same,2=new,4=ok");
  EXPECT_EQ(w->GetWrittenRows(), 3);
  EXPECT_EQ(w->GetErrorRows(), 1);
}

// The loader sends rows in loads of 2000. Bytes holding a NUL, a quote and a backslash must arrive
// byte for byte, and "(null)" in the memo column becomes NULL.
TEST_F(DBWriterTest, LoaderLoadsEvery2000Rows) {
  FConnection->ExecSQL(
      "create table t (id int, big bigint, amount decimal(30,10), d datetime, b varbinary(8), name text)");
  Columns({{"id", ftInteger},
           {"big", ftLargeint},
           {"amount", ftBCD},
           {"d", ftDateTime},
           {"b", ftVarBytes},
           {"name", ftMemo}});
  FStruct.WriteMode = "Append";
  TRows rows;
  for (int i = 1; i <= 2500; ++i)
    rows.push_back({std::to_string(i), "9007199254740993", "12345678901234567890.0123456789", "2024-03-05 06:07:08",
                    std::string("\0\xff'\\", 4), i == 2 ? "(null)" : "it's \\"});
  // Record 5 is refused in SetValue, so the next record's values replace what it had set. That
  // leaves one of ids 5 and 6 in the table.
  rows[4][0] = "abc";  // refused: the next record fills the row again
  auto w = Writer("loader");
  std::vector<int> visible;
  auto errors = Run(*w, rows, [&](int done) {
    if (done == 2000 || done == 2001 || done == 2499) visible.push_back(Count());
  });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "TLoaderExecutor.SetValue id\r\n'abc' is not a valid integer value");
  // After 2000 records only 1999 rows have been written, so the first load happens at record 2001.
  // The remaining 499 rows arrive in AfterWork.
  EXPECT_EQ(visible, (std::vector<int>{0, 2000, 2000}));
  EXPECT_EQ(Count(), 2499);
  EXPECT_EQ(Value("select count(*) from t where id = 5 or id = 6"), "1");
  EXPECT_EQ(w->GetWrittenRows(), 2499);
  EXPECT_EQ(Value("select concat(big, '/', amount, '/', d, '/', hex(b), '/', name) from t where id = 1"),
            "9007199254740993/12345678901234567890.0123456789/2024-03-05 06:07:08/00FF275C/it's \\");
  EXPECT_EQ(Value("select name is null from t where id = 2"), "1");
}

// batch_operate runs one statement per batch of 1000 positions.
TEST_F(DBWriterTest, BatchOperateRunsEvery1000Positions) {
  FConnection->ExecSQL("create table t (id int, name varchar(20), d date, amount double)");
  Columns({{"id", ftInteger}, {"name", ftString}, {"d", ftDate}, {"amount", ftFloat}});
  FStruct.WriteMode = "Append";
  TRows rows;
  for (int i = 1; i <= 2100; ++i) rows.push_back({std::to_string(i), "a", "2024-01-02", "1.5"});
  // All three values of this record must become NULL even though position 2 of the batch before
  // held values, so no position keeps the last batch's values.
  rows[1001] = {"1002", "null", "", "-"};                          // the same position held values in the batch before
  rows[1499] = {"1500", std::string(30, 'x'), "2024-01-02", "1"};  // refused: too long
  auto w = Writer("batch_operate");
  std::vector<int> visible;
  auto errors = Run(*w, rows, [&](int done) {
    if (done == 999 || done == 1000 || done == 2000) visible.push_back(Count());
  });
  // A failing position stops its batch: the positions before it are written,
  // it and the rest of the batch are not.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("insert into", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("Data too long"), std::string::npos) << errors[0];
  // Record 1500 stops the second batch: records 1001 to 1499 are written, and 1500 to 2000 are
  // not, which makes 501 error rows. The third batch of 100 brings the total to 1000 + 499 + 100 =
  // 1599.
  EXPECT_EQ(visible, (std::vector<int>{0, 1000, 1499}));
  EXPECT_EQ(Count(), 1599);
  EXPECT_EQ(w->GetWrittenRows(), 1599);
  EXPECT_EQ(w->GetErrorRows(), 501);
  EXPECT_EQ(Value("select concat(name is null, d is null, amount is null) from t where id = 1002"), "111");
  EXPECT_EQ(Value("select concat(name, '/', d, '/', amount) from t where id = 2"), "a/2024-01-02/1.5");
}

TEST_F(DBWriterTest, ReplaceFallsBackToDeleteAndNeedsColumns) {
  // The foreign key from child points at t. Replace still removes row 500 and leaves ids 1 and 2.
  FConnection->ExecSQL("create table t (id int primary key, name varchar(40)) engine=InnoDB");
  FConnection->ExecSQL("create table child (tid int, foreign key (tid) references t (id)) engine=InnoDB");
  FConnection->ExecSQL("insert into t values (500, 'old')");
  Columns({{"id", ftInteger}, {"name", ftString}});
  FStruct.WriteMode = "Replace";
  auto w = Writer();
  auto errors = Run(*w, NumberedRows(2));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(Value("select group_concat(id order by id) from t"), "1,2");

  // With no source columns, BeforeWork refuses to start.
  FStruct.SourceColumnNames.Clear();
  auto none = Writer();
  try {
    none->BeforeWork();
    FAIL() << "a writer without columns started";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "FieldNames is not init.");
  }
}

// A stopped run cannot take back what a table already took: the writer
// finishes what it was given and says the target did not stay as it was.
TEST_F(DBWriterTest, StoppedRunFinishesWhatTheTableWasGiven) {
  FConnection->ExecSQL("create table t (id int primary key, name varchar(40))");
  Columns({{"id", ftInteger}, {"name", ftString}});
  auto w = Writer();
  w->BeforeWork();
  for (const auto& row : NumberedRows(3)) {
    w->BeginRecord();
    for (size_t c = 0; c < row.size(); ++c) w->SetValue(static_cast<int>(c), row[c]);
    w->Write();
  }
  EXPECT_EQ(Count(), 0);  // still in the batch
  // The three rows still held in the batch are written before AbandonWork returns false.
  EXPECT_FALSE(w->AbandonWork());
  EXPECT_EQ(Count(), 3);
  EXPECT_EQ(w->GetWrittenRows(), 3);
}
