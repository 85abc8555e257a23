// Option models that need no database: their keys, old key names, the
// comma-delimited item lists and the date-format matchers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "database/UTableStruct.h"
#include "engine/UDateFormatMatcher.h"
#include "engine/UDestFileOptions.h"
#include "engine/UDestSetContainOptions.h"
#include "engine/USourceItemsOptions.h"
#include "engine/USourceQueryOptions.h"
#include "engine/USourceSchemaOptions.h"
#include "engine/USourceTableOptions.h"
#include "tests/support/TestEnv.h"

namespace {

// Writes the body after a "[Unload]\r\n" section header into s.uld in a directory from
// kxtest::NewTempDir and returns that path, so the body must bring its own CR LF line ends, and an
// empty body gives a file holding only the section.
std::string Fixture(const std::string& body) {
  const std::string file = kxtest::NewTempDir() + "/s.uld";
  kxtest::WriteFile(file, "[Unload]\r\n" + body);
  return file;
}

// Runs f and returns the Message of an Exception it throws, or "(no error)" when it returns
// normally, so a case can compare the whole error text. An exception of any other type passes
// through and fails the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

}  // namespace

// Each text must come back unchanged after a save and load. That includes a lone LF, a lone CR,
// the empty string, and text that already contains marker-like pieces such as "{<br>}", "{<lf>}"
// or a stray "{<".
TEST(LeafModels, QueryTextKeepsItsLineBreaksOnOneLine) {
  const std::string dir = kxtest::NewTempDir();
  // These texts mix real line breaks with literal braces, so the escaping has to tell a break
  // apart from text that only looks like one of its markers.
  const std::vector<std::string> texts = {"select a,\r\n  b\r\nfrom t\r\n", "select 1\nunion select 2\r",
                                          "select '{<br>}' as marker",      "",
                                          "{\"a\": {<lf>}}\n\r\r\n{<",      "x{<ob>}{{<cr>}{"};
  for (const auto& sql : texts) {
    TSourceQueryOptions saved;
    saved.FSql = sql;
    saved.SaveToFile(dir + "/q.ulq", "Unload");
    TSourceQueryOptions loaded;
    loaded.LoadFromFile(dir + "/q.ulq", "Unload");
    EXPECT_EQ(loaded.FSql, sql);
    EXPECT_TRUE(loaded.SameAs(&saved));
  }
  TSourceQueryOptions q;
  q.FSql = "select a,\r\n  b\r\nfrom t";
  q.SaveToFile(dir + "/one.ulq", "Unload");
  // Worked example: "select a,\r\n  b\r\nfrom t" is written with each CR LF pair as {<br>} and the
  // two leading spaces kept, so the whole statement sits on one INI line.
  EXPECT_EQ(kxtest::ReadFile(dir + "/one.ulq"), "[Unload]\r\nSql=select a,{<br>}  b{<br>}from t\r\n");

  // An older session file knows only the CR LF marker "{<br>}".
  TSourceQueryOptions old;
  old.LoadFromFile(Fixture("Sql=select *{<br>}from t\r\n"), "Unload");
  EXPECT_EQ(old.FSql, "select *\r\nfrom t");
}

// The old keys Schema and Table are read only when SourceSchema and SourceTable are missing. When
// both names are present, the newer key wins: "a" over "b", "t1" over "t2".
TEST(LeafModels, SchemaAndTableReadTheirOldKeys) {
  const std::string file = Fixture("Schema=shop\r\nTable=Orders\r\nShowViews=1\r\n");
  TSourceSchemaOptions schema;
  schema.LoadFromFile(file, "Unload");
  EXPECT_EQ(schema.FSchema, "shop");
  EXPECT_TRUE(schema.FShowViews);
  TSourceTableOptions table;
  table.LoadFromFile(file, "Unload");
  EXPECT_EQ(table.FTable, "Orders");

  const std::string newer = Fixture("SourceSchema=a\r\nSchema=b\r\nSourceTable=t1\r\nTable=t2\r\n");
  schema.LoadFromFile(newer, "Unload");
  table.LoadFromFile(newer, "Unload");
  EXPECT_EQ(schema.FSchema, "a");
  // The second file has no ShowViews key, so reloading the same object sets it false rather than
  // keeping the true from the first load.
  EXPECT_FALSE(schema.FShowViews);
  EXPECT_EQ(table.FTable, "t1");
}

