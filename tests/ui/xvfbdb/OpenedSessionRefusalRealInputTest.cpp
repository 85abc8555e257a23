// Under a window manager (openbox), with real keys and clicks, the wizard
// says what the command line says before anything is written:
// - a saved session whose "Columns" names a column its table lacks, opened
//   from File > Open Session, shows the command line's sentence as soon as it
//   opens and again at Next on its summary; nothing runs and nothing is
//   written (no target, the copy of the last run's session and the session
//   file as they were) until the user takes columns on the target page
//   (Select All), which then run; the session file changes only if saved;
// - a text file typed as the target on the Excel page shows the reader's
//   message "Can not read file ... as Excel file: ..." on the page, keeps the
//   sheet name, and Next with Replace Existing File off says it and stays.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <functional>
#include <string>
#include <vector>

#include "foundation/UFileUtil.h"
#include "foundation/forms/UPrompts.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/UKestrix.h"
#include "ui/forms/wizard/UConvertWizard.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

constexpr const char* kSchema = "kx_opened_refusal";

using kxtest::PageCaption;
using kxtest::WizardWindow;

template <class T>
T* OnPage(const char* name) {
  TWizardHost* host = WizardWindow();
  return host && host->CurrentPage() ? host->CurrentPage()->findChild<T*>(name) : nullptr;
}

bool MessageShown() { return kxtest::FindTopLevelChild("MessageBox") != nullptr; }

class OpenedSessionRefusalRealInputTest : public kxtest::TLoggedOnProgramTest {
protected:
  void SetUp() override {
    auto c = OpenFreshSchema(kSchema);
    if (!c) return;
    // Ten columns, as a customers table has.
    c->ExecSQL(
        "create table customers (id int primary key, name varchar(20), city varchar(20), zip varchar(8), "
        "phone varchar(20), email varchar(40), since date, vip tinyint, credit decimal(8,2), note varchar(20))");
    c->ExecSQL(
        "insert into customers values (1, 'Ann', 'Oslo', '0150', '555', 'a@x', '2024-05-01', 1, 10.50, 'n'), "
        "(2, 'Bo', 'Rome', '00100', '556', 'b@x', '2024-05-02', 0, 0, '')");
  }

  // Waits for a message box, keeps its text (as the program gave it) and a
  // screenshot, and clicks its button.
  bool Answer(kxtest::TXRig& r, const std::string& label, std::string& text, const std::string& button = "btnOK") {
    if (!r.WaitFor("a message box (" + label + ")", MessageShown)) return false;
    text = r.OnGui([&] { return FPrompts.Asked.empty() ? std::string() : FPrompts.Asked.back(); });
    r.Shot(label);
    r.Click(button);
    return r.WaitFor("the message box closed", [] { return !MessageShown(); });
  }
};

}  // namespace

TEST_F(OpenedSessionRefusalRealInputTest, ASessionNamingAMissingColumnWritesNothingUntilTheUserTakesColumns) {
  const std::string target = FDir + "/customers.csv";
  const std::string sessionFile = FDir + "/customers.uld";
  const std::string session = std::string("[Unload]\nConvertType=TableToSelectFile\nSourceStoreType=\n") +
                              "SourceType=Table\nSourceTable=customers\nDestType=Csv\nSourceSchema=" + kSchema +
                              "\nColumns=1|12\nDestFile=" + target +
                              "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\nDestHeader=-1\n"
                              "LoadRowsType=All\nErrorsToAllow=50\nLogFile=\n";
  kxtest::WriteFile(sessionFile, session);
  const std::string recent = GetAppDataSubFolder("Kestrix") + "recent.uld";
  const std::string lastRun = "[Unload]\r\nSourceTable=another\r\n";
  kxtest::WriteFile(recent, lastRun);

  std::string atOpen, atNext, pageAfterNext, saveAsked, recentBefore, sessionBefore;
  bool targetBefore = true;
  std::vector<std::string> ticked;
  RunProgram([&](kxtest::TXRig& r) {
    if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", sessionFile)) return false;
    if (!Answer(r, "told when opened", atOpen)) return false;
    r.Click("btnNext");
    if (!Answer(r, "told at Next", atNext)) return false;
    pageAfterNext = r.OnGui(PageCaption);
    targetBefore = FileExists(target);
    recentBefore = kxtest::ReadFile(recent);
    sessionBefore = kxtest::ReadFile(sessionFile);
    r.Click("btnBack");
    if (!r.WaitFor("the target page", [] { return PageCaption() == "Target"; })) return false;
    r.Shot("the target page");
    r.Click("btnSelectAll");
    r.Click("btnNext");
    if (!r.WaitFor("the summary page", [] { return PageCaption() == "Summary"; })) return false;
    r.Click("btnNext");  // the run
    if (!r.WaitFor(
            "the run over",
            [] {
              QWidget* close = kxtest::FindTopLevelChild("btnClose");
              return PageCaption() == "Convert" && close && close->isVisible() && close->isEnabled();
            },
            30000))
      return false;
    r.Shot("the run");
    r.Click("btnClose");
    if (!Answer(r, "asked at close", saveAsked, "btnNo")) return false;
    return r.WaitFor("the wizard closed", [] { return WizardWindow() == nullptr; });
  });

  const std::string told =
      "The session's \"Columns\" names column 12, which the table \"customers\" does not have (it "
      "has 10 columns).\r\n" +
      std::string(TConvertWizard::kChooseColumns);
  EXPECT_EQ(atOpen, told);
  EXPECT_EQ(atNext, told);
  EXPECT_EQ(pageAfterNext, "Summary");
  EXPECT_FALSE(targetBefore);
  EXPECT_EQ(recentBefore, lastRun);
  EXPECT_EQ(sessionBefore, session);
  EXPECT_EQ(saveAsked.rfind("Save changed session now?", 0), 0u) << saveAsked;
  // The columns the user took; the session file as it was.
  EXPECT_EQ(kxtest::ReadFile(target),
            "id,name,city,zip,phone,email,since,vip,credit,note\r\n"
            "1,Ann,Oslo,0150,555,a@x,2024-05-01,1,10.50,n\r\n2,Bo,Rome,00100,556,b@x,2024-05-02,0,0.00,\r\n");
  EXPECT_EQ(kxtest::ReadFile(sessionFile), session);
}

