// The Excel pages of the export wizards, offscreen over the sandbox. The
// workbook page offers the sheets with rows of an openpyxl-made workbook,
// says when the records per sheet exceed what the file type holds, replaces
// the chosen sheet and keeps the others, and its settings go through the
// session file and back (a stored count above the maximum is clamped with the
// message while the page loads); a large workbook is read on a worker while
// the page goes on; a new XLS workbook it writes is read by
// xlrd and offers its sheet in turn. The folder page writes one workbook per
// table named after it ("sales/2020" gives sales_2020.xlsx), checks its
// folder, and keeps its file type and count in the session file.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThreadPool>
#include <QTimer>

#include <filesystem>

#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/URadioGroup.h"
#include "platform/rtl/IniFiles.h"
#include "tests/ui/wizard/WizardTestSupport.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

using Lines = std::vector<std::string>;

class ExcelPagesWizardTest : public kxtest::WizardDbTest {
protected:
  void SetUp() override {
    WizardDbTest::SetUp();
    if (IsSkipped()) return;
    Exec(
        "create table orders (id int primary key, customer varchar(40), "
        "amount decimal(8,2))");
    Exec("insert into orders values (1,'Ann',10.50),(2,'Bo',NULL),(3,'Zoe',0)");
  }

  // The output of a Python program given the file.
  std::string Python(const std::string& program, const std::string& file) {
    const std::string script = FDir + "/read.py";
    kxtest::WriteFile(script, program);
    std::string output;
    EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + script + "' '" + file + "'", &output), 0) << output;
    return output;
  }

  // Every sheet of a workbook as "name: row; row" lines, read by openpyxl.
  std::string Sheets(const std::string& file) {
    return Python(
        "import openpyxl,sys\nwb=openpyxl.load_workbook(sys.argv[1])\nfor ws "
        "in wb.worksheets:\n"
        "  print(ws.title+': '+'; '.join('|'.join('' if v is None else str(v) "
        "for v in r)"
        " for r in ws.iter_rows(values_only=True)))\n",
        file);
  }

  // On the source-set page: every table ticked, then Next.
  void ChooseAllTables(TConvertWizard& w) {
    auto* grid = On<TGrid>(w, "grdTableList");
    ASSERT_NE(grid, nullptr);
    grid->SetAllChecked(0, true);
    kxtest::Click(Current(w), "btnNext");
  }

  QSpinBox* Records(TConvertWizard& w) { return On<QSpinBox>(w, "edtRecordsPerSheet"); }
  std::string SheetName(TConvertWizard& w) { return On<QComboBox>(w, "cbbSheetName")->currentText().toStdString(); }
  Lines SheetItems(TConvertWizard& w) {
    Lines items;
    auto* combo = On<QComboBox>(w, "cbbSheetName");
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    return items;
  }
  std::string Memo(TConvertWizard& w) { return On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString(); }
  bool Reading(TConvertWizard& w) { return On<QLabel>(w, "lblReading")->isVisible(); }
  // The workbook named on the page is read on a worker: its sheets are
  // listed once the page no longer says that it reads it.
  void WaitForSheets(TConvertWizard& w) {
    QElapsedTimer waited;
    waited.start();
    while (Reading(w) && waited.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(Reading(w)) << "the workbook still being read after a minute";
  }

  // From the run page: the session saved to the file, then closed.
  void SaveAndClose(TConvertWizard& w, const std::string& sessionFile) {
    EXPECT_NE(Memo(w).find("End Convert"), std::string::npos) << Memo(w);
    FPrompts.AnswerFile(sessionFile);
    kxtest::Click(Current(w), "btnSaveConfig");
    kxtest::Click(Current(w), "btnClose");
  }
};

}  // namespace

