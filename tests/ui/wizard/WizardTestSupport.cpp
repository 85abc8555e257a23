#include "tests/ui/wizard/WizardTestSupport.h"

#include "database/UDBLogon.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/forms/UFormUtil.h"
#include "tests/platform/db/DbTestSupport.h"
#include "ui/UPlexorinSessionObjectFactory.h"
#include "ui/forms/UWizardHost.h"

namespace kxtest {

void WizardDbTest::SetUp() {
  auto server = TestMysql();
  if (!server) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
  FServer = *server;
  FSchema = TestSchemaName("kx_wz");
  FDir = NewTempDir();
  FAdmin = SandboxConnection(FServer);
  FAdmin->Open();
  FreshSchema(*FAdmin, FSchema);
  FAdmin->ExecSQL("use `" + FSchema + "`");

  // The logon of a windowed run, through the database layer.
  FDBFactory = std::make_unique<TDBObjectFactory>("Mysql");
  TStringList params;
  params.Add("mysql_server=" + FServer.host);
  params.Add("mysql_port=" + std::to_string(FServer.port));
  params.Add("mysql_username=" + FServer.user);
  params.Add("mysql_password=" + FServer.password);
  params.Add("mysql_database=" + FSchema);
  FDBFactory->GetDBLogon()->LogonFromCmdLine(params);
  FConvertFactory = std::make_unique<TDBConvertObjectFactory>();
  FConvertFactory->SetConnection(FDBFactory->GetConnection());
  SourceDBObjectFactory = FDBFactory.get();
  SourceDBConvertObjectFactory = FConvertFactory.get();
  FSessionFactory = TConvertSessionObjectFactory::Create<TPlexorinSessionObjectFactory>();
  CurrentSessionObjectFactory = FSessionFactory.get();
}

void WizardDbTest::TearDown() {
  CurrentSessionObjectFactory = nullptr;
  SourceDBObjectFactory = nullptr;
  SourceDBConvertObjectFactory = nullptr;
  CurrentConvertTypeOptions = nullptr;
}

std::unique_ptr<TConvertWizard> WizardDbTest::NewWizard(const std::string& convertType, const std::string& destType) {
  FTypes.push_back(TConvertTypeOptions::CreateFromConvertType(convertType));
  FTypes.back()->DestType = destType;
  return CurrentFactory().NewWizard<TConvertWizard>(FTypes.back().get());
}

void WizardDbTest::Run(TConvertWizard& wizard, const std::function<void()>& script, const std::string& sessionFile) {
  FPrompts.OnModal([&](QDialog& d) {
    script();
    return d.result();
  });
  if (sessionFile.empty())
    wizard.Execute();
  else
    wizard.LoadSessionFile(sessionFile);
}

void WizardDbTest::Exec(const std::string& sql) { FAdmin->ExecSQL(sql); }

std::string WizardDbTest::Batch(const std::string& sql) {
  std::string output;
  const std::string command = "MYSQL_PWD='" + FServer.password + "' mariadb --batch --host=" + FServer.host +
                              " --port=" + std::to_string(FServer.port) + " --user=" + FServer.user + " " + FSchema +
                              " -e \"" + sql + "\"";
  EXPECT_EQ(RunCommand(command, &output), 0) << output;
  return output;
}

QWidget* WizardDbTest::Current(TConvertWizard& wizard) { return wizard.Host()->CurrentPage(); }

void Choose(QComboBox* combo, const std::string& text) {
  ASSERT_NE(combo, nullptr);
  const int index = combo->findText(QStr(text));
  ASSERT_GE(index, 0) << text << " not among the items of " << combo->objectName().toStdString();
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

void TypeInto(QWidget* edit, const std::string& text) {
  if (auto* line = qobject_cast<QLineEdit*>(edit)) {
    line->setText(QStr(text));
  } else if (auto* combo = qobject_cast<QComboBox*>(edit)) {
    ASSERT_TRUE(combo->isEditable()) << combo->objectName().toStdString() << " takes no typed text";
    combo->setEditText(QStr(text));
  } else {
    ADD_FAILURE() << "cannot type into " << (edit ? edit->objectName().toStdString() : "nothing");
  }
}

std::vector<std::string> WizardDbTest::Messages() {
  std::vector<std::string> messages;
  const auto& log = FPrompts.Log();
  for (size_t i = FSeenPrompts; i < log.size(); ++i)
    if (log[i].rfind("MessageDlg: ", 0) == 0) messages.push_back(log[i].substr(12));
  FSeenPrompts = log.size();
  return messages;
}

}  // namespace kxtest
