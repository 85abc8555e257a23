/*
 * Helpers for the end-to-end tests that drive the Kestrix executable. It can be run through a
 * shell with quoted arguments, waiting for its exit code and captured output, or forked in the
 * background with its output sent to a file and later reaped with WaitKestrix. Other helpers build
 * logon arguments, read a log file as lines without timestamps, load and copy the demo data, and
 * run SQL through the mariadb client.
 */
#include "tests/e2e/cmdline/E2eSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/rtl/StrUtils.h"

namespace e2e {

// Each inner quote becomes '\'' (close, escaped quote, reopen), so "it's" turns into 'it'\''s'.
std::string ShellQuote(const std::string& text) { return "'" + ReplaceAll(text, "'", "'\\''") + "'"; }

TRun RunKestrix(const std::string& folder, const std::vector<std::string>& arguments, const std::string& prefix) {
  // As under cron or systemd: no display, so a start without parameters cannot open a window.
  std::string command = "cd " + ShellQuote(folder) + " && unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM && " + prefix +
                        ShellQuote(KX_KESTRIX_EXE);
  for (const auto& a : arguments) command += " " + ShellQuote(a);
  TRun run;
  run.Code = kxtest::RunCommand(command, &run.Output);
  return run;
}

TProcess StartKestrix(const std::string& folder, const std::vector<std::string>& arguments,
                      const std::vector<int>& ignored, const std::vector<std::string>& launcher) {
  TProcess process;
  process.Output = kxtest::NewTempDir("process") + "/output.txt";
  std::vector<std::string> args = launcher;
  args.push_back(KX_KESTRIX_EXE);
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings in args, so args must stay alive until execvp.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(process.Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // If the output file or the folder fails, the child ends with 127 before running anything.
    if (fd < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    // Signals set to SIG_IGN stay ignored in the program that execvp starts.
    for (const int signal : ignored) ::signal(signal, SIG_IGN);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  process.Pid = pid;
  return process;
}

int WaitKestrix(TProcess& process) {
  int status = 0;
  // Waits again when a signal interrupts waitpid.
  while (::waitpid(process.Pid, &status, 0) < 0 && errno == EINTR) {
  }
  process.Pid = -1;
  // Follows the shell convention: a process killed by signal 15 gives 143.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

std::vector<std::string> Logon(const kxtest::MysqlServer& server, const std::string& password) {
  return {"mysql_server=" + server.host, "mysql_port=" + std::to_string(server.port), "mysql_username=" + server.user,
          "mysql_password=" + (password.empty() ? server.password : password), "mysql_database=kestrix_demo"};
}

std::vector<std::string> LogLines(const std::string& logFile) {
  std::vector<std::string> lines;
  if (!kxtest::FileExists(logFile)) return lines;
  // Matches a leading stamp such as "[YYYY-MM-DD hh:mm:ss:mmm] " so that only the message remains.
  static const std::regex stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] )");
  const std::string text = kxtest::ReadFile(logFile);
  size_t start = 0;
  while (start < text.size()) {
    // Splits on CRLF, so "a\r\nb\r\n" gives "a" and "b" with no empty last line, and a last line
    // without CRLF is still kept.
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    std::smatch m;
    if (std::regex_search(line, m, stamp)) line = m.suffix();
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

void LoadDemo() {
  std::string output;
  // A failed ASSERT here returns only from LoadDemo, not from the calling test.
  ASSERT_EQ(0, kxtest::RunCommand(ShellQuote(std::string(KX_SOURCE_DIR) + "/scripts/load-demo"), &output)) << output;
}

std::string DemoFolder() {
  namespace fs = std::filesystem;
  const std::string folder = kxtest::NewTempDir("demo");
  fs::create_directories(folder + "/demo");
  // The demo files are copied into a fresh folder, so exports written there leave the source tree
  // untouched.
  fs::copy(std::string(KX_SOURCE_DIR) + "/demo/sessions", folder + "/demo/sessions", fs::copy_options::recursive);
  fs::copy_file(std::string(KX_SOURCE_DIR) + "/demo/demo.workspace", folder + "/demo/demo.workspace");
  return folder;
}

std::string RunSql(const kxtest::MysqlServer& server, const std::string& sql) {
  const std::string file = kxtest::NewTempDir("sql") + "/in.sql";
  kxtest::WriteFile(file, sql);
  std::string out;
  // -N -B prints rows without column names, tab-separated; the password goes through MYSQL_PWD,
  // not the command line.
  EXPECT_EQ(0, kxtest::RunCommand("MYSQL_PWD=" + ShellQuote(server.password) + " mariadb --protocol=TCP -h " +
                                      ShellQuote(server.host) + " -P " + std::to_string(server.port) + " -u " +
                                      ShellQuote(server.user) + " --default-character-set=utf8mb4 -N -B < " +
                                      ShellQuote(file),
                                  &out))
      << out << "\n"
      << sql;
  return out;
}

}  // namespace e2e
