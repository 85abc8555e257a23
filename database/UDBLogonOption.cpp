/*
 * Extends the common logon settings with the Unicode switch and the SSH tunnel settings, read and
 * written in the registry, in INI files and in a live connection with its tunnel. Each load first
 * runs the base load, then reads UseSSH; when it is off, ClearSSH wipes the tunnel settings so
 * none of an earlier logon stays. A saved SSH password is always marked encrypted and is written
 * only when SSHSavePassword holds. WriteToConnection and ReadFromConnection copy the tunnel fields
 * in both directions.
 */
#include "database/UDBLogonOption.h"

#include <sys/stat.h>

#include "database/UDBType.h"
#include "database/USSHConnection.h"
#include "foundation/UCryptUtil.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"

namespace {

void OpenOrRaise(TRegistry& reg, const std::string& key) {
  if (!reg.OpenKey(key, true)) throw ERegistryException("Failed to open registry key '" + key + "'");
}

}  // namespace

TDBLogonOption::TDBLogonOption() : SSHOption(std::make_unique<TSSHConnectionOption>()) {}
TDBLogonOption::~TDBLogonOption() = default;

void TDBLogonOption::ClearSSH() {
  *SSHOption = TSSHConnectionOption();
  // The port 22 is set after the default-constructed option, so a cleared option still names the
  // usual SSH port.
  SSHOption->SSHPort = 22;
}

bool TDBLogonOption::UseUnicodeAsBool() const {
  bool value = false;
  // Gives false when UseUnicode is no truth word that TryStrToBool accepts, as well as when it
  // reads false.
  return TryStrToBool(UseUnicode, value) && value;
}

std::string TDBLogonOption::GetRegistryKey() {
  std::string type = GetDBType();
  if (type == "PostgreSQL")
    type = "Postgres";
  else if (type == "SQL Server")
    type = "SqlServer";
  // The type names "PostgreSQL" and "SQL Server" are mapped to key words without blanks, so "SQL
  // Server" gives a key ending in "SqlServerList".
  return "Software\\Quorvell\\" + type + "List";
}

void TDBLogonOption::LoadFromRegistry(const std::string& name) {
  TLogonOption::LoadFromRegistry(name);
  TRegistry reg;
  OpenOrRaise(reg, GetConnectionKey(name));
  // UseUnicode is kept as text: "True" or "False" from the registry value, or "0" when the value
  // is absent.
  UseUnicode = reg.ValueExists("UseUnicode") ? (reg.ReadBool("UseUnicode") ? "True" : "False") : "0";
  UseSSH = reg.ValueExists("UseSSH") && reg.ReadBool("UseSSH");
  if (!UseSSH) {
    ClearSSH();  // nothing of an earlier logon's tunnel stays
    return;
  }
  TSSHConnectionOption& ssh = *SSHOption;
  ssh.SSHHost = reg.ReadString("SSHHost");
  ssh.SSHPort = reg.ReadInteger("SSHPort");
  ssh.SSHUserName = reg.ReadString("SSHUserName");
  ssh.SSHSavePassword = reg.ReadBool("SSHSavePassword");
  ssh.SSHPasswordEncrypted = reg.ValueExists("SSHPasswordEncrypted") && reg.ReadBool("SSHPasswordEncrypted");
  ssh.SSHPassword = reg.ReadString("SSHPassword");
  // Only a non-empty password marked encrypted is decrypted; an entry without the mark is read as
  // it stands.
  if (ssh.SSHPasswordEncrypted && !ssh.SSHPassword.empty()) ssh.SSHPassword = DecryptPassword(ssh.SSHPassword);
}

void TDBLogonOption::SaveToRegistry(const std::string& name) {
  TLogonOption::SaveToRegistry(name);
  TRegistry reg;
  OpenOrRaise(reg, GetConnectionKey(name));
  reg.WriteBool("UseUnicode", UseUnicodeAsBool());
  reg.WriteBool("UseSSH", UseSSH);
  if (!UseSSH) return;
  const TSSHConnectionOption& ssh = *SSHOption;
  reg.WriteString("SSHHost", ssh.SSHHost);
  reg.WriteInteger("SSHPort", ssh.SSHPort);
  reg.WriteString("SSHUserName", ssh.SSHUserName);
  reg.WriteBool("SSHSavePassword", ssh.SSHSavePassword);
  // The entry is marked encrypted whatever is written, since the password is either encrypted or
  // empty.
  reg.WriteBool("SSHPasswordEncrypted", true);
  reg.WriteString("SSHPassword",
                  ssh.SSHSavePassword && !ssh.SSHPassword.empty() ? EncryptPassword(ssh.SSHPassword) : std::string());
}

void TDBLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  TLogonOption::LoadFromIni(fileName, section);
  TMyIniFile ini(ExpandFileName(fileName));
  UseUnicode = ini.ReadBool(section, "UseUnicode", false) ? "True" : "False";
  // A switch that is no truth word would send the logon past its tunnel (or
  // through one it never asked for): refused before anything is tried.
  const std::string useSSH = Trim(ini.ReadString(section, "UseSSH", ""));
  UseSSH = false;
  if (!useSSH.empty() && !ReadTruthWord(useSSH, UseSSH))
    throw ELogonSettingError("The key \"UseSSH\" of [" + section + "] holds \"" + LogValueText(useSSH) +
                             "\": use True, False, Yes, No, 1, 0 or -1.");
  if (!UseSSH) {
    ClearSSH();
    return;
  }
  TSSHConnectionOption& ssh = *SSHOption;
  ssh.SSHHost = ini.ReadString(section, "SSHHost", "");
  // A typed port that is none would take the tunnel to another port, never silently.
  const std::string port = ini.ReadString(section, "SSHPort", "");
  if (const std::string problem = PortProblem("SSH Port", port); !problem.empty()) throw ELogonSettingError(problem);
  // PortProblem has already accepted the text, so StrToInt only sees an accepted value; an empty
  // or blank value gives 22.
  ssh.SSHPort = Trim(port).empty() ? 22 : StrToInt(Trim(port));
  ssh.SSHUserName = ini.ReadString(section, "SSHUserName", "");
  ssh.SSHSavePassword = ini.ReadBool(section, "SSHSavePassword", false);
  ssh.SSHPasswordEncrypted = ini.ReadBool(section, "SSHPasswordEncrypted", false);
  ssh.SSHPassword = ini.ReadString(section, "SSHPassword", "");
  if (ssh.SSHPasswordEncrypted && !ssh.SSHPassword.empty()) ssh.SSHPassword = DecryptPassword(ssh.SSHPassword);
}

void TDBLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
  TLogonOption::SaveToIni(fileName, section);
  TIniFile ini(fileName);
  ini.WriteBool(section, "UseUnicode", UseUnicodeAsBool());
  ini.WriteBool(section, "UseSSH", UseSSH);
  ini.WriteString(section, "DBType", GetDBType());
  if (!UseSSH) return;
  const TSSHConnectionOption& ssh = *SSHOption;
  const bool store = ssh.SSHSavePassword && !ssh.SSHPassword.empty();
  // The file is restricted to its owner before the encrypted password goes into it.
  if (store) chmod(fileName.c_str(), 0600);
  ini.WriteString(section, "SSHHost", ssh.SSHHost);
  ini.WriteInteger(section, "SSHPort", ssh.SSHPort);
  ini.WriteString(section, "SSHUserName", ssh.SSHUserName);
  ini.WriteBool(section, "SSHSavePassword", ssh.SSHSavePassword);
  ini.WriteBool(section, "SSHPasswordEncrypted", true);
  ini.WriteString(section, "SSHPassword", store ? EncryptPassword(ssh.SSHPassword) : std::string());
}

std::string TDBLogonOption::GetDescription() {
  // UseSSH appears as "-1" or "0", and UseUnicode as its stored text.
  return "DBType: " + GetDBType() + ", UseSSH: " + (UseSSH ? "-1" : "0") + ", UseUnicode: " + UseUnicode;
}

void TDBLogonOption::ReadFromConnection(TUniConnection* connection, TSSHConnection* tunnel) {
  // Without a tunnel object the connection is a direct one.
  UseSSH = tunnel && tunnel->IsChannelConnected();
  // The flag above is false for a tunnel whose channel is down, yet that tunnel's host, port, user
  // and password are still copied.
  if (tunnel) {
    SSHOption->SSHHost = tunnel->Host;
    SSHOption->SSHPort = tunnel->Port;
    SSHOption->SSHUserName = tunnel->UserName;
    SSHOption->SSHPassword = tunnel->Password;
  }
  ReadConnectionSettings(connection);
}

void TDBLogonOption::WriteToConnection(TUniConnection* connection, TSSHConnection* tunnel) {
  if (tunnel) {
    tunnel->Host = SSHOption->SSHHost;
    tunnel->Port = SSHOption->SSHPort;
    tunnel->UserName = SSHOption->SSHUserName;
    tunnel->Password = SSHOption->SSHPassword;
  }
  WriteConnectionSettings(connection);
}

void TDBLogonOption::InitConnection(TUniConnection*) {}

void TDBLogonOption::AfterConnect(TUniConnection*) {}

std::string TDBLogonOption::GetConnectionDescription(TUniConnection* connection) {
  return GetConnectionText(*connection);
}

std::string TDBLogonOption::CheckPorts() {
  // A direct logon has no port to check here and gives an empty text; only the SSH port is
  // checked.
  return UseSSH ? PortProblem("SSH Port", std::to_string(SSHOption->SSHPort)) : std::string();
}
