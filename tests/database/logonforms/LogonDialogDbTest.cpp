// The logon dialog connects on a worker: Cancel gives up a server that never
// answers within a moment and leaves the dialog open; a failure says what
// failed with the host and port, then the server's text; a port that is no
// port is refused before anything is connected.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/forms/UDBLogonForm.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/GuiTest.h"

namespace {

class LogonDialogDbTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { kxtest::GuiApp(); }
};

void Type(QDialog& d, const char* name, const std::string& text) {
  kxtest::Find<QLineEdit>(&d, name)->setText(QString::fromStdString(text));
}

void TypeServer(QDialog& d, const kxtest::MysqlServer& s, int port, const std::string& password) {
  Type(d, "edServer", s.host);
  Type(d, "edPort", std::to_string(port));
  Type(d, "edUsername", s.user);
  Type(d, "edPassword", password);
  kxtest::Find<QComboBox>(&d, "cbbDatabase")->setEditText("mysql");
}

}  // namespace

TEST_F(LogonDialogDbTest, CancelGivesUpAServerThatNeverAnswersAndTheDialogStays) {
  KX_REQUIRE_MYSQL(s);
  kxtest::SilentPort silent;
  TDBObjectFactory factory("Mysql");
  TDBLogon& logon = *factory.GetDBLogon();
  kxtest::TScriptedPrompts prompts;
  qint64 cancelled = -1;
  std::string status, statusAfter;
  bool inputsBack = false;
  prompts.OnModal([&](QDialog& d) {
    TypeServer(d, s, silent.Port(), s.password);
    auto* connect = kxtest::Find<QPushButton>(&d, "btnConnect");
    auto* cancel = kxtest::Find<QPushButton>(&d, "btnCancel");
    QElapsedTimer clock;
    QTimer::singleShot(400, &d, [&] {
      // While the worker waits, the dialog answers: only Cancel is enabled.
      status = kxtest::Find<QLabel>(&d, "lblConnect")->text().toStdString();
      EXPECT_FALSE(connect->isEnabled());
      EXPECT_FALSE(kxtest::Find<QLineEdit>(&d, "edServer")->isEnabled());
      EXPECT_TRUE(cancel->isEnabled());
      clock.start();
      cancel->click();
    });
    connect->click();  // returns when the attempt has ended
    cancelled = clock.elapsed();
    statusAfter = kxtest::Find<QLabel>(&d, "lblConnect")->text().toStdString();
    inputsBack = connect->isEnabled() && kxtest::Find<QLineEdit>(&d, "edServer")->isEnabled();
    EXPECT_TRUE(d.isVisible());
    // The same dialog then logs on to the real server.
    Type(d, "edPort", std::to_string(s.port));
    connect->click();
    return d.result();
  });
  ASSERT_TRUE(ShowLogonDialog(logon));
  EXPECT_EQ(status, "Connecting ...");
  EXPECT_GE(cancelled, 0);
  EXPECT_LT(cancelled, 1000);
  EXPECT_EQ(statusAfter, "Not Connected.");
  EXPECT_TRUE(inputsBack);
  EXPECT_TRUE(prompts.LogOf("MessageDlg").empty());  // a cancel is no failure
  logon.Disconnect();
}

