#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "platform/registry/Registry.h"
#include "tests/support/TestEnv.h"

TEST(Registry, TypedRoundTripsAndKeys) {
  TRegistry reg;
  ASSERT_FALSE(reg.OpenKey("Software\\Quorvell\\Missing", false));
  ASSERT_TRUE(reg.OpenKey("Software\\Quorvell\\Kestrix", true));
  const std::string awkward = " lead\\ing = \r\nline2 [x] ; \xE2\x82\xAC ";
  reg.WriteString("Text", awkward);
  reg.WriteString("[odd=name", "v");
  reg.WriteString("", "default value");
  reg.WriteInteger("Port", -3306);
  reg.WriteBool("NotShowLaunch", true);
  reg.WriteBinaryData("Blob", std::string("\0\x01\xFF", 3));

  TRegistry other;  // a second object sees the stored values
  ASSERT_TRUE(other.OpenKey("\\SOFTWARE\\quorvell\\kestrix\\", false));
  EXPECT_EQ(other.ReadString("text"), awkward);
  EXPECT_EQ(other.ReadString("[odd=name"), "v");
  EXPECT_EQ(other.ReadString(""), "default value");
  EXPECT_EQ(other.ReadInteger("port"), -3306);
  EXPECT_TRUE(other.ReadBool("NotShowLaunch"));
  EXPECT_EQ(other.ReadBinaryData("Blob"), std::string("\0\x01\xFF", 3));
  EXPECT_EQ(other.GetDataType("Port"), rdInteger);
  EXPECT_EQ(other.ReadString("NoSuchValue"), "");
  try {
    other.ReadInteger("SSHPort");
    FAIL();
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Failed to get data for 'SSHPort'");
  }
  EXPECT_THROW(other.ReadInteger("Text"), ERegistryException);
  EXPECT_THROW(other.ReadString("Port"), ERegistryException);

  ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvell\\MysqlList\\dev//main", true));
  reg.WriteString("Server", "localhost");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvell\\MysqlList\\LastTime", true));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvell\\MysqlList", false));
  TStringList names;
  reg.GetKeyNames(names);
  EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"dev//main", "LastTime"}));
  EXPECT_TRUE(reg.DeleteKey("dev//main"));
  reg.GetKeyNames(names);
  EXPECT_EQ(names.ToVector(), (std::vector<std::string>{"LastTime"}));
  EXPECT_TRUE(reg.DeleteValue("NoneHere") == false);

  struct stat st;
  ASSERT_EQ(stat(TRegistry::StoreFileName().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(TRegistry::StoreFileName(), kxtest::TempRoot() + "/config/Quorvell/registry.ini");

  TRegistry machine;
  machine.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(machine.OpenKey("SOFTWARE\\ORACLE", false));
  TRegistry readOnly;
  ASSERT_TRUE(readOnly.OpenKeyReadOnly("Software\\Quorvell\\Kestrix"));
  EXPECT_THROW(readOnly.WriteString("x", "y"), ERegistryException);
}

TEST(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  const int count = 100;
  std::string child = std::string("'") + KX_REGISTRY_WRITE_CHILD + "' ";
  std::string output;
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
    for (int i = 0; i < count; ++i) EXPECT_EQ(reg.ReadString(tag + std::to_string(i)), "shared " + tag);
  }
}

namespace {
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
    reg.WriteString("a", "1");  // back as it was
    EXPECT_FALSE(reg.DeleteValue("missing"));
    batch.Commit();
  }
  EXPECT_EQ(StoreInode(), written);
  {
    TRegistryBatch batch;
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
    other.WriteString("mine", "0");
  })
      .join();
  EXPECT_FALSE(reg.ValueExists("theirs"));  // the batch reads its own copy
  batch.Commit();
  EXPECT_EQ(reg.ReadString("theirs"), "2");
  EXPECT_EQ(reg.ReadString("mine"), "1");  // the batch's change is the later one
}
