// Saving a wizard's session offscreen: the "Save Session" dialog completes a
// bare name into the documents folder, refuses what it cannot create, and
// hands a saved file to "Create Batch File", which writes the shell script
// of the command line (its arguments quoted for /bin/sh), opens it with the
// desktop, or hands it to the task list's new-task wizard.
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>

#include "database/UDBLogon.h"
#include "database/UDBLogonOption.h"
#include "database/UMysqlDBLogonOption.h"
#include "engine/UBatchFileCreator.h"
#include "engine/UConvertSession.h"
#include "engine/ULogonBatchFileCreator.h"
#include "foundation/UExceptionStat.h"
#include "foundation/UFileUtil.h"
#include "foundation/UMruList.h"
#include "foundation/forms/UFileEdits.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskActivation.h"
#include "scheduler/forms/TaskList.h"
#include "scheduler/saTask.h"
#include "tests/ui/wizard/WizardTestSupport.h"
#include "ui/forms/dialogs/ULogonBatchFileCreateDlg.h"
#include "ui/forms/dialogs/USessionSaveDlg.h"
#include "ui/forms/wizard/USessionManager.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

using Lines = std::vector<std::string>;

unsigned Mode(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

class SessionSaveTest : public kxtest::WizardDbTest {
protected:
  void SetUp() override {
    WizardDbTest::SetUp();
    if (IsSkipped()) return;
    // A documents folder that is not there yet, two levels deep.
    FDocuments = FDir + "/home/Documents";
    FOldDocuments = std::getenv("XDG_DOCUMENTS_DIR") ? std::getenv("XDG_DOCUMENTS_DIR") : "";
    setenv("XDG_DOCUMENTS_DIR", FDocuments.c_str(), 1);
    Exec("create table orders (id int primary key, customer varchar(40), amount decimal(8,2))");
    Exec("insert into orders values (1,'Ann',10.50),(2,'Bo',NULL)");
    FLogon = SourceDBObjectFactory->GetDBLogon()->GetLogonOption();
    FLogon->SavePassword = false;
    FCreator.SetSourceLogonOption(FLogon);
    InstallBatchFileDialog();
    SetSessionSaveHandler(&FManager);
  }
  void TearDown() override {
    SetSessionSaveHandler(nullptr);
    SetShowBatchFileDialogProc(nullptr);
    if (!FOldDocuments.empty()) setenv("XDG_DOCUMENTS_DIR", FOldDocuments.c_str(), 1);
    TTaskEnvironment::SetDefault(nullptr);
    WizardDbTest::TearDown();
  }

  // The one-table wizard run into a CSV file up to its run page, where the
  // script goes on.
  void RunOrdersWizard(const std::string& target, const std::function<void(TConvertWizard&)>& onRunPage) {
    auto wizard = NewWizard("TableToSelectFile", "Csv");
    TConvertWizard& w = *wizard;
    Run(w, [&] {
      kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "orders");
      kxtest::Click(Current(w), "btnNext");
      kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
      kxtest::Click(Current(w), "btnNext");
      kxtest::Click(Current(w), "btnNext");  // the summary: the run
      onRunPage(w);
    });
  }

  static std::string Text(QDialog& d, const char* name) {
    auto* widget = kxtest::FindWidget(&d, name);
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    return "?";
  }
  static void Type(QDialog& d, const char* name, const std::string& text) {
    kxtest::TypeInto(kxtest::FindWidget(&d, name), text);
  }

  std::string FDocuments, FOldDocuments;
  TDBLogonOption* FLogon = nullptr;
  TLogonBatchFileCreator FCreator;
  TSessionManager FManager{&FCreator};
};

}  // namespace

// A bare name with a blank, typed after an empty one was refused, is saved
// as daily_orders.uld in the Kestrix folder of a documents folder made for
// it; the file is its owner's alone and heads the recent sessions. The
// session now matches its file: Close asks nothing.
TEST_F(SessionSaveTest, BareNameGoesIntoTheDocumentsFolder) {
  const std::string expected = FDocuments + "/Kestrix/daily_orders.uld";
  std::string description, completed;
  bool stayedOpen = false;
  RunOrdersWizard(FDir + "/orders.csv", [&](TConvertWizard& w) {
    description = w.GetSession()->GetDescription();
    FPrompts.OnModal([&](QDialog& d) {
      EXPECT_EQ(d.windowTitle().toStdString(), "Save Session");
      auto* edit = kxtest::Find<TFileNameEdit>(&d, "edtSessionFile");
      EXPECT_EQ(edit->DefaultExt(), "uld");
      EXPECT_EQ(edit->Filter(), "Export From Table Session(*.uld)|*.uld");
      EXPECT_EQ(Text(d, "lblSessionDesc"), "Save Session (" + ReplaceAll(description, "\r\n", "  ") + ")");
      EXPECT_EQ(kxtest::Find<QPushButton>(&d, "btnBatch")->text().toStdString(), "Save && Make Batch File");
      kxtest::Click(&d, "btnSave");
      stayedOpen = d.isVisible();
      Type(d, "edtSessionFile", "  daily orders ");
      kxtest::Click(&d, "btnSave");
      completed = edit->FileName();
      return d.result();
    });
    kxtest::Click(Current(w), "btnSaveConfig");
    const Lines recent = w.GetSession()->GetMruList()->GetItems();
    EXPECT_EQ(recent.empty() ? "" : recent.front(), expected);
    kxtest::Click(Current(w), "btnClose");
  });
  EXPECT_EQ(Messages(), Lines{"Please choose/enter Sessoin file."});
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(completed, expected);
  ASSERT_TRUE(FileExists(expected));
  EXPECT_EQ(Mode(expected), 0600u);
  EXPECT_EQ(TIniFile(expected).ReadString("Unload", "SourceTable", "?"), "orders");
  EXPECT_EQ(FPrompts.LogOf("Modal: "), (Lines{"Modal: WizardHost", "Modal: SessionSaveDlg"}));
}

