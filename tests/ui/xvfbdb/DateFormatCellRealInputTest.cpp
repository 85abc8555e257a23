// The column map's date-format cell with real clicks and keys under Xvfb
// with a window manager: on the CSV, JSON and SQL (PostgreSQL) pages a
// format typed that is the start of a longer one in the cell's list, then
// Return, stays exactly as typed; the run and the session saved from the run
// page take that text, never the longer one.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/forms/UWizardDlg.h"
#include "foundation/forms/UGrid.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "tests/platform/db/DbTestSupport.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/xvfbdb/XvfbDbSupport.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

constexpr const char* kSchema = "kx_date_cell";
constexpr int kDateFormatColumn = 3;

using kxtest::PageCaption;
using kxtest::WizardWindow;

// The column map of the wizard's page shown, when it shows one (GUI thread).
TGrid* FieldMap() {
  TWizardHost* wizard = WizardWindow();
  auto* grid = wizard ? wizard->CurrentPage()->findChild<TGrid*>("grdFields") : nullptr;
  return grid && grid->isVisible() ? grid : nullptr;
}

// The cell's editor while it is open (GUI thread).
QComboBox* OpenEditor() {
  TGrid* grid = FieldMap();
  if (!grid) return nullptr;
  for (auto* combo : grid->findChildren<QComboBox*>())
    if (combo->isVisible()) return combo;
  return nullptr;
}

class DateFormatCellRealInputTest : public kxtest::TLoggedOnProgramTest {
protected:
  // A button of the wizard, until the page's caption is the one wanted
  // (at most four pages on).
  bool GoTo(kxtest::TXRig& r, const char* button, const std::function<bool()>& there, const std::string& what) {
    for (int i = 0; i < 4 && !r.OnGui(there); ++i) {
      const std::string before = r.OnGui(PageCaption);
      r.Click(button);
      if (!r.WaitFor("another page", [&] { return PageCaption() != before; })) return false;
    }
    return r.WaitFor(what, there);
  }
};

}  // namespace

TEST_F(DateFormatCellRealInputTest, ATypedFormatStaysAsTypedWhereTheListHoldsALongerOne) {
  auto c = OpenFreshSchema(kSchema);
  if (!c) return;
  c->ExecSQL("create table ev (id int primary key, at datetime)");
  c->ExecSQL("insert into ev values (1, '2024-03-05 14:07:09'), (2, '1999-12-31 23:59:58')");
  const struct TPage {
    std::string Name, Keys, Typed;
  } pages[] = {
      {"csv", "DestType=Csv\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\r\nDestHeader=-1\r\n",
       "dd/mm/yyyy hh24:mi"},
      {"json", "DestType=Json\r\n", "yyyy-mm-ddThh24:mi"},
      {"sql", "DestType=Sql\r\nDestDBType=PostgreSQL\r\nDestSchema=\r\nDestTable=ev\r\nDestMode=Insert\r\n",
       "YYYY-MM-DD"},
  };
  struct TSeen {
    std::vector<std::string> Items;
    std::string Cell;
  };
  std::vector<TSeen> seen(std::size(pages));
  for (const TPage& page : pages)
    kxtest::WriteFile(FDir + "/" + page.Name + ".uld",
                      "[Unload]\r\nConvertType=TableToSelectFile\r\nSourceType=Table\r\nSourceStoreType=\r\n"
                      "SourceSchema=" +
                          std::string(kSchema) + "\r\nSourceTable=ev\r\nDestFile=" + FDir + "/ev." + page.Name +
                          "\r\n" + page.Keys + "LoadRowsType=All\r\nErrorsToAllow=50\r\nLogFile=\r\n");

  RunProgram(
      [&](kxtest::TXRig& r) {
        for (size_t p = 0; p < std::size(pages); ++p) {
          const TPage& page = pages[p];
          if (!kxtest::OpenSessionFromMenu(r, "Export Table To File Session", FDir + "/" + page.Name + ".uld"))
            return false;
          if (!GoTo(
                  r, "btnBack", [] { return FieldMap() != nullptr; }, "the column map"))
            return false;
          // The date-format cell of "at": clicked, its editor opened.
          const QPoint cell = r.OnGui([&] {
            TGrid* grid = FieldMap();
            for (int row = 0; row < grid->RowCount(); ++row)
              if (grid->Cell(1, row) == "at") {
                seen[p].Items = grid->ColumnItems(kDateFormatColumn);
                return grid->viewport()->mapTo(grid,
                                               grid->visualRect(grid->model()->index(row, kDateFormatColumn)).center());
              }
            return QPoint(-1, -1);
          });
          if (cell.x() < 0) {
            r.Fail("no row of \"at\" on the " + page.Name + " page");
            return false;
          }
          r.ClickAt("grdFields", cell.x(), cell.y());
          r.Key("F2");  // opens the editor where the click has not
          if (!r.WaitFor("the cell's editor", [] { return OpenEditor() && OpenEditor()->hasFocus(); })) return false;
          r.Key("ctrl+a");
          r.Type(page.Typed);
          r.Shot(page.Name + ": typed");
          r.Key("Return");
          if (!r.WaitFor("the editor closed", [] { return OpenEditor() == nullptr; })) return false;
          seen[p].Cell = r.OnGui([] {
            TGrid* grid = FieldMap();
            for (int row = 0; row < grid->RowCount(); ++row)
              if (grid->Cell(1, row) == "at") return grid->Cell(kDateFormatColumn, row);
            return std::string("?");
          });
          r.Shot(page.Name + ": after Return");
          if (!GoTo(
                  r, "btnNext", [] { return PageCaption() == "Summary"; }, "the summary page"))
            return false;
          if (!kxtest::RunFromSummary(r, page.Name)) return false;
          // Saved over its own file: OK asks nothing.
          r.Click("btnSaveConfig");
          QPointer<QWidget> save = r.WaitForWidget("SessionSaveDlg");
          if (!save) return false;
          r.Click("btnSave");
          if (!r.WaitFor("the dialog closed", [&] { return !save || !save->isVisible(); })) return false;
          if (!kxtest::CloseWizard(r, "btnClose", page.Name)) return false;
        }
        return true;
      },
      240);

  for (size_t p = 0; p < std::size(pages); ++p) {
    const TPage& page = pages[p];
    SCOPED_TRACE(page.Name);
    // The list proposes a longer format that starts with the typed one.
    const auto& items = seen[p].Items;
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const std::string& item) {
      return item.size() > page.Typed.size() && StartsText(page.Typed, item);
    })) << Join(items, " | ");
    EXPECT_EQ(seen[p].Cell, page.Typed);
    const std::string fields = TIniFile(FDir + "/" + page.Name + ".uld").ReadString("Unload", "Fields", "?");
    EXPECT_NE(fields.find("at##" + page.Typed + "#"), std::string::npos) << fields;
  }
  // The format typed reads the date alone, not the whole DATETIME value: the
  // script takes the value in its own layout, so the time is kept.
  const std::string script = kxtest::ReadFile(FDir + "/ev.sql");
  EXPECT_NE(script.find("to_timestamp('+00 ' || '2024-03-05 14:07:09','TZH YYYY-MM-DD HH24:MI:SS')"), std::string::npos)
      << script;
}