// The expected lines pin the exact quoting. A lone name with a space is written as ""my table"",
// but inside a two-item list it is "my table",t2, and the empty list writes an empty value.
TEST(LeafModels, SelectedItemsRoundTrip) {
  struct Case {
    std::vector<std::string> items;
    std::string line;
  } cases[] = {
      {{"t1", "t2"}, "SelectedItems=t1,t2"},
      {{"my table"}, "SelectedItems=\"\"my table\"\""},
      {{"my table", "t2"}, "SelectedItems=\"my table\",t2"},
      {{"say \"hi\"", "x,y"}, "SelectedItems=\"\"say \"\"hi\"\"\",\"x,y\"\""},
      {{}, "SelectedItems="},
  };
  for (const auto& c : cases) {
    const std::string dir = kxtest::NewTempDir();
    TSourceItemsOptions saved;
    for (const auto& item : c.items) saved.FItems.Add(item);
    saved.SaveToFile(dir + "/s.uls", "Unload");
    EXPECT_EQ(kxtest::ReadFile(dir + "/s.uls"), "[Unload]\r\n" + c.line + "\r\n");
    // Reloading the empty list would hit the kNoItems error of the next test, because this file
    // holds none of the old keys either.
    if (c.items.empty()) continue;  // an empty list falls back to the old keys
    TSourceItemsOptions loaded;
    loaded.LoadFromFile(dir + "/s.uls", "Unload");
    EXPECT_EQ(loaded.FItems.ToVector(), c.items) << c.line;
    EXPECT_TRUE(loaded.SameAs(&saved));
  }
}

// The fallback order is SelectedItems, then Tables, Collections and TableMaps; "c1" wins over the
// map because Collections comes first. TableMaps entries are split on "|" and trimmed, and only
// names whose flag is true are kept, with True, 1 and -1 counting as true. A space also separates
// items, so "two words" gives two names.
TEST(LeafModels, SelectedItemsFallBackToOldKeys) {
  const std::string kNoItems =
      "The key \"SelectedItems\" is empty or missing, and so are \"Tables\", \"Collections\" and \"TableMaps\": the "
      "session names no table.";
  // An empty error means the load must succeed with exactly these items; otherwise the full
  // message text is compared.
  struct Case {
    std::string body;
    std::vector<std::string> items;
    std::string error;
  } cases[] = {
      {"SelectedItems=\r\nTables=a,b\r\n", {"a", "b"}, ""},
      {"Collections=c1\r\nTableMaps=True#x\r\n", {"c1"}, ""},
      {"TableMaps=True#t1|False#t2\r\n", {"t1"}, ""},
      {"TableMaps= 1#t1 | 0#t2 | -1#t3 \r\n", {"t1", "t3"}, ""},
      {"SelectedItems=two words\r\n", {"two", "words"}, ""},
      // A session that names no table, or a table map that is no map, is
      // refused naming the key.
      {"", {}, kNoItems},
      {"SelectedItems=\r\nTableMaps= \r\n", {}, kNoItems},
      {"TableMaps=True#t1|1\r\n", {}, "The key \"TableMaps\" holds the entry \"1\", which is no flag#name entry."},
      {"TableMaps=True#t1|t2\r\n", {}, "The key \"TableMaps\" holds the entry \"t2\", which is no flag#name entry."},
      {"TableMaps=yes#t1\r\n", {}, "'yes' is not a valid boolean value (the key \"TableMaps\", the entry \"yes#t1\")."},
  };
  for (const auto& c : cases) {
    TSourceItemsOptions loaded;
    const std::string file = Fixture(c.body);
    if (!c.error.empty()) {
      EXPECT_EQ(ErrorOf([&] { loaded.LoadFromFile(file, "Unload"); }), c.error) << c.body;
      continue;
    }
    loaded.LoadFromFile(file, "Unload");
    EXPECT_EQ(loaded.FItems.ToVector(), c.items) << c.body;
  }
}

