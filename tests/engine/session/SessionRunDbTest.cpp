// Sessions of each kind run through the executor with the log outputer of
// unattended runs: the files written, read back by Python's csv module, and
// the exact lines of the run's log.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <thread>

#include "database/UBlobUnloadOptions.h"
#include "database/UDBReadSettings.h"
#include "engine/UBatchOutputer.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/UGridDataConverter.h"
#include "engine/ULogConvertOutputer.h"
#include "foundation/UDBReader.h"
#include "foundation/UFileUtil.h"
#include "platform/db/ServerWait.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/IniFiles.h"
#include "tests/engine/session/SessionTestSupport.h"

namespace {

using kxtest::LogEntries;
using Lines = std::vector<std::string>;

const char kPeopleRows[] =
    "id|name|score|note\n"
    "1|Ann|1.50|plain\n"
    "2|Bo \"Q\" Li|-2.25|\n"
    "3|Zoë Ğüл|0.00|a,b\n"
    "4|Dee|10.00|line1 line2\n"
    "5|Eve||\n";

class SessionRunTest : public kxtest::LoggedSessionDbTest {
protected:
  // The large-object options of a session with one file destination.
  static TBlobUnloadOptions& Lobs(TConvertSession& s) {
    auto* dest = CheckedCast<TFileDestOptions>(s.GetDestSetOptions()->FDestOptions.get());
    return *CheckedCast<TBlobUnloadOptions>(dest->FExportOptions->GetLobOptions());
  }

  // The summary line of an item with its elapsed time fixed to zero.
  static std::string Summary(int records) { return std::to_string(records) + " records    Elapsed: 00:00:00"; }
};

TEST_F(SessionRunTest, OneTableToCsvLogsTheRunLineByLine) {
  const std::string file = FDir + "/people.csv";
  auto session = TableSession("people", file);
  ASSERT_TRUE(Run(*session));
  EXPECT_EQ(CsvRows(file), kPeopleRows);
  EXPECT_EQ(LogEntries(FLog), (Lines{"Start Convert", "From Table: " + FSchema + ".people", "To File: " + file,
                                     Summary(5), "Total Convert Records: 5", "End Convert"}));
  EXPECT_FALSE(kxtest::FileExists(file + ".bak"));

  // The unattended path: the session file opened, executor and outputer
  // made by the factory. The first file is kept as ".bak".
  const std::string sessionFile = FDir + "/people.uld";
  session->SaveAs(sessionFile);
  const std::string first = kxtest::ReadFile(file);
  std::filesystem::remove(FLog);
  std::unique_ptr<TTaskSession> opened(FSessionFactory->NewSession(sessionFile));
  std::unique_ptr<TSessionExecutor> executor(FSessionFactory->NewSessionExecutor(sessionFile));
  std::unique_ptr<TOutputer> outputer(FSessionFactory->NewOutputer(sessionFile, FLog));
  executor->SetSession(opened.get());
  executor->SetOutputer(outputer.get());
  ASSERT_TRUE(executor->Execute());
  EXPECT_EQ(kxtest::ReadFile(file + ".bak"), first);
  EXPECT_EQ(CsvRows(file), kPeopleRows);
  EXPECT_EQ(LogEntries(FLog).size(), 6u);
}

// An empty source still gets a complete file: header only.
TEST_F(SessionRunTest, EmptyTableGivesHeaderOnly) {
  FConnection->ExecSQL("create table empty_t like other");
  const std::string file = FDir + "/empty.csv";
  ASSERT_TRUE(Run(*TableSession("empty_t", file)));
  EXPECT_EQ(CsvRows(file), "code|qty\n");
  EXPECT_EQ(LogEntries(FLog)[3], Summary(0));
}

// A destination with fewer columns than the source fails the item before a
// row is read.
TEST_F(SessionRunTest, DestinationWithFewerColumnsFailsTheItem) {
  const std::string file = FDir + "/narrow.csv";
  auto session = TableSession("people", file);
  CheckedCast<TFileDestOptions>(session->GetDestSetOptions()->FDestOptions.get())->AddItem({"id", "", "", true});
  ASSERT_TRUE(Run(*session));
  EXPECT_FALSE(kxtest::FileExists(file));
  const Lines log = LogEntries(FLog);
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[3],
            "The session's \"Fields\" lists 1 destination column for the 4 columns it selects (\"Columns\", "
            "\"SelectedColumnNames\") of the 4 the source has: give one \"Fields\" entry per selected column.");
}

