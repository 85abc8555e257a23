#include "engine/ULogonBatchOptions.h"

#include "database/UDBLogonOption.h"

bool TLogonBatchOptions::Validate() {
  for (TDBLogonOption* option : {SourceLogonOption, TargetLogonOption})
    if (option && !option->Validate()) {
      ErrorText = option->ErrorMessage;
      return false;
    }
  return TBatchOptions::Validate();
}

void TLogonBatchOptions::CreateBatchFile() {
  // The command line is built first, so a name it cannot carry leaves the
  // session file untouched.
  const std::string text = GetBatchText();
  if (SourceLogonOption) SourceLogonOption->SaveToIni(SessionFile, "SourceDB");
  if (TargetLogonOption) TargetLogonOption->SaveToIni(SessionFile, "TargetDB");
  WriteFileAtomic(BatchFile, text, 0700, true);
}

std::string TLogonBatchOptions::GetSourceDBType() const {
  return SourceLogonOption ? SourceLogonOption->GetName() : std::string();
}

std::string TLogonBatchOptions::GetTargetDBType() const {
  return TargetLogonOption ? TargetLogonOption->GetName() : std::string();
}

std::string TLogonBatchOptions::GetSourceLogonParams() const {
  return SourceLogonOption ? MaskPassword(SourceLogonOption->GetCmdLineText()) : std::string();
}

std::string TLogonBatchOptions::GetTargetLogonParams() const {
  return TargetLogonOption ? MaskPassword(TargetLogonOption->GetCmdLineText()) : std::string();
}

std::string TLogonBatchOptions::MaskPassword(const std::string& params) {
  const std::string marker = "password=\"";
  const auto start = params.find(marker);
  if (start == std::string::npos) return params;
  const auto valueStart = start + marker.size();
  // The value ends at a double quote followed by a blank or the end, so a
  // password holding a double quote is masked whole too.
  auto close = params.find('"', valueStart);
  while (close != std::string::npos && close + 1 < params.size() && params[close + 1] != ' ')
    close = params.find('"', close + 1);
  const std::string after = close == std::string::npos ? std::string() : params.substr(close + 1);
  return params.substr(0, valueStart) + "******\"" + after;
}
