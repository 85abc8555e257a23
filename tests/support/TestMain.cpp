// main() of every test executable: gives the process its own temporary folder
// and points HOME and the XDG folders into it, so no test touches the user's files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace kxtest {
std::string& RootStorage();
std::vector<std::function<void()>>& EndActions();
}  // namespace kxtest

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string base = fs::temp_directory_path().string();
  std::string pattern = base + "/kestrix-test-XXXXXX";
  char* made = mkdtemp(pattern.data());
  if (!made) return 99;
  kxtest::RootStorage() = made;
  const std::string root = made;
  for (const char* sub : {"home", "config", "data", "documents", "cache", "state", "runtime"})
    fs::create_directories(root + "/" + sub);
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (root + "/documents").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
  // No user service manager and no session bus answer here, so a stray
  // "systemctl --user" fails instead of changing the real schedule.
  setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root + "/runtime/no-bus").c_str(), 1);
  fs::permissions(root + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
  // Nor does a program a test starts (the task runner puts the crontab right
  // when it is called) find a crontab command, unless the test gives one.
  setenv("KESTRIX_CRONTAB", (root + "/no-crontab-command").c_str(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  auto& actions = kxtest::EndActions();
  for (auto it = actions.rbegin(); it != actions.rend(); ++it) (*it)();
  if (!std::getenv("KESTRIX_KEEP_TEST_FILES")) {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  return rc;
}
