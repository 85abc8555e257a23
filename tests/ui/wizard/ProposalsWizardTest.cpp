// What a new export proposes, offscreen over the demo tables: every page with
// an encoding proposes "UTF-8"; a CSV page proposes the double quote, the text
// page keeps "'", and a quote that the text pages remember comes first. The
// demo tables exported by each wizard kind (one table, a query, tables to
// files, similar tables into one file) into CSV, JSON and XML with nothing
// but the target named are read back by Python's csv, json and lxml with
// their texts exact, Japanese and Greek included.
#include <QComboBox>
#include <QPlainTextEdit>

#include "foundation/UFileUtil.h"
#include "foundation/URegUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/USyntaxEdit.h"
#include "tests/ui/wizard/WizardTestSupport.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

const char kChoicesKey[] = "Software\\Quorvell\\Kestrix";

class ProposalsWizardTest : public kxtest::WizardDbTest {
protected:
  void SetUp() override {
    WizardDbTest::SetUp();
    if (IsSkipped()) return;
    LoadDemoTables();
    // Nothing remembered from an earlier text page.
    RegWriteString(kChoicesKey, "Delimiter", "");
    RegWriteString(kChoicesKey, "QuotedBy", "");
  }

  // From the first page of a new wizard of the kind to its target page: the
  // source table, the query, or the ticked tables (all when none are named).
  void ToTargetPage(TConvertWizard& w, const std::string& convertType, const std::vector<std::string>& tables) {
    if (convertType == "TableToSelectFile") {
      kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), tables.at(0));
    } else if (convertType == "QueryToSelectFile") {
      On<TSyntaxEdit>(w, "edtSql")->setText(QString::fromStdString("select * from " + tables.at(0)));
    } else {
      auto* grid = On<TGrid>(w, "grdTableList");
      ASSERT_NE(grid, nullptr);
      for (int r = 0; r < grid->RowCount(); ++r)
        grid->SetChecked(0, r, std::find(tables.begin(), tables.end(), grid->Cell(1, r)) != tables.end());
    }
    kxtest::Click(Current(w), "btnNext");
  }

  std::string Text(TConvertWizard& w, const char* name) {
    auto* combo = On<QComboBox>(w, name);
    return combo ? combo->currentText().toStdString() : "(no " + std::string(name) + ")";
  }

  // `mariadb --batch` of the table into a file; its name.
  std::string BatchFile(const std::string& table) {
    const std::string file = FDir + "/" + table + ".batch";
    kxtest::WriteFile(file, Batch("select * from " + table));
    return file;
  }

  // Python's reader of the format over the file and the tables it holds.
  void ExpectReadBack(const std::string& format, const std::string& file, const std::vector<std::string>& tables) {
    std::string command = "/usr/bin/python3 " KX_READ_EXPORTS_PY " " + format + " '" + file + "'";
    for (const auto& table : tables) command += " '" + BatchFile(table) + "'";
    std::string output;
    EXPECT_EQ(kxtest::RunCommand(command, &output), 0) << output << kxtest::ReadFile(file);
    EXPECT_EQ(output, "");
  }
};

}  // namespace

TEST_F(ProposalsWizardTest, NewPagesProposeUtf8AndCsvPagesTheDoubleQuote) {
  const struct {
    const char* convertType;
    const char* destType;
    const char* quote;  // empty: the page has no quote
  } pages[] = {
      {"TableToSelectFile", "Csv", "\""},         {"TableToSelectFile", "Txt", "'"},
      {"TableToSelectFile", "Tsv", "'"},          {"TableToSelectFile", "Json", ""},
      {"TableToSelectFile", "Xml", ""},           {"TableToSelectFile", "Sql", ""},
      {"TableToSelectFile", "Html", ""},          {"TableSetToSelectFileSet", "CsvSet", "\""},
      {"TableSetToSelectFileSet", "TxtSet", "'"}, {"TableSetToSelectFileSet", "XmlSet", ""},
      {"TableSetToSelectFile", "Csv", "\""},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(std::string(p.convertType) + " " + p.destType);
    RegWriteString(kChoicesKey, "QuotedBy", "");
    auto wizard = NewWizard(p.convertType, p.destType);
    TConvertWizard& w = *wizard;
    Run(w, [&] {
      ToTargetPage(w, p.convertType, {"customers"});
      EXPECT_EQ(Text(w, "cbbEncoding"), "UTF-8");
      if (*p.quote) {
        EXPECT_EQ(Text(w, "cbbQuote"), p.quote);
      }
      kxtest::Click(Current(w), "btnCancel");
    });
    EXPECT_FALSE(w.Host()->isVisible());
  }

  // The quote a text page remembers is proposed by the next CSV page.
  RegWriteString(kChoicesKey, "QuotedBy", "'");
  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    ToTargetPage(w, "TableToSelectFile", {"customers"});
    EXPECT_EQ(Text(w, "cbbQuote"), "'");
    kxtest::Click(Current(w), "btnCancel");
  });
}

