#pragma once
// A sandbox schema with the tables of the session tests, the product's
// session object factory, and helpers that build sessions of each kind and
// read a run's log back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/UDBConvertObjectFactory.h"
#include "database/UDBObjectFactory.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDestFileOptions.h"
#include "engine/UDestSetOptions.h"
#include "engine/UFileDestOptions.h"
#include "engine/UFolderContainOptions.h"
#include "engine/ULogConvertOutputer.h"
#include "engine/UNToNItemMapOptions.h"
#include "engine/UQuerySourceOptions.h"
#include "engine/USchemaChoiceOptions.h"
#include "engine/USourceItemsOptions.h"
#include "engine/USourceSchemaOptions.h"
#include "engine/USourceSetOptions.h"
#include "engine/UTableSourceOptions.h"
#include "engine/UTxtExportOptions.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/URttiUtil.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"
#include "tests/support/TestEnv.h"
#include "ui/UPlexorinSessionObjectFactory.h"

namespace kxtest {

// The entries of a log file without their time stamps; an entry of several
// lines is one string with CR LF inside.
inline std::vector<std::string> LogEntries(const std::string& path) {
  std::vector<std::string> entries;
  const std::string text = FileExists(path) ? ReadFile(path) : std::string();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    // "[yyyy-mm-dd hh:mm:ss:zzz] " starts an entry.
    if (line.size() >= 26 && line[0] == '[' && line[24] == ']' && line[25] == ' ')
      entries.push_back(line.substr(26));
    else if (!entries.empty())
      entries.back() += "\r\n" + line;
  }
  return entries;
}

// An executor over the session with the log outputer of unattended runs
// writing to the log file (none when empty).
struct TLoggedRun {
  TLoggedRun(TConvertSession& session, const std::string& logFile) {
    Outputer.SetLogFile(logFile);
    Executor.SetSession(&session);
    Executor.SetOutputer(&Outputer);
    Executor.SetCommandLineMode(true);
  }
  TConvertSessionExecutor Executor;
  TLogConvertOutputer Outputer;
};

