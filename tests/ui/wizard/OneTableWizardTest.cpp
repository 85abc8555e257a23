// The one-table wizard over a logged-on sandbox, offscreen: its pages and
// steps, what each page proposes when the source changes, the checks of Next,
// a run into a CSV file, the session file it saves and a reopened session
// that starts on its summary page.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "engine/UConvertSession.h"
#include "engine/UDestSetOptions.h"
#include "engine/UFileDestOptions.h"
#include "engine/USourceSetOptions.h"
#include "engine/UTxtExportOptions.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/UStepList.h"
#include "foundation/forms/UStringGrid.h"
#include "foundation/forms/USyntaxEdit.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/ui/wizard/WizardTestSupport.h"
#include "ui/forms/wizard/UConvertDlg.h"
#include "ui/forms/wizard/UFieldMapController.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

using Lines = std::vector<std::string>;

class OneTableWizardTest : public kxtest::WizardDbTest {
protected:
  void SetUp() override {
    WizardDbTest::SetUp();
    if (IsSkipped()) return;
    Exec("create table orders (id int primary key, customer varchar(40), amount decimal(8,2), made date, note text)");
    Exec(
        "insert into orders values (1,'Ann; \"A\"',10.50,'2024-05-01','x'),(2,'Bo',NULL,'2024-05-02',NULL),"
        "(3,'Zoe',0,'2024-05-03','')");
    Exec("create table `a.b:c` (v int)");
  }

  Lines MemoLines(TConvertWizard& w) {
    auto* memo = On<QPlainTextEdit>(w, "memOutput");
    Lines lines;
    for (const QString& line : memo->toPlainText().split('\n')) lines.push_back(line.toStdString());
    return lines;
  }
};

}  // namespace

