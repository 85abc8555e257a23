// A table of every kind of column read from the MariaDB sandbox by the
// export's database reader and written by the Excel writer: openpyxl, xlrd
// and LibreOffice read back the values and types the query gives, the zip
// container is sound and every part is well-formed XML.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "database/UDBConvertObjectFactory.h"
#include "database/UDBObjectFactory.h"
#include "database/UUniDBReader.h"
#include "engine/UDBTableStruct.h"
#include "excel/UDirectExcelWriter.h"
#include "tests/database/dblayer/DbLayerTestSupport.h"
#include "tests/excel/support/ExcelTestSupport.h"

using namespace kxexcel;

namespace {

// Each test works in a schema of its own on the test server, made in SetUp and dropped in
// TearDown; without the server settings the test is skipped.
class ExcelWriterDb : public ::testing::Test {
protected:
  void SetUp() override {
    auto s = kxtest::TestMysql();
    if (!s) GTEST_SKIP() << "KESTRIX_TEST_MYSQL_* not set: no test server";
    FSchema = kxtest::TestSchemaName("kx_xl");
    FFactory = std::make_unique<TDBObjectFactory>("Mysql");
    TUniConnection& c = *FFactory->GetConnection();
    kxtest::OpenInFreshSchema(c, *s, FSchema);
    FConvert.SetConnection(&c);
  }
  void TearDown() override {
    // TearDown runs after a skip too, when FFactory was never made; the check keeps it from
    // touching a missing connection.
    if (FFactory) FFactory->GetConnection()->ExecSQL("DROP DATABASE IF EXISTS `" + FSchema + "`");
  }

  // Runs the query through the reader into a new workbook, as the record loop does.
  void Export(const std::string& sql, const std::string& file, int limit = 0) {
    TDBTableStruct source;
    source.SetDBObjectFactory(FFactory.get());
    source.Schema = FSchema;
    source.TableName = "t";
    // The query's field types decide, through InitBySourceTableStruct, which columns the writer
    // may store as numbers.
    source.FetchFieldNamesAndTypes(sql);
    auto reader = FConvert.CreateDBReader();
    reader->SetSourceKind("Query");
    reader->SetSql(sql);
    TDirectExcelWriter writer;
    writer.SetFileName(file);
    writer.SetSheetName("t");
    // A limit of 0 stands for the format's full capacity.
    writer.SetRecordLimit(limit);
    writer.InitBySourceTableStruct(&source);
    // The reader is opened before BeforeWork, and every record goes BeginRecord, one value or NULL
    // per field, then Write; AfterWork ends the workbook before the reader is closed.
    reader->Open();
    writer.BeforeWork();
    for (; reader->HasNext(); reader->Next()) {
      writer.BeginRecord();
      for (int i = 0; i < reader->GetFieldCount(); ++i) {
        if (reader->IsFieldNull(i))
          writer.SetNullValue(i);
        else
          writer.SetValue(i, reader->FilteredValue(i));
      }
      writer.Write();
    }
    writer.AfterWork();
    reader->Close();
  }

  std::string FSchema;
  std::unique_ptr<TDBObjectFactory> FFactory;
  TDBConvertObjectFactory FConvert;
};

}  // namespace

// The columns cover every kind the writer tells apart, and utf8mb4 is needed so the four-byte
// character in the name can be stored.
TEST_F(ExcelWriterDb, EveryColumnKindReadBackByIndependentReaders) {
  TUniConnection& c = *FFactory->GetConnection();
  c.ExecSQL(
      "create table t (id int, big bigint, ubig bigint unsigned, dbl double, flt float, dec3 decimal(12,3),"
      " made datetime, name varchar(100), note text) default charset=utf8mb4");
  c.ExecSQL(
      "insert into t values"
      " (1, 9007199254740993, 18446744073709551615, 1.5, 0.25, 1234.500, '2024-03-05 14:07:09',"
      "  'Zo\xC3\xAB \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80', 'line1\\r\\nline2\\ttab'),"
      " (-2147483648, 123456789012345, 4294967296, 1e300, -3.5, -0.001, '1999-12-31 23:59:59',"
      "  'ctl\\x01end', '_x0041_'),"
      " (3, null, null, null, null, null, null, null, null)");
  // \x01 reaches the server as the character itself.
  c.ExecSQL("update t set name = concat('ctl', char(1), 'end') where id = -2147483648");
  const std::string file = kxtest::NewTempDir() + "/every.xlsx";
  Export("select * from t order by id", file);

  // Each reader entry carries the texts it shows for the control character and for the note's line
  // break and tab, since the readers differ there.
  for (const auto& r : kxexcel::ReaderTexts()) {
    const std::vector<TSheet> want = {
        {"t",
         {{S("id"), S("big"), S("ubig"), S("dbl"), S("flt"), S("dec3"), S("made"), S("name"), S("note")},
          {N(-2147483648.0), N(123456789012345.0), N(4294967296.0), N(1e300), N(-3.5), N(-0.001),
           S("1999-12-31 23:59:59"), S(r.Control), S("_x0041_")},
          // Integers beyond 15 digits stay texts so that no digit is lost.
          {N(1), S("9007199254740993"), S("18446744073709551615"), N(1.5), N(0.25), N(1234.5), S("2024-03-05 14:07:09"),
           S("Zo\xC3\xAB \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80"), S(r.Lines)},
          // A NULL of any column leaves its cell out.
          {N(3)}}}};
    EXPECT_EQ(CheckWorkbook(r.Reader, file, want), "") << r.Reader;
  }
  // The "package" check with no sheets tests only the zip container and that every part is
  // well-formed XML.
  EXPECT_EQ(CheckWorkbook("package", file, {}), "");
}

TEST_F(ExcelWriterDb, RolloverWithLimitThree) {
  TUniConnection& c = *FFactory->GetConnection();
  c.ExecSQL("create table t (id int, name varchar(10))");
  c.ExecSQL("insert into t values (1,'a'),(2,'b'),(3,'c'),(4,'d'),(5,'e')");
  // The limit counts the header row: a limit of 3 leaves two records per sheet, so five records
  // spread 2, 2 and 1 over t, t_2 and t_3.
  struct Case {
    int records;
    std::vector<TSheet> want;
  } cases[] = {
      {4,
       {{"t", {{S("id"), S("name")}, {N(1), S("a")}, {N(2), S("b")}}},
        {"t_2", {{S("id"), S("name")}, {N(3), S("c")}, {N(4), S("d")}}}}},
      {5,
       {{"t", {{S("id"), S("name")}, {N(1), S("a")}, {N(2), S("b")}}},
        {"t_2", {{S("id"), S("name")}, {N(3), S("c")}, {N(4), S("d")}}},
        {"t_3", {{S("id"), S("name")}, {N(5), S("e")}}}}},
  };
  for (const auto& cs : cases) {
    const std::string file = kxtest::NewTempDir() + "/roll.xlsx";
    Export("select * from t where id <= " + std::to_string(cs.records) + " order by id", file, 3);
    for (const char* reader : {"openpyxl", "xlrd", "libreoffice"})
      EXPECT_EQ(CheckWorkbook(reader, file, cs.want), "") << reader << " " << cs.records;
  }
}
