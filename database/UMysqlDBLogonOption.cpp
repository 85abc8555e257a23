/*
 * Holds the MySQL logon fields (user, password, server, port, database, Unicode flag) and moves
 * them between the registry, INI files, command-line parameters and a TUniConnection. Each Load
 * and Save override calls the base class first, so the shared settings are handled before the
 * MySQL fields. Port stays text in the object and becomes an integer only in the registry and on
 * the connection, each with its own handling of empty or bad text. After a connect the server's
 * packet limit is logged and the connection reopened.
 */
#include "database/UMysqlDBLogonOption.h"

#include <algorithm>

#include "database/USSHConnection.h"
#include "foundation/UApp.h"
#include "foundation/ULog.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"

KX_REGISTER_CLASS(UMysqlDBLogonOption, TMysqlDBLogonOption);

namespace {

// OpenKey with true creates the key when it is missing; any failure becomes an ERegistryException
// that names the key.
void OpenOrRaise(TRegistry& reg, const std::string& key) {
  if (!reg.OpenKey(key, true)) throw ERegistryException("Failed to open registry key '" + key + "'");
}

// The first name wins unless its trimmed value is empty; then the second is read. mysql_server=""
// with server=db1 gives db1.
std::string Param(const TStringList& params, const std::string& first, const std::string& second) {
  std::string value = Trim(params.Values(first));
  if (value.empty()) value = Trim(params.Values(second));
  return value;
}

}  // namespace

bool TMysqlDBLogonOption::Validate() {
  ErrorMessage.clear();
  // Fields are checked in this order and only the first gap is reported; the ports are checked
  // only once all four are filled. An empty message means valid.
  if (Username.empty())
    ErrorMessage = "Please enter Username.";
  else if (Password.empty())
    ErrorMessage = "Please enter Password.";
  else if (Server.empty())
    ErrorMessage = "Please enter Server (hostname or ip).";
  else if (Port.empty())
    ErrorMessage = "Please enter Port.";
  else
    ErrorMessage = CheckPorts();
  return ErrorMessage.empty();
}

std::string TMysqlDBLogonOption::CheckPorts() {
  if (std::string problem = PortProblem("Port", Port); !problem.empty()) return problem;
  return TDBLogonOption::CheckPorts();
}

void TMysqlDBLogonOption::LoadFromRegistry(const std::string& name) {
  TDBLogonOption::LoadFromRegistry(name);
  TRegistry reg;
  OpenOrRaise(reg, GetConnectionKey(name));
  Server = reg.ReadString("Server");
  // The registry holds the port as an integer, turned back into text for the field here.
  Port = IntToStr(reg.ReadInteger("Port"));
  Username = reg.ReadString("Username");
  Database = reg.ReadString("Database");
}

void TMysqlDBLogonOption::SaveToRegistry(const std::string& name) {
  // A port that is no number is refused before anything is written; none is the default.
  const int port = Trim(Port).empty() ? 3306 : StrToInt(Trim(Port));
  TDBLogonOption::SaveToRegistry(name);
  TRegistry reg;
  OpenOrRaise(reg, GetConnectionKey(name));
  reg.WriteString("Server", Server);
  reg.WriteInteger("Port", port);
  reg.WriteString("Username", Username);
  reg.WriteString("Database", Database);
}

void TMysqlDBLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  TDBLogonOption::LoadFromIni(fileName, section);
  TMyIniFile ini(ExpandFileName(fileName));
  Server = ini.ReadString(section, "Server", "");
  // A section without Port reads 3306, while Server, Username and Database default to empty.
  Port = ini.ReadString(section, "Port", "3306");
  Username = ini.ReadString(section, "Username", "");
  Database = ini.ReadString(section, "Database", "");
}

void TMysqlDBLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
  TDBLogonOption::SaveToIni(fileName, section);
  TIniFile ini(fileName);
  ini.WriteString(section, "Server", Server);
  ini.WriteString(section, "Port", Port);
  ini.WriteString(section, "Username", Username);
  ini.WriteString(section, "Database", Database);
}

// Every field is overwritten: a parameter absent under both names leaves it empty. SSH is always
// switched off, and UseUnicode keeps the lower-cased word (True becomes true).
void TMysqlDBLogonOption::LoadFromCmdLine(const TStringList& params) {
  Username = Param(params, "mysql_username", "username");
  Password = Param(params, "mysql_password", "password");
  Server = Param(params, "mysql_server", "server");
  Database = Param(params, "mysql_database", "database");
  Port = Param(params, "mysql_port", "port");
  std::string unicode = LowerCase(Trim(params.Values("mysql_unicode")));
  if (unicode.empty()) unicode = LowerCase(Trim(params.Values("unicode")));
  UseUnicode = unicode;
  UseSSH = false;
}

