// The update check against a stand-in web service on 127.0.0.1: once a day
// on its own, the settings it keeps, the question it asks, its dialogs (a
// manual check that could not be made says why), and the version answer read
// with "." whatever the locale.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QThread>

#include <clocale>

#include "foundation/URegUtil.h"
#include "foundation/forms/UHyperLink.h"
#include "foundation/forms/UNotifyUpdateDlg.h"
#include "platform/rtl/DateUtils.h"
#include "tests/support/GuiTest.h"
#include "tests/support/WebServiceTest.h"

namespace {

const char kKey[] = "Software\\Quorvell\\Kestrix";

struct TShownDialog {
  std::string Caption, Header, Notify, Link;
};

class UpdateCheckTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { kxtest::GuiApp(); }
  void TearDown() override { TNotifyUpdateDlg::SetClock(nullptr); }

  // Runs a check to its end and answers its dialog, if one comes.
  std::vector<TShownDialog> Run(void (*check)(), bool tickNotShow = false) {
    kxtest::TScriptedPrompts prompts;
    std::vector<TShownDialog> shown;
    prompts.OnModal([&](QDialog& d) {
      auto text = [&](const char* name) { return kxtest::Find<QLabel>(&d, name)->text().toStdString(); };
      shown.push_back({d.windowTitle().toStdString(), text("lblHeader"), text("lblNotify"),
                       kxtest::Find<THyperLink>(&d, "lblLink")->URL()});
      if (tickNotShow) kxtest::Click(&d, "chkNotShow");
      kxtest::Click(&d, "btnClose");
      return d.result();
    });
    check();
    TNotifyUpdateDlg::WaitForChecks();
    QCoreApplication::processEvents();
    return shown;
  }

  static void At(int day, int hour, int minute) {
    TNotifyUpdateDlg::SetClock([=] { return EncodeDateTime(2024, 3, day, hour, minute, 0, 0); });
  }
};

}  // namespace

TEST_F(UpdateCheckTest, DueRule) {
  const TDateTime checkDay = EncodeDate(2024, 3, 10);
  struct {
    const char* last;
    TDateTime now;
    bool due;
  } cases[] = {
      {"20240310", checkDay + 0.99, false},
      {"20240310", checkDay + 1.0, false},  // exactly one day is not more than
                                            // one
      {"20240310", checkDay + 1.01, true},
      {"20240228", checkDay, true},
      {"20240311", checkDay, false},
  };
  for (const auto& c : cases) EXPECT_EQ(TNotifyUpdateDlg::IsCheckDue(c.last, c.now), c.due) << c.last << " " << c.now;
  for (const char* bad : {"", "2024031", "2024-3-10", "20241340", "2024031x"})
    EXPECT_THROW(TNotifyUpdateDlg::IsCheckDue(bad, checkDay), EConvertError) << bad;
}

TEST_F(UpdateCheckTest, AnswerReadWithDotWhateverTheLocale) {
  struct {
    const char* latest;
    bool update;
  } cases[] = {{"4.0", false}, {"4.1", true}, {"5", true}, {"", false}, {"word", false}, {"0", false}, {"4,1", false}};
  const char* locales[] = {"C", "de_DE.UTF-8"};
  for (const char* locale : locales) {
    if (!std::setlocale(LC_ALL, locale)) {
      ADD_FAILURE() << "locale " << locale << " missing (scripts/bootstrap makes it)";
      continue;
    }
    for (const auto& c : cases)
      EXPECT_EQ(TNotifyUpdateDlg::UpdateExists("4.0", c.latest), c.update) << locale << " " << c.latest;
  }
  std::setlocale(LC_ALL, "C");
}

TEST_F(UpdateCheckTest, AutomaticCheckRunsOnceADayAndCanBeSwitchedOff) {
  kxtest::TTestWebService service;
  service.SetReply("versioncheck.php", "4.1\n");

  // First start: the switch is written, the check runs, the day is kept.
  At(10, 9, 0);
  auto shown = Run(&TNotifyUpdateDlg::NotifyUpdate);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Caption, "Upgrade Notify");
  EXPECT_EQ(shown[0].Header, "Updates are available for Kestrix, version 4.1");
  EXPECT_EQ(shown[0].Notify, "Please download and install latest version from ");
  EXPECT_EQ(shown[0].Link, service.BaseUrl() + "download.php?product=Kestrix");
  EXPECT_EQ(RegReadString(kKey, "NotNotifyUpdate"), "False");
  EXPECT_EQ(RegReadString(kKey, "CheckUpdateDate"), "20240310");
  auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Path, "/kestrix/versioncheck.php");
  EXPECT_EQ(requests[0].Query,
            (std::map<std::string, std::string>{{"product", "Kestrix"}, {"version", "4.0.1.0"}, {"username", ""}}));

  // Later the same day: nothing is asked.
  At(10, 23, 59);
  EXPECT_TRUE(Run(&TNotifyUpdateDlg::NotifyUpdate).empty());
  EXPECT_EQ(service.Requests().size(), 1u);

  // The next day it asks again; "Do not remind me again" switches it off.
  At(11, 0, 30);
  shown = Run(&TNotifyUpdateDlg::NotifyUpdate, /*tickNotShow*/ true);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(service.Requests().size(), 2u);
  EXPECT_EQ(RegReadString(kKey, "NotNotifyUpdate"), "-1");
  EXPECT_EQ(RegReadString(kKey, "CheckUpdateDate"), "20240311");
  At(20, 12, 0);
  EXPECT_TRUE(Run(&TNotifyUpdateDlg::NotifyUpdate).empty());
  EXPECT_EQ(service.Requests().size(), 2u);
}

