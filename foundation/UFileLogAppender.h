#pragma once
// The file appender and the time-stamped line append shared with the outputers.
#include <string>

#include "foundation/ULogAppender.h"

// Appends "[" + local time "yyyy-mm-dd hh:mm:ss:zzz" + "] " + text + CR LF to the
// file, creating it when missing. An empty file name does nothing. The line
// goes out in one write() on a file opened for appending, so several processes
// can append to the same file without mixing their lines; within the process a
// lock per file (by full path) orders the appends. Text is written as UTF-8.
// Raises EInOutError "Cannot open file \"<name>\". <reason>" (or "Cannot write
// file ...") when the file cannot be opened or written.
void AppendLogLine(const std::string& fileName, const std::string& text);

class TFileLogAppender : public TLogAppender {
public:
  explicit TFileLogAppender(std::string fileName) : FFileName(std::move(fileName)) {}
  void Append(const std::string& line) override { AppendLogLine(FFileName, line); }
  const std::string& FileName() const { return FFileName; }

private:
  std::string FFileName;
};