TEST_F(OpenedSessionRefusalRealInputTest, ATextFileTypedAsTheWorkbookIsToldOnTheExcelPage) {
  const std::string notABook = FDir + "/notabook.xls";
  kxtest::WriteFile(notABook, "this is not a workbook\n");  // 23 bytes
  const std::string sessionFile = FDir + "/book.uld";
  kxtest::WriteFile(sessionFile, std::string("[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n") +
                                     "DestType=Excel\nSourceStoreType=\nSourceSchema=" + kSchema +
                                     "\nSourceTable=customers\nDestFile=" + FDir +
                                     "/new.xls\nSheetName=customers\nSaveType=Replace\nRecordLimit=65536\n"
                                     "ReplaceExistFile=0\nLoadRowsType=All\n");
  std::string shown, sheet, atNext, pageAfterNext;
  bool replaceOn = true;
  RunProgram([&](kxtest::TXRig& r) {
    if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", sessionFile)) return false;
    r.Click("btnBack");
    if (!r.WaitForWidget("edtDataFile")) return false;
    r.Click("edtDataFile");
    r.Key("ctrl+a");
    r.Type(notABook);
    const auto told = [] {
      auto* label = OnPage<QLabel>("lblReadError");
      return label && label->isVisible() ? label->text().toStdString() : std::string();
    };
    if (!r.WaitFor("the page telling the file is no workbook", [&] { return !told().empty(); })) return false;
    r.Shot("no workbook");
    shown = r.OnGui(told);
    sheet = r.OnGui([] { return OnPage<QComboBox>("cbbSheetName")->currentText().toStdString(); });
    replaceOn = r.OnGui([] { return OnPage<QCheckBox>("chkNewFile")->isChecked(); });
    r.Click("btnNext");
    if (!Answer(r, "told at Next", atNext)) return false;
    pageAfterNext = r.OnGui(PageCaption);
    r.Click("btnCancel");
    r.WaitFor("the wizard closed, or a question", [] { return WizardWindow() == nullptr || MessageShown(); });
    if (r.OnGui(MessageShown)) r.Click("btnNo");
    return r.WaitFor("the wizard closed", [] { return WizardWindow() == nullptr; });
  });

  const std::string prefix = "Can not read file \"" + notABook + "\" as Excel file: ";
  EXPECT_EQ(shown.rfind(prefix, 0), 0u) << shown;
  EXPECT_GT(shown.size(), prefix.size()) << shown;
  EXPECT_EQ(sheet, "customers");
  EXPECT_FALSE(replaceOn);
  EXPECT_EQ(atNext, shown);
  EXPECT_EQ(pageAfterNext, "Target");
  EXPECT_EQ(kxtest::ReadFile(notABook), "this is not a workbook\n");
  EXPECT_EQ(kxtest::FolderEntries(FDir), (std::vector<std::string>{"book.uld", "notabook.xls"}));
}