// Close asks for a new session with choices made: No closes without saving;
// Yes and then Cancel in "Save Session" returns to the wizard with the
// session as it was, and Close asks again. A name whose folder is missing is
// refused with the system's reason, and the dialog stays with the completed
// name.
TEST_F(SessionSaveTest, CloseQuestionAndRefusedFileNames) {
  RunOrdersWizard(FDir + "/a.csv", [&](TConvertWizard& w) {
    FPrompts.MessageAnswer = mrNo;
    kxtest::Click(Current(w), "btnClose");
    EXPECT_FALSE(w.Host()->isVisible());
  });
  const Lines asked = Messages();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(StartsStr("Save changed session now?\r\nFrom : ", asked[0])) << asked[0];

  std::string refused, settings, settingsAfterCancel;
  bool openAfterCancel = false;
  RunOrdersWizard(FDir + "/b.csv", [&](TConvertWizard& w) {
    settings = w.GetSession()->GetSettingsText();
    FPrompts.MessageAnswer = mrYes;
    FPrompts.OnModal([&](QDialog& d) {
      Type(d, "edtSessionFile", FDir + "/missing/b");
      kxtest::Click(&d, "btnSave");
      refused = Text(d, "edtSessionFile");
      EXPECT_TRUE(d.isVisible());
      kxtest::Click(&d, "btnCancel");
      return d.result();
    });
    kxtest::Click(Current(w), "btnClose");
    openAfterCancel = w.Host()->isVisible();
    settingsAfterCancel = w.GetSession()->GetSettingsText();
    EXPECT_EQ(w.GetSession()->GetFileName(), "");
    EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Convert");
    FPrompts.MessageAnswer = mrNo;
    kxtest::Click(Current(w), "btnClose");
    EXPECT_FALSE(w.Host()->isVisible());
  });
  EXPECT_TRUE(openAfterCancel);
  EXPECT_EQ(settingsAfterCancel, settings);
  EXPECT_EQ(refused, FDir + "/missing/b.uld");
  const Lines messages = Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[1], "Can not create Session file \"" + FDir +
                             "/missing/b.uld\": No such file or directory, please select another file.");
  EXPECT_EQ(messages[2], messages[0]);
  EXPECT_FALSE(std::filesystem::exists(FDir + "/missing"));
}

