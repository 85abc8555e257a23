// The exception report against a stand-in web service on 127.0.0.1 (HTTPS,
// a certificate made at test time and trusted through the settings): the
// headline rules, the fields posted and their order, the screenshot as a JPEG
// part, the log's filter and its clearing, a failed send, and the answer page
// that loads nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBrowser>

#include "foundation/UDebugHelper.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/URegUtil.h"
#include "foundation/forms/UExceptionReportDlg.h"
#include "foundation/forms/UWebBrowserForm.h"
#include "platform/rtl/StrUtils.h"
#include "tests/support/GuiTest.h"
#include "tests/support/WebServiceTest.h"

namespace {

class ExceptionReportTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { kxtest::GuiApp(); }
  void SetUp() override {
    TDebugHelper::Clear();
    // The filter replaces every "secret" with six asterisks, and the checks below expect the
    // masked form in both the shown log and the posted log part, with the raw word in neither.
    SetReportTextFilter([](const std::string& s) { return ReplaceAll(s, "secret", "******"); });
  }
  // Passing nullptr drops the filter again, so text outside this suite is not masked.
  void TearDown() override { SetReportTextFilter(nullptr); }
};

// Returns the named label's text, or an empty string when no such QLabel is found, so a missing
// label fails the comparison instead of dereferencing null.
std::string LabelText(QWidget* root, const std::string& name) {
  auto* label = kxtest::Find<QLabel>(root, name);
  return label ? label->text().toStdString() : "";
}

}  // namespace

// Headline keeps "Assertion failure" when a message starts with it, turns an access violation into
// "Memory Error" and a message naming UniDAC at either end into "Database Error", and leaves any
// other message as it is, including one with "assertion failure" later in it.
TEST_F(ExceptionReportTest, Headlines) {
  struct {
    const char* message;
    const char* headline;
  } cases[] = {
      {"Assertion failure (x.cpp, line 3)", "Assertion failure"},
      {"Access violation at address 00401000", "Memory Error"},
      {"UniDAC: lost connection", "Database Error"},
      {"Lost connection (UniDAC)", "Database Error"},
      {"Some assertion failure", "Some assertion failure"},
      {"Disk full", "Disk full"},
  };
  // The message is streamed after each check so a failure names its case.
  for (const auto& c : cases) EXPECT_EQ(TExceptionReportDlg::Headline(c.message), c.headline) << c.message;
}

