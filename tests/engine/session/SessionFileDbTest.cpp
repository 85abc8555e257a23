// Session files of the four kinds: the keys of a new file in model order, a
// file saved and opened again holds the same session, saving over a file
// keeps what the models do not write and leaves a ".bak"; the copy of a
// windowed run's session is dumped to the debug log with secrets masked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "database/UDBLogonOption.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/ULogConvertOutputer.h"
#include "engine/ULogonBatchOptions.h"
#include "engine/UQuerySourceOptions.h"
#include "engine/USourceQueryOptions.h"
#include "engine/USourceSetOptions.h"
#include "foundation/UApp.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "foundation/UMruList.h"
#include "foundation/USecretMask.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "tests/engine/session/SessionTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

// The key names of a file in order, and its section lines.
Lines KeysOf(const std::string& text) {
  Lines keys;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    if (line.empty()) continue;
    keys.push_back(line[0] == '[' ? line : line.substr(0, line.find('=')));
  }
  return keys;
}

class SessionFileTest : public kxtest::SessionDbTest {
protected:
  void SetUp() override {
    SessionDbTest::SetUp();
    if (IsSkipped()) return;
    FDir = kxtest::NewTempDir();
  }

  std::unique_ptr<TConvertSession> Reopen(const std::string& file) {
    return std::unique_ptr<TConvertSession>(
        CheckedCast<TConvertSession>(CurrentSessionObjectFactory->NewSession(file)));
  }
  // Opened as the window opens a session it may save: its file's bytes kept.
  std::unique_ptr<TConvertSession> OpenAsTheWindowDoes(const std::string& file) {
    auto session = Reopen(file);
    session->SetKeepsFileBytes(true);
    session->Open(file);
    return session;
  }

  std::string FDir;
};

TEST_F(SessionFileTest, NewOneTableCsvSessionKeysInModelOrder) {
  auto session = TableSession("people", FDir + "/people.csv");
  const std::string file = FDir + "/t.uld";
  session->SaveAs(file);
  EXPECT_EQ(KeysOf(kxtest::ReadFile(file)), (Lines{"[Unload]",
                                                   "ConvertType",
                                                   "SourceType",
                                                   "DestType",
                                                   "SourceStoreType",
                                                   "Columns",
                                                   "SelectedColumnNames",
                                                   "MapColumns",
                                                   "SourceSchema",
                                                   "ShowViews",
                                                   "SourceTable",
                                                   "DestFile",
                                                   "Encoding",
                                                   "DestDelimiter",
                                                   "DestQuotedBy",
                                                   "DestQuotedNumber",
                                                   "DestHeader",
                                                   "DestTrailing",
                                                   "DestReplaceCRLF",
                                                   "Fields",
                                                   "LoadRowsType",
                                                   "LoadRows",
                                                   "SkipRows",
                                                   "ErrorsToAllow",
                                                   "LogFile"}));
  EXPECT_FALSE(kxtest::FileExists(file + ".bak"));
}

// Each kind saved and opened again is the same session; one setting changed
// is not.
TEST_F(SessionFileTest, EachKindRoundTrips) {
  struct Kind {
    const char* ext;
    std::function<std::unique_ptr<TConvertSession>()> make;
    const char* recentKey;
  };
  const std::vector<Kind> kinds = {
      {".uld", [&] { return TableSession("people", FDir + "/t.csv"); }, "TableSessions"},
      {".ulq", [&] { return QuerySession("select id,\r\n name from people", FDir + "/q.csv"); }, "QuerySessions"},
      {".uls",
       [&] {
         return SimilarTablesSession({"people", "people_b"}, FDir + "/s.csv");
       },
       "SimilarTablesSessions"},
      {".ula",
       [&] {
         return TablesToFilesSession({"people", "other"}, FDir + "/out");
       },
       "AllSessions"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.ext);
    auto session = kind.make();
    session->GetRowsSelectOptions()->FLoadRowsType = "Part";
    session->GetRowsSelectOptions()->FSkipRows = 1;
    session->GetRowsSelectOptions()->FLoadRows = 2;
    session->GetMiscOptions()->FErrorsToAllow = 7;
    session->GetMiscOptions()->FLogFile = FDir + "/run.log";
    // The source of a set points at its first item, as after a load.
    session->GetSourceSetOptions()->ConfigItemSource(0);
    const std::string file = FDir + "/s" + kind.ext;
    session->SaveAs(file);
    auto opened = Reopen(file);
    EXPECT_EQ(opened->GetConvertTypeOptions()->ConvertType, CurrentSessionObjectFactory->GetConvertTypeByExt(kind.ext));
    EXPECT_EQ(opened->GetMruList()->GetSubKey(), std::string("Software\\Quorvell\\Kestrix\\") + kind.recentKey);
    EXPECT_EQ(opened->GetItemCount(), session->GetItemCount());
    EXPECT_TRUE(opened->SameAs(session.get()));
    EXPECT_TRUE(session->SameAs(opened.get()));

    EXPECT_FALSE(opened->IsEmpty());

    opened->GetMiscOptions()->FErrorsToAllow = 8;
    EXPECT_FALSE(opened->SameAs(session.get()));
  }

  // Two sessions that differ only in the delimiter are not the same.
  auto a = TableSession("people", FDir + "/t.csv");
  auto b = TableSession("people", FDir + "/t.csv");
  EXPECT_TRUE(a->SameAs(b.get()));
  auto* dest = CheckedCast<TFileDestOptions>(b->GetDestSetOptions()->FDestOptions.get());
  CheckedCast<TTxtExportOptions>(dest->FExportOptions.get())->FDelimiter = ";";
  EXPECT_FALSE(a->SameAs(b.get()));
}

