/*
 * Tests TConvertTypeOptions, the model that names a conversion by its source and destination
 * types, together with the helpers for set types. Session files are written to a temporary folder
 * and read back through static functions. These functions find the session's section, create
 * options from the file, read the unload file type, and explain which menu opens a file of another
 * kind. Further tests cover how ConvertType is split into SourceType and DestType, how source and
 * destination arity is classified, the INI round trip with SameAs, and the refusal to compare with
 * another model type.
 */
#include <gtest/gtest.h>

#include <memory>

#include "foundation/UConvertTypeOptions.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TestEnv.h"

TEST(ConvertTypeOptions, SessionSectionAndTypeFromFile) {
  const std::string dir = kxtest::NewTempDir();
  struct {
    const char* text;
    const char* section;
    // nullptr means CreateFromSessionFile is expected to return no object, while "" means an
    // object with an empty ConvertType.
    const char* convertType;  // nullptr: no options
  } cases[] = {
      {"[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Csv\r\n"
       "[Convert]\r\nConvertType=QueryToSelectFile\r\nSourceType=Query\r\nDestType=Xml\r\n",
       "Unload", "TableToSelectFile"},
      {"[Convert]\r\nSourceType=Query\r\nDestType=Xml\r\n[UNLOAD]\r\nConvertType=TableToSelectFile\r\n"
       "SourceType=Table\r\nDestType=Csv\r\n",
       "Unload", "TableToSelectFile"},
      {"[Export]\r\nConvertType=QueryToSelectFile\r\nSourceType=Query\r\nDestType=Json\r\n", "Export",
       "QueryToSelectFile"},
      {"[Load]\r\nSourceType=Txt\r\nDestType=Table\r\n[Unload]\r\nSourceType=Table\r\n", "Load", ""},
      {"[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\n", "Unload", nullptr},
      {"[Options]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Csv\r\n", "", nullptr},
      {"", "", nullptr},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string file = dir + "/s" + std::to_string(++i) + ".uld";
    kxtest::WriteFile(file, c.text);
    // The section comes back as "Unload" even when the header is [UNLOAD], and here it wins over
    // an earlier [Convert] that has no ConvertType. [Options] and an empty file give "".
    EXPECT_EQ(TConvertTypeOptions::GetSessionSection(file), c.section);
    // A section without DestType gives no options, as in the fifth case. A [Load] section that has
    // both types but no ConvertType gives options with an empty ConvertType.
    auto options = TConvertTypeOptions::CreateFromSessionFile(file);
    if (!c.convertType) {
      EXPECT_EQ(options, nullptr);
    } else {
      ASSERT_NE(options, nullptr);
      EXPECT_EQ(options->ConvertType, c.convertType);
    }
  }
  // A missing file throws here, while ReadUnloadFileType returns "" for one.
  EXPECT_THROW(TConvertTypeOptions::GetSessionSection(dir + "/missing.uld"), Exception);
}

TEST(ConvertTypeOptions, ReadUnloadFileType) {
  const std::string dir = kxtest::NewTempDir();
  struct {
    const char* text;
    const char* type;
  } cases[] = {
      {"[Unload]\r\nDestType=csv\r\n", "Txt"},
      {"[Unload]\r\nDestType=SelectFile\r\nFileType=Excel\r\n", "Excel"},
      {"[Unload]\r\nDestType=SelectFileSet\r\nFileType=Excel\r\n", "SelectFileSet"},
      {"[Unload]\r\nFileType=Csv\r\n", "Txt"},
      {"[Unload]\r\nDestType=Json\r\nFileType=Excel\r\n", "Json"},
      {"[Convert]\r\nDestType=Json\r\n", ""},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string file = dir + "/s" + std::to_string(++i) + ".uld";
    kxtest::WriteFile(file, c.text);
    // csv and a bare FileType=Csv both map to "Txt". FileType is used only for SelectFile, so
    // SelectFileSet and Json come back unchanged. A file without [Unload] gives "".
    EXPECT_EQ(TConvertTypeOptions::ReadUnloadFileType(file), c.type);
  }
  EXPECT_EQ(TConvertTypeOptions::ReadUnloadFileType(dir + "/missing.uld"), "");
}

// A window opened for one conversion tells a file of another one which
// File > Open Session entry opens it; a file that names none, or names its
// source only and has the window's source, is the window's.
TEST(ConvertTypeOptions, OtherSessionKindNamesTheMenuThatOpensIt) {
  const std::string dir = kxtest::NewTempDir();
  struct {
    const char* window;
    const char* text;
    // nullptr means no text. Otherwise the test builds the expected message from the quoted file
    // name followed by this text.
    const char* told;  // after the file's name
  } cases[] = {
      {"TableToSelectFile", "[Unload]\r\nConvertType=QueryToSelectFile\r\nSourceType=Query\r\nDestType=Csv\r\n",
       " exports a query (\"ConvertType=QueryToSelectFile\"), not a table: open it with File > Open Session > "
       "Export Query To File Session."},
      {"QueryToSelectFile", "[Unload]\r\nConvertType=TableToSelectFile\r\n",
       " exports a table (\"ConvertType=TableToSelectFile\"), not a query: open it with File > Open Session > "
       "Export Table To File Session."},
      {"TableSetToSelectFile", "[Unload]\r\nConvertType=TableSetToSelectFileSet\r\n",
       " exports tables into files (\"ConvertType=TableSetToSelectFileSet\"), not similar tables into one file: "
       "open it with File > Open Session > Export Tables To Files Session."},
      {"TableSetToSelectFileSet", "[Unload]\r\nSourceType=Table\r\nDestType=Csv\r\n",
       " exports a table (\"SourceType=Table\"), not tables into files: open it with File > Open Session > "
       "Export Table To File Session."},
      {"TableToSelectFile", "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\n", nullptr},
      {"TableSetToSelectFileSet", "[Unload]\r\nSourceType=TableSet\r\nDestType=Csv\r\n", nullptr},
      {"TableToSelectFile", "[Unload]\r\nSourceTable=t\r\n", nullptr},
      {"TableToSelectFile", "[Unload]\r\nConvertType=TableToOther\r\nSourceType=Other\r\n", nullptr},
      {"TableToSelectFile", "", nullptr},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string file = dir + "/s" + std::to_string(++i) + ".uld";
    kxtest::WriteFile(file, c.text);
    auto window = TConvertTypeOptions::CreateFromConvertType(c.window);
    // A file that has no ConvertType is judged by its SourceType, as in the fourth case. No type
    // keys, an unknown ConvertType or an empty file give "".
    EXPECT_EQ(window->OtherSessionKindText(file), c.told ? "The session file \"" + file + "\"" + c.told : "");
  }
}

