/*
 * Tests the file, folder, process, version, registry and ini helpers against a real temporary
 * directory and real system calls. Each test makes its own folder with kxtest::NewTempDir so cases
 * share no files, while the per-user folders resolve under kxtest::TempRoot. Most checks are
 * tables of inputs and expected answers run in a loop, with the input streamed into the failure
 * message.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/UFileUtil.h"
#include "foundation/UMyIniFile.h"
#include "foundation/URegUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/UVersionUtil.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestEnv.h"

TEST(FileUtil, NamesFoldersAndTextFiles) {
  EXPECT_EQ(RemoveFileExt("report.csv"), "report");
  // RemoveFileExt drops the first occurrence of the extension text anywhere in the path, not the
  // last suffix: in a.txt.b.txt the first ".txt" goes, leaving a.b.txt.
  EXPECT_EQ(RemoveFileExt("a.txt.b.txt"), "a.b.txt");
  EXPECT_EQ(RemoveFileExt("/data.csv/report.csv"), "/data/report.csv");  // first occurrence, in the folder
  EXPECT_EQ(RemoveFileExt("/x.y/README"), "/x.y/README");
  EXPECT_EQ(ExtractFileNameNoExt("/a/b/table.uld"), "table");

  std::string dir = kxtest::NewTempDir();
  CreateDirectories(dir + "/one/two/three");
  EXPECT_TRUE(DirectoryExists(dir + "/one/two/three"));
  // A path that cannot be created raises nothing.
  CreateDirectories("/proc/no/such/place");  // cannot be created: skipped silently

  std::string file = dir + "/one/t.txt";
  // The round trip keeps the UTF-8 bytes unchanged and ends every line, including the last one,
  // with CRLF.
  WriteTextFile("caf\xC3\xA9\nx", file);
  EXPECT_EQ(ReadTextFile(file), "caf\xC3\xA9\r\nx\r\n");
  EXPECT_THROW(ReadTextFile(dir + "/missing.txt"), EFOpenError);
}

// The probe of a file about to be written (a log file, a destination, a
// session file) answers the reason it cannot be, and touches nothing: an
// existing file keeps its text, a new one is not made, no probe file stays.
TEST(FileUtil, TryCreateFileTouchesNothing) {
  const std::string dir = kxtest::NewTempDir();
  kxtest::WriteFile(dir + "/today.log", "yesterday's lines\n");
  // An empty error means the file could be created. The 251 n's plus ".csv" make 255 characters,
  // the longest entry tested to pass; 252 plus 4 makes 256, which is refused.
  const struct {
    std::string name, error;
  } cases[] = {
      {dir + "/today.log", ""},
      {dir + "/new.csv", ""},
      {dir + "/missing/new.csv", "No such file or directory"},
      {dir, "Is a directory"},
      {"", "No such file or directory"},
      // The longest name a folder takes, and one longer.
      {dir + "/" + std::string(251, 'n') + ".csv", ""},
      {dir + "/" + std::string(252, 'n') + ".csv", "File name too long"},
      // Cut at its NUL byte the name would be today.log.
      {dir + std::string("/today.log\0.evil", 16), "A file name cannot hold a NUL character."},
  };
  for (const auto& c : cases) EXPECT_EQ(TryCreateFile(c.name), c.error) << c.name;
  // The explicit length 16 keeps the NUL ("/today.log" is 10, NUL 1, ".evil" 5); the const char*
  // constructor would stop at the NUL.
  const std::string nul = dir + std::string("/today.log\0.evil", 16);
  try {
    CheckCreateFile(nul);
    FAIL() << "a name with a NUL byte was taken";
  } catch (const EFCreateError& e) {
    // The message shows the NUL as \x00, so the raw byte never reaches the text.
    EXPECT_EQ(std::string(e.what()),
              "Cannot create file \"" + dir + "/today.log\\x00.evil\". A file name cannot hold a NUL character.");
  }
  EXPECT_EQ(kxtest::ReadFile(dir + "/today.log"), "yesterday's lines\n");
  EXPECT_FALSE(FileExists(dir + "/new.csv"));
  // ls -A lists hidden entries too, so this output proves that no probe file was left behind.
  EXPECT_EQ(RunCommand(std::vector<std::string>{"ls", "-A", dir}, ""), "today.log\n");
  // Mode 0500 removes the owner's write bit from the folder; 0700 restores it afterwards.
  if (::geteuid() != 0) {  // permissions do not hold for root
    ::chmod(dir.c_str(), 0500);
    EXPECT_EQ(TryCreateFile(dir + "/new.csv"), "Permission denied");
    ::chmod(dir.c_str(), 0700);
  }
}

// Two names are one file when the system takes them to one file: through a
// link, a hard link, ".." after a linked folder, and, for a file still to be
// made, through the folders it will be made in.
TEST(FileUtil, SameFileSeesThroughLinksHardLinksAndDotDot) {
  const std::string dir = kxtest::NewTempDir();
  ASSERT_EQ(::mkdir((dir + "/a").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir + "/b").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir + "/b/c").c_str(), 0700), 0);
  kxtest::WriteFile(dir + "/a/out.csv", "x");
  kxtest::WriteFile(dir + "/b/out.csv", "y");
  // The hard link and the symbolic link both reach a/out.csv.
  ASSERT_EQ(::link((dir + "/a/out.csv").c_str(), (dir + "/hard.log").c_str()), 0);
  ASSERT_EQ(::symlink((dir + "/a/out.csv").c_str(), (dir + "/soft.log").c_str()), 0);
  // "c" is a link into b: "c/../out.csv" is b's file for the system, a's by the names alone.
  ASSERT_EQ(::symlink((dir + "/b/c").c_str(), (dir + "/a/c").c_str()), 0);
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {dir + "/a/out.csv", dir + "/hard.log", true},
      {dir + "/a/out.csv", dir + "/soft.log", true},
      {dir + "/b/out.csv", dir + "/a/c/../out.csv", true},
      {dir + "/a/out.csv", dir + "/a/c/../out.csv", false},
      {dir + "/a/out.csv", dir + "/b/out.csv", false},
      {dir + "/a/new.csv", dir + "/b/../a/new.csv", true},
      {dir + "/a/new/x.csv", dir + "/a/c/../../a/new/x.csv", true},
      {dir + "/a/out.csv", dir + "/a/missing/../out.csv", true},
      {dir + "/a/new.csv", dir + "/b/new.csv", false},
      {dir + "/a/new.csv", "", false},
  };
  // A folder that does not exist followed by ".." is resolved by name, so a/missing/../out.csv
  // still matches a/out.csv; an empty name matches nothing.
  for (const auto& c : cases) EXPECT_EQ(c.same, SameFile(c.a, c.b)) << c.a << " | " << c.b;
}

TEST(FileUtil, PerUserFolders) {
  // The test environment places the per-user folders under TempRoot.
  EXPECT_EQ(GetAppDataFolder(), kxtest::TempRoot() + "/data");
  EXPECT_EQ(GetMyDocumentsFolder(), kxtest::TempRoot() + "/documents");
  // The subfolder path ends with a slash, and the folder is created on demand.
  EXPECT_EQ(GetAppDataSubFolder("Kestrix"), kxtest::TempRoot() + "/data/Kestrix/");
  EXPECT_TRUE(DirectoryExists(kxtest::TempRoot() + "/data/Kestrix"));
  EXPECT_EQ(GetExceptionLogFile("Tool"), kxtest::TempRoot() + "/data/Tool/exception.log");
  // A plain file with the subfolder's name blocks the folder, and the exception quotes the full
  // path.
  std::string blocker = kxtest::TempRoot() + "/data/Blocked";
  kxtest::WriteFile(blocker, "a file, not a folder");
  try {
    GetAppDataSubFolder("Blocked");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot create \"" + blocker + "\"");
  }
}

TEST(FileUtil, RunCommandAndPortProbe) {
  std::string dir = kxtest::NewTempDir();
  // The vector form runs in the given working folder and returns standard output with its trailing
  // newline.
  EXPECT_EQ(RunCommand(std::vector<std::string>{"pwd"}, dir), dir + "\n");
  // Arguments reach the program as they are: no shell sees them.
  EXPECT_EQ(RunCommand(std::vector<std::string>{"printf", "%s|", "a b", "$HOME;`x`"}, ""), "a b|$HOME;`x`|");
  // The single-string form goes through a shell, and standard error appears in the returned text.
  EXPECT_EQ(RunCommand("echo out; echo err 1>&2", dir), "out\nerr\n");
  // A program that does not exist gives empty output instead of an exception.
  EXPECT_EQ(RunCommand(std::vector<std::string>{"/no/such/program"}, ""), "");

  // Binding to port 0 lets the system choose a free port; getsockname then reads back which one.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  EXPECT_TRUE(IsPortListening(port));
  close(fd);
  // Once the socket is closed, nothing listens on that port.
  EXPECT_FALSE(IsPortListening(port));
}

TEST(VersionUtil, PartsAndSystemTexts) {
  struct Case {
    const char* version;
    const char* major;
    const char* minor;
    const char* release;
    const char* build;
  } cases[] = {{"4.0.1.200713", "4", "0", "1", "200713"},
               {"x.x.x.x", "x", "x", "x", "x"},
               {"10.12.3.4", "10", "12", "3", "4"},
               {".1..7", "x", "1", "x", "7"}};
  // Empty parts become "x": ".1..7" splits into x, 1, x and 7.
  for (const auto& c : cases) {
    TVersionParts p = SplitVersion(c.version);
    EXPECT_EQ(p.Major + "|" + p.Minor + "|" + p.Release + "|" + p.Build,
              std::string(c.major) + "|" + c.minor + "|" + c.release + "|" + c.build)
        << c.version;
  }
  std::string own = GetModuleFileName();
  // The test binary carries a four-part version, so its version text has three dots.
  EXPECT_EQ(CountOccurrences(".", GetFileVersionString(own)), 3);
  // A file with no version information answers x.x.x.x.
  EXPECT_EQ(GetFileVersionString("/bin/sh"), "x.x.x.x");
  EXPECT_EQ(GetVersionMajorMinor("/bin/sh"), "x.x");
  EXPECT_EQ(GetExeVersionText(own).substr(0, 1), "v");
  // "GetFileVersionInfo failed: " is 27 characters long (18 plus 9), so only the prefix is
  // compared and the system reason after it is ignored.
  EXPECT_EQ(GetExeVersionText("/no/such/file").substr(0, 27), "GetFileVersionInfo failed: ");
  EXPECT_EQ(GetExeArch(own), "x64");
  // A file that cannot be read is reported as x86.
  EXPECT_EQ(GetExeArch("/no/such/file"), "x86");
  EXPECT_EQ(GetOSArch(), "x64");
  EXPECT_NE(GetOSVersionText().find("Linux"), std::string::npos);
  EXPECT_EQ(GetAccessVersion(), "");  // no path recorded
  // The language name follows LANG, which is unset again so later checks see the default.
  setenv("LANG", "de_DE.UTF-8", 1);
  EXPECT_EQ(GetSystemLanguage(), "German");
  unsetenv("LANG");
  EXPECT_EQ(GetDecimalSeparator(), '.');
}

// Reading a missing value returns empty text and also creates the value, as the next lines check.
TEST(RegUtil, ReadCreatesAMissingValue) {
  EXPECT_EQ(RegReadString("Software\\Quorvell\\Kestrix", "UpdateCheckDate"), "");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quorvell\\Kestrix", false));
  EXPECT_TRUE(reg.ValueExists("UpdateCheckDate"));
  RegWriteString("Software\\Quorvell\\Kestrix", "UpdateCheckDate", "2024-03-05");
  // A value written by RegWriteString can be read back through RegistryReadString.
  EXPECT_EQ(RegistryReadString("Software\\Quorvell\\Kestrix", "UpdateCheckDate"), "2024-03-05");
}

TEST(MyIniFile, ReadsA300000CharacterValueWhole) {
  std::string file = kxtest::NewTempDir() + "/s.uld";
  std::string value(300000, 'c');
  // A comma in every 7th position checks that the separators inside the value are read as part of
  // it.
  for (std::size_t i = 0; i < value.size(); i += 7) value[i] = ',';
  {
    // The writer is destroyed at the end of this block, before TMyIniFile opens the file.
    TIniFile writer(file);
    writer.WriteString("Unload", "SelectedColumns", value);
    writer.WriteBool("Unload", "ShowViews", true);
  }
  TMyIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Unload", "SelectedColumns", ""), value);
  EXPECT_TRUE(ini.ReadBool("Unload", "ShowViews", false));
}

// A whole-number key is taken only when it is one, within its range; nothing
// falls back silently to another number.
TEST(MyIniFile, WholeNumberKeysAreCheckedAgainstTheirRange) {
  const std::string file = kxtest::NewTempDir() + "/n.uld";
  struct {
    const char* text;
    int min, max;
    int value;  // when taken
    bool taken;
  } cases[] = {
      {"", 0, 100, 7, true},  // empty: the default
      {"42", 0, 100, 42, true},
      {"+42", 0, 100, 42, true},
      {"0", 0, 100, 0, true},
      {"-1", -5, 100, -1, true},
      {"2147483647", 0, INT32_MAX, INT32_MAX, true},
      {"-2147483648", INT32_MIN, INT32_MAX, INT32_MIN, true},
      {"abc", 0, 100, 0, false},
      {"1.5", 0, 100, 0, false},
      {"-1", 0, 100, 0, false},
      {"101", 0, 100, 0, false},
      {"2147483648", 0, INT32_MAX, 0, false},
      {"9223372036854775808", 0, INT32_MAX, 0, false},
      {"-2147483649", INT32_MIN, INT32_MAX, 0, false},
      {"0x10", 0, 100, 0, false},
      {"+-1", -5, 100, 0, false},
  };
  for (const auto& c : cases) {
    // Each case rewrites the file with CRLF line ends, and a fresh TMyIniFile reads it.
    kxtest::WriteFile(file, std::string("[Unload]\r\nLoadRows=") + c.text + "\r\n");
    TMyIniFile ini(file);
    if (c.taken) {
      // An empty value gives the default 7, which lies inside every range in the table.
      EXPECT_EQ(ReadIntegerInRange(ini, "Unload", "LoadRows", 7, c.min, c.max), c.value) << c.text;
      continue;
    }
    try {
      ReadIntegerInRange(ini, "Unload", "LoadRows", 7, c.min, c.max);
      ADD_FAILURE() << c.text << " was taken";
    } catch (const EConvertError& e) {
      // The message names the key, quotes the text exactly as written and states the range.
      EXPECT_EQ(std::string(e.what()), std::string("The key \"LoadRows\" holds \"") + c.text +
                                           "\": use a whole number from " + std::to_string(c.min) + " to " +
                                           std::to_string(c.max) + ".");
    }
  }
  TMyIniFile absent(file);
  // A key missing from the section gives the default without any range error.
  EXPECT_EQ(ReadIntegerInRange(absent, "Unload", "SkipRows", 3, 0, 10), 3);
  // A long value is cut in the message as a log line cuts it.
  kxtest::WriteFile(file, "[Unload]\r\nLoadRows=" + std::string(100000, '9') + "\r\n");
  TMyIniFile huge(file);
  try {
    ReadIntegerInRange(huge, "Unload", "LoadRows", 0, 0, 10);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    // The 100000 digits are cut in the message, which stays under 400 characters and states the
    // full length.
    EXPECT_LT(std::string(e.what()).size(), 400u);
    EXPECT_NE(std::string(e.what()).find("(100000 characters)"), std::string::npos) << e.what();
  }
}