TEST_F(SessionFileTest, SavingOverAFileKeepsLogonSectionsAndLeavesABackup) {
  const std::string file = FDir + "/batch.uld";
  TableSession("people", FDir + "/t.csv")->SaveAs(file);
  // What a batch run adds: logon sections and a key no model writes.
  std::string text = kxtest::ReadFile(file);
  text.insert(text.find("ConvertType"), "Comment=kept\r\n");
  text += "[SourceDB]\r\nServer=db.example\r\nPassword=90FFEA84DDFA3066\r\n[TargetDB]\r\nServer=\r\n";
  kxtest::WriteFile(file, text);

  auto session = Reopen(file);
  CheckedCast<TFileDestOptions>(session->GetDestSetOptions()->FDestOptions.get())->FDestFileOptions->FDestFile =
      FDir + "/other.csv";
  session->GetMiscOptions()->FErrorsToAllow = 3;
  session->SaveAs(file);
  EXPECT_EQ(kxtest::ReadFile(file + ".bak"), text);
  const std::string saved = kxtest::ReadFile(file);
  EXPECT_NE(saved.find("[SourceDB]\r\nServer=db.example\r\nPassword=90FFEA84DDFA3066\r\n[TargetDB]\r\nServer=\r\n"),
            std::string::npos);
  EXPECT_NE(saved.find("Comment=kept\r\nConvertType=TableToSelectFile\r\n"), std::string::npos);
  EXPECT_NE(saved.find("DestFile=" + FDir + "/other.csv\r\n"), std::string::npos);
  EXPECT_NE(saved.find("ErrorsToAllow=3\r\n"), std::string::npos);
  EXPECT_TRUE(Reopen(file)->SameAs(session.get()));
}

// Saved over another session (of its kind or another, with a logon section
// or without) the session replaces it whole, byte for byte a new session
// file, the other kept as ".bak"; saved over its own file, named by another
// path to the same file, it keeps what else that file holds.
TEST_F(SessionFileTest, ASaveOverAnotherSessionReplacesItWholeAndOverItsOwnKeepsTheRest) {
  const std::string own = FDir + "/own.uld";
  TableSession("people", FDir + "/t.csv")->SaveAs(own);
  kxtest::WriteFile(own, "; mine\r\n" + kxtest::ReadFile(own) + "[SourceDB]\r\nServer=db.example\r\n");
  const struct {
    std::string File, Text;
  } others[] = {
      {FDir + "/q.ulq", "[Unload]\r\nConvertType=QueryToSelectFile\r\nSourceType=Query\r\nSql=select 2\r\n"},
      {FDir + "/g.uld", "[SourceDB]\r\nServer=elsewhere\r\n[Unload]\r\nSourceTable=old\r\nTheirs=1\r\n"},
      {FDir + "/h.uld", "[Unload]\r\n; theirs\r\nSourceTable=old\r\n"},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.File);
    kxtest::WriteFile(other.File, other.Text);
    auto opened = Reopen(own);
    opened->GetMiscOptions()->FErrorsToAllow = 4;
    EXPECT_FALSE(opened->IsOwnFile(other.File));
    opened->SaveAs(other.File);
    EXPECT_EQ(kxtest::ReadFile(other.File), opened->GetSettingsText());
    EXPECT_EQ(kxtest::ReadFile(other.File).find("Server="), std::string::npos);
    EXPECT_EQ(kxtest::ReadFile(other.File + ".bak"), other.Text);
  }
  const std::string before = kxtest::ReadFile(own);
  auto session = Reopen(own);
  const std::string spelled = FDir + "/./own.uld";
  EXPECT_TRUE(session->IsOwnFile(spelled));
  session->GetMiscOptions()->FErrorsToAllow = 6;
  session->SaveAs(spelled);
  const std::string saved = kxtest::ReadFile(own);
  EXPECT_EQ(saved, ReplaceAll(before, "ErrorsToAllow=0\r\n", "ErrorsToAllow=6\r\n"));
  EXPECT_EQ(saved.rfind("; mine\r\n", 0), 0u) << saved;
  EXPECT_NE(saved.find("[SourceDB]\r\nServer=db.example\r\n"), std::string::npos) << saved;
}