TEST(ConvertTypeOptions, TypesAndSets) {
  auto t = TConvertTypeOptions::CreateFromConvertType("TableSetToSelectFileSet");
  // The ConvertType is split at "To" into source and destination types, and SourceStoreType stays
  // empty.
  EXPECT_EQ(t->SourceType, "TableSet");
  EXPECT_EQ(t->DestType, "SelectFileSet");
  EXPECT_EQ(t->SourceStoreType, "");
  EXPECT_TRUE(t->IsNToN());
  EXPECT_FALSE(t->Is1To1());
  EXPECT_EQ(t->Describe(),
            "ConvertType: TableSetToSelectFileSet, SourceType: TableSet, DestType: SelectFileSet, "
            "SourceStoreType: ");

  TConvertTypeOptions partial;
  partial.ConvertType = "QueryToSelectFile";
  partial.DestType = "Csv";
  partial.SourceStoreType = "Url";
  // The copy takes SourceType from ConvertType but keeps the DestType and SourceStoreType that
  // were already set.
  auto copy = TConvertTypeOptions::CreateCopy(partial);
  EXPECT_EQ(copy->SourceType, "Query");
  EXPECT_EQ(copy->DestType, "Csv");
  EXPECT_EQ(copy->SourceStoreType, "Url");
  EXPECT_TRUE(copy->Is1To1());

  struct {
    const char* source;
    const char* dest;
    bool oneToOne, nToOne, nToN;
  } kinds[] = {{"Table", "Csv", true, false, false},
               {"TableSet", "Csv", false, true, false},
               {"TableSet", "CsvSet", false, false, true},
               {"Table", "CsvSet", false, false, false}};
  for (const auto& k : kinds) {
    TConvertTypeOptions o;
    o.SourceType = k.source;
    o.DestType = k.dest;
    EXPECT_EQ(o.Is1To1(), k.oneToOne) << k.source << k.dest;
    EXPECT_EQ(o.IsNTo1(), k.nToOne) << k.source << k.dest;
    EXPECT_EQ(o.IsNToN(), k.nToN) << k.source << k.dest;
  }

  EXPECT_TRUE(IsSetType("CsvSet"));
  EXPECT_FALSE(IsSetType("Csv"));
  EXPECT_EQ(GetSetItemType("TableSet"), "Table");
  EXPECT_EQ(GetSetItemType("Table"), "");
  // The word depends on the set's item type: tables, collections, or files for a file set such as
  // CsvSet.
  EXPECT_EQ(GetSetItemKindWord("TableSet"), "tables");
  EXPECT_EQ(GetSetItemKindWord("MongoCollectionSet"), "collections");
  EXPECT_EQ(GetSetItemKindWord("CsvSet"), "files");
}

TEST(ConvertTypeOptions, SaveLoadAndSameAs) {
  const std::string file = kxtest::NewTempDir() + "/a.uld";
  auto saved = TConvertTypeOptions::CreateFromConvertType("TableToSelectFile");
  saved->DestType = "Csv";
  saved->SourceStoreType = "Url";
  saved->SaveToFile(file, "Unload");
  // Keys are written in a fixed order with CRLF line ends, and SourceStoreType is included.
  EXPECT_EQ(kxtest::ReadFile(file),
            "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nDestType=Csv\r\n"
            "SourceStoreType=Url\r\n");
  TConvertTypeOptions loaded;
  loaded.LoadFromFile(file, "Unload");
  EXPECT_TRUE(loaded.SameAs(saved.get()));
  loaded.DestType = "csv";
  // The comparison is case-sensitive: "csv" differs from "Csv".
  EXPECT_FALSE(loaded.SameAs(saved.get()));
  TConvertTypeOptions missing;
  missing.ConvertType = "x";
  missing.LoadFromFile(file, "Other");
  // Loading a section that is not in the file clears the value that was there before.
  EXPECT_EQ(missing.ConvertType, "");

  class TOtherModel : public TDataConvertModel {
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool SameAs(TDataConvertModel*) override { return false; }
  } other;
  // Comparing with another kind of model throws instead of returning false.
  EXPECT_THROW(loaded.SameAs(&other), EInvalidCast);
  EXPECT_EQ(loaded.GetLogInfo(), "DataConvertModel class TConvertTypeOptions");
}
