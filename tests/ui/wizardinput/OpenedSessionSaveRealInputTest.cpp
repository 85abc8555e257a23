// An opened session changed and saved in the windowed program under a window
// manager (openbox), with real clicks and keys: a column the session left out
// ticked again, with the header turned on, is exported under its name; Yes to
// "Save changed session now?" and then Cancel in "Save Session" returns to
// the wizard with the session as it was; saved over a workbook and over a
// Windows-1252 text, the session replaces each whole after the question (the
// file kept byte for byte as "<file>.bak"), and each reopens from File >
// Open Session. A save at Close that fails leaves no trace: no error report
// after the next run, the session's own name proposed again, no backup. A
// save over the session's own file that another program changed asks first;
// the file kept as "<file>.bak" stays through the saves that follow, with
// Save Session and with Save && Make Batch File; a "<file>.bak" the user
// had beside a new name, or beside the session's own file, stays unless
// the user agrees.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/forms/UWizardDlg.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/UKestrix.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

constexpr const char* kSchema = "kx_opened_save";

using kxtest::PageCaption;
using kxtest::WizardWindow;

// Clicks the button of the message box shown and waits until it has gone.
bool Answer(kxtest::TXRig& r, const char* button, const std::string& label) {
  QPointer<QWidget> box = r.WaitForWidget("MessageBox");
  if (!box) return false;
  r.Shot(label);
  // The box's own button (a dialog behind it may have one of the name).
  const QPoint at = r.OnGui([&] {
    auto* b = box->findChild<QWidget*>(button);
    return b ? b->mapTo(box, b->rect().center()) : QPoint(-1, -1);
  });
  if (at.x() < 0) {
    r.Fail(std::string("no ") + button + " in the message box");
    return false;
  }
  r.ClickAt("MessageBox", at.x(), at.y());
  return r.WaitFor("the message box closed", [&] { return !box || !box->isVisible(); });
}

// Waits until the window manager has given the window the keys.
bool HoldsTheKeys(kxtest::TXRig& r, const QPointer<QWidget>& window) {
  return r.WaitFor("the window holding the keys",
                   [&] { return window && QApplication::activeWindow() == window->window(); });
}

class OpenedSessionSaveRealInputTest : public kxtest::TLoggedOnProgramTest {
protected:
  void SetUp() override {
    auto c = OpenFreshSchema(kSchema);
    if (!c) return;
    c->ExecSQL("create table items (id int primary key, name varchar(20), qty int)");
    c->ExecSQL("insert into items values (1, 'one', 10), (2, 'two', 20)");
  }

  // Save Session on the run page: the name typed over the proposal, OK (or
  // the button given), and Yes to the question about the file that is not
  // the session's.
  bool SaveOver(kxtest::TXRig& r, const std::string& file, const std::string& label,
                const std::string& button = "btnSave") {
    r.Click("btnSaveConfig");
    QPointer<QWidget> save = r.WaitForWidget("SessionSaveDlg");
    if (!save) return false;
    r.Click("edtSessionFile");
    r.Key("ctrl+a");
    r.Type(file);
    if (!r.WaitFor("the name typed",
                   [&] { return save->findChild<TFileNameEdit*>("edtSessionFile")->FileName() == file; }))
      return false;
    r.Shot(label + ": save session");
    r.Click(button);
    if (!Answer(r, "btnYes", label + ": replace it?")) return false;
    return r.WaitFor("the dialog closed", [&] { return !save || !save->isVisible(); });
  }

  // Save Session with a name of no file, typed over the proposal, and the
  // button given: it asks nothing.
  bool SaveNew(kxtest::TXRig& r, const std::string& file, const std::string& label, const std::string& button) {
    r.Click("btnSaveConfig");
    QPointer<QWidget> save = r.WaitForWidget("SessionSaveDlg");
    if (!save) return false;
    r.Click("edtSessionFile");
    r.Key("ctrl+a");
    r.Type(file);
    if (!r.WaitFor("the name typed",
                   [&] { return save->findChild<TFileNameEdit*>("edtSessionFile")->FileName() == file; }))
      return false;
    r.Shot(label + ": save session");
    r.Click(button);
    return r.WaitFor("the dialog closed", [&] { return !save || !save->isVisible(); });
  }