TEST_F(SessionRunTest, QueryToCsv) {
  const std::string file = FDir + "/query.csv";
  auto session = QuerySession("select id, name from people where id > 3 order by id desc;", file);
  ASSERT_TRUE(Run(*session));
  EXPECT_EQ(CsvRows(file), "id|name\n5|Eve\n4|Dee\n");
  const Lines log = LogEntries(FLog);
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[1], "From Query: select id, name from people where id > 3 order by id desc");
  EXPECT_EQ(log[3], Summary(2));
}

// Similar tables into one file: the first item opens the file (one header),
// the last one closes it; the totals name the tables.
TEST_F(SessionRunTest, SimilarTablesShareOneFileWithOneHeader) {
  const std::string file = FDir + "/all.csv";
  auto session = SimilarTablesSession({"people", "people_b"}, file);
  ASSERT_TRUE(Run(*session));
  EXPECT_EQ(CsvRows(file), std::string(kPeopleRows) + "10|Kai|3.00|b1\n11|Lu|4.00|b2\n");
  const Lines log = LogEntries(FLog);
  ASSERT_GE(log.size(), 10u);
  EXPECT_EQ(Lines(log.end() - 6, log.end()),
            (Lines{"Total Convert Records: 7", "End Convert", "Total 2 tables", "Converted 2 tables",
                   "Succeeded 2 tables", "Failed (partly) 0 tables"}));
}

// A file shared by similar tables is written only when every table
// converted: a table that does not exist, first or last, refuses the run
// before any table is read, and the previous file stays; a stopped run leaves
// the previous file as it was.
TEST_F(SessionRunTest, SharedFileSurvivesAFailedOrStoppedItem) {
  const std::string file = FDir + "/shared.csv";
  for (const std::vector<std::string>& tables :
       {std::vector<std::string>{"people", "people_b", "missing"}, std::vector<std::string>{"missing", "people_b"}}) {
    SCOPED_TRACE(tables.front());
    kxtest::WriteFile(file, "the previous export\n");
    std::filesystem::remove(FLog);
    ASSERT_TRUE(Run(*SimilarTablesSession(tables, file)));
    EXPECT_EQ(kxtest::ReadFile(file), "the previous export\n");
    EXPECT_FALSE(kxtest::FileExists(file + ".bak"));
    const Lines log = LogEntries(FLog);
    EXPECT_NE(std::find(log.begin(), log.end(), "Table '" + FSchema + ".missing' doesn't exist"), log.end())
        << ::testing::PrintToString(log);
    EXPECT_EQ(log.back(), "End Convert");
  }

  // Stopped at the first row of the second table: the rows of both tables
  // were read for the file that is dropped, and none counts as converted.
  kxtest::WriteFile(file, "the previous export\n");
  std::filesystem::remove(FLog);
  auto session = SimilarTablesSession({"people", "people_b"}, file);
  kxtest::TLoggedRun run(*session, FLog);
  int records = 0;
  SetProcessPendingMessagesProc([&] {
    if (++records == 6) run.Executor.Stop();
  });
  ASSERT_TRUE(run.Executor.Execute());
  SetProcessPendingMessagesProc(nullptr);
  EXPECT_EQ(kxtest::ReadFile(file), "the previous export\n");
  const Lines log = LogEntries(FLog);
  EXPECT_EQ(
      std::count(log.begin(), log.end(), "Stopped: the 6 rows read were discarded and the target was left as it was."),
      1)
      << ::testing::PrintToString(log);
  EXPECT_EQ(std::count(log.begin(), log.end(), Summary(0)), 1) << ::testing::PrintToString(log);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Total Convert Records: 0"), 1) << ::testing::PrintToString(log);
  EXPECT_EQ(run.Executor.GetTotalRecords(), 0);
  EXPECT_EQ(RunCommand(std::vector<std::string>{"ls", "-A", FDir}, ""), "run.log\nshared.csv\n");
}

