// Delimited text: the bytes of each setting, and Python's csv reading the
// output in every encoding.
#include <gtest/gtest.h>

#include <memory>

#include "engine/UTxtWriter.h"
#include "tests/engine/writers/WriterTestUtil.h"
#include "tests/support/TestEnv.h"

using namespace kxwriters;

namespace {

// A table-driven case: the writer settings, the source columns and rows, and the exact bytes of
// the UTF-8 file. expected is empty where a test checks the file another way.
struct TxtCase {
  const char* what;
  const char* delimiter;
  const char* quote;
  // RunTxt passes these flags to SetHeader, SetTrailing, SetQuotedNumber and SetReplaceCRLF, so
  // the booleans in every case list must keep this order.
  bool header, trailing, quotedNumber, replaceCRLF;
  std::vector<TColumnDef> columns;
  TRows rows;
  const char* expected;
};

// Builds a fresh writer for each call and returns the whole file, so each case starts from an
// empty file even when the path is reused.
std::string RunTxt(const TxtCase& c, const std::string& file, const std::string& encoding) {
  TTxtWriter w;
  w.SetFileName(file);
  w.SetEncoding(encoding);
  // Delimiter names such as TAB and WHITESPACE are passed as written; the expected bytes show them
  // becoming a tab and a blank.
  w.SetDelimiter(c.delimiter);
  w.SetQuote(c.quote);
  w.SetHeader(c.header);
  w.SetTrailing(c.trailing);
  w.SetQuotedNumber(c.quotedNumber);
  w.SetReplaceCRLF(c.replaceCRLF);
  std::unique_ptr<TTableStruct> ts(MakeSourceStruct("t", c.columns));
  RunWriter(w, ts.get(), c.rows);
  return kxtest::ReadFile(file);
}

}  // namespace

