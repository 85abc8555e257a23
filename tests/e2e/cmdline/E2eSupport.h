#pragma once
// Runs the Kestrix executable the way a user or a scheduler does, and reads
// its log file.
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace e2e {

struct TRun {
  int Code = -1;
  std::string Output;  // stdout and stderr
};

// The text quoted for a POSIX shell (single quotes).
std::string ShellQuote(const std::string& text);
// Runs Kestrix in the folder with the arguments, after the shell commands of
// the prefix (limits, say), without a display (DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM unset).
TRun RunKestrix(const std::string& folder, const std::vector<std::string>& arguments, const std::string& prefix = "");
// A Kestrix process started in the background; its stdout and stderr go to
// the file Output. The signals `ignored` are ignored when it starts, as nohup
// (SIGHUP) or a shell's background job (SIGINT, SIGQUIT) start a program.
// With a launcher (a program found on PATH and its arguments, strace say),
// the launcher runs Kestrix, and Pid is the launcher's.
struct TProcess {
  int Pid = -1;
  std::string Output;
};
TProcess StartKestrix(const std::string& folder, const std::vector<std::string>& arguments,
                      const std::vector<int>& ignored = {}, const std::vector<std::string>& launcher = {});
// Waits for the process to end: its exit status, or 128 + the signal that ended it.
int WaitKestrix(TProcess& process);
// Runs the SQL text through the mariadb client (utf8mb4, batch output without
// column names): its output; a failure is a test failure.
std::string RunSql(const kxtest::MysqlServer& server, const std::string& sql);
// The logon parameters of the sandbox with the demo schema.
std::vector<std::string> Logon(const kxtest::MysqlServer& server, const std::string& password = "");
// The log file's lines without their time stamps ("[info]\t..." for the
// program's own lines, the bare text for a run's lines).
std::vector<std::string> LogLines(const std::string& logFile);
// Loads the demo database into the sandbox unless it holds this version.
void LoadDemo();
// A folder with a copy of the demo sessions and workspace (demo/...), where
// runs write export/... .
std::string DemoFolder();

}  // namespace e2e