// A statement that fails at its third row fails the item at once: the
// previous file stays and its temporary file is gone before the run ends,
// not when the session is next run or freed.
TEST_F(SessionRunTest, AStatementFailingHalfwayLeavesNoTemporaryFile) {
  const std::string file = FDir + "/q.csv";
  kxtest::WriteFile(file, "the previous export\n");
  auto session = QuerySession("select if(id = 3, (select 1 union select 2), id) as v from people order by id", file);
  kxtest::TLoggedRun run(*session, FLog);
  ASSERT_TRUE(run.Executor.Execute());
  const Lines log = LogEntries(FLog);
  EXPECT_NE(std::find(log.begin(), log.end(), "Subquery returns more than 1 row"), log.end())
      << ::testing::PrintToString(log);
  EXPECT_EQ(kxtest::ReadFile(file), "the previous export\n");
  EXPECT_EQ(RunCommand(std::vector<std::string>{"ls", "-A", FDir}, ""), "q.csv\nrun.log\n");
}

// A file the program itself writes for its user, or the item's own
// rejected-rows file, is no target, however the run was started (a window's
// run has no check before it): the item is refused and the file stays.
TEST_F(SessionRunTest, TheProgramsOwnFilesAreNoTarget) {
  const struct {
    std::string file, message;
  } cases[] = {
      {TRegistry::StoreFileName(), "Destination Data File can not be the program's settings file"},
      {TDBReadSettings::ConfigFileName(), "Destination Data File can not be the program's configuration file"},
      {TDBReader::BadFileNameOf("people"), "Destination Data File can not be the rejected-rows file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    CreateDirectories(ExtractFileDir(c.file));
    kxtest::WriteFile(c.file, "[Kept]\r\nA=1\r\n");
    std::filesystem::remove(FLog);
    ASSERT_TRUE(Run(*TableSession("people", c.file)));
    EXPECT_EQ(kxtest::ReadFile(c.file), "[Kept]\r\nA=1\r\n");
    EXPECT_FALSE(kxtest::FileExists(c.file + ".bak"));
    const Lines log = LogEntries(FLog);
    EXPECT_NE(std::find(log.begin(), log.end(), c.message + " \"" + c.file + "\"."), log.end())
        << ::testing::PrintToString(log);
    std::filesystem::remove(c.file);
  }
}

TEST_F(SessionRunTest, TablesToOneFileEach) {
  const std::string folder = FDir + "/out";
  auto session = TablesToFilesSession({"people", "other"}, folder);
  ASSERT_TRUE(Run(*session));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().filename());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"other.csv", "people.csv"}));
  EXPECT_EQ(CsvRows(folder + "/people.csv"), kPeopleRows);
  EXPECT_EQ(CsvRows(folder + "/other.csv"), "code|qty\nx|1\ny|2\nz|3\n");
  const Lines log = LogEntries(FLog);
  EXPECT_EQ(Lines(log.end() - 6, log.end()),
            (Lines{"Total Convert Records: 8", "End Convert", "Total 2 tables", "Converted 2 tables",
                   "Succeeded 2 tables", "Failed (partly) 0 tables"}));
}