  // Save Session again, its own file proposed, with the button given: OK
  // asks nothing.
  bool SaveAgain(kxtest::TXRig& r, const std::string& button, const std::string& label) {
    r.Click("btnSaveConfig");
    QPointer<QWidget> save = r.WaitForWidget("SessionSaveDlg");
    if (!save) return false;
    r.Shot(label + ": save again");
    r.Click(button);
    return r.WaitFor("the dialog closed", [&] { return !save || !save->isVisible(); });
  }

  // OK in "Create Batch File", preset from the session just saved; its
  // questions answered (a password left out: No; a batch file there: Yes)
  // until it says the file was created.
  bool MakeBatchFile(kxtest::TXRig& r, const std::string& label, const char* password = "btnNo") {
    QPointer<QWidget> dialog = r.WaitForWidget("LogonBatchFileCreateDlg");
    if (!dialog) return false;
    r.Shot(label + ": create batch file");
    r.Click("btnOK");
    for (int i = 0; i < 4; ++i) {
      if (!r.WaitForWidget("MessageBox")) return false;
      const std::string text = r.OnGui([&] { return FPrompts.Asked.empty() ? "" : FPrompts.Asked.back(); });
      const char* button = text.rfind("File ", 0) == 0                    ? "btnOK"
                           : text.find("\" exists.") != std::string::npos ? "btnYes"
                           : text.find("password") != std::string::npos   ? password
                                                                          : nullptr;
      if (!button) {
        r.Fail("Create Batch File asked: " + text);
        return false;
      }
      if (!Answer(r, button, label + ": " + text.substr(0, 20))) return false;
      if (std::string(button) == "btnOK") break;
    }
    return r.WaitFor("the batch-file dialog closed", [&] { return !dialog || !dialog->isVisible(); });
  }

  // The saved file opened again from the menu; Close asks nothing.
  bool Reopen(kxtest::TXRig& r, const std::string& file, const std::string& label) {
    if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", file)) return false;
    r.Shot(label + ": reopened");
    FReopened.push_back(r.OnGui(PageCaption));
    r.Click("btnCancel");
    return r.WaitFor("the wizard closed", [] { return WizardWindow() == nullptr; });
  }

  std::vector<std::string> FReopened;
};

}  // namespace

