#pragma once
// Logon settings of a database type: the Unicode switch, the optional SSH
// tunnel's settings, and the transfer to and from a connection.
#include <memory>
#include <string>

#include "database/ULogonOption.h"
#include "platform/db/Uni.h"

class TSSHConnection;

// The SSH tunnel's settings of a logon.
class TSSHConnectionOption {
public:
  std::string SSHHost;
  int SSHPort = 0;
  std::string SSHUserName;
  bool SSHSavePassword = false;
  std::string SSHPassword;  // plain while in memory
  bool SSHPasswordEncrypted = false;
};

class TDBLogonOption : public TLogonOption {
public:
  TDBLogonOption();
  ~TDBLogonOption() override;

  // "True" or "False" (the command line's text in lower case; "0" when a saved
  // connection has no such value); handed to the connection's "UseUnicode".
  std::string UseUnicode = "False";
  bool UseSSH = false;
  std::unique_ptr<TSSHConnectionOption> SSHOption;

  // "Software\Quorvell\" + the database type + "List".
  std::string GetRegistryKey() override;
  void LoadFromRegistry(const std::string& name) override;
  void SaveToRegistry(const std::string& name) override;
  // A "SSHPort" that is no port raises ELogonSettingError (PortProblem).
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  void SaveToIni(const std::string& fileName, const std::string& section) override;
  std::string GetName() override { return GetDBType(); }
  // "DBType: <type>, UseSSH: <-1|0>, UseUnicode: <UseUnicode>".
  std::string GetDescription() override;

  virtual void ReadConnectionSettings(TUniConnection* connection) = 0;
  virtual void WriteConnectionSettings(TUniConnection* connection) = 0;
  virtual std::string GetDBType() = 0;
  // The settings of a connection (and of its tunnel, when one is given).
  virtual void ReadFromConnection(TUniConnection* connection, TSSHConnection* tunnel);
  virtual void WriteToConnection(TUniConnection* connection, TSSHConnection* tunnel);
  // Called once when the logon is created.
  virtual void InitConnection(TUniConnection* connection);
  // Called after every logon.
  virtual void AfterConnect(TUniConnection* connection);
  // The text the window shows for the connection.
  virtual std::string GetConnectionDescription(TUniConnection* connection);

  // The Unicode switch read as a Boolean (false when it is none).
  bool UseUnicodeAsBool() const;
  // The message of the first port that is no port (PortProblem), else empty:
  // here the tunnel's "SSH Port" when the tunnel is used.
  virtual std::string CheckPorts();

private:
  // The tunnel settings of a logon without one: empty, port 22. A saved
  // connection or session without a tunnel leaves none of an earlier one's.
  void ClearSSH();
};
