/*
 * Checks the three file names of a batch file and builds its text: a shebang line and one command
 * line, whose names must hold no line break because a shell line cannot carry one.
 */
#include "engine/UBatchOptions.h"

namespace {

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

bool TBatchOptions::Validate() {
  ErrorText.clear();
  if (SessionFile.empty())
    ErrorText = "Please enter sessoin file name.";
  else if (LogFile.empty())
    ErrorText = "Please enter log file name.";
  else if (BatchFile.empty())
    ErrorText = "Please enter batch file name.";
  else if (HasLineBreak(SessionFile) || HasLineBreak(LogFile) || HasLineBreak(BatchFile))
    ErrorText = "A file name can not contain a line break.";
  return ErrorText.empty();
}

std::string TBatchOptions::GetExeName() const { return ExeName.empty() ? ParamStr(0) : ExeName; }

std::string TBatchOptions::ShellQuote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    // Example: a$b becomes "a\$b"; every other character, line breaks included, is copied
    // unchanged, so callers refuse those first.
    if (c == '\\' || c == '$' || c == '`' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string TBatchOptions::GetCommandLine() const {
  const std::string exe = GetExeName();
  // Only the names the command line carries are checked; the batch file's own name is not part of
  // it.
  for (const std::string* name : {&exe, &SessionFile, &LogFile})
    if (HasLineBreak(*name)) throw Exception("A file name can not contain a line break.");
  return ShellQuote(exe) + "  " + Kind + "=" + ShellQuote(SessionFile) + " logfile=" + ShellQuote(LogFile);
}

std::string TBatchOptions::GetBatchText() const { return "#!/bin/sh\n" + GetCommandLine() + "\n"; }
