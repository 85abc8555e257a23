// The rejected-rows file: created by the first rejected row, backed up
// before it is replaced, never removed or emptied by an item that rejected
// nothing, added to by the later items of one run, moved to the documents
// folder when its own folder cannot be written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/UBadFileCreator.h"
#include "foundation/UDataReader.h"
#include "platform/rtl/SpecialFolders.h"
#include "tests/support/TestEnv.h"

namespace {

// A reader over rows held in memory: the source side of the fixture.
class TRowsReader : public TDataReader {
public:
  TRowsReader(std::string badFile, std::vector<std::string> names, std::vector<std::vector<std::string>> rows)
      : FBad(std::move(badFile)), FNames(std::move(names)), FRows(std::move(rows)) {}
  int FRow = 0;
  void Open() override {}
  void Close() override {}
  void GotoIndex(int) override {}
  bool HasNext() override { return FRow < static_cast<int>(FRows.size()); }
  void Next() override { ++FRow; }
  int GetRecordCount() override { return static_cast<int>(FRows.size()); }
  std::string GetDescription() override { return "From Memory"; }
  std::string GetFieldName(int i) override { return FNames[i]; }
  const std::string& GetFieldValue(int i) override { return FRows[FRow][i]; }
  int GetFieldCount() override { return static_cast<int>(FNames.size()); }
  std::string GetBadFileName() override { return FBad; }

private:
  std::string FBad;
  std::vector<std::string> FNames;
  std::vector<std::vector<std::string>> FRows;
};

// A file of an earlier run, not one written while a run of now ran.
void WrittenAnHourAgo(const std::string& file) {
  const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
}

}  // namespace

TEST(BadFileCreator, RejectedRowsAreQuotedUtf8WithMark) {
  std::string dir = kxtest::NewTempDir();
  std::string bad = dir + "/orders_bad.csv";
  TRowsReader reader(bad, {"id", "note"}, {{"1", "a,b \"c\"\r\nd"}, {"2", "\xC3\xA9"}});
  TBadFileCreator creator;
  creator.StartCreate();
  creator.SetReader(&reader);
  EXPECT_FALSE(kxtest::FileExists(bad));  // nothing until a row is rejected
  reader.FRow = 0;
  creator.WriteBadRow();
  reader.FRow = 1;
  creator.WriteBadRow();
  EXPECT_TRUE(creator.GetRowWritten());
  creator.Finish();
  EXPECT_EQ(kxtest::ReadFile(bad), "\xEF\xBB\xBF\"1\",\"a,b \"\"c\"\" d\"\r\n\"2\",\"\xC3\xA9\"\r\n");
}

TEST(BadFileCreator, EarlierFileIsBackedUpFirstAndACleanItemLeavesEveryFile) {
  std::string dir = kxtest::NewTempDir();
  std::string bad = dir + "/t_bad.csv";
  kxtest::WriteFile(bad, "earlier rows\r\n");
  TRowsReader reader(bad, {"v"}, {{"x"}});
  TBadFileCreator creator;
  creator.StartCreate();
  creator.SetReader(&reader);
  creator.WriteBadRow();
  creator.Finish();
  EXPECT_EQ(kxtest::ReadFile(bad), "\xEF\xBB\xBF\"x\"\r\n");
  EXPECT_EQ(kxtest::ReadFile(bad + ".bak"), "earlier rows\r\n");  // kept, not emptied

  // A later item without rejected rows leaves the rows of the earlier one.
  creator.StartCreate();
  creator.SetReader(&reader);
  creator.Finish();
  EXPECT_FALSE(creator.GetRowWritten());
  EXPECT_EQ(kxtest::ReadFile(bad), "\xEF\xBB\xBF\"x\"\r\n");
  EXPECT_EQ(kxtest::ReadFile(bad + ".bak"), "earlier rows\r\n");
}

