// The rejected-rows file: created by the first rejected row, backed up
// before it is replaced, removed after a clean run, moved to the documents
// folder when its own folder cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

TEST(BadFileCreator, EarlierFileIsBackedUpFirstAndCleanRunRemovesIt) {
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

  // A later run without rejected rows leaves no bad file.
  creator.StartCreate();
  creator.SetReader(&reader);
  creator.Finish();
  EXPECT_FALSE(kxtest::FileExists(bad));
  EXPECT_FALSE(creator.GetRowWritten());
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

TEST(BadFileCreator, FailuresNeverStopTheRun) {
  std::string dir = kxtest::NewTempDir();
  std::string bad = dir + "/held_bad.csv";
  kxtest::WriteFile(dir + "/.~lock.held_bad.csv#", "x");  // held by another program
  TRowsReader reader(bad, {"v"}, {{"z"}});
  TBadFileCreator creator;
  creator.StartCreate();
  creator.SetReader(&reader);
  EXPECT_NO_THROW(creator.WriteBadRow());
  EXPECT_FALSE(creator.GetRowWritten());
  EXPECT_NO_THROW(creator.Finish());
}
