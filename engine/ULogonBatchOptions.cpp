#include "engine/ULogonBatchOptions.h"

#include "database/UDBLogonOption.h"
#include "engine/USourceSchemaOptions.h"
#include "foundation/UMyIniFile.h"
#include "platform/db/Uni.h"
#include "platform/rtl/SysUtils.h"

bool TLogonBatchOptions::Validate() {
  for (TDBLogonOption* option : {SourceLogonOption, TargetLogonOption})
    if (option && !option->Validate()) {
      ErrorText = option->ErrorMessage;
      return false;
    }
  return TBatchOptions::Validate();
}

namespace {
// The password of a side written with its logon for this file only; the
// logon's own choice is restored afterwards.
void SaveLogon(TDBLogonOption* option, const std::string& fileName, const std::string& section, bool savePassword) {
  if (!option) return;
  const bool saved = option->SavePassword;
  const bool sshSaved = option->SSHOption->SSHSavePassword;
  auto restore = [&] {
    option->SavePassword = saved;
    option->SSHOption->SSHSavePassword = sshSaved;
  };
  if (savePassword) option->SavePassword = option->SSHOption->SSHSavePassword = true;
  try {
    option->SaveToIni(fileName, section);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

bool StoresPassword(const TDBLogonOption* option, bool savePasswords) {
  return option && !option->Password.empty() && (option->SavePassword || savePasswords);
}

// An SSH password the session file will not hold, of a logon through the tunnel.
bool LeavesOutSshPassword(const TDBLogonOption* option, bool savePasswords) {
  return option && option->UseSSH && !option->SSHOption->SSHPassword.empty() &&
         !(option->SSHOption->SSHSavePassword || savePasswords);
}
}  // namespace

void TLogonBatchOptions::CreateBatchFile() {
  // The command line is built first, so a name it cannot carry leaves the
  // session file untouched.
  const std::string text = GetBatchText();
  SaveLogon(SourceLogonOption, SessionFile, "SourceDB", SavePasswords);
  SaveLogon(TargetLogonOption, SessionFile, "TargetDB", SavePasswords);
  WriteFileAtomic(BatchFile, text, 0700, true);
}

bool TLogonBatchOptions::DatabasePasswordLeftOut() const {
  for (const TDBLogonOption* option : {SourceLogonOption, TargetLogonOption})
    if (option && !option->Password.empty() && !StoresPassword(option, SavePasswords)) return true;
  return false;
}

bool TLogonBatchOptions::SshPasswordLeftOut() const {
  for (const TDBLogonOption* option : {SourceLogonOption, TargetLogonOption})
    if (LeavesOutSshPassword(option, SavePasswords)) return true;
  return false;
}

std::string TLogonBatchOptions::GetRunDatabase(bool* fromSession) const {
  if (fromSession) *fromSession = false;
  if (!SessionFile.empty() && FileExists(SessionFile)) {
    TMyIniFile ini(ExpandFileName(SessionFile));
    const std::string schema = TSourceSchemaOptions::ReadSchema(ini, "Unload");
    if (!schema.empty()) {
      if (fromSession) *fromSession = true;
      return schema;
    }
  }
  if (!SourceLogonOption) return {};
  // The logon's settings as a connection takes them.
  TUniConnection connection;
  SourceLogonOption->WriteConnectionSettings(&connection);
  return connection.Database;
}

std::string TLogonBatchOptions::GetSourceDBType() const {
  return SourceLogonOption ? SourceLogonOption->GetName() : std::string();
}

std::string TLogonBatchOptions::GetTargetDBType() const {
  return TargetLogonOption ? TargetLogonOption->GetName() : std::string();
}

namespace {
std::string ShownParams(TDBLogonOption* option, bool savePasswords) {
  if (!option) return {};
  const std::string params = option->GetCmdLineText();
  return StoresPassword(option, savePasswords) ? TLogonBatchOptions::MaskPassword(params)
                                               : TLogonBatchOptions::DropPassword(params);
}
}  // namespace

std::string TLogonBatchOptions::GetSourceLogonParams() const { return ShownParams(SourceLogonOption, SavePasswords); }

std::string TLogonBatchOptions::GetTargetLogonParams() const { return ShownParams(TargetLogonOption, SavePasswords); }

namespace {
// Where the first password="..." parameter's value starts and where the text
// after its closing double quote starts (npos when it runs to the end).
bool FindPassword(const std::string& params, size_t& valueStart, size_t& after) {
  const std::string marker = "password=\"";
  const auto start = params.find(marker);
  if (start == std::string::npos) return false;
  valueStart = start + marker.size();
  // The value ends at a double quote followed by a blank or the end, so a
  // password holding a double quote is taken whole too.
  auto close = params.find('"', valueStart);
  while (close != std::string::npos && close + 1 < params.size() && params[close + 1] != ' ')
    close = params.find('"', close + 1);
  after = close == std::string::npos ? std::string::npos : close + 1;
  return true;
}
}  // namespace

std::string TLogonBatchOptions::MaskPassword(const std::string& params) {
  size_t valueStart = 0, after = 0;
  if (!FindPassword(params, valueStart, after)) return params;
  return params.substr(0, valueStart) + "******\"" + (after == std::string::npos ? "" : params.substr(after));
}

std::string TLogonBatchOptions::DropPassword(const std::string& params) {
  size_t valueStart = 0, after = 0;
  if (!FindPassword(params, valueStart, after)) return params;
  // The parameter's name starts after the blank before it.
  size_t nameStart = params.rfind(' ', valueStart);
  nameStart = nameStart == std::string::npos ? 0 : nameStart;
  return params.substr(0, nameStart) + (after == std::string::npos ? "" : params.substr(after));
}
