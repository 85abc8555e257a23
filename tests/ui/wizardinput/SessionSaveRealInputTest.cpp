// Saving the one-table CSV session of the demo database as a person does,
// with real clicks and keys under Xvfb: "daily orders" typed into "Save
// Session" lands as Documents/Kestrix/daily_orders.uld (HOME in the test's
// folder), Python's configparser reads its "Unload" keys in the session's
// order, and the batch file written from "Save && Make Batch File", run by
// /bin/sh, exports the same CSV bytes as the wizard's own run; so does a
// query session's, saved from a logon whose Database box was left empty;
// and so do sessions saved under names no session has (".txt", a workbook's
// ".xlsx", ".ULD"), from their batch files and from the command line.
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "database/UDBLogon.h"
#include "database/UDBLogonOption.h"
#include "database/UMysqlDBLogonOption.h"
#include "engine/UBatchFileCreator.h"
#include "engine/ULogonBatchFileCreator.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/UStringGrid.h"
#include "platform/rtl/IniFiles.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/wizardinput/RealInputWizardTest.h"
#include "ui/forms/dialogs/ULogonBatchFileCreateDlg.h"
#include "ui/forms/wizard/USessionManager.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

// The real dialogs, but the desktop's editor is not started: what it would
// have opened is kept.
class TRealPromptsNoDesktop : public TPromptHandler {
public:
  bool ShellOpen(const std::string& target) override {
    Opened.push_back(target);
    return true;
  }
  std::vector<std::string> Opened;
};

class SessionSaveRealInputTest : public kxtest::RealInputWizardTest {
protected:
  void SetUp() override {
    WizardDbTest::SetUp();
    if (IsSkipped()) return;
    for (const char* name : {"HOME", "XDG_DOCUMENTS_DIR"}) {
      const char* value = std::getenv(name);
      FSaved.emplace_back(name, value ? value : "");
    }
    FHome = FDir + "/home";
    setenv("HOME", FHome.c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
  }
  void TearDown() override {
    for (const auto& [name, value] : FSaved) setenv(name.c_str(), value.c_str(), 1);
    SetSessionSaveHandler(nullptr);
    SetShowBatchFileDialogProc(nullptr);
    SetPromptHandler(&FPrompts);
    WizardDbTest::TearDown();
  }
  // Sessions saved from the wizard go through the session manager, whose
  // batch files log on as the logon given (kept with its password) and start
  // the program built here.
  void SaveSessionsWithBatchFiles(TDBLogonOption* logon) {
    logon->SavePassword = true;
    FCreator.SetSourceLogonOption(logon);
    SetSessionSaveHandler(&FManager);
    SetShowBatchFileDialogProc([](TBatchOptions& options, const std::string& sessionFile) {
      options.ExeName = KX_KESTRIX_EXE;
      ShowLogonBatchFileDialog(options, sessionFile);
    });
  }
  std::string FHome;
  std::vector<std::pair<std::string, std::string>> FSaved;
  TLogonBatchFileCreator FCreator;
  TSessionManager FManager{&FCreator};
};

}  // namespace

