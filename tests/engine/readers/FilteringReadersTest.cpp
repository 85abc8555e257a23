/*
 * Tests readers that wrap another reader: an adapter that picks columns, a window over a range of
 * rows, and a file reader's file-name column and bad-file naming. TGridReader gives rows whose
 * values name their own row and column, so each expected string shows which inner row and column a
 * wrapper read. Convert replays the record loop, so the window tests check the rows a run would
 * read and not only the count a reader announces.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/UFileReader.h"
#include "engine/UPartColumnDataReaderAdapter.h"
#include "engine/UPartRowDataReader.h"
#include "platform/rtl/Classes.h"

namespace {

// Rows "r<row>c<column>" of a fixed size; the count may be declared unknown.
class TGridReader : public TDataReader {
public:
  TGridReader(int rows, int columns, bool countUnknown = false)
      : FRows(rows), FColumns(columns), FCountUnknown(countUnknown) {}
  void Open() override { FRecordIndex = 1; }
  void Close() override {}
  // Moves forward only, through Next; an index at or below the current one leaves the position as
  // it is.
  void GotoIndex(int index) override {
    while (FRecordIndex < index) Next();
  }
  bool HasNext() override { return FRecordIndex <= FRows; }
  void Next() override { ++FRecordIndex; }
  std::string GetFieldName(int index) override { return "c" + std::to_string(index); }
  // Every value is built into one shared buffer, so a returned reference holds only until the next
  // GetFieldValue or FilteredValue call; the tests compare it at once.
  const std::string& GetFieldValue(int index) override {
    FValue = "r" + std::to_string(FRecordIndex) + "c" + std::to_string(index);
    return FValue;
  }
  // The "f" prefix shows that a wrapper passed on FilteredValue rather than GetFieldValue; for
  // example, row 1, column 0 gives "fr1c0".
  const std::string& FilteredValue(int index) override {
    FValue = "f" + GetFieldValue(index);
    return FValue;
  }
  // Convert takes -1, an unknown count, as no limit on the rows it reads.
  int GetRecordCount() override { return FCountUnknown ? -1 : FRows; }
  bool IsRecordCountUnknown() override { return FCountUnknown; }
  int GetFieldCount() override { return FColumns; }
  std::string GetDescription() override { return "From Table: shop.Orders"; }
  std::string GetBadFileName() override { return "/docs/orders_bad.csv"; }

private:
  int FRows, FColumns;
  bool FCountUnknown;
  std::string FValue;
};

// What the record loop does with a reader: position on row 1 when the window
// holds rows, then read while HasNext and the index is within the total.
std::vector<std::string> Convert(TDataReader& reader) {
  std::vector<std::string> rows;
  reader.Open();
  const int total = reader.GetRecordCount();
  // A total of zero skips positioning, and the loop below then ends as soon as HasNext is false.
  if (total > 0) reader.GotoIndex(1);
  // A positive total bounds the loop by record index; a negative total leaves only HasNext to end
  // it.
  while (reader.HasNext() && (total < 0 || reader.GetRecordIndex() <= total)) {
    rows.push_back(reader.GetFieldValue(0));
    reader.Next();
  }
  return rows;
}

}  // namespace

TEST(PartColumnDataReader, ShowsTheChosenColumnsInTheirOrder) {
  TGridReader inner(3, 3);
  // Index -1 names no inner column, and the test expects an empty name and an empty value for it.
  TStringList indexes{"2", "0", "-1"};
  TPartColumnDataReaderAdapter adapter;
  TPartColumnDataReader* first = adapter.CreateReader(&inner, &indexes);
  TPartColumnDataReader* reader = adapter.CreateReader(&inner, &indexes);  // frees the first
  EXPECT_NE(reader, nullptr);
  (void)first;
  reader->Open();
  ASSERT_EQ(reader->GetFieldCount(), 3);
  EXPECT_EQ(reader->GetFieldName(0), "c2");
  EXPECT_EQ(reader->GetFieldName(1), "c0");
  EXPECT_EQ(reader->GetFieldName(2), "");
  EXPECT_EQ(reader->GetFieldValue(0), "r1c2");
  EXPECT_EQ(reader->FilteredValue(1), "fr1c0");
  EXPECT_EQ(reader->GetFieldValue(2), "");
  reader->Next();
  EXPECT_EQ(reader->GetFieldValue(0), "r2c2");
  // The record count is passed through unchanged from the inner reader.
  EXPECT_EQ(reader->GetRecordCount(), 3);
  // Wrapping changes neither the description nor the rejected-rows file.
  EXPECT_EQ(reader->GetDescription(), inner.GetDescription());
  EXPECT_EQ(reader->GetBadFileName(), inner.GetBadFileName());
  EXPECT_EQ(
      reader->GetLogInfo().rfind("FilterDataReader class TPartColumnDataReader\r\n DataReader class TGridReader", 0),
      0u);
}

TEST(PartRowDataReader, WindowsOfRows) {
  struct Case {
    int rows, skip, load;
    int announced;
    std::vector<std::string> converted;
  };
  // Each case gives rows, skipped rows and rows to load. The announced count is the load clipped
  // to the rows left after the skip: 100 rows, skip 98, load 5 gives min(5, 2) = 2, and a skip at
  // or past the end gives 0.
  const Case cases[] = {
      {100, 10, 5, 5, {"r11c0", "r12c0", "r13c0", "r14c0", "r15c0"}},
      {100, 98, 5, 2, {"r99c0", "r100c0"}},
      {5, 0, 0, 0, {}},
      {5, 5, 3, 0, {}},
      {5, 9, 3, 0, {}},
      {3, 0, 10, 3, {"r1c0", "r2c0", "r3c0"}},
  };
  for (const Case& c : cases) {
    TGridReader inner(c.rows, 1);
    // The window's start is 1-based, so the first row it shows is skip + 1.
    TPartRowDataReader window(&inner, c.skip + 1, c.load);
    EXPECT_EQ(window.GetRecordCount(), c.announced) << c.rows << "/" << c.skip << "/" << c.load;
    EXPECT_EQ(Convert(window), c.converted) << c.rows << "/" << c.skip << "/" << c.load;
  }
  // Error texts name the row's place in the whole source.
  TGridReader inner(100, 1);
  TPartRowDataReader window(&inner, 11, 5);
  window.Open();
  window.GotoIndex(2);
  EXPECT_EQ(window.GetRecordIndex(), 2);
  // Row 2 of a window that starts at 11 is row 11 + 2 - 1 = 12 of the source.
  EXPECT_EQ(window.GetPositionText(), " Row 12");
}

TEST(PartRowDataReader, UnknownSourceCountStaysUnknown) {
  TGridReader inner(20, 1, /*countUnknown=*/true);
  TPartRowDataReader window(&inner, 4, 5);
  EXPECT_TRUE(window.IsRecordCountUnknown());
  // With the source count unknown, the window announces its load size of 5, so Convert reads rows
  // 4 to 8.
  EXPECT_EQ(window.GetRecordCount(), 5);
  EXPECT_EQ(Convert(window), (std::vector<std::string>{"r4c0", "r5c0", "r6c0", "r7c0", "r8c0"}));
}