class SessionDbTest : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FSchema = TestSchemaName("kx_se");
    FDBFactory = std::make_unique<TDBObjectFactory>("Mysql");
    TUniConnection& c = *FDBFactory->GetConnection();
    PointAtSandbox(c, *s);
    c.Open();
    FreshSchema(c, FSchema);
    c.Close();
    c.Database = FSchema;
    c.Open();
    FConvert.SetConnection(&c);
    SourceDBObjectFactory = FDBFactory.get();
    SourceDBConvertObjectFactory = &FConvert;
    UseFactory(TConvertSessionObjectFactory::Create<TPlexorinSessionObjectFactory>());

    // Texts that a CSV must keep: a quote, a comma, non-ASCII, CR LF, NULL.
    c.ExecSQL("create table people (id int primary key, name varchar(40), score decimal(6,2), note text)");
    c.ExecSQL(
        "insert into people values (1,'Ann',1.50,'plain'),(2,'Bo \"Q\" Li',-2.25,NULL),"
        "(3,'Zoë Ğüл',0.00,'a,b'),(4,'Dee',10.00,'line1\\r\\nline2'),(5,'Eve',NULL,'')");
    c.ExecSQL("create table people_b like people");
    c.ExecSQL("insert into people_b values (10,'Kai',3.00,'b1'),(11,'Lu',4.00,'b2')");
    c.ExecSQL("create table other (code varchar(5), qty int)");
    c.ExecSQL("insert into other values ('x',1),('y',2),('z',3)");
    FConnection = &c;
  }
  void TearDown() override {
    CurrentSessionObjectFactory = nullptr;
    SourceDBObjectFactory = nullptr;
    SourceDBConvertObjectFactory = nullptr;
  }

  void UseFactory(std::unique_ptr<TConvertSessionObjectFactory> factory) {
    FSessionFactory = std::move(factory);
    CurrentSessionObjectFactory = FSessionFactory.get();
  }

  // A new session of the conversion type and destination type.
  std::unique_ptr<TConvertSession> NewSession(const std::string& convertType, const std::string& destType) {
    auto type = TConvertTypeOptions::CreateFromConvertType(convertType);
    type->DestType = destType;
    auto session = CurrentSessionObjectFactory->NewSessionByType(type.get());
    return std::unique_ptr<TConvertSession>(CheckedCast<TConvertSession>(session.release()));
  }

  // The description of a table item, as the run's failed list shows it.
  std::string TableLabel(const std::string& table) const {
    const auto s = TestMysql();
    return "DB: " + s->user + "@" + s->host + ":" + std::to_string(s->port) + ":" + FSchema + ", Table: " + FSchema +
           "." + table;
  }

  static void SetCsv(TFileExportOptions* options) {
    auto* txt = CheckedCast<TTxtExportOptions>(options);
    txt->FDelimiter = ",";
    txt->FQuotedBy = "\"";
    txt->FHeader = true;
    txt->FFileType = "csv";
  }

  static void SetFile(TConvertSession& s, const std::string& file) {
    auto* dest = CheckedCast<TFileDestOptions>(s.GetDestSetOptions()->FDestOptions.get());
    dest->FDestFileOptions->FDestFile = file;
    dest->FDestFileOptions->FEncoding = "UTF-8";
    SetCsv(dest->FExportOptions.get());
  }

  // One table to one CSV file.
  std::unique_ptr<TConvertSession> TableSession(const std::string& table, const std::string& file) {
    auto s = NewSession("TableToSelectFile", "Csv");
    auto* source = CheckedCast<TTableSourceOptions>(s->GetSourceSetOptions()->FSourceOptions.get());
    source->SetSourceSchema(FSchema);
    source->SetSourceTable(table);
    SetFile(*s, file);
    return s;
  }

  std::unique_ptr<TConvertSession> QuerySession(const std::string& sql, const std::string& file) {
    auto s = NewSession("QueryToSelectFile", "Csv");
    auto* source = CheckedCast<TQuerySourceOptions>(s->GetSourceSetOptions()->FSourceOptions.get());
    source->FQueryOptions->FSql = sql;
    SetFile(*s, file);
    return s;
  }

  void ChooseTables(TConvertSession& s, const std::vector<std::string>& tables) {
    auto* set = CheckedCast<TNItemSourceSetOptions>(s.GetSourceSetOptions());
    auto* choice = CheckedCast<TSchemaChoiceOptions>(set->FChoiceOptions.get());
    choice->FSchemaOptions->FSchema = FSchema;
    TStringList names;
    for (const auto& t : tables) names.Add(t);
    choice->FItemsOptions->SetSelectedItems(names);
  }

  // Similar tables into one CSV file.
  std::unique_ptr<TConvertSession> SimilarTablesSession(const std::vector<std::string>& tables,
                                                        const std::string& file) {
    auto s = NewSession("TableSetToSelectFile", "Csv");
    ChooseTables(*s, tables);
    SetFile(*s, file);
    return s;
  }

  // Tables to one CSV file each in the folder.
  std::unique_ptr<TConvertSession> TablesToFilesSession(const std::vector<std::string>& tables,
                                                        const std::string& folder) {
    auto s = NewSession("TableSetToSelectFileSet", "CsvSet");
    ChooseTables(*s, tables);
    TStringList names;
    for (const auto& t : tables) names.Add(t);
    CheckedCast<TNToNItemMapOptions>(s->GetItemMapOptions())->FSourceColumnOptions->SetSourceItems(names);
    auto* set = CheckedCast<TNItemDestSetOptions>(s->GetDestSetOptions());
    auto* folderOptions = CheckedCast<TFolderContainOptions>(set->FContainOptions.get());
    folderOptions->FFolderOptions->FDestFolder = folder;
    folderOptions->FFolderOptions->FEncoding = "UTF-8";
    SetCsv(folderOptions->FExportOptions.get());
    return s;
  }

  // The rows of a CSV file as Python's csv module reads them, one line per
  // row, fields joined by "|".
  static std::string CsvRows(const std::string& file) {
    std::string out;
    const int rc = RunCommand(
        "/usr/bin/python3 -c \"import csv,sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
        "    [print('|'.join(r)) for r in csv.reader(f)]\" '" +
            file + "'",
        &out);
    EXPECT_EQ(rc, 0) << out;
    return out;
  }

  std::string FSchema;
  std::unique_ptr<TDBObjectFactory> FDBFactory;
  TDBConvertObjectFactory FConvert;
  std::unique_ptr<TConvertSessionObjectFactory> FSessionFactory;
  TUniConnection* FConnection = nullptr;
};

// A session test with a folder of its own and a run log in it.
class LoggedSessionDbTest : public SessionDbTest {
protected:
  void SetUp() override {
    SessionDbTest::SetUp();
    if (IsSkipped()) return;
    FDir = NewTempDir();
    FLog = FDir + "/run.log";
  }

  // Runs the session with a log outputer on FLog; the executor's result.
  bool Run(TConvertSession& session) { return TLoggedRun(session, FLog).Executor.Execute(); }

  std::string FDir;
  std::string FLog;
};

}  // namespace kxtest