TEST_F(SessionSaveRealInputTest, SavedSessionAndItsBatchFileExportTheSameCsv) {
  LoadDemoTables();
  if (HasFatalFailure()) return;
  TRealPromptsNoDesktop prompts;
  SetPromptHandler(&prompts);
  // The logon the user chose to keep with its password, for runs without a window.
  SaveSessionsWithBatchFiles(SourceDBObjectFactory->GetDBLogon()->GetLogonOption());

  const std::string target = FDir + "/daily orders.csv";
  const std::string session = FHome + "/Documents/Kestrix/daily_orders.uld";
  const std::string batch = FHome + "/Documents/Kestrix/daily_orders.sh";
  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("cbbSourceTable")) return;
            r.Click("cbbSourceTable");
            r.Type("orders");
            r.Key("Return");
            r.WaitFor("the rows of orders shown", [&] { return On<TStringGrid>(w, "grdData")->RowCount() > 1; });
            r.Click("btnNext");

            if (!TypeTarget(r, w, target)) return;
            r.Click("btnNext");
            if (!RunFromTheSummary(r, w, 30000)) return;
            r.Shot("run");

            // Save Session: two words, no folder, no extension.
            r.Click("btnSaveConfig");
            // Watched by a QPointer: the dialog is gone once it closes.
            QPointer<QWidget> save = r.WaitForWidget("SessionSaveDlg");
            if (!save) return;
            r.Click("edtSessionFile");
            r.Type("daily orders");
            r.WaitFor("the name typed",
                      [&] { return save->findChild<TFileNameEdit*>("edtSessionFile")->FileName() == "daily orders"; });
            r.Shot("save session");
            r.Click("btnBatch");

            // Create Batch File, preset from the saved session.
            // Watched by a QPointer: the dialog is gone once it closes.
            QPointer<QWidget> dialog = r.WaitForWidget("LogonBatchFileCreateDlg");
            if (!dialog) return;
            r.WaitFor("the batch file named after the session",
                      [&] { return dialog->findChild<TFileNameEdit*>("edtBatchFile")->FileName() == batch; });
            r.Shot("create batch file");
            r.Click("btnOK");
            QWidget* box = r.WaitForWidget("MessageBox");
            if (!box) return;
            r.Shot("created");
            const QPoint ok = r.OnGui([&] {
              auto* button = box->findChild<QWidget*>("btnOK");
              return button->mapTo(box, button->rect().center());
            });
            r.ClickAt("MessageBox", ok.x(), ok.y());
            r.WaitFor("the batch-file dialog closed", [&] { return !dialog || !dialog->isVisible(); });

            // Saved once more under another name, typed at once: the proposal
            // (the file's whole path) is selected, so the name replaces it.
            r.Click("btnSaveConfig");
            save = r.WaitForWidget("SessionSaveDlg");
            if (!save) return;
            auto* edit = save->findChild<TFileNameEdit*>("edtSessionFile");
            r.WaitFor("the proposal selected", [&] {
              return edit->hasFocus() && edit->FileName() == session && edit->selectedText() == edit->text();
            });
            r.Type("weekly orders");
            r.Shot("save session again");
            r.Key("Return");
            r.WaitFor("the dialog closed", [&] { return !save || !save->isVisible(); });

            // Saved and unchanged: Close asks nothing.
            r.Click("btnClose");
            r.WaitFor("the wizard closed", [&] { return !w.Host()->isVisible(); });
          },
          90);
  ASSERT_FALSE(w.Host()->isVisible());
  EXPECT_EQ(prompts.Opened, std::vector<std::string>{batch});
  EXPECT_TRUE(FileExists(FHome + "/Documents/Kestrix/weekly_orders.uld"));
  ASSERT_TRUE(FileExists(session));
  ASSERT_TRUE(FileExists(batch));
  ASSERT_TRUE(FileExists(target));

  // configparser reads the section; its keys in the session's order.
  std::string keys;
  const std::string read =
      "import configparser,sys; c=configparser.ConfigParser(interpolation=None); "
      "c.optionxform=str; c.read(sys.argv[1], encoding='utf-8'); print(' '.join(c['Unload']))";
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"" + read + "\" '" + session + "'", &keys), 0) << keys;
  EXPECT_EQ(keys,
            "ConvertType SourceType DestType SourceStoreType Columns SelectedColumnNames MapColumns SourceSchema "
            "ShowViews SourceTable DestFile Encoding DestDelimiter DestQuotedBy DestQuotedNumber DestHeader "
            "DestTrailing DestReplaceCRLF Fields LoadRowsType LoadRows SkipRows ErrorsToAllow LogFile\n")
      << kxtest::ReadFile(session);

  // The script, run by /bin/sh, writes the wizard's file again, byte for byte.
  const std::string wizardCsv = kxtest::ReadFile(target);
  std::filesystem::remove(target);
  std::string output;
  EXPECT_EQ(kxtest::RunCommand("/bin/sh '" + batch + "'", &output), 0) << output << kxtest::ReadFile(batch);
  ASSERT_TRUE(FileExists(target)) << output << kxtest::ReadFile(FHome + "/Documents/Kestrix/daily_orders.log");
  EXPECT_EQ(kxtest::ReadFile(target), wizardCsv);
  EXPECT_GT(wizardCsv.size(), 100u);
}

