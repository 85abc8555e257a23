#pragma once
// What every test may rely on: its own temporary folder, with HOME and the XDG
// folders pointing into it, and the coordinates of the test servers.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kxtest {

// The temporary folder of this test process (created at start, removed at exit
// unless KESTRIX_KEEP_TEST_FILES is set). No trailing slash.
const std::string& TempRoot();

// A new empty folder under TempRoot(), named after the running test.
std::string NewTempDir(const std::string& hint = "");

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);
// Writes the bytes over the file where it lies (the same file, its size as
// the bytes give it), then puts its modification time back as "touch -r"
// does: a change that size and modification time do not tell.
void RewriteInPlace(const std::string& path, const std::string& content);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& dir);
// The paths of the regular files in a folder and below it, sorted; none when
// the folder is missing.
std::vector<std::string> FilesUnder(const std::string& dir);

// The MariaDB sandbox started by scripts/test, or nothing when the environment
// does not name one.
struct MysqlServer {
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
};
std::optional<MysqlServer> TestMysql();

// Runs the function after the last test, before the process ends (the latest
// registered first): for what must go before the process's static objects do.
void AtTestsEnd(std::function<void()> f);

// A port of 127.0.0.1 that nothing uses at this moment (the system's choice,
// so tests running at the same time get different ones); 0 when none was had.
int FreeLocalPort();

// Sets TZ (and the C library's zone) for the life of the object.
class TimeZone {
public:
  explicit TimeZone(const char* tz);
  ~TimeZone();
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

private:
  bool FHad = false;
  std::string FOld;
};

// Runs a shell command, returns its exit status and puts stdout+stderr in output.
int RunCommand(const std::string& command, std::string* output = nullptr);

// Asks the condition every 20 ms until it holds or the time given has passed,
// and answers whether it held. The time is long by default: on a loaded
// machine the server may be slow to reach the state a test waits for, and a
// condition that holds ends the wait at once.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::milliseconds(60000));

// Runs the work on a thread of its own while this thread calls meanwhile
// (with the time since the work started) every 10 ms, as a window's thread
// answers while the server is waited for; returns when the work has ended,
// raising what it raised. A runner of a server-wait scope, in tests.
void RunWhileWaiting(const std::function<void()>& work,
                     const std::function<void(std::chrono::steady_clock::duration)>& meanwhile);

}  // namespace kxtest

// Skips the current test when the MariaDB sandbox is not available.
#define KX_REQUIRE_MYSQL(var) \
  auto var##_opt = ::kxtest::TestMysql(); \
  if (!var##_opt) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server"; \
  const auto& var = *var##_opt
