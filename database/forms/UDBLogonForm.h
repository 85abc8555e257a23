#pragma once
// The logon dialog, database-independent half: the connect sequence with its
// status texts, the saved connections ("Recent Databases"), the help page
// (the Help button, also F1), and the dialog of a logon shown modally.
//
//   TDBLogon& logon = *factory->GetDBLogon();
//   if (ShowLogonDialog(logon, mainWindow)) ...   // connected
//
// A successful connect stores the settings as a saved connection named by the
// connection's description and makes it the last server; a password is kept
// only when its "Save Password" box is ticked. Through an SSH tunnel a server
// key that the key store does not hold is asked about in a confirmation box
// (OK stores it); a key that differs from the stored one is refused.
//
// The tunnel and the connection are opened by a worker thread while the
// dialog keeps answering: its "Cancel" button (btnCancel, also Escape and the
// close box) gives the attempt up within a moment and leaves the dialog open
// ("Not Connected."); without an attempt running it closes the dialog. A
// server that does not answer is given up after the connection's timeout. A
// failed connect says what failed, with the host and port, then the server's
// own text:
//   Cannot connect to the MySQL server at db.example.com, port 3306.
//   Can't connect to server on 'db.example.com' (111)
#include <QDialog>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QShortcut;
class TDBLogon;
class TDBLogonOption;
class TSSHConnection;
class TUniConnection;

enum TFormUseMode { fumConfig, fumSingleLogon, fumMultiLogon, fumSwitchLogon };

class TDBLogonForm : public QDialog {
  Q_OBJECT
public:
  explicit TDBLogonForm(QWidget* parent = nullptr);
  ~TDBLogonForm() override;

  TFormUseMode GetFormUseMode() const { return FFormUseMode; }
  // Finds lblConnect, btnConnect and btnHelp (raising when one is missing),
  // hooks the buttons and sets the captions of the mode.
  void SetFormUseMode(TFormUseMode mode);
  TUniConnection* GetConnection() const { return FConnection; }
  // Keeps the connection (not owned) and fills the controls (InitControls).
  void SetConnection(TUniConnection* connection);
  TSSHConnection* GetSSHConnection() const { return FSSHConnection; }
  // Keeps the tunnel (not owned); its unknown server keys are asked about here.
  void SetSSHConnection(TSSHConnection* tunnel);
  TDBLogonOption* GetDBLogonOption() const { return FDBLogonOption; }
  void SetDBLogonOption(TDBLogonOption* option) { FDBLogonOption = option; }
  // "Source", "Dest" or empty: the side the last server is remembered for.
  std::string Side;

  // Validates, applies the controls to the option and the connection, opens
  // it and saves the connection; raises the error (status "Cannot Connect.")
  // when the connection fails.
  void Connect();
  // The connect button: Connect, a failure shown in an error box; in
  // single-logon mode the dialog closes once connected.
  void ConnectClick();
  void HelpClick();
  // Gives up the connect (or database listing) that is running.
  void CancelClick();
  // True while a worker connects.
  bool Connecting() const { return FConnecting; }
  // The help page of the connection's provider ("mysql_logon.html").
  std::string HelpPage() const;
  std::string StatusText() const;

  void reject() override;

protected:
  virtual void InitControls() = 0;
  virtual void OpenConnection();
  virtual bool ValidateInput() = 0;
  virtual void BeforeConnect() {}
  virtual std::string GetErrorSuffix() { return {}; }
  virtual void ShowOptions(TDBLogonOption* option) = 0;
  virtual void ApplyOptions(TDBLogonOption* option) = 0;

  // Fills "Recent Databases" with the saved connections and shows the last
  // server's (or the first); choosing another one shows its settings.
  void InitRecentDatabases();
  void SetStatus(const std::string& text, const QColor& color);
  // Makes the status line as wide as its longest text from the start (before
  // the dialog's size is fixed), so nothing beside it moves while it changes.
  static void FitStatusLine(QLabel* label);
  // Runs work that talks to the server on a worker while the dialog answers
  // (only Cancel is enabled meanwhile); raises what the work raised.
  void RunConnectWork(const std::function<void()>& work);
  bool ConnectCancelled() const { return FCancelConnect; }
  // The words for a failed connect: what failed, with host and port, then the
  // server's text.
  std::string ConnectErrorText(const std::exception& error) const;

  TUniConnection* FConnection = nullptr;
  TSSHConnection* FSSHConnection = nullptr;
  TDBLogonOption* FDBLogonOption = nullptr;
  TFormUseMode FFormUseMode = fumSingleLogon;
  QLabel* FlblConnect = nullptr;
  QPushButton* FbtnConnect = nullptr;
  QPushButton* FbtnHelp = nullptr;
  QPushButton* FbtnCancel = nullptr;
  QComboBox* FcbbRecentDatabases = nullptr;

private:
  QShortcut* FHelpKey = nullptr;
  std::atomic<bool> FCancelConnect{false};
  bool FConnecting = false;
  // What the worker was doing when the connect failed.
  enum class TConnectStep { None, Tunnel, Server } FStep = TConnectStep::None;
  std::chrono::steady_clock::time_point FStepStarted;
  // Where the connect went: the server and port of the settings, the tunnel.
  std::string FTargetServer;
  int FTargetPort = 0;
  bool FTunnelUsed = false;
};

// The logon dialog of a database type or provider name ("Mysql", "MySQL");
// raises "Can not find class type: U<Type>LogonForm.T<Type>LogonForm" for a
// type that has none.
std::unique_ptr<TDBLogonForm> CreateLogonForm(const std::string& name, QWidget* parent = nullptr);

// Shows the logon's dialog modally in single-logon mode, then runs the
// option's AfterConnect; true when the connection was open when the dialog
// closed.
bool ShowLogonDialog(TDBLogon& logon, QWidget* parent = nullptr);