TEST_F(ExcelPagesWizardTest, WorkbookPageOffersTheSheetsClampsTheCountAndKeepsItsSettings) {
  const std::string book = FDir + "/book.xlsx";
  const std::string sessionFile = FDir + "/orders.uld";
  Python(
      "import "
      "openpyxl,sys\nwb=openpyxl.Workbook()\nws=wb.active\nws.title='"
      "Summary'\nws.append(['total'])\n"
      "ws.append([3])\nwb.create_sheet('Empty')\nd=wb.create_sheet('Data')\n"
      "for i in range(5): d.append([i,'old'])\nwb.save(sys.argv[1])\n",
      book);
  kxtest::WriteFile(FDir + "/bad.xlsx", "not a workbook");

  auto wizard = NewWizard("TableToSelectFile", "Excel");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "orders");
    kxtest::Click(Current(w), "btnNext");
    ASSERT_EQ(Current(w)->objectName().toStdString(), "SaveExcelDlg");
    // A new workbook named after the table, its sheet too.
    EXPECT_EQ(On<TFileNameEdit>(w, "edtDataFile")->FileName(), GetMyDocumentsFolder() + "/orders.xls");
    EXPECT_EQ(SheetName(w), "orders");
    EXPECT_EQ(SheetItems(w), Lines{});
    EXPECT_EQ(Records(w)->value(), 65536);
    auto* replace = On<QCheckBox>(w, "chkNewFile");
    EXPECT_FALSE(replace->isEnabled());
    EXPECT_TRUE(replace->isChecked());

    // An existing workbook: its sheets with rows, "Data" chosen.
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), book);
    WaitForSheets(w);
    EXPECT_EQ(SheetItems(w), (Lines{"Summary", "Data"}));
    EXPECT_EQ(SheetName(w), "Data");
    EXPECT_TRUE(replace->isEnabled());
    EXPECT_EQ(Records(w)->value(), 1048576);
    Records(w)->setValue(2000000);
    EXPECT_EQ(Messages(), Lines{"xlsx file sheet max records 1048576."});
    EXPECT_EQ(Records(w)->value(), 1048576);

    // A file that is no workbook lists nothing and keeps the sheet name; the
    // page says why (more in AFileThatIsNoWorkbookIsToldOnThePage).
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), FDir + "/bad.xlsx");
    WaitForSheets(w);
    EXPECT_EQ(SheetItems(w), Lines{});
    EXPECT_EQ(SheetName(w), "Data");
    EXPECT_TRUE(On<QLabel>(w, "lblReadError")->isVisible());

    // A new .xls file: its own maximum; the sheet name stays.
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), FDir + "/new.xls");
    EXPECT_FALSE(replace->isEnabled());
    EXPECT_EQ(Records(w)->value(), 65536);
    Records(w)->setValue(70000);
    EXPECT_EQ(Messages(), Lines{"xls file sheet max records 65536."});
    EXPECT_EQ(Records(w)->value(), 65536);
    kxtest::TypeInto(On<QComboBox>(w, "cbbSheetName"), "");
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(Messages(), Lines{"choice or input sheet name"});

    // Back to the workbook: a new sheet typed in, then "Data" chosen to be
    // replaced inside the kept workbook.
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), book);
    FPrompts.AnswerInput("Extra");
    kxtest::Click(Current(w), "btnNewSheet");
    EXPECT_EQ(SheetItems(w), (Lines{"Summary", "Data", "Extra"}));
    EXPECT_EQ(SheetName(w), "Extra");
    kxtest::Choose(On<QComboBox>(w, "cbbSheetName"), "Data");
    replace->click();
    EXPECT_FALSE(replace->isChecked());
    EXPECT_EQ(On<TRadioGroup>(w, "rgSaveType")->ItemText(), "Replace");
    Records(w)->setValue(1000);
    kxtest::Click(Current(w), "btnNext");
    kxtest::Click(Current(w), "btnNext");  // summary: the run
    SaveAndClose(w, sessionFile);
  });
  EXPECT_EQ(Messages(), Lines{});
  EXPECT_EQ(Sheets(book),
            "Summary: total; 3\nEmpty: \nData: "
            "id|customer|amount; 1|Ann|10.5; 2|Bo|; 3|Zoe|0\n");

  TIniFile ini(sessionFile);
  const std::pair<const char*, std::string> keys[] = {
      {"DestType", "Excel"},   {"DestFile", book},      {"SheetName", "Data"},
      {"SaveType", "Replace"}, {"RecordLimit", "1000"}, {"ReplaceExistFile", "0"},
  };
  for (const auto& [key, value] : keys) EXPECT_EQ(ini.ReadString("Unload", key, "?"), value) << key;

  // Reopened with a count above the maximum and the other save type: the
  // count is clamped with the message while the page loads.
  ini.WriteString("Unload", "RecordLimit", "2000000");
  ini.WriteString("Unload", "SaveType", "Append");
  ini.UpdateFile();
  auto again = NewWizard("TableToSelectFile", "Excel");
  Run(
      *again,
      [&] {
        TConvertWizard& r = *again;
        EXPECT_EQ(Messages(), Lines{"xlsx file sheet max records 1048576."});
        kxtest::Click(Current(r), "btnBack");
        WaitForSheets(r);
        EXPECT_EQ(SheetItems(r), (Lines{"Summary", "Data"}));
        EXPECT_EQ(SheetName(r), "Data");
        EXPECT_EQ(Records(r)->value(), 1048576);
        EXPECT_FALSE(On<QCheckBox>(r, "chkNewFile")->isChecked());
        EXPECT_EQ(On<TRadioGroup>(r, "rgSaveType")->ItemText(), "Append");
        kxtest::Click(Current(r), "btnCancel");
      },
      sessionFile);
  EXPECT_EQ(Messages(), Lines{});
}