// The logon's Database box left empty: the logon went into the first
// database it found (here the test's schema), where the query runs. A query
// export saved with "Save && Make Batch File" names that database in the
// session file and in the batch-file dialog; the batch file, run by /bin/sh
// with a logon that names no database, writes the same rows as the wizard.
TEST_F(SessionSaveRealInputTest, QuerySessionsBatchFileRunsWhereTheWizardRanIt) {
  LoadDemoTables();
  if (HasFatalFailure()) return;
  TRealPromptsNoDesktop prompts;
  SetPromptHandler(&prompts);
  auto* logon = dynamic_cast<TMysqlDBLogonOption*>(SourceDBObjectFactory->GetDBLogon()->GetLogonOption());
  ASSERT_NE(logon, nullptr);
  logon->Database.clear();  // the box as the user left it
  ASSERT_EQ(SourceDBObjectFactory->GetConnection()->Database, FSchema);
  SaveSessionsWithBatchFiles(logon);

  const std::string target = FDir + "/customer totals.csv";
  const std::string session = FHome + "/Documents/Kestrix/customer_totals.ulq";
  const std::string batch = FHome + "/Documents/Kestrix/customer_totals.sh";
  std::string shownDatabase;
  auto wizard = NewWizard("QueryToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("edtSql")) return;
            r.Click("edtSql");
            r.Type(
                "select c.id, c.name, count(o.id) as orders from customers c left join orders o on "
                "o.customer_id = c.id group by c.id, c.name order by c.id");
            r.Click("btnGetFields");
            r.WaitFor("the query's rows shown", [&] { return On<TStringGrid>(w, "grdData")->RowCount() > 1; });
            r.Click("btnNext");
            if (!TypeTarget(r, w, target)) return;
            r.Click("btnNext");
            if (!RunFromTheSummary(r, w, 30000)) return;

            r.Click("btnSaveConfig");
            QPointer<QWidget> save = r.WaitForWidget("SessionSaveDlg");
            if (!save) return;
            r.Click("edtSessionFile");
            r.Type("customer totals");
            r.Click("btnBatch");

            QPointer<QWidget> dialog = r.WaitForWidget("LogonBatchFileCreateDlg");
            if (!dialog) return;
            r.WaitFor("the batch file named after the session",
                      [&] { return dialog->findChild<TFileNameEdit*>("edtBatchFile")->FileName() == batch; });
            shownDatabase = r.OnGui([&] { return dialog->findChild<QLabel*>("lblRunDatabase")->text().toStdString(); });
            r.Shot("create batch file");
            r.Click("btnOK");
            QWidget* box = r.WaitForWidget("MessageBox");
            if (!box) return;
            const QPoint ok = r.OnGui([&] {
              auto* button = box->findChild<QWidget*>("btnOK");
              return button->mapTo(box, button->rect().center());
            });
            r.ClickAt("MessageBox", ok.x(), ok.y());
            r.WaitFor("the batch-file dialog closed", [&] { return !dialog || !dialog->isVisible(); });
            r.Click("btnClose");
            r.WaitFor("the wizard closed", [&] { return !w.Host()->isVisible(); });
          },
          90);
  ASSERT_FALSE(w.Host()->isVisible());
  EXPECT_EQ(shownDatabase, "The session runs in the database \"" + FSchema + "\".");
  ASSERT_TRUE(FileExists(session));
  ASSERT_TRUE(FileExists(batch));
  ASSERT_TRUE(FileExists(target));
  // The session names the database; the logon it holds names none.
  EXPECT_EQ(TIniFile(session).ReadString("Unload", "SourceSchema", "?"), FSchema);
  EXPECT_EQ(TIniFile(session).ReadString("SourceDB", "Database", "?"), "");

  const std::string wizardCsv = kxtest::ReadFile(target);
  std::filesystem::remove(target);
  std::string output;
  EXPECT_EQ(kxtest::RunCommand("/bin/sh '" + batch + "'", &output), 0) << output << kxtest::ReadFile(batch);
  ASSERT_TRUE(FileExists(target)) << output << kxtest::ReadFile(FHome + "/Documents/Kestrix/customer_totals.log");
  EXPECT_EQ(kxtest::ReadFile(target), wizardCsv);
  EXPECT_GT(std::count(wizardCsv.begin(), wizardCsv.end(), '\n'), 5);
}