TEST_F(UpdateCheckTest, AutomaticCheckShowsNothingWithoutAnUpdate) {
  kxtest::TTestWebService service;
  service.SetReply("versioncheck.php", "4.0");
  RegWriteString(kKey, "NotNotifyUpdate", "0");
  At(10, 9, 0);
  // A set switch without a date only starts the count.
  EXPECT_TRUE(Run(&TNotifyUpdateDlg::NotifyUpdate).empty());
  EXPECT_EQ(service.Requests().size(), 0u);
  EXPECT_EQ(RegReadString(kKey, "CheckUpdateDate"), "20240310");
  At(12, 9, 0);
  EXPECT_TRUE(Run(&TNotifyUpdateDlg::NotifyUpdate).empty());
  EXPECT_EQ(service.Requests().size(), 1u);
  EXPECT_EQ(RegReadString(kKey, "CheckUpdateDate"), "20240312");
  // A damaged date ends the check quietly.
  RegWriteString(kKey, "CheckUpdateDate", "yesterday");
  EXPECT_TRUE(Run(&TNotifyUpdateDlg::NotifyUpdate).empty());
  EXPECT_EQ(service.Requests().size(), 1u);
}

TEST_F(UpdateCheckTest, ManualCheckShowsLatestOrAvailableOrWhyItCouldNotBeMade) {
  kxtest::TTestWebService service;
  At(10, 9, 0);
  struct {
    const char* reply;  // null: the page is missing (404)
    const char* header;
  } cases[] = {
      {"4.0", "This is the latest version (4.0) of Kestrix"},
      {"", "This is the latest version (4.0) of Kestrix"},
      {nullptr, "The update check could not be made: the web service answered with status 404"},
      {"4.2", "Updates are available for Kestrix, version 4.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply ? c.reply : "404");
    if (c.reply)
      service.SetReply("versioncheck.php", c.reply);
    else
      service.RemoveReply("versioncheck.php");
    const auto shown = Run(&TNotifyUpdateDlg::CheckUpdate);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Caption, "Check Update");
    EXPECT_EQ(shown[0].Header, c.header);
    if (std::string(c.header).find("Updates") == std::string::npos) {
      EXPECT_EQ(shown[0].Notify, "You can see update news on this page: ");
      EXPECT_EQ(shown[0].Link, service.BaseUrl() + "update_news.php?product=Kestrix");
    }
  }
  EXPECT_EQ(RegReadString(kKey, "CheckUpdateDate"), "20240310");
}

// Without the service (nothing listens at its address): the manual check says
// that it could not be made and why; the automatic one shows nothing.
TEST_F(UpdateCheckTest, WithoutTheServiceTheManualCheckSaysWhyAndTheAutomaticOneStaysQuiet) {
  const int port = kxtest::FreeLocalPort();
  ASSERT_NE(port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/kestrix/";
  RegWriteString(kKey, "WebServiceUrl", url);
  At(10, 9, 0);
  const auto shown = Run(&TNotifyUpdateDlg::CheckUpdate);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Caption, "Check Update");
  // The client's own words on the connection follow.
  const std::string failed = "The update check could not be made: ";
  EXPECT_EQ(shown[0].Header.substr(0, failed.size()), failed) << shown[0].Header;
  EXPECT_NE(shown[0].Header.find(std::to_string(port)), std::string::npos) << shown[0].Header;
  EXPECT_EQ(shown[0].Notify, "You can see update news on this page: ");
  EXPECT_EQ(shown[0].Link, url + "update_news.php?product=Kestrix");
  EXPECT_EQ(RegReadString(kKey, "CheckUpdateDate"), "20240310");

  RegWriteString(kKey, "NotNotifyUpdate", "");  // the first start: the check is due
  EXPECT_TRUE(Run(&TNotifyUpdateDlg::NotifyUpdate).empty());
  EXPECT_EQ(RegReadString(kKey, "NotNotifyUpdate"), "False");
  RegWriteString(kKey, "WebServiceUrl", "");
}

// A notice that arrives while another dialog is open (the logon at the first
// start) waits until that dialog has closed. Its box shows the stored choice.
TEST_F(UpdateCheckTest, ANoticeWaitsForAnOpenDialogAndShowsTheStoredChoice) {
  kxtest::TTestWebService service;
  service.SetReply("versioncheck.php", "4.1");
  At(10, 9, 0);
  kxtest::TScriptedPrompts prompts;
  std::vector<bool> ticked;
  prompts.OnModal([&](QDialog& d) {
    ticked.push_back(kxtest::Find<QCheckBox>(&d, "chkNotShow")->isChecked());
    return d.result();
  });
  QDialog logon;
  logon.open();  // modal, as the logon dialog is
  ASSERT_EQ(QApplication::activeModalWidget(), &logon);
  TNotifyUpdateDlg::NotifyUpdate();
  TNotifyUpdateDlg::WaitForChecks();
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(50);
  }
  EXPECT_EQ(prompts.LogOf("Modal: "), std::vector<std::string>{});
  logon.close();
  for (int i = 0; i < 40 && ticked.empty(); ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(50);
  }
  EXPECT_EQ(prompts.LogOf("Modal: "), std::vector<std::string>{"Modal: NotifyUpdateDlg"});
  EXPECT_EQ(ticked, std::vector<bool>{false});

  // Switched off earlier: the manual check's box shows it ticked.
  RegWriteString(kKey, "NotNotifyUpdate", "-1");
  prompts.OnModal([&](QDialog& d) {
    ticked.push_back(kxtest::Find<QCheckBox>(&d, "chkNotShow")->isChecked());
    return d.result();
  });
  TNotifyUpdateDlg::CheckUpdate();
  TNotifyUpdateDlg::WaitForChecks();
  QCoreApplication::processEvents();
  EXPECT_EQ(ticked, (std::vector<bool>{false, true}));
}