// Within one run, items (of one session or of the sessions of a workspace,
// each with its creator) that reject rows into one file add them to it,
// whatever their columns; the file the run found there is kept as ".bak".
// A later run makes the file anew. A link put in the place of the run's file
// is not followed.
TEST(BadFileCreator, ItemsOfOneRunAddTheirRowsToTheFileTheRunMade) {
  const std::string dir = kxtest::NewTempDir();
  const std::string bad = dir + "/_bad.csv";
  kxtest::WriteFile(bad, "an earlier run's rows\r\n");
  WrittenAnHourAgo(bad);
  TRowsReader first(bad, {"id", "note"}, {{"1", "long"}});
  TRowsReader clean(bad, {"id"}, {});
  TRowsReader other(bad, {"v"}, {{"a"}, {"b"}});
  const auto item = [](TRowsReader& reader, std::vector<int> rejected) {
    TBadFileCreator creator;
    creator.StartCreate();
    creator.SetReader(&reader);
    for (int row : rejected) {
      reader.FRow = row;
      creator.WriteBadRow();
    }
    creator.Finish();
    return creator.GetFileName();
  };
  const std::string rows = "\xEF\xBB\xBF\"1\",\"long\"\r\n\"a\"\r\n\"b\"\r\n";
  {
    TBadFileRun run;
    EXPECT_EQ(item(first, {0}), bad);
    item(clean, {});
    {
      TBadFileRun nested;  // a session's own run inside the command line's
      EXPECT_EQ(item(other, {0, 1}), bad);
    }
    EXPECT_EQ(kxtest::ReadFile(bad), rows);
    EXPECT_EQ(kxtest::ReadFile(bad + ".bak"), "an earlier run's rows\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(bad.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Someone's link in the place of the run's file: nothing is written through it.
    const std::string elsewhere = dir + "/elsewhere.txt";
    kxtest::WriteFile(elsewhere, "not the rows\n");
    ASSERT_EQ(::rename(bad.c_str(), (dir + "/moved.csv").c_str()), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), bad.c_str()), 0);
    item(first, {0});
    EXPECT_EQ(kxtest::ReadFile(elsewhere), "not the rows\n");
    ASSERT_EQ(::unlink(bad.c_str()), 0);
    ASSERT_EQ(::rename((dir + "/moved.csv").c_str(), bad.c_str()), 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the file system's clock moves on
  TBadFileRun later;
  item(other, {1});
  EXPECT_EQ(kxtest::ReadFile(bad), "\xEF\xBB\xBF\"b\"\r\n");
  EXPECT_EQ(kxtest::ReadFile(bad + ".bak"), rows);
}

TEST(BadFileCreator, UnwritableFolderMovesTheFileToTheDocumentsFolder) {
  std::string dir = kxtest::NewTempDir();
  kxtest::WriteFile(dir + "/notafolder", "");
  // A folder that cannot exist: its parent is a file.
  TRowsReader reader(dir + "/notafolder/sub/q_bad.csv", {"v"}, {{"y"}});
  TBadFileCreator creator;
  creator.StartCreate();
  creator.SetReader(&reader);
  creator.WriteBadRow();
  creator.Finish();
  std::string moved = GetDocumentsPath() + "/Kestrix/q_bad.csv";
  EXPECT_EQ(creator.GetFileName(), moved);
  EXPECT_EQ(kxtest::ReadFile(moved), "\xEF\xBB\xBF\"y\"\r\n");
}

// A place that takes no file (a link, a FIFO, a folder, another program's
// lock): nothing is raised, nothing written
// through a link, and the creator tells how many rows were not saved and why.
TEST(BadFileCreator, RowsThatCannotBeSavedAreCountedWithTheReason) {
  // Where a file that cannot be made in its own folder would be moved to.
  const std::string dir = GetDocumentsPath() + "/Kestrix";
  std::filesystem::create_directories(dir);
  kxtest::WriteFile(dir + "/elsewhere", "kept\n");
  const struct {
    std::string name;
    std::function<void(const std::string&)> make;
    std::string reason;
  } cases[] = {
      {"link_bad.csv",
       [&](const std::string& bad) { ASSERT_EQ(::symlink((dir + "/elsewhere").c_str(), bad.c_str()), 0); },
       "It is a symbolic link, not a regular file."},
      {"fifo_bad.csv", [](const std::string& bad) { ASSERT_EQ(::mkfifo(bad.c_str(), 0600), 0); },
       "It is a FIFO, not a regular file."},
      {"dir_bad.csv", [](const std::string& bad) { ASSERT_EQ(::mkdir(bad.c_str(), 0700), 0); }, "Is a directory"},
      {"held_bad.csv", [&](const std::string&) { kxtest::WriteFile(dir + "/.~lock.held_bad.csv#", "x"); },
       "It is open in another program (I/O error 32)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = dir + "/" + c.name;
    c.make(bad);
    TRowsReader reader(bad, {"v"}, {{"z"}, {"w"}});
    TBadFileCreator creator;
    creator.SetReader(&reader);
    creator.StartCreate();
    EXPECT_NO_THROW(creator.WriteBadRow());
    reader.FRow = 1;
    EXPECT_NO_THROW(creator.WriteBadRow());
    EXPECT_TRUE(creator.Finish());
    EXPECT_FALSE(creator.Finish());  // once per item
    EXPECT_FALSE(creator.GetRowWritten());
    EXPECT_EQ(2, creator.GetUnsavedRows());
    EXPECT_EQ("2 rejected rows could not be saved: Cannot create file \"" + creator.GetFileName() + "\". " + c.reason,
              creator.UnsavedRowsText());
  }
  EXPECT_EQ("kept\n", kxtest::ReadFile(dir + "/elsewhere"));
}

namespace {

// Another run's hold on its file: a shared lock on a descriptor of its own.
struct TOtherRun {
  int Fd;
  explicit TOtherRun(const std::string& file) : Fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(Fd, 0);
    EXPECT_EQ(::flock(Fd, LOCK_SH), 0);
  }
  ~TOtherRun() { ::close(Fd); }
};

std::string OneItem(TRowsReader& reader, std::vector<int> rejected) {
  TBadFileCreator creator;
  creator.StartCreate();
  creator.SetReader(&reader);
  for (int row : rejected) {
    reader.FRow = row;
    creator.WriteBadRow();
  }
  creator.Finish();
  EXPECT_EQ(0, creator.GetUnsavedRows()) << creator.GetFailure();
  return creator.GetFileName();
}

}  // namespace

// Two runs at once never replace each other's file: a run that finds the
// file of a running run (held) or of a run that ran since it began adds its
// rows to it; a file of an earlier run is kept as ".bak". The run holds its
// file until it ends.
TEST(BadFileCreator, ARunJoinsTheFileOfARunningRunInsteadOfReplacingIt) {
  const std::string dir = kxtest::NewTempDir();
  const std::string bad = dir + "/_bad.csv";
  TRowsReader a(bad, {"id"}, {{"2"}, {"4"}, {"6"}});
  TRowsReader b(bad, {"id"}, {{"1006"}});

  // Another process's run made the file and still runs.
  kxtest::WriteFile(bad, "\xEF\xBB\xBF\"1006\"\r\n");
  {
    TOtherRun other(bad);
    TBadFileRun run;
    EXPECT_EQ(OneItem(a, {0, 2}), bad);
  }
  EXPECT_EQ(kxtest::ReadFile(bad), "\xEF\xBB\xBF\"1006\"\r\n\"2\"\r\n\"6\"\r\n");
  EXPECT_FALSE(kxtest::FileExists(bad + ".bak"));

  // A file written after this run began, by a run that has ended by now.
  {
    TBadFileRun run;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the file system's clock moves on
    kxtest::WriteFile(bad, "\xEF\xBB\xBF\"1006\"\r\n");
    EXPECT_EQ(OneItem(a, {1}), bad);
    // This run holds its file: a second run made now joins it too.
    struct stat st {};
    ASSERT_EQ(::stat(bad.c_str(), &st), 0);
    const int fd = ::open(bad.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
  }
  EXPECT_EQ(kxtest::ReadFile(bad), "\xEF\xBB\xBF\"1006\"\r\n\"4\"\r\n");

  // A file of an earlier run, held by nobody: replaced, and kept as ".bak".
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  {
    TBadFileRun run;
    EXPECT_EQ(OneItem(b, {0}), bad);
  }
  EXPECT_EQ(kxtest::ReadFile(bad), "\xEF\xBB\xBF\"1006\"\r\n");
  EXPECT_EQ(kxtest::ReadFile(bad + ".bak"), "\xEF\xBB\xBF\"1006\"\r\n\"4\"\r\n");
  // Outside a run the item lets its file go when it ends.
  const int fd = ::open(bad.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
}
