// The Excel option models: their session-file keys, defaults and older key
// names, the writer they configure, and the per-table destination of a
// tables-to-files export.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/UDestFileOptions.h"
#include "engine/UFileDestOptions.h"
#include "excel/UDirectExcelWriter.h"
#include "excel/UExcelExportOptions.h"
#include "excel/UExcelFolderContainOptions.h"
#include "foundation/URttiUtil.h"
#include "tests/engine/models/ModelsTestFactory.h"
#include "tests/support/TestEnv.h"

namespace {

// Registers the Excel format's destination parts on top of the model factory's, so a destination
// made for "Excel" is a TFileDestOptions whose export options are TExcelExportOptions and whose
// set container is TExcelFolderContainOptions.
class TExcelTestFactory : public TModelsTestFactory {
public:
  void RegisterPartClasses() override {
    TModelsTestFactory::RegisterPartClasses();
    RegisterDestClass("Excel", "DestOptions", "FileDestOptions");
    RegisterDestClass("Excel", "FileExportOptions", "ExcelExportOptions");
    RegisterDestClass("Excel", "DestSetContainOptions", "ExcelFolderContainOptions");
  }
};

// Writes a one-section session file under a new temporary folder, so fixtures never overwrite each
// other; the body must end each of its lines with "\r\n" itself.
std::string Fixture(const std::string& body) {
  const std::string file = kxtest::NewTempDir() + "/s.uld";
  kxtest::WriteFile(file, "[Unload]\r\n" + body);
  return file;
}

}  // namespace

TEST(ExcelOptions, CreatedByQualifiedName) {
  // The qualified name is the unit, that is the class name with "U" for its leading "T", then "."
  // and the class name: "TExcelExportOptions" must be created from
  // "UExcelExportOptions.TExcelExportOptions", as the check below rebuilds it.
  for (const char* name :
       {"UExcelExportOptions.TExcelExportOptions", "UExcelFolderContainOptions.TExcelFolderContainOptions",
        "UDirectExcelWriter.TDirectExcelWriter"}) {
    std::unique_ptr<TObject> made(TRttiUtil::CreateObject(name));
    ASSERT_NE(made, nullptr) << name;
    EXPECT_EQ(std::string("U") + made->ClassName().substr(1) + "." + made->ClassName(), name);
  }
}

TEST(ExcelOptions, ExportOptionsKeysAndDefaults) {
  const std::string file = kxtest::NewTempDir() + "/e.uld";
  TExcelExportOptions saved;
  saved.FSheetName = "Orders";
  saved.FSaveType = "Replace";
  saved.FRecordLimit = 1000;
  saved.FReplaceExistFile = true;
  saved.SaveToFile(file, "Unload");
  const std::string text = kxtest::ReadFile(file);
  // Searching for the line with its "\r\n" keeps "SheetName=Orders" from matching a longer value;
  // the comparisons that follow fix the order the keys are saved in.
  const auto at = [&](const std::string& line) { return text.find(line + "\r\n"); };
  ASSERT_NE(at("SheetName=Orders"), std::string::npos) << text;
  EXPECT_LT(at("SheetName=Orders"), at("SaveType=Replace"));
  EXPECT_LT(at("SaveType=Replace"), at("RecordLimit=1000"));
  // A true flag is saved as -1.
  EXPECT_LT(at("RecordLimit=1000"), at("ReplaceExistFile=-1"));

  TExcelExportOptions loaded;
  loaded.LoadFromFile(file, "Unload");
  EXPECT_TRUE(loaded.SameAs(&saved));
  EXPECT_EQ(loaded.GetSummary(), "Sheet: Orders");

  TExcelExportOptions defaults;
  // A section holding none of the keys gives the defaults: empty sheet name and save type, a limit
  // of 65536 records and no replacing.
  defaults.LoadFromFile(Fixture("Other=1\r\n"), "Unload");
  EXPECT_EQ(defaults.FSheetName, "");
  EXPECT_EQ(defaults.FSaveType, "");
  EXPECT_EQ(defaults.FRecordLimit, 65536);
  EXPECT_FALSE(defaults.FReplaceExistFile);
  EXPECT_FALSE(defaults.SameAs(&saved));

  TExcelExportOptions copy;
  copy.Assign(&saved);
  EXPECT_TRUE(copy.SameAs(&saved));
  copy.FSaveType = "replace";
  EXPECT_FALSE(copy.SameAs(&saved));  // texts compare with case
}