namespace {
// Two file columns, no rows and one fixed raw value, so the test reaches only the base class's
// file-name column and bad-file naming.
class TTwoColumnFileReader : public TFileReader {
public:
  void Open() override { FRecordIndex = 1; }
  void Close() override {}
  void GotoIndex(int) override {}
  bool HasNext() override { return false; }
  void Next() override {}
  int GetRecordCount() override { return 0; }

protected:
  int GetFileFieldCount() override { return 2; }
  std::string GetFileFieldName(int index) override { return index == 0 ? "a" : "b"; }
  const std::string& GetRawFieldValue(int) override { return FRaw; }

private:
  std::string FRaw = "raw";
};
}  // namespace

TEST(FileReader, FileNameColumnAndBadFileName) {
  TTwoColumnFileReader r;
  r.SetFileName("/data/in/orders.2024.TXT");
  EXPECT_EQ(r.GetFieldCount(), 2);
  // The FileName column comes after the file's own two columns, at index 2.
  r.SetAddFileNameColumn(true);
  EXPECT_EQ(r.GetFieldCount(), 3);
  EXPECT_EQ(r.GetFieldName(2), "FileName");
  EXPECT_EQ(r.GetFieldValue(2), "orders.2024.TXT");
  r.SetFileNameWithoutExt(true);
  EXPECT_EQ(r.GetFieldValue(2), "orders.2024");
  EXPECT_EQ(r.GetFieldValue(1), "raw");
  EXPECT_EQ(r.GetDescription(), "From File: /data/in/orders.2024.TXT");
  struct Case {
    const char* file;
    const char* bad;
  };
  // The cases expect "_bad.csv" after lower-case .txt, .xlsx and .xls, and "_bad.txt" after .TXT,
  // .csv or no extension; a dot in a directory name is not read as an extension.
  const Case cases[] = {{"/d/a.txt", "/d/a_bad.csv"}, {"/d/a.xlsx", "/d/a_bad.csv"},
                        {"/d/a.xls", "/d/a_bad.csv"}, {"/d/a.csv", "/d/a_bad.txt"},
                        {"/d/a.TXT", "/d/a_bad.txt"}, {"/d.x/noext", "/d.x/noext_bad.txt"}};
  for (const Case& c : cases) {
    r.SetFileName(c.file);
    EXPECT_EQ(r.GetBadFileName(), c.bad) << c.file;
  }
}