TEST_F(LogonDialogDbTest, AFailureSaysWhatFailedWithHostAndPortThenTheServersText) {
  KX_REQUIRE_MYSQL(s);
  kxtest::SilentPort silent;
  const int closed = kxtest::FreeLocalPort();
  struct Case {
    int port;
    const char* password;  // nullptr: the right one
    std::string words;
    const char* server;  // a piece of the server's (or client library's) text on the next line
  } cases[] = {
      {closed, nullptr, "Cannot connect to the MySQL server at " + s.host + ", port " + std::to_string(closed) + ".",
       "Can't connect"},
      {s.port, "wrong", "The MySQL server at " + s.host + ", port " + std::to_string(s.port) + " refused the logon.",
       "Access denied"},
      {silent.Port(), nullptr,
       "The MySQL server at " + s.host + ", port " + std::to_string(silent.Port()) +
           " did not answer within 2 seconds.",
       "Lost connection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    TDBObjectFactory factory("Mysql");
    TDBLogon& logon = *factory.GetDBLogon();
    logon.GetConnection()->ConnectionTimeout = 2;
    kxtest::TScriptedPrompts prompts;
    std::string status;
    prompts.OnModal([&](QDialog& d) {
      TypeServer(d, s, c.port, c.password ? c.password : s.password);
      kxtest::Click(&d, "btnConnect");
      status = kxtest::Find<QLabel>(&d, "lblConnect")->text().toStdString();
      return d.result();
    });
    EXPECT_FALSE(ShowLogonDialog(logon));
    EXPECT_EQ(status, "Cannot Connect.");
    const auto boxes = prompts.LogOf("MessageDlg");
    ASSERT_EQ(boxes.size(), 1u);
    const std::string head = "MessageDlg: " + c.words + "\n";
    EXPECT_EQ(boxes[0].substr(0, head.size()), head) << boxes[0];
    EXPECT_NE(boxes[0].find(c.server, head.size()), std::string::npos) << boxes[0];
  }
}

// A port that is no port (a number out of range, 0 for the server or the
// tunnel) is refused with a message box naming it, on Connect and on the
// database list alike: the dialog stays open and nothing is connected.
TEST_F(LogonDialogDbTest, APortThatIsNoPortIsRefusedBeforeAnyConnection) {
  // Where 0 would go (the default port) and where 99999 would wrap to.
  kxtest::PortTraps traps({3306, 34463});
  if (HasFailure()) return;
  TDBObjectFactory factory("Mysql");
  TDBLogon& logon = *factory.GetDBLogon();
  kxtest::TScriptedPrompts prompts;
  std::vector<std::string> statuses;
  std::string pageOfSshPort;
  prompts.OnModal([&](QDialog& d) {
    Type(d, "edServer", traps.Address());
    Type(d, "edUsername", "nobody");
    Type(d, "edPassword", "none");
    for (const char* port : {"99999", "0", "70000"}) {
      Type(d, "edPort", port);
      kxtest::Click(&d, "btnConnect");
      statuses.push_back(kxtest::Find<QLabel>(&d, "lblConnect")->text().toStdString());
    }
    // The database list connects too: the same check comes first.
    auto* database = kxtest::Find<QComboBox>(&d, "cbbDatabase");
    database->showPopup();
    database->hidePopup();
    // The tunnel's port, when the tunnel is used.
    Type(d, "edPort", "34463");
    kxtest::Find<QCheckBox>(&d, "chkUseSSH")->click();
    Type(d, "edSSHHost", traps.Address());
    Type(d, "edSSHUserName", "nobody");
    Type(d, "edSSHPassword", "none");
    kxtest::Find<QSpinBox>(&d, "seSSHPort")->setValue(0);
    kxtest::Click(&d, "btnConnect");
    pageOfSshPort = kxtest::Find<QTabWidget>(&d, "pgc1")->currentWidget()->objectName().toStdString();
    EXPECT_TRUE(d.isVisible());
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(ShowLogonDialog(logon));
  const auto message = [](const std::string& name, const std::string& value) {
    return "MessageDlg: " + name + " \"" + value + "\" is not a port number: use a whole number from 1 to 65535.";
  };
  EXPECT_EQ(prompts.LogOf("MessageDlg"),
            (std::vector<std::string>{message("Port", "99999"), message("Port", "0"), message("Port", "70000"),
                                      message("Port", "70000"), message("SSH Port", "0")}));
  EXPECT_EQ(statuses, (std::vector<std::string>(3, "Not Connected.")));
  EXPECT_EQ(pageOfSshPort, "tsSSH");
  EXPECT_FALSE(traps.Reached(200)) << "the dialog connected";
}
