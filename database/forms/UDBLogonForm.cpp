/*
 * Runs the database-independent half of the logon dialog. SetFormUseMode wires the named buttons,
 * SetConnection and SetSSHConnection hand over the connection and the tunnel, and Connect drives
 * an attempt. Connect validates the subclass's controls and applies them, then RunConnectWork runs
 * OpenConnection on a worker while the other controls are disabled; Cancel, Escape or the close
 * box only raise FCancelConnect, which the connection reaches through its CancelFlag.
 * OpenConnection records the current step and its start time, so ConnectErrorText can tell a
 * tunnel failure, a silent server and a refused logon apart.
 */
#include "database/forms/UDBLogonForm.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

#include "database/UDBLogon.h"
#include "database/UDBType.h"
#include "database/USSHConnection.h"
#include "database/forms/UMysqlLogonForm.h"
#include "foundation/ULog.h"
#include "foundation/forms/UBackgroundWork.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UHyperLink.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"

namespace {

// The busy cursor while a connection is made (the dialog still takes
// clicks); restored however it ends.
class TBusyCursor {
public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Asked from the worker that opens the tunnel: the box shows on the window's thread.
bool AskServerKey(const std::string& question) {
  bool accepted = false;
  CallOnWindowThread([&] { accepted = MessageDlg(question, mtConfirmation, mbOK | mbCancel) == mrOk; });
  return accepted;
}

// Client-side errors of the client library (2000 to 2999): the server was not reached.
bool IsClientError(int code) { return code >= 2000 && code < 3000; }

}  // namespace

TDBLogonForm::TDBLogonForm(QWidget* parent) : QDialog(parent) { setWindowTitle("Logon"); }

TDBLogonForm::~TDBLogonForm() = default;

// Can be called again: each button is disconnected from this form before it is hooked, so a
// handler never runs twice per click.
void TDBLogonForm::SetFormUseMode(TFormUseMode mode) {
  FlblConnect = FindControlOrRaise<QLabel>(this, "lblConnect");
  FbtnConnect = FindControlOrRaise<QPushButton>(this, "btnConnect");
  FbtnHelp = FindControlOrRaise<QPushButton>(this, "btnHelp");
  FbtnConnect->disconnect(this);
  FbtnHelp->disconnect(this);
  connect(FbtnConnect, &QPushButton::clicked, this, &TDBLogonForm::ConnectClick);
  connect(FbtnHelp, &QPushButton::clicked, this, &TDBLogonForm::HelpClick);
  // F1 opens the same page as the Help button, while the button is there.
  if (!FHelpKey) {
    // Made once per form, guarded by FHelpKey, so repeated mode changes add no second shortcut.
    FHelpKey = new QShortcut(QKeySequence::HelpContents, this);
    connect(FHelpKey, &QShortcut::activated, this, [this] {
      if (FbtnHelp && FbtnHelp->isVisible() && FbtnHelp->isEnabled()) HelpClick();
    });
  }
  // btnCancel is optional: a form without it still works, and CancelClick is then reached only
  // through reject.
  FbtnCancel = FindControl<QPushButton>(this, "btnCancel");
  if (FbtnCancel) {
    FbtnCancel->disconnect(this);
    connect(FbtnCancel, &QPushButton::clicked, this, &TDBLogonForm::CancelClick);
  }
  FFormUseMode = mode;
  switch (mode) {
    case fumConfig: FbtnConnect->setMinimumWidth(FbtnConnect->sizeHint().width() + 16); break;
    case fumSingleLogon: setWindowTitle("Logon - Kestrix"); break;
    // SetStatus below still writes to the hidden label.
    case fumSwitchLogon:
      FbtnConnect->hide();
      FbtnHelp->hide();
      FlblConnect->hide();
      break;
    case fumMultiLogon: break;
  }
  // Config mode starts with a blank status line; the other modes start with "Not Connected.".
  SetStatus(mode == fumConfig ? "" : "Not Connected.", palette().color(QPalette::WindowText));
  FbtnConnect->setText(mode == fumConfig ? "Test Connection" : "Connect");
}

void TDBLogonForm::FitStatusLine(QLabel* label) {
  int width = 0;
  // The width is the widest of the five status texts plus 4 pixels.
  for (const char* text : {"Not Connected.", "Connecting ...", "Cannot Connect.", "Connected.", "Successful!"})
    width = std::max(width, label->fontMetrics().horizontalAdvance(text));
  label->setMinimumWidth(width + 4);
}

void TDBLogonForm::SetConnection(TUniConnection* connection) {
  FConnection = connection;
  InitControls();
}

void TDBLogonForm::SetSSHConnection(TSSHConnection* tunnel) {
  FSSHConnection = tunnel;
  // A null tunnel is accepted and leaves no key prompt hooked.
  if (tunnel) tunnel->OnConfirmServerKey = AskServerKey;
}

void TDBLogonForm::SetStatus(const std::string& text, const QColor& color) {
  // Does nothing until SetFormUseMode has found the label.
  if (!FlblConnect) return;
  QPalette p = FlblConnect->palette();
  p.setColor(QPalette::WindowText, color);
  FlblConnect->setPalette(p);
  FlblConnect->setText(QStr(text));
  // repaint paints at once instead of waiting for the next event-loop pass.
  FlblConnect->repaint();
}

std::string TDBLogonForm::StatusText() const { return FlblConnect ? StdStr(FlblConnect->text()) : ""; }

void TDBLogonForm::OpenConnection() {
  // The form's Cancel gives up this connect only: the connection outlives the
  // form and must not keep watching its flag.
  struct TCancelScope {
    TUniConnection* Connection;
    ~TCancelScope() { Connection->CancelFlag = nullptr; }
  } cancelScope{FConnection};
  FConnection->CancelFlag = &FCancelConnect;
  // Saved before the tunnel overwrites Server and Port, so error texts name the real server and
  // not 127.0.0.1.
  FTargetServer = FConnection->Server;
  FTargetPort = FConnection->Port;
  FTunnelUsed = FDBLogonOption->UseSSH;
  if (FDBLogonOption->UseSSH) {
    FStep = TConnectStep::Tunnel;
    FStepStarted = std::chrono::steady_clock::now();
    // A port of 0 or less falls back to 3306 as the tunnel's destination; the connection is then
    // pointed at the tunnel's local end.
    FSSHConnection->DestPort = FConnection->Port > 0 ? FConnection->Port : 3306;
    FSSHConnection->Connect();
    FConnection->Server = "127.0.0.1";
    FConnection->Port = FSSHConnection->LocalPort;
  }
  // The step is set before each stage, so a throw leaves the failing stage recorded; it goes back
  // to None only after Open returns.
  FStep = TConnectStep::Server;
  FStepStarted = std::chrono::steady_clock::now();
  FConnection->Open();
  FStep = TConnectStep::None;
}

void TDBLogonForm::RunConnectWork(const std::function<void()>& work) {
  // The flag is cleared each time, so a Cancel from an earlier attempt does not end this one.
  FCancelConnect = false;
  FConnecting = true;
  FStep = TConnectStep::None;
  // Only Cancel takes clicks meanwhile.
  std::vector<QWidget*> disabled;
  // Only direct children that are enabled now get disabled and remembered, so controls that were
  // already off stay off after the restore.
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w == FbtnCancel || w == FlblConnect || !w->isEnabled()) continue;
    w->setEnabled(false);
    disabled.push_back(w);
  }
  if (FbtnCancel) FbtnCancel->setFocus();
  TBusyCursor busy;
  auto restore = [&] {
    FConnecting = false;
    for (QWidget* w : disabled) w->setEnabled(true);
  };
  // The controls come back on both paths, and the worker's exception is rethrown to the caller.
  try {
    RunInBackground(work);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TDBLogonForm::CancelClick() {
  // While a worker connects, Cancel only asks it to stop and the dialog stays open.
  if (FConnecting) {
    FCancelConnect = true;
    return;
  }
  reject();
}

void TDBLogonForm::reject() {
  // Escape and the close box give up a connect that is running; the dialog stays.
  if (FConnecting) {
    FCancelConnect = true;
    return;
  }
  QDialog::reject();
}

std::string TDBLogonForm::ConnectErrorText(const std::exception& error) const {
  // An empty server reads as localhost and a port of 0 or less as 3306, for example ", port 0"
  // gives "localhost, port 3306".
  std::string where = (FTargetServer.empty() ? std::string("localhost") : FTargetServer) + ", port " +
                      std::to_string(FTargetPort > 0 ? FTargetPort : 3306);
  if (FTunnelUsed && FSSHConnection)
    where += " (through the SSH tunnel to " + FSSHConnection->Host + ", port " + std::to_string(FSSHConnection->Port) +
             ")";
  const auto* dbError = dynamic_cast<const EDatabaseError*>(&error);
  const int code = dbError ? dbError->ErrorCode : 0;
  const auto waited =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStepStarted).count();
  const int timeout = FConnection ? FConnection->ConnectionTimeout : 0;
  // With a 10-second timeout, a client error raised after 9750 ms or more counts as no answer,
  // allowing 250 ms of slack.
  const bool timedOut = timeout > 0 && waited >= timeout * 1000 - 250;
  std::string words;
  switch (FStep) {
    case TConnectStep::Tunnel:
      words = "Cannot open the SSH tunnel to " + FSSHConnection->Host + ", port " +
              std::to_string(FSSHConnection->Port) + ".";
      break;
    case TConnectStep::Server:
      // Codes from 2000 to 2999 are client-side and other nonzero codes come from the server, so a
      // server code means the logon was refused.
      if (timedOut && IsClientError(code))
        words = "The MySQL server at " + where + " did not answer within " + std::to_string(timeout) + " seconds.";
      else if (code != 0 && !IsClientError(code))
        words = "The MySQL server at " + where + " refused the logon.";
      else
        words = "Cannot connect to the MySQL server at " + where + ".";
      break;
    // None covers failures raised after the connection opened.
    case TConnectStep::None: words = "Cannot log on to the MySQL server at " + where + "."; break;
  }
  return words + "\n" + error.what();
}

