// The windowed program as the executable runs it (TApp::Run without
// parameters): the main window and its event loop, an exception escaping an
// event handler reported and survived, the exception log, and the password
// filter of the report.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "foundation/UFileUtil.h"
#include "foundation/URegUtil.h"
#include "foundation/forms/UExceptionReportDlg.h"
#include "foundation/forms/UNotifyUpdateDlg.h"
#include "tests/support/LeaksIgnored.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/UKestrix.h"

namespace {

class WindowedProgramTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { UiTestApp(); }
  void SetUp() override {
    static char arg0[] = "Kestrix";
    static char* argv[] = {arg0, nullptr};
    SetCommandLine(1, argv);  // no parameters: the windowed run
    // No update check reaches out of this test.
    RegWriteString("Software\\Quorvell\\Kestrix", "NotNotifyUpdate", "-1");
    InstallWindowedProgram();
  }
  void TearDown() override {
    TNotifyUpdateDlg::WaitForChecks();
    SetMainFormCreator(nullptr);
    TKestrix::FreeInstance();
  }
};

}  // namespace

TEST_F(WindowedProgramTest, AnExceptionInAnEventHandlerIsReportedAndTheLoopGoesOn) {
  SetMainFormCreator([] {
    auto form = std::make_unique<QMainWindow>();
    form->setObjectName("MainForm");
    auto* button = new QPushButton("Fail", form.get());
    button->setObjectName("btnFail");
    QObject::connect(button, &QPushButton::clicked, [] { throw Exception("Boom in a handler"); });
    form->setCentralWidget(button);
    return std::unique_ptr<QWidget>(std::move(form));
  });
  kxtest::TScriptedPrompts prompts;
  std::string headline;
  prompts.OnModal([&](QDialog& d) {
    headline = kxtest::Find<QLabel>(&d, "lblMessage")->text().toStdString();
    kxtest::Click(&d, "CancelBtn");
    return d.result();
  });
  bool loopWentOn = false;
  QTimer::singleShot(0, [] {
    kxtest::TLeaksIgnored qtFrames;  // the exception passes through Qt's event delivery
    kxtest::Click(QApplication::topLevelWidgets().value(0)->window(), "btnFail");
  });
  QTimer::singleShot(100, [&] {
    loopWentOn = true;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "MainForm") w->close();
  });

  EXPECT_EQ(TKestrix::Instance()->Run(), 0);
  EXPECT_TRUE(TApp::IsGUI());
  // The exception log is named after the executable (here the test's).
  EXPECT_EQ(headline, "Boom in a handler");
  EXPECT_TRUE(loopWentOn);
  EXPECT_EQ(prompts.Log(), (std::vector<std::string>{"Modal: ExceptionReportDlg"}));
  EXPECT_NE(kxtest::ReadFile(GetExceptionLogFile(TKestrix::Instance()->AppName())).find("Boom in a handler"),
            std::string::npos);
}

TEST_F(WindowedProgramTest, TheMainWindowRunsAndAsksForTheLogonFirst) {
  kxtest::TScriptedPrompts prompts;  // the logon is cancelled
  std::string caption;
  std::vector<std::string> saveNotes;
  prompts.OnModal([&](QDialog& d) {
    for (const char* box : {"chkSavePassword", "chkSSHSavePassword"})
      saveNotes.push_back(kxtest::Find<QCheckBox>(&d, box)->toolTip().toStdString());
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "MainForm") {
          caption = w->windowTitle().toStdString();
          w->close();
        }
    });
    return d.result();
  });
  EXPECT_EQ(TKestrix::Instance()->Run(), 0);
  EXPECT_EQ(prompts.Log(), (std::vector<std::string>{"Modal: MysqlLogonForm"}));
  EXPECT_EQ(caption, "Kestrix");
  // A saved password is called what it is: an obfuscation that only the file's mode protects.
  ASSERT_EQ(saveNotes.size(), 2u);
  for (const std::string& note : saveNotes) {
    EXPECT_NE(note.find("obfuscated form that anyone who can read the file can undo: it is not encrypted"),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("permissions protect it"), std::string::npos) << note;
  }
}

TEST_F(WindowedProgramTest, TheReportLogHoldsNoPassword) {
  const std::string log =
      "mysql_password=Secret1\r\n"
      "Password = Secret2\r\n"
      "CREATE USER 'u'@'%' IDENTIFIED BY 'Secret3';\r\n"
      "SET PASSWORD FOR 'u' = PASSWORD('Secret4');\r\n"
      "Logon mysql://root:Secret5@db.example:3306/shop\r\n";
  const std::string filtered = FilterReportText(log);
  for (const char* secret : {"Secret1", "Secret2", "Secret3", "Secret4", "Secret5"})
    EXPECT_EQ(filtered.find(secret), std::string::npos) << secret << " in\n" << filtered;
  EXPECT_NE(filtered.find("mysql_password="), std::string::npos);
  EXPECT_NE(filtered.find("root:"), std::string::npos);
}
