// The documents folder: the variable first, then the desktop's user-dirs
// file (its $HOME expanded), else ~/Documents; made when a file is proposed
// in it, and the home folder when it cannot be made.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/SpecialFolders.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestEnv.h"

namespace {

class SpecialFoldersTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"}) {
      const char* value = std::getenv(name);
      FSaved[name] = {value != nullptr, value ? value : ""};
    }
    FHome = kxtest::NewTempDir() + "/home";
    ::mkdir(FHome.c_str(), 0700);
    setenv("HOME", FHome.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DOCUMENTS_DIR");
  }
  void TearDown() override {
    for (const auto& [name, value] : FSaved)
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
  }
  std::string FHome;
  std::map<std::string, std::pair<bool, std::string>> FSaved;
};

}  // namespace

TEST_F(SpecialFoldersTest, DocumentsFolderOfTheDesktop) {
  struct TCase {
    std::string variable;  // XDG_DOCUMENTS_DIR; empty: unset
    std::string userDirs;  // ~/.config/user-dirs.dirs; empty: no file
    std::string documents;
  };
  const std::vector<TCase> cases = {
      {"", "", FHome + "/Documents"},
      {"",
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       FHome + "/Dokumente"},
      {"", "XDG_DOCUMENTS_DIR=\"/srv/papers/\"\n", "/srv/papers"},
      {"", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", FHome + "/Documents"},  // the home folder itself: none of its own
      {"/data/docs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/data/docs"},
      {"relative/docs", "", FHome + "/Documents"},
  };
  for (const auto& c : cases) {
    if (c.variable.empty())
      unsetenv("XDG_DOCUMENTS_DIR");
    else
      setenv("XDG_DOCUMENTS_DIR", c.variable.c_str(), 1);
    ::unlink((FHome + "/.config/user-dirs.dirs").c_str());
    if (!c.userDirs.empty()) {
      ::mkdir((FHome + "/.config").c_str(), 0700);
      kxtest::WriteFile(FHome + "/.config/user-dirs.dirs", c.userDirs);
    }
    EXPECT_EQ(GetDocumentsPath(), c.documents) << c.variable << " | " << c.userDirs;
  }
  // $XDG_CONFIG_HOME holds the file when it is set.
  const std::string config = kxtest::NewTempDir();
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  kxtest::WriteFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n");
  EXPECT_EQ(GetDocumentsPath(), FHome + "/Papiers");
}

TEST_F(SpecialFoldersTest, ProposedDocumentsFolderIsMade) {
  setenv("XDG_DOCUMENTS_DIR", (FHome + "/a/b/Documents").c_str(), 1);
  ASSERT_FALSE(DirectoryExists(FHome + "/a"));
  EXPECT_EQ(ForceDocumentsPath(), FHome + "/a/b/Documents");
  EXPECT_TRUE(DirectoryExists(FHome + "/a/b/Documents"));
  EXPECT_EQ(ForceDocumentsPath(), FHome + "/a/b/Documents");  // there already

  // A file where the folder should be: nothing can be made there, so the
  // home folder is proposed instead.
  kxtest::WriteFile(FHome + "/blocked", "a file");
  setenv("XDG_DOCUMENTS_DIR", (FHome + "/blocked/Documents").c_str(), 1);
  EXPECT_EQ(ForceDocumentsPath(), FHome);
}
