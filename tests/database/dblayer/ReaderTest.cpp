#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <thread>

#include "database/UBlobUnloadOptions.h"
#include "database/UDBConvertObjectFactory.h"
#include "database/UDBType.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "platform/db/ServerWait.h"
#include "platform/rtl/SysUtils.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"

namespace {

class ReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FSchema = kxtest::TestSchemaName("kx_r");
    FFactory = std::make_unique<TDBObjectFactory>("Mysql");
    TUniConnection& c = *FFactory->GetConnection();
    kxtest::OpenInFreshSchema(c, *s, FSchema);
    FConvert.SetConnection(&c);
  }

  std::unique_ptr<TUniDBReader> TableReader(const std::string& table) {
    auto r = FConvert.CreateDBReader();
    r->SetSourceKind("Table");
    r->SetSchemaName(FSchema);
    r->SetTableName(table);
    r->SetSql("select * from `" + table + "`");
    return r;
  }

  std::unique_ptr<TUniDBReader> QueryReader(const std::string& sql) {
    auto r = FConvert.CreateDBReader();
    r->SetSourceKind("Query");
    r->SetSql(sql);
    return r;
  }

  TUniConnection& Conn() { return *FFactory->GetConnection(); }

  std::string FSchema;
  std::unique_ptr<TDBObjectFactory> FFactory;
  TDBConvertObjectFactory FConvert;
};

std::vector<std::string> FirstColumn(TDataReader& r) {
  std::vector<std::string> out;
  for (; r.HasNext(); r.Next()) out.push_back(r.GetFieldValue(0));
  return out;
}

}  // namespace