TEST_F(ExceptionReportTest, SendsTheFieldsInOrderWithScreenshotAndFilteredLog) {
  kxtest::TTestWebService service;
  service.SetReply("report_exception.php", "<p>Thanks, see the solution</p>");
  // Logged before the dialog is made, so both its log view and the posted log part hold this line
  // for the filter checks.
  TLog::Global()->Debug("mysql_password=secret");

  // A screenshot of a window on the screen, as the report takes it.
  QWidget window;
  window.resize(200, 120);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const std::string shot = kxtest::NewTempDir() + "/screenshot.jpg";
  const QRect frame = window.frameGeometry();
  // right() and bottom() of a QRect are the last pixel inside it, so the +1 passes the edges just
  // past the frame.
  ASSERT_TRUE(CaptureScreen(frame.left(), frame.top(), frame.right() + 1, frame.bottom() + 1, shot));
  EXPECT_EQ(kxtest::ReadFile(shot).substr(0, 2), "\xFF\xD8");

  TExceptionReportDlg dialog;
  dialog.SetMessage("Access violation at address 00401000");
  // A non-empty screenshot path leaves the screenshot box ticked; the test with an empty path
  // finds it unticked.
  dialog.SetScreenshot(shot);
  EXPECT_EQ(LabelText(&dialog, "lblMessage"), "Memory Error");
  EXPECT_EQ(LabelText(&dialog, "lblNotify"), "Report error and search the solution");
  EXPECT_TRUE(kxtest::Find<QCheckBox>(&dialog, "chkScreenshot")->isChecked());
  // The log view shows the debug log already passed through the report filter.
  const std::string shown = kxtest::Find<QPlainTextEdit>(&dialog, "memLog")->toPlainText().toStdString();
  EXPECT_NE(shown.find("mysql_password=******"), std::string::npos);
  EXPECT_EQ(shown.find("secret"), std::string::npos);

  // With scripted prompts any message box raised by the send lands in prompts.Log(), so an empty
  // log means the send met no error.
  kxtest::TScriptedPrompts prompts;
  dialog.show();
  // The checks that follow expect the send to have finished and its reply to be stored by the time
  // the click returns.
  kxtest::Click(&dialog, "OKBtn");
  EXPECT_TRUE(prompts.Log().empty());
  EXPECT_EQ(dialog.Answer(), "<p>Thanks, see the solution</p>");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Sending the log clears it.
  EXPECT_EQ(TDebugHelper::GetLog().find("mysql_password"), std::string::npos);

  const auto requests = service.Requests();
  // Exactly one request: the report is posted once and nothing else is fetched.
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Path, "/kestrix/report_exception.php");
  // The order of parts is fixed; screenshot and log come after msg, and the next test shows both
  // are left out when their boxes are unticked.
  EXPECT_EQ(r.PartNames(), (std::vector<std::string>{"app_name", "os_version", "app_version", "access_version",
                                                     "excel_version", "info", "msg", "screenshot", "log"}));
  EXPECT_EQ(r.Part("app_name"), "Kestrix");
  EXPECT_EQ(r.Part("msg"), "Access violation at address 00401000");
  // The info part begins with the exception line, then CR LF twice, then the system info.
  EXPECT_TRUE(StartsStr("Exception: Access violation at address 00401000\r\n\r\nSystem Info: ", r.Part("info")));
  EXPECT_EQ(r.Part("access_version"), " (x86)");  // no Access on this machine
  // Only the version number and the opening bracket are checked; what follows is left free.
  EXPECT_NE(r.Part("app_version").find("4.0.1.0 ("), std::string::npos);
  EXPECT_NE(r.Part("log").find("mysql_password=******"), std::string::npos);
  EXPECT_EQ(r.Part("log").find("secret"), std::string::npos);
  // Every part but the screenshot must be UTF-8 plain text sent as 8bit; the screenshot keeps its
  // file name and the exact bytes of the file.
  for (const auto& part : r.Parts) {
    SCOPED_TRACE(part.Name);
    if (part.Name == "screenshot") {
      EXPECT_EQ(part.ContentType, "mime/jpeg");
      EXPECT_EQ(part.FileName, "screenshot.jpg");
      EXPECT_EQ(part.Data, kxtest::ReadFile(shot));
    } else {
      EXPECT_EQ(part.ContentType, "text/plain; charset=\"UTF-8\"");
      EXPECT_EQ(part.TransferEncoding, "8bit");
    }
  }
}

TEST_F(ExceptionReportTest, UncheckedBoxesSendNeitherScreenshotNorLog) {
  kxtest::TTestWebService service;
  service.SetReply("report_exception.php", "");
  TLog::Global()->Debug("kept in the log");
  TExceptionReportDlg dialog;
  dialog.SetMessage("Disk full");
  // An empty path leaves the screenshot box unticked, so no screenshot part is sent.
  dialog.SetScreenshot("");
  EXPECT_FALSE(kxtest::Find<QCheckBox>(&dialog, "chkScreenshot")->isChecked());
  // With the log box unticked the log part is left out and the debug log is not cleared, as the
  // check on "kept in the log" shows.
  kxtest::Find<QCheckBox>(&dialog, "chkLog")->setChecked(false);
  // Send returns true for a delivered report even when the service answers with an empty page.
  EXPECT_TRUE(dialog.Send());
  EXPECT_EQ(dialog.Answer(), "");
  EXPECT_NE(TDebugHelper::GetLog().find("kept in the log"), std::string::npos);
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].PartNames(), (std::vector<std::string>{"app_name", "os_version", "app_version",
                                                               "access_version", "excel_version", "info", "msg"}));
}