TEST(TxtWriter, SettingsGiveTheseBytes) {
  const std::vector<TColumnDef> idName = {{"id", ftInteger}, {"name", ftString}};
  // Worked, two-letter quote "ab": in "ab,ab" each "ab" is doubled to "abab", then the value is
  // wrapped in "ab", giving "ababab,ababab". In the no-quote line-break case, CR LF, LF and CR
  // each become one blank, so "\n\n" gives two blanks and "\r\r\n" gives two.
  const TxtCase cases[] = {
      {"tab, double quote, header; inner quotes doubled",
       "TAB",
       "\"",
       true,
       false,
       true,
       true,
       idName,
       {{"1", "say \"hi\" \"x\""}},
       "\"id\"\t\"name\"\r\n\"1\"\t\"say \"\"hi\"\" \"\"x\"\"\"\r\n"},
      {"single quote is doubled inside values too",
       ",",
       "'",
       false,
       false,
       true,
       true,
       idName,
       {{"1", "O'Brien"}},
       "'1','O''Brien'\r\n"},
      {"a quote of two characters is doubled as a whole",
       ",",
       "''",
       false,
       false,
       true,
       true,
       idName,
       {{"1", "a''b"}},
       "''1'',''a''''b''\r\n"},
      // Without the quote doubled, both rows would read "abab,abab,abxab".
      {"a quote of two letters, line breaks kept",
       ",",
       "ab",
       false,
       false,
       true,
       false,
       {{"a", ftString}, {"b", ftString}},
       {{"ab,ab", "x"}, {"", "ab,abx"}},
       "ababab,ababab,abxab\r\nabab,ababab,ababxab\r\n"},
      {"a quote of one character of two bytes",
       ",",
       "\xC2\xAB",
       false,
       false,
       true,
       true,
       idName,
       {{"1", "x\xC2\xAB,\xC2\xBBy"}},
       "\xC2\xAB"
       "1\xC2\xAB,\xC2\xAB"
       "x\xC2\xAB\xC2\xAB,\xC2\xBBy\xC2\xAB\r\n"},
      {"no quote: each line break (CR LF, LF, CR) still becomes one blank",
       ",",
       "",
       false,
       false,
       true,
       true,
       idName,
       {{"1", "a\r\nb\nc\rd\n\ne\r\r\nf\n"}},
       "1,a b c d  e  f \r\n"},
      {"quoted: a lone LF no longer runs the words together",
       ",",
       "\"",
       true,
       false,
       true,
       true,
       {{"id", ftInteger}, {"two\nlines", ftString}},
       {{"1", "Multi\nline"}},
       "\"id\",\"two lines\"\r\n\"1\",\"Multi line\"\r\n"},
      {"line breaks kept when asked",
       ",",
       "\"",
       false,
       false,
       true,
       false,
       idName,
       {{"1", "a\r\nb"}},
       "\"1\",\"a\r\nb\"\r\n"},
      {"numbers bare, never cleaned (quoted when they would break the line); texts quoted",
       ",",
       "\"",
       true,
       false,
       false,
       true,
       idName,
       {{"1\n2", "x"}, {"", ""}, {"3", "y"}},
       "\"id\",\"name\"\r\n\"1\n2\",\"x\"\r\n,\"\"\r\n3,\"y\"\r\n"},
      {"names are escaped as values are",
       ",",
       "\"",
       true,
       false,
       true,
       true,
       {{"a\"b", ftInteger}, {"c,d", ftString}},
       {},
       "\"a\"\"b\",\"c,d\"\r\n"},
      // Without a quote, a value (or name) that would end its field or line
      // early is quoted as RFC 4180 has it; others stay bare.
      {"no quote: delimiter, line break or leading quote get double quotes",
       "TAB",
       "",
       true,
       false,
       true,
       false,
       {{"i\td", ftInteger}, {"name", ftString}},
       {{"1", "x\ty"}, {"2", "a\r\nb"}, {"3", "\"q\" x"}, {"4", "a\"b"}},
       "\"i\td\"\tname\r\n1\t\"x\ty\"\r\n2\t\"a\r\nb\"\r\n3\t\"\"\"q\"\" x\"\r\n4\ta\"b\r\n"},
      {"no quote: a delimiter of several characters",
       "||",
       "",
       false,
       false,
       true,
       true,
       idName,
       {{"1", "a||b"}, {"2", "a|b"}},
       "1||\"a||b\"\r\n2||a|b\r\n"},
      // "e|" before "||" reads "e|||": split from the start it would give
      // "e" and a value beginning with "|"; "|x" after "||" likewise from the
      // end. A delimiter that does not repeat itself (", ") is found in its
      // place whatever the value ends with.
      {"no quote: a value beginning or ending with a part of a repeating delimiter is quoted",
       "||",
       "",
       true,
       false,
       true,
       true,
       {{"a|", ftString}, {"b", ftString}, {"c", ftString}},
       {{"|", "e|", "f"}, {"|x", "y|z", "||"}},
       "\"a|\"||b||c\r\n\"|\"||\"e|\"||f\r\n\"|x\"||y|z||\"||\"\r\n"},
      {"no quote: a delimiter that does not repeat itself",
       ", ",
       "",
       false,
       false,
       true,
       true,
       {{"a", ftString}, {"b", ftString}, {"c", ftString}},
       {{"a,", " b", "c"}},
       "a,,  b, c\r\n"},
      {"trailing delimiter on every line",
       "WHITESPACE",
       "",
       true,
       true,
       true,
       true,
       idName,
       {{"1", "a"}},
       "id name \r\n1 a \r\n"},
      {"a delimiter of several characters", "||", "", false, false, true, true, idName, {{"1", "a"}}, "1||a\r\n"},
      {"empty table, header only", ";", "\"", true, false, true, true, idName, {}, "\"id\";\"name\"\r\n"},
  };
  // Every case writes to the same path, and RunTxt overwrites it each time.
  std::string dir = kxtest::NewTempDir();
  for (const auto& c : cases) {
    // The case description is printed on failure, so the failing entry of the table can be found.
    EXPECT_EQ(RunTxt(c, dir + "/out.txt", "UTF-8"), c.expected) << c.what;
  }
}

TEST(TxtWriter, UnquotedValuesNeverMisalignARow) {
  // Tab-separated without quotes, line breaks kept: Python's csv reads every
  // value back whole.
  TRows rows = FixtureRows();
  // Row 4 puts a tab, a CR LF and a leading double quote into bare fields. Row 5's whole value is
  // a lone LF. All of them must read back unchanged.
  rows.push_back({"4", "tab\tand\r\nbreak", "5", "\"starts quoted\""});
  rows.push_back({"5", "", "6", "\n"});
  // With no quote and line breaks kept, only the writer's fallback quoting keeps these rows
  // aligned.
  const TxtCase tsv = {"tsv", "TAB", "", true, false, true, false, FixtureColumns(), rows, ""};
  // The case writes a header, so the reader must see the column names first.
  TRows want = {{"id", "name", "price", "note"}};
  for (const auto& r : rows) want.push_back(r);
  const std::string file = kxtest::NewTempDir() + "/out.tsv";
  RunTxt(tsv, file, "UTF-8");
  std::string out;
  // Check passes the mode, the file, the encoding, the hex-encoded expected rows and the tab
  // delimiter to the script; exit code 0 is the pass.
  EXPECT_EQ(Check({"csv", file, "UTF-8", ExpectedArg(want), "\t"}, &out), 0) << out;
}

