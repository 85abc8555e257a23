#include "platform/rtl/FolderWalk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 47321;

void Link(const std::string& at, const std::string& to, uid_t owner) {
  ASSERT_EQ(0, ::symlink(to.c_str(), at.c_str())) << at;
  ASSERT_EQ(0, ::lchown(at.c_str(), owner, owner)) << at;
}

}  // namespace

// Links in a shared folder with the sticky bit are followed only where they
// are the user's or the folder owner's; elsewhere, and after a link, the
// walk goes where the system's own would (relative and absolute texts, "..").
TEST(FolderWalk, FollowsLinksAsProtectedSymlinksAllow) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving links to another user needs root";
  const std::string d = kxtest::NewTempDir();
  const std::string shared = d + "/shared", real = d + "/real", plain = d + "/plain", theirs = d + "/theirs";
  fs::create_directories(real + "/sub");
  fs::create_directories(plain);
  for (const std::string& f : {shared, theirs}) {
    fs::create_directory(f);
    ::chmod(f.c_str(), 01777);
  }
  ::chown(theirs.c_str(), kOther, kOther);
  Link(shared + "/foreign", real, kOther);
  Link(shared + "/relative", "../real", kOther);
  Link(shared + "/mine", real, 0);
  Link(shared + "/up", "../real/sub/..", 0);
  Link(shared + "/dangling", d + "/nowhere", kOther);
  Link(plain + "/foreign", real, kOther);
  Link(theirs + "/owners", real, kOther);
  Link(d + "/chain", "shared/foreign", 0);
  const struct {
    std::string Path;
    // The folder reached, or the link refused.
    std::string Reached, Refused;
  } cases[] = {
      {shared + "/foreign", "", shared + "/foreign"},
      {shared + "/relative/sub", "", shared + "/relative"},
      {shared + "/dangling", "", shared + "/dangling"},
      {d + "/chain/sub", "", shared + "/foreign"},
      {shared + "/mine/sub", real + "/sub", ""},
      {shared + "/up", real, ""},
      {plain + "/foreign", real, ""},
      {theirs + "/owners/sub/..", real, ""},
      {real + "/sub/../sub/./", real + "/sub", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    std::string refused;
    const int fd = OpenFolderGuarded(c.Path, &refused);
    if (!c.Refused.empty()) {
      EXPECT_EQ(-1, fd);
      EXPECT_EQ(EACCES, errno);
      EXPECT_EQ(LinkOfAnotherUserText(c.Refused, kOther), refused);
      continue;
    }
    ASSERT_GE(fd, 0) << std::strerror(errno);
    struct stat at, want;
    ASSERT_EQ(0, ::fstat(fd, &at));
    ASSERT_EQ(0, ::stat(c.Reached.c_str(), &want));
    EXPECT_EQ(want.st_ino, at.st_ino);
    ::close(fd);
  }
  // Folders made are made in the folder opened above them, and never
  // through a link refused (nothing appears where it leads).
  std::vector<TMadeFolder> made;
  std::string refused;
  const int fd = OpenFolderGuarded(AT_FDCWD, "", shared + "/mine/new/deeper", &refused, true, 0777, &made);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ASSERT_EQ(2u, made.size());
  EXPECT_EQ("new", made[0].Name);
  EXPECT_EQ("deeper", made[1].Name);
  EXPECT_TRUE(fs::is_directory(real + "/new/deeper"));
  made.clear();
  EXPECT_EQ(-1, OpenFolderGuarded(AT_FDCWD, "", shared + "/dangling/x", &refused, true, 0777, &made));
  EXPECT_EQ(LinkOfAnotherUserText(shared + "/dangling", kOther), refused);
  EXPECT_TRUE(made.empty());
  EXPECT_FALSE(fs::exists(d + "/nowhere"));
}