// A large existing workbook is read on a worker: meanwhile the window's
// thread goes on (a timer of the page's thread keeps firing), the page says
// that it reads the workbook with a busy bar, and Next and the sheet
// controls wait; Back stays. Then the sheets with rows are listed as for a
// small workbook. Another file named during a read, or the wizard closed,
// leaves that read's result unused.
TEST_F(ExcelPagesWizardTest, ALargeWorkbookIsReadWhileThePageGoesOn) {
  const std::string big = FDir + "/big.xlsx";
  Python(
      "import xlsxwriter,sys,os\n"
      "wb=xlsxwriter.Workbook(sys.argv[1],{'constant_memory':True,'tmpdir':os.path.dirname(sys.argv[1])})\n"
      "ws=wb.add_worksheet('Big')\nfor i in range(300000): ws.write_row(i,0,[i,i*2,i*3])\n"
      "wb.add_worksheet('Empty')\nwb.add_worksheet('Small').write(0,0,'x')\nwb.close()\n",
      big);
  const std::string small = FDir + "/small.xlsx";
  Python("import openpyxl,sys\nwb=openpyxl.Workbook()\nwb.active.title='S1'\nwb.active['A1']=1\nwb.save(sys.argv[1])\n",
         small);
  // Copies are new files to the page: each is read anew.
  for (const char* copy : {"/big2.xlsx", "/big3.xlsx"}) std::filesystem::copy_file(big, FDir + copy);

  auto wizard = NewWizard("TableToSelectFile", "Excel");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "orders");
    kxtest::Click(Current(w), "btnNext");
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(20);

    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), big);
    ASSERT_TRUE(Reading(w)) << "the read ended within a moment: the workbook is too small to show the reading";
    EXPECT_EQ(On<QLabel>(w, "lblReading")->text().toStdString(), "Reading the sheets of \"big.xlsx\"...");
    EXPECT_TRUE(On<QProgressBar>(w, "pbReading")->isVisible());
    EXPECT_EQ(On<QProgressBar>(w, "pbReading")->maximum(), 0);  // busy
    EXPECT_FALSE(On<QPushButton>(w, "btnNext")->isEnabled());
    EXPECT_TRUE(On<QPushButton>(w, "btnBack")->isEnabled());
    EXPECT_FALSE(On<QComboBox>(w, "cbbSheetName")->isEnabled());
    EXPECT_FALSE(On<QPushButton>(w, "btnNewSheet")->isEnabled());
    EXPECT_TRUE(On<QCheckBox>(w, "chkNewFile")->isEnabled());
    QElapsedTimer read;
    read.start();
    WaitForSheets(w);
    // The page's thread ran all along (every 20 ms, allowing for a loaded machine).
    EXPECT_GE(ticks, static_cast<int>(read.elapsed() / 20) / 4) << read.elapsed() << " ms";
    EXPECT_EQ(SheetItems(w), (Lines{"Big", "Small"}));
    EXPECT_EQ(SheetName(w), "Big");
    EXPECT_TRUE(On<QPushButton>(w, "btnNext")->isEnabled());
    EXPECT_TRUE(On<QComboBox>(w, "cbbSheetName")->isEnabled());
    EXPECT_TRUE(On<QPushButton>(w, "btnNewSheet")->isEnabled());
    EXPECT_FALSE(On<QProgressBar>(w, "pbReading")->isVisible());

    // Named again: listed at once, nothing read.
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), FDir + "/new.xlsx");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), big);
    EXPECT_FALSE(Reading(w));
    EXPECT_EQ(SheetItems(w), (Lines{"Big", "Small"}));

    // Another workbook named while one is read: the first one's list never comes.
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), FDir + "/big2.xlsx");
    EXPECT_TRUE(Reading(w));
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), small);
    WaitForSheets(w);
    EXPECT_EQ(SheetItems(w), Lines{"S1"});
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(SheetItems(w), Lines{"S1"});
    EXPECT_TRUE(On<QPushButton>(w, "btnNext")->isEnabled());

    // A new file named during a read ends the reading state too.
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), FDir + "/big2.xlsx");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), FDir + "/new.xlsx");
    EXPECT_FALSE(Reading(w));
    EXPECT_TRUE(On<QPushButton>(w, "btnNext")->isEnabled());
    EXPECT_TRUE(On<QComboBox>(w, "cbbSheetName")->isEnabled());

    // The wizard closed during a read.
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), FDir + "/big3.xlsx");
    EXPECT_TRUE(Reading(w));
    FPrompts.MessageAnswer = mrNo;  // the session is not saved
    kxtest::Click(Current(w), "btnCancel");
  });
  wizard.reset();
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  Messages();
}