// Another program's edit of the session's own file since the session read
// or saved it is told key by key and line by line, each file's text read as
// a session file is (a Windows-1252 comment too); the file as the session
// knows it, another file and a file that is gone tell nothing.
TEST_F(SessionFileTest, AnEditOnDiskSinceTheSessionReadItIsToldKeyByKey) {
  const std::string file = FDir + "/own.uld";
  TableSession("people", FDir + "/t.csv")->SaveAs(file);
  const std::string saved = kxtest::ReadFile(file);
  ASSERT_NE(saved.find("\r\nErrorsToAllow=0\r\n"), std::string::npos) << saved;
  ASSERT_NE(saved.find("\r\nSourceTable=people\r\n"), std::string::npos) << saved;
  std::string manyKeys;
  Lines manyTold;
  for (int i = 1; i <= 12; ++i) {
    manyKeys += "K" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    if (i <= 10) manyTold.push_back("[Unload] K" + std::to_string(i) + "=" + std::to_string(i) + " (new)");
  }
  manyTold.push_back("and 2 more changes");
  const std::string longSql(100, 'x');
  const struct {
    const char* What;
    std::string Text;
    Lines Told;
  } cases[] = {
      {"as the session saved it", saved, {}},
      {"a key set, one added, a comment",
       ReplaceAll(ReplaceAll(saved, "ErrorsToAllow=0", "ErrorsToAllow=7"), "[Unload]\r\n",
                  "[Unload]\r\n; Auftr\xE4ge\r\nExtra=" + longSql + "\r\n"),
       {"[Unload] Extra=" + longSql.substr(0, 60) + "... (new)", "[Unload] ErrorsToAllow=7 (was 0)",
        "[Unload] ; Auftr\xC3\xA4ge (a new line)"}},
      {"a key taken out", ReplaceAll(saved, "\r\nSourceTable=people", ""), {"[Unload] SourceTable=people (taken out)"}},
      {"a logon section added", saved + "[SourceDB]\r\nServer=db.example\r\n", {"[SourceDB] Server=db.example (new)"}},
      {"other line ends and letter case",
       ReplaceAll(ReplaceAll(saved, "\r\n", "\n"), "ErrorsToAllow=", "errorstoallow="),
       {"the same keys and lines in other bytes (line ends, blanks, letter case or encoding)"}},
      {"twelve keys added", saved + manyKeys, manyTold},
      {"a workbook in its place",
       std::string("PK\x03\x04\x14\0\0\0", 8) + "[Unload]\r\n",
       {"it holds no session of this kind now"}},
  };
  auto session = OpenAsTheWindowDoes(file);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    kxtest::WriteFile(file, c.Text);
    EXPECT_EQ(session->ChangedOnDisk(file), c.Told);
  }
  // Another file, however alike, and a file that is gone tell nothing.
  const std::string copy = FDir + "/copy.uld";
  kxtest::WriteFile(copy, saved + "Extra=1\r\n");
  EXPECT_EQ(session->ChangedOnDisk(copy), Lines());
  DeleteFile(file);
  EXPECT_EQ(session->ChangedOnDisk(file), Lines());
  // Saved over the edit (the user agreed), the file is the session's again,
  // and so is a file the session was opened from.
  kxtest::WriteFile(file, ReplaceAll(saved, "ErrorsToAllow=0", "ErrorsToAllow=7"));
  session->SaveAs(file);
  EXPECT_EQ(session->ChangedOnDisk(file), Lines());
  EXPECT_NE(kxtest::ReadFile(file).find("\r\nErrorsToAllow=0\r\n"), std::string::npos);
  kxtest::WriteFile(file, saved + "; theirs\r\n");
  EXPECT_EQ(OpenAsTheWindowDoes(file)->ChangedOnDisk(file), Lines());
}