// A rows window delivers exactly its rows, whether the source's total is
// known or not; one that starts past the end is refused once the reader is
// open, and then nothing is written.
TEST_F(SessionRunTest, RowsWindowDeliversExactlyItsRows) {
  struct Case {
    const char* sql;  // a query whose row count the reader cannot take when it names a column twice
    int skip, load;
    const char* rows;
  };
  const Case cases[] = {
      {"select id from people order by id", 1, 2, "id\n2\n3\n"},
      {"select id, id from people order by id", 1, 2, "id|id\n2|2\n3|3\n"},
      {"select id from people order by id", 3, 10, "id\n4\n5\n"},
      {"select id, id from people order by id", 3, 10, "id|id\n4|4\n5|5\n"},
      {"select id, id from people order by id", 5, 1, "id|id\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sql) + " skip " + std::to_string(c.skip));
    const std::string file = FDir + "/window.csv";
    auto session = QuerySession(c.sql, file);
    session->GetRowsSelectOptions()->FLoadRowsType = "PART";
    session->GetRowsSelectOptions()->FSkipRows = c.skip;
    session->GetRowsSelectOptions()->FLoadRows = c.load;
    ASSERT_TRUE(Run(*session));
    EXPECT_EQ(CsvRows(file), c.rows);
  }

  // Skip equal to the total: the item fails before anything is written.
  std::filesystem::remove(FLog);
  const std::string file = FDir + "/none.csv";
  auto session = TableSession("people", file);
  session->GetRowsSelectOptions()->FLoadRowsType = "Part";
  session->GetRowsSelectOptions()->FSkipRows = 5;
  session->GetRowsSelectOptions()->FLoadRows = 1;
  ASSERT_TRUE(Run(*session));
  EXPECT_FALSE(kxtest::FileExists(file));
  EXPECT_EQ(
      LogEntries(FLog),
      (Lines{"Start Convert", "Convert Failed", "ConvertSessionExecutor.Convert GridDataConverter.Execute Exception",
             "Error: Skip rows (5) >= Total rows (5)", "Total Convert Records: 0", "End Convert"}));
}

// A count the reader could not take stays unknown during the run, and a
// clean run ends with the rows it did as its total.
TEST_F(SessionRunTest, UnknownCountIsNoTotal) {
  const std::string file = FDir + "/dup.csv";
  auto session = QuerySession("select id, id from people", file);
  kxtest::TLoggedRun run(*session, "");
  TConvertSessionExecutor& executor = run.Executor;
  std::vector<int> totals;
  TConvertStatus* status = executor.GetConverter()->GetStatus();
  // The outputer owns the status events; the check rides on the hook that
  // runs after every record.
  SetProcessPendingMessagesProc([&] { totals.push_back(status->FTotalRows); });
  ASSERT_TRUE(executor.Execute());
  SetProcessPendingMessagesProc(nullptr);
  EXPECT_EQ(totals, std::vector<int>(5, -1));
  EXPECT_EQ(status->FTotalRows, 5);
  EXPECT_EQ(status->FDoneRows, 5);
  EXPECT_EQ(executor.GetTotalRecords(), 5);
}

// Stop pressed during the second of three items: that item ends "Partly",
// its file is not made and its rows are not counted, no further item starts,
// "Stopped" is logged once.
TEST_F(SessionRunTest, StopBetweenItems) {
  const std::string folder = FDir + "/stop";
  auto session = TablesToFilesSession({"other", "people", "people_b"}, folder);
  kxtest::TLoggedRun run(*session, FLog);
  TConvertSessionExecutor& executor = run.Executor;
  int records = 0;
  SetProcessPendingMessagesProc([&] {
    if (++records == 5) executor.Stop();  // the second record of the second table
  });
  ASSERT_TRUE(executor.Execute());
  SetProcessPendingMessagesProc(nullptr);
  const Lines log = LogEntries(FLog);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Stopped"), 1);
  EXPECT_EQ(Lines(log.end() - 8, log.end()),
            (Lines{"Total Convert Records: 3", "End Convert", "Total 3 tables", "Converted 2 tables",
                   "Succeeded 1 tables", "Failed (partly) 1 tables", "Failed (partly) tables:", TableLabel("people")}));
  // The notice, then the item's summary: no row of it was written.
  const auto notice = std::find(log.begin(), log.end(),
                                "Stopped: the 2 rows read were discarded and the target was left as it was.");
  ASSERT_NE(notice, log.end()) << ::testing::PrintToString(log);
  EXPECT_EQ(*(notice + 3), Summary(0));
  // Only the item that ended is written; nothing of the stopped one is left.
  EXPECT_EQ(RunCommand(std::vector<std::string>{"ls", "-A", folder}, ""), "other.csv\n");
}

// The per-item results as a result grid would show them.
class TResultRows : public TBatchOutputer {
public:
  void SelectItem(const std::string& name) override { FRows.push_back(name); }
  void SetItemStatus(const std::string& status) override { FRows.back() += " " + status; }
  void SetItemRecords(int count) override { FRows.back() += " " + std::to_string(count); }
  void SetItemDest(const std::string& dest) override { FRows.back() += " -> " + dest; }
  void Clear() override { FRows.push_back("clear"); }
  void StartItems(int count) override { FRows.push_back("start " + std::to_string(count)); }
  void FinishItems(int total) override { FRows.push_back("finish " + std::to_string(total)); }
  void OutputText(const std::string& text) override { FRows.push_back(text); }
  Lines FRows;
};

// The log outputer, telling also which items broke off before their end.
class TBreakRecorder : public TLogConvertOutputer {
public:
  void OutputBreak(const std::string& reason, int doneRows) override {
    FBreaks.push_back(reason + " after " + std::to_string(doneRows));
  }
  Lines FBreaks;
};

// The second of three files is open in another program: that item fails
// with the hint (and is told as broken off, its time and counts ending
// there), the others run, and the totals count it failed.
TEST_F(SessionRunTest, FileHeldByAnotherProgramFailsOnlyItsItem) {
  const std::string folder = FDir + "/held";
  std::filesystem::create_directories(folder);
  kxtest::WriteFile(folder + "/.~lock.people.csv#", "someone,host;");
  auto session = TablesToFilesSession({"other", "people", "people_b"}, folder);
  kxtest::TLoggedRun run(*session, FLog);
  TBreakRecorder outputer;
  outputer.SetLogFile(FLog);
  run.Executor.SetOutputer(&outputer);
  TResultRows results;
  run.Executor.SetBatchOutputer(&results);
  ASSERT_TRUE(run.Executor.Execute());
  EXPECT_FALSE(kxtest::FileExists(folder + "/people.csv"));
  EXPECT_EQ(CsvRows(folder + "/people_b.csv"), "id|name|score|note\n10|Kai|3.00|b1\n11|Lu|4.00|b2\n");
  const Lines log = LogEntries(FLog);
  const Lines failure = {
      "Convert Failed", "ConvertSessionExecutor.Convert GridDataConverter.Execute Exception",
      "Cannot create file \"" + folder + "/people.csv\". It is open in another program (I/O error 32)",
      "Please close data file if it is opened in other application."};
  EXPECT_NE(std::search(log.begin(), log.end(), failure.begin(), failure.end()), log.end());
  EXPECT_EQ(Lines(log.end() - 6, log.end()),
            (Lines{"Total 3 tables", "Converted 3 tables", "Succeeded 2 tables", "Failed (partly) 1 tables",
                   "Failed (partly) tables:", TableLabel("people")}));
  EXPECT_EQ(run.Executor.GetFailedItems().ToVector(), Lines{TableLabel("people")});
  EXPECT_EQ(run.Executor.GetSucceededItems().ToVector(), (Lines{TableLabel("other"), TableLabel("people_b")}));
  EXPECT_EQ(results.FRows, (Lines{"clear", "start 3", "other Success 3 -> other.csv", "people Failed -> people.csv",
                                  "people_b Success 2 -> people_b.csv", "finish 5"}));
  EXPECT_EQ(outputer.FBreaks, Lines{"Convert Failed after 0"});
}

// A target that cannot be completed at the end (here: its name was taken by
// a folder during the run, so the finished file cannot be renamed into
// place) fails its item instead of reporting a success, and its rows, which
// no file holds, are not counted.
TEST_F(SessionRunTest, TargetFailingAtTheEndIsNoSuccess) {
  const std::string file = FDir + "/late.csv";
  auto session = TableSession("people", file);
  SetProcessPendingMessagesProc([&] { std::filesystem::create_directories(file); });
  kxtest::TLoggedRun run(*session, FLog);
  const bool executed = run.Executor.Execute();
  SetProcessPendingMessagesProc(nullptr);
  ASSERT_TRUE(executed);
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_EQ(LogEntries(FLog),
            (Lines{"Start Convert", "On record index 6, Cannot create file \"" + file + "\". Is a directory",
                   "Total Convert Records: 0", "End Convert"}));
  EXPECT_EQ(run.Executor.GetFailedItems().ToVector(), Lines{TableLabel("people")});
  EXPECT_TRUE(run.Executor.GetSucceededItems().ToVector().empty());
}

// A window's run whose log file is its target is refused before a line is
// logged, and a target that is the session's own file before it is opened:
// every file stays byte for byte as it was.
TEST_F(SessionRunTest, ALogOrSessionFileIsNeverTheTarget) {
  const std::string file = FDir + "/people.csv";
  kxtest::WriteFile(file, "previous");
  auto session = TableSession("people", file);
  {
    kxtest::TLoggedRun run(*session, FDir + "/./people.csv");
    EXPECT_FALSE(run.Executor.Execute());
    EXPECT_TRUE(run.Outputer.GetLogFile().empty());  // the message went elsewhere
  }
  EXPECT_EQ("previous", kxtest::ReadFile(file));

  const std::string sessionFile = FDir + "/self.uld";
  session->SaveAs(sessionFile);
  SetFile(*session, sessionFile);
  const std::string saved = kxtest::ReadFile(sessionFile);
  kxtest::TLoggedRun run(*session, FLog);
  ASSERT_TRUE(run.Executor.Execute());
  EXPECT_EQ(saved, kxtest::ReadFile(sessionFile));
  EXPECT_FALSE(kxtest::FileExists(sessionFile + ".bak"));
  EXPECT_EQ(run.Executor.GetFailedItems().Count(), 1);
  const auto entries = LogEntries(FLog);
  EXPECT_NE(std::find(entries.begin(), entries.end(),
                      "Destination Data File can not be the session file \"" + sessionFile + "\"."),
            entries.end())
      << kxtest::ReadFile(FLog);
}

}  // namespace