TEST_F(OpenedSessionSaveRealInputTest, ATickedColumnACancelledSaveAndSavesOverOtherFiles) {
  const std::string target = FDir + "/items.csv";
  const std::string session = FDir + "/items.uld";
  // Columns 1 and 3 (id, qty), no header line.
  kxtest::WriteFile(session,
                    "[Unload]\nConvertType=TableToSelectFile\nSourceStoreType=\nSourceType=Table\n"
                    "SourceTable=items\nDestType=Csv\nSourceSchema=" +
                        std::string(kSchema) + "\nColumns=1|3\nDestFile=" + target +
                        "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\nDestHeader=0\n"
                        "LoadRowsType=All\nErrorsToAllow=50\nLogFile=\n");
  const std::string workbook = FDir + "/report.xlsx";
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"import openpyxl,sys; b=openpyxl.Workbook(); "
                               "b.active['A1']='kept'; b.save(sys.argv[1])\" '" +
                                   workbook + "'",
                               &output),
            0)
      << output;
  const std::string text = FDir + "/notes.txt";
  kxtest::WriteFile(text, "caf\xE9 au lait\r\nsecond line\n");
  const std::string workbookBytes = kxtest::ReadFile(workbook), textBytes = kxtest::ReadFile(text);

  bool openAfterCancel = false;
  std::string pageAfterCancel;
  RunProgram([&](kxtest::TXRig& r) {
    if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", session)) return false;
    r.Click("btnBack");
    if (!r.WaitFor("the target page", [] { return PageCaption() == "Target"; })) return false;
    // "name", left out by the session, ticked again: its row clicked, its
    // tick toggled with the space bar; then the header turned on.
    const QPoint cell = r.OnGui([] {
      auto* grid = WizardWindow()->CurrentPage()->findChild<TGrid*>("grdFields");
      return grid->viewport()->mapTo(grid, grid->visualRect(grid->model()->index(1, 1)).center());
    });
    r.ClickAt("grdFields", cell.x(), cell.y());
    r.Key("Left");
    r.Key("space");
    if (!r.WaitFor("name ticked",
                   [] { return WizardWindow()->CurrentPage()->findChild<TGrid*>("grdFields")->Checked(0, 1); }))
      return false;
    r.Click("chkHeader");
    if (!r.WaitFor("the header on",
                   [] { return WizardWindow()->CurrentPage()->findChild<QCheckBox*>("chkHeader")->isChecked(); }))
      return false;
    r.Shot("name ticked, header on");
    r.Click("btnNext");
    if (!r.WaitFor("the summary page", [] { return PageCaption() == "Summary"; })) return false;
    r.Click("btnNext");  // the run
    if (!r.WaitFor(
            "the run over",
            [] {
              QWidget* close = kxtest::FindTopLevelChild("btnClose");
              return PageCaption() == "Convert" && close && close->isVisible() && close->isEnabled();
            },
            30000))
      return false;
    r.Shot("run");

    // Close: Yes to saving, then Cancel in "Save Session".
    r.Click("btnClose");
    if (!Answer(r, "btnYes", "save changed session?")) return false;
    QPointer<QWidget> save = r.WaitForWidget("SessionSaveDlg");
    if (!save) return false;
    r.Shot("save session at close");
    r.Click("btnCancel");
    r.WaitFor("the save dialog closed", [&] { return !save || !save->isVisible(); });
    openAfterCancel = r.OnGui([] { return WizardWindow() != nullptr; });
    pageAfterCancel = r.OnGui(PageCaption);
    r.Shot("back in the wizard");
    if (!openAfterCancel) return false;

    // Saved over the workbook, then over the text; then Close asks nothing.
    if (!SaveOver(r, workbook, "workbook") || !SaveOver(r, text, "text")) return false;
    r.Click("btnClose");
    if (!r.WaitFor("the wizard closed", [] { return WizardWindow() == nullptr; })) return false;
    return Reopen(r, workbook, "workbook") && Reopen(r, text, "text");
  });

  EXPECT_TRUE(openAfterCancel);
  EXPECT_EQ(pageAfterCancel, "Convert");
  EXPECT_EQ(kxtest::ReadFile(target), "id,name,qty\r\n1,one,10\r\n2,two,20\r\n");
  const auto question = [](const std::string& file) {
    return "\"" + file +
           "\" is not a session file of this kind.\r\nReplace it with this session? The file is kept as \"" + file +
           ".bak\".";
  };
  ASSERT_FALSE(FPrompts.Asked.empty());
  EXPECT_EQ(FPrompts.Asked[0].rfind("Save changed session now?\r\n" + session, 0), 0u) << FPrompts.Asked[0];
  EXPECT_EQ(std::vector<std::string>(FPrompts.Asked.begin() + 1, FPrompts.Asked.end()),
            (std::vector<std::string>{question(workbook), question(text)}));
  EXPECT_EQ(FReopened, (std::vector<std::string>{"Summary", "Summary"}));
  // Each file is now the session as it stood (the column ticked, the header
  // on) and nothing else; the old files are the backups, byte for byte.
  for (const std::string& file : {workbook, text}) {
    SCOPED_TRACE(file);
    const std::string saved = kxtest::ReadFile(file);
    EXPECT_EQ(saved.rfind("[Unload]\r\n", 0), 0u) << saved;
    EXPECT_EQ(TIniFile(file).ReadString("Unload", "SelectedColumnNames", "?"), "id|name|qty");
    EXPECT_EQ(TIniFile(file).ReadString("Unload", "DestHeader", "?"), "-1");
  }
  EXPECT_EQ(kxtest::ReadFile(workbook + ".bak"), workbookBytes);
  EXPECT_EQ(kxtest::ReadFile(text + ".bak"), textBytes);
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"import openpyxl,sys; "
                               "print(openpyxl.load_workbook(open(sys.argv[1],'rb')).active['A1'].value)\" '" +
                                   workbook + ".bak'",
                               &output),
            0)
      << output;
  EXPECT_EQ(output, "kept\n");
}

