#pragma once
// The settings of one logon, moved between the connection, the per-user list
// of saved connections, an INI section and the command line.
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

// A logon setting that no connection may be tried with (a port that is no
// port): refused before anything is sent.
class ELogonSettingError : public Exception {
  using Exception::Exception;
};

// The one check of a port a user gives (the command line, a session's logon
// section, the logon dialog): empty for a whole number from 1 to 65535
// (blanks around it aside) and for an empty text (the default port); else
// the message, naming the port and its value:
//   Port "33917x" is not a port number: use a whole number from 1 to 65535.
std::string PortProblem(const std::string& name, const std::string& text);

// The truth words a user may give a switch of a logon (the command line's
// "mysql_unicode", a session section's "UseSSH"): true, false, yes, no, 1, 0
// or -1 in any letter case, blanks around them aside. False for any other text.
bool ReadTruthWord(const std::string& text, bool& value);

class TLogonOption : public TObject {
public:
  std::string Password;  // plain while in memory
  bool SavePassword = false;
  bool PasswordEncrypted = false;
  std::string ErrorMessage;  // of the last failed Validate

  virtual std::string GetRegistryKey() = 0;
  // False with ErrorMessage set when a setting is missing.
  virtual bool Validate() = 0;
  virtual void LoadFromRegistry(const std::string& name);
  virtual void SaveToRegistry(const std::string& name);
  virtual void LoadFromIni(const std::string& fileName, const std::string& section);
  virtual void SaveToIni(const std::string& fileName, const std::string& section);
  virtual std::string GetName() = 0;
  // params: name=value lines of the command line.
  virtual void LoadFromCmdLine(const TStringList& params) = 0;
  // Each logon parameter the command line gives takes the place of the value
  // read (from a session's logon section); the others stay as they are.
  virtual void MergeCmdLine(const TStringList& params) { (void)params; }
  // The parameter names LoadFromCmdLine reads, in lower case.
  virtual std::vector<std::string> GetCmdLineParamNames() const { return {}; }
  // The message of a logon parameter given wrongly (checked before the run
  // opens anything), else empty.
  virtual std::string CheckCmdLineParams(const TStringList& params) const {
    (void)params;
    return {};
  }
  virtual std::string GetCmdLineText() = 0;
  virtual std::string GetDescription() { return {}; }

  // GetRegistryKey + "\" + the name with every "\" written "//".
  std::string GetConnectionKey(const std::string& name);
  // "//" and "_$slash$_" back to "\".
  static std::string DecodeConnectionName(const std::string& keyName);
  // The names of the saved connections ("LastTime" left out).
  void GetSavedConnections(TStringList& list);
  // The value "Last" + side + "Server" under GetRegistryKey.
  std::string GetLastServer(const std::string& side);
  void SetLastServer(const std::string& server, const std::string& side);
};
