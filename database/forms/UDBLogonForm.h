#pragma once
// The logon dialog, database-independent half: the connect sequence with its
// status texts, the saved connections ("Recent Databases"), the help page,
// and the dialog of a logon shown modally.
//
//   TDBLogon& logon = *factory->GetDBLogon();
//   if (ShowLogonDialog(logon, mainWindow)) ...   // connected
//
// A successful connect stores the settings as a saved connection named by the
// connection's description and makes it the last server; a password is kept
// only when its "Save Password" box is ticked. Through an SSH tunnel a server
// key that the key store does not hold is asked about in a confirmation box
// (OK stores it); a key that differs from the stored one is refused.
#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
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
  // The help page of the connection's provider ("mysql_logon.html").
  std::string HelpPage() const;
  std::string StatusText() const;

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

  TUniConnection* FConnection = nullptr;
  TSSHConnection* FSSHConnection = nullptr;
  TDBLogonOption* FDBLogonOption = nullptr;
  TFormUseMode FFormUseMode = fumSingleLogon;
  QLabel* FlblConnect = nullptr;
  QPushButton* FbtnConnect = nullptr;
  QPushButton* FbtnHelp = nullptr;
  QComboBox* FcbbRecentDatabases = nullptr;
};

// The logon dialog of a database type or provider name ("Mysql", "MySQL");
// raises "Can not find class type: U<Type>LogonForm.T<Type>LogonForm" for a
// type that has none.
std::unique_ptr<TDBLogonForm> CreateLogonForm(const std::string& name, QWidget* parent = nullptr);

// Shows the logon's dialog modally in single-logon mode, then runs the
// option's AfterConnect; true when the connection was open when the dialog
// closed.
bool ShowLogonDialog(TDBLogon& logon, QWidget* parent = nullptr);
