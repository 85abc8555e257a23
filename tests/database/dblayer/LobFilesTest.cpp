// Large objects unloaded to files of their own: each file is written as a
// target is (whole or not at all, never through a link, never over another
// user's file where the sticky bit holds them), and every value keeps a file
// of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "database/UBlobUnloadOptions.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

// An id that is no user's of the machine's, for files "another user" owns.
constexpr uid_t kOtherUser = 4242;

TBlobUnloadOptions Unload(const std::string& root) {
  TBlobUnloadOptions options;
  options.ToSeparateFile = true;
  options.FolderRoot = root;
  return options;
}

std::string LinkTarget(const std::string& path) {
  std::error_code error;
  return fs::read_symlink(path, error).string();
}

}  // namespace

TEST(LobFiles, NamesThatComeOutAlikeAreToldApart) {
  EXPECT_EQ(LobFileNameParts({"a/b", "a_b"}), (std::vector<std::string>{"a_b_2", "a_b"}));
  EXPECT_EQ(LobFileNameParts({"x..y", "x__y", "x"}), (std::vector<std::string>{"x__y_2", "x__y", "x"}));
  EXPECT_EQ(LobFileNameParts({"x", "x", "x_2"}), (std::vector<std::string>{"x", "x_3", "x_2"}));
  EXPECT_EQ(LobFileNameParts({"", ".", "_"}), (std::vector<std::string>{"__2", "__3", "_"}));
  EXPECT_EQ(LobFileNameParts({"pho/to..x"}), (std::vector<std::string>{"pho_to__x"}));
}

// A file the run made itself is never written over by another value: a
// second value for the same name (another session of the run into the same
// root, or a name that folds to it) gets a name of its own; a file from
// before the run is replaced, kept as ".bak".
TEST(LobFiles, ARunNeverWritesOverItsOwnFiles) {
  const std::string root = kxtest::NewTempDir() + "/lobs";
  fs::create_directories(root + "/00000000");
  kxtest::WriteFile(root + "/00000000/00000001.c.blob", "before the run");
  TBlobUnloadOptions first = Unload(root);
  first.Run = NewLobFileRun();
  TBlobUnloadOptions second = Unload(root);
  second.Run = first.Run;
  EXPECT_EQ(first.WriteLobFile(1, "c", "one"), root + "/00000000/00000001.c.blob");
  EXPECT_EQ(second.WriteLobFile(1, "c", "two"), root + "/00000000/00000001.c_2.blob");
  EXPECT_EQ(kxtest::ReadFile(root + "/00000000/00000001.c.blob"), "one");
  EXPECT_EQ(kxtest::ReadFile(root + "/00000000/00000001.c_2.blob"), "two");
  EXPECT_EQ(kxtest::ReadFile(root + "/00000000/00000001.c.blob.bak"), "before the run");
  // The same value read again replaces its own file, which is not kept.
  EXPECT_EQ(second.WriteLobFile(1, "c", "two again"), root + "/00000000/00000001.c_2.blob");
  EXPECT_EQ(kxtest::ReadFile(root + "/00000000/00000001.c_2.blob"), "two again");
  EXPECT_FALSE(kxtest::FileExists(root + "/00000000/00000001.c_2.blob.bak"));
  // A new run writes over the files of an earlier one, as a target is written.
  TBlobUnloadOptions later = Unload(root);
  EXPECT_EQ(later.WriteLobFile(1, "c", "three"), root + "/00000000/00000001.c.blob");
  EXPECT_EQ(kxtest::ReadFile(root + "/00000000/00000001.c.blob.bak"), "one");
  EXPECT_EQ(kxtest::FolderEntries(root + "/00000000"),
            (std::vector<std::string>{"00000001.c.blob", "00000001.c.blob.bak", "00000001.c_2.blob"}));
}