// A save over a file that was no version of the session (a workbook, a text,
// another session) keeps that file as "<file>.bak", and no later save of the
// session replaces that backup: neither its own saves nor the logon sections
// a batch file's dialog writes for it (which it then knows its file holds).
// The session's own earlier versions rotate through the backup of a file it
// made.
TEST_F(SessionFileTest, TheBackupOfAFileASaveReplacedOutlivesLaterSaves) {
  auto logon = TDBObjectFactory::CreateDBLogonOption("Mysql");
  TStringList params;
  params.Add("mysql_server=db1");
  params.Add("mysql_username=u1");
  params.Add("mysql_password=p1");
  params.Add("mysql_port=3306");
  logon->LoadFromCmdLine(params);
  auto session = TableSession("people", FDir + "/t.csv");
  int errors = 0;
  const auto saveChanged = [&](const std::string& file) {
    session->GetMiscOptions()->FErrorsToAllow = ++errors;
    session->SaveAs(file);
  };
  const struct {
    std::string File, Text;
  } others[] = {
      {FDir + "/book.xlsx", std::string("PK\x03\x04\x14\0\0\0workbook", 16)},
      {FDir + "/notes.txt", "caf\xE9 au lait\r\n"},
      {FDir + "/other.uld", "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceTable=old\r\n"},
  };
  for (const auto& other : others) {
    SCOPED_TRACE(other.File);
    kxtest::WriteFile(other.File, other.Text);
    saveChanged(other.File);
    saveChanged(other.File);
    TLogonBatchOptions batch;
    batch.SourceLogonOption = logon.get();
    batch.Session = session.get();
    batch.SessionFile = other.File;
    batch.LogFile = other.File + ".log";
    batch.BatchFile = other.File + ".sh";
    ASSERT_TRUE(batch.Validate()) << batch.ErrorText;
    batch.CreateBatchFile();
    EXPECT_EQ(session->ChangedOnDisk(other.File), Lines());
    saveChanged(other.File);
    EXPECT_EQ(kxtest::ReadFile(other.File + ".bak"), other.Text);
    TIniFile saved(other.File);
    EXPECT_EQ(saved.ReadString("SourceDB", "Server", "?"), "db1");
    EXPECT_EQ(saved.ReadString("Unload", "ErrorsToAllow", "?"), std::to_string(errors));
  }
  // Each backup stays while the session goes from file to file.
  for (const auto& other : others) {
    saveChanged(other.File);
    EXPECT_EQ(kxtest::ReadFile(other.File + ".bak"), other.Text) << other.File;
  }
  // A file the session made: each save keeps the one before.
  const std::string fresh = FDir + "/fresh.uld";
  saveChanged(fresh);
  EXPECT_FALSE(FileExists(fresh + ".bak"));
  for (int i = 0; i < 2; ++i) {
    const std::string before = kxtest::ReadFile(fresh);
    saveChanged(fresh);
    EXPECT_EQ(kxtest::ReadFile(fresh + ".bak"), before);
  }
}