TEST_F(ProposalsWizardTest, EachWizardKindExportsTheDemoTablesReadableWithTheProposals) {
  const struct {
    const char* convertType;
    std::vector<std::string> tables;
  } kinds[] = {
      {"TableToSelectFile", {"customers"}},
      {"QueryToSelectFile", {"orders"}},
      {"TableSetToSelectFileSet", {"customers", "order_items", "orders", "products", "sales_2023", "sales_2024"}},
      {"TableSetToSelectFile", {"sales_2023", "sales_2024"}},
  };
  for (const auto& kind : kinds) {
    const bool set = std::string(kind.convertType) == "TableSetToSelectFileSet";
    for (const std::string format : {"csv", "json", "xml"}) {
      SCOPED_TRACE(std::string(kind.convertType) + " " + format);
      const std::string destType = std::string(1, static_cast<char>(format[0] - 'a' + 'A')) + format.substr(1);
      const std::string target = FDir + "/" + kind.convertType + "." + format;
      if (set) {
        ASSERT_TRUE(ForceDirectories(target));
      }
      auto wizard = NewWizard(kind.convertType, set ? destType + "Set" : destType);
      TConvertWizard& w = *wizard;
      Run(w, [&] {
        ToTargetPage(w, kind.convertType, kind.tables);
        if (set)
          kxtest::TypeInto(On<TDirectoryEdit>(w, "edtDataFolder"), target);
        else
          kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
        kxtest::Click(Current(w), "btnNext");
        if (set) kxtest::Click(Current(w), "btnNext");  // the map of the tables
        kxtest::Click(Current(w), "btnNext");           // summary: the run
        const std::string memo = On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString();
        EXPECT_NE(memo.find("End Convert"), std::string::npos) << memo;
        EXPECT_EQ(memo.find("lost characters"), std::string::npos) << memo;
        FPrompts.MessageAnswer = mrNo;  // not saved
        kxtest::Click(Current(w), "btnClose");
      });
      Messages();
      if (set) {
        for (const auto& table : kind.tables) ExpectReadBack(format, target + "/" + table + "." + format, {table});
      } else {
        ExpectReadBack(format, target, kind.tables);
      }
    }
  }
}

// "ANSI" chosen on the page: the run page names each column whose values
// lost characters, with their count.
TEST_F(ProposalsWizardTest, TheRunPageNamesTheColumnsThatLostCharacters) {
  const std::string target = FDir + "/customers.csv";
  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    ToTargetPage(w, "TableToSelectFile", {"customers"});
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
    kxtest::Choose(On<QComboBox>(w, "cbbEncoding"), "ANSI");
    kxtest::Click(Current(w), "btnNext");
    kxtest::Click(Current(w), "btnNext");  // summary: the run
    const std::string memo = On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString();
    for (const std::string& lost :
         {std::string("2 values of the column \"name\""), std::string("1 value of the column \"notes\"")})
      EXPECT_NE(memo.find(lost + " lost characters that the encoding \"ANSI\" cannot hold (written as \"?\") in \"" +
                          target + "\"."),
                std::string::npos)
          << memo;
    FPrompts.MessageAnswer = mrNo;
    kxtest::Click(Current(w), "btnClose");
  });
  Messages();
  EXPECT_TRUE(FileExists(target));
}
