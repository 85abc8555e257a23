// Saved sessions opened from File > Open Session under a window manager
// (openbox), with real clicks: taken back to their source page and forward
// again, nothing changed, a table session and a query session each run as
// they came (their own target, no header line, only their columns), write
// no other file, and Close asks nothing. Another table chosen on the source
// page of an opened session is a new source: the target page proposes its
// file and every column.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "engine/forms/UWizardDlg.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/UPrompts.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/forms/UiTestApp.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/UKestrix.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

constexpr const char* kSchema = "kx_opened_back_next";

using kxtest::PageCaption;
using kxtest::WizardWindow;

// A saved CSV session of the source: columns 1 and 3 only, no header line.
std::string SessionFile(const std::string& dir, const std::string& name, const std::string& convertType,
                        const std::string& source, const std::string& target) {
  const std::string file = dir + "/" + name;
  kxtest::WriteFile(file, "[Unload]\nConvertType=" + convertType + "\nSourceStoreType=\n" + source +
                              "DestType=Csv\nSourceSchema=" + kSchema + "\nColumns=1|3\nDestFile=" + target +
                              "\nEncoding=UTF-8\nDestDelimiter=,\nDestQuotedBy=\nDestHeader=0\nLoadRowsType=All\n"
                              "ErrorsToAllow=50\nLogFile=\n");
  return file;
}

// What the target page shows: the file, the header box, the ticked columns.
std::string TargetPageShows() {
  TWizardDlg* page = WizardWindow()->CurrentPage();
  auto* file = page->findChild<TFileNameEdit*>("edtDataFile");
  auto* header = page->findChild<QCheckBox*>("chkHeader");
  auto* fields = page->findChild<TGrid*>("grdFields");
  if (!file || !header || !fields) return "(not the target page)";
  std::string shown = file->FileName() + (header->isChecked() ? " header" : " no header");
  for (int row = 0; row < fields->RowCount(); ++row)
    if (fields->Checked(0, row)) shown += " " + fields->Cell(1, row);
  return shown;
}

using kxtest::FilesUnder;

// The windowed program with two saved sessions of the schema's items (a
// table session and a query session, each a target of its own, columns 1 and
// 3, no header line); the user logs on, the steps follow, then File > Exit.
class OpenedSessionBackAndNextRealInputTest : public kxtest::TLoggedOnProgramTest {
protected:
  void SetUp() override {
    auto c = OpenFreshSchema(kSchema);
    if (!c) return;
    c->ExecSQL("create table items (id int primary key, name varchar(20), qty int)");
    c->ExecSQL("insert into items values (1, 'one', 10), (2, 'two', 20)");
    c->ExecSQL("create table parts (code int primary key, weight int)");
    FTableTarget = FDir + "/custom_name.csv";
    FQueryTarget = FDir + "/slow.csv";
    FTableSession = SessionFile(FDir, "items.uld", "TableToSelectFile", "SourceType=Table\nSourceTable=items\n",
                                FTableTarget);
    FQuerySession = SessionFile(FDir, "items.ulq", "QueryToSelectFile",
                                "SourceType=Query\nSql=select id, name, qty from items order by id\n", FQueryTarget);
    FDocuments = FilesUnder(GetMyDocumentsFolder());
  }

  // Opens the session from the File menu, then Back twice to its source page.
  bool OpenAndGoBackToTheSource(kxtest::TXRig& r, const std::string& menuItem, const std::string& session,
                                const std::string& label) {
    if (!kxtest::OpenSessionFromMenu(r, menuItem, session)) return false;
    r.Shot(label + ": opened");
    r.Click("btnBack");
    if (!r.WaitFor("the target page", [] { return PageCaption() == "Target"; })) return false;
    r.Click("btnBack");
    if (!r.WaitFor("the source page", [] { return PageCaption() == "Source"; })) return false;
    r.Shot(label + ": source page");
    return true;
  }

  // Closes the wizard; a question, when one comes, is answered No.
  bool CloseWizard(kxtest::TXRig& r, const std::string& button) {
    r.Click(button);
    r.WaitFor("the wizard closed, or a question",
              [] { return WizardWindow() == nullptr || kxtest::FindTopLevelChild("MessageBox") != nullptr; });
    if (r.OnGui([] { return kxtest::FindTopLevelChild("MessageBox") != nullptr; })) {
      r.Shot("asked at close");
      r.Click("btnNo");
    }
    return r.WaitFor("the wizard closed", [] { return WizardWindow() == nullptr; });
  }