// A file named on the page that is no workbook (a short text named .xls) is
// told on the page with the reader's message, not in a box while the name is
// typed, and the sheet name stays what it was; another name hides the
// message, the file named again shows it again. While the file is to be
// changed (Replace Existing File off), which the run would refuse, Next says
// the message and stays; replaced, the run writes a new workbook and keeps
// the file as its backup. An opened session naming it shows the message too.
TEST_F(ExcelPagesWizardTest, AFileThatIsNoWorkbookIsToldOnThePage) {
  const std::string bad = FDir + "/notabook.xls";
  const std::string text = "this is not a workbook\n";
  kxtest::WriteFile(bad, text);
  const std::string told = "Can not read file \"" + bad + "\" as Excel file: ";
  auto error = [&](TConvertWizard& w) {
    auto* label = On<QLabel>(w, "lblReadError");
    return label->isVisible() ? label->text().toStdString() : std::string();
  };
  const std::string sessionFile = FDir + "/bad.uld";
  auto wizard = NewWizard("TableToSelectFile", "Excel");
  TConvertWizard& w = *wizard;
  std::string shown;
  Run(w, [&] {
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "orders");
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(error(w), "");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), bad);
    WaitForSheets(w);
    shown = error(w);
    EXPECT_EQ(shown.rfind(told, 0), 0u) << shown;
    EXPECT_GT(shown.size(), told.size()) << "the reader's own message";
    EXPECT_EQ(Messages(), Lines{});
    EXPECT_EQ(SheetName(w), "orders");
    EXPECT_EQ(SheetItems(w), Lines{});
    auto* replace = On<QCheckBox>(w, "chkNewFile");
    EXPECT_TRUE(replace->isEnabled());

    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), FDir + "/new.xls");
    EXPECT_EQ(error(w), "");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), bad);
    EXPECT_EQ(error(w), shown);
    EXPECT_EQ(SheetName(w), "orders");

    replace->click();
    ASSERT_FALSE(replace->isChecked());
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(Messages(), Lines{shown});
    EXPECT_EQ(Current(w)->objectName().toStdString(), "SaveExcelDlg");

    replace->click();
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(Messages(), Lines{});
    kxtest::Click(Current(w), "btnNext");  // summary: the run
    EXPECT_NE(Memo(w).find("Total Convert Records: 3"), std::string::npos) << Memo(w);
    // The session names the file the run has since made a workbook: kept
    // with the text in its place again, for the reopening below.
    SaveAndClose(w, sessionFile);
  });
  EXPECT_EQ(Messages(), Lines{});
  EXPECT_EQ(kxtest::ReadFile(bad + ".bak"), text);
  EXPECT_EQ(Python("import xlrd,sys\nprint(xlrd.open_workbook(sys.argv[1]).sheet_names())\n", bad), "['orders']\n");

  kxtest::WriteFile(bad, text);
  auto again = NewWizard("TableToSelectFile", "Excel");
  Run(
      *again,
      [&] {
        TConvertWizard& r = *again;
        kxtest::Click(Current(r), "btnBack");
        WaitForSheets(r);
        EXPECT_EQ(error(r), shown);
        EXPECT_EQ(SheetName(r), "orders");
        kxtest::Click(Current(r), "btnCancel");
      },
      sessionFile);
  EXPECT_EQ(Messages(), Lines{});
}