// Saved over a file other than its own (a workbook, a text in
// Windows-1252, another kind's session, another session of its kind with and
// without a logon section), the session takes the file's place whole once
// the user answers Yes to the question (No keeps the dialog and the file):
// byte for byte what a new session file holds, its user's alone, and the file
// as it was, byte for byte and with its mode, as "<file>.bak". Saved again
// over its own file after an editor changed it, the save first says what
// changed (No keeps the dialog and the editor's file); Yes keeps what else
// that file holds (a comment, a key no model writes, the logon section a
// batch file added, the byte-order mark), and the backup still holds the
// other session. Saved over a file it saved before and left, the question
// says that file is not kept, the backup being the file first replaced.
TEST_F(SessionSaveTest, SavedOverAnotherFileTheSessionReplacesItWhole) {
  const std::string workbook = FDir + "/report.xlsx";
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"import openpyxl,sys; b=openpyxl.Workbook(); "
                               "b.active['A1']='kept'; b.save(sys.argv[1])\" '" +
                                   workbook + "'",
                               &output),
            0)
      << output;
  const std::string text = FDir + "/notes.txt";
  kxtest::WriteFile(text, "caf\xE9 au lait\nsecond line\n");
  ::chmod(text.c_str(), 0644);
  const std::string query = FDir + "/q.ulq";
  kxtest::WriteFile(query, "[Unload]\r\nConvertType=QueryToSelectFile\r\nSourceType=Query\r\nSql=select 1\r\n");
  const std::string logon = FDir + "/kept.uld";
  // (Written by a program that starts its text with a byte-order mark.)
  kxtest::WriteFile(logon,
                    "\xEF\xBB\xBF[SourceDB]\r\nHost=elsewhere\r\n\r\n[Unload]\r\nSourceTable=old\r\n"
                    "Columns=9\r\n");
  const std::string plain = FDir + "/plain.uld";
  kxtest::WriteFile(plain, "[Unload]\r\nConvertType=TableToSelectFile\r\n; theirs\r\nSourceTable=old\r\nTheirs=1\r\n");
  for (const std::string& file : {logon, query, plain}) ::chmod(file.c_str(), 0600);
  struct TCase {
    std::string File;
    bool Session;
  };
  const TCase cases[] = {{workbook, false}, {text, false}, {query, true}, {logon, true}, {plain, true}};
  std::map<std::string, std::string> before;
  std::map<std::string, unsigned> modes;
  for (const TCase& c : cases) {
    before[c.File] = kxtest::ReadFile(c.File);
    modes[c.File] = Mode(c.File);
  }
  // Each save: whether the dialog stayed at No, and the file and its backup after Yes.
  struct TSaved {
    bool Stayed = false, Unchanged = false;
    std::string After, Backup;
    unsigned Mode = 0, BackupMode = 0;
  };
  std::map<std::string, TSaved> saved;
  const auto save = [&](TConvertWizard& w, const std::string& file) {
    TSaved& result = saved[file];
    const auto backup = [file] { return FileExists(file + ".bak") ? kxtest::ReadFile(file + ".bak") : "(none)"; };
    FPrompts.OnModal([&, file](QDialog& d) {
      const std::string backupBefore = backup();
      Type(d, "edtSessionFile", file);
      FPrompts.MessageAnswer = mrNo;
      kxtest::Click(&d, "btnSave");
      result.Stayed = d.isVisible();
      result.Unchanged = kxtest::ReadFile(file) == before[file] && backup() == backupBefore;
      FPrompts.MessageAnswer = mrYes;
      if (result.Stayed) kxtest::Click(&d, "btnSave");
      return d.result();
    });
    kxtest::Click(Current(w), "btnSaveConfig");
    result.After = kxtest::ReadFile(file);
    result.Backup = kxtest::ReadFile(file + ".bak");
    result.Mode = Mode(file);
    result.BackupMode = Mode(file + ".bak");
  };
  const std::string fresh = FDir + "/fresh.uld";
  std::string own;
  TSaved ownSave, againSave;
  RunOrdersWizard(FDir + "/orders.csv", [&](TConvertWizard& w) {
    save(w, fresh);
    for (const TCase& c : cases) save(w, c.File);
    // Its own file now, as a batch file's dialog and an editor leave it.
    own = "\xEF\xBB\xBF; mine\r\n" + kxtest::ReadFile(plain) +
          "Mine=2\r\n[SourceDB]\r\nServer=db.example\r\nPassword=90FFEA84DDFA3066\r\n";
    kxtest::WriteFile(plain, own);
    const TSaved replaced = saved[plain];
    const std::string plainBytes = std::exchange(before[plain], own);
    save(w, plain);
    ownSave = saved[plain];
    saved[plain] = replaced;
    before[plain] = plainBytes;
    // The workbook it replaced first and left: its backup stays.
    const TSaved first = saved[workbook];
    const std::string workbookBytes = std::exchange(before[workbook], kxtest::ReadFile(workbook));
    save(w, workbook);
    againSave = saved[workbook];
    saved[workbook] = first;
    before[workbook] = workbookBytes;
    kxtest::Click(Current(w), "btnClose");  // saved: nothing asked
    EXPECT_FALSE(w.Host()->isVisible());
  });
  const std::string whole = saved[fresh].After;
  EXPECT_TRUE(StartsStr("[Unload]\r\nConvertType=TableToSelectFile\r\n", whole)) << whole;
  EXPECT_FALSE(saved[fresh].Stayed);
  const auto question = [](const std::string& file, bool session) {
    return "\"" + file + (session ? "\" is another session file." : "\" is not a session file of this kind.") +
           "\r\nReplace it with this session? The file is kept as \"" + file + ".bak\".";
  };
  Lines asked;
  for (const TCase& c : cases) asked.insert(asked.end(), 2, question(c.File, c.Session));
  asked.insert(asked.end(), 2,
               "\"" + plain +
                   "\" was changed on disk since this window read or saved it:\r\n[Unload] Mine=2 (new)\r\n"
                   "[SourceDB] Server=db.example (new)\r\n[SourceDB] Password=****** (new)\r\n; mine (a new line)\r\n"
                   "Saving writes this window's session over those changes. Save it?");
  asked.insert(asked.end(), 2,
               "\"" + workbook + "\" is another session file.\r\nReplace it with this session? It is not kept: \"" +
                   workbook + ".bak\" keeps the file an earlier save replaced.");
  EXPECT_EQ(Messages(), asked);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    const TSaved& s = saved[c.File];
    EXPECT_TRUE(s.Stayed);
    EXPECT_TRUE(s.Unchanged);
    EXPECT_EQ(s.Backup, before[c.File]);
    EXPECT_EQ(s.After, whole);
    EXPECT_EQ(s.BackupMode, modes[c.File]);
    EXPECT_EQ(s.Mode, 0600u);
  }
  // Its own file: No left the editor's file; Yes kept it as it stood, the
  // session's keys among its own, and the other session's backup.
  EXPECT_TRUE(ownSave.Stayed);
  EXPECT_TRUE(ownSave.Unchanged);
  EXPECT_EQ(ownSave.After, own);
  EXPECT_EQ(ownSave.Backup, before[plain]);
  // Over the workbook's name again: the workbook stays the backup.
  EXPECT_TRUE(againSave.Stayed);
  EXPECT_TRUE(againSave.Unchanged);
  EXPECT_EQ(againSave.After, whole);
  EXPECT_EQ(againSave.Backup, before[workbook]);
  // The workbook kept is whole for an independent reader.
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"import openpyxl,sys; "
                               "print(openpyxl.load_workbook(open(sys.argv[1],'rb')).active['A1'].value)\" '" +
                                   workbook + ".bak'",
                               &output),
            0)
      << output;
  EXPECT_EQ(output, "kept\n");
}