// A "<name>.bak" that stood beside a name the session is saved to anew is
// none of the session's: neither the save nor the logon a batch file's dialog
// writes for the session just saved (which makes no backup of it), nor a
// save of the session unchanged, replace it; a changed session's save would,
// and says so (ReplacesOthersBackup), as the dialog opened for no session
// does, which refuses without the user's word. A new name gains no ".bak".
TEST_F(SessionFileTest, ABackupBesideANewNameIsReplacedOnlyWithTheUsersWord) {
  auto logon = TDBObjectFactory::CreateDBLogonOption("Mysql");
  TStringList params;
  params.Add("mysql_server=db1");
  params.Add("mysql_username=u1");
  params.Add("mysql_port=3306");
  logon->LoadFromCmdLine(params);
  const std::string precious = "precious older backup\r\n";
  for (const std::string name : {"four.uld", "second.txt", "third.uld"}) {
    SCOPED_TRACE(name);
    const std::string file = FDir + "/" + name;
    const bool besideBackup = name == "four.uld";
    if (besideBackup) kxtest::WriteFile(file + ".bak", precious);
    auto session = TableSession("people", FDir + "/t.csv");
    const auto batchFile = [&](TTaskSession* owner) {
      TLogonBatchOptions batch;
      batch.SourceLogonOption = logon.get();
      batch.Session = owner;
      batch.SessionFile = file;
      batch.LogFile = file + ".log";
      batch.BatchFile = file + ".sh";
      batch.ReplaceBatchFile = true;
      return batch;
    };
    session->SaveAs(file);
    auto batch = batchFile(session.get());
    EXPECT_FALSE(batch.SessionBackupReplacesOther());
    batch.CreateBatchFile();
    EXPECT_EQ(TIniFile(file).ReadString("SourceDB", "Server", "?"), "db1");
    // Saved again unchanged, with its logon written again.
    EXPECT_FALSE(session->ReplacesOthersBackup(file));
    session->SaveAs(file);
    batchFile(session.get()).CreateBatchFile();
    const auto backup = [&] { return FileExists(file + ".bak") ? kxtest::ReadFile(file + ".bak") : "(none)"; };
    EXPECT_EQ(backup(), besideBackup ? precious : "(none)");
    // Changed, the save would replace the user's backup: the dialog asks.
    session->GetMiscOptions()->FErrorsToAllow = 9;
    EXPECT_EQ(session->ReplacesOthersBackup(file), besideBackup);
    // The dialog opened from the main window (no session) takes no backup for its own.
    auto other = batchFile(nullptr);
    EXPECT_EQ(other.SessionBackupReplacesOther(), besideBackup);
    if (besideBackup) {
      EXPECT_THROW(other.CreateBatchFile(), EFCreateError);
      EXPECT_EQ(backup(), precious);
      // Yes: the session file as it stood is the backup now.
      const std::string before = kxtest::ReadFile(file);
      other.ReplaceSessionBackup = true;
      other.CreateBatchFile();
      EXPECT_EQ(backup(), before);
    } else {
      // The session's own earlier version rotates through a backup it made.
      const std::string before = kxtest::ReadFile(file);
      session->SaveAs(file);
      EXPECT_EQ(backup(), before);
      session->GetMiscOptions()->FErrorsToAllow = 10;
      EXPECT_FALSE(session->ReplacesOthersBackup(file));
    }
  }
}

