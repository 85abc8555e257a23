// The windows' main paths with real input under Xvfb: real clicks through the
// X server (xdotool), real modal loops, a window closed as a window manager
// closes it. A modal dialog here blocks input to every other window, which
// offscreen events slip past.
//
// This file is the example of a real-input test: start the X server and the
// application once per process (SetUpTestSuite), then let TXRig::Run play
// the user on its own thread while the GUI thread runs the window as the
// program does. On a failure the screenshots of every step are kept under
// <build>/gui-shots/<suite>.<test>/.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QThread>

#include "foundation/URegUtil.h"
#include "foundation/forms/UNotifyUpdateDlg.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/LeaksIgnored.h"
#include "tests/support/WebServiceTest.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "ui/UKestrix.h"
#include "ui/forms/dialogs/UFileViewerForm.h"
#include "ui/forms/dialogs/USelectDestFileTypeDlg.h"
#include "ui/forms/dialogs/UTextViewerForm.h"

namespace {

class RealInputTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kxtest::StartXvfb());
    UiTestApp();
  }
};

}  // namespace

TEST_F(RealInputTest, SelectConvertTypeTakesRealClicksWhileOtherWindowsWait) {
  // A window behind the dialog: while the dialog is modal, its button takes no click.
  QWidget behind;
  behind.setWindowTitle("Behind");
  auto* other = new QPushButton("Other", &behind);
  other->setObjectName("btnOther");
  int otherClicks = 0;
  QObject::connect(other, &QPushButton::clicked, [&] { ++otherClicks; });
  behind.setGeometry(20, 20, 200, 100);
  behind.show();

  TSelectDestFileTypeDlg dialog;
  int result = 0;
  kxtest::TXRig rig;
  rig.Run([&] { result = ExecModal(dialog); },
          [&](kxtest::TXRig& r) {
            r.WaitForWidget("SelectDestFileTypeDlg");
            r.Click("btnOther");
            r.Click("rgTargetFormat_6");  // "JSON"
            r.WaitFor("JSON chosen", [&] { return dialog.GetDestType() == "Json"; });
            r.Click("btnNext");
          });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_TRUE(dialog.Accepted);
  EXPECT_EQ(dialog.GetDestType(), "Json");
  EXPECT_EQ(otherClicks, 0);
}

TEST_F(RealInputTest, ExceptionReportIsSentOnARealClick) {
  kxtest::TTestWebService service;
  service.SetReply("report_exception.php", "<h2>Known problem</h2><p>Fixed in 4.1.</p>");
  RegWriteString("Software\\Quorvell\\Kestrix", "NotNotifyUpdate", "-1");
  static char arg0[] = "Kestrix";
  static char* argv[] = {arg0, nullptr};
  SetCommandLine(1, argv);
  InstallWindowedProgram();
  SetMainFormCreator([] {
    auto form = std::make_unique<QMainWindow>();
    form->setObjectName("MainForm");
    form->setWindowTitle("Kestrix");
    auto* button = new QPushButton("Raise an error", form.get());
    button->setObjectName("btnFail");
    QObject::connect(button, &QPushButton::clicked, [] { throw Exception("Raised on purpose by the test"); });
    form->setCentralWidget(button);
    form->setGeometry(100, 100, 400, 200);
    return std::unique_ptr<QWidget>(std::move(form));
  });

  int code = -1;
  std::string page;
  kxtest::TXRig rig;
  // The exception passes through Qt's event delivery, whose frames keep
  // guards of the window (made when it was shown) that are never released.
  kxtest::TLeaksIgnored qtFrames;
  rig.Run([&] { code = TKestrix::Instance()->Run(); },
          [&](kxtest::TXRig& r) {
            r.Click("btnFail");
            r.WaitForWidget("ExceptionReportDlg");
            r.Shot("report");
            r.Click("OKBtn");  // "Send Report"
            r.WaitForWidget("WebBrowser");
            page = r.OnGui([] {
              return QApplication::activeModalWidget()
                  ->findChild<QWidget*>("WebBrowser")
                  ->property("plainText")
                  .toString()
                  .toStdString();
            });
            r.OnGui([] { QApplication::activeModalWidget()->close(); });
            r.WaitFor("the answer closed", [] { return QApplication::activeModalWidget() == nullptr; });
            r.OnGui([] {
              for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "MainForm") w->close();
            });
          });
  SetMainFormCreator(nullptr);
  TKestrix::FreeInstance();

  EXPECT_EQ(code, 0);
  EXPECT_NE(page.find("Fixed in 4.1."), std::string::npos) << page;
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Path, "/kestrix/report_exception.php");
  EXPECT_EQ(requests[0].Part("msg"), "Raised on purpose by the test");
  // The screenshot of the window where it happened, as a JPEG.
  EXPECT_EQ(requests[0].Part("screenshot").substr(0, 2), "\xFF\xD8");
  EXPECT_GT(requests[0].Part("screenshot").size(), 1000u);
}