// Text and binary large objects unloaded one file per value: the choice goes
// through the session file (and leaves it when it is undone), the output
// holds each file's path, and similar tables in one run keep their files in
// a folder each instead of overwriting each other's.
TEST_F(SessionRunTest, LargeObjectsGoToFilesOfTheirOwn) {
  const std::string file = FDir + "/people.csv";
  const std::string root = FDir + "/lobs";
  const std::string sessionFile = FDir + "/people.uld";
  auto session = TableSession("people", file);
  Lobs(*session).ToSeparateFile = true;
  Lobs(*session).FolderRoot = root;
  Lobs(*session).FolderFileCount = 2;
  session->SaveAs(sessionFile);
  EXPECT_EQ(TIniFile(sessionFile).ReadString("Unload", "FolderRoot", ""), root);
  std::unique_ptr<TConvertSession> opened(
      CheckedCast<TConvertSession>(CurrentSessionObjectFactory->NewSession(sessionFile)));
  EXPECT_TRUE(opened->SameAs(session.get()));
  ASSERT_TRUE(Run(*opened));
  EXPECT_EQ(CsvRows(file),
            "id|name|score|note\n"
            "1|Ann|1.50|" +
                root +
                "/00000000/00000001.note.blob\n"
                "2|Bo \"Q\" Li|-2.25|\n"
                "3|Zoë Ğüл|0.00|" +
                root +
                "/00000001/00000003.note.blob\n"
                "4|Dee|10.00|" +
                root +
                "/00000002/00000004.note.blob\n"
                "5|Eve||" +
                root + "/00000002/00000005.note.blob\n");
  EXPECT_EQ(kxtest::ReadFile(root + "/00000002/00000004.note.blob"), "line1\r\nline2");
  EXPECT_EQ(kxtest::ReadFile(root + "/00000002/00000005.note.blob"), "");

  // Back to the values of new options: the keys leave the file again.
  TBlobUnloadOptions fresh;
  Lobs(*opened).Assign(&fresh);
  opened->SaveAs(sessionFile);
  TIniFile ini(sessionFile);
  for (const char* key : {"ExportBlob", "ExportClob", "ToSeparateFile", "FolderRoot", "FolderFileCount"})
    EXPECT_FALSE(ini.ValueExists("Unload", key)) << key;

  std::filesystem::remove_all(root);
  const std::string all = FDir + "/all.csv";
  auto similar = SimilarTablesSession({"people", "people_b"}, all);
  Lobs(*similar).ToSeparateFile = true;
  Lobs(*similar).FolderRoot = root;
  ASSERT_TRUE(Run(*similar));
  EXPECT_EQ(kxtest::ReadFile(root + "/people/00000000/00000001.note.blob"), "plain");
  EXPECT_EQ(kxtest::ReadFile(root + "/people_b/00000000/00000001.note.blob"), "b1");
  EXPECT_NE(CsvRows(all).find("10|Kai|3.00|" + root + "/people_b/00000000/00000001.note.blob\n"), std::string::npos)
      << CsvRows(all);

  // Tables whose names come out alike in a folder's name keep a folder each.
  FConnection->ExecSQL("create table `x..y` (id int, note text)");
  FConnection->ExecSQL("create table `x__y` (id int, note text)");
  FConnection->ExecSQL("insert into `x..y` values (1, 'dots')");
  FConnection->ExecSQL("insert into `x__y` values (1, 'doubled')");
  std::filesystem::remove_all(root);
  auto alike = SimilarTablesSession({"x..y", "x__y"}, all);
  Lobs(*alike).ToSeparateFile = true;
  Lobs(*alike).FolderRoot = root;
  ASSERT_TRUE(Run(*alike));
  EXPECT_EQ(kxtest::ReadFile(root + "/x__y_2/00000000/00000001.note.blob"), "dots");
  EXPECT_EQ(kxtest::ReadFile(root + "/x__y/00000000/00000001.note.blob"), "doubled");
  EXPECT_EQ(CsvRows(all), "id|note\n1|" + root + "/x__y_2/00000000/00000001.note.blob\n1|" + root +
                              "/x__y/00000000/00000001.note.blob\n");
}

