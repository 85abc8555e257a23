#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "foundation/UConvertTypeOptions.h"
#include "foundation/UMruList.h"
#include "foundation/UTaskSession.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestEnv.h"

namespace {

// A session of one model, enough to drive the base's file handling.
class TProbeSession : public TTaskSession {
public:
  TConvertTypeOptions Type;
  void SaveAs(const std::string& fileName) override {
    TTaskSession::SaveAs(fileName);
    SaveToIni(fileName);
  }
  void Open(const std::string& fileName) override {
    TTaskSession::Open(fileName);
    Type.LoadFromFile(fileName, GetSectionName());
  }
  bool SameAs(TTaskSession* other) override { return Type.SameAs(&static_cast<TProbeSession*>(other)->Type); }
  void SaveToIni(const std::string& fileName) override {
    DeleteFile(fileName);
    Type.SaveToFile(fileName, GetSectionName());
  }
  bool IsEmpty() override { return Type.ConvertType.empty(); }
  bool IsSessionFile(const std::string&) override { return true; }
  TTaskSession* CreateNew() override {
    auto* s = new TProbeSession;
    s->SetFileSetting(Setting());
    return s;
  }
  std::string GetDescription() override { return "From Table: a\r\nTo File: b"; }
  static TSessionFileSetting Setting() {
    return {"TableSessions", "Export From Table Session(*.uld)|*.uld", "uld", "Unload"};
  }
};

}  // namespace

TEST(TaskSession, SaveKeepsBackupAndRecentFiles) {
  const std::string dir = kxtest::NewTempDir();
  const std::string file = dir + "/orders.uld";
  TProbeSession session;
  session.SetFileSetting(TProbeSession::Setting());
  EXPECT_EQ(session.GetSectionName(), "Unload");
  EXPECT_EQ(session.GetDefaultExt(), "uld");
  EXPECT_EQ(session.GetCaption(), "From Table: a\r\nTo File: b");
  EXPECT_TRUE(session.IsModified());  // never saved

  session.Type.ConvertType = "TableToSelectFile";
  session.SaveAs(file);
  EXPECT_FALSE(kxtest::FileExists(file + ".bak"));
  EXPECT_FALSE(session.IsModified());
  EXPECT_EQ(session.GetCaption(), file);
  const std::string first = kxtest::ReadFile(file);

  chmod(file.c_str(), 0600);
  session.Type.DestType = "Csv";
  EXPECT_TRUE(session.IsModified());
  session.SaveAs(file);
  EXPECT_EQ(kxtest::ReadFile(file + ".bak"), first);
  struct stat st {};
  ASSERT_EQ(stat((file + ".bak").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(session.IsModified());

  // A file that can no longer be read does not hold the session.
  DeleteFile(file);
  EXPECT_TRUE(session.IsModified());

  auto items = session.GetMruList()->GetItems();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front(), file);
  EXPECT_EQ(std::count(items.begin(), items.end(), file), 1);
}

TEST(TaskSession, RecentFilesKeepTenMostRecentFirst) {
  TMruList list;
  list.AddFile("/nowhere.uld");  // no key yet: nothing is kept
  list.SetSubKey("Software\\Quorvell\\Kestrix\\QuerySessions");
  EXPECT_TRUE(list.GetItems().empty());
  for (int i = 1; i <= 12; ++i) list.AddFile("/s/" + std::to_string(i) + ".ulq");
  list.AddFile("/s/5.ulq");
  std::vector<std::string> expected = {"/s/5.ulq", "/s/12.ulq", "/s/11.ulq", "/s/10.ulq", "/s/9.ulq",
                                       "/s/8.ulq", "/s/7.ulq",  "/s/6.ulq",  "/s/4.ulq",  "/s/3.ulq"};
  EXPECT_EQ(list.GetItems(), expected);
  struct stat before {
  }, after{};
  ASSERT_EQ(stat(TRegistry::StoreFileName().c_str(), &before), 0);
  list.AddFile("/s/5.ulq");  // already first: the store is not written again
  ASSERT_EQ(stat(TRegistry::StoreFileName().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);

  TMruList again;  // the list lives in the per-user store
  again.SetSubKey("Software\\Quorvell\\Kestrix\\QuerySessions");
  EXPECT_EQ(again.GetItems(), expected);
  again.DeleteFile("/s/12.ulq");
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(list.GetItems(), expected);

  TMruList other;
  other.SetSubKey("Software\\Quorvell\\Kestrix\\TableSessions");
  other.Clear();
  EXPECT_TRUE(other.GetItems().empty());
  EXPECT_EQ(list.GetItems(), expected);

  // A name relative to the working folder is kept as the absolute one it stands for.
  other.AddFile("sub/../t.uld");
  other.AddFile(GetCurrentDir() + "/t.uld");
  EXPECT_EQ(other.GetItems(), std::vector<std::string>{GetCurrentDir() + "/t.uld"});
  other.DeleteFile("t.uld");
  EXPECT_TRUE(other.GetItems().empty());
}

// Runs at once that each add their session to a recent list (as sixteen
// scheduled runs starting together do) keep every one, whatever their kind:
// a command-line run, which reads the store at its start and writes what it
// changed at its end (TRegistryBatch), and a window's, which writes at once;
// into two lists; into a store that is new and one that is there. Each run
// reads, changes and writes the list under the store's lock, the command
// line's at its end on the store as it then stands.
TEST(TaskSession, RunsAtOnceEachKeepTheirRecentFile) {
  const std::string keys[] = {"Software\\Quorvell\\Kestrix\\RaceSessions", "Software\\Quorvell\\Kestrix\\RaceQueries"};
  for (int round = 0; round < 3; ++round) {
    if (round == 0)
      ::unlink(TRegistry::StoreFileName().c_str());
    else
      for (const std::string& key : keys) {
        TMruList list;
        list.SetSubKey(key);
        list.Clear();
      }
    // The runs start together: each waits until the pipe is closed.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 16; ++i) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(start[1]);
        TMruList mine;
        mine.SetSubKey(keys[i % 2]);
        const bool commandLine = i / 2 % 2 == 0;
        try {
          std::optional<TRegistryBatch> run;
          if (commandLine) {
            run.emplace(true);
            mine.GetItems();  // the run's copy of the store, read at its start
          }
          char c;
          while (::read(start[0], &c, 1) < 0 && errno == EINTR) {
          }
          mine.AddFile("/runs/" + std::to_string(round) + "/" + std::to_string(i) + ".uld");
          if (run) run->Commit();
        } catch (...) {
          ::_exit(1);
        }
        ::_exit(0);
      }
      children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int kind = 0; kind < 2; ++kind) {
      TMruList list;
      list.SetSubKey(keys[kind]);
      std::vector<std::string> items = list.GetItems(), expected;
      std::sort(items.begin(), items.end());
      for (int i = kind; i < 16; i += 2)
        expected.push_back("/runs/" + std::to_string(round) + "/" + std::to_string(i) + ".uld");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(items, expected) << "round " << round << ", list " << kind;
    }
  }
}