// What stands at a name a value would be written to, and what is refused:
// the thing at the name stays as it was, and what a link points to is not
// touched.
TEST(LobFiles, LinksAndOtherThingsAtTheNamesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string& root, const std::string& outside)> make;
    std::string refusal;
  };
  const Case cases[] = {
      {"a link to a file",
       [](const std::string& root, const std::string& outside) {
         fs::create_directories(root + "/00000000");
         fs::create_symlink(outside, root + "/00000000/00000001.c.blob");
       },
       "It is a symbolic link, not a regular file."},
      {"a dangling link",
       [](const std::string& root, const std::string& outside) {
         fs::create_directories(root + "/00000000");
         fs::create_symlink(outside + ".new", root + "/00000000/00000001.c.blob");
       },
       "It is a symbolic link, not a regular file."},
      {"a FIFO",
       [](const std::string& root, const std::string&) {
         fs::create_directories(root + "/00000000");
         ASSERT_EQ(0, ::mkfifo((root + "/00000000/00000001.c.blob").c_str(), 0600));
       },
       "It is a FIFO, not a regular file."},
      {"a folder",
       [](const std::string& root, const std::string&) { fs::create_directories(root + "/00000000/00000001.c.blob"); },
       "It is a folder, not a regular file."},
      {"a link in place of the row's folder",
       [](const std::string& root, const std::string& outside) {
         fs::create_directories(root);
         fs::create_symlink(fs::path(outside).parent_path(), root + "/00000000");
       },
       "It is a symbolic link, not a folder."},
      {"a link in place of the backup",
       [](const std::string& root, const std::string& outside) {
         fs::create_directories(root + "/00000000");
         kxtest::WriteFile(root + "/00000000/00000001.c.blob", "mine");
         fs::create_symlink(outside, root + "/00000000/00000001.c.blob.bak");
       },
       "It is a symbolic link, not a regular file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = kxtest::NewTempDir();
    const std::string outside = dir + "/elsewhere/secret";
    fs::create_directories(dir + "/elsewhere");
    kxtest::WriteFile(outside, "secret");
    const std::string root = dir + "/lobs";
    c.make(root, outside);
    const std::vector<std::string> before = kxtest::FilesUnder(dir);
    TBlobUnloadOptions options = Unload(root);
    try {
      options.WriteLobFile(1, "c", "value");
      ADD_FAILURE() << "written";
    } catch (const EFCreateError& e) {
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(root + "/00000000"), std::string::npos) << e.what();
    }
    EXPECT_EQ(kxtest::ReadFile(outside), "secret");
    EXPECT_FALSE(kxtest::FileExists(outside + ".new"));
    EXPECT_EQ(kxtest::FilesUnder(dir), before);
  }
}

// In a folder open to everyone with the sticky bit, another user's file or
// folder at a name of the unload is not taken, root's run included.
TEST(LobFiles, AnotherUsersFileInAStickyFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string dir = kxtest::NewTempDir();
  const std::string sticky = dir + "/shared";
  fs::create_directories(sticky + "/lobs");
  ::chmod(sticky.c_str(), 01777);
  ::chmod((sticky + "/lobs").c_str(), 01777);
  // Their folder where the row's folder goes.
  fs::create_directories(sticky + "/lobs/00000000");
  ASSERT_EQ(0, ::chown((sticky + "/lobs/00000000").c_str(), kOtherUser, kOtherUser));
  TBlobUnloadOptions options = Unload(sticky + "/lobs");
  EXPECT_THROW(options.WriteLobFile(1, "c", "value"), EFCreateError);
  EXPECT_TRUE(kxtest::FolderEntries(sticky + "/lobs/00000000").empty());
  // Their file where the value goes, in the row's folder open to everyone.
  ASSERT_EQ(0, ::chown((sticky + "/lobs/00000000").c_str(), 0, 0));
  ::chmod((sticky + "/lobs/00000000").c_str(), 01777);
  const std::string theirs = sticky + "/lobs/00000000/00000001.c.blob";
  kxtest::WriteFile(theirs, "theirs");
  ASSERT_EQ(0, ::chown(theirs.c_str(), kOtherUser, kOtherUser));
  EXPECT_THROW(options.WriteLobFile(1, "c", "value"), EFCreateError);
  EXPECT_EQ(kxtest::ReadFile(theirs), "theirs");
  struct stat st {};
  ASSERT_EQ(0, ::lstat(theirs.c_str(), &st));
  EXPECT_EQ(st.st_uid, kOtherUser);
  EXPECT_EQ(kxtest::FolderEntries(sticky + "/lobs/00000000"), std::vector<std::string>{"00000001.c.blob"});
  // A name that is free there is written, as the user's own file.
  EXPECT_EQ(options.WriteLobFile(2, "c", "value"), sticky + "/lobs/00000000/00000002.c.blob");
  EXPECT_EQ(kxtest::ReadFile(sticky + "/lobs/00000000/00000002.c.blob"), "value");
  EXPECT_EQ(LinkTarget(sticky + "/lobs/00000000/00000002.c.blob"), "");
}