// A save that fails (a file that cannot be replaced: an immutable session
// file or other file, root's case; a folder the user may not write to, any
// other user's) is told and changes nothing: the wizard stays, the file is as
// it was with no backup beside it, and the session keeps its own file name
// (Save Session proposes it again). The error told is not told again as an
// exception report at the end of the next run.
TEST_F(SessionSaveTest, AFailedSaveLeavesNoTraces) {
  const std::string own = FDir + "/own.uld";
  kxtest::WriteFile(own,
                    "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Csv\r\n"
                    "SourceSchema=" +
                        FSchema + "\r\nSourceTable=orders\r\nDestFile=" + FDir +
                        "/orders.csv\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestHeader=0\r\n"
                        "LoadRowsType=All\r\n");
  const bool root = ::geteuid() == 0;
  struct TCase {
    std::string File;
    bool Immutable;  // else its folder is read-only
  };
  std::vector<TCase> cases;
  std::filesystem::create_directories(FDir + "/saved");
  if (root) {
    cases.push_back({FDir + "/saved/imm.uld", true});  // a session file of this kind
    cases.push_back({FDir + "/saved/imm.txt", true});  // no session file
  } else {
    cases.push_back({FDir + "/saved/imm.uld", false});
  }
  const bool gathered = TExceptionStat::Exists();
  TExceptionStat::Init();
  int reports = 0;
  SetShowExceptionReportProc([&](const std::string&) { ++reports; });
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    kxtest::WriteFile(c.File, c.File.find(".uld") != std::string::npos ? kxtest::ReadFile(own) : "notes\n");
    const std::string before = kxtest::ReadFile(c.File);
    const std::string folder = ExtractFileDir(c.File);
    struct TFixed {
      const TCase& Case;
      ~TFixed() {
        kxtest::RunCommand(Case.Immutable ? "chattr -i '" + Case.File + "'"
                                          : "chmod 755 '" + ExtractFileDir(Case.File) + "'");
      }
    } fixed{c};
    const int madeFixed = c.Immutable ? kxtest::RunCommand("chattr +i '" + c.File + "' 2>/dev/null")
                                      : ::chmod(folder.c_str(), 0555);
    if (madeFixed != 0) GTEST_SKIP() << "cannot make " << c.File << " unchangeable here";
    const auto listing = [&] {
      std::string output;
      kxtest::RunCommand("ls -A '" + folder + "'", &output);
      return output;
    };
    const std::string listed = listing();
    reports = 0;
    std::string nameAfterFailure, proposed, memo;
    bool stayed = false, errorsLeft = true;
    auto wizard = NewWizard("TableToSelectFile", "Csv");
    TConvertWizard& w = *wizard;
    Run(
        w,
        [&] {
          // The session changed (the header turned on), then run.
          kxtest::Click(Current(w), "btnBack");
          kxtest::Click(Current(w), "chkHeader");
          kxtest::Click(Current(w), "btnNext");
          kxtest::Click(Current(w), "btnNext");  // the run
          // Close, Yes, and the file that cannot be written.
          FPrompts.MessageAnswer = mrYes;
          FPrompts.OnModal([&](QDialog& d) {
            Type(d, "edtSessionFile", c.File);
            kxtest::Click(&d, "btnSave");
            return d.result();
          });
          kxtest::Click(Current(w), "btnClose");
          stayed = w.Host()->isVisible();
          nameAfterFailure = w.GetSession()->GetFileName();
          errorsLeft = TExceptionStat::HasErrors();
          // The next run ends as any run that worked.
          kxtest::Click(Current(w), "btnBack");
          kxtest::Click(Current(w), "btnNext");
          memo = On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString();
          // Save Session proposes the session's own file.
          FPrompts.OnModal([&](QDialog& d) {
            proposed = kxtest::Find<TFileNameEdit>(&d, "edtSessionFile")->FileName();
            kxtest::Click(&d, "btnCancel");
            return d.result();
          });
          kxtest::Click(Current(w), "btnSaveConfig");
          FPrompts.MessageAnswer = mrNo;
          kxtest::Click(Current(w), "btnClose");
        },
        own);
    // The question, whether to replace the file (not the session's own), the
    // failure, and the question again at the end.
    const std::string failure = "Cannot write file \"" + c.File + "\". " +
                                (c.Immutable ? "Operation not permitted" : "Permission denied");
    const Lines messages = Messages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_TRUE(StartsStr("Save changed session now?\r\n" + own, messages.front())) << messages.front();
    EXPECT_EQ(messages[messages.size() - 2], failure);
    EXPECT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages.back(), messages.front());
    EXPECT_TRUE(stayed);
    EXPECT_EQ(nameAfterFailure, own);
    EXPECT_FALSE(errorsLeft);
    EXPECT_EQ(reports, 0);
    EXPECT_NE(memo.find("Total Convert Records: 2"), std::string::npos) << memo;
    EXPECT_EQ(proposed, own);
    EXPECT_EQ(kxtest::ReadFile(c.File), before);
    EXPECT_EQ(listing(), listed);
    EXPECT_EQ(TIniFile(own).ReadString("Unload", "DestHeader", "?"), "0");
  }
  SetShowExceptionReportProc(nullptr);
  if (!gathered) TExceptionStat::Done();
}

