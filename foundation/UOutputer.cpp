#include "foundation/UOutputer.h"

#include "foundation/UFileLogAppender.h"

TOutputer::TOutputer() = default;
TOutputer::~TOutputer() = default;

void TOutputer::Output(const std::string& text) {
  if (FLogFile.empty()) return;
  // The log stays open for the outputer's run.
  if (!FLog || FLog->FileName() != FLogFile) FLog = std::make_unique<TLogFile>(FLogFile);
  FLog->Append(text);
}