// A session the window saved under a name that is no session's ("report.txt",
// a workbook's name it replaced, an extension in capitals) is a session file
// to the command line's factory, of the kind its keys name, and opens as the
// session saved; a file that names no kind, or is no text, is not.
TEST_F(SessionFileTest, ASessionUnderAnyNameIsToldByItsKeys) {
  const struct {
    std::string Name;
    std::unique_ptr<TConvertSession> Session;
    std::string Text;
    std::string ConvertType;
  } cases[] = {
      {"victim.xlsx", TableSession("people", FDir + "/t.csv"), "", "TableToSelectFile"},
      {"second.txt", QuerySession("select 1 as one", FDir + "/q.csv"), "", "QueryToSelectFile"},
      {"x.ULD", TableSession("people", FDir + "/u.csv"), "", "TableToSelectFile"},
      {"notes.txt", nullptr, "[Unload]\r\nSourceTable=t\r\n", ""},
      {"older.txt", nullptr, "[Unload]\r\nSourceType=TableSet\r\nDestType=CsvSet\r\n", "TableSetToSelectFileSet"},
      {"other.txt", nullptr, "[Unload]\r\nConvertType=TableToOther\r\nSourceType=Other\r\n", ""},
      {"book.xlsx", nullptr, std::string("PK\x03\x04\0\0", 6) + "[Unload]\r\nConvertType=TableToSelectFile\r\n", ""},
      {"gone.txt", nullptr, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = FDir + "/" + c.Name;
    if (c.Session)
      c.Session->SaveAs(file);
    else if (!c.Text.empty())
      kxtest::WriteFile(file, c.Text);
    EXPECT_EQ(CurrentSessionObjectFactory->IsSessionFile(file), !c.ConvertType.empty());
    if (!c.Session) continue;
    auto opened = Reopen(file);
    EXPECT_EQ(opened->GetConvertTypeOptions()->ConvertType, c.ConvertType);
    EXPECT_TRUE(opened->SameAs(c.Session.get()));
  }
}

TEST_F(SessionFileTest, MissingConvertTypeComesFromTheExtension) {
  const std::string file = FDir + "/old.ulq";
  kxtest::WriteFile(
      file, "[Unload]\r\nSourceType=Query\r\nDestType=Csv\r\nSql=select 1 as one\r\nDestFile=" + FDir + "/o.csv\r\n");
  auto session = Reopen(file);
  EXPECT_EQ(session->GetConvertTypeOptions()->ConvertType, "QueryToSelectFile");
  EXPECT_EQ(session->GetItemCount(), 1);
  EXPECT_EQ(session->GetDescription(), "From : select 1 as one\r\nTo : File: " + FDir + "/o.csv ");
}

// Tables to files with the column map on: the destination columns the map
// gives (renamed, reordered) are the session's "Fields", and the session
// opened again writes every table's file under those names, as the session
// that saved it does. Without the map "Fields" is empty and each table
// writes its own columns; a file without the key (an older session) writes
// the selected columns under their own names. A rename is a change of the
// session; what a run leaves in the models is not.
TEST_F(SessionFileTest, TablesToFilesKeepTheColumnMapsDestinationNames) {
  struct TCase {
    const char* Label;
    bool Map;
    std::vector<std::pair<int, std::string>> Columns;  // origin index, destination name
    bool DropFields;                                   // the file as an older version saved it
    std::string Fields;                                // the key as saved
    std::vector<std::string> Headers;                  // of each table's file, as Python's csv reads them
  };
  const TCase cases[] = {
      {"renamed", true, {{0, "id"}, {1, "who"}}, false, "id###NULL|who###NULL", {"id|who", "id|who"}},
      {"reordered and renamed",
       true,
       {{3, "remark"}, {0, "key"}},
       false,
       "remark###NULL|key###NULL",
       {"remark|key", "remark|key"}},
      {"older file", true, {{0, "id"}, {1, "who"}}, true, "id###NULL|who###NULL", {"id|name", "id|name"}},
      {"no map", false, {}, false, "", {"id|name|score|note", "code|qty"}},
  };
  // The "Fields" line of a session file's text.
  const auto FieldsLine = [](const std::string& text) {
    const size_t at = text.find("\r\nFields=");
    return at == std::string::npos ? std::string() : text.substr(at + 2, text.find("\r\n", at + 2) - at - 2);
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const std::string folder = FDir + "/" + c.Label;
    const std::vector<std::string> tables = c.Map ? std::vector<std::string>{"people", "people_b"}
                                                  : std::vector<std::string>{"people", "other"};
    auto session = TablesToFilesSession(tables, folder + "/saved");
    session->GetSourceSetOptions()->ConfigItemSource(0);
    TSourceOptions* source = session->GetSourceSetOptions()->FSourceOptions.get();
    TDestOptions* dest = session->GetDestSetOptions()->FDestOptions.get();
    source->FMapColumns = c.Map;
    for (const auto& [index, name] : c.Columns) {
      source->AddSelectedColumn(index, source->FOriginColumnNames[index]);
      dest->AddItem({name, "", "NULL", false});
    }
    const std::string file = FDir + "/" + c.Label + ".ula";
    session->SaveAs(file);
    std::string text = kxtest::ReadFile(file);
    EXPECT_EQ(FieldsLine(text), "Fields=" + c.Fields);
    if (c.DropFields) {
      text.erase(text.find(FieldsLine(text)), FieldsLine(text).size() + 2);
      kxtest::WriteFile(file, text);
    }
    auto opened = Reopen(file);
    EXPECT_EQ(opened->SameAs(session.get()), !c.DropFields);

    // Each runs into a folder of its own: the files are the same.
    CheckedCast<TFolderContainOptions>(
        CheckedCast<TNItemDestSetOptions>(opened->GetDestSetOptions())->FContainOptions.get())
        ->FFolderOptions->FDestFolder = folder + "/opened";
    ASSERT_TRUE(kxtest::TLoggedRun(*opened, "").Executor.Execute());
    if (!c.DropFields) {
      // The columns a run leaves in the destination (each table's own
      // without the map) are not what a save writes.
      ASSERT_TRUE(kxtest::TLoggedRun(*session, "").Executor.Execute());
      EXPECT_EQ(FieldsLine(session->GetSettingsText()), "Fields=" + c.Fields);
    }
    for (size_t t = 0; t < tables.size(); ++t) {
      const std::string written = folder + "/opened/" + tables[t] + ".csv";
      const std::string rows = CsvRows(written);
      EXPECT_EQ(rows.substr(0, rows.find('\n')), c.Headers[t]);
      if (!c.DropFields) {
        EXPECT_EQ(kxtest::ReadFile(folder + "/saved/" + tables[t] + ".csv"), kxtest::ReadFile(written));
      }
    }
    if (c.Map && !c.DropFields) {
      // Another name for a column is a change of the session.
      auto renamed = Reopen(file);
      TDestOptions* renamedDest = renamed->GetDestSetOptions()->FDestOptions.get();
      renamedDest->FItemNames.Put(0, "first");
      EXPECT_FALSE(renamed->SameAs(Reopen(file).get()));
    }
  }
}

// A value holding a NUL byte, in whatever encoding the file is, fails the
// session as it opens (as the window opens it), naming the key: the text
// after the NUL would never reach the server.
TEST_F(SessionFileTest, AValueHoldingANulByteFailsTheOpen) {
  const std::string nul(1, '\0');
  const auto utf16 = [](const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) bytes += std::string(1, c) + '\0';
    return bytes;
  };
  const struct {
    std::string file, bytes, key;
  } cases[] = {
      {"query.ulq",
       "[Unload]\r\nConvertType=QueryToSelectFile\r\nSourceType=Query\r\nDestType=Csv\r\nSql=select 1" + nul +
           "; drop table people\r\nDestFile=q.csv\r\n",
       "Sql"},
      {"table.uld",
       utf16("[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Csv\r\nSourceTable=pe" + nul +
             "ople\r\nDestFile=t.csv\r\n"),
       "SourceTable"},
  };
  for (const auto& c : cases) {
    const std::string file = FDir + "/" + c.file;
    kxtest::WriteFile(file, c.bytes);
    try {
      Reopen(file);
      ADD_FAILURE() << c.file << " opened";
    } catch (const Exception& e) {
      EXPECT_EQ("The session file \"" + file + "\" holds a NUL character in the key \"" + c.key +
                    "\" (section \"Unload\"): no value can hold one.",
                e.Message());
    }
  }
}