// The backup is only asked for: the previous target and its older backup stay
// as they are until the new workbook is complete, moved or copied alike.
TEST(ExcelOptions, ApplyToWriterLeavesAnExistingTargetInPlace) {
  const std::string dir = kxtest::NewTempDir();
  for (const bool replace : {true, false}) {
    const std::string target = dir + "/t" + std::to_string(replace) + ".xlsx";
    kxtest::WriteFile(target, "old workbook");
    kxtest::WriteFile(target + ".bak", "older backup");
    TExcelExportOptions options;
    options.FSheetName = "S";
    options.FRecordLimit = 10;
    options.FSaveType = "Replace";
    options.FReplaceExistFile = replace;
    options.FDestFile = target;
    // The writer exists only after CreateDataWriter, and it gets its file name directly, not from
    // FDestFile.
    options.CreateDataWriter();
    options.GetExcelWriter()->SetFileName(target);
    // Copies sheet name, record limit and save type to the writer; for either value of
    // ReplaceExistFile neither the target nor its backup may be touched yet.
    options.ApplyToWriter();
    EXPECT_EQ(kxtest::ReadFile(target), "old workbook");
    EXPECT_EQ(kxtest::ReadFile(target + ".bak"), "older backup");
    EXPECT_EQ(options.GetExcelWriter()->GetSheetName(), "S");
    EXPECT_EQ(options.GetExcelWriter()->GetRecordLimit(), 10);
    EXPECT_EQ(options.GetExcelWriter()->GetSaveType(), "Replace");
  }
}

TEST(ExcelOptions, FolderContainerKeysAndOldFolderKey) {
  const std::string file = kxtest::NewTempDir() + "/f.ula";
  TExcelFolderContainOptions saved;
  saved.FDestFolder = "/data/out";
  saved.FFileType = "Xlsx (Excel 2007)";
  saved.FRecordLimit = 500;
  saved.SaveToFile(file, "Unload");
  const std::string text = kxtest::ReadFile(file);
  EXPECT_LT(text.find("DestFolder=/data/out"), text.find("FileType=Xlsx (Excel 2007)"));
  EXPECT_LT(text.find("FileType="), text.find("RecordLimit=500"));
  TExcelFolderContainOptions loaded;
  loaded.LoadFromFile(file, "Unload");
  EXPECT_TRUE(loaded.SameAs(&saved));
  EXPECT_EQ(loaded.GetContainDescription(), "/data/out");

  // The older key DataFolder is read only when DestFolder is missing or empty; a non-empty
  // DestFolder wins, and without RecordLimit the limit is 65536.
  struct Case {
    const char* body;
    const char* folder;
    int limit;
  } cases[] = {
      {"DataFolder=/old\r\n", "/old", 65536},
      {"DataFolder=/old\r\nDestFolder=/new\r\nRecordLimit=7\r\n", "/new", 7},
      {"DestFolder=\r\nDataFolder=/old\r\n", "/old", 65536},
  };
  for (const auto& c : cases) {
    TExcelFolderContainOptions o;
    o.LoadFromFile(Fixture(c.body), "Unload");
    EXPECT_EQ(o.FDestFolder, c.folder) << c.body;
    EXPECT_EQ(o.FRecordLimit, c.limit) << c.body;
  }
}

TEST(ExcelOptions, FolderContainerConfiguresEachTablesWorkbook) {
  auto factory = TConvertSessionObjectFactory::Create<TExcelTestFactory>();
  // The global factory is what the folder options use to build their parts; it is cleared at the
  // end of the test.
  CurrentSessionObjectFactory = factory.get();
  struct Case {
    const char* fileType;
    const char* item;
    const char* file;
  } cases[] = {
      {"Xlsx (Excel 2007)", "customers", "/exp/customers.xlsx"},
      {"Xls (Excel)", "customers", "/exp/customers.xls"},
      {"", "customers", "/exp/customers.xls"},
      {"Csv", "customers", "/exp/customers.xls"},
      {"Xlsx (Excel 2007)", "sales/2020", "/exp/sales_2020.xlsx"},
  };
  // Only "Xlsx (Excel 2007)" gives ".xlsx"; any other file type, empty or "Csv" included, gives
  // ".xls". A "/" in the item becomes "_", so "sales/2020" is written as "/exp/sales_2020.xlsx".
  for (const auto& c : cases) {
    TExcelFolderContainOptions folder;
    folder.FDestFolder = "/exp";
    folder.FFileType = c.fileType;
    folder.FRecordLimit = 1234;
    auto dest = factory->NewDestOptions<TFileDestOptions>("Excel");
    // The pair is the item's name and its sheet name; each destination takes the folder's record
    // limit and always replaces, with save type "Replace".
    folder.ConfigItemDest(dest.get(), {c.item, std::string("Sheet ") + c.item});
    EXPECT_EQ(dest->GetDestFile(), c.file);
    auto* excel = dynamic_cast<TExcelExportOptions*>(dest->FExportOptions.get());
    ASSERT_NE(excel, nullptr);
    EXPECT_EQ(excel->FSheetName, std::string("Sheet ") + c.item);
    EXPECT_TRUE(excel->FReplaceExistFile);
    EXPECT_EQ(excel->FSaveType, "Replace");
    EXPECT_EQ(excel->FRecordLimit, 1234);
  }
  // A destination of another format is refused.
  TExcelFolderContainOptions folder;
  auto txt = factory->NewDestOptions<TFileDestOptions>("Txt");
  // A "Txt" destination's export options are not TExcelExportOptions, so the cast inside
  // ConfigItemDest throws.
  EXPECT_THROW(folder.ConfigItemDest(txt.get(), {"a", "a"}), EInvalidCast);
  CurrentSessionObjectFactory = nullptr;
}
