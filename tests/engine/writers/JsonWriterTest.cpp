// JSON: the bytes of the layouts, typing of values, RFC 8259 escapes, and
// Python's json module reading every layout in every encoding.
#include <gtest/gtest.h>

#include <memory>

#include "engine/UJsonUtil.h"
#include "engine/UJsonWriter.h"
#include "tests/engine/writers/WriterTestUtil.h"
#include "tests/support/TestEnv.h"

using namespace kxwriters;

namespace {

std::string RunJson(const std::string& file, const std::string& encoding, const std::string& layout,
                    const std::vector<TColumnDef>& cols, const TRows& rows, const std::string& table = "orders") {
  TJsonWriter w;
  w.SetFileName(file);
  w.SetEncoding(encoding);
  w.SetJsonFormat(layout);
  std::unique_ptr<TTableStruct> ts(MakeSourceStruct(table, cols));
  RunWriter(w, ts.get(), rows);
  return kxtest::ReadFile(file);
}

const std::vector<TColumnDef> kIdName = {{"id", ftInteger}, {"name", ftString}};

}  // namespace

TEST(JsonWriter, LayoutsGiveTheseBytes) {
  std::string dir = kxtest::NewTempDir();
  const TRows rows = {{"1", "a"}, {"2", "b"}};
  struct Case {
    const char* layout;
    const char* expected;
  } cases[] = {
      {"Array With Name",
       "{\r\n\t\"orders\":\r\n\t[\r\n"
       "\t\t{\r\n\t\t\t\"id\":1,\r\n\t\t\t\"name\":\"a\"\r\n\t\t},\r\n"
       "\t\t{\r\n\t\t\t\"id\":2,\r\n\t\t\t\"name\":\"b\"\r\n\t\t}\r\n"
       "\t]\r\n}"},
      {"Array Without Name",
       "[\r\n\t{\r\n\t\t\"id\":1,\r\n\t\t\"name\":\"a\"\r\n\t},\r\n"
       "\t{\r\n\t\t\"id\":2,\r\n\t\t\"name\":\"b\"\r\n\t}\r\n]"},
      {"One By One", "{\r\n\t\"id\":1,\r\n\t\"name\":\"a\"\r\n},\r\n{\r\n\t\"id\":2,\r\n\t\"name\":\"b\"\r\n}\r\n"},
      {"JSON Lines", "{\"id\":1,\"name\":\"a\"}\r\n{\"id\":2,\"name\":\"b\"}\r\n"},
      {"MongoDB Export Format", "{\"id\":1,\"name\":\"a\"}\r\n{\"id\":2,\"name\":\"b\"}\r\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunJson(dir + "/out.json", "UTF-8", c.layout, kIdName, rows), c.expected) << c.layout;
  // Zero records.
  EXPECT_EQ(RunJson(dir + "/e.json", "UTF-8", "Array With Name", kIdName, {}), "{\r\n\t\"orders\":\r\n\t[\r\n\t]\r\n}");
  EXPECT_EQ(RunJson(dir + "/e.json", "UTF-8", "Array Without Name", kIdName, {}), "[\r\n]");
  EXPECT_EQ(RunJson(dir + "/e.json", "UTF-8", "JSON Lines", kIdName, {}), "");
  // Without a table name the array is named after the file.
  EXPECT_EQ(RunJson(dir + "/items.json", "UTF-8", "Array With Name", kIdName, {}, ""),
            "{\r\n\t\"items\":\r\n\t[\r\n\t]\r\n}");
  // Two-byte text: the separator after the last record is gone as well.
  std::string u = RunJson(dir + "/u.json", "Unicode", "Array Without Name", kIdName, rows);
  EXPECT_EQ(Hex(u.substr(u.size() - 12)), "0A 00 09 00 7D 00 0D 00 0A 00 5D 00");
  EXPECT_EQ(Hex(u.substr(0, 2)), "FF FE");
}

TEST(JsonWriter, ValuesAreTypedAndEscaped) {
  std::string dir = kxtest::NewTempDir();
  const std::vector<TColumnDef> cols = {{"n", ftInteger}, {"f", ftFloat}, {"t", ftString}, {"b", ftBoolean}};
  const TRows rows = {
      {"", "", "", ""},                              // null numbers, empty text
      {"12", "-0.5", "q\"b\\s/\r\n\t\x01", "True"},  // escapes
      {"0x1F", "1e5", "{\"k\": [1, 2]}", "1"},       // no JSON number: quoted
      {"7", "3", "{not json}", "false"},             // object-looking text that is no JSON
      {"8", "4", "[1,2]", ""},                       // array text embedded
      {"9", "5", "[9007199254740993]", ""},          // a number no double holds: quoted
  };
  EXPECT_EQ(RunJson(dir + "/v.json", "UTF-8", "JSON Lines", cols, rows),
            "{\"n\":null,\"f\":null,\"t\":\"\",\"b\":null}\r\n"
            "{\"n\":12,\"f\":-0.5,\"t\":\"q\\\"b\\\\s/\\r\\n\\t\\u0001\",\"b\":true}\r\n"
            "{\"n\":\"0x1F\",\"f\":1e5,\"t\":{\"k\": [1, 2]},\"b\":1}\r\n"
            "{\"n\":7,\"f\":3,\"t\":\"{not json}\",\"b\":false}\r\n"
            "{\"n\":8,\"f\":4,\"t\":[1,2],\"b\":null}\r\n"
            "{\"n\":9,\"f\":5,\"t\":\"[9007199254740993]\",\"b\":null}\r\n");
  // Member names are escaped too.
  EXPECT_EQ(RunJson(dir + "/m.json", "UTF-8", "JSON Lines", {{"a\"b", ftString}}, {{"x"}}), "{\"a\\\"b\":\"x\"}\r\n");
  // A column missing from the type map fails the value.
  TJsonWriter w;
  w.SetFileName(dir + "/x.json");
  w.SetEncoding("UTF-8");
  w.SetJsonFormat("JSON Lines");
  std::unique_ptr<TTableStruct> ts(MakeSourceStruct("t", {{"a", ftString}}));
  ts->SourceColumnNames.Add("b");
  w.InitBySourceTableStruct(ts.get());
  w.BeforeWork();
  w.BeginRecord();
  w.SetValue(0, "x");
  EXPECT_THROW(w.SetValue(1, "y"), Exception);
  w.AfterWork();
}

TEST(JsonWriter, NullIsNullInEveryColumnAndAnEmptyTextIsNot) {
  const std::string file = kxtest::NewTempDir() + "/n.json";
  TJsonWriter w;
  w.SetFileName(file);
  w.SetEncoding("UTF-8");
  w.SetJsonFormat("JSON Lines");
  std::unique_ptr<TTableStruct> ts(
      MakeSourceStruct("t", {{"n", ftInteger}, {"t", ftString}, {"m", ftMemo}, {"b", ftVarBytes}}));
  w.InitBySourceTableStruct(ts.get());
  w.BeforeWork();
  w.BeginRecord();
  for (int i = 0; i < 4; ++i) w.SetNullValue(i);
  w.Write();
  w.BeginRecord();
  w.SetValue(0, "1");
  w.SetValue(1, "");
  w.SetValue(2, "null");
  w.SetValue(3, "00FF");
  w.Write();
  w.AfterWork();
  EXPECT_EQ(kxtest::ReadFile(file),
            "{\"n\":null,\"t\":null,\"m\":null,\"b\":null}\r\n"
            "{\"n\":1,\"t\":\"\",\"m\":\"null\",\"b\":\"00FF\"}\r\n");
}

TEST(JsonWriter, JsonTextTests) {
  EXPECT_TRUE(IsJsonObjectText("{}"));
  EXPECT_FALSE(IsJsonObjectText("{"));
  EXPECT_TRUE(IsJsonArrayText("[x]"));
  EXPECT_TRUE(IsValidJsonText(" {\"a\": [1, -2.5e3, true, null, \"\\u00e9\"]} "));
  for (const char* bad : {"{a:1}", "[1,]", "{\"a\":01}", "[\"\x01\"]", "[1] x", "", "[\"\\x\"]"})
    EXPECT_FALSE(IsValidJsonText(bad)) << bad;
  for (const char* num : {"0", "-0", "12", "3.25", "1e5", "-1.5E-3"}) EXPECT_TRUE(IsJsonNumberText(num)) << num;
  for (const char* num : {"+1", ".5", "01", "1.", "1e", "NaN", "", "-"}) EXPECT_FALSE(IsJsonNumberText(num)) << num;

  // What may stand bare: only what every reader takes back as the same value.
  const std::string deep = std::string(250, '[') + std::string(250, ']');
  const std::pair<std::string, bool> embeddable[] = {
      {"{\"a\":[1,2.5,-3e2,true,false,null,\"\\u00e9\\ud83d\\ude00\"],\"b\":{\"a\":1}}", true},
      {"\"str\"", true},
      {"[4.9e-324, 1.7976931348623157e308, -0, 0e999]", true},
      {"{\"\xD0\xB6\":\"\xF0\x9F\x98\x80\"}", true},
      {deep, true},
      {"[" + deep + "]", false},                                    // deeper than jq reads
      {"{\"a\":1,\"a\":2}", false},                                 // a member lost
      {"{\"a\":1,\"\\u0061\":2}", false},                           // the same name once read
      {"{\"\\ud83d\\ude00\":1,\"\xF0\x9F\x98\x80\":2}", false},     // the same name escaped and not
      {"[9007199254740992,-9007199254740992,1e300,2.5e20]", true},  // integers a double holds, and others
      {"[9007199254740993]", false},                                // past 2^53: jq and node read ...992
      {"{\"a\":-18446744073709551617}", false},
      {"[1e400]", false},               // infinity
      {"[-2e-324]", false},             // 0 for a number that is not
      {"[\"\\ud800\"]", false},         // a lone surrogate
      {"[\"\\udc00\\ud800\"]", false},  // a pair the wrong way round
      {"[\"\xED\xA0\x80\"]", false},    // bytes that are no UTF-8
      {"[\"\xC3\"]", false},
  };
  for (const auto& [text, bare] : embeddable) {
    EXPECT_EQ(IsEmbeddableJsonText(text), bare) << text.substr(0, 60);
    EXPECT_TRUE(IsValidJsonText(text) || !bare) << text.substr(0, 60);
  }
}

// An ANSI file holds a document bare only when it holds all of its
// characters: "?" in their place would make two member names one.
TEST(JsonWriter, AnsiFilesEmbedOnlyDocumentsTheyHoldWhole) {
  const std::string dir = kxtest::NewTempDir();
  EXPECT_EQ(RunJson(dir + "/a.json", "ANSI", "JSON Lines", {{"m", ftMemo}},
                    {{"{\"\xD0\xB6\xD0\xB6\":1,\"\xD1\x91\xD1\x91\":2}"}, {"{\"\xC3\xA9\":1}"}}),
            "{\"m\":\"{\\\"??\\\":1,\\\"??\\\":2}\"}\r\n{\"m\":{\"\xE9\":1}}\r\n");
}

TEST(JsonWriter, PythonReadsEveryLayoutInEveryEncoding) {
  std::string dir = kxtest::NewTempDir();
  TRows want = {{"id", "name", "price", "note"},
                {"1", "\"Zo\xC3\xAB \\\"Z\\\" O'Brien\"", "3.5", "\"line1\\r\\nline2\""},
                {"2", "\"\"", "null", "\"a,b <b>&amp; \\\\ back\""},
                {"-3", "\"\xE2\x82\xAC 5 <script>alert(1)</script>\"", "-0.25", "\"tab\\there ]]> end\""}};
  for (const char* layout :
       {"Array With Name", "Array Without Name", "One By One", "JSON Lines", "MongoDB Export Format"}) {
    for (const char* enc : {"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"}) {
      std::string file = dir + "/out.json";
      RunJson(file, enc, layout, FixtureColumns(), FixtureRows());
      std::string out;
      EXPECT_EQ(Check({"json", file, enc, ExpectedArg(want), layout}, &out), 0) << layout << " " << enc << "\n" << out;
    }
  }
}

// The field map's date format is that of the destination column at its
// place, whatever name it gives the column: its own, a new one, or the other
// source column's.
TEST(JsonWriter, DateColumnsInIsoForm) {
  std::string dir = kxtest::NewTempDir();
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", {{"d", ftDateTime}, {"n", ftString}}));
  for (const auto& [date, text] :
       std::vector<std::pair<std::string, std::string>>{{"d", "n"}, {"when", "what"}, {"n", "d"}}) {
    SCOPED_TRACE(date);
    TJsonWriter w;
    w.SetFileName(dir + "/d.json");
    w.SetEncoding("UTF-8");
    w.SetJsonFormat("JSON Lines");
    TTableStruct dest;  // the destination columns with the field map's date format
    dest.SourceColumnNames.Add(date);
    dest.SourceColumnNames.Add(text);
    dest.DateFormats.SetValue(date, "yyyy-mm-dd hh24:mi:ss");
    w.SetTableStruct(&dest);
    RunWriter(w, source.get(),
              {{"2024-03-05 14:07:09", "x"},
               {"", "y"},
               {"2024-03-06", "z"},
               {"not a date", "w"},
               {"1900-01-01 00:00:00", "a"},
               {"1899-12-31", "b"}});
    // A missing date is null rather than the parser's stand-in date; a value
    // outside the column's layout is read in its own, or else kept as text.
    // The first days of 1900 are dates like any other. A date that is no
    // instant (a DATETIME) gets no zone.
    const auto line = [&](const std::string& when, const std::string& what) {
      return "{\"" + date + "\":" + when + ",\"" + text + "\":\"" + what + "\"}\r\n";
    };
    EXPECT_EQ(kxtest::ReadFile(dir + "/d.json"),
              line("\"2024-03-05T14:07:09.000\"", "x") + line("null", "y") + line("\"2024-03-06T00:00:00.000\"", "z") +
                  line("\"not a date\"", "w") + line("\"1900-01-01T00:00:00.000\"", "a") +
                  line("\"1899-12-31T00:00:00.000\"", "b"));
  }
}

// Names that differ in the database but read alike in the file (in ANSI
// "ĀŁ", "жж" and "??" all read "??") are told apart as written, so that a
// reader keeps every member, and the columns whose names the file holds as
// they are ("??", "??_2") keep them; what the encoding lost is still told.
TEST(JsonWriter, NamesStayUniqueAsTheEncodingWritesThem) {
  const std::vector<TColumnDef> cols = {
      {"\xC4\x80\xC5\x81", ftString}, {"\xD0\xB6\xD0\xB6", ftString}, {"??", ftString}, {"??_2", ftInteger}};
  const TRows rows = {{"one", "two", "three", "4"}};
  const std::string dir = kxtest::NewTempDir();
  struct Case {
    const char* encoding;
    std::vector<std::string> names;
  } cases[] = {{"ANSI", {"??_3", "??_4", "??", "??_2"}},
               {"UTF-8", {cols[0].Name, cols[1].Name, "??", "??_2"}},
               {"Unicode", {cols[0].Name, cols[1].Name, "??", "??_2"}}};
  for (const auto& c : cases) {
    for (const char* layout : {"Array With Name", "JSON Lines"}) {
      SCOPED_TRACE(std::string(c.encoding) + " " + layout);
      const std::string file = dir + "/names.json";
      TJsonWriter w;
      w.SetFileName(file);
      w.SetEncoding(c.encoding);
      w.SetJsonFormat(layout);
      std::unique_ptr<TTableStruct> ts(MakeSourceStruct("t", cols));
      RunWriter(w, ts.get(), rows);
      const std::vector<std::string> lost = {
          "Names or other text lost 4 characters that the encoding \"ANSI\" cannot hold (written as \"?\") in \"" +
          file + "\"."};
      EXPECT_EQ(w.TakeTextLosses(), std::string(c.encoding) == "ANSI" ? lost : std::vector<std::string>{});
      const TRows want = {c.names, {"\"one\"", "\"two\"", "\"three\"", "4"}};
      std::string out;
      EXPECT_EQ(Check({"json", file, c.encoding, ExpectedArg(want), layout}, &out), 0) << out;
    }
  }
}

// A column keeps its own name where another column of the same name came
// first: the name made up for the second "x" avoids the column "x_2".
TEST(JsonWriter, AColumnsOwnNameIsNeverMadeUpForAnother) {
  const std::vector<TColumnDef> cols = {{"x", ftInteger}, {"x", ftInteger}, {"x_2", ftInteger}};
  const std::string file = kxtest::NewTempDir() + "/x.json";
  TJsonWriter w;
  w.SetFileName(file);
  w.SetEncoding("UTF-8");
  w.SetJsonFormat("JSON Lines");
  std::unique_ptr<TTableStruct> ts(MakeSourceStruct("t", cols));
  RunWriter(w, ts.get(), {{"1", "2", "3"}});
  std::string out;
  EXPECT_EQ(Check({"json", file, "UTF-8", ExpectedArg({{"x", "x_3", "x_2"}, {"1", "2", "3"}}), "JSON Lines"}, &out), 0)
      << out;
}