TEST_F(OneTableWizardTest, ChooseRunSaveAndReopen) {
  const std::string target = FDir + "/orders_out.csv";
  const std::string sessionFile = FDir + "/orders.uld";
  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  ASSERT_EQ(w.Pages().size(), 4u);
  EXPECT_EQ(w.GetStepTitles().Text(),
            "Source=Open Source\r\nTarget=Set Target\r\nSummary=Summary\r\nConvert=Convert Data\r\n");

  Run(w, [&] {
    // Source: the schema of the logon, no table yet.
    EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Source");
    EXPECT_FALSE(On<QPushButton>(w, "btnBack")->isVisible());
    EXPECT_EQ(On<QComboBox>(w, "cbbSourceSchema")->currentText().toStdString(), FSchema);
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(Messages(), Lines{"choice or input table name"});
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "orders");
    auto* sample = On<TStringGrid>(w, "grdData");
    EXPECT_EQ(sample->RowCount(), 4);
    EXPECT_EQ(sample->Cells(2, 0), "customer");
    EXPECT_EQ(sample->Cells(2, 1), "Ann; \"A\"");
    kxtest::Click(Current(w), "btnNext");

    // Target: named after the table, every column mapped, the header ticked.
    EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Target");
    auto* steps = On<TStepList>(w, "wimg1");
    EXPECT_EQ(steps->Current(), 1);
    EXPECT_EQ(steps->StepComment(1), "Set Target");
    auto* file = On<TFileNameEdit>(w, "edtDataFile");
    EXPECT_EQ(file->FileName(), GetMyDocumentsFolder() + "/orders.csv");
    auto* fields = On<TGrid>(w, "grdFields");
    ASSERT_EQ(fields->RowCount(), 5);
    for (int row = 0; row < 5; ++row) {
      EXPECT_TRUE(fields->Checked(0, row));
      EXPECT_EQ(fields->Cell(2, row), fields->Cell(1, row));
      EXPECT_EQ(fields->Cell(4, row), "");  // no null text proposed
    }
    EXPECT_EQ(fields->Cell(3, 3), "yyyy-mm-dd");  // the date column's format
    EXPECT_EQ(fields->Cell(3, 0), "");
    EXPECT_TRUE(On<QCheckBox>(w, "chkHeader")->isChecked());
    EXPECT_EQ(On<QComboBox>(w, "cbbDelimiter")->currentText().toStdString(), ",");
    kxtest::TypeInto(On<QComboBox>(w, "cbbDelimiter"), ";");
    kxtest::Choose(On<QComboBox>(w, "cbbQuote"), "\"");
    kxtest::Choose(On<QComboBox>(w, "cbbEncoding"), "UTF-8");
    // A folder that is not there is refused with the system's reason.
    kxtest::TypeInto(file, FDir + "/missing/x.csv");
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(Messages(), Lines{"Can not create data file \"" + FDir + "/missing/x.csv\" : No such file or directory"});
    EXPECT_FALSE(kxtest::FileExists(FDir + "/missing"));
    kxtest::TypeInto(file, target);
    fields->SetChecked(0, 4, false);  // no note
    kxtest::Click(Current(w), "btnNext");

    // Summary: the description, today's log file.
    EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Summary");
    EXPECT_EQ(On<QPlainTextEdit>(w, "memSummary")->toPlainText().toStdString(),
              "From : " + w.GetSession()->GetSourceSetOptions()->GetSetDescription(0) + "\nTo : File: " + target + " ");
    EXPECT_EQ(On<TFileNameEdit>(w, "edtLogFile")->FileName(),
              GetAppDataSubFolder("Kestrix") + FormatDateTime("yyyymmdd", Now()) + ".log");
    EXPECT_FALSE(On<QWidget>(w, "edtConvertRows")->isVisible());
    kxtest::Click(Current(w), "btnNext");

    // Convert: the run is over when the click returns.
    EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Convert");
    const Lines memo = MemoLines(w);
    ASSERT_GE(memo.size(), 4u);
    EXPECT_EQ(memo.front(), "Converting...");
    EXPECT_NE(std::find(memo.begin(), memo.end(), "Total Convert Records: 3"), memo.end());
    EXPECT_EQ(memo.back(), "End Convert");
    EXPECT_EQ(On<QLabel>(w, "lblPercent")->text().toStdString(), "100 %");
    EXPECT_FALSE(On<QPushButton>(w, "btnStop")->isEnabled());
    for (const char* name : {"btnBack", "btnClose", "btnSaveConfig", "btnView"})
      EXPECT_TRUE(On<QPushButton>(w, name)->isEnabled()) << name;
    FPrompts.AnswerFile(sessionFile);
    kxtest::Click(Current(w), "btnSaveConfig");
    kxtest::Click(Current(w), "btnView");
    kxtest::Click(Current(w), "btnClose");  // saved and unchanged: no question
  });
  EXPECT_EQ(Messages(), Lines{});
  EXPECT_EQ(kxtest::ReadFile(target),
            "\"id\";\"customer\";\"amount\";\"made\"\r\n\"1\";\"Ann; \"\"A\"\"\";\"10.50\";\"2024-05-01\"\r\n"
            "\"2\";\"Bo\";\"\";\"2024-05-02\"\r\n\"3\";\"Zoe\";\"0.00\";\"2024-05-03\"\r\n");
  EXPECT_EQ(FPrompts.LogOf("Modal: "), (Lines{"Modal: WizardHost", "Modal: FileViewerForm"}));

  // The page values are the session file's keys.
  TIniFile ini(sessionFile);
  const std::pair<const char*, std::string> keys[] = {
      {"ConvertType", "TableToSelectFile"},
      {"DestType", "Csv"},
      {"SourceSchema", FSchema},
      {"SourceTable", "orders"},
      {"Columns", "1|2|3|4"},
      {"DestFile", target},
      {"Encoding", "UTF-8"},
      {"DestDelimiter", ";"},
      {"DestQuotedBy", "\""},
      {"DestHeader", "-1"},
      {"ErrorsToAllow", "50"},
      {"LoadRowsType", "All"},
      {"Fields", "id###|customer###|amount###|made##yyyy-mm-dd#"},
  };
  for (const auto& [key, value] : keys) EXPECT_EQ(ini.ReadString("Unload", key, "?"), value) << key;

  // Reopened, the session starts on its summary page; Back shows its target.
  auto again = NewWizard("TableToSelectFile", "Csv");
  Run(
      *again,
      [&] {
        TConvertWizard& r = *again;
        EXPECT_EQ(Current(r), static_cast<QWidget*>(r.GetSummaryPage()));
        EXPECT_NE(On<QPlainTextEdit>(r, "memSummary")->toPlainText().toStdString().find(target), std::string::npos);
        kxtest::Click(Current(r), "btnBack");
        EXPECT_EQ(On<TFileNameEdit>(r, "edtDataFile")->FileName(), target);
        EXPECT_EQ(On<QComboBox>(r, "cbbDelimiter")->currentText().toStdString(), ";");
        EXPECT_EQ(On<QComboBox>(r, "cbbEncoding")->currentText().toStdString(), "UTF-8");
        auto* fields = On<TGrid>(r, "grdFields");
        ASSERT_EQ(fields->RowCount(), 5);
        EXPECT_FALSE(fields->Checked(0, 4));
        EXPECT_EQ(fields->Cell(3, 3), "yyyy-mm-dd");
        kxtest::Click(Current(r), "btnBack");
        EXPECT_EQ(On<QComboBox>(r, "cbbSourceTable")->currentText().toStdString(), "orders");
        kxtest::Click(Current(r), "btnCancel");
      },
      sessionFile);
  EXPECT_EQ(Messages(), Lines{});
}