// An XLS workbook written from the page is read by xlrd, and offers its sheet
// when it is chosen as a target.
TEST_F(ExcelPagesWizardTest, WorkbookPageWritesANewXlsWorkbook) {
  const std::string target = FDir + "/orders.xls";
  auto wizard = NewWizard("TableToSelectFile", "Excel");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "orders");
    kxtest::Click(Current(w), "btnNext");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
    kxtest::Click(Current(w), "btnNext");
    kxtest::Click(Current(w), "btnNext");  // summary: the run
    EXPECT_NE(Memo(w).find("Total Convert Records: 3"), std::string::npos) << Memo(w);
    FPrompts.MessageAnswer = mrNo;  // the session is not saved
    kxtest::Click(Current(w), "btnClose");
  });
  Messages();
  EXPECT_EQ(Python("import xlrd,sys\nwb=xlrd.open_workbook(sys.argv[1])\nfor s "
                   "in wb.sheets():\n"
                   "  print(s.name+': '+'; '.join('|'.join(str(v) for v in "
                   "s.row_values(i)) for i in range(s.nrows)))\n",
                   target),
            "orders: id|customer|amount; 1.0|Ann|10.5; 2.0|Bo|; 3.0|Zoe|0.0\n");

  // Chosen as the target of the next export, the XLS workbook offers its sheet.
  auto next = NewWizard("TableToSelectFile", "Excel");
  Run(*next, [&] {
    TConvertWizard& r = *next;
    kxtest::Choose(On<QComboBox>(r, "cbbSourceTable"), "orders");
    kxtest::Click(Current(r), "btnNext");
    kxtest::TypeInto(On<TFileNameEdit>(r, "edtDataFile"), target);
    WaitForSheets(r);
    EXPECT_EQ(SheetItems(r), Lines{"orders"});
    EXPECT_EQ(Records(r)->value(), 65536);
    kxtest::Click(Current(r), "btnCancel");
  });
  EXPECT_EQ(Messages(), Lines{});
}

TEST_F(ExcelPagesWizardTest, FolderPageWritesAWorkbookPerTableAndKeepsItsSettings) {
  Exec("create table `sales/2020` (region varchar(10), revenue decimal(8,2))");
  Exec("insert into `sales/2020` values ('North',1.50),('South',2)");
  const std::string folder = FDir + "/books";
  const std::string sessionFile = FDir + "/all.ula";
  ASSERT_TRUE(ForceDirectories(folder));

  auto wizard = NewWizard("TableSetToSelectFileSet", "ExcelSet");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    ChooseAllTables(w);
    ASSERT_EQ(Current(w)->objectName().toStdString(), "SaveExcelSetDlg");
    // The page starts at its own folder, made for it, with XLS files.
    const std::string start = GetMyDocumentsFolder() + "/export_tables";
    EXPECT_EQ(On<TDirectoryEdit>(w, "edtDataFolder")->Directory(), start);
    EXPECT_TRUE(DirectoryExists(start));
    auto* fileType = On<TRadioGroup>(w, "rgFileType");
    EXPECT_EQ(fileType->Items(), (Lines{"Xls (Excel)", "Xlsx (Excel 2007)"}));
    EXPECT_EQ(fileType->ItemText(), "Xls (Excel)");
    EXPECT_EQ(Records(w)->value(), 65536);
    // Without a map of columns, neither the grid nor its caption shows.
    EXPECT_TRUE(On<QLabel>(w, "lblColumnsMap")->isHidden());
    EXPECT_TRUE(On<TGrid>(w, "grdFields")->isHidden());
    On<QCheckBox>(w, "cbMapColumns")->setChecked(true);
    EXPECT_FALSE(On<QLabel>(w, "lblColumnsMap")->isHidden());
    EXPECT_FALSE(On<TGrid>(w, "grdFields")->isHidden());
    On<QCheckBox>(w, "cbMapColumns")->setChecked(false);

    Records(w)->setValue(70000);
    EXPECT_EQ(Messages(), Lines{"xls file sheet max records 65536."});
    EXPECT_EQ(Records(w)->value(), 65536);
    kxtest::Click(Current(w), "rgFileType_1");
    EXPECT_EQ(fileType->ItemText(), "Xlsx (Excel 2007)");
    EXPECT_EQ(Records(w)->value(), 1048576);
    Records(w)->setValue(2000000);
    EXPECT_EQ(Messages(), Lines{"xlsx file sheet max records 1048576."});
    Records(w)->setValue(100000);
    EXPECT_EQ(Messages(), Lines{});

    kxtest::TypeInto(On<TDirectoryEdit>(w, "edtDataFolder"), "");
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(Messages(), Lines{"Please choice data file folder."});
    kxtest::TypeInto(On<TDirectoryEdit>(w, "edtDataFolder"), FDir + "/missing");
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(Messages(), Lines{"Directory \"" + FDir + "/missing\" not exists."});
    kxtest::TypeInto(On<TDirectoryEdit>(w, "edtDataFolder"), folder);
    kxtest::Click(Current(w), "btnNext");
    ASSERT_EQ(Current(w)->objectName().toStdString(), "ItemMapDlg");
    kxtest::Click(Current(w), "btnNext");  // map
    kxtest::Click(Current(w), "btnNext");  // summary: the run
    SaveAndClose(w, sessionFile);
  });
  EXPECT_EQ(Messages(), Lines{});
  EXPECT_EQ(Sheets(folder + "/sales_2020.xlsx"), "sales_2020: region|revenue; North|1.5; South|2\n");
  EXPECT_EQ(Sheets(folder + "/orders.xlsx"), "orders: id|customer|amount; 1|Ann|10.5; 2|Bo|; 3|Zoe|0\n");

  TIniFile ini(sessionFile);
  EXPECT_EQ(ini.ReadString("Unload", "DestFolder", "?"), folder);
  EXPECT_EQ(ini.ReadString("Unload", "FileType", "?"), "Xlsx (Excel 2007)");
  EXPECT_EQ(ini.ReadString("Unload", "RecordLimit", "?"), "100000");

  // Reopened without its file type: the page shows XLS files, and the stored
  // count, too many for them, is clamped with the message while it loads.
  ini.DeleteKey("Unload", "FileType");
  ini.UpdateFile();
  auto again = NewWizard("TableSetToSelectFileSet", "ExcelSet");
  Run(
      *again,
      [&] {
        TConvertWizard& r = *again;
        EXPECT_EQ(Messages(), Lines{"xls file sheet max records 65536."});
        kxtest::Click(Current(r), "btnBack");
        kxtest::Click(Current(r), "btnBack");
        EXPECT_EQ(On<TDirectoryEdit>(r, "edtDataFolder")->Directory(), folder);
        EXPECT_EQ(On<TRadioGroup>(r, "rgFileType")->ItemText(), "Xls (Excel)");
        EXPECT_EQ(Records(r)->value(), 65536);
        kxtest::Click(Current(r), "btnCancel");
      },
      sessionFile);
  EXPECT_EQ(Messages(), Lines{});
}

