/*
 * Exercises the key store that TRegistry reads and writes: values written through one object are
 * read back by another, key paths match whatever their case and their leading or trailing
 * backslashes, and typed reads throw ERegistryException when a value is missing or has another
 * type. A TRegistryBatch holds its writes until Commit. Commit then replays them onto the store as
 * it stands at that moment, and it does not rewrite the store when nothing changed. Two child
 * processes writing at once must lose nothing. The store's folder, file and lock are refused when
 * they are links, FIFOs or another user's objects, and the store is kept at mode 0600.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/registry/Registry.h"
#include "tests/support/TestEnv.h"

TEST(Registry, TypedRoundTripsAndKeys) {
  TRegistry reg;
  // Opening a missing key without create answers false rather than throwing.
  ASSERT_FALSE(reg.OpenKey("Software\\Quorvell\\Missing", false));
  ASSERT_TRUE(reg.OpenKey("Software\\Quorvell\\Kestrix", true));
  // Spaces at both ends, backslash, '=', CR LF, brackets and ';' would each break a "[key]" /
  // "name=value" text line, as the store's file shows at 221, unless the store encodes them; the
  // round trip at 28 proves they survive.
  const std::string awkward = " lead\\ing = \r\nline2 [x] ; \xE2\x82\xAC ";
  reg.WriteString("Text", awkward);
  // A value name shaped like the start of a section header.
  reg.WriteString("[odd=name", "v");
  // The empty name is a value of its own, read back at 30.
  reg.WriteString("", "default value");
  reg.WriteInteger("Port", -3306);
  reg.WriteBool("NotShowLaunch", true);
  // The explicit length 3 keeps the leading NUL byte inside the data instead of ending the string.
  reg.WriteBinaryData("Blob", std::string("\0\x01\xFF", 3));

  TRegistry other;  // a second object sees the stored values
  // A leading and trailing backslash and other letter case still name the key written above.
  ASSERT_TRUE(other.OpenKey("\\SOFTWARE\\quorvell\\kestrix\\", false));
  EXPECT_EQ(other.ReadString("text"), awkward);
  EXPECT_EQ(other.ReadString("[odd=name"), "v");
  EXPECT_EQ(other.ReadString(""), "default value");
  EXPECT_EQ(other.ReadInteger("port"), -3306);
  EXPECT_TRUE(other.ReadBool("NotShowLaunch"));
  EXPECT_EQ(other.ReadBinaryData("Blob"), std::string("\0\x01\xFF", 3));
  EXPECT_EQ(other.GetDataType("Port"), rdInteger);
  // A missing string reads as empty, while a missing integer throws, as the next block shows.
  EXPECT_EQ(other.ReadString("NoSuchValue"), "");
  try {
    other.ReadInteger("SSHPort");
    FAIL();
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Failed to get data for 'SSHPort'");
  }
  // A value stored as a string is not read as an integer, nor the other way round.
  EXPECT_THROW(other.ReadInteger("Text"), ERegistryException);
  EXPECT_THROW(other.ReadString("Port"), ERegistryException);

  // The "//" stays inside one key name, which GetKeyNames lists whole at 51.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvell\\MysqlList\\dev//main", true));
  reg.WriteString("Server", "localhost");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvell\\MysqlList\\LastTime", true));
  // LastTime was created empty at 47, yet it is still listed as a subkey.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvell\\MysqlList", false));
  TStringList names;
  reg.GetKeyNames(names);
  EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"dev//main", "LastTime"}));
  EXPECT_TRUE(reg.DeleteKey("dev//main"));
  reg.GetKeyNames(names);
  EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"LastTime"}));
  // Deleting a value that is not there answers false without throwing.
  EXPECT_TRUE(reg.DeleteValue("NoneHere") == false);

  struct stat st;
  ASSERT_EQ(stat(TRegistry::StoreFileName().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The store lives under the test rig's temporary root, so the tests never touch a real
  // configuration.
  EXPECT_EQ(TRegistry::StoreFileName(), kxtest::TempRoot() + "/config/Quorvell/registry.ini");

  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(machine.OpenKey("SOFTWARE\\ORACLE", false));
  TRegistry readOnly;
  ASSERT_TRUE(readOnly.OpenKeyReadOnly("Software\\Quorvell\\Kestrix"));
  // A key opened read-only throws on a write instead of ignoring it.
  EXPECT_THROW(readOnly.WriteString("x", "y"), ERegistryException);
}

TEST(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  const int count = 100;
  // The single quotes keep a build path with spaces as one shell word.
  std::string child = std::string("'") + KX_REGISTRY_WRITE_CHILD + "' ";
  std::string output;
  // Both children run in the background of one subshell; the two waits make the exit status
  // nonzero if either child failed.
  ASSERT_EQ(kxtest::RunCommand("(" + child + "A " + std::to_string(count) + " & " + child + "B " +
                                   std::to_string(count) + " & wait %1 && wait %2)",
                               &output),
            0)
      << output;
  TRegistry reg;
  for (std::string tag : {"A", "B"}) {
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvell\\Race\\" + tag, false));
    for (int i = 0; i < count; ++i) EXPECT_EQ(reg.ReadInteger("v" + std::to_string(i)), i) << tag << i;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvell\\Race", false));
    // Both children write into the shared "Race" key, so a whole-store update by one that
    // overwrote the other's would drop these values.
    for (int i = 0; i < count; ++i) EXPECT_EQ(reg.ReadString(tag + std::to_string(i)), "shared " + tag);
  }
}

namespace {
// The batch tests compare this inode before and after to tell whether the store file was replaced.
ino_t StoreInode() {
  struct stat st {};
  ::stat(TRegistry::StoreFileName().c_str(), &st);
  return st.st_ino;
}
}  // namespace

// The changes of a batch reach the store in one write at Commit, none when
// they change nothing, and never when the batch ends uncommitted.
TEST(Registry, BatchWritesTheStoreOnceAndOnlyWhenChanged) {
  const std::string key = "\\Software\\Quorvell\\Batch";
  {
    TRegistryBatch batch;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString("a", "0");
    reg.WriteInteger("n", 2);
    reg.DeleteValue("a");
    reg.WriteString("a", "1");
    // The batch answers reads with its own pending values, though the file has none of them yet.
    EXPECT_EQ(reg.ReadString("a"), "1");
    EXPECT_EQ(kxtest::ReadFile(TRegistry::StoreFileName()).find("Batch"), std::string::npos);  // not yet
    batch.Commit();
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(key, false));
  EXPECT_EQ(reg.ReadString("a"), "1");
  EXPECT_EQ(reg.ReadInteger("n"), 2);
  const ino_t written = StoreInode();
  {
    TRegistryBatch batch;
    ASSERT_TRUE(reg.OpenKey(key, true));
    reg.WriteString("a", "changed");
    // The net change is nothing, so the Commit at 123 leaves the file alone, as 125 checks.
    reg.WriteString("a", "1");  // back as it was
    EXPECT_FALSE(reg.DeleteValue("missing"));
    batch.Commit();
  }
  EXPECT_EQ(StoreInode(), written);
  {
    TRegistryBatch batch;
    // The batch ends without Commit, so this write is dropped.
    reg.WriteString("a", "dropped");
  }
  EXPECT_EQ(reg.ReadString("a"), "1");
  EXPECT_EQ(StoreInode(), written);
}

// A batch holds no lock while it lives: its changes are made again at Commit
// on the store as it then stands, so what another writer stored meanwhile stays.
TEST(Registry, BatchCommitKeepsWhatOthersStoredMeanwhile) {
  const std::string key = "\\Software\\Quorvell\\Shared";
  TRegistryBatch batch;
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(key, true));
  reg.WriteString("mine", "1");
  std::thread([&key] {  // another thread writes straight to the store
    TRegistry other;
    ASSERT_TRUE(other.OpenKey(key, true));
    other.WriteString("theirs", "2");
    // This "mine" is overwritten when the batch replays its own change at 150.
    other.WriteString("mine", "0");
  })
      .join();
  EXPECT_FALSE(reg.ValueExists("theirs"));  // the batch reads its own copy
  batch.Commit();
  EXPECT_EQ(reg.ReadString("theirs"), "2");
  EXPECT_EQ(reg.ReadString("mine"), "1");  // the batch's change is the later one
}

// A link, or another user's object, at a name of the store (its folder, its
// file, its lock) is never followed nor taken: a change is refused saying
// so, and what a link points to keeps its bytes and its mode.
TEST(Registry, LinksAndOtherUsersObjectsAtTheStoresNamesAreRefused) {
  namespace fs = std::filesystem;
  const std::string file = TRegistry::StoreFileName();
  const std::string folder = fs::path(file).parent_path().string();
  const std::string home = fs::path(folder).parent_path().string();
  const std::string aside = home + "/Quorvell.kept";
  fs::remove_all(aside);
  // The real store folder is moved aside; TPutBack's destructor puts it back on any exit, a failed
  // ASSERT included.
  if (fs::exists(folder)) fs::rename(folder, aside);
  struct TPutBack {
    std::string Folder, Aside;
    ~TPutBack() {
      fs::remove_all(Folder);
      if (fs::exists(Aside)) fs::rename(Aside, Folder);
    }
  } putBack{folder, aside};
  // The place every link points to; after each case it must hold exactly what 221 wrote, with its
  // modes.
  const std::string outside = kxtest::NewTempDir() + "/root-folder";
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string refused, reason;
    // Handing an object to uid 4242 needs root, so these cases are skipped otherwise.
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"a link as the folder", [&] { fs::create_symlink(outside, folder); }, folder, "symbolic link"},
      {"a link as the file",
       [&] {
         fs::create_directories(folder);
         fs::create_symlink(outside + "/registry.ini", file);
       },
       file, "symbolic link"},
      {"a dangling link as the lock",
       [&] {
         fs::create_directories(folder);
         fs::create_symlink(outside + "/made-by-the-lock", file + ".lock");
       },
       file + ".lock", "symbolic link"},
      {"a FIFO as the lock",
       [&] {
         fs::create_directories(folder);
         ASSERT_EQ(0, ::mkfifo((file + ".lock").c_str(), 0600));
       },
       file + ".lock", "FIFO"},
      {"another user's folder",
       [&] {
         fs::create_directories(folder);
         ASSERT_EQ(0, ::chown(folder.c_str(), 4242, 4242));
       },
       folder, "another user", true},
      {"another user's file",
       [&] {
         fs::create_directories(folder);
         kxtest::WriteFile(file, "[Software\\Theirs]\r\n");
         ASSERT_EQ(0, ::chown(file.c_str(), 4242, 4242));
       },
       file, "another user", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) continue;
    fs::remove_all(folder);
    fs::remove_all(outside);
    fs::create_directories(outside);
    ::chmod(outside.c_str(), 0755);
    kxtest::WriteFile(outside + "/registry.ini", "[Software\\Root]\r\nKept=s:yes\r\n");
    ::chmod((outside + "/registry.ini").c_str(), 0644);
    c.make();
    TRegistry reg;
    try {
      // Either call may do the refusing; reaching 228 means the write went through.
      reg.OpenKey("Software\\Quorvell\\Kestrix", true);
      reg.WriteString("Probe", "x");
      ADD_FAILURE() << "written";
    } catch (const ERegistryException& e) {
      // The message must name the refused path in double quotes and give the reason.
      EXPECT_NE(std::string(e.what()).find("\"" + c.refused + "\""), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    struct stat st {};
    ASSERT_EQ(0, ::stat(outside.c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(kxtest::FolderEntries(outside), std::vector<std::string>{"registry.ini"});
    EXPECT_EQ(kxtest::ReadFile(outside + "/registry.ini"), "[Software\\Root]\r\nKept=s:yes\r\n");
    ASSERT_EQ(0, ::stat((outside + "/registry.ini").c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  }
  // A folder of the user's own with a looser mode is taken, and closed to
  // others on the folder opened.
  fs::remove_all(folder);
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quorvell\\Kestrix", true));
  reg.WriteString("Probe", "x");
  struct stat st {};
  ASSERT_EQ(0, ::stat(folder.c_str(), &st));
  // The user's own folder at mode 0755 is tightened to 0700, and the file is created at 0600.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(0, ::stat(file.c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}