// How a typed name is completed: only a bare name moves into the documents
// folder's Kestrix folder (made with every folder above it) and has its
// blanks replaced; an extension is added only when there is none. The check
// creates nothing but the folder.
TEST_F(SessionSaveTest, TypedNamesAreCompleted) {
  const std::string documents = FDir + "/other home/My Documents";
  setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
  const std::pair<std::string, std::string> cases[] = {
      {"daily orders", documents + "/Kestrix/daily_orders.uld"},
      {" weekly.ini ", documents + "/Kestrix/weekly.ini"},
      {FDir + "/with blank", FDir + "/with blank.uld"},
      {FDir + "/kept.cfg", FDir + "/kept.cfg"},
  };
  for (const auto& [typed, completed] : cases) {
    TSessionSaveDlg dialog;
    dialog.edtSessionFile->SetDefaultExt("uld");
    dialog.edtSessionFile->SetFileName(typed);
    EXPECT_TRUE(dialog.CheckSessionFile()) << typed;
    EXPECT_EQ(dialog.edtSessionFile->FileName(), completed) << typed;
    EXPECT_FALSE(std::filesystem::exists(completed)) << typed;
  }
  EXPECT_TRUE(std::filesystem::is_directory(documents + "/Kestrix"));
  EXPECT_EQ(Messages(), Lines{});
}

