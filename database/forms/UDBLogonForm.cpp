#include "database/forms/UDBLogonForm.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "database/UDBLogon.h"
#include "database/UDBType.h"
#include "database/forms/UMysqlLogonForm.h"
#include "foundation/ULog.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UHyperLink.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"

namespace {

// The hourglass while a connection is made; restored however it ends.
class TWaitCursor {
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

bool AskServerKey(const std::string& question) {
  return MessageDlg(question, mtConfirmation, mbOK | mbCancel) == mrOk;
}

}  // namespace

TDBLogonForm::TDBLogonForm(QWidget* parent) : QDialog(parent) { setWindowTitle("Logon"); }

TDBLogonForm::~TDBLogonForm() = default;

void TDBLogonForm::SetFormUseMode(TFormUseMode mode) {
  FlblConnect = FindControlOrRaise<QLabel>(this, "lblConnect");
  FbtnConnect = FindControlOrRaise<QPushButton>(this, "btnConnect");
  FbtnHelp = FindControlOrRaise<QPushButton>(this, "btnHelp");
  FbtnConnect->disconnect(this);
  FbtnHelp->disconnect(this);
  connect(FbtnConnect, &QPushButton::clicked, this, &TDBLogonForm::ConnectClick);
  connect(FbtnHelp, &QPushButton::clicked, this, &TDBLogonForm::HelpClick);
  FFormUseMode = mode;
  switch (mode) {
    case fumConfig:
      FbtnConnect->setMinimumWidth(FbtnConnect->sizeHint().width() + 16);
      break;
    case fumSingleLogon:
      setWindowTitle("Logon - Kestrix");
      break;
    case fumSwitchLogon:
      FbtnConnect->hide();
      FbtnHelp->hide();
      FlblConnect->hide();
      break;
    case fumMultiLogon:
      break;
  }
  SetStatus(mode == fumConfig ? "" : "Not Connected.", palette().color(QPalette::WindowText));
  FbtnConnect->setText(mode == fumConfig ? "Test Connection" : "Connect");
}

void TDBLogonForm::SetConnection(TUniConnection* connection) {
  FConnection = connection;
  InitControls();
}

void TDBLogonForm::SetSSHConnection(TSSHConnection* tunnel) {
  FSSHConnection = tunnel;
  if (tunnel) tunnel->OnConfirmServerKey = AskServerKey;
}

void TDBLogonForm::SetStatus(const std::string& text, const QColor& color) {
  if (!FlblConnect) return;
  QPalette p = FlblConnect->palette();
  p.setColor(QPalette::WindowText, color);
  FlblConnect->setPalette(p);
  FlblConnect->setText(QStr(text));
  FlblConnect->repaint();
}

std::string TDBLogonForm::StatusText() const { return FlblConnect ? StdStr(FlblConnect->text()) : ""; }

void TDBLogonForm::OpenConnection() {
  if (FDBLogonOption->UseSSH) {
    FSSHConnection->DestPort = FConnection->Port > 0 ? FConnection->Port : 3306;
    FSSHConnection->Connect();
    FConnection->Server = "127.0.0.1";
    FConnection->Port = FSSHConnection->LocalPort;
  }
  FConnection->Open();
}

void TDBLogonForm::Connect() {
  if (!ValidateInput()) return;
  SetStatus("Connecting ...", palette().color(QPalette::WindowText));
  TWaitCursor wait;
  BeforeConnect();
  try {
    ApplyOptions(FDBLogonOption);
    FDBLogonOption->WriteToConnection(FConnection, FSSHConnection);
    OpenConnection();
    if (FConnection->Connected()) {
      const std::string name = FDBLogonOption->GetConnectionDescription(FConnection);
      FDBLogonOption->SaveToRegistry(name);
      FDBLogonOption->SetLastServer(name, Side);
      TLog::Global()->Debug(FDBLogonOption->GetDescription());
    }
  } catch (const std::exception& e) {
    // Nothing stays half open: the tunnel lives only with its connection.
    FConnection->Close();
    if (FSSHConnection) FSSHConnection->Disconnect();
    SetStatus("Cannot Connect.", Qt::red);
    throw Exception(e.what() + GetErrorSuffix());
  }
  SetStatus(FFormUseMode == fumConfig ? "Successful!" : "Connected.", QColor(0, 128, 0));
}

void TDBLogonForm::ConnectClick() {
  try {
    Connect();
  } catch (const std::exception& e) {
    MessageDlg(e.what(), mtError, mbOK);
    return;
  }
  if (FFormUseMode == fumSingleLogon && FConnection->Connected()) accept();
}

std::string TDBLogonForm::HelpPage() const {
  std::string provider = LowerCase(FConnection ? FConnection->ProviderName : "");
  if (provider == "sql server") provider = "mssql";
  return provider + "_logon.html";
}

void TDBLogonForm::HelpClick() { OpenHelpPage(HelpPage()); }

void TDBLogonForm::InitRecentDatabases() {
  FcbbRecentDatabases = FindControlOrRaise<QComboBox>(this, "cbbRecentDatabases");
  FcbbRecentDatabases->disconnect(this);
  TStringList names;
  FDBLogonOption->GetSavedConnections(names);
  {
    const QSignalBlocker block(FcbbRecentDatabases);
    FcbbRecentDatabases->clear();
    for (int i = 0; i < names.Count(); ++i) FcbbRecentDatabases->addItem(QStr(names[i]));
  }
  connect(FcbbRecentDatabases, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0) return;
    FDBLogonOption->LoadFromRegistry(StdStr(FcbbRecentDatabases->itemText(index)));
    ShowOptions(FDBLogonOption);
  });
  if (names.Count() == 0) return;
  int index = names.IndexOf(FDBLogonOption->GetLastServer(Side));
  if (index < 0) index = 0;
  const QSignalBlocker block(FcbbRecentDatabases);
  FcbbRecentDatabases->setCurrentIndex(index);
  FDBLogonOption->LoadFromRegistry(names[index]);
  ShowOptions(FDBLogonOption);
}

std::unique_ptr<TDBLogonForm> CreateLogonForm(const std::string& name, QWidget* parent) {
  const std::string className = GetDBClassName(name, "LogonForm");
  if (className == "UMysqlLogonForm.TMysqlLogonForm") return std::make_unique<TMysqlLogonForm>(parent);
  const std::string text = "Can not find class type: " + className;
  TLog::Global()->Error(text);
  throw Exception(text);
}

bool ShowLogonDialog(TDBLogon& logon, QWidget* parent) {
  std::unique_ptr<TDBLogonForm> form = CreateLogonForm(logon.GetProviderName(), parent);
  form->SetSSHConnection(logon.GetTunnel());
  form->SetDBLogonOption(logon.GetLogonOption());
  form->SetConnection(logon.GetConnection());
  form->SetFormUseMode(fumSingleLogon);
  CenterOnWindow(form.get(), parent);
  ExecModal(*form);
  TUniConnection* connection = logon.GetConnection();
  const bool connected = connection->Connected();
  logon.GetLogonOption()->AfterConnect(connection);
  return connected;
}