// A session saved with "Save && Make Batch File" under names that are no
// session's: a text's name, a workbook's (which it replaces after the
// question) and the session extension in capitals. Each batch file, run by
// /bin/sh, and the command line given the session file write the wizard's
// CSV byte for byte: the session's kind is told from its keys, as File >
// Open Session tells it.
TEST_F(SessionSaveRealInputTest, ASessionSavedUnderAnyNameRunsFromItsBatchFileAndTheCommandLine) {
  LoadDemoTables();
  if (HasFatalFailure()) return;
  TRealPromptsNoDesktop prompts;
  SetPromptHandler(&prompts);
  SaveSessionsWithBatchFiles(SourceDBObjectFactory->GetDBLogon()->GetLogonOption());

  const std::string target = FDir + "/orders.csv";
  const std::string workbook = FDir + "/victim.xlsx";
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"import openpyxl,sys; b=openpyxl.Workbook(); "
                               "b.active['A1']='kept'; b.save(sys.argv[1])\" '" +
                                   workbook + "'",
                               &output),
            0)
      << output;
  const std::vector<std::string> sessions = {FDir + "/second.txt", workbook, FDir + "/x.ULD"};
  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  // Clicks the button of the message box shown.
  const auto answer = [](kxtest::TXRig& r, const char* button) {
    QPointer<QWidget> box = r.WaitForWidget("MessageBox");
    if (!box) return false;
    const QPoint at = r.OnGui([&] {
      auto* b = box->findChild<QWidget*>(button);
      return b->mapTo(box, b->rect().center());
    });
    r.ClickAt("MessageBox", at.x(), at.y());
    return r.WaitFor("the message box closed", [&] { return !box || !box->isVisible(); });
  };
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("cbbSourceTable")) return;
            r.Click("cbbSourceTable");
            r.Type("orders");
            r.Key("Return");
            r.WaitFor("the rows of orders shown", [&] { return On<TStringGrid>(w, "grdData")->RowCount() > 1; });
            r.Click("btnNext");
            if (!TypeTarget(r, w, target)) return;
            r.Click("btnNext");
            if (!RunFromTheSummary(r, w, 30000)) return;
            for (const std::string& session : sessions) {
              const std::string label = ExtractFileName(session);
              r.Click("btnSaveConfig");
              QPointer<QWidget> save = r.WaitForWidget("SessionSaveDlg");
              if (!save) return;
              r.Click("edtSessionFile");
              r.Key("ctrl+a");
              r.Type(session);
              if (!r.WaitFor("the name typed",
                             [&] { return save->findChild<TFileNameEdit*>("edtSessionFile")->FileName() == session; }))
                return;
              r.Shot(label + ": save session");
              r.Click("btnBatch");
              if (session == workbook && !answer(r, "btnYes")) return;
              QPointer<QWidget> dialog = r.WaitForWidget("LogonBatchFileCreateDlg");
              if (!dialog) return;
              r.Shot(label + ": create batch file");
              r.Click("btnOK");
              if (!answer(r, "btnOK")) return;
              if (!r.WaitFor("the batch-file dialog closed", [&] { return !dialog || !dialog->isVisible(); })) return;
            }
            r.Click("btnClose");
            r.WaitFor("the wizard closed", [&] { return !w.Host()->isVisible(); });
          },
          120);
  ASSERT_FALSE(w.Host()->isVisible());
  ASSERT_TRUE(FileExists(target));
  const std::string wizardCsv = kxtest::ReadFile(target);
  EXPECT_GT(wizardCsv.size(), 100u);
  EXPECT_EQ(prompts.Opened.size(), sessions.size());
  for (const std::string& session : sessions) {
    SCOPED_TRACE(session);
    const std::string stem = ChangeFileExt(session, "");
    ASSERT_TRUE(FileExists(stem + ".sh"));
    EXPECT_EQ(TIniFile(session).ReadString("Unload", "ConvertType", "?"), "TableToSelectFile");
    std::filesystem::remove(target);
    EXPECT_EQ(kxtest::RunCommand("/bin/sh '" + stem + ".sh'", &output), 0) << output << kxtest::ReadFile(stem + ".log");
    EXPECT_EQ(FileExists(target) ? kxtest::ReadFile(target) : "(none)", wizardCsv);
    std::filesystem::remove(target);
    EXPECT_EQ(kxtest::RunCommand("env -u DISPLAY '" + std::string(KX_KESTRIX_EXE) + "' 'session=" + session +
                                     "' 'logfile=" + stem + ".cmdline.log'",
                                 &output),
              0)
        << output << kxtest::ReadFile(stem + ".cmdline.log");
    EXPECT_EQ(FileExists(target) ? kxtest::ReadFile(target) : "(none)", wizardCsv);
  }
  EXPECT_EQ(kxtest::ReadFile(workbook + ".bak").rfind("PK", 0), 0u);
}