// A changed session saved at Close over a file that cannot be replaced (a
// session file made immutable; a folder the user may not write to when the
// test does not run as root): the failure is told and the wizard stays. It
// leaves no trace: the next run ends without an error report, Save Session
// proposes the session's own file, and no backup of the file is left.
TEST_F(OpenedSessionSaveRealInputTest, AFailedSaveLeavesNoTraces) {
  const std::string target = FDir + "/items.csv";
  const std::string session = FDir + "/items.uld";
  kxtest::WriteFile(session,
                    "[Unload]\nConvertType=TableToSelectFile\nSourceStoreType=\nSourceType=Table\n"
                    "SourceTable=items\nDestType=Csv\nSourceSchema=" +
                        std::string(kSchema) + "\nDestFile=" + target +
                        "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\nDestHeader=0\n"
                        "LoadRowsType=All\nErrorsToAllow=50\nLogFile=\n");
  const std::string folder = FDir + "/saved";
  const std::string fixed = folder + "/imm.uld";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  kxtest::WriteFile(fixed, kxtest::ReadFile(session));
  const std::string before = kxtest::ReadFile(fixed);
  const bool immutable = ::geteuid() == 0;
  struct TUnfix {
    std::string File;
    ~TUnfix() { kxtest::RunCommand("chattr -i '" + File + "' 2>/dev/null; chmod 755 '" + ExtractFileDir(File) + "'"); }
  } unfix{fixed};
  ASSERT_EQ(immutable ? kxtest::RunCommand("chattr +i '" + fixed + "'") : ::chmod(folder.c_str(), 0555), 0);

  bool openAfterFailure = false, reportAfterRun = true;
  std::string proposed, memo;
  RunProgram([&](kxtest::TXRig& r) {
    if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", session)) return false;
    r.Click("btnBack");
    if (!r.WaitFor("the target page", [] { return PageCaption() == "Target"; })) return false;
    r.Click("chkHeader");
    if (!r.WaitFor("the header on",
                   [] { return WizardWindow()->CurrentPage()->findChild<QCheckBox*>("chkHeader")->isChecked(); }))
      return false;
    r.Click("btnNext");
    if (!r.WaitFor("the summary page", [] { return PageCaption() == "Summary"; })) return false;
    const auto runOver = [] {
      QWidget* back = kxtest::FindTopLevelChild("btnBack");
      QWidget* close = kxtest::FindTopLevelChild("btnClose");
      return PageCaption() == "Convert" && back && close && back->isEnabled() && close->isEnabled();
    };
    r.Click("btnNext");  // the run
    if (!r.WaitFor("the run over", runOver, 30000)) return false;

    // Close, Yes, the file that cannot be replaced, OK: the failure is told.
    r.Click("btnClose");
    if (!Answer(r, "btnYes", "save changed session?")) return false;
    QPointer<QWidget> save = r.WaitForWidget("SessionSaveDlg");
    if (!save) return false;
    r.Click("edtSessionFile");
    r.Key("ctrl+a");
    r.Type(fixed);
    if (!r.WaitFor("the name typed",
                   [&] { return save->findChild<TFileNameEdit*>("edtSessionFile")->FileName() == fixed; }))
      return false;
    r.Click("btnSave");
    if (!Answer(r, "btnYes", "replace the other session?")) return false;
    if (!Answer(r, "btnOK", "the save failed")) return false;
    openAfterFailure = r.OnGui([] { return WizardWindow() != nullptr; });
    if (!openAfterFailure) return false;

    // The next run ends as one that worked: no error report comes.
    r.Click("btnBack");
    if (!r.WaitFor("the summary page", [] { return PageCaption() == "Summary"; })) return false;
    r.Click("btnNext");
    if (!r.WaitFor("the run over", runOver, 30000)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    reportAfterRun = r.OnGui([] { return kxtest::FindTopLevelChild("ExceptionReportDlg") != nullptr; });
    r.Shot("the second run");
    if (reportAfterRun) return false;
    memo = r.OnGui([] {
      return WizardWindow()->CurrentPage()->findChild<QPlainTextEdit*>("memOutput")->toPlainText().toStdString();
    });

    // Save Session proposes the session's own file; Cancel.
    r.Click("btnSaveConfig");
    save = r.WaitForWidget("SessionSaveDlg");
    if (!save) return false;
    proposed = r.OnGui([&] { return save->findChild<TFileNameEdit*>("edtSessionFile")->FileName(); });
    r.Shot("save session proposes");
    r.Click("btnCancel");
    if (!r.WaitFor("the dialog closed", [&] { return !save || !save->isVisible(); })) return false;

    // Close, No: the wizard goes, the session file unchanged.
    r.Click("btnClose");
    if (!Answer(r, "btnNo", "save changed session? no")) return false;
    return r.WaitFor("the wizard closed", [] { return WizardWindow() == nullptr; });
  });
  EXPECT_TRUE(openAfterFailure);
  EXPECT_FALSE(reportAfterRun);
  EXPECT_NE(memo.find("Total Convert Records: 2"), std::string::npos) << memo;
  EXPECT_EQ(proposed, session);
  ASSERT_EQ(FPrompts.Asked.size(), 4u);
  EXPECT_EQ(FPrompts.Asked[1],
            "\"" + fixed + "\" is another session file.\r\nReplace it with this session? The file is kept as \"" +
                fixed + ".bak\".");
  EXPECT_EQ(FPrompts.Asked[2],
            "Cannot write file \"" + fixed + "\". " + (immutable ? "Operation not permitted" : "Permission denied"));
  EXPECT_EQ(kxtest::ReadFile(fixed), before);
  EXPECT_FALSE(std::filesystem::exists(fixed + ".bak"));
  EXPECT_EQ(TIniFile(session).ReadString("Unload", "DestHeader", "?"), "0");
}

// An opened session saved over its own file asks nothing and keeps what else
// the file holds (a comment, a key no model writes); saved over another
// session of its kind that logs on elsewhere, it asks first (the question on
// screen) and then replaces that file whole, the other session kept byte for
// byte as "<file>.bak": no logon section of the other file is left in it.
TEST_F(OpenedSessionSaveRealInputTest, SavedOverAnotherSessionItAsksAndReplacesItWhole) {
  const std::string target = FDir + "/items.csv";
  const std::string session = FDir + "/items.uld";
  const std::string mine =
      "[Unload]\n; mine\nConvertType=TableToSelectFile\nSourceStoreType=\nSourceType=Table\n"
      "SourceTable=items\nDestType=Csv\nSourceSchema=" +
      std::string(kSchema) + "\nDestFile=" + target +
      "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\nDestHeader=0\n"
      "LoadRowsType=All\nErrorsToAllow=50\nLogFile=\nMine=1\n";
  kxtest::WriteFile(session, mine);
  const std::string other = FDir + "/other.uld";
  const std::string otherBytes =
      "[SourceDB]\r\nHost=elsewhere.example\r\nUser=someone\r\n\r\n[Unload]\r\nConvertType=TableToSelectFile\r\n"
      "SourceTable=old\r\nColumns=9\r\nTheirs=1\r\n";
  kxtest::WriteFile(other, otherBytes);
  std::string ownAfter;
  RunProgram([&](kxtest::TXRig& r) {
    if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", session)) return false;
    r.Click("btnNext");  // the run
    if (!r.WaitFor(
            "the run over",
            [] {
              QWidget* close = kxtest::FindTopLevelChild("btnClose");
              return PageCaption() == "Convert" && close && close->isVisible() && close->isEnabled();
            },
            30000))
      return false;
    // Save Session proposes its own file: OK asks nothing.
    r.Click("btnSaveConfig");
    QPointer<QWidget> save = r.WaitForWidget("SessionSaveDlg");
    if (!save) return false;
    r.Shot("own file proposed");
    r.Key("Return");
    if (!r.WaitFor("the dialog closed", [&] { return !save || !save->isVisible(); })) return false;
    ownAfter = kxtest::ReadFile(session);
    return SaveOver(r, other, "another session") && kxtest::CloseWizard(r, "btnClose", "saved");
  });
  const auto question = [](const std::string& file) {
    return "\"" + file + "\" is another session file.\r\nReplace it with this session? The file is kept as \"" + file +
           ".bak\".";
  };
  EXPECT_EQ(FPrompts.Asked, std::vector<std::string>{question(other)});
  EXPECT_EQ(kxtest::ReadFile(target), "1,one,10\r\n2,two,20\r\n");
  // Its own file keeps its comment and the key no model writes; the backup is the file as it was.
  EXPECT_EQ(ownAfter.rfind("[Unload]", 0), 0u) << ownAfter;
  for (const char* kept : {"; mine", "Mine=1", "SourceTable=items"})
    EXPECT_NE(ownAfter.find(kept), std::string::npos) << kept << "\n" << ownAfter;
  EXPECT_EQ(kxtest::ReadFile(session + ".bak"), mine);
  // The other file: this session and nothing of the other's.
  const std::string saved = kxtest::ReadFile(other);
  EXPECT_EQ(saved.rfind("[Unload]\r\nConvertType=TableToSelectFile\r\n", 0), 0u) << saved;
  for (const char* theirs : {"SourceDB", "elsewhere", "old", "Theirs", "Columns=9", "; mine", "Mine"})
    EXPECT_EQ(saved.find(theirs), std::string::npos) << theirs << "\n" << saved;
  EXPECT_EQ(TIniFile(other).ReadString("Unload", "SourceTable", "?"), "items");
  EXPECT_EQ(kxtest::ReadFile(other + ".bak"), otherBytes);
}

// Another program changes the opened session's own file while the window
// holds the session: a key the session writes, and a comment. Save Session
// over its own file asks first, saying what changed, and Return takes the
// default, No: the file stays as the other program left it, with no backup,
// and the dialog stays. Yes then writes the window's value back beside the
// comment, the other program's file kept as the backup.
TEST_F(OpenedSessionSaveRealInputTest, ASaveOverItsOwnFileChangedOnDiskAsksFirst) {
  const std::string target = FDir + "/items.csv";
  const std::string session = FDir + "/items.uld";
  kxtest::WriteFile(session,
                    "[Unload]\nConvertType=TableToSelectFile\nSourceStoreType=\nSourceType=Table\n"
                    "SourceTable=items\nDestType=Csv\nSourceSchema=" +
                        std::string(kSchema) + "\nDestFile=" + target +
                        "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\nDestHeader=0\n"
                        "LoadRowsType=All\nErrorsToAllow=50\nLogFile=\n");
  const std::string edited = ReplaceAll(kxtest::ReadFile(session), "ErrorsToAllow=50", "ErrorsToAllow=7") +
                             "; edited elsewhere\n";
  std::string afterNo;
  bool backupAfterNo = true, stayed = false;
  RunProgram([&](kxtest::TXRig& r) {
    if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", session)) return false;
    if (!kxtest::RunFromSummary(r, "run")) return false;
    kxtest::WriteFile(session, edited);  // the other program
    r.Click("btnSaveConfig");
    QPointer<QWidget> save = r.WaitForWidget("SessionSaveDlg");
    if (!save || !HoldsTheKeys(r, save)) return false;
    r.Shot("own file proposed");
    r.Key("Return");
    QPointer<QWidget> box = r.WaitForWidget("MessageBox");
    if (!box || !HoldsTheKeys(r, box)) return false;
    r.Shot("changed on disk: asked");
    r.Key("Return");
    if (!r.WaitFor("the question answered", [&] { return !box || !box->isVisible(); })) return false;
    afterNo = kxtest::ReadFile(session);
    backupAfterNo = FileExists(session + ".bak");
    stayed = r.OnGui([&] { return save && save->isVisible(); });
    r.Shot("after No");
    if (!stayed) return false;
    r.Click("btnSave");
    if (!Answer(r, "btnYes", "asked again: yes")) return false;
    if (!r.WaitFor("the dialog closed", [&] { return !save || !save->isVisible(); })) return false;
    return kxtest::CloseWizard(r, "btnClose", "saved");
  });
  const std::string question = "\"" + session +
                               "\" was changed on disk since this window read or saved it:\r\n"
                               "[Unload] ErrorsToAllow=7 (was 50)\r\n[Unload] ; edited elsewhere (a new line)\r\n"
                               "Saving writes this window's session over those changes. Save it?";
  EXPECT_EQ(FPrompts.Asked, (std::vector<std::string>{question, question}));
  EXPECT_TRUE(stayed);
  EXPECT_EQ(afterNo, edited);
  EXPECT_FALSE(backupAfterNo);
  const std::string saved = kxtest::ReadFile(session);
  EXPECT_EQ(TIniFile(session).ReadString("Unload", "ErrorsToAllow", "?"), "50") << saved;
  EXPECT_NE(saved.find("; edited elsewhere"), std::string::npos) << saved;
  EXPECT_EQ(kxtest::ReadFile(session + ".bak"), edited);
}

// Saved over a workbook, a text and another session, with Save Session and
// with Save && Make Batch File (whose Create Batch File writes the session
// again, with its logon), each save followed by two more of the same kind:
// every file that was there stays byte for byte "<file>.bak", as the
// question said.
TEST_F(OpenedSessionSaveRealInputTest, TheFileKeptAsTheBackupOutlivesTheSavesThatFollow) {
  const std::string target = FDir + "/items.csv";
  const std::string session = FDir + "/items.uld";
  kxtest::WriteFile(session,
                    "[Unload]\nConvertType=TableToSelectFile\nSourceStoreType=\nSourceType=Table\n"
                    "SourceTable=items\nDestType=Csv\nSourceSchema=" +
                        std::string(kSchema) + "\nDestFile=" + target +
                        "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\nDestHeader=0\n"
                        "LoadRowsType=All\nErrorsToAllow=50\nLogFile=\n");
  struct TOther {
    std::string File, Button, Bytes;
  };
  std::vector<TOther> others;
  for (const std::string button : {"btnSave", "btnBatch"}) {
    const std::string n = button == "btnSave" ? "1" : "2";
    const std::string workbook = FDir + "/book" + n + ".xlsx";
    std::string output;
    ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"import openpyxl,sys; b=openpyxl.Workbook(); "
                                 "b.active['A1']='kept'; b.save(sys.argv[1])\" '" +
                                     workbook + "'",
                                 &output),
              0)
        << output;
    kxtest::WriteFile(FDir + "/notes" + n + ".txt", "caf\xE9 au lait\r\nsecond line\n");
    kxtest::WriteFile(FDir + "/other" + n + ".uld",
                      "[SourceDB]\r\nHost=elsewhere.example\r\n\r\n[Unload]\r\nConvertType=TableToSelectFile\r\n"
                      "SourceTable=old\r\n");
    for (const std::string& file : {workbook, FDir + "/notes" + n + ".txt", FDir + "/other" + n + ".uld"})
      others.push_back({file, button, kxtest::ReadFile(file)});
  }
  RunProgram(
      [&](kxtest::TXRig& r) {
        if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", session)) return false;
        if (!kxtest::RunFromSummary(r, "run")) return false;
        for (const TOther& other : others) {
          const std::string label = ExtractFileName(other.File);
          const bool batch = other.Button == "btnBatch";
          if (!SaveOver(r, other.File, label, other.Button)) return false;
          if (batch && !MakeBatchFile(r, label)) return false;
          for (int i = 1; i <= 2; ++i) {
            const std::string again = label + " " + std::to_string(i);
            if (!SaveAgain(r, other.Button, again)) return false;
            if (batch && !MakeBatchFile(r, again)) return false;
          }
        }
        return kxtest::CloseWizard(r, "btnClose", "saved");
      },
      400);
  size_t replaceQuestions = 0;
  for (const std::string& asked : FPrompts.Asked) {
    EXPECT_EQ(asked.find("changed on disk"), std::string::npos) << asked;
    if (asked.find("Replace it with this session? The file is kept as \"") != std::string::npos) ++replaceQuestions;
  }
  EXPECT_EQ(replaceQuestions, others.size());
  EXPECT_EQ(FPrompts.Opened.size(), 9u);
  for (const TOther& other : others) {
    SCOPED_TRACE(other.File);
    EXPECT_EQ(kxtest::ReadFile(other.File + ".bak"), other.Bytes);
    const std::string saved = kxtest::ReadFile(other.File);
    EXPECT_EQ(TIniFile(other.File).ReadString("Unload", "SourceTable", "?"), "items") << saved;
    EXPECT_EQ(TIniFile(other.File).SectionExists("SourceDB"), other.Button == "btnBatch") << saved;
    EXPECT_EQ(saved.find("elsewhere"), std::string::npos) << saved;
  }
}

