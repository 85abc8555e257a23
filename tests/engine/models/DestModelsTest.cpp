// File destinations and the folder container: their keys in order, the
// "Fields" column text, old key names and the per-item destination of a
// tables-to-files export.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/UFileDestOptions.h"
#include "engine/UFileWriter.h"
#include "engine/UFolderContainOptions.h"
#include "engine/UTxtExportOptions.h"
#include "tests/engine/models/ModelsTestFactory.h"
#include "tests/support/TestEnv.h"

namespace {

// Installs a fresh session object factory as the current one for each test and clears it
// afterwards, so no test sees another test's factory.
class DestModels : public ::testing::Test {
protected:
  void SetUp() override {
    FFactory = TConvertSessionObjectFactory::Create<TModelsTestFactory>();
    CurrentSessionObjectFactory = FFactory.get();
  }
  void TearDown() override { CurrentSessionObjectFactory = nullptr; }

  // Every destination in these tests is a file destination for the Txt format.
  std::unique_ptr<TFileDestOptions> NewDest() { return FFactory->NewDestOptions<TFileDestOptions>("Txt"); }

  // Writes body under a single [Unload] section in a new temp folder with CRLF line ends, and
  // returns the file path.
  static std::string Fixture(const std::string& body) {
    const std::string file = kxtest::NewTempDir() + "/s.uld";
    kxtest::WriteFile(file, "[Unload]\r\n" + body);
    return file;
  }

  // Renders each column as [name|format|NullIf], so a whole column list can be compared as one
  // string.
  static std::string Columns(TFileDestOptions& d) {
    std::string text;
    for (int i = 0; i < d.GetItemCount(); ++i)
      text += "[" + d.GetItemName(i) + "|" + d.GetItemFormat(i) + "|" + d.GetItemValue(i) + "]";
    return text;
  }

