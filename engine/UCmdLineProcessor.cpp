#include "engine/UCmdLineProcessor.h"

#include "foundation/UFileLogAppender.h"
#include "foundation/ULog.h"
#include "platform/rtl/StrUtils.h"

TCmdLineProcessor::TCmdLineProcessor() : FParams(std::make_unique<TStringList>()) {}

TCmdLineProcessor::~TCmdLineProcessor() = default;  // the appender detaches itself

void TCmdLineProcessor::SetArguments(std::vector<std::string> arguments) {
  FArguments = std::move(arguments);
  FHasArguments = true;
}

std::string TCmdLineProcessor::GetParam(const std::string& name) const {
  // The list compares names without regard to letter case and answers the first match.
  return Trim(FParams->Values(name));
}

bool TCmdLineProcessor::ParseParams() {
  std::vector<std::string> arguments = FArguments;
  if (!FHasArguments)
    for (int i = 1; i <= ParamCount(); ++i) arguments.push_back(ParamStr(i));
  if (arguments.empty()) return false;
  FParams->Clear();
  FParams->AddStrings(arguments);
  FLogFile = GetParam("logfile");
  FLogAppender = std::make_unique<TFileLogAppender>(FLogFile);
  FLogAppender->SetLevelInfo();
  FLogger = TLog::GetLogger("cmdline");
  FLogger->AddAppender(FLogAppender.get());
  return true;
}

int TCmdLineProcessor::Run() {
  if (!ParseParams()) return ceSuccess;
  try {
    return Process();
  } catch (const std::exception& e) {
    try {
      FLogger->Error(e.what());
    } catch (const std::exception&) {
      // The log file itself cannot be written: the exit code still tells.
    }
    return ceOtherFailure;
  }
}