// "Save && Make Batch File" saves the session, then opens "Create Batch File"
// with the log and batch files named after it and the logon shown as the
// session file will hold it: a password the logon does not save is left out,
// and the dialog says that the run will log on without one. OK asks whether
// to save it with the logon this time; No writes the script (owner-only,
// executable) and the logon into the session file without it, says so and
// opens the script with the desktop. Yes writes the password (enciphered)
// without changing the logon's own choice; Cancel writes nothing. A logon
// that saves its password is shown with it masked and asks nothing.
TEST_F(SessionSaveTest, SaveAndMakeBatchFileWritesTheScriptAndTheLogon) {
  const std::string session = FDir + "/night run.uld";
  const std::string batch = FDir + "/night run.sh";
  const std::string question =
      "The password of the logon is not saved: the batch file's run will log on to the server without a "
      "password.\r\nSave the password with the logon in the session file?";
  std::string sourceType, sourceParams, targetType, targetParams, logFile, batchFile, notice;
  bool noticeShown = false;
  FPrompts.MessageAnswer = mrNo;
  RunOrdersWizard(FDir + "/orders.csv", [&](TConvertWizard& w) {
    FPrompts.OnModal([&](QDialog& d) {
      Type(d, "edtSessionFile", FDir + "/night run");
      kxtest::Click(&d, "btnBatch");
      return d.result();
    });
    FPrompts.OnModal([&](QDialog& d) {
      EXPECT_EQ(d.windowTitle().toStdString(), "Create Batch File");
      EXPECT_EQ(Text(d, "edtSessionFile"), session);
      logFile = Text(d, "edtLogFile");
      batchFile = Text(d, "edtBatchFile");
      sourceType = Text(d, "lblSourceDBType");
      sourceParams = Text(d, "lblSourceDBOptionString");
      targetType = Text(d, "lblDestDBType");
      targetParams = Text(d, "lblDestDBOptionString");
      notice = Text(d, "lblPasswordNotice");
      noticeShown = kxtest::FindWidget(&d, "lblPasswordNotice")->isVisible();
      kxtest::Click(&d, "btnOK");
      return d.result();
    });
    kxtest::Click(Current(w), "btnSaveConfig");
    kxtest::Click(Current(w), "btnClose");
  });
  EXPECT_EQ(logFile, FDir + "/night run.log");
  EXPECT_EQ(batchFile, batch);
  EXPECT_EQ(sourceType, FLogon->GetName() + " (Source DB)");
  EXPECT_EQ(sourceParams.find("password"), std::string::npos) << sourceParams;
  EXPECT_NE(sourceParams.find("mysql_username=\"" + kxtest::TestMysql()->user + "\""), std::string::npos)
      << sourceParams;
  EXPECT_TRUE(noticeShown);
  EXPECT_EQ(notice,
            "The password of the logon is not saved: the batch file's run will log on to the server without a "
            "password.");
  EXPECT_EQ(targetType, "");
  EXPECT_EQ(targetParams, "");
  EXPECT_EQ(Messages(), (Lines{question, "File " + batch + " Created."}));
  EXPECT_EQ(FPrompts.LogOf("ShellOpen: "), Lines{"ShellOpen: " + batch});
  EXPECT_EQ(Mode(batch), 0700u);
  EXPECT_EQ(Mode(session), 0600u);
  const std::string script = kxtest::ReadFile(batch);
  EXPECT_TRUE(StartsStr("#!/bin/sh\n\"", script)) << script;
  EXPECT_NE(script.find("  session=\"" + session + "\" logfile=\"" + FDir + "/night run.log\"\n"), std::string::npos)
      << script;
  EXPECT_EQ(TIniFile(session).ReadString("SourceDB", "Password", "?"), "");
  EXPECT_EQ(TIniFile(session).ReadString("Unload", "SourceTable", "?"), "orders");

  // Cancel at the question: nothing is written, the dialog stays.
  ::unlink(batch.c_str());
  bool stayed = false;
  FPrompts.MessageAnswer = mrCancel;
  FPrompts.OnModal([&](QDialog& d) {
    kxtest::Click(&d, "btnOK");
    stayed = d.isVisible();
    kxtest::Click(&d, "btnCancel");
    return d.result();
  });
  FCreator.ExecuteForSession(session);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(Messages(), Lines{question});
  EXPECT_FALSE(FileExists(batch));

  // Yes: the session file holds the password (enciphered); the logon's own
  // choice is as it was.
  FPrompts.MessageAnswer = mrYes;
  FPrompts.OnModal([&](QDialog& d) {
    kxtest::Click(&d, "btnOK");
    return d.result();
  });
  FCreator.ExecuteForSession(session);
  EXPECT_EQ(Messages(), (Lines{question, "File " + batch + " Created."}));
  EXPECT_NE(TIniFile(session).ReadString("SourceDB", "Password", ""), "");
  EXPECT_EQ(kxtest::ReadFile(session).find(kxtest::TestMysql()->password + "\r\n"), std::string::npos);
  EXPECT_EQ(Mode(session), 0600u);
  EXPECT_FALSE(FLogon->SavePassword);

  // A logon that saves its password: shown masked, nothing asked.
  FLogon->SavePassword = true;
  FPrompts.OnModal([&](QDialog& d) {
    sourceParams = Text(d, "lblSourceDBOptionString");
    noticeShown = kxtest::FindWidget(&d, "lblPasswordNotice")->isVisible();
    kxtest::Click(&d, "btnOK");
    return d.result();
  });
  FCreator.ExecuteForSession(session);
  EXPECT_NE(sourceParams.find("mysql_password=\"******\""), std::string::npos) << sourceParams;
  EXPECT_EQ(sourceParams.find(kxtest::TestMysql()->password), std::string::npos) << sourceParams;
  EXPECT_FALSE(noticeShown);
  // The backup of the session file that the run before made, which this
  // dialog (opened for no session of a window) did not make, and the batch
  // file of the run before: each replaced once the user agrees, kept as the backup.
  EXPECT_EQ(
      Messages(),
      (Lines{"\"" + session + ".bak\" was not made by this window's saves.\r\nWriting the logon keeps \"" + session +
                 "\" as it stands now as \"" + session + ".bak\", in that file's place. Replace it?",
             "\"" + batch + "\" exists.\r\nReplace it with the batch file? The file is kept as \"" + batch + ".bak\".",
             "File " + batch + " Created."}));
  EXPECT_NE(TIniFile(session).ReadString("SourceDB", "Password", ""), "");
  EXPECT_TRUE(StartsStr("#!/bin/sh\n", kxtest::ReadFile(batch + ".bak")));
}

// Opened from the main window, the three edits are empty; OK names the first
// missing file and the dialog stays, writing nothing.
TEST_F(SessionSaveTest, BatchFileDialogNamesTheMissingFile) {
  const std::string session = FDir + "/s.uld";
  kxtest::WriteFile(session, "[Unload]\r\n");
  Lines edits;
  bool open = true;
  FPrompts.OnModal([&](QDialog& d) {
    for (const char* name : {"edtSessionFile", "edtLogFile", "edtBatchFile"}) edits.push_back(Text(d, name));
    const std::pair<const char*, std::string> steps[] = {
        {"edtSessionFile", session}, {"edtLogFile", FDir + "/s.log"}, {"edtBatchFile", ""}};
    for (const auto& [edit, value] : steps) {
      kxtest::Click(&d, "btnOK");
      open = open && d.isVisible();
      if (!value.empty()) Type(d, edit, value);
    }
    kxtest::Click(&d, "btnCancel");
    return d.result();
  });
  FCreator.Execute();
  EXPECT_EQ(edits, (Lines{"", "", ""}));
  EXPECT_TRUE(open);
  EXPECT_EQ(Messages(),
            (Lines{"Please enter sessoin file name.", "Please enter log file name.", "Please enter batch file name."}));
  EXPECT_EQ(kxtest::ReadFile(session), "[Unload]\r\n");
  EXPECT_FALSE(std::filesystem::exists(FDir + "/s.sh"));
}