// A logon through the SSH tunnel that saves the database's password but not
// the tunnel's: "Create Batch File" says the SSH password is left out, asks
// whether to save it, and Yes writes both into the session file, so the batch
// file, run by /bin/sh, logs on through the gateway and exports.
TEST_F(SessionSaveRealInputTest, ATunnelLogonsBatchFileSavesTheSshPasswordOnYes) {
  const char* sshHost = std::getenv("KESTRIX_TEST_SSH_HOST");
  const char* sshPort = std::getenv("KESTRIX_TEST_SSH_PORT");
  const char* sshUser = std::getenv("KESTRIX_TEST_SSH_USER");
  const char* sshPassword = std::getenv("KESTRIX_TEST_SSH_PASSWORD");
  if (!sshHost || !sshPort || !sshUser || !sshPassword) GTEST_SKIP() << "KESTRIX_TEST_SSH_* not set";
  LoadDemoTables();
  if (HasFatalFailure()) return;
  TRealPromptsNoDesktop prompts;
  SetPromptHandler(&prompts);
  TDBLogonOption* logon = SourceDBObjectFactory->GetDBLogon()->GetLogonOption();
  SaveSessionsWithBatchFiles(logon);  // the database's password saved
  logon->UseSSH = true;
  logon->SSHOption->SSHHost = sshHost;
  logon->SSHOption->SSHPort = std::atoi(sshPort);
  logon->SSHOption->SSHUserName = sshUser;
  logon->SSHOption->SSHPassword = sshPassword;
  logon->SSHOption->SSHSavePassword = false;
  // The gateway's key as the user's OpenSSH knows it.
  std::filesystem::create_directories(FHome + "/.ssh");
  std::string keys;
  ASSERT_EQ(0, kxtest::RunCommand(std::string("ssh-keyscan -p ") + sshPort + " -t ed25519 " + sshHost + " 2>/dev/null",
                                  &keys));
  kxtest::WriteFile(FHome + "/.ssh/known_hosts", keys);

  const std::string target = FDir + "/tunnel.csv";
  const std::string session = FDir + "/tunnel.ulq";
  kxtest::WriteFile(session,
                    "[Unload]\r\nConvertType=QueryToSelectFile\r\nSourceType=Query\r\nDestType=Csv\r\nSourceSchema=" +
                        FSchema + "\r\nSql=SELECT COUNT(*) AS n FROM orders\r\nDestFile=" + target +
                        "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestHeader=-1\r\nLoadRowsType=All\r\n");
  std::string notice, question, batch;
  kxtest::TXRig rig;
  rig.Run([&] { FCreator.ExecuteForSession(session); },
          [&](kxtest::TXRig& r) {
            QPointer<QWidget> dialog = r.WaitForWidget("LogonBatchFileCreateDlg");
            if (!dialog) return;
            r.WaitFor("the batch file named after the session",
                      [&] { return !dialog->findChild<TFileNameEdit*>("edtBatchFile")->FileName().empty(); });
            batch = r.OnGui([&] { return dialog->findChild<TFileNameEdit*>("edtBatchFile")->FileName(); });
            notice = r.OnGui([&] {
              auto* label = dialog->findChild<QLabel*>("lblPasswordNotice");
              return label->isVisible() ? label->text().toStdString() : std::string();
            });
            r.Shot("create batch file for a tunnel");
            r.Click("btnOK");
            QPointer<QWidget> box = r.WaitForWidget("MessageBox");
            if (!box) return;
            question = r.OnGui([&] {
              std::string text;
              for (auto* label : box->findChildren<QLabel*>()) text += label->text().toStdString();
              return text;
            });
            r.Shot("save the SSH password");
            const QPoint yes = r.OnGui([&] {
              auto* button = box->findChild<QWidget*>("btnYes");
              return button->mapTo(box, button->rect().center());
            });
            r.ClickAt("MessageBox", yes.x(), yes.y());
            r.WaitFor("the question answered", [&] { return !box || !box->isVisible(); });
            QWidget* created = r.WaitForWidget("MessageBox");
            if (!created) return;
            const QPoint ok = r.OnGui([&] {
              auto* button = created->findChild<QWidget*>("btnOK");
              return button->mapTo(created, button->rect().center());
            });
            r.ClickAt("MessageBox", ok.x(), ok.y());
            r.WaitFor("the batch-file dialog closed", [&] { return !dialog || !dialog->isVisible(); });
          },
          60);
  const std::string sshNotice =
      "The SSH password of the logon is not saved: the batch file's run will log on to the SSH server without a "
      "password.";
  EXPECT_EQ(notice, sshNotice);
  EXPECT_NE(question.find("Save the SSH password with the logon in the session file?"), std::string::npos) << question;
  ASSERT_TRUE(FileExists(batch)) << batch;
  EXPECT_NE(TIniFile(session).ReadString("SourceDB", "SSHPassword", ""), "");
  EXPECT_EQ(kxtest::ReadFile(session).find(sshPassword), std::string::npos);
  EXPECT_FALSE(logon->SSHOption->SSHSavePassword);

  std::string output;
  EXPECT_EQ(kxtest::RunCommand("/bin/sh '" + batch + "'", &output), 0) << output << kxtest::ReadFile(batch);
  const std::string count = SourceDBObjectFactory->GetConnection()->QueryFirstValue("select count(*) from orders");
  EXPECT_NE(kxtest::ReadFile(target).find("\n" + count), std::string::npos) << output;
}
