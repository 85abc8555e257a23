// The documents folder: the variable first, then the desktop's user-dirs
// file (its $HOME expanded), else ~/Documents; made when a file is proposed
// in it, and the home folder when it cannot be made. The program's own
// folders are made and written only among the running user's folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

// Where the program makes and writes its own folders and files: among the
// user's own folders (root's too, for root), never in a folder of another
// user on the way nor through another user's link, and never into the
// deepest folder that is there unless it is the user's. With another user's
// HOME nothing is made there, and another user's user-dirs file leads no
// file elsewhere. Needs root to give folders to another user.
TEST_F(SpecialFoldersTest, OnlyTheRunningUsersFoldersTakeTheProgramsFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving folders to another user needs root";
  constexpr uid_t kOther = 4243;
  const std::string base = kxtest::NewTempDir(), theirs = base + "/theirs", mine = base + "/mine";
  for (const std::string& d : {theirs, theirs + "/.config", mine, mine + "/sub"}) ::mkdir(d.c_str(), 0755);
  for (const std::string& d : {theirs, theirs + "/.config"}) ASSERT_EQ(0, ::chown(d.c_str(), kOther, kOther));
  ASSERT_EQ(0, ::symlink(mine.c_str(), (theirs + "/mine-link").c_str()));
  ASSERT_EQ(0, ::lchown((theirs + "/mine-link").c_str(), kOther, kOther));
  ASSERT_EQ(0, ::symlink(mine.c_str(), (base + "/root-link").c_str()));
  const struct {
    std::string Path;
    std::string Refused;  // what the text names; empty: the path is the user's
  } cases[] = {
      {mine + "/Quorvell", ""},
      {mine + "/sub/a/b", ""},
      {base + "/root-link/sub/Kestrix", ""},
      {theirs + "/.config/Quorvell", "\"" + theirs + "\" belongs to another user (uid 4243)"},
      {theirs + "/Documents/Kestrix", "\"" + theirs + "\" belongs to another user (uid 4243)"},
      {theirs + "/mine-link/Kestrix", "\"" + theirs + "\" belongs to another user (uid 4243)"},
  };
  for (const auto& c : cases) {
    const std::string text = OtherUsersFolderText(c.Path);
    if (c.Refused.empty())
      EXPECT_EQ(text, "") << c.Path;
    else
      EXPECT_EQ(text.rfind(c.Refused, 0), 0u) << c.Path << ": " << text;
  }
  // Their link in a folder that is the user's own is not followed either.
  ASSERT_EQ(0, ::symlink(theirs.c_str(), (mine + "/their-link").c_str()));
  ASSERT_EQ(0, ::lchown((mine + "/their-link").c_str(), kOther, kOther));
  EXPECT_EQ(OtherUsersFolderText(mine + "/their-link/x").rfind("\"" + mine + "/their-link\" is a symbolic link", 0),
            0u);
  // With their HOME: their user-dirs file does not say where documents go,
  // and no documents folder is made there.
  setenv("HOME", theirs.c_str(), 1);
  kxtest::WriteFile(theirs + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + mine + "/elsewhere\"\n");
  ASSERT_EQ(0, ::chown((theirs + "/.config/user-dirs.dirs").c_str(), kOther, kOther));
  EXPECT_EQ(GetDocumentsPath(), theirs + "/Documents");
  EXPECT_EQ(ForceDocumentsPath(), theirs);
  EXPECT_FALSE(DirectoryExists(theirs + "/Documents"));
  EXPECT_FALSE(DirectoryExists(mine + "/elsewhere"));
}