// DestFile wins over the old DataFile, and an Encoding key wins over UseUnicode. Without Encoding,
// UseUnicode set to 1 or True gives "Unicode", while 0 or a missing key gives "ANSI". Text that is
// no boolean raises an error.
TEST(LeafModels, FileAndFolderKeysWithTheirOldNames) {
  struct Case {
    std::string body, file, encoding, error;
  } cases[] = {
      {"DestFile=/d/a.csv\r\nDataFile=/d/old.csv\r\nEncoding=UTF-8\r\nUseUnicode=1\r\n", "/d/a.csv", "UTF-8", ""},
      {"DataFile=/d/old.csv\r\nUseUnicode=1\r\n", "/d/old.csv", "Unicode", ""},
      {"UseUnicode=0\r\n", "", "ANSI", ""},
      {"UseUnicode=True\r\n", "", "Unicode", ""},
      {"", "", "ANSI", ""},
      {"UseUnicode=yes\r\n", "", "", "'yes' is not a valid boolean value"},
  };
  for (const auto& c : cases) {
    const std::string fixture = Fixture(c.body);
    TDestFileOptions file;
    if (!c.error.empty()) {
      EXPECT_EQ(ErrorOf([&] { file.LoadFromFile(fixture, "Unload"); }), c.error);
      continue;
    }
    file.LoadFromFile(fixture, "Unload");
    EXPECT_EQ(file.FDestFile, c.file) << c.body;
    EXPECT_EQ(file.FEncoding, c.encoding) << c.body;
  }

  TDestFolderOptions folder;
  // The default folder is built from the XDG_DOCUMENTS_DIR environment variable before anything is
  // loaded.
  EXPECT_EQ(folder.FDestFolder, GetEnvironmentVariable("XDG_DOCUMENTS_DIR") + "/export_tables");
  folder.LoadFromFile(Fixture("DataFolder=/out\r\nUseUnicode=1\r\n"), "Unload");
  EXPECT_EQ(folder.FDestFolder, "/out");
  EXPECT_EQ(folder.FEncoding, "Unicode");

  const std::string dir = kxtest::NewTempDir();
  folder.SaveToFile(dir + "/f.ula", "Unload");
  // The save writes only the new key names DestFolder and Encoding, never DataFolder or
  // UseUnicode.
  EXPECT_EQ(kxtest::ReadFile(dir + "/f.ula"), "[Unload]\r\nDestFolder=/out\r\nEncoding=Unicode\r\n");
  TDestFolderOptions again;
  again.LoadFromFile(dir + "/f.ula", "Unload");
  EXPECT_TRUE(again.SameAs(&folder));
}

namespace {
// Stubs the overridden members with no-ops so that only MakeItemFileName, inherited from
// TDestSetContainOptions, is under test.
class TPlainContain : public TDestSetContainOptions {
public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool SameAs(TDataConvertModel*) override { return true; }
  void ConfigItemDest(TDestOptions*, const TReferableItems&) override {}
  std::string GetContainDescription() override { return {}; }
};
}  // namespace

// Each "/" and each "\\" becomes "_", so "a\\b/c" gives "a_b_c". A name without slashes is
// returned unchanged.
TEST(LeafModels, ItemFileNamesLoseTheirSlashes) {
  TPlainContain contain;
  EXPECT_EQ(contain.MakeItemFileName("a/b"), "a_b");
  EXPECT_EQ(contain.MakeItemFileName("a\\b/c"), "a_b_c");
  EXPECT_EQ(contain.MakeItemFileName("orders"), "orders");
}

TEST(LeafModels, FileDateFormatMatcher) {
  TTableStruct structure;
  TFileDateFormatMatcher matcher(&structure);
  // Each row puts "x" at index 0 and the sample at index 1, matching the column index 1 passed to
  // MatchColumnDateFormat.
  auto column = [](std::vector<std::string> values) {
    TSampleRows rows;
    for (auto& v : values) rows.push_back({"x", v});
    return rows;
  };
  struct Case {
    std::vector<std::string> values;
    std::string format;
  } cases[] = {
      {{"2024-05-06", "2023-12-31"}, "yyyy-mm-dd"},
      {{"2024-05-06 07:08:09"}, "yyyy-mm-dd hh24:mi:ss"},
      {{"202405", "202312"}, ""},
      {{"hello", "world"}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matcher.MatchColumnDateFormat("col", 1, column(c.values)), c.format) << c.values[0];

  // The plain TDateFormatMatcher has no formats, so it matches nothing, not even a clean ISO date.
  // The file matcher's list starts with "Auto Detect" ahead of its real formats.
  TDateFormatMatcher none;
  EXPECT_EQ(none.MatchColumnDateFormat("col", 1, column({"2024-05-06"})), "");
  EXPECT_EQ(none.GetDateFormats()->Count(), 0);
  auto formats = matcher.GetDateFormats();
  ASSERT_GT(formats->Count(), 1);
  EXPECT_EQ((*formats)[0], "Auto Detect");
}
