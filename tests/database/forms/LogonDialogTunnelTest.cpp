// The logon dialog through the SSH tunnel: the sandbox sshd as gateway, the
// sandbox MariaDB on its loopback. The unknown server key is asked about once
// and kept; the next logon from the saved connection asks nothing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include <cstdlib>

#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/USSHConnection.h"
#include "database/forms/UDBLogonForm.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestEnv.h"

namespace {

class LogonDialogTunnelTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { kxtest::GuiApp(); }
};

void SetText(QDialog& d, const char* name, const std::string& text) {
  kxtest::Find<QLineEdit>(&d, name)->setText(QString::fromStdString(text));
}

}  // namespace

TEST_F(LogonDialogTunnelTest, UnknownKeyAskedOnceThenTrusted) {
  KX_REQUIRE_MYSQL(s);
  const char* host = std::getenv("KESTRIX_TEST_SSH_HOST");
  const char* port = std::getenv("KESTRIX_TEST_SSH_PORT");
  const char* user = std::getenv("KESTRIX_TEST_SSH_USER");
  const char* password = std::getenv("KESTRIX_TEST_SSH_PASSWORD");
  if (!host || !port || !user || !password) GTEST_SKIP() << "KESTRIX_TEST_SSH_* not set: start scripts/ssh-sandbox";

  TDBObjectFactory factory("Mysql");
  TDBLogon& logon = *factory.GetDBLogon();
  // A local end of this test's own: another test program may hold the default one now.
  logon.GetTunnel()->LocalPort = kxtest::FreeLocalPort();
  kxtest::TScriptedPrompts prompts;
  bool firstSaved = false;
  prompts.OnModal([&](QDialog& d) {
    EXPECT_EQ(kxtest::Find<QComboBox>(&d, "cbbRecentDatabases")->count(), 0);
    SetText(d, "edServer", s.host);  // seen from the gateway
    SetText(d, "edPort", std::to_string(s.port));
    SetText(d, "edUsername", s.user);
    SetText(d, "edPassword", s.password);
    kxtest::Find<QComboBox>(&d, "cbbDatabase")->setEditText("mysql");
    kxtest::Find<QCheckBox>(&d, "chkUseSSH")->click();
    SetText(d, "edSSHHost", host);
    kxtest::Find<QSpinBox>(&d, "seSSHPort")->setValue(std::atoi(port));
    SetText(d, "edSSHUserName", user);
    SetText(d, "edSSHPassword", password);
    kxtest::Click(&d, "btnConnect");
    firstSaved = true;
    return d.result();
  });
  ASSERT_TRUE(ShowLogonDialog(logon));
  ASSERT_TRUE(firstSaved);
  // Connected through the tunnel's local end, after one question about the key.
  EXPECT_EQ(logon.GetConnection()->Port, logon.GetTunnel()->LocalPort);
  const auto questions = prompts.LogOf("MessageDlg");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].rfind("MessageDlg: The authenticity of server can not be verified.", 0), 0u) << questions[0];
  logon.Disconnect();

  // The saved connection comes back with its tunnel but without the passwords
  // that were not to be kept; the stored key is trusted without a question.
  std::string sshHost, sshPassword, dbPassword;
  bool useSSH = false;
  prompts.OnModal([&](QDialog& d) {
    sshHost = kxtest::Find<QLineEdit>(&d, "edSSHHost")->text().toStdString();
    sshPassword = kxtest::Find<QLineEdit>(&d, "edSSHPassword")->text().toStdString();
    dbPassword = kxtest::Find<QLineEdit>(&d, "edPassword")->text().toStdString();
    useSSH = kxtest::Find<QCheckBox>(&d, "chkUseSSH")->isChecked();
    SetText(d, "edPassword", s.password);
    SetText(d, "edSSHPassword", password);
    kxtest::Click(&d, "btnConnect");
    return d.result();
  });
  ASSERT_TRUE(ShowLogonDialog(logon));
  EXPECT_TRUE(useSSH);
  EXPECT_EQ(sshHost, host);
  EXPECT_EQ(sshPassword, "");
  EXPECT_EQ(dbPassword, "");
  EXPECT_EQ(prompts.LogOf("MessageDlg").size(), 1u);
  logon.Disconnect();
}
