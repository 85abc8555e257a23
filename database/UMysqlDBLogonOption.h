#pragma once
// MySQL logon settings: server, port, user and database.
#include "database/UDBLogonOption.h"

class TMysqlDBLogonOption : public TDBLogonOption {
public:
  std::string Username;
  std::string Server;
  std::string Database;
  std::string Port;  // a decimal number as text

  // Also a port that is no port (CheckPorts).
  bool Validate() override;
  // "Port" (empty: 3306), then the tunnel's port.
  std::string CheckPorts() override;
  void LoadFromRegistry(const std::string& name) override;
  void SaveToRegistry(const std::string& name) override;
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  void SaveToIni(const std::string& fileName, const std::string& section) override;
  // mysql_username (or username), mysql_password (or password), mysql_server
  // (or server), mysql_database (or database), mysql_port (or port),
  // mysql_unicode (or unicode, lower-cased); values trimmed.
  void LoadFromCmdLine(const TStringList& params) override;
  // The same parameters, each only where it is given.
  void MergeCmdLine(const TStringList& params) override;
  std::vector<std::string> GetCmdLineParamNames() const override;
  // A user name given empty (the logon would be the system user's), and a
  // "unicode" that is none of True, False, Yes, No, 1, 0, -1 (any letter case).
  std::string CheckCmdLineParams(const TStringList& params) const override;
  // ' mysql_username="..." mysql_password="..." ...' (the password in clear:
  // whoever shows the line masks it).
  std::string GetCmdLineText() override;
  void ReadConnectionSettings(TUniConnection* connection) override;
  void WriteConnectionSettings(TUniConnection* connection) override;
  std::string GetDBType() override { return "Mysql"; }
  void ReadFromConnection(TUniConnection* connection, TSSHConnection* tunnel) override;
  // Logs the server's max_allowed_packet at debug level, then reconnects. The
  // server's setting is never changed: it holds for every client of the
  // server, while long values need only the connection's own packet limit
  // (set by every connection, see TUniConnection).
  void AfterConnect(TUniConnection* connection) override;
  std::string GetConnectionDescription(TUniConnection* connection) override;

private:
  void LogMaxAllowedPacket(TUniConnection* connection);
};
