/*
 * Tests the shared behaviour of the reader, writer, LOB option and outputer base classes by
 * driving each through a small subclass. TProbeDBReader serves two fixed rows through a record
 * index that starts at 1, which is enough for the base's counting, positioning and naming. The
 * bad-row file name is derived from the table name under the user's documents folder. The outputer
 * test parses the log file it appended to, checking the timestamp layout of each line.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/UDBReader.h"
#include "foundation/UDataWriter.h"
#include "foundation/ULobConvertOptions.h"
#include "foundation/UOutputer.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestEnv.h"

namespace {

// A database reader over fixed rows, enough to drive the base's behaviour.
class TProbeDBReader : public TDBReader {
public:
  // Rows are addressed by FRecordIndex - 1, so index 1 is the first row and HasNext holds while
  // the index is within Rows.size().
  std::vector<std::vector<std::string>> Rows = {{"1", "a"}, {"2", "b"}};
  void Open() override {
    FColumnNames->Clear();
    FColumnNames->Add("id");
    FColumnNames->Add("name");
    // Open sets the record count and column names, which is why both counts read 0 before
    // OpenFirst.
    FRecordCount = static_cast<int>(Rows.size());
    FRecordIndex = 1;
  }
  void Close() override { FRecordCount = 0; }
  void GotoIndex(int index) override { FRecordIndex = index; }
  bool HasNext() override { return FRecordIndex <= static_cast<int>(Rows.size()); }
  void Next() override { ++FRecordIndex; }
  std::string GetFieldName(int index) override { return FColumnNames->Strings(index); }
  const std::string& GetFieldValue(int index) override { return Rows[FRecordIndex - 1][index]; }
  void SetFetchRows(int rows) override { FFetchRows = rows; }
  int GetFetchRows() override { return FFetchRows; }
  int FFetchRows = 50;
};

class TProbeWriter : public TDataWriter {
public:
  // Three names against the reader's two columns: the write column count follows this list.
  TStringList Names{"id", "name", "extra"};
  TStringList* GetFieldNames() override { return &Names; }
};

class TProbeOutputer : public TOutputer {
public:
  void Connect() override {}
};

}  // namespace

TEST(DBReader, DescribesSourceAndNamesBadFile) {
  // The documents folder comes from the environment, so this test needs XDG_DOCUMENTS_DIR set.
  const std::string docs = std::getenv("XDG_DOCUMENTS_DIR");
  TProbeDBReader reader;
  reader.SetSourceKind("Table");
  reader.SetSchemaName("shop");
  reader.SetTableName("Orders");
  EXPECT_EQ(reader.GetDescription(), "From Table: shop.Orders");
  EXPECT_FALSE(DirectoryExists(docs + "/Kestrix"));
  // The name is the lower-cased table name plus "_bad.csv", and the schema is left out. For
  // example, shop.Orders becomes orders_bad.csv.
  EXPECT_EQ(reader.GetBadFileName(), docs + "/Kestrix/orders_bad.csv");
  // Made only once a rejected row is saved there.
  EXPECT_FALSE(DirectoryExists(docs + "/Kestrix"));

  reader.SetSchemaName("");
  reader.SetTableName("Sales/2024\\Q1");
  EXPECT_EQ(reader.GetDescription(), "From Table: Sales/2024\\Q1");
  // Slashes and backslashes become underscores, so Sales/2024\Q1 becomes sales_2024_q1_bad.csv.
  EXPECT_EQ(reader.GetBadFileName(), docs + "/Kestrix/sales_2024_q1_bad.csv");

  reader.SetSourceKind("Query");
  reader.SetTableName("");
  reader.SetSql("select * from t");
  EXPECT_EQ(reader.GetDescription(), "From Query: select * from t");
  // With no table name only the suffix is left.
  EXPECT_EQ(reader.GetBadFileName(), docs + "/Kestrix/_bad.csv");
  EXPECT_EQ(reader.GetLogInfo(), "DataReader class TProbeDBReader\r\n Desc: From Query: select * from t");
}

TEST(DBReader, BaseOperations) {
  TProbeDBReader reader;
  EXPECT_EQ(reader.GetRecordCount(), 0);
  EXPECT_EQ(reader.GetFieldCount(), 0);
  reader.OpenFirst(10);
  EXPECT_EQ(reader.GetRecordCount(), 2);
  EXPECT_EQ(reader.GetFieldCount(), 2);
  EXPECT_FALSE(reader.IsRecordCountUnknown());
  EXPECT_EQ(reader.GetState(), 0);
  reader.Next();
  // After Next the index is 2, so column 1 of the second row gives "b".
  EXPECT_EQ(reader.FilteredValue(1), "b");
  reader.GotoIndex(12);
  EXPECT_EQ(reader.GetPositionText(), " Row 12");
  // Reopen goes back to the first record.
  reader.Reopen();
  EXPECT_EQ(reader.GetRecordIndex(), 1);
}

TEST(DataWriter, BaseOperations) {
  TProbeWriter writer;
  EXPECT_EQ(writer.GetWriteColumnCount(), 3);
  EXPECT_EQ(writer.GetLogInfo(), "DataWriter class TProbeWriter\r\n Desc: ");
  EXPECT_TRUE(writer.NeedInitBySourceTableStruct());
  EXPECT_FALSE(writer.NeedReadSourceSample());
  // The base versions of these hooks are called only to show that they run on the probe without
  // throwing.
  writer.BeforeWork();
  writer.SetValue(0, "x");
  writer.ReadSourceSample(TSampleRows{{"1", "2"}});
  writer.AfterWork();
}

TEST(LobConvertOptions, SaveLoadSameAsAssign) {
  const std::string file = kxtest::NewTempDir() + "/s.uld";
  TLobConvertOptions fresh;
  EXPECT_FALSE(fresh.ExportBlob);
  EXPECT_TRUE(fresh.ExportClob);

  TLobConvertOptions saved;
  saved.ExportClob = false;
  saved.SaveToFile(file, "Unload");
  // Flags are written as 0 or 1.
  EXPECT_EQ(kxtest::ReadFile(file), "[Unload]\r\nExportBlob=0\r\nExportClob=0\r\n");
  TLobConvertOptions loaded;
  loaded.LoadFromFile(file, "Unload");
  EXPECT_TRUE(loaded.SameAs(&saved));
  EXPECT_FALSE(fresh.SameAs(&saved));

  TLobConvertOptions absent;  // keys missing from the file read as false
  absent.LoadFromFile(file, "Other");
  // The default of true is not kept when the key is missing.
  EXPECT_FALSE(absent.ExportClob);

  saved.ExportBlob = true;
  // Assign copies both flags from the other object.
  loaded.Assign(&saved);
  EXPECT_TRUE(loaded.ExportBlob);
  EXPECT_FALSE(loaded.ExportClob);
}

TEST(Outputer, AppendsTimeStampedLinesToItsLogFile) {
  const std::string log = kxtest::NewTempDir() + "/run.log";
  TProbeOutputer outputer;
  // Before a log file is set, Output writes nothing and does not fail.
  outputer.Output("nowhere");  // no log file: nothing happens
  outputer.SetLogFile(log);
  outputer.Output("Total Convert Records: 2");
  outputer.Output("second");
  const std::string text = kxtest::ReadFile(log);
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find("\r\n", pos);
    // Every line, the last one included, ends in CRLF.
    ASSERT_NE(end, std::string::npos) << text;
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  ASSERT_EQ(lines.size(), 2u) << text;
  // "[yyyy-mm-dd hh:mm:ss:zzz] " + text
  EXPECT_EQ(lines[0].substr(0, 1), "[");
  // "[" plus the 23-character timestamp puts "] " at offset 24, so the text starts at offset 26.
  EXPECT_EQ(lines[0].substr(24, 2), "] ");
  EXPECT_EQ(lines[0].substr(26), "Total Convert Records: 2");
  EXPECT_EQ(lines[1].substr(26), "second");
}
