// Record errors of a run against "ErrorsToAllow": rows a writer refuses are
// counted, reported, logged (the first five) and land in the bad file; the
// item ends "Partly". The refusing writer is the delimited-text writer with
// one change: it refuses a row holding a value that begins with "REJECT".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/UGridDataConverter.h"
#include "engine/ULogConvertOutputer.h"
#include "engine/UTxtWriter.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "platform/rtl/ClassRegistry.h"
#include "tests/engine/session/SessionTestSupport.h"

namespace {

class TRejectingTxtWriter : public TTxtWriter {
public:
  void BeginRecord() override {
    FReject = false;
    TTxtWriter::BeginRecord();
  }
  void SetValue(int index, const std::string& value) override {
    if (value.rfind("REJECT", 0) == 0) FReject = true;
    TTxtWriter::SetValue(index, value);
  }
  void Write() override {
    if (FReject) throw Exception("value refused");
    TTxtWriter::Write();
  }

private:
  bool FReject = false;
};

class TRejectingExportOptions : public TTxtExportOptions {
public:
  void CreateDataWriter() override { FDataWriter = std::make_unique<TRejectingTxtWriter>(); }
};

}  // namespace

KX_REGISTER_CLASS(URejectingExportOptions, TRejectingExportOptions);

namespace {

using kxtest::LogEntries;
using Lines = std::vector<std::string>;

class TRejectingFactory : public TPlexorinSessionObjectFactory {
public:
  void RegisterPartClasses() override {
    TPlexorinSessionObjectFactory::RegisterPartClasses();
    RegisterDestClass("Txt", "FileExportOptions", "RejectingExportOptions");
  }
};

class SessionErrorsTest : public kxtest::LoggedSessionDbTest {
protected:
  void SetUp() override {
    LoggedSessionDbTest::SetUp();
    if (IsSkipped()) return;
    UseFactory(TConvertSessionObjectFactory::Create<TRejectingFactory>());
    // 100 rows; "REJECT" in every row of t_all and in rows 3 and 7 of t_two.
    FConnection->ExecSQL("create table t_all (id int primary key, v varchar(10))");
    FConnection->ExecSQL("create table t_two (id int primary key, v varchar(10))");
    FConnection->ExecSQL(
        "insert into t_all with recursive n(i) as (select 1 union all select i + 1 from n where i < 100) "
        "select i, 'REJECT' from n");
    FConnection->ExecSQL(
        "insert into t_two values (1,'a'),(2,'b'),(3,'REJECT'),(4,'c'),(5,'d'),(6,'e'),"
        "(7,'REJECT'),(8,'f')");
  }

  struct TRun {
    bool ok;
    int errors;
    int done;
    bool stopped;
  };
  TRun Run(TConvertSession& session) {
    kxtest::TLoggedRun run(session, FLog);
    const bool ok = run.Executor.Execute();
    TGridDataConverter* converter = run.Executor.GetConverter();
    return {ok, converter->GetStatus()->FErrorCount, converter->GetStatus()->FDoneRows, converter->IsStopped()};
  }
};

// The limit stops the loop once the error after the limit was counted; no
// limit runs to the end. Only the first five errors reach the error log.
TEST_F(SessionErrorsTest, ErrorLimit) {
  struct Case {
    int limit;
    int errors;
    bool warned;
  };
  for (const Case c : {Case{50, 51, true}, Case{0, 100, false}, Case{100, 100, false}, Case{1, 2, true}}) {
    SCOPED_TRACE("ErrorsToAllow " + std::to_string(c.limit));
    std::remove(FLog.c_str());
    TMemoryLogAppender errorLog, debugLog;
    errorLog.SetLevelError();
    TLog::Global()->AddAppender(&errorLog);
    TLog::Global()->AddAppender(&debugLog);
    auto session = TableSession("t_all", FDir + "/all.csv");
    session->GetMiscOptions()->FErrorsToAllow = c.limit;
    const TRun run = Run(*session);
    TLog::Global()->RemoveAppender(&errorLog);
    TLog::Global()->RemoveAppender(&debugLog);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.done, 0);
    const std::string warning = "Maxinum error count (" + std::to_string(c.limit) + ") exceeded. ";
    const Lines log = LogEntries(FLog);
    EXPECT_EQ(std::count(log.begin(), log.end(), warning), c.warned ? 1 : 0);
    EXPECT_EQ(log.back(), "End Convert");
    EXPECT_EQ(log[log.size() - 3],
              "0 records    Elapsed: 00:00:00.  " + std::to_string(c.errors) + " rows can not convert.");
    // Every refused row reaches the bad file.
    const std::string bad = CsvRows(kxtest::TempRoot() + "/documents/Kestrix/t_all_bad.csv");
    EXPECT_EQ(std::count(bad.begin(), bad.end(), '\n'), c.errors);
    EXPECT_EQ(errorLog.EntryCount(), std::min(c.errors, 5) + 1 /* the bad-file line */);
    // Details of refused writes: the first 20, then one line saying there are more.
    const std::string debug = debugLog.GetText();
    int details = 0;
    for (size_t at = 0; (at = debug.find("DataWriter.Write  Row ", at)) != std::string::npos; ++at) ++details;
    EXPECT_EQ(details, std::min(c.errors, 20));
    EXPECT_EQ(debug.find("DataWriter.Write Error Count>20") != std::string::npos, c.errors > 20);
  }
}