  std::string FTableTarget, FQueryTarget, FTableSession, FQuerySession;
  std::vector<std::string> FDocuments;
};

}  // namespace

TEST_F(OpenedSessionBackAndNextRealInputTest, BackAndNextRunTheOpenedSessionAsItCame) {
  struct TSeen {
    std::string Target;
    std::vector<std::string> Asked{"?"};
  };
  TSeen table, query;
  RunProgram([&](kxtest::TXRig& r) {
    // Back, Back, Next, Next, Next (the run); then Close.
    auto backAndNext = [&](const std::string& menuItem, const std::string& session, TSeen& seen,
                           const std::string& label) {
      if (!OpenAndGoBackToTheSource(r, menuItem, session, label)) return false;
      r.Click("btnNext");
      if (!r.WaitFor("the target page", [] { return PageCaption() == "Target"; })) return false;
      seen.Target = r.OnGui(TargetPageShows);
      r.Shot(label + ": target page");
      r.Click("btnNext");
      if (!r.WaitFor("the summary page", [] { return PageCaption() == "Summary"; })) return false;
      r.Click("btnNext");  // the run
      r.WaitFor(
          "the run over",
          [] {
            QWidget* close = kxtest::FindTopLevelChild("btnClose");
            return PageCaption() == "Convert" && close && close->isVisible() && close->isEnabled();
          },
          30000);
      r.Shot(label + ": run");
      const size_t before = r.OnGui([&] { return FPrompts.Asked.size(); });
      if (!CloseWizard(r, "btnClose")) return false;
      seen.Asked = r.OnGui([&] {
        return std::vector<std::string>(FPrompts.Asked.begin() + static_cast<long>(before), FPrompts.Asked.end());
      });
      return true;
    };
    return backAndNext("Export Table To File Session", FTableSession, table, "table") &&
           backAndNext("Export Query To File Session", FQuerySession, query, "query");
  });

  EXPECT_EQ(table.Target, FTableTarget + " no header id qty");
  EXPECT_EQ(table.Asked, std::vector<std::string>{});
  EXPECT_EQ(kxtest::ReadFile(FTableTarget), "1,10\r\n2,20\r\n");
  EXPECT_EQ(query.Target, FQueryTarget + " no header id qty");
  EXPECT_EQ(query.Asked, std::vector<std::string>{});
  EXPECT_EQ(kxtest::ReadFile(FQueryTarget), "1,10\r\n2,20\r\n");
  // No other file: beside the sessions only their targets, nothing new in
  // the documents folder.
  EXPECT_EQ(kxtest::FolderEntries(FDir),
            (std::vector<std::string>{"custom_name.csv", "items.uld", "items.ulq", "slow.csv"}));
  EXPECT_EQ(FilesUnder(GetMyDocumentsFolder()), FDocuments);
}

TEST_F(OpenedSessionBackAndNextRealInputTest, AnotherTableChosenProposesItsOwnTarget) {
  std::string proposed;
  RunProgram([&](kxtest::TXRig& r) {
    if (!OpenAndGoBackToTheSource(r, "Export Table To File Session", FTableSession, "table")) return false;
    r.Click("cbbSourceTable");
    if (!r.WaitFor("the table list open", [] { return QApplication::activePopupWidget() != nullptr; })) return false;
    r.Type("parts");
    r.Key("Return");
    r.Shot("another table chosen");
    r.Click("btnNext");
    if (!r.WaitFor("the target page", [] { return PageCaption() == "Target"; })) return false;
    proposed = r.OnGui(TargetPageShows);
    r.Shot("another table's target");
    return CloseWizard(r, "btnCancel");
  });
  // The page's own name for the table (its extension the page's), the header
  // and every column.
  const std::string tail = " header code weight";
  EXPECT_TRUE(proposed.rfind(FDir + "/parts.", 0) == 0 && proposed.size() > tail.size() &&
              proposed.compare(proposed.size() - tail.size(), tail.size(), tail) == 0)
      << proposed;
  EXPECT_EQ(FPrompts.Asked, std::vector<std::string>{});
  EXPECT_EQ(kxtest::FolderEntries(FDir), (std::vector<std::string>{"items.uld", "items.ulq"}));
}