// A file of UTF-8 lines and a line in Windows-1252 fails as it opens (as the
// window opens it), naming that line; each of them alone opens as written.
TEST_F(SessionFileTest, AFileOfTwoEncodingsFailsTheOpen) {
  const std::string head =
      "[Unload]\r\nConvertType=QueryToSelectFile\r\nSourceType=Query\r\nDestType=Csv\r\nDestFile=q.csv\r\n";
  const std::string file = FDir + "/two.ulq";
  for (const std::string& sql : {std::string("select 'Jos\xC3\xA9'"), std::string("select 'Jos\xE9'")}) {
    kxtest::WriteFile(file, head + "Sql=" + sql + "\r\n");
    EXPECT_EQ(dynamic_cast<TQuerySourceOptions*>(Reopen(file)->GetSourceSetOptions()->FSourceOptions.get())
                  ->FQueryOptions->FSql,
              "select 'Jos\xC3\xA9'");
  }
  kxtest::WriteFile(file, head + "Sql=select 'Jos\xC3\xA9'\r\n; caf\xE9\r\n");
  try {
    Reopen(file);
    ADD_FAILURE() << "opened";
  } catch (const Exception& e) {
    EXPECT_EQ("The session file \"" + file +
                  "\" holds UTF-8 text and, on line 7, bytes that are no UTF-8 (\"; caf\xC3\xA9\" read as "
                  "Windows-1252): no one encoding reads it as it was written, so it is not used. Save it in UTF-8.",
              e.Message());
  }
}

// The windowed run dumps the session to "recent.<ext>" and the debug log.
class TWindowedApp : public TApp {
public:
  std::function<void()> Work;
  bool IsCommandLine() override { return false; }
  void RunGUI() override { Work(); }
};