TEST_F(RealInputTest, KestrixWithoutParametersAsksForTheLogonAndEndsWhenClosed) {
  // The program's first start runs the update check: against the stand-in service only.
  kxtest::TTestWebService service;
  service.SetReply("versioncheck.php", "4.0");
  kxtest::TProcess kestrix({KX_KESTRIX_EXE}, {{"DISPLAY", kxtest::XDisplayName()}, {"QT_QPA_PLATFORM", "xcb"}});
  kxtest::TXRig rig;
  // The main window shows, then its logon dialog; closing the dialog leaves it logged off.
  const unsigned long logon = rig.WaitForWindow("Logon - Kestrix");
  ASSERT_NE(logon, 0u);
  const unsigned long window = rig.WaitForWindow("Kestrix");
  ASSERT_NE(window, 0u);
  rig.Shot("Kestrix started");
  rig.CloseWindow(logon);
  for (int i = 0; i < 200 && service.Requests().empty(); ++i) QThread::msleep(50);
  rig.CloseWindow(window);
  EXPECT_EQ(kestrix.Wait(15000), 0);
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Path, "/kestrix/versioncheck.php");
}

TEST_F(RealInputTest, MainWindowMenusRunTheUpdateCheckAndTheAboutBox) {
  kxtest::TTestWebService service;
  service.SetReply("versioncheck.php", "4.2");
  static char arg0[] = "Kestrix";
  static char* argv[] = {arg0, nullptr};
  SetCommandLine(1, argv);
  RegWriteString("Software\\Quorvell\\Kestrix", "NotNotifyUpdate", "-1");  // no check at start
  InstallWindowedProgram();
  SetMainFormCreator(nullptr);  // the program's main window
  int code = -1;
  std::string header, product;
  bool storedShown = false;
  kxtest::TXRig rig;
  rig.Run([&] { code = TKestrix::Instance()->Run(); },
          [&](kxtest::TXRig& r) {
            // The logon comes first; Escape leaves the window logged off.
            if (!r.WaitForWidget("MysqlLogonForm")) return;
            r.Key("Escape");
            r.WaitFor("the logon closed", [] { return QApplication::activeModalWidget() == nullptr; });
            r.ChooseMenu("MainMenu", {"Help", "Check Update"});
            QWidget* dialog = r.WaitForWidget("NotifyUpdateDlg");
            if (!dialog) return;
            header = r.OnGui([&] { return dialog->findChild<QLabel*>("lblHeader")->text().toStdString(); });
            // The box shows the choice stored ("-1"); a click takes it back.
            storedShown = r.OnGui([&] { return dialog->findChild<QCheckBox*>("chkNotShow")->isChecked(); });
            r.Click("chkNotShow");
            r.Click("btnClose");
            r.WaitFor("the update dialog closed", [] { return QApplication::activeModalWidget() == nullptr; });
            r.ChooseMenu("MainMenu", {"Help", "About Kestrix"});
            QWidget* about = r.WaitForWidget("AboutBox");
            if (!about) return;
            product = r.OnGui([&] { return about->findChild<QLabel*>("ProductName")->text().toStdString(); });
            r.Click("OKButton");
            r.WaitFor("the About box closed", [] { return QApplication::activeModalWidget() == nullptr; });
            r.ChooseMenu("MainMenu", {"File", "Exit"});
          });
  TKestrix::FreeInstance();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(header, "Updates are available for Kestrix, version 4.2");
  EXPECT_TRUE(storedShown);
  EXPECT_EQ(RegReadString("Software\\Quorvell\\Kestrix", "NotNotifyUpdate"), "0");
  EXPECT_EQ(product.rfind("Kestrix (", 0), 0u) << product;
}

// The two viewers close on Escape, also while their editor has the keys.
TEST_F(RealInputTest, FileViewerShowsTheFileAndCopiesItWithRealKeys) {
  const std::string file = kxtest::NewTempDir() + "/orders.json";
  kxtest::WriteFile(file, "[{\"id\": 1, \"name\": \"caf\xC3\xA9\"}]\n");
  kxtest::TXRig rig;
  std::string copied;
  bool closed = false;
  rig.Run([&] { TFileViewerForm::ShowFile(file); },
          [&](kxtest::TXRig& r) {
            r.Click("edtFileContent");
            r.Key("ctrl+a");
            r.Key("ctrl+c");
            copied = r.Clipboard();
            r.Key("Escape");
            closed = r.WaitFor("the file viewer closed", [] { return QApplication::activeModalWidget() == nullptr; });
          });
  EXPECT_EQ(copied, "[{\"id\": 1, \"name\": \"caf\xC3\xA9\"}]\n");
  EXPECT_TRUE(closed);

  TTextViewerForm viewer;
  rig.Run([&] { viewer.ShowText("a long text"); },
          [&](kxtest::TXRig& r) {
            r.WaitForWidget("memLog");
            r.Key("Escape");  // no click first: the viewer has the keys when it opens
            closed = r.WaitFor("the text viewer closed", [] { return QApplication::activeModalWidget() == nullptr; });
          });
  EXPECT_TRUE(closed);
}

