/*
 * Implements the shared test helpers. TestMain.cpp fills RootStorage from mkdtemp and runs the
 * EndActions list in reverse after RUN_ALL_TESTS. Both live in function-local statics, so they
 * exist from their first use. On top of the temp root come per-test folders and plain file reading
 * and writing. Other helpers read the sandbox server from the environment, pick a free port, scope
 * TZ, run shell commands, and poll for conditions. RunWhileWaiting and WaitUntil differ in that
 * the first runs the work on another thread while this one keeps calling back, and the second only
 * polls on the calling thread.
 */
#include "tests/support/TestEnv.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace kxtest {

// Created on first call, so an AtTestsEnd from any test or static initialiser finds the list
// constructed.
std::vector<std::function<void()>>& EndActions() {
  static std::vector<std::function<void()>> actions;
  return actions;
}

void AtTestsEnd(std::function<void()> f) { EndActions().push_back(std::move(f)); }

// Written only by main in TestMain.cpp; TempRoot hands out a read-only view.
std::string& RootStorage() {
  static std::string root;
  return root;
}

const std::string& TempRoot() { return RootStorage(); }

std::string NewTempDir(const std::string& hint) {
  // One counter for the whole process keeps names unique even for the same test or hint. Two calls
  // in test S.T give <root>/S.T.1 and <root>/S.T.2.
  static int counter = 0;
  std::string name = hint;
  if (name.empty()) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no current_test_info, and the name is "tmp".
    name = info ? std::string(info->test_suite_name()) + "." + info->name() : "tmp";
  }
  for (auto& c : name)
    if (c == '/' || c == ' ') c = '_';
  std::string dir = TempRoot() + "/" + name + "." + std::to_string(++counter);
  // create_directories throws filesystem_error when the folder cannot be made, which fails the
  // calling test.
  fs::create_directories(dir);
  return dir;
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  // trunc drops the old bytes, so shorter content leaves no tail behind.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

void RewriteInPlace(const std::string& path, const std::string& content) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) ADD_FAILURE() << "no file " << path;
  WriteFile(path, content);
  // UTIME_OMIT leaves the access time alone. The saved st_mtim restores the modification time to
  // the nanosecond, so a same-size rewrite looks unchanged.
  const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) ADD_FAILURE() << "cannot set the times of " << path;
}

bool FileExists(const std::string& path) { return fs::exists(path); }

std::optional<MysqlServer> TestMysql() {
  const char* host = std::getenv("KESTRIX_TEST_MYSQL_HOST");
  const char* port = std::getenv("KESTRIX_TEST_MYSQL_PORT");
  const char* user = std::getenv("KESTRIX_TEST_MYSQL_USER");
  const char* password = std::getenv("KESTRIX_TEST_MYSQL_PASSWORD");
  // host and port must be present and non-empty, and user must be present. An absent password
  // becomes empty.
  if (!host || !port || !user || !*host || !*port) return std::nullopt;
  MysqlServer s;
  s.host = host;
  // atoi gives 0 for a port that is not a number.
  s.port = std::atoi(port);
  s.user = user ? user : "";
  s.password = password ? password : "";
  return s;
}

std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  // readdir returns entries in no set order, so they are sorted for stable comparisons.
  std::sort(names.begin(), names.end());
  return names;
}

int FreeLocalPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The address is zeroed by {}, so the port is 0 and bind lets the kernel pick one, which
  // getsockname reads back. The socket is closed before returning, so the port is only free at
  // that moment.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

TimeZone::TimeZone(const char* tz) {
  const char* old = std::getenv("TZ");
  // FHad tells an unset TZ from one set to an empty string, so the destructor restores exactly
  // what was there.
  FHad = old != nullptr;
  if (old) FOld = old;
  setenv("TZ", tz, 1);
  // tzset makes localtime and related calls read the new TZ at once rather than a cached zone.
  tzset();
}

TimeZone::~TimeZone() {
  if (FHad)
    setenv("TZ", FOld.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

int RunCommand(const std::string& command, std::string* output) {
  // stderr is merged into the pipe, so output holds both streams in the order they were written.
  std::string cmd = command + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
  int status = pclose(pipe);
  if (output) *output = text;
  // Gives -1 both when popen fails and when the command ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RunWhileWaiting(const std::function<void()>& work,
                     const std::function<void(std::chrono::steady_clock::duration)>& meanwhile) {
  std::atomic<bool> done{false};
  // Written only by the worker and read only after join, which orders the two accesses.
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  });
  const auto start = std::chrono::steady_clock::now();
  while (!done) {
    // Elapsed time is measured from after the thread was started, on this thread.
    meanwhile(std::chrono::steady_clock::now() - start);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  worker.join();
  // Rethrown on the calling thread, so the test sees the exception as if the work had run there.
  if (failure) std::rethrow_exception(failure);
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is asked before the clock, so a condition already true returns true even with a
  // zero limit.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<std::string> FilesUnder(const std::string& dir) {
  std::vector<std::string> names;
  // recursive_directory_iterator throws for a missing folder, hence the early empty answer.
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kxtest