void TDBLogonForm::Connect() {
  // Returns at once while an attempt runs or when the subclass refuses the input.
  if (FConnecting || !ValidateInput()) return;
  SetStatus("Connecting ...", palette().color(QPalette::WindowText));
  BeforeConnect();
  try {
    ApplyOptions(FDBLogonOption);
    FDBLogonOption->WriteToConnection(FConnection, FSSHConnection);
    RunConnectWork([this] { OpenConnection(); });
    // Only an open connection is saved, under its description, which also becomes the last server
    // for Side.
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
    if (FCancelConnect) {
      SetStatus("Not Connected.", palette().color(QPalette::WindowText));
      return;
    }
    SetStatus("Cannot Connect.", Qt::red);
    // The raised text carries the subclass's suffix after the server's own message.
    throw Exception(ConnectErrorText(e) + GetErrorSuffix());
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
  // Single-logon mode closes the dialog only once the connection is open; a failure keeps it open.
  if (FFormUseMode == fumSingleLogon && FConnection->Connected()) accept();
}

std::string TDBLogonForm::HelpPage() const {
  // For example, "MySQL" gives mysql_logon.html, and "SQL Server" gives mssql_logon.html.
  std::string provider = LowerCase(FConnection ? FConnection->ProviderName : "");
  if (provider == "sql server") provider = "mssql";
  return provider + "_logon.html";
}

void TDBLogonForm::HelpClick() { OpenHelpPage(HelpPage()); }

void TDBLogonForm::InitRecentDatabases() {
  FcbbRecentDatabases = FindControlOrRaise<QComboBox>(this, "cbbRecentDatabases");
  // Disconnected first so that a second call does not hook the selection handler twice.
  FcbbRecentDatabases->disconnect(this);
  TStringList names;
  FDBLogonOption->GetSavedConnections(names);
  {
    // Signals are blocked while the list is refilled, so clearing and adding load no settings.
    const QSignalBlocker block(FcbbRecentDatabases);
    FcbbRecentDatabases->clear();
    for (int i = 0; i < names.Count(); ++i) FcbbRecentDatabases->addItem(QStr(names[i]));
  }
  connect(FcbbRecentDatabases, &QComboBox::currentIndexChanged, this, [this](int index) {
    // An index of -1, from an empty or cleared combo, is ignored.
    if (index < 0) return;
    FDBLogonOption->LoadFromRegistry(StdStr(FcbbRecentDatabases->itemText(index)));
    ShowOptions(FDBLogonOption);
  });
  if (names.Count() == 0) return;
  // The last server remembered for Side is shown if it is saved, otherwise the first entry; it is
  // loaded here directly because signals are blocked.
  int index = names.IndexOf(FDBLogonOption->GetLastServer(Side));
  if (index < 0) index = 0;
  const QSignalBlocker block(FcbbRecentDatabases);
  FcbbRecentDatabases->setCurrentIndex(index);
  FDBLogonOption->LoadFromRegistry(names[index]);
  ShowOptions(FDBLogonOption);
}

std::unique_ptr<TDBLogonForm> CreateLogonForm(const std::string& name, QWidget* parent) {
  const std::string className = GetDBClassName(name, "LogonForm");
  // Only the MySQL class name is known here; any other name is logged and raised.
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
  // The connection is read after the dialog closes, and AfterConnect runs whether or not it
  // opened.
  ExecModal(*form);
  TUniConnection* connection = logon.GetConnection();
  const bool connected = connection->Connected();
  logon.GetLogonOption()->AfterConnect(connection);
  return connected;
}