// The seams' real dialogs, which every window's prompts come to.
TEST_F(RealInputTest, RealPromptsAnswerClicksAndKeys) {
  int answer = 0;
  kxtest::TXRig rig;
  rig.Run([&] { answer = MessageDlg("Delete the task?", mtConfirmation, mbYes | mbNo); },
          [](kxtest::TXRig& r) { r.Click("btnNo"); });
  EXPECT_EQ(answer, mrNo);

  // A box that names its default button: Return presses it, not OK.
  rig.Run([&] { answer = MessageDlg("Drop table orders?", mtConfirmation, mbOK | mbCancel, mbCancel); },
          [](kxtest::TXRig& r) {
            r.WaitForWidget("MessageBox");
            r.Key("Return");
          });
  EXPECT_EQ(answer, mrCancel);

  std::string value = "old";
  bool ok = false;
  rig.Run([&] { ok = InputQuery("Set Value", "Enter value for \"t\"", value); },
          [](kxtest::TXRig& r) {
            r.WaitForWidget("InputQuery");
            r.Key("ctrl+a");
            r.Type("orders");
            r.Key("Return");
          });
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, "orders");
}

// The help pages stand beside the built program, every page parses, and
// every link between them (and every "#part" of one) leads somewhere.
TEST_F(RealInputTest, HelpPagesStandBesideTheProgramAndHangTogether) {
  const std::string help = ExtractFilePath(KX_KESTRIX_EXE) + "help";
  for (const char* page : {"index.html", "mysql_logon.html", "windows.html", "exports.html", "formats.html",
                           "sessions.html", "commandline.html", "scheduling.html"})
    EXPECT_TRUE(FileExists(help + "/" + page)) << page;
  const std::string check = kxtest::NewTempDir() + "/links.py";
  kxtest::WriteFile(check,
                    "import sys, os, html.parser\n"
                    "folder = sys.argv[1]\n"
                    "pages, links = {}, []\n"
                    "class P(html.parser.HTMLParser):\n"
                    "  def __init__(s, name):\n"
                    "    super().__init__(); s.name = name; s.ids = set(); s.title = False\n"
                    "  def handle_starttag(s, tag, attrs):\n"
                    "    a = dict(attrs)\n"
                    "    if 'id' in a: s.ids.add(a['id'])\n"
                    "    if tag == 'a' and 'href' in a: links.append((s.name, a['href']))\n"
                    "    if tag == 'title': s.title = True\n"
                    "for name in sorted(os.listdir(folder)):\n"
                    "  if name.endswith('.html'):\n"
                    "    p = P(name); p.feed(open(os.path.join(folder, name), encoding='utf-8').read()); p.close()\n"
                    "    if not p.title: print(name, 'has no title')\n"
                    "    pages[name] = p.ids\n"
                    "for name, href in links:\n"
                    "  page, _, part = href.partition('#')\n"
                    "  page = page or name\n"
                    "  if page not in pages: print(name, 'links to a missing page', href)\n"
                    "  elif part and part not in pages[page]: print(name, 'links to a missing part', href)\n"
                    "print(len(pages), 'pages', len(links), 'links')\n");
  std::string output;
  EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + check + "' '" + help + "'", &output), 0) << output;
  EXPECT_EQ(output.rfind("8 pages ", 0), 0u) << output;
  EXPECT_EQ(output.find("missing"), std::string::npos) << output;
  EXPECT_EQ(output.find("no title"), std::string::npos) << output;
}

// Help > Content of the program itself, by its key (F1): the desktop's
// opener (here one that keeps what it was given) gets the installed index page.
TEST_F(RealInputTest, F1OpensTheInstalledHelpWithTheDesktop) {
  const std::string dir = kxtest::NewTempDir("opener");
  const std::string opened = dir + "/opened.txt";
  kxtest::WriteFile(dir + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n");
  ::chmod((dir + "/xdg-open").c_str(), 0755);
  RegWriteString("Software\\Quorvell\\Kestrix", "NotNotifyUpdate", "-1");
  kxtest::TProcess kestrix(
      {KX_KESTRIX_EXE},
      {{"DISPLAY", kxtest::XDisplayName()}, {"QT_QPA_PLATFORM", "xcb"}, {"PATH", dir + ":" + std::getenv("PATH")}});
  kxtest::TXRig rig;
  const unsigned long logon = rig.WaitForWindow("Logon - Kestrix");
  ASSERT_NE(logon, 0u);
  const unsigned long window = rig.WaitForWindow("Kestrix");
  ASSERT_NE(window, 0u);
  rig.CloseWindow(logon);
  kxtest::TXRig::Command("xdotool windowfocus --sync " + std::to_string(window));
  rig.Key("F1");
  for (int i = 0; i < 100 && !FileExists(opened); ++i) QThread::msleep(50);
  rig.Shot("help opened");
  rig.CloseWindow(window);
  EXPECT_EQ(kestrix.Wait(15000), 0);
  const std::string page = ExtractFilePath(KX_KESTRIX_EXE) + "help/index.html";
  ASSERT_TRUE(FileExists(opened));
  EXPECT_EQ(kxtest::ReadFile(opened), page);
}