// The summary names the sheet the target page shows: the one proposed after
// the table, and one typed in.
TEST_F(ExcelPagesWizardTest, SummaryNamesTheSheet) {
  auto wizard = NewWizard("TableToSelectFile", "Excel");
  TConvertWizard& w = *wizard;
  std::string proposed, typed;
  Run(w, [&] {
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "orders");
    kxtest::Click(Current(w), "btnNext");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), FDir + "/orders.xlsx");
    EXPECT_EQ(SheetName(w), "orders");
    kxtest::Click(Current(w), "btnNext");
    proposed = On<QPlainTextEdit>(w, "memSummary")->toPlainText().toStdString();
    kxtest::Click(Current(w), "btnBack");
    kxtest::TypeInto(On<QComboBox>(w, "cbbSheetName"), "Sales 2024");
    kxtest::Click(Current(w), "btnNext");
    typed = On<QPlainTextEdit>(w, "memSummary")->toPlainText().toStdString();
    kxtest::Click(Current(w), "btnCancel");
  });
  EXPECT_NE(proposed.find("Sheet: orders"), std::string::npos) << proposed;
  EXPECT_NE(typed.find("Sheet: Sales 2024"), std::string::npos) << typed;
}

// Tab goes round the Excel pages, through their controls and then the buttons.
TEST_F(ExcelPagesWizardTest, TabGoesRoundTheExcelPages) {
  auto wizard = NewWizard("TableToSelectFile", "Excel");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "orders");
    kxtest::Click(Current(w), "btnNext");
    CheckTabOrder(w);
    kxtest::Click(Current(w), "btnCancel");
  });
  auto set = NewWizard("TableSetToSelectFileSet", "ExcelSet");
  Run(*set, [&] {
    ChooseAllTables(*set);
    CheckTabOrder(*set);
    kxtest::Click(Current(*set), "btnCancel");
  });
}