// A workbook named as the session file is asked about: No keeps it and
// writes nothing; Yes replaces it by a session file of the logon, the
// workbook kept as "<name>.bak".
TEST_F(SessionSaveTest, BatchFileDialogAsksBeforeItReplacesAFileThatIsNoSession) {
  const std::string workbook = FDir + "/report.xlsx", batch = FDir + "/report.sh";
  const std::string bytes = std::string("PK\x03\x04\0\0", 6) + "workbook";
  kxtest::WriteFile(workbook, bytes);
  const std::string question = "\"" + workbook +
                               "\" is not a session file.\r\nReplace it with a session file that holds the logon? The "
                               "file is kept as \"" +
                               workbook + ".bak\".";
  for (const int answer : {int(mrNo), int(mrYes)}) {
    FPrompts.MessageAnswer = answer;
    bool open = false;
    FPrompts.OnModal([&](QDialog& d) {
      kxtest::Click(&d, "btnOK");
      open = d.isVisible();
      if (open) kxtest::Click(&d, "btnCancel");
      return d.result();
    });
    FCreator.ExecuteForSession(workbook);
    const Lines messages = Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(std::find(messages.begin(), messages.end(), question), messages.end())
        << testing::PrintToString(messages);
    if (answer == mrNo) {
      EXPECT_TRUE(open);
      EXPECT_EQ(kxtest::ReadFile(workbook), bytes);
      EXPECT_EQ(kxtest::FolderEntries(FDir).size(), 1u) << testing::PrintToString(kxtest::FolderEntries(FDir));
    } else {
      EXPECT_FALSE(open);
      EXPECT_EQ(messages.back(), "File " + batch + " Created.");
      EXPECT_EQ(kxtest::ReadFile(workbook + ".bak"), bytes);
      EXPECT_EQ(TIniFile(workbook).ReadString("SourceDB", "DBType", ""), FLogon->GetDBType());
      EXPECT_EQ(kxtest::ReadFile(workbook).find("workbook"), std::string::npos);
      EXPECT_EQ(Mode(workbook), 0600u);
      EXPECT_EQ(Mode(batch), 0700u);
    }
  }
}

// The dialog names the database the batch file's run works in: the one the
// session file names, else the logon's; with neither it warns, since every
// statement that does not name its database then fails. The text follows
// the session file typed into the edit.
TEST_F(SessionSaveTest, BatchFileDialogNamesTheDatabaseOfTheRun) {
  auto* mysql = dynamic_cast<TMysqlDBLogonOption*>(FLogon);
  ASSERT_NE(mysql, nullptr);
  const std::string named = FDir + "/named.ulq", unnamed = FDir + "/unnamed.ulq";
  kxtest::WriteFile(named, "[Unload]\r\nSourceType=Query\r\nSourceSchema=kestrix_demo\r\nSql=select 1\r\n");
  kxtest::WriteFile(unnamed, "[Unload]\r\nSourceType=Query\r\nSql=select 1\r\n");
  const std::string warning =
      "Warning: neither the session nor the logon names a database, so the batch file's run has none: a statement "
      "that does not name the database of its tables fails with \"No database selected\".";
  struct TCase {
    std::string session, logonDatabase, shown;
  };
  const std::vector<TCase> cases = {
      {named, "", "The session runs in the database \"kestrix_demo\"."},
      {named, FSchema, "The session runs in the database \"kestrix_demo\"."},
      {unnamed, FSchema, "The session names no database: it runs in the logon's database \"" + FSchema + "\"."},
      {unnamed, "", warning},
  };
  for (const auto& test : cases) {
    mysql->Database = test.logonDatabase;
    std::string shown, afterTyping;
    FPrompts.OnModal([&](QDialog& d) {
      shown = Text(d, "lblRunDatabase");
      Type(d, "edtSessionFile", test.session == named ? unnamed : named);
      afterTyping = Text(d, "lblRunDatabase");
      kxtest::Click(&d, "btnCancel");
      return d.result();
    });
    FCreator.ExecuteForSession(test.session);
    EXPECT_EQ(shown, test.shown) << test.session << " / " << test.logonDatabase;
    EXPECT_NE(afterTyping, shown) << test.session << " / " << test.logonDatabase;
  }
}

