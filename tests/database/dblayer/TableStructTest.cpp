/*
 * Checks how TTableStruct sorts the columns of a source sample and which settings it keeps. The
 * static column tests run over a TSampleRows sample, followed by the text rules for numbers, the
 * integer range and long text. The two sample readers then fill NumberColumns, DateFormats and the
 * field types. Last come the date format parser that follows SetDBType and what Clear keeps. Each
 * test calls SetDBType and SetColumnNames before it reads a sample.
 */
#include <gtest/gtest.h>

#include "database/UTableStruct.h"

namespace {

// Wraps an initializer list of rows so that each test can write its sample inline.
TSampleRows Rows(std::initializer_list<std::vector<std::string>> rows) { return TSampleRows(rows); }

}  // namespace

TEST(TableStruct, ColumnTestsOverSamples) {
  // Column 0 mixes an integer, N/A, an empty cell and "7.5". The expectations show that empty and
  // N/A cells are passed over, so the single decimal makes it a float column and not an integer
  // one. Column 1 holds only empty and n/a cells, column 2 holds letters, and index 3 lies past
  // the width of every row.
  const TSampleRows sample = Rows({{"12", "", "x"}, {"N/A", "n/a", "y"}, {"", "", "z"}, {"7.5", "", "w"}});
  EXPECT_TRUE(TTableStruct::IsNumberColumn(sample, 0));
  EXPECT_TRUE(TTableStruct::IsFloatColumn(sample, 0));
  EXPECT_FALSE(TTableStruct::IsIntegerColumn(sample, 0));
  // The three tests share one signature, so they are looped through as function pointers. An empty
  // sample is never a number column for any of them.
  for (auto test : {&TTableStruct::IsNumberColumn, &TTableStruct::IsIntegerColumn, &TTableStruct::IsFloatColumn}) {
    EXPECT_FALSE(test(sample, 1));  // only empty and N/A
    EXPECT_FALSE(test(sample, 2));
    EXPECT_FALSE(test(sample, 3));  // beyond the first row
    EXPECT_FALSE(test(TSampleRows(), 0));
  }
  // Accepted: surrounding blanks, a sign, a leading point, and an exponent in either case.
  // Rejected below: empty text, a lone sign, an exponent with no digits, two points, hex, inf and
  // nan, a decimal comma and trailing letters.
  for (const char* number : {"12", " -3 ", "+4.5", ".5", "1e3", "2.5E-2"})
    EXPECT_TRUE(TTableStruct::IsNumberText(number)) << number;
  for (const char* text : {"", "-", "1e", "1.2.3", "0x1F", "inf", "nan", "1,5", "12a"})
    EXPECT_FALSE(TTableStruct::IsNumberText(text)) << text;
  // Integer means the signed 32-bit range: both ends pass, and 2147483648 does not. A larger
  // number, here the 64-bit maximum, still makes a float column.
  EXPECT_TRUE(TTableStruct::IsIntegerColumn(Rows({{"2147483647"}, {"-2147483648"}}), 0));
  EXPECT_FALSE(TTableStruct::IsIntegerColumn(Rows({{"2147483648"}}), 0));
  EXPECT_TRUE(TTableStruct::IsFloatColumn(Rows({{"9223372036854775807"}}), 0));
  // The long text limit lies between 255 and 256 characters.
  EXPECT_TRUE(TTableStruct::IsLongTextColumn(Rows({{std::string(256, 'a')}}), 0));
  EXPECT_FALSE(TTableStruct::IsLongTextColumn(Rows({{std::string(255, 'a')}}), 0));
  // Characters, not bytes: 255 two-byte letters are still short.
  std::string umlauts;
  // Each pass appends one two-byte sequence, so the text is 510 bytes but 255 characters.
  for (int i = 0; i < 255; ++i) umlauts += "\xc3\xa4";
  EXPECT_FALSE(TTableStruct::IsLongTextColumn(Rows({{umlauts}}), 0));
}