TEST_F(ReaderTest, ValuesAsTextOverItsOwnConnection) {
  Conn().ExecSQL(
      "create table t (id int, name varchar(20), price decimal(8,2), flags bit(4), bin varbinary(4),"
      " doc text, pic blob, made datetime)");
  Conn().ExecSQL(
      "insert into t values (1, 'smile \xf0\x9f\x98\x80', 2.50, b'1010', x'00ff', 'line1\r\nline2', x'01',"
      " '2024-05-06 07:08:09'), (2, null, null, null, null, null, null, null),"
      " (3, '', 0, b'0', x'', '', x'', '2024-05-06 07:08:09')");
  auto r = TableReader("t");
  r->Open();
  EXPECT_EQ(r->GetColumnNames()->ToVector(),
            (std::vector<std::string>{"id", "name", "price", "flags", "bin", "doc", "pic", "made"}));
  EXPECT_EQ(r->GetFieldCount(), 8);
  EXPECT_EQ(r->GetRecordCount(), 3);
  EXPECT_FALSE(r->IsRecordCountUnknown());
  EXPECT_EQ(r->GetRecordIndex(), 1);
  ASSERT_TRUE(r->HasNext());
  // Bytes of every binary type as hexadecimal digits.
  const std::vector<std::string> first = {"1",    "smile \xf0\x9f\x98\x80", "2.50", "10",
                                          "00FF", "line1\r\nline2",         "01",   "2024-05-06 07:08:09"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(r->GetFieldValue(i), first[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(r->FilteredValue(i), first[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(r->FilteredView(i), first[static_cast<size_t>(i)]) << i;
    EXPECT_FALSE(r->IsFieldNull(i)) << i;
  }
  // The reader streams over a connection of its own: the logon's one stays free.
  EXPECT_EQ(Conn().QueryFirstValue("select count(*) from t"), "3");
  EXPECT_NE(r->GetQuery()->Connection(), &Conn());
  // NULLs are flagged and read as empty texts; empty texts and no bytes are no NULLs.
  r->Next();
  EXPECT_FALSE(r->IsFieldNull(0));
  for (int i = 1; i < 8; ++i) {
    EXPECT_EQ(r->GetFieldValue(i), "") << i;
    EXPECT_EQ(r->FilteredView(i), "") << i;
    EXPECT_TRUE(r->IsFieldNull(i)) << i;
  }
  r->Next();
  for (int i : {1, 4, 5, 6}) {
    EXPECT_EQ(r->FilteredValue(i), "") << i;
    EXPECT_EQ(r->FilteredView(i), "") << i;
    EXPECT_FALSE(r->IsFieldNull(i)) << i;
  }
  r->Next();
  EXPECT_FALSE(r->HasNext());
  EXPECT_EQ(r->GetDescription(), "From Table: " + FSchema + ".t");
  r->Close();
  EXPECT_EQ(r->GetRecordCount(), 0);
  EXPECT_EQ(r->GetFieldCount(), 0);
}

TEST_F(ReaderTest, QueriesRunOnceAndTablesAreCountedAside) {
  Conn().ExecSQL("create table t (id int)");
  Conn().ExecSQL("insert into t select seq from seq_1_to_30");
  const std::string since = kxtest::StartGeneralLog(Conn());
  const std::string table = "`" + FSchema + "`.`t`";
  auto executions = [&](const std::string& text) { return kxtest::ExecutedStatements(Conn(), text, since).size(); };

  // A query: the rows of its sample come again from the one execution, and it
  // is never counted.
  const std::string sql = "select id from " + table + " where id > 20 order by id";
  auto query = QueryReader(sql);
  query->OpenFirst(10);
  for (int i = 0; i < 9; ++i) query->Next();
  EXPECT_EQ(query->GetFieldValue(0), "30");
  query->Open();
  EXPECT_TRUE(query->IsRecordCountUnknown());
  EXPECT_EQ(FirstColumn(*query),
            (std::vector<std::string>{"21", "22", "23", "24", "25", "26", "27", "28", "29", "30"}));
  EXPECT_EQ(executions(sql), 1u);
  // A sample read past what it keeps is no longer the start: the query runs again.
  const std::string longer = "select id from " + table + " where id > 10 order by id";
  auto again = QueryReader(longer);
  again->OpenFirst(2);
  again->Next();
  again->Next();
  again->Open();
  EXPECT_EQ(FirstColumn(*again).size(), 20u);
  EXPECT_EQ(executions(longer), 2u);

  // A table: one select, counted by one count on another connection; a count
  // that fails leaves the total unknown and the rows as they are.
  const struct {
    const char* name;
    int count;
  } tables[] = {{"t", 30}, {"gone", -1}};
  for (const auto& c : tables) {
    auto reader = TableReader("t");
    reader->SetTableName(c.name);
    reader->Open();
    EXPECT_EQ(reader->GetRecordCount(), c.count) << c.name;
    EXPECT_EQ(reader->IsRecordCountUnknown(), c.count < 0) << c.name;
    EXPECT_EQ(FirstColumn(*reader).size(), 30u) << c.name;
  }
  EXPECT_EQ(kxtest::ExecutedStatements(Conn(), "select count(*) from " + table, since).size(), 1u);
}

// A table's count whose connection is still being made when the reader
// closes (a stop, the window closed): it is given up, not waited for.
TEST_F(ReaderTest, ACountStillConnectingIsNotWaitedFor) {
  Conn().ExecSQL("create table t (id int)");
  Conn().ExecSQL("insert into t select seq from seq_1_to_30");
  // A server that takes the connection and never says a word.
  kxtest::SilentPort silent;  // takes connections, never answers

  auto reader = TableReader("t");
  reader->Open();  // the reader's own connection is made now
  reader->Close();
  // The count's connection, cloned from the logon's settings, goes to the silent server.
  const int port = Conn().Port;
  Conn().Port = silent.Port();
  reader->Open();
  Conn().Port = port;
  EXPECT_TRUE(reader->IsRecordCountUnknown());
  EXPECT_EQ(FirstColumn(*reader).size(), 30u);
  const auto start = std::chrono::steady_clock::now();
  reader.reset();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 1000);
}

TEST_F(ReaderTest, PreviewsAndPositions) {
  Conn().ExecSQL("create table t (id int)");
  Conn().ExecSQL("insert into t select seq from seq_1_to_30");
  auto table = TableReader("t");
  table->OpenFirst(10);
  EXPECT_EQ(table->GetSql(), "select * from `t` limit 10");
  EXPECT_EQ(FirstColumn(*table).size(), 10u);

  auto query = QueryReader("select id from t order by id");
  query->OpenFirst(10);
  EXPECT_EQ(query->GetSql(), "select id from t order by id");
  EXPECT_TRUE(query->IsRecordCountUnknown());
  query->GotoIndex(1);
  EXPECT_EQ(query->GetFieldValue(0), "1");
  query->GotoIndex(5);
  EXPECT_EQ(query->GetRecordIndex(), 5);
  EXPECT_EQ(query->GetFieldValue(0), "5");
  query->GotoIndex(3);  // never back
  EXPECT_EQ(query->GetFieldValue(0), "5");
  query->Close();
  EXPECT_THROW(query->GotoIndex(1), Exception);  // "Query is not active"

  // The text is one statement: several are refused before any is sent, and
  // one that returns no rows fails after it ran once.
  const std::string since = kxtest::StartGeneralLog(Conn());
  const std::string marker = "kx_reader_marker_" + FSchema;
  const struct {
    std::string sql, message;
    size_t sent;
  } refused[] = {
      {"set @" + marker + " = 3; select id from t where id <= @" + marker,
       "The SQL text holds 2 statements: the rows of one statement are exported, so none was run.", 0},
      {"set @" + marker + " = 4", "The SQL statement does not return rows", 1},
  };
  for (const auto& r : refused) {
    auto reader = QueryReader(r.sql);
    try {
      reader->Open();
      ADD_FAILURE() << r.sql;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    }
    EXPECT_EQ(kxtest::ExecutedStatements(Conn(), marker, since).size(), r.sent) << r.sql;
  }
  // A failing statement fails the open, after its two log lines: the error
  // itself is left to whoever reports the failure, so the run's log names
  // only the statement.
  TMemoryLogAppender global, cmdline;
  global.SetLevelDebug();
  cmdline.SetLevelDebug();
  TLog::Global()->AddAppender(&global);
  TLog::GetLogger("cmdline")->AddAppender(&cmdline);
  auto failing = QueryReader("select * from nothing_here");
  EXPECT_THROW(failing->Open(), EDatabaseError);
  TLog::Global()->RemoveAppender(&global);
  TLog::GetLogger("cmdline")->RemoveAppender(&cmdline);
  EXPECT_NE(global.GetText().find("Script Error: select * from nothing_here\r\nTable '"), std::string::npos)
      << global.GetText();
  EXPECT_NE(cmdline.GetText().find("[info]\tRun sql error: select * from nothing_here"), std::string::npos)
      << cmdline.GetText();
  EXPECT_EQ(cmdline.GetText().find("Table '"), std::string::npos) << cmdline.GetText();
}

TEST_F(ReaderTest, StopEarlyClosesOnlyItsOwnConnection) {
  auto r = QueryReader("select a.seq from seq_1_to_1000000 a, seq_1_to_20 b");
  r->Open();
  for (int i = 0; i < 100; ++i) r->Next();
  TUniConnection* own = r->GetQuery()->Connection();
  ASSERT_NE(own, nullptr);
  r->Close();
  EXPECT_FALSE(own->Connected());
  EXPECT_TRUE(Conn().Connected());
  EXPECT_EQ(Conn().QueryFirstValue("select 7"), "7");
  // The reader opens again after a stop.
  r->SetSql("select 1");
  r->Open();
  EXPECT_EQ(FirstColumn(*r), std::vector<std::string>{"1"});
}

TEST_F(ReaderTest, LargeObjectsToNumberedFiles) {
  Conn().ExecSQL("create table t (id int, `pho/to..x` blob, memo text)");
  Conn().ExecSQL("insert into t select seq, x'00ff', concat('m', seq) from seq_1_to_3");
  Conn().ExecSQL("insert into t values (4, null, null)");
  TBlobUnloadOptions options;
  options.ToSeparateFile = true;
  options.FolderFileCount = 2;
  options.FolderRoot = kxtest::NewTempDir() + "/lobs";
  auto r = TableReader("t");
  r->SetLobOptions(&options);
  r->Open();
  std::vector<std::string> paths;
  for (; r->HasNext(); r->Next()) {
    if (r->GetFieldValue(0) == "4") {
      // A null has nothing to unload: no file, no path.
      EXPECT_TRUE(r->IsFieldNull(1));
      EXPECT_EQ(r->FilteredValue(1), "");
      EXPECT_EQ(r->FilteredValue(2), "");
      EXPECT_EQ(r->FilteredView(2), "");
      EXPECT_FALSE(DirectoryExists(options.FolderRoot + "/00000002"));
      continue;
    }
    EXPECT_EQ(r->GetFieldValue(2), "m" + r->GetFieldValue(0));  // plain without the LOB rule
    paths.push_back(r->FilteredValue(1));
    EXPECT_EQ(r->FilteredView(1), paths.back());
    EXPECT_EQ(r->FilteredView(2), options.FolderRoot + "/" + (r->GetRecordIndex() < 2 ? "00000000" : "00000001") +
                                      "/0000000" + std::to_string(r->GetRecordIndex()) + ".memo.blob");
  }
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0], options.FolderRoot + "/00000000/00000001.pho_to__x.blob");
  EXPECT_EQ(paths[1], options.FolderRoot + "/00000001/00000002.pho_to__x.blob");
  EXPECT_EQ(paths[2], options.FolderRoot + "/00000001/00000003.pho_to__x.blob");
  EXPECT_EQ(kxtest::ReadFile(paths[2]), std::string("\x00\xff", 2));
  EXPECT_EQ(kxtest::ReadFile(options.FolderRoot + "/00000001/00000003.memo.blob"), "m3");

  TBlobUnloadOptions windows;
  windows.FolderRoot = "C:\\out";
  windows.FolderFileCount = 1000;
  EXPECT_EQ(windows.GetLobFilePath(1), "C:/out/00000000/00000001");
  EXPECT_EQ(windows.GetLobFilePath(1000), "C:/out/00000001/00001000");
}

// Columns whose names come out alike in a file's name, and a query's columns
// of one name, each keep files of their own: every cell names the file that
// holds its own value.
TEST_F(ReaderTest, LargeObjectsOfColumnsAlikeInNameKeepFilesOfTheirOwn) {
  Conn().ExecSQL("create table alike (`a/b` blob, `a_b` blob, `x..y` text, `x__y` text)");
  Conn().ExecSQL("insert into alike values ('slash', 'underscore', 'dots', 'doubled'), ('s2', 'u2', 'd2', 'dd2')");
  struct Case {
    std::string sql;
    std::vector<std::string> files;  // the file names of the columns
    std::vector<std::vector<std::string>> values;
  } cases[] = {
      {"select * from alike",
       {"a_b_2", "a_b", "x__y_2", "x__y"},
       {{"slash", "underscore", "dots", "doubled"}, {"s2", "u2", "d2", "dd2"}}},
      {"select `a/b` as x, `a_b` as x, `x..y` as x from alike",
       {"x", "x_2", "x_3"},
       {{"slash", "underscore", "dots"}, {"s2", "u2", "d2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    TBlobUnloadOptions options;
    options.ToSeparateFile = true;
    options.FolderRoot = kxtest::NewTempDir() + "/lobs";
    auto r = QueryReader(c.sql);
    r->SetLobOptions(&options);
    r->Open();
    size_t row = 0;
    for (; r->HasNext(); r->Next(), ++row) {
      ASSERT_LT(row, c.values.size());
      for (size_t i = 0; i < c.files.size(); ++i) {
        const std::string path = r->FilteredValue(static_cast<int>(i));
        EXPECT_EQ(path,
                  options.FolderRoot + "/00000000/0000000" + std::to_string(row + 1) + "." + c.files[i] + ".blob");
        EXPECT_EQ(kxtest::ReadFile(path), c.values[row][i]) << path;
      }
    }
    EXPECT_EQ(row, 2u);
    EXPECT_EQ(kxtest::FilesUnder(options.FolderRoot).size(), 2 * c.files.size());
  }
}

TEST(BlobUnloadOptions, SessionFileRoundTrip) {
  const std::string file = kxtest::NewTempDir() + "/s.uld";
  TBlobUnloadOptions a;
  a.ExportBlob = true;
  a.ToSeparateFile = true;
  a.FolderRoot = "/tmp/x";
  a.FolderFileCount = 7;
  a.SaveToFile(file, "Unload");
  TBlobUnloadOptions b;
  EXPECT_FALSE(b.SameAs(&a));
  b.LoadFromFile(file, "Unload");
  EXPECT_TRUE(b.SameAs(&a));
  kxtest::WriteFile(file, "[Unload]\nToSeparateFile=1\n");
  b.LoadFromFile(file, "Unload");
  EXPECT_EQ(b.FolderFileCount, 1000);
  TBlobUnloadOptions c;
  c.Assign(&a);
  EXPECT_TRUE(c.SameAs(&a));
}

TEST_F(ReaderTest, DateTextsOfRealFields) {
  TUniQuery q(&Conn());
  q.SQL = "select date '2024-05-06', time '07:08:09', timestamp '2024-05-06 07:08:09.5', 'x', null";
  q.Open();
  EXPECT_EQ(FieldValueToText(q.Fields(0)), "2024-05-06");
  EXPECT_EQ(FieldValueToText(q.Fields(1)), "07:08:09");
  EXPECT_EQ(FieldValueToText(q.Fields(2)), "2024-05-06 07:08:09");
  EXPECT_EQ(FieldValueToText(q.Fields(3)), "x");
  EXPECT_EQ(FieldValueToText(q.Fields(4)), "");
}

// A window's run (a server-wait scope on its thread): the statement runs on
// a worker while the thread goes on (here it takes the Stop), the table's
// rows come in order from the fetching thread, and Cancel ends a statement
// still running on the server within a second, the server's process list
// then without it; the reader opens again afterwards.
TEST_F(ReaderTest, AWindowsRunWaitsOffItsThreadAndCancelEndsTheStatement) {
  Conn().ExecSQL("create table t (id int primary key)");
  Conn().ExecSQL("insert into t select seq from seq_1_to_2000");
  TUniDBReader* running = nullptr;
  bool cancelInWait = false;
  int waits = 0;
  std::chrono::steady_clock::duration waitedAfterCancel{};
  TServerWaitScope scope([&](const std::function<void()>& wait) {
    ++waits;
    // The thread answers meanwhile: after half a second the user presses Stop.
    std::chrono::steady_clock::time_point cancelled{};
    auto timeAfterCancel = [&] {
      if (cancelled != std::chrono::steady_clock::time_point{})
        waitedAfterCancel = std::chrono::steady_clock::now() - cancelled;
    };
    try {
      kxtest::RunWhileWaiting(wait, [&](auto elapsed) {
        if (cancelInWait && running && cancelled == std::chrono::steady_clock::time_point{} &&
            elapsed > std::chrono::milliseconds(500)) {
          cancelled = std::chrono::steady_clock::now();
          running->Cancel();
        }
      });
    } catch (...) {
      timeAfterCancel();  // the wait that Cancel ended raises
      throw;
    }
    timeAfterCancel();
  });

  auto table = TableReader("t");
  table->Open();
  std::vector<std::string> ids = FirstColumn(*table);
  ASSERT_EQ(ids.size(), 2000u);
  EXPECT_EQ(ids.front(), "1");
  EXPECT_EQ(ids.back(), "2000");
  EXPECT_GE(waits, 1);  // the statement at least
  table->Close();

  auto query = QueryReader("select sleep(30), 'kx_cancelled'");
  running = query.get();
  cancelInWait = true;
  const auto start = std::chrono::steady_clock::now();
  try {
    query->Open();  // the server may end the sleep early, or fail the statement
  } catch (const EDatabaseError&) {
  }
  // Ended by the kill, long before the sleep would end (the bounds leave
  // room for a loaded machine).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_LT(waitedAfterCancel, std::chrono::seconds(5));
  // Gone from the server: a kill ends the statement there, its last step a
  // moment after the client was told.
  EXPECT_TRUE(kxtest::WaitUntil(
      [&] {
        return Conn().QueryFirstValue(
                   "select count(*) from information_schema.processlist where info like "
                   "'%kx_cancelled%' and info not like '%processlist%'") == "0";
      },
      std::chrono::seconds(5)));
  query->Close();
  cancelInWait = false;
  query->SetSql("select 'again'");
  query->Open();
  EXPECT_EQ(FirstColumn(*query), std::vector<std::string>{"again"});
}
