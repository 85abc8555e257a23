#include "foundation/UOutputer.h"

#include "foundation/UFileLogAppender.h"

void TOutputer::Output(const std::string& text) {
  if (!FLogFile.empty()) AppendLogLine(FLogFile, text);
}