TEST_F(ExceptionReportTest, AFailedSendIsShownAndNoAnswerFollows) {
  // The service URL is pointed at a loopback port where the send is expected to fail.
  RegWriteString("Software\\Quorvell\\Kestrix", "WebServiceUrl", "http://127.0.0.1:9/kestrix/");
  kxtest::TScriptedPrompts prompts;
  // The handler clicks OK in the report dialog, which starts the send, and returns the dialog's
  // result code.
  prompts.OnModal([](QDialog& d) {
    kxtest::Click(&d, "OKBtn");
    return d.result();
  });
  ShowExceptionReportDialog("Disk full");
  // Reset before the assertions, so a failing ASSERT cannot leave the unreachable URL for later
  // tests.
  RegWriteString("Software\\Quorvell\\Kestrix", "WebServiceUrl", "");
  // Two prompts only: the report dialog, then an error message naming the address; no answer page
  // follows a failed send.
  ASSERT_EQ(prompts.Log().size(), 2u);
  EXPECT_EQ(prompts.Log()[0], "Modal: ExceptionReportDlg");
  EXPECT_TRUE(StartsStr("MessageDlg: ", prompts.Log()[1]));
  EXPECT_NE(prompts.Log()[1].find("127.0.0.1"), std::string::npos);
}

TEST_F(ExceptionReportTest, WholeReportFromTheActiveWindowWithFixAndAnswerPage) {
  kxtest::TTestWebService service;
  service.SetReply("report_exception.php",
                   "  <h1>Solution</h1><img src=\"" + service.BaseUrl() + "picture.png\"><script>x()</script>");
  TLog::Global()->Debug("opening shop.accdb");
  QWidget window;
  window.setWindowTitle("Main");
  window.resize(300, 200);
  window.show();
  // The report takes its screenshot from the active window, hence the wait until this window is
  // active.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  kxtest::TScriptedPrompts prompts;
  std::string notify;
  bool screenshotChecked = false;
  // Handlers serve the modal dialogs in order: this one the report dialog, the next the answer
  // page.
  prompts.OnModal([&](QDialog& d) {
    notify = LabelText(&d, "lblNotify");
    screenshotChecked = kxtest::Find<QCheckBox>(&d, "chkScreenshot")->isChecked();
    kxtest::Click(&d, "lblNotify");  // the link sends too
    return d.result();
  });
  bool maximised = false;
  std::string page;
  prompts.OnModal([&](QDialog& d) {
    maximised = d.windowState() & Qt::WindowMaximized;
    page = static_cast<TWebBrowserForm&>(d).PlainText();
    return d.result();
  });
  // The message names an .accdb file, so the dialog shows the database engine notice and posts the
  // keyword part "office_engine".
  ShowExceptionReportDialog("Can not open c:\\db\\shop.accdb");

  EXPECT_EQ(prompts.Log(), (std::vector<std::string>{"Modal: ExceptionReportDlg", "Modal: WebBrowserForm"}));
  EXPECT_EQ(notify,
            "If you can not open Office 2007 and above file (*.accdb, *.xlsx), please download and install "
            "Microsoft Access Database Engine.");
  EXPECT_TRUE(screenshotChecked);
  // The screenshot is written as screenshot.jpg in the application's data subfolder.
  EXPECT_TRUE(kxtest::FileExists(GetAppDataSubFolder("Kestrix") + "screenshot.jpg"));
  EXPECT_TRUE(maximised);  // a fix was proposed
  EXPECT_NE(page.find("Solution"), std::string::npos);
  EXPECT_EQ(page.find("x()"), std::string::npos);
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);  // the picture was never fetched
  EXPECT_EQ(requests[0].Part("keyword"), "office_engine");
  // Even with the extra keyword part, log stays the last part.
  EXPECT_EQ(requests[0].PartNames().back(), "log");
}