// Two refused rows: the item is "Partly", the bad file holds exactly those
// rows, and the log shows both errors with every column, then the bad file.
TEST_F(SessionErrorsTest, RefusedRowsLandInTheBadFile) {
  const std::string file = FDir + "/two.csv";
  auto session = TableSession("t_two", file);
  session->GetMiscOptions()->FErrorsToAllow = 50;
  const TRun run = Run(*session);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.errors, 2);
  EXPECT_EQ(run.done, 6);
  EXPECT_EQ(CsvRows(file), "id|v\n1|a\n2|b\n4|c\n5|d\n6|e\n8|f\n");
  const std::string badFile = kxtest::TempRoot() + "/documents/Kestrix/t_two_bad.csv";
  // (The database reader's rows go without a header line.)
  EXPECT_EQ(CsvRows(badFile), "3|REJECT\n7|REJECT\n");
  EXPECT_EQ(LogEntries(FLog),
            (Lines{"Start Convert",
                   "Write Data Error, at:  Row 3\r\nCol: 0  Value: 3  Length: 1\r\nCol: 1  Value: REJECT  Length: 6\r\n"
                   "\r\nvalue refused",
                   "Write Data Error, at:  Row 7\r\nCol: 0  Value: 7  Length: 1\r\nCol: 1  Value: REJECT  Length: 6\r\n"
                   "\r\nvalue refused",
                   "On record index 9, Please see the Bad File: " + badFile + ".", "From Table: " + FSchema + ".t_two",
                   "To File: " + file, "6 records    Elapsed: 00:00:00.  2 rows can not convert.",
                   "Total Convert Records: 6", "End Convert"}));

  // In a run of several items the same table is "Partly" and counted failed.
  std::remove(FLog.c_str());
  auto set = TablesToFilesSession({"t_two", "people_b"}, FDir + "/set");
  ASSERT_TRUE(Run(*set).ok);
  const Lines log = LogEntries(FLog);
  EXPECT_EQ(Lines(log.end() - 5, log.end()),
            (Lines{"Converted 2 tables", "Succeeded 1 tables", "Failed (partly) 1 tables",
                   "Failed (partly) tables:", TableLabel("t_two")}));
}

// A refused row with a value of a million characters: its log text shows the
// start of the value and its full length, not the whole value.
TEST_F(SessionErrorsTest, LongValuesAreCutInTheLog) {
  FConnection->ExecSQL("create table t_long (id int primary key, v longtext)");
  FConnection->ExecSQL("insert into t_long values (1, concat('REJECT', repeat('x', 1000000)))");
  auto session = TableSession("t_long", FDir + "/long.csv");
  ASSERT_TRUE(Run(*session).ok);
  const Lines log = LogEntries(FLog);
  ASSERT_GE(log.size(), 2u);
  const std::string shown = "REJECT" + std::string(250, 'x') + "... (1000006 characters)";
  EXPECT_EQ(log[1], "Write Data Error, at:  Row 1\r\nCol: 0  Value: 1  Length: 1\r\nCol: 1  Value: " + shown +
                        "  Length: 1000006\r\n\r\nvalue refused");
}

}  // namespace