// Stop while the item's statement still runs on the server (a window's run,
// whose waits go to a worker while the window takes the click): the
// statement ends there at once, the item ends stopped, not failed, and the
// previous file stays as it was, nothing left beside it.
TEST_F(SessionRunTest, AStopWhileTheStatementRunsEndsItAndKeepsThePreviousFile) {
  const std::string file = FDir + "/slow.csv";
  kxtest::WriteFile(file, "the previous export\n");
  auto session = QuerySession("select sleep(30), 'kx_stopped_statement'", file);
  kxtest::TLoggedRun run(*session, FLog);
  TServerWaitScope waits([&](const std::function<void()>& wait) {
    bool stopped = false;
    kxtest::RunWhileWaiting(wait, [&](auto elapsed) {
      if (!stopped && elapsed > std::chrono::milliseconds(300)) {
        stopped = true;
        run.Executor.Stop();  // the Stop button, taken while the statement runs
      }
    });
  });
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(run.Executor.Execute());
  // Ended by the kill, long before the sleep would end (room left for a loaded machine).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(kxtest::ReadFile(file), "the previous export\n");
  const Lines log = LogEntries(FLog);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Stopped"), 1) << ::testing::PrintToString(log);
  EXPECT_EQ(std::count(log.begin(), log.end(), kStoppedTargetKept), 1) << ::testing::PrintToString(log);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Convert Failed"), 0) << ::testing::PrintToString(log);
  EXPECT_EQ(run.Executor.GetTotalRecords(), 0);
  // Gone from the server: a kill ends the statement there, its last step a
  // moment after the client was told.
  EXPECT_TRUE(kxtest::WaitUntil(
      [&] {
        return FConnection->QueryFirstValue(
                   "select count(*) from information_schema.processlist where info like "
                   "'%kx_stopped_statement%' and info not like '%processlist%'") == "0";
      },
      std::chrono::seconds(5)));
  EXPECT_EQ(RunCommand(std::vector<std::string>{"ls", "-A", FDir}, ""), "run.log\nslow.csv\n");
}