// A session whose name holds quotes, "$(...)", backquotes, ";" and a
// backslash: /bin/sh runs the script and the program receives the names
// whole, while nothing in them is executed.
TEST_F(SessionSaveTest, HostileSessionNameReachesTheProgramWhole) {
  const std::string folder = FDir + "/a'b $(touch x);c \"q\" `touch y` \\ z";
  std::filesystem::create_directories(folder);
  const std::string session = folder + "/a'b $(touch x);c.uld";
  kxtest::WriteFile(session, "[Unload]\r\n");
  // The program the script starts: writes each argument on a line.
  const std::string program = FDir + "/args.sh";
  kxtest::WriteFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ARGS_OUT\"\n");
  ::chmod(program.c_str(), 0700);
  FLogon->SavePassword = true;  // nothing asked about it
  SetShowBatchFileDialogProc([&](TBatchOptions& options, const std::string& sessionFile) {
    options.ExeName = program;
    ShowLogonBatchFileDialog(options, sessionFile);
  });
  FPrompts.OnModal([&](QDialog& d) {
    kxtest::Click(&d, "btnOK");
    return d.result();
  });
  FCreator.ExecuteForSession(session);
  const std::string batch = folder + "/a'b $(touch x);c.sh";
  ASSERT_TRUE(FileExists(batch));

  const std::string work = kxtest::NewTempDir("hostile run");
  setenv("ARGS_OUT", (FDir + "/args.txt").c_str(), 1);
  RunCommand(std::vector<std::string>{"/bin/sh", batch}, work);
  unsetenv("ARGS_OUT");
  EXPECT_EQ(kxtest::ReadFile(FDir + "/args.txt"),
            "session=" + session + "\nlogfile=" + folder + "/a'b $(touch x);c.log\n");
  for (const std::string& dir : {work, folder, FDir})
    for (const char* made : {"x", "y", "x);c"}) EXPECT_FALSE(std::filesystem::exists(dir + "/" + made)) << dir;
}

// "Create && Schedule Task" writes the script, runs the new-task wizard with
// it as the program, shows the task list, and the dialog closes as done.
TEST_F(SessionSaveTest, CreateAndScheduleTaskHandsTheScriptToTheTaskList) {
  auto env = TTaskEnvironment::InMemory();
  TTaskEnvironment::SetDefault(env);
  ASSERT_NE(&CreateAndScheduleTask, nullptr);  // the scheduler's windows are linked in
  const std::string session = FDir + "/orders.uld";
  kxtest::WriteFile(session, "[Unload]\r\n");
  std::string program;
  FLogon->SavePassword = true;  // nothing asked about it
  FPrompts.OnModal([&](QDialog& d) {
    kxtest::Click(&d, "btnScheduleTask");
    return d.result();
  });
  FPrompts.OnModal([&](QDialog& d) {
    program = Text(d, "edtApplicationName");
    return int(QDialog::Rejected);
  });
  FPrompts.OnModal([&](QDialog&) { return int(QDialog::Accepted); });
  TLogonBatchFileCreator creator;
  creator.SetSourceLogonOption(FLogon);
  auto options = creator.CreateBatchOptions();
  TLogonBatchFileCreateDlg dialog(*options);
  dialog.SetSessionFile(session);
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(program, FDir + "/orders.sh");
  EXPECT_EQ(FPrompts.LogOf("Modal: "),
            (Lines{"Modal: LogonBatchFileCreateDlg", "Modal: NewTaskWizard", "Modal: TaskListForm"}));
  EXPECT_EQ(Mode(FDir + "/orders.sh"), 0700u);
  EXPECT_EQ(Messages(), Lines{});
}

// The field's text, the proposed file, is selected whenever the field takes
// the keys (when the dialog opens, by Tab or by a click from elsewhere), so
// what is typed replaces it. A name typed on at the end of the proposal
// becomes a name of its own in the proposal's folder, never one glued to the
// proposed name.
TEST_F(SessionSaveTest, TypedNamesReplaceTheProposalAndAreNeverGluedToIt) {
  const std::string proposal = FDir + "/night.uld";
  auto save = [&](const std::function<void(TSessionSaveDlg&, TFileNameEdit*)>& type) {
    std::string file;
    TSessionSaveDlg dialog;
    dialog.edtSessionFile->SetFileName(proposal);
    dialog.edtSessionFile->SetDefaultExt("uld");
    FPrompts.OnModal([&](QDialog&) {
      dialog.activateWindow();
      QCoreApplication::processEvents();
      type(dialog, dialog.edtSessionFile);
      kxtest::Click(&dialog, "btnSave");
      return dialog.result();
    });
    if (dialog.Execute()) file = dialog.edtSessionFile->FileName();
    return file;
  };
  auto selected = [](TFileNameEdit* edit) {
    QCoreApplication::processEvents();
    return edit->hasFocus() && edit->selectedText() == edit->text();
  };
  // Typed at once: the name replaces the proposal, into the documents folder.
  bool whole = false;
  EXPECT_EQ(save([&](TSessionSaveDlg&, TFileNameEdit* edit) {
              whole = selected(edit);
              QTest::keyClicks(edit, "orders csv");
            }),
            FDocuments + "/Kestrix/orders_csv.uld");
  EXPECT_TRUE(whole);
  // Back by a click after another control had the keys: selected again.
  EXPECT_EQ(save([&](TSessionSaveDlg& d, TFileNameEdit* edit) {
              d.btnCancel->setFocus();
              kxtest::Click(&d, "edtSessionFile");
              whole = selected(edit);
              QTest::keyClicks(edit, "daily");
            }),
            FDocuments + "/Kestrix/daily.uld");
  EXPECT_TRUE(whole);
  // Typed after the end of the proposal: a name of its own beside it.
  EXPECT_EQ(save([](TSessionSaveDlg&, TFileNameEdit* edit) {
              QTest::keyClick(edit, Qt::Key_End);
              QTest::keyClicks(edit, "orders csv");
            }),
            FDir + "/orders_csv.uld");
  EXPECT_EQ(Messages(), Lines{});
}
