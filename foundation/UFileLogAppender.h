#pragma once
// The file appender and the time-stamped line append shared with the outputers.
#include <mutex>
#include <string>

#include "foundation/ULogAppender.h"

// A log file held open for appending: opened (created when missing) at the
// first line and closed when the last object writing it goes, so a run opens
// its log once however many loggers and outputers write to it.
// Each line is "[" + local time "yyyy-mm-dd hh:mm:ss:zzz" + "] " + text + CR LF,
// written in one write() on the file opened for appending: it is in the file
// as soon as Append returns, and several processes can append to the same
// file without mixing their lines; within the process a lock per file (by
// full path) orders the appends. Text is written as UTF-8, control characters
// as LogSafeText shows them. An empty file name
// does nothing. Raises EInOutError "Cannot open file \"<name>\". <reason>" (or
// "Cannot write file ...") when the file cannot be opened or written; the next
// line tries to open it again.
class TLogFile {
public:
  explicit TLogFile(std::string fileName) : FFileName(std::move(fileName)) {}
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;
  void Append(const std::string& text);
  // Opens the file now without writing to it: 0, or the errno of the failure
  // (ELOOP: a symbolic link has the name, which is never followed, nor is a
  // file created where a dangling one points; ENOTSUP: the name is taken by a
  // device, FIFO or socket, which is never written; a FIFO never blocks the run).
  int Open();
  // The reason of an Open failure as a message gives it ("It is a symbolic
  // link, not a regular file.", "It is a FIFO, not a regular file.").
  static std::string OpenFailureText(const std::string& fileName, int error);
  const std::string& FileName() const { return FFileName; }

  struct TShared;

private:
  void Join();
  int OpenLocked();  // under FShared->Lock

  std::string FFileName;
  std::string FPath;
  std::once_flag FJoined;  // FPath and FShared are set once, whichever thread appends first
  TShared* FShared = nullptr;
};

// One line appended as TLogFile appends it, the file opened for that line only.
void AppendLogLine(const std::string& fileName, const std::string& text);

class TFileLogAppender : public TLogAppender {
public:
  explicit TFileLogAppender(std::string fileName) : FFile(std::move(fileName)) {}
  void Append(const std::string& line) override { FFile.Append(line); }
  int Open() { return FFile.Open(); }
  const std::string& FileName() const { return FFile.FileName(); }

private:
  TLogFile FFile;
};