// A table whose name starts with a blank, beside one without it, chosen from
// the list: its sample, its run and the saved session are that table's.
TEST_F(OneTableWizardTest, ATableWhoseNameStartsWithABlankIsTheTableChosen) {
  Exec("create table c (v varchar(30))");
  Exec("insert into c values ('plain')");
  Exec("create table ` c` (v varchar(30))");
  Exec("insert into ` c` values ('leading-blank-table')");
  const std::string target = FDir + "/blank.csv";
  const std::string sessionFile = FDir + "/blank.uld";
  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), " c");
    EXPECT_EQ(On<TStringGrid>(w, "grdData")->Cells(1, 1), "leading-blank-table");
    kxtest::Click(Current(w), "btnNext");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
    kxtest::Click(Current(w), "btnNext");
    kxtest::Click(Current(w), "btnNext");  // the run
    FPrompts.AnswerFile(sessionFile);
    kxtest::Click(Current(w), "btnSaveConfig");
    kxtest::Click(Current(w), "btnClose");
  });
  EXPECT_EQ(Messages(), Lines{});
  EXPECT_EQ(kxtest::ReadFile(target), "\"v\"\r\n\"leading-blank-table\"\r\n");
  EXPECT_NE(kxtest::ReadFile(sessionFile).find("\r\nSourceTable=\" c\"\r\n"), std::string::npos);
}

// The summary page's rows and log file: a part of the rows after skipped
// ones is exported; a log file that cannot be made is refused with the
// system's reason and the box is emptied, and nothing is made in its place.
TEST_F(OneTableWizardTest, SummaryPageTakesPartOfTheRowsAndRefusesABadLogFile) {
  const std::string target = FDir + "/part.csv";
  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "orders");
    kxtest::Click(Current(w), "btnNext");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
    kxtest::Choose(On<QComboBox>(w, "cbbQuote"), "None");
    kxtest::Click(Current(w), "btnNext");

    kxtest::Choose(On<QComboBox>(w, "cbbConvertRows"), "Part");
    auto* rows = On<QSpinBox>(w, "edtConvertRows");
    ASSERT_TRUE(rows->isVisible());
    rows->setValue(1);
    On<QSpinBox>(w, "edtSkipRows")->setValue(1);
    const std::string badLog = FDir + "/missing/run.log";
    On<TFileNameEdit>(w, "edtLogFile")->SetFileName(badLog);
    EXPECT_EQ(Messages(), Lines{"Can not create log file \"" + badLog +
                                "\": No such file or directory, please select another file."});
    EXPECT_EQ(On<TFileNameEdit>(w, "edtLogFile")->FileName(), "");
    kxtest::Click(Current(w), "btnNext");
    FPrompts.MessageAnswer = mrNo;
    kxtest::Click(Current(w), "btnClose");
  });
  EXPECT_EQ(kxtest::ReadFile(target), "id,customer,amount,made,note\r\n2,Bo,,2024-05-02,\r\n");
  EXPECT_FALSE(kxtest::FileExists(FDir + "/missing"));
}

TEST_F(OneTableWizardTest, ShowViewsListsTheViewsAfterTheTables) {
  Exec("create view v_orders as select id, amount from orders");
  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  Lines without, with;
  Run(w, [&] {
    auto items = [&] {
      Lines names;
      auto* tables = On<QComboBox>(w, "cbbSourceTable");
      for (int i = 0; i < tables->count(); ++i) names.push_back(tables->itemText(i).toStdString());
      return names;
    };
    without = items();
    On<QCheckBox>(w, "chkShowViews")->click();
    with = items();
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "v_orders");
    EXPECT_EQ(On<QComboBox>(w, "cbbSourceTable")->currentText().toStdString(), "v_orders");
    FPrompts.MessageAnswer = mrNo;
    kxtest::Click(Current(w), "btnCancel");
  });
  EXPECT_EQ(without, (Lines{"a.b:c", "orders"}));
  EXPECT_EQ(with, (Lines{"a.b:c", "orders", "v_orders"}));
}