void TMysqlDBLogonOption::MergeCmdLine(const TStringList& params) {
  // A name counts as given even with an empty value, so username= alone clears Username unless
  // mysql_username holds a value.
  auto given = [&](const char* first, const char* second) {
    return params.IndexOfName(first) >= 0 || params.IndexOfName(second) >= 0;
  };
  if (given("mysql_username", "username")) Username = Param(params, "mysql_username", "username");
  if (given("mysql_password", "password")) Password = Param(params, "mysql_password", "password");
  if (given("mysql_server", "server")) Server = Param(params, "mysql_server", "server");
  if (given("mysql_database", "database")) Database = Param(params, "mysql_database", "database");
  if (given("mysql_port", "port")) Port = Param(params, "mysql_port", "port");
  if (given("mysql_unicode", "unicode")) {
    std::string unicode = LowerCase(Trim(params.Values("mysql_unicode")));
    if (unicode.empty()) unicode = LowerCase(Trim(params.Values("unicode")));
    UseUnicode = unicode;
  }
}

std::vector<std::string> TMysqlDBLogonOption::GetCmdLineParamNames() const {
  return {"mysql_username", "username", "mysql_password", "password", "mysql_server",  "server",
          "mysql_database", "database", "mysql_port",     "port",     "mysql_unicode", "unicode"};
}

std::string TMysqlDBLogonOption::CheckCmdLineParams(const TStringList& params) const {
  // Only the user name is refused when empty; other empty values pass this check.
  for (const char* name : {"mysql_username", "username"})
    if (params.IndexOfName(name) >= 0 && Trim(params.Values(name)).empty())
      return std::string("The parameter \"") + name + "\" is empty.";
  // The truth values the connection's "UseUnicode" and the saved logons take.
  // An empty value is no truth value either: never a run without Unicode by a slip.
  for (const char* name : {"mysql_unicode", "unicode"}) {
    if (params.IndexOfName(name) < 0) continue;
    const std::string value = Trim(params.Values(name));
    bool truth = false;
    // Each of the two names is tested on its own, so a bad unicode is reported even when
    // mysql_unicode is valid.
    if (!ReadTruthWord(value, truth))
      return std::string("The parameter \"") + name + "\" " +
             (value.empty() ? std::string("is empty") : "holds \"" + LogValueText(value) + "\"") +
             ": use True, False, Yes, No, 1, 0 or -1.";
  }
  return {};
}

std::string TMysqlDBLogonOption::GetCmdLineText() {
  // Values are wrapped in double quotes as they stand, under the mysql_ names only, which
  // LoadFromCmdLine reads first.
  auto item = [](const std::string& name, const std::string& value) { return " " + name + "=\"" + value + "\""; };
  return item("mysql_username", Username) + item("mysql_password", Password) + item("mysql_server", Server) +
         item("mysql_database", Database) + item("mysql_port", Port) + item("mysql_unicode", UseUnicode);
}

void TMysqlDBLogonOption::ReadConnectionSettings(TUniConnection* connection) {
  Server = connection->Server;
  Port = IntToStr(connection->Port);
  Username = connection->Username;
  Password = connection->Password;
  Database = connection->Database;
  UseUnicode = connection->SpecificOptions.Values("UseUnicode");
}

void TMysqlDBLogonOption::WriteConnectionSettings(TUniConnection* connection) {
  connection->Server = Server;
  // Empty or non-numeric port text falls back to 3306 here, whereas SaveToRegistry raises on
  // non-numeric text.
  connection->Port = StrToIntDef(Trim(Port), 3306);
  connection->Username = Username;
  connection->Password = Password;
  connection->Database = Database;
  connection->SpecificOptions.SetValue("UseUnicode", UseUnicode);
}

void TMysqlDBLogonOption::ReadFromConnection(TUniConnection* connection, TSSHConnection* tunnel) {
  TDBLogonOption::ReadFromConnection(connection, tunnel);
  // The connection points at the local end of the tunnel.
  if (tunnel && tunnel->IsChannelConnected()) Port = std::to_string(tunnel->DestPort);
}

void TMysqlDBLogonOption::LogMaxAllowedPacket(TUniConnection* connection) {
  TUniQuery q(connection);
  // The LIKE pattern can match more than one variable; only the first row's second column, its
  // value, is logged.
  q.SQL = "SHOW VARIABLES LIKE '%max_allowed_packet%'";
  q.Open();
  if (!q.Eof() && q.FieldCount() > 1)
    TLog::Global()->Debug("max_allowed_packet system value: " + q.Fields(1).AsString());
}

void TMysqlDBLogonOption::AfterConnect(TUniConnection* connection) {
  if (!connection->Connected()) return;
  // An unattended run keeps the connection it logged on with; the packet
  // limit is only logged for the log window, which it does not have.
  if (TApp::IsUnattended()) return;
  // A failing query is swallowed so logging never stops the logon; the reconnect below still runs.
  try {
    LogMaxAllowedPacket(connection);
  } catch (const std::exception&) {
  }
  connection->Close();
  connection->Open();
}

std::string TMysqlDBLogonOption::GetConnectionDescription(TUniConnection* connection) {
  // With SSH the text shows the SSH host with Port, not Server; for example SSH
  // user@gate:3306:sales.
  if (UseSSH) return "SSH " + Username + "@" + SSHOption->SSHHost + ":" + Port + ":" + Database;
  return TDBLogonOption::GetConnectionDescription(connection);
}