// Beside each new name stands a "<name>.bak" the user keeps. Save Session,
// and Save && Make Batch File with the password question answered Yes and
// No (Create Batch File writes the session just saved again, with its
// logon), leave it byte for byte and ask nothing more; a new name without
// one gains none. Then a session opened from a file beside the user's
// backup, changed and saved over its own file, asks first, No the default:
// No leaves both files as they were and the dialog open, Yes keeps the file
// as it stood as the backup.
TEST_F(OpenedSessionSaveRealInputTest, ABackupTheUserHadBesideTheNameStaysUnlessTheUserAgrees) {
  const std::string target = FDir + "/items.csv";
  const std::string session = FDir + "/items.uld";
  const std::string sessionBytes =
      "[Unload]\nConvertType=TableToSelectFile\nSourceStoreType=\nSourceType=Table\n"
      "SourceTable=items\nDestType=Csv\nSourceSchema=" +
      std::string(kSchema) + "\nDestFile=" + target +
      "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\nDestHeader=0\n"
      "LoadRowsType=All\nErrorsToAllow=50\nLogFile=\n";
  kxtest::WriteFile(session, sessionBytes);
  const std::string precious = "precious older backup\r\n";
  struct TSave {
    std::string File, Button;
    const char* Password;
  };
  const std::vector<TSave> saves = {
      {FDir + "/four1.uld", "btnSave", nullptr},
      {FDir + "/four2.uld", "btnBatch", "btnYes"},
      {FDir + "/four3.uld", "btnBatch", "btnNo"},
      {FDir + "/second.txt", "btnBatch", "btnNo"},
  };
  for (const TSave& save : saves)
    if (save.File.find("four") != std::string::npos) kxtest::WriteFile(save.File + ".bak", precious);
  kxtest::WriteFile(session + ".bak", precious);
  std::string afterNo, backupAfterNo;
  bool stayed = false;
  RunProgram(
      [&](kxtest::TXRig& r) {
        if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", session)) return false;
        if (!kxtest::RunFromSummary(r, "run")) return false;
        for (const TSave& save : saves) {
          const std::string label = ExtractFileName(save.File);
          if (!SaveNew(r, save.File, label, save.Button)) return false;
          if (save.Password && !MakeBatchFile(r, label, save.Password)) return false;
        }
        if (!kxtest::CloseWizard(r, "btnClose", "saved")) return false;

        // The session opened again, the header turned on, run, saved over its own file.
        if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", session)) return false;
        r.Click("btnBack");
        if (!r.WaitFor("the target page", [] { return PageCaption() == "Target"; })) return false;
        r.Click("chkHeader");
        if (!r.WaitFor("the header on",
                       [] { return WizardWindow()->CurrentPage()->findChild<QCheckBox*>("chkHeader")->isChecked(); }))
          return false;
        r.Click("btnNext");
        if (!r.WaitFor("the summary page", [] { return PageCaption() == "Summary"; })) return false;
        if (!kxtest::RunFromSummary(r, "run with the header")) return false;
        r.Click("btnSaveConfig");
        QPointer<QWidget> save = r.WaitForWidget("SessionSaveDlg");
        if (!save || !HoldsTheKeys(r, save)) return false;
        r.Shot("own file proposed");
        r.Key("Return");
        QPointer<QWidget> box = r.WaitForWidget("MessageBox");
        if (!box || !HoldsTheKeys(r, box)) return false;
        r.Shot("the user's backup: asked");
        r.Key("Return");
        if (!r.WaitFor("the question answered", [&] { return !box || !box->isVisible(); })) return false;
        afterNo = kxtest::ReadFile(session);
        backupAfterNo = kxtest::ReadFile(session + ".bak");
        stayed = r.OnGui([&] { return save && save->isVisible(); });
        r.Shot("after No");
        if (!stayed) return false;
        r.Click("btnSave");
        if (!Answer(r, "btnYes", "asked again: yes")) return false;
        if (!r.WaitFor("the dialog closed", [&] { return !save || !save->isVisible(); })) return false;
        return kxtest::CloseWizard(r, "btnClose", "saved over its own file");
      },
      300);
  for (const TSave& save : saves) {
    SCOPED_TRACE(save.File);
    if (save.File.find("four") != std::string::npos)
      EXPECT_EQ(kxtest::ReadFile(save.File + ".bak"), precious);
    else
      EXPECT_FALSE(std::filesystem::exists(save.File + ".bak"));
    EXPECT_EQ(TIniFile(save.File).ReadString("Unload", "SourceTable", "?"), "items");
    EXPECT_EQ(TIniFile(save.File).SectionExists("SourceDB"), save.Password != nullptr);
  }
  EXPECT_EQ(FPrompts.Opened.size(), 3u);
  // Only the password questions (of three batch files) and the two about the user's backup.
  const std::string backupQuestion = "\"" + session + ".bak\" was not made by this window's saves.\r\nSaving keeps \"" +
                                     session + "\" as it stands now as \"" + session +
                                     ".bak\", in that file's place. Save it?";
  std::vector<std::string> others;
  size_t passwordQuestions = 0;
  for (const std::string& asked : FPrompts.Asked) {
    if (asked.find("password") != std::string::npos)
      ++passwordQuestions;
    else if (asked.rfind("File ", 0) != 0)
      others.push_back(asked);
  }
  EXPECT_EQ(passwordQuestions, 3u);
  EXPECT_EQ(others, (std::vector<std::string>{backupQuestion, backupQuestion}));
  EXPECT_TRUE(stayed);
  EXPECT_EQ(afterNo, sessionBytes);
  EXPECT_EQ(backupAfterNo, precious);
  EXPECT_EQ(kxtest::ReadFile(session + ".bak"), sessionBytes);
  EXPECT_EQ(TIniFile(session).ReadString("Unload", "DestHeader", "?"), "-1");
}