// A session file opened, run and closed as it came asks nothing, though its
// pages show it in their own terms (the columns it leaves to the table
// listed one by one); the run exports as the file says (numbers unquoted,
// which the CSV page has no box for). A value changed on a page asks.
TEST_F(OneTableWizardTest, AnOpenedSessionRunAsItCameClosesWithoutAsking) {
  Exec("create table parts (id int primary key, qty int)");
  Exec("insert into parts values (1, 5), (2, 7)");
  struct TCase {
    const char* Kind;
    const char* Convert;
    const char* Dest;
    std::string Keys;
    std::string Output;
  };
  const std::string common =
      "Encoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\"\nDestQuotedNumber=0\nDestHeader=-1\nDestTrailing=0\n"
      "DestReplaceCRLF=0\nLoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=50\nLogFile=\n";
  const TCase cases[] = {
      {"uld", "TableToSelectFile", "Csv",
       "SourceType=Table\nDestType=Csv\nSourceSchema=" + FSchema + "\nSourceTable=parts\nDestFile=" + FDir +
           "/parts.csv\n",
       FDir + "/parts.csv"},
      {"ula", "TableSetToSelectFileSet", "CsvSet",
       "SourceType=TableSet\nDestType=CsvSet\nSourceSchema=" + FSchema +
           "\nSelectedItems=parts,orders\nDestFolder=" + FDir + "/set\nFileType=csv\n",
       FDir + "/set/parts.csv"},
  };
  std::filesystem::create_directories(FDir + "/set");
  for (const TCase& c : cases) {
    for (const bool change : {false, true}) {
      SCOPED_TRACE(std::string(c.Kind) + (change ? ", a value changed" : ", as it came"));
      const std::string sessionFile = FDir + "/s." + c.Kind;
      kxtest::WriteFile(sessionFile,
                        std::string("[Unload]\nConvertType=") + c.Convert + "\nSourceStoreType=\n" + c.Keys + common);
      auto wizard = NewWizard(c.Convert, c.Dest);
      TConvertWizard& w = *wizard;
      Messages();
      Run(
          w,
          [&] {
            if (change) {
              kxtest::Click(Current(w), "btnBack");  // the target page (the map page for many tables)
              if (!Current(w)->findChild<QComboBox*>("cbbEncoding")) kxtest::Click(Current(w), "btnBack");
              kxtest::Choose(On<QComboBox>(w, "cbbEncoding"), "UTF-8 + BOM");
              for (QWidget* page = Current(w); page != w.GetSummaryPage(); page = Current(w))
                kxtest::Click(page, "btnNext");
            }
            kxtest::Click(Current(w), "btnNext");  // summary: the run
            FPrompts.MessageAnswer = mrNo;
            kxtest::Click(Current(w), "btnClose");
          },
          sessionFile);
      EXPECT_FALSE(w.Host()->isVisible());
      EXPECT_EQ(Messages(), change ? Lines{"Save changed session now?\r\n" + sessionFile} : Lines{});
      EXPECT_EQ(kxtest::ReadFile(c.Output),
                std::string(change ? "\xEF\xBB\xBF" : "") + "\"id\",\"qty\"\r\n1,5\r\n2,7\r\n");
    }
  }
}

using kxtest::FilesUnder;

// An opened session taken back to its source page and forward again, nothing
// changed, runs as it came: its own target, its header setting, its columns;
// no other file is written and Close asks nothing. Its source is the one
// the pages were made for, not a new choice.
TEST_F(OneTableWizardTest, AnOpenedSessionKeepsItsTargetThroughBackAndNext) {
  struct TCase {
    const char* Kind;
    std::string Source;
  };
  const TCase cases[] = {
      {"TableToSelectFile", "SourceType=Table\nSourceTable=orders\n"},
      {"QueryToSelectFile", "SourceType=Query\nSql=select id, customer, amount from orders order by id\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    const std::string target = FDir + "/custom_name.csv";
    const std::string sessionFile = FDir + "/custom.uld";
    std::filesystem::remove(target);
    // Columns 1 and 3 (id, amount), no header line.
    kxtest::WriteFile(sessionFile, std::string("[Unload]\nConvertType=") + c.Kind + "\nSourceStoreType=\n" + c.Source +
                                       "DestType=Csv\nSourceSchema=" + FSchema + "\nColumns=1|3\nDestFile=" + target +
                                       "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\nDestHeader=0\n"
                                       "LoadRowsType=All\nErrorsToAllow=50\nLogFile=\n");
    const std::vector<std::string> documents = FilesUnder(GetMyDocumentsFolder());
    auto wizard = NewWizard(c.Kind, "Csv");
    TConvertWizard& w = *wizard;
    Messages();
    std::string shownTarget;
    bool shownHeader = true;
    Run(
        w,
        [&] {
          kxtest::Click(Current(w), "btnBack");
          kxtest::Click(Current(w), "btnBack");
          EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Source");
          kxtest::Click(Current(w), "btnNext");
          EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Target");
          shownTarget = On<TFileNameEdit>(w, "edtDataFile")->FileName();
          shownHeader = On<QCheckBox>(w, "chkHeader")->isChecked();
          kxtest::Click(Current(w), "btnNext");
          kxtest::Click(Current(w), "btnNext");  // summary: the run
          EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Convert");
          FPrompts.MessageAnswer = mrNo;
          kxtest::Click(Current(w), "btnClose");
        },
        sessionFile);
    EXPECT_FALSE(w.Host()->isVisible());
    EXPECT_EQ(Messages(), Lines{});
    EXPECT_EQ(shownTarget, target);
    EXPECT_FALSE(shownHeader);
    EXPECT_EQ(kxtest::ReadFile(target), "1,10.50\r\n2,\r\n3,0.00\r\n");
    EXPECT_EQ(FilesUnder(FDir), (Lines{sessionFile, target}));
    EXPECT_EQ(FilesUnder(GetMyDocumentsFolder()), documents);
  }
}

// Another table or query chosen on the source page of an opened session is a
// new source: the target page proposes its file, the header and every column,
// and the run writes them.
TEST_F(OneTableWizardTest, AnotherSourceInAnOpenedSessionProposesItsTarget) {
  Exec("create table parts (id int primary key, qty int)");
  Exec("insert into parts values (7, 3)");
  struct TCase {
    const char* Kind;
    std::string Source;
    std::function<void(TConvertWizard&)> Choose;
    std::string Proposed;
    int Columns;
  };
  const TCase cases[] = {
      {"TableToSelectFile", "SourceType=Table\nSourceTable=orders\n",
       [this](TConvertWizard& w) { kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "parts"); }, "parts.csv", 2},
      {"QueryToSelectFile", "SourceType=Query\nSql=select id, customer, amount from orders order by id\n",
       [this](TConvertWizard& w) { On<TSyntaxEdit>(w, "edtSql")->SetText("select id, qty from parts"); }, "data.csv",
       2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Kind);
    const std::string target = FDir + "/custom_name.csv";
    const std::string sessionFile = FDir + "/custom.uld";
    kxtest::WriteFile(sessionFile, std::string("[Unload]\nConvertType=") + c.Kind + "\nSourceStoreType=\n" + c.Source +
                                       "DestType=Csv\nSourceSchema=" + FSchema + "\nColumns=1|3\nDestFile=" + target +
                                       "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\nDestHeader=0\n");
    auto wizard = NewWizard(c.Kind, "Csv");
    TConvertWizard& w = *wizard;
    Messages();
    Run(
        w,
        [&] {
          kxtest::Click(Current(w), "btnBack");
          kxtest::Click(Current(w), "btnBack");
          c.Choose(w);
          kxtest::Click(Current(w), "btnNext");
          EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Target");
          EXPECT_EQ(On<TFileNameEdit>(w, "edtDataFile")->FileName(), FDir + "/" + c.Proposed);
          EXPECT_TRUE(On<QCheckBox>(w, "chkHeader")->isChecked());
          auto* fields = On<TGrid>(w, "grdFields");
          EXPECT_EQ(fields->RowCount(), c.Columns);
          for (int row = 0; row < fields->RowCount(); ++row) EXPECT_TRUE(fields->Checked(0, row)) << row;
          kxtest::Click(Current(w), "btnNext");
          kxtest::Click(Current(w), "btnNext");  // summary: the run
          EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Convert");
          FPrompts.MessageAnswer = mrNo;
          kxtest::Click(Current(w), "btnClose");
        },
        sessionFile);
    // Only the question about the changed session: the run took every column
    // of the new source (the opened session's "Columns" were for the old one).
    const Lines messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Save changed session now?", 0), 0u) << messages[0];
    EXPECT_FALSE(kxtest::FileExists(target));
    EXPECT_EQ(kxtest::ReadFile(FDir + "/" + c.Proposed), "id,qty\r\n7,3\r\n");
    std::filesystem::remove(FDir + "/" + c.Proposed);
  }
}