TEST_F(SessionFileTest, WindowedRunDumpsTheSessionWithSecretsMasked) {
  auto session = QuerySession("select id from people where name <> 'pw'", FDir + "/q.csv");
  // A copy left by an earlier run keeps what the models do not write, and the
  // log shows the whole file as written.
  const std::string recent = GetAppDataSubFolder("Kestrix") + "recent.ulq";
  kxtest::WriteFile(recent, "[Unload]\r\nOldKey=kept\r\n\r\n[Notes]\r\nnote=1\r\n");
  TMemoryLogAppender debugLog;
  TLog::Global()->AddAppender(&debugLog);
  TWindowedApp app;
  bool ok = false;
  app.Work = [&] { ok = kxtest::TLoggedRun(*session, "").Executor.Execute(); };
  app.Run();
  TLog::Global()->RemoveAppender(&debugLog);
  ASSERT_TRUE(ok);
  const std::string dumped = kxtest::ReadFile(recent);
  EXPECT_EQ(KeysOf(dumped).front(), "[Unload]");
  EXPECT_NE(dumped.find("OldKey=kept\r\n"), std::string::npos);
  EXPECT_NE(dumped.find("\r\n[Notes]\r\nnote=1\r\n"), std::string::npos);
  EXPECT_NE(dumped.find("Sql=select id from people where name <> 'pw'"), std::string::npos);
  EXPECT_NE(debugLog.GetText().find(dumped), std::string::npos);

  // What the dump masks.
  const std::pair<const char*, const char*> cases[] = {
      {"[SourceDB]\r\nPassword=90FFEA84\r\nUser=kx\r\n", "[SourceDB]\r\nPassword=******\r\nUser=kx\r\n"},
      {"SSHPassword=x\nmysql_pwd = y\nPassword=\n", "SSHPassword=******\nmysql_pwd =******\nPassword=\n"},
      {"SourceUrl=https://ann:s3cr%40t@host/a.csv?x=1", "SourceUrl=https://ann:******@host/a.csv?x=1"},
      {"SourceUrl=https://host/a@b.csv", "SourceUrl=https://host/a@b.csv"},
      {"Sql=select 1", "Sql=select 1"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(MaskSecrets(in), out) << in;
}

// The copy is never written through a link at its name (a dangling one
// neither), nor over a FIFO: what stands there and what a link points to stay
// as they were, and the run goes on. A copy of the user's own with a looser
// mode is closed to others.
TEST_F(SessionFileTest, TheWindowsCopyOfTheSessionIsNeverWrittenThroughALink) {
  auto session = QuerySession("select id from people", FDir + "/q.csv");
  const std::string recent = GetAppDataSubFolder("Kestrix") + "recent.ulq";
  const std::string elsewhere = FDir + "/elsewhere.txt";
  const auto run = [&] {
    TWindowedApp app;
    bool ok = false;
    app.Work = [&] { ok = kxtest::TLoggedRun(*session, "").Executor.Execute(); };
    app.Run();
    return ok;
  };
  const std::function<void()> makes[] = {
      [&] { std::filesystem::create_symlink(elsewhere, recent); },
      [&] { std::filesystem::create_symlink(FDir + "/made-by-the-copy", recent); },
      [&] { ASSERT_EQ(0, ::mkfifo(recent.c_str(), 0600)); },
  };
  for (const auto& make : makes) {
    std::filesystem::remove(recent);
    kxtest::WriteFile(elsewhere, "someone's text\n");
    ::chmod(elsewhere.c_str(), 0644);
    make();
    struct stat before {
    }, after{};
    ASSERT_EQ(0, ::lstat(recent.c_str(), &before));
    ASSERT_TRUE(run());
    ASSERT_EQ(0, ::lstat(recent.c_str(), &after));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(kxtest::ReadFile(elsewhere), "someone's text\n");
    ASSERT_EQ(0, ::stat(elsewhere.c_str(), &after));
    EXPECT_EQ(after.st_mode & 07777, 0644u);
    EXPECT_FALSE(kxtest::FileExists(FDir + "/made-by-the-copy"));
  }
  std::filesystem::remove(recent);
  kxtest::WriteFile(recent, "[Unload]\r\n");
  ::chmod(recent.c_str(), 0644);
  ASSERT_TRUE(run());
  struct stat st {};
  ASSERT_EQ(0, ::stat(recent.c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_NE(kxtest::ReadFile(recent).find("Sql=select id from people"), std::string::npos);
}

}  // namespace