// ReadSourceSampleForToFile fills NumberColumns and DateFormats, and ReadSourceSampleForFieldTypes
// then maps each column name to a field type.
TEST(TableStruct, SampleDetectionForFilesAndFieldTypes) {
  TTableStruct ts;
  ts.SetDBType("Mysql");
  ts.SetColumnNames(TStringList{"num", "blank", "month", "made", "long"});
  const TSampleRows sample = Rows({{"12", "", "202401", "2024-01-05 10:11:12", std::string(256, 'x')},
                                   {"N/A", "N/A", "202402", "2024-02-06 11:12:13", "2024-01-05"},
                                   {"7.5", "", "202403", "2024-03-07 12:13:14", "2024-01-06"}});
  // "month" holds digits only, so it is a number column and gets no date format. "made" gets a
  // date format entry.
  ts.ReadSourceSampleForToFile(sample);
  EXPECT_EQ(ts.NumberColumns.ToVector(), (std::vector<std::string>{"num", "month"}));
  EXPECT_EQ(ts.DateFormats.IndexOfName("num"), -1);
  EXPECT_EQ(ts.DateFormats.IndexOfName("month"), -1);
  EXPECT_NE(ts.DateFormats.IndexOfName("made"), -1);

  ts.ReadSourceSampleForFieldTypes(sample);
  auto names = ts.GetFieldTypeNames();
  // num is ftFloat because of its 7.5, and blank, holding only empty and N/A cells, is ftString.
  // month is ftInteger, and made is ftDateTime. long is ftMemo because its first value passes 255
  // characters, even though later values are dates. The result has one name=type pair per column,
  // each followed by CRLF.
  EXPECT_EQ(names->Text(), "num=ftFloat\r\nblank=ftString\r\nmonth=ftInteger\r\nmade=ftDateTime\r\nlong=ftMemo\r\n");

  // Fewer values than columns: the message names the first missing column.
  const TSampleRows narrow = Rows({{"1", "2", "3"}});
  // Four names against rows of three values: index 3 is the first name with no value.
  ts.SetColumnNames(TStringList{"a", "b", "c", "d"});
  try {
    ts.ReadSourceSampleForFieldTypes(narrow);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "TTableStruct.ReadSourceSampleForFieldTypes, FieldName: d FieldIndex: 3 >  Source Column Count: 3 - 1");
  }
  // The file reader refuses the narrow sample too.
  EXPECT_THROW(ts.ReadSourceSampleForToFile(narrow), Exception);
}

// SetDBType picks the class of DateFormatParser, and Clear leaves the database type alone.
TEST(TableStruct, AutoDetectFormatsAndParserLifetime) {
  TTableStruct ts;
  EXPECT_EQ(ts.DBType(), "");
  ts.SetDBType("Mysql");
  // The raw pointer is kept so the test can see that setting the same type again keeps the same
  // parser object.
  TDateFormatParser* parser = ts.DateFormatParser.get();
  EXPECT_EQ(parser->ClassName(), "TMysqlDateFormatParser");
  ts.SetDBType("Mysql");
  EXPECT_EQ(ts.DateFormatParser.get(), parser);
  ts.SetDBType("Oracle");
  EXPECT_EQ(ts.DateFormatParser->ClassName(), "TOracleDateFormatParser");
  // An empty type gives the base parser class.
  ts.SetDBType("");
  EXPECT_EQ(ts.DateFormatParser->ClassName(), "TDateFormatParser");
  ts.SetDBType("Mysql");

  ts.SetColumnNames(TStringList{"id", "made"});
  // "other" is not among the column names, so reading a sample cannot fill it. "id" has a fixed
  // format.
  ts.DateFormats.SetValue("made", "Auto Detect");
  ts.DateFormats.SetValue("other", "Auto Detect");
  ts.DateFormats.SetValue("id", "yyyy");
  // True here because entries hold "Auto Detect".
  EXPECT_TRUE(ts.HasAutoDetectDateFormat());
  // For the source column "made", the sample replaces "Auto Detect" with a non-empty detected
  // format.
  ts.ReadSourceSample(Rows({{"1", "2024-01-05"}, {"2", "2024-02-06"}}));
  EXPECT_NE(ts.DateFormats.Values("made"), "Auto Detect");
  EXPECT_FALSE(ts.DateFormats.Values("made").empty());
  EXPECT_EQ(ts.DateFormats.Values("other"), "Auto Detect");  // not a source column
  EXPECT_EQ(ts.DateFormats.Values("id"), "yyyy");

  ts.Schema = "s";
  ts.UpdateKey = "id";
  // Clear sets WriteMode back to "Replace" and empties Schema, UpdateKey, the column names and
  // DateFormats, but the database type stays "Mysql".
  ts.Clear();
  EXPECT_EQ(ts.WriteMode, "Replace");
  EXPECT_TRUE(ts.Schema.empty() && ts.UpdateKey.empty() && ts.SourceColumnNames.IsEmpty() && ts.DateFormats.IsEmpty());
  EXPECT_EQ(ts.DBType(), "Mysql");
  EXPECT_FALSE(ts.HasAutoDetectDateFormat());
}