  std::unique_ptr<TConvertSessionObjectFactory> FFactory;
};

TEST_F(DestModels, FileDestinationRoundTripKeepsKeysInOrder) {
  const std::string file = kxtest::NewTempDir() + "/d.uld";
  auto saved = NewDest();
  saved->FDestFileOptions->FDestFile = "/tmp/out/t.csv";
  saved->FDestFileOptions->FEncoding = "UTF-8";
  auto* txt = dynamic_cast<TTxtExportOptions*>(saved->FExportOptions.get());
  ASSERT_NE(txt, nullptr);
  txt->FDelimiter = ";";
  txt->FHeader = true;
  // The fourth field is the numeric flag; it is not written to the file, so it reads back false.
  saved->AddItem({"a", "yyyy-mm-dd", "NULL", true});
  saved->AddItem({"b", "", "", false});
  saved->SaveToFile(file, "Unload");

  const std::string text = kxtest::ReadFile(file);
  // Position of key at the start of a line, used to check the order in which keys are written.
  const auto at = [&](const std::string& key) { return text.find("\r\n" + key + "="); };
  EXPECT_LT(at("DestFile"), at("Encoding"));
  EXPECT_LT(at("Encoding"), at("DestDelimiter"));
  EXPECT_LT(at("DestDelimiter"), at("Fields"));
  // Each column is name##format#NullIf and columns are joined by "|"; b with empty format and
  // NullIf becomes "b###".
  EXPECT_NE(text.find("\r\nFields=a##yyyy-mm-dd#NULL|b###\r\n"), std::string::npos) << text;

  auto loaded = NewDest();
  loaded->LoadFromFile(file, "Unload");
  EXPECT_EQ(loaded->GetDestFile(), "/tmp/out/t.csv");
  EXPECT_EQ(loaded->FDestFileOptions->FEncoding, "UTF-8");
  // Loading also hands the destination file to the export options.
  EXPECT_EQ(loaded->FExportOptions->FDestFile, "/tmp/out/t.csv");
  EXPECT_EQ(Columns(*loaded), "[a|yyyy-mm-dd|NULL][b||]");
  EXPECT_FALSE(loaded->IsNumericItem(0));  // numeric flags are not stored
  EXPECT_TRUE(loaded->SameAs(saved.get()));
  EXPECT_EQ(loaded->GetDestName(), "t.csv");

  // Every part takes part in the comparison.
  dynamic_cast<TTxtExportOptions*>(loaded->FExportOptions.get())->FDelimiter = ",";
  EXPECT_FALSE(loaded->SameAs(saved.get()));
  auto other = NewDest();
  other->LoadFromFile(file, "Unload");
  other->FDestFileOptions->FEncoding = "ANSI";
  EXPECT_FALSE(other->SameAs(saved.get()));
  // Loading adds the file's columns to the ones already held, so a second load gives four columns
  // and differs from the two saved even with the encoding restored.
  other->LoadFromFile(file, "Unload");  // appends the columns again
  other->FDestFileOptions->FEncoding = "UTF-8";
  EXPECT_EQ(other->GetItemCount(), 4);
  EXPECT_FALSE(other->SameAs(saved.get()));
}

TEST_F(DestModels, FieldsKeyCases) {
  struct Case {
    std::string fields;
    std::string columns;  // or the error text
  };
  const auto unreadable = [](const std::string& entry) {
    return "The session's \"Fields\" entry \"" + entry +
           "\" can not be read as written: an entry is name##format#NullIf, whose format and NullIf text hold no "
           "\"#\", and no part of it \"|\".";
  };
  // Every case starts from a column named kept; a successful load adds after it, a failed one must
  // leave only it.
  const Case cases[] = {
      {"a##yyyy-mm-dd#NULL|b###", "[a|yyyy-mm-dd|NULL][b||]"},
      // Blanks around "|" belong to the NullIf text before and the name after.
      {"  a##f#v | b###  ", "[a|f|v ][ b||]"},
      // An entry is read from its end: a name that holds "#" is kept whole;
      // a format or NullIf text that held one is refused rather than cut.
      {"x#y###", "[x#y||]"},
      {"key#1###NULL|b###", "[key#1||NULL][b||]"},
      {"a#b####", "[a#b#||]"},
      // Each setting stays with its own column whatever the names hold.
      {"x=y###NULL|x###", "[x=y||NULL][x||]"},
      {"e=x##yyyy-mm-dd#|e###|e=x#a###", "[e=x|yyyy-mm-dd|][e||][e=x#a||]"},
      {"a#ignored#f#v", unreadable("a#ignored#f#v")},
      {"a##f#v#extra", unreadable("a##f#v#extra")},
      {"a## f # v ", "[a| f | v]"},  // the entry is trimmed, not its pieces
      {"a##f", "TFileDestOptions.LoadFromFile, Parse Fields Error."},
      {"a###|b##", "TFileDestOptions.LoadFromFile, Parse Fields Error."},
      {"a###|", "TFileDestOptions.LoadFromFile, Parse Fields Error."},
  };
  for (const auto& c : cases) {
    auto d = NewDest();
    d->AddItem({"kept", "", "x", false});
    std::string got;
    try {
      d->LoadFromFile(Fixture("Fields=" + c.fields + "\r\n"), "Unload");
      got = Columns(*d);
    } catch (const Exception& e) {
      got = e.Message();
      EXPECT_EQ(Columns(*d), "[kept||x]") << "a failed load leaves the columns";
    }
    // Expected texts that start with "[" are column lists and get the kept column in front; the
    // others are error messages.
    const std::string expected = c.columns.front() == '[' ? "[kept||x]" + c.columns : c.columns;
    EXPECT_EQ(got, expected) << c.fields;
  }

  // An empty key leaves the columns as they were.
  auto d = NewDest();
  d->AddItem({"kept", "", "", false});
  // An empty Fields value adds no columns and raises no error.
  d->LoadFromFile(Fixture("Fields=\r\n"), "Unload");
  EXPECT_EQ(Columns(*d), "[kept||]");

  // A name that holds "#" comes back whole; one that holds "|" does not.
  auto hash = NewDest();
  hash->AddItem({"x#y", "", "N", false});
  const std::string kept = kxtest::NewTempDir() + "/hash.uld";
  hash->SaveToFile(kept, "Unload");
  auto read = NewDest();
  read->LoadFromFile(kept, "Unload");
  EXPECT_EQ(Columns(*read), "[x#y||N]");
  // Names, formats and NullIf texts that begin or end with blanks, or are
  // nothing but blanks, and a delimiter that ends in one, come back as they
  // were saved, as the first entry and as a later one.
  for (const std::vector<TDestItemInfo>& items :
       {std::vector<TDestItemInfo>{{"  Town \xC3\xA9", "", "NULL", false}, {" y", " yyyy ", "N ", false}},
        std::vector<TDestItemInfo>{{"x", "", "NULL", false}, {"   ", "", "", false}, {" ", "", " ", false}},
        std::vector<TDestItemInfo>{
            {"x=y", "", "NULL", false}, {"x", "", "", false}, {"e=x", "yyyy", "", false}, {"e", "", "", false}}}) {
    auto blanks = NewDest();
    for (const TDestItemInfo& item : items) blanks->AddLoadedItem(item);
    // A delimiter ending in a blank must also survive saving and loading.
    dynamic_cast<TTxtExportOptions*>(blanks->FExportOptions.get())->FDelimiter = ", ";
    const std::string exact = kxtest::NewTempDir() + "/blanks.uld";
    blanks->SaveToFile(exact, "Unload");
    auto again = NewDest();
    again->LoadFromFile(exact, "Unload");
    EXPECT_EQ(Columns(*again), Columns(*blanks));
    for (size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(again->GetItemFormat(static_cast<int>(i)) + "|" + again->GetItemValue(static_cast<int>(i)),
                items[i].Format + "|" + items[i].Value)
          << items[i].Name;
    EXPECT_EQ(dynamic_cast<TTxtExportOptions*>(again->FExportOptions.get())->FDelimiter, ", ");
    EXPECT_TRUE(again->SameAs(blanks.get()));
  }
  auto odd = NewDest();
  odd->AddItem({"x#y", "", "", false});
  odd->AddItem({"p|q", "", "", false});
  // The "|" inside p|q is written unchanged, so on loading the text splits into x#y###, p and
  // q###; p holds no "#", so the load throws.
  EXPECT_EQ(odd->FieldsText(), "x#y###|p|q###");
  const std::string file = kxtest::NewTempDir() + "/odd.uld";
  odd->SaveToFile(file, "Unload");
  auto back = NewDest();
  EXPECT_THROW(back->LoadFromFile(file, "Unload"), Exception);
}

TEST_F(DestModels, OldKeysOfEarlierSessions) {
  auto d = NewDest();
  // Old key names still load: DataFile gives the destination file and UseUnicode=1 gives the
  // encoding "Unicode", 0 gives "ANSI".
  d->LoadFromFile(Fixture("DataFile=/data/old.txt\r\nUseUnicode=1\r\n"), "Unload");
  EXPECT_EQ(d->GetDestFile(), "/data/old.txt");
  EXPECT_EQ(d->FDestFileOptions->FEncoding, "Unicode");
  d->LoadFromFile(Fixture("DataFile=/data/old.txt\r\nUseUnicode=0\r\n"), "Unload");
  EXPECT_EQ(d->FDestFileOptions->FEncoding, "ANSI");

  TFolderContainOptions folder("Txt");
  folder.LoadFromFile(Fixture("DataFolder=/data/out\r\nUseUnicode=1\r\n"), "Unload");
  EXPECT_EQ(folder.FFolderOptions->FDestFolder, "/data/out");
  EXPECT_EQ(folder.FFolderOptions->FEncoding, "Unicode");
  // A UseUnicode value that is not a boolean throws EConvertError.
  EXPECT_THROW(folder.LoadFromFile(Fixture("UseUnicode=maybe\r\n"), "Unload"), EConvertError);
}

TEST_F(DestModels, FolderContainerRoundTripAndItemDestination) {
  const std::string file = kxtest::NewTempDir() + "/f.uls";
  auto saved = FFactory->NewDestSetContainOptions<TFolderContainOptions>("Txt");
  saved->FFolderOptions->FDestFolder = "/data/F";
  saved->FFolderOptions->FEncoding = "UTF-8 + BOM";
  auto* txt = dynamic_cast<TTxtExportOptions*>(saved->FExportOptions.get());
  ASSERT_NE(txt, nullptr);
  txt->FDelimiter = "TAB";
  txt->FHeader = true;
  saved->SaveToFile(file, "Unload");
  const std::string text = kxtest::ReadFile(file);
  // Folder, encoding and then the export settings, in that order.
  EXPECT_LT(text.find("\r\nDestFolder="), text.find("\r\nEncoding="));
  EXPECT_LT(text.find("\r\nEncoding="), text.find("\r\nDestDelimiter="));

  TFolderContainOptions loaded("Txt");
  loaded.LoadFromFile(file, "Unload");
  EXPECT_TRUE(loaded.SameAs(saved.get()));
  // The folder container describes itself by its folder.
  EXPECT_EQ(loaded.GetContainDescription(), "/data/F");
  loaded.FFolderOptions->FEncoding = "ANSI";
  EXPECT_FALSE(loaded.SameAs(saved.get()));

  auto dest = NewDest();
  // The item's file lands in the container's folder as a .txt file with no path separators left in
  // its name: a/b\c becomes a_b_c.txt.
  saved->ConfigItemDest(dest.get(), {"a/b\\c", "a_b"});
  EXPECT_EQ(dest->GetDestFile(), "/data/F/a_b_c.txt");
  EXPECT_EQ(dest->FDestFileOptions->FEncoding, "UTF-8 + BOM");
  // The item takes a copy of the container's export settings that compares equal.
  EXPECT_TRUE(dest->FExportOptions->SameAs(saved->FExportOptions.get()));

  // The derived destination hands file, encoding and settings to its writer.
  dest->AddItem({"a", "", "", false});
  // PrepareConvert creates the writer from the derived destination; FreeDataWriter below releases
  // it and leaves null.
  dest->PrepareConvert();
  auto* writer = dynamic_cast<TFileWriter*>(dest->GetDataWriter());
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->GetFileName(), "/data/F/a_b_c.txt");
  EXPECT_EQ(writer->GetEncoding(), "UTF-8 + BOM");
  EXPECT_EQ(dest->GetDestDescription().rfind("File: /data/F/a_b_c.txt ", 0), 0u);
  dest->FreeDataWriter();
  EXPECT_EQ(dest->GetDataWriter(), nullptr);

  // Only file destinations can be derived.
  EXPECT_THROW(saved->ConfigItemDest(nullptr, {"t", "t"}), EInvalidCast);
}

}  // namespace