// A column that an opened session leaves out, ticked again, is exported
// under its source name as in a new export: in the header of a text file and
// in the column list of an SQL script, which then recreates the rows.
TEST_F(OneTableWizardTest, AColumnTickedAgainInAnOpenedSessionTakesItsName) {
  Exec("create table trio (id int primary key, customer varchar(40), amount decimal(8,2))");
  Exec("insert into trio select id, customer, amount from orders");
  struct TCase {
    const char* DestType;
    std::string File, Keys;
  };
  const TCase cases[] = {
      {"Csv", "trio.csv", "DestDelimiter=,\nDestQuotedBy=\nDestHeader=0\n"},
      {"Sql", "trio.sql", "DestDBType=MySQL\nDestTable=trio\nDestMode=Insert\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.DestType);
    const std::string target = FDir + "/" + c.File;
    const std::string sessionFile = FDir + "/trio.uld";
    // Columns 1 and 3 (id, amount).
    kxtest::WriteFile(sessionFile, std::string("[Unload]\nConvertType=TableToSelectFile\nSourceStoreType=\n"
                                               "SourceType=Table\nSourceTable=trio\nDestType=") +
                                       c.DestType + "\nSourceSchema=" + FSchema + "\nColumns=1|3\nDestFile=" + target +
                                       "\nEncoding=UTF-8\n" + c.Keys +
                                       "LoadRowsType=All\nErrorsToAllow=50\nLogFile=\n");
    auto wizard = NewWizard("TableToSelectFile", c.DestType);
    TConvertWizard& w = *wizard;
    Messages();
    std::string shownName;
    Run(
        w,
        [&] {
          kxtest::Click(Current(w), "btnBack");
          EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Target");
          auto* fields = On<TGrid>(w, "grdFields");
          ASSERT_EQ(fields->RowCount(), 3);
          EXPECT_FALSE(fields->Checked(0, 1));
          fields->SetChecked(0, 1, true);
          shownName = fields->Cell(2, 1);
          if (std::string(c.DestType) == "Csv") On<QCheckBox>(w, "chkHeader")->setChecked(true);
          kxtest::Click(Current(w), "btnNext");
          kxtest::Click(Current(w), "btnNext");  // summary: the run
          EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Convert") << Join(Messages(), "\n");
          FPrompts.MessageAnswer = mrNo;
          kxtest::Click(Current(w), "btnClose");
        },
        sessionFile);
    EXPECT_EQ(shownName, "customer");
    if (std::string(c.DestType) == "Csv")
      EXPECT_EQ(kxtest::ReadFile(target), "id,customer,amount\r\n1,Ann; \"A\",10.50\r\n2,Bo,\r\n3,Zoe,0.00\r\n");
    else
      ExpectScriptRecreates("trio", target);
  }
}

// An opened session whose selection names a column its source lacks (by
// number, by name, or by name beside numbers that are there; of a table or
// of a query the server describes) says so with the command line's sentence
// when it opens and again at Next on its summary, and runs and writes nothing:
// neither the target nor the copy of the last run's session, and a query is
// not run. The target page ticks the selected columns that are there; the
// columns the user then takes are what runs, and the session file changes
// only if the user saves it.
TEST_F(OneTableWizardTest, AnOpenedSessionNamingAMissingColumnRunsOnlyWhatTheUserTakes) {
  Exec("create table trio (id int primary key, customer varchar(40), amount decimal(8,2))");
  Exec("insert into trio select id, customer, amount from orders");
  TUniConnection& logon = *SourceDBObjectFactory->GetConnection();
  const std::string marker = "kx_trio_" + FSchema;
  const std::string query = "select id, customer, amount as " + marker + " from trio order by id";
  const std::string table = ", which the table \"trio\" does not have (it has 3 columns).";
  struct TCase {
    const char* Kind;
    std::string Keys;
    std::string Told;
    Lines Shown;
    std::string Output;  // with "customer" ticked too
  };
  const std::string idAndCustomer = "id,customer\r\n1,Ann; \"A\"\r\n2,Bo\r\n3,Zoe\r\n";
  const TCase cases[] = {
      {"TableToSelectFile",
       "SourceType=Table\nSourceTable=trio\nColumns=1|12\n",
       "The session's \"Columns\" names column 12" + table,
       {"id"},
       idAndCustomer},
      {"TableToSelectFile",
       "SourceType=Table\nSourceTable=trio\nSelectedColumnNames=id|nosuch\n",
       "The session's \"SelectedColumnNames\" names the column \"nosuch\"" + table,
       {"id"},
       idAndCustomer},
      {"TableToSelectFile",
       "SourceType=Table\nSourceTable=trio\nColumns=1|3\nSelectedColumnNames=id|nosuch\n",
       "The session's \"SelectedColumnNames\" names the column \"nosuch\"" + table,
       {"id"},
       idAndCustomer},
      {"QueryToSelectFile",
       "SourceType=Query\nSql=" + query + "\nColumns=1|6\n",
       "The session's \"Columns\" names column 6, which the query's result does not have (it has 3 columns).",
       {"id"},
       idAndCustomer},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    const bool isQuery = std::string(c.Kind) == "QueryToSelectFile";
    const std::string target = FDir + "/trio.csv";
    const std::string sessionFile = FDir + (isQuery ? "/trio.ulq" : "/trio.uld");
    const std::string recent = GetAppDataSubFolder("Kestrix") + (isQuery ? "recent.ulq" : "recent.uld");
    std::filesystem::remove(target);
    kxtest::WriteFile(recent, "[Unload]\r\nthe last run's\r\n");
    const std::string session = std::string("[Unload]\nConvertType=") + c.Kind + "\nSourceStoreType=\n" + c.Keys +
                                "DestType=Csv\nSourceSchema=" + FSchema + "\nDestFile=" + target +
                                "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\nDestHeader=-1\n"
                                "LoadRowsType=All\nErrorsToAllow=50\nLogFile=\n";
    kxtest::WriteFile(sessionFile, session);
    const std::string since = kxtest::StartGeneralLog(logon);
    auto wizard = NewWizard(c.Kind, "Csv");
    TConvertWizard& w = *wizard;
    Messages();
    Lines toldAtOpen, toldAtNext, shown, ranBefore;
    std::string pageAfterNext, recentBefore, missingText;
    QLabel* missing = nullptr;
    bool missingAfterNext = true;
    bool targetBefore = true;
    Run(
        w,
        [&] {
          QCoreApplication::processEvents();  // the wizard shows
          toldAtOpen = Messages();
          kxtest::Click(Current(w), "btnNext");
          toldAtNext = Messages();
          pageAfterNext = w.Host()->windowTitle().toStdString();
          targetBefore = kxtest::FileExists(target);
          recentBefore = kxtest::ReadFile(recent);
          ranBefore = kxtest::ExecutedStatements(logon, marker, since);
          kxtest::Click(Current(w), "btnBack");
          auto* fields = On<TGrid>(w, "grdFields");
          for (int row = 0; row < fields->RowCount(); ++row)
            if (fields->Checked(0, row)) shown.push_back(fields->Cell(1, row));
          missing = On<QLabel>(w, "lblMissingColumn");
          missingText = missing->isVisible() ? missing->text().toStdString() : "(hidden)";
          fields->SetChecked(0, 1, true);  // customer
          kxtest::Click(Current(w), "btnNext");
          missingAfterNext = !missing->isHidden();
          kxtest::Click(Current(w), "btnNext");  // summary: the run
          EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Convert");
          FPrompts.MessageAnswer = mrNo;
          kxtest::Click(Current(w), "btnClose");
        },
        sessionFile);
    const std::string told = c.Told + "\r\n" + TConvertWizard::kChooseColumns;
    EXPECT_EQ(toldAtOpen, Lines{told});
    EXPECT_EQ(toldAtNext, Lines{told});
    EXPECT_EQ(pageAfterNext, "Summary");
    EXPECT_FALSE(targetBefore);
    EXPECT_EQ(recentBefore, "[Unload]\r\nthe last run's\r\n");
    EXPECT_EQ(ranBefore, Lines{});
    EXPECT_EQ(shown, c.Shown);
    // Beside the grid, the column it could not tick; gone once the user took the ticks.
    EXPECT_EQ(missingText, c.Told + " " + TFieldMapView::kTicksTaken);
    EXPECT_FALSE(missingAfterNext);
    EXPECT_EQ(Messages(), Lines{"Save changed session now?\r\n" + sessionFile});
    EXPECT_EQ(kxtest::ReadFile(target), c.Output);
    EXPECT_EQ(kxtest::ReadFile(sessionFile), session);
    if (isQuery) {
      EXPECT_EQ(kxtest::ExecutedStatements(logon, marker, since), Lines{query});
    }
  }
}

// A session that selects its columns in another order than the source's,
// opened and taken back to its source page and forward again, nothing
// touched, writes them in its order, under the names it gives them, as the
// command line does; the target page shows each name on its column's row.
TEST_F(OneTableWizardTest, AnOpenedSessionKeepsTheOrderOfItsColumns) {
  const std::string query = "SourceType=Query\nSql=select id, customer, amount from orders order by id\n";
  const std::string table = "SourceType=Table\nSourceTable=orders\n";
  struct TCase {
    const char* Kind;
    std::string Keys;
    Lines Shown;  // the ticked rows: source column = destination column
    std::string Output;
  };
  const std::string amountId = "10.50,1\r\n,2\r\n0.00,3\r\n";
  const TCase cases[] = {
      {"TableToSelectFile",
       table + "Columns=3|1\nFields=AMT###NULL|IDENT###NULL\n",
       {"id=IDENT", "amount=AMT"},
       "AMT,IDENT\r\n" + amountId},
      {"TableToSelectFile",
       table + "SelectedColumnNames=amount|id\n",
       {"id=id", "amount=amount"},
       "amount,id\r\n" + amountId},
      {"QueryToSelectFile", query + "Columns=3|1\n", {"id=id", "amount=amount"}, "amount,id\r\n" + amountId},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    const std::string target = FDir + "/ordered.csv";
    const std::string sessionFile = FDir + "/ordered.ses";
    std::filesystem::remove(target);
    kxtest::WriteFile(sessionFile, std::string("[Unload]\nConvertType=") + c.Kind + "\nSourceStoreType=\n" + c.Keys +
                                       "DestType=Csv\nSourceSchema=" + FSchema + "\nDestFile=" + target +
                                       "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\nDestHeader=-1\n"
                                       "LoadRowsType=All\nErrorsToAllow=50\nLogFile=\n");
    auto wizard = NewWizard(c.Kind, "Csv");
    TConvertWizard& w = *wizard;
    Messages();
    Lines shown;
    Run(
        w,
        [&] {
          kxtest::Click(Current(w), "btnBack");
          kxtest::Click(Current(w), "btnBack");
          EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Source");
          kxtest::Click(Current(w), "btnNext");
          auto* fields = On<TGrid>(w, "grdFields");
          for (int row = 0; row < fields->RowCount(); ++row)
            if (fields->Checked(0, row)) shown.push_back(fields->Cell(1, row) + "=" + fields->Cell(2, row));
          kxtest::Click(Current(w), "btnNext");
          kxtest::Click(Current(w), "btnNext");  // summary: the run
          EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Convert");
          FPrompts.MessageAnswer = mrNo;
          kxtest::Click(Current(w), "btnClose");
        },
        sessionFile);
    Messages();
    EXPECT_EQ(shown, c.Shown);
    EXPECT_EQ(kxtest::ReadFile(target), c.Output);
  }
}

// A session the wizard can not show is told why when it opens, and the
// wizard neither shows nor runs anything: a file of another conversion
// names the menu that opens it; a table session naming a view that its
// table list leaves out says so. The same view with "ShowViews=1" opens.
TEST_F(OneTableWizardTest, ASessionTheWizardCanNotShowIsRefusedWhenItOpens) {
  Exec("create view v_orders as select id, amount from orders");
  const std::string target = FDir + "/never.csv";
  struct TCase {
    const char* Window;
    std::string Keys;
    std::string Told;  // after the file's name, or the whole text
    bool Shown;
  };
  const TCase cases[] = {
      {"TableToSelectFile", "ConvertType=QueryToSelectFile\nSourceType=Query\nSql=select id from orders\n",
       " exports a query (\"ConvertType=QueryToSelectFile\"), not a table: open it with File > Open Session > "
       "Export Query To File Session.",
       false},
      {"QueryToSelectFile", "ConvertType=TableToSelectFile\nSourceType=Table\nSourceTable=orders\n",
       " exports a table (\"ConvertType=TableToSelectFile\"), not a query: open it with File > Open Session > "
       "Export Table To File Session.",
       false},
      {"TableToSelectFile", "ConvertType=TableToSelectFile\nSourceType=Table\nSourceTable=v_orders\n",
       "The session's \"SourceTable\" names \"v_orders\", a view: the table list shows views only when the "
       "session holds \"ShowViews=1\".",
       false},
      {"TableToSelectFile", "ConvertType=TableToSelectFile\nSourceType=Table\nSourceTable=v_orders\nShowViews=1\n", "",
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    const std::string sessionFile = FDir + "/other.ses";
    kxtest::WriteFile(sessionFile, "[Unload]\n" + c.Keys + "DestType=Csv\nSourceSchema=" + FSchema +
                                       "\nDestFile=" + target + "\nEncoding=UTF-8\nLogFile=\n");
    auto wizard = NewWizard(c.Window, "Csv");
    TConvertWizard& w = *wizard;
    Messages();
    std::string table;
    bool shown = false;
    Run(
        w,
        [&] {
          shown = true;
          kxtest::Click(Current(w), "btnBack");
          kxtest::Click(Current(w), "btnBack");
          table = On<QComboBox>(w, "cbbSourceTable")->currentText().toStdString();
          kxtest::Click(Current(w), "btnCancel");
        },
        sessionFile);
    EXPECT_EQ(shown, c.Shown);
    const std::string told = c.Told.empty() || c.Told[0] != ' ' ? c.Told
                                                                : "The session file \"" + sessionFile + "\"" + c.Told;
    EXPECT_EQ(Messages(), c.Told.empty() ? Lines{} : Lines{told});
    EXPECT_EQ(table, c.Shown ? "v_orders" : "");
    EXPECT_FALSE(kxtest::FileExists(target));
  }
}

// The target page of a script proposes a date format only for the date
// column, never for a number or a text that looks like a date, nor for a time;
// a destination name, date format or NullIf text that a session file can
// not keep is refused on the page, saying why, and the page stays.
TEST_F(OneTableWizardTest, TheTargetPageProposesFormatsForDatesOnlyAndRefusesNamesASessionCanNotKeep) {
  Exec("create table looks (id int primary key, ratio float, stamp bigint, code varchar(10), made date, span time)");
  Exec(
      "insert into looks values (1, 0.1, 20240115, '20240115', '2024-01-15', '10:00:00'), "
      "(2, 0.5, 20240116, '20240116', '2024-01-16', '11:30:00')");
  auto wizard = NewWizard("TableToSelectFile", "Sql");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "looks");
    kxtest::Click(Current(w), "btnNext");
    ASSERT_EQ(w.Host()->windowTitle().toStdString(), "Target");
    auto* fields = On<TGrid>(w, "grdFields");
    ASSERT_EQ(fields->RowCount(), 6);
    Lines formats;
    for (int row = 0; row < fields->RowCount(); ++row) formats.push_back(fields->Cell(3, row));
    EXPECT_EQ(formats[0] + formats[1] + formats[2] + formats[3] + formats[5], "") << Join(formats, ",");
    EXPECT_NE(formats[4], "");
    const struct {
      int column;
      std::string text, message;
    } cases[] = {
        {2, "a|b",
         "The destination name \"a|b\" holds \"|\", which a session file can not keep in its \"Fields\": give one "
         "without \"|\"."},
        {4, "N#A",
         "The NullIf text \"N#A\" holds \"#\", which a session file can not keep in its \"Fields\": give one "
         "without \"#\" and \"|\"."},
        {3, "yyyy#mm",
         "The date format \"yyyy#mm\" holds \"#\", which a session file can not keep in its \"Fields\": give one "
         "without \"#\" and \"|\"."},
    };
    for (const auto& c : cases) {
      const std::string before = fields->Cell(c.column, 1);
      fields->SetCell(c.column, 1, c.text);
      kxtest::Click(Current(w), "btnNext");
      EXPECT_EQ(Messages(), Lines{c.message});
      EXPECT_EQ(w.Host()->windowTitle().toStdString(), "Target");
      fields->SetCell(c.column, 1, before);
    }
    FPrompts.MessageAnswer = mrNo;
    kxtest::Click(Current(w), "btnCancel");
  });
}
