#pragma once
// The MySQL logon dialog ("MysqlLogonForm"): server, port, user, password,
// database (its list fetched from the server when it drops down, on a worker
// that Cancel gives up), the Unicode switch, and the SSH tunnel on its own page.
#include <memory>
#include <string>

#include "database/forms/UDBLogonForm.h"

class TStringList;

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

class TMysqlLogonForm : public TDBLogonForm {
  Q_OBJECT
public:
  explicit TMysqlLogonForm(QWidget* parent = nullptr);
  ~TMysqlLogonForm() override;

  // The database list: fetched (connecting without a database) when the text
  // changed since the last listing, or on the first drop-down.
  void cbbDatabaseDropDown();
  void chkUseSSHClick();

  QComboBox* cbbRecentDatabases;
  QTabWidget* pgc1;
  QWidget* tsMysql;
  QLineEdit* edServer;
  QLineEdit* edPort;
  QLineEdit* edUsername;
  QLineEdit* edPassword;
  QCheckBox* chkSavePassword;
  QComboBox* cbbDatabase;
  QCheckBox* chkUseUnicode;
  QWidget* tsSSH;
  QCheckBox* chkUseSSH;
  QLineEdit* edSSHHost;
  QSpinBox* seSSHPort;
  QLineEdit* edSSHUserName;
  QLineEdit* edSSHPassword;
  QCheckBox* chkSSHSavePassword;
  QPushButton* btnConnect;
  QPushButton* btnHelp;
  QPushButton* btnCancel;
  QLabel* lblConnect;

protected:
  void InitControls() override;
  void OpenConnection() override;
  bool ValidateInput() override;
  void ShowOptions(TDBLogonOption* option) override;
  void ApplyOptions(TDBLogonOption* option) override;

private:
  // Connects without a database on a worker and lists the server's
  // databases into names; false (the error shown) when that fails.
  bool ConnectWithoutDatabase(std::unique_ptr<TStringList>& names);
  void SelectDefaultDatabase();
  bool FListed = false;
  std::string FListedText;
};
