/*
 * Implements the checks of user-given port and truth texts, and the TLogonOption storage of
 * saved-password settings under a per-connection registry key or in an INI section. Connection
 * names become registry subkeys with backslashes escaped, and the saved-connection list decodes
 * them back. Every save marks the password as encrypted; a load decrypts only when the stored flag
 * says so and the password is not empty.
 */
#include "database/ULogonOption.h"

#include <sys/stat.h>

#include <algorithm>

#include "foundation/UCryptUtil.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"

namespace {

// An absent value gives the fallback instead of being read.
bool ReadBoolOr(TRegistry& reg, const std::string& name, bool fallback) {
  return reg.ValueExists(name) ? reg.ReadBool(name) : fallback;
}

void OpenOrRaise(TRegistry& reg, const std::string& key) {
  // OpenKey is called with creation allowed; a failure raises, so no caller goes on with an
  // unopened key.
  if (!reg.OpenKey(key, true)) throw ERegistryException("Failed to open registry key '" + key + "'");
}

}  // namespace

std::string PortProblem(const std::string& name, const std::string& text) {
  const std::string port = Trim(text);
  if (port.empty()) return {};
  long value = 0;
  bool digits = true;
  for (char c : port) {
    digits = digits && c >= '0' && c <= '9';
    // The running value is capped at 100000 so a long run of digits cannot overflow, and any
    // capped value fails the 65535 bound; once a non-digit is seen, digits stays false, so
    // "33917x" is refused, and "0" is refused by the lower bound.
    if (digits) value = std::min(value * 10 + (c - '0'), 100000L);
  }
  if (digits && value >= 1 && value <= 65535) return {};
  // The message shows the text as given, blanks included, passed through LogValueText.
  return name + " \"" + LogValueText(text) + "\" is not a port number: use a whole number from 1 to 65535.";
}

bool ReadTruthWord(const std::string& text, bool& value) {
  const std::string word = Trim(text);
  for (const char* yes : {"true", "yes", "1", "-1"})
    if (SameText(word, yes)) return value = true, true;
  for (const char* no : {"false", "no", "0"})
    if (SameText(word, no)) return value = false, true;
  return false;
}

std::string TLogonOption::GetConnectionKey(const std::string& name) {
  // A backslash separates registry subkeys, so a name "a\b" is stored under the subkey "a//b".
  return GetRegistryKey() + "\\" + ReplaceAll(name, "\\", "//");
}

std::string TLogonOption::DecodeConnectionName(const std::string& keyName) {
  return ReplaceAll(ReplaceAll(keyName, "//", "\\"), "_$slash$_", "\\");
}

void TLogonOption::GetSavedConnections(TStringList& list) {
  list.Clear();
  TRegistry reg;
  OpenOrRaise(reg, GetRegistryKey());
  TStringList names;
  reg.GetKeyNames(names);
  for (const std::string& n : names)
    if (n != "LastTime") list.Add(DecodeConnectionName(n));
}

std::string TLogonOption::GetLastServer(const std::string& side) {
  TRegistry reg;
  OpenOrRaise(reg, GetRegistryKey());
  return reg.ReadString("Last" + side + "Server");
}

void TLogonOption::SetLastServer(const std::string& server, const std::string& side) {
  TRegistry reg;
  OpenOrRaise(reg, GetRegistryKey());
  reg.WriteString("Last" + side + "Server", server);
}

void TLogonOption::LoadFromRegistry(const std::string& name) {
  TRegistry reg;
  OpenOrRaise(reg, GetConnectionKey(name));
  SavePassword = ReadBoolOr(reg, "Save Password", false);
  PasswordEncrypted = ReadBoolOr(reg, "PasswordEncrypted", false);
  Password = reg.ReadString("Password");
  // Entries stored with the flag unset are taken as plain text.
  if (PasswordEncrypted && !Password.empty()) Password = DecryptPassword(Password);
}

void TLogonOption::SaveToRegistry(const std::string& name) {
  TRegistry reg;
  OpenOrRaise(reg, GetConnectionKey(name));
  reg.WriteBool("Save Password", SavePassword);
  // The flag is always written true because the stored password is either encrypted or empty.
  reg.WriteBool("PasswordEncrypted", true);
  reg.WriteString("Password", SavePassword && !Password.empty() ? EncryptPassword(Password) : std::string());
}

void TLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  SavePassword = ini.ReadBool(section, "SavePassword", false);
  PasswordEncrypted = ini.ReadBool(section, "PasswordEncrypted", false);
  Password = ini.ReadString(section, "Password", "");
  if (PasswordEncrypted && !Password.empty()) Password = DecryptPassword(Password);
}

void TLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteBool(section, "SavePassword", SavePassword);
  // A password goes into a file only when the user chose to save it; the file
  // is then readable by its owner alone.
  const bool store = SavePassword && !Password.empty();
  if (store) chmod(fileName.c_str(), 0600);
  // As in SaveToRegistry, the flag is always true since the stored password is encrypted or empty.
  ini.WriteBool(section, "PasswordEncrypted", true);
  ini.WriteString(section, "Password", store ? EncryptPassword(Password) : std::string());
}