// Quotes of one character beyond ASCII, or other than the double quote,
// beside numbers written bare: Python's csv, told that quote, reads each
// value back whole, line breaks kept.
TEST(TxtWriter, PythonCsvReadsBackEveryQuote) {
  // Row 1 puts the guillemet beside a comma. Row 2 starts with two guillemets and holds CR LF and
  // both ASCII quotes. Row 3 has a negative number and an empty text.
  const TRows rows = {{"1", "x\xC2\xAB,\xC2\xBBy"}, {"2", "\xC2\xAB\xC2\xAB\r\n'q' \"d\""}, {"-3", ""}};
  TRows want = {{"id", "name"}};
  for (const auto& r : rows) want.push_back(r);
  const std::string dir = kxtest::NewTempDir();
  for (const char* quote : {"\xC2\xAB", "'", "\""}) {
    // quotedNumber is false, so ids are written bare and only the names are quoted with the quote
    // under test.
    const TxtCase c = {"quote", ";", quote, true, false, false, false, {{"id", ftInteger}, {"name", ftString}},
                       rows,    ""};
    const std::string file = dir + "/out.csv";
    RunTxt(c, file, "UTF-8");
    std::string out;
    // The quote goes to the script as a further argument, so the reader splits with the same quote
    // character.
    EXPECT_EQ(Check({"csv", file, "UTF-8", ExpectedArg(want), ";", quote}, &out), 0) << quote << "\n" << out;
  }
}

TEST(TxtWriter, NumericTestWithoutFieldTypeFailsTheValue) {
  std::string dir = kxtest::NewTempDir();
  TTxtWriter w;
  w.SetFileName(dir + "/out.txt");
  w.SetEncoding("UTF-8");
  w.SetDelimiter(",");
  w.SetQuotedNumber(false);
  TTableStruct ts;  // names without field types
  ts.TableName = "t";
  ts.SourceColumnNames.Add("a");
  // InitBySourceTableStruct is called directly, and the structure has no FieldTypes entry for
  // column "a".
  w.InitBySourceTableStruct(&ts);
  w.BeforeWork();
  w.BeginRecord();
  // With quotedNumber false, the writer must decide whether the value is a number, and it cannot
  // do that without the column's type.
  EXPECT_THROW(w.SetValue(0, "1"), Exception);
  // AfterWork still runs after the throw, so the writer ends in the same order as a normal run.
  w.AfterWork();
}

TEST(TxtWriter, PythonCsvReadsEveryEncoding) {
  const TRows rows = FixtureRows();
  // Header, double quotes, quoted numbers and kept line breaks: the common CSV shape.
  const TxtCase csvCase = {"csv", ",", "\"", true, false, true, false, FixtureColumns(), rows, ""};
  TRows want = {{"id", "name", "price", "note"}};
  for (const auto& r : rows) want.push_back(r);
  std::string dir = kxtest::NewTempDir();
  for (const char* enc : {"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"}) {
    std::string file = dir + "/out.csv";
    RunTxt(csvCase, file, enc);
    TRows expect = want;  // every character of the fixture is in Windows-1252
    std::string out;
    EXPECT_EQ(Check({"csv", file, enc, ExpectedArg(expect), ","}, &out), 0) << enc << "\n" << out;
  }
  // The golden bytes of the fixture in UTF-8.
  RunTxt(csvCase, dir + "/golden.csv", "UTF-8");
  // Because quotedNumber is true, the prices 3.5 and -0.25 are quoted like texts; inner double
  // quotes are doubled, and the CR LF inside note stays as it is.
  EXPECT_EQ(kxtest::ReadFile(dir + "/golden.csv"),
            "\"id\",\"name\",\"price\",\"note\"\r\n"
            "\"1\",\"Zo\xC3\xAB \"\"Z\"\" O'Brien\",\"3.5\",\"line1\r\nline2\"\r\n"
            "\"2\",\"\",\"\",\"a,b <b>&amp; \\ back\"\r\n"
            "\"-3\",\"\xE2\x82\xAC 5 <script>alert(1)</script>\",\"-0.25\",\"tab\there ]]> end\"\r\n");
}
