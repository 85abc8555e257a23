// The wizard as a person uses it, with real clicks and keys under
// Xvfb and the real dialogs. The demo customers go to CSV with what the page
// proposes and read back exactly. A table of the logged-on database is chosen, the
// CSV settings and the file (through the real file dialog) are set, the run
// page exports it. Python's csv module reads back the rows `mariadb --batch`
// gives for the table. The BLOB options of the CSV page, set in their dialog,
// unload a table's BLOBs to files. A query typed into the editor goes to JSON, and
// tables ticked on the table-set page go to one JSON file each; the demo
// tables go as a set to XML files (read by xml.etree) and to SQL scripts
// (replayed into a scratch schema). On a new account without a documents
// folder, the wizard opened with a table selected shows its rows at once and
// the CSV and Excel pages' proposed files are taken. Stop on the run page
// titles the window "KestrixConvert Stop" until the run has ended, and a
// failing step's error report pictures the wizard's page. Show Data refuses
// a statement that changes data, and Cancel ends a long one on the server.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UIterativeConverter.h"
#include "foundation/UExceptionStat.h"
#include "foundation/forms/UExceptionReportDlg.h"
#include "foundation/forms/USyntaxEdit.h"

#include "foundation/UFileUtil.h"
#include "foundation/URegUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/UStringGrid.h"
#include "tests/support/LeaksIgnored.h"
#include "tests/support/XvfbRig.h"
#include "tests/ui/wizardinput/RealInputWizardTest.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

// Environment variables set for one test and put back after it.
class TEnvGuard {
public:
  void Set(const char* name, const std::string& value) {
    Keep(name);
    setenv(name, value.c_str(), 1);
  }
  void Unset(const char* name) {
    Keep(name);
    unsetenv(name);
  }
  ~TEnvGuard() {
    for (const auto& [name, value] : FSaved)
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
  }

private:
  void Keep(const char* name) {
    if (FSaved.count(name)) return;
    const char* value = std::getenv(name);
    FSaved[name] = {value != nullptr, value ? value : ""};
  }
  std::map<std::string, std::pair<bool, std::string>> FSaved;
};

class WizardRealInputTest : public kxtest::RealInputWizardTest {
protected:
  // The tables-to-files wizard over the demo tables, every table left ticked:
  // the folder typed, the format's own settings made by `format`, UTF-8
  // proposed, the six tables seen on the map page, the run, and Close
  // answered No to saving.
  void ExportDemoTables(TConvertWizard& w, const std::string& folder,
                        const std::function<void(kxtest::TXRig&)>& format) {
    kxtest::TXRig rig;
    rig.Run([&] { w.Execute(); },
            [&](kxtest::TXRig& r) {
              if (!r.WaitForWidget("grdTableList")) return;
              r.WaitFor("the demo tables listed", [&] { return On<TGrid>(w, "grdTableList")->RowCount() == 6; });
              r.Shot("tables");
              r.Click("btnNext");

              if (!r.WaitForWidget("edtDataFolder")) return;
              r.Click("edtDataFolder");
              r.Key("ctrl+a");
              r.Type(folder);
              r.WaitFor("the folder typed",
                        [&] { return On<TDirectoryEdit>(w, "edtDataFolder")->text().toStdString() == folder; });
              format(r);
              EXPECT_EQ(r.OnGui([&] { return On<QComboBox>(w, "cbbEncoding")->currentText().toStdString(); }),
                        "UTF-8");  // proposed
              r.Shot("target");
              r.Click("btnNext");

              if (!r.WaitForWidget("grdTables")) return;
              r.WaitFor("six tables mapped", [&] { return On<TGrid>(w, "grdTables")->RowCount() == 6; });
              r.Shot("map");
              r.Click("btnNext");

              RunAndCloseWithoutSaving(r, w, 30000);
            });
    EXPECT_FALSE(w.Host()->isVisible());
  }

  // One line per demo table: its name, its row count and its columns.
  std::string DemoTableSummary() {
    return Batch(
        "select t.name, t.row_count, group_concat(c.column_name order by c.ordinal_position) columns "
        "from (select 'customers' name, (select count(*) from customers) row_count "
        "union all select 'order_items', (select count(*) from order_items) "
        "union all select 'orders', (select count(*) from orders) "
        "union all select 'products', (select count(*) from products) "
        "union all select 'sales_2023', (select count(*) from sales_2023) "
        "union all select 'sales_2024', (select count(*) from sales_2024)) t "
        "join information_schema.columns c on c.table_schema = database() and c.table_name = t.name "
        "group by t.name order by binary t.name");
  }

  static constexpr const char* kDemoTables[] = {"customers", "order_items", "orders",
                                                "products",  "sales_2023",  "sales_2024"};
};

}  // namespace

TEST_F(WizardRealInputTest, TableToCsvWithRealClicksAndKeys) {
  SetPromptHandler(nullptr);  // the real message boxes and file dialog
  Exec("create table orders (id int primary key, customer varchar(40), amount decimal(8,2), made date, note text)");
  Exec(
      "insert into orders values (1,'Ann; \"A\"',10.50,'2024-05-01','caf\xC3\xA9'),(2,'Bo',NULL,'2024-05-02',NULL),"
      "(3,'Zoe',0,'2024-05-03','two\\nlines')");
  Exec("create table other (v int)");
  const std::string target = FDir + "/chosen.csv";

  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  auto text = [&](kxtest::TXRig& r, const char* name) {
    return r.OnGui([&] { return On<QWidget>(w, name)->property("currentText").toString().toStdString(); });
  };
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            // Source: the table chosen from the list with the keyboard.
            if (!r.WaitForWidget("cbbSourceTable")) return;
            r.Click("cbbSourceTable");
            r.Type("orders");
            r.Key("Return");
            r.WaitFor("the rows of orders shown", [&] { return On<TStringGrid>(w, "grdData")->RowCount() == 4; });
            r.Shot("source");
            r.Click("btnNext");

            // Target: ";" and a double quote typed, UTF-8 proposed, the file named in the file dialog.
            if (!r.WaitForWidget("edtDataFile")) return;
            r.Click("cbbDelimiter");
            r.Key("ctrl+a");
            r.Type(";");
            r.Click("cbbQuote");
            r.Key("ctrl+a");
            r.Type("\"");
            r.Click("chkReplaceCRLF");                   // line breaks kept inside the quotes
            EXPECT_EQ(text(r, "cbbEncoding"), "UTF-8");  // proposed
            if (!r.OnGui([&] { return On<QCheckBox>(w, "chkHeader")->isChecked(); })) r.Click("chkHeader");
            r.Click("edtDataFileBrowse");
            if (!r.WaitForWidget("fileNameEdit")) return;
            r.Shot("file dialog");
            r.Click("fileNameEdit");
            r.Key("ctrl+a");
            r.Type(target);
            r.Key("Return");
            r.WaitFor("the file chosen", [&] { return On<TFileNameEdit>(w, "edtDataFile")->FileName() == target; });
            EXPECT_EQ(text(r, "cbbDelimiter"), ";");
            EXPECT_EQ(text(r, "cbbQuote"), "\"");
            EXPECT_FALSE(r.OnGui([&] { return On<QCheckBox>(w, "chkReplaceCRLF")->isChecked(); }));
            r.Shot("target");
            r.Click("btnNext");

            RunAndCloseWithoutSaving(r, w, 10000, [&] {
              EXPECT_EQ(r.OnGui([&] { return On<QLabel>(w, "lblPercent")->text().toStdString(); }), "100 %");
            });
          });
  EXPECT_FALSE(w.Host()->isVisible());

  ASSERT_TRUE(FileExists(target));
  const std::string batch = FDir + "/orders.batch";
  kxtest::WriteFile(batch, Batch("select * from orders order by id"));
  std::string output;
  EXPECT_EQ(
      kxtest::RunCommand("/usr/bin/python3 " KX_SAME_ROWS_PY " '" + target + "' ';' '" + batch + "' utf-8", &output),
      0);
  EXPECT_EQ(output, "") << kxtest::ReadFile(target);
}

// The demo customers (Japanese and Greek names) to CSV with what the page
// proposes: the file typed, nothing else changed. The page shows the double
// quote and UTF-8, and Python's csv module reads every text back exactly.
TEST_F(WizardRealInputTest, DemoCustomersToCsvWithTheProposalsWithRealClicksAndKeys) {
  SetPromptHandler(nullptr);
  LoadDemoTables();
  RegWriteString("Software\\Quorvell\\Kestrix", "QuotedBy", "");  // nothing remembered
  const std::string target = FDir + "/customers.csv";
  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  auto text = [&](kxtest::TXRig& r, const char* name) {
    return r.OnGui([&] { return On<QWidget>(w, name)->property("currentText").toString().toStdString(); });
  };
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("cbbSourceTable")) return;
            r.Click("cbbSourceTable");
            r.Type("customers");
            r.Key("Return");
            r.WaitFor("the customers shown", [&] { return On<TStringGrid>(w, "grdData")->RowCount() > 1; });
            r.Click("btnNext");

            if (!TypeTarget(r, w, target)) return;
            EXPECT_EQ(text(r, "cbbDelimiter"), ",");
            EXPECT_EQ(text(r, "cbbQuote"), "\"");
            EXPECT_EQ(text(r, "cbbEncoding"), "UTF-8");
            r.Shot("proposals");
            r.Click("btnNext");

            RunAndCloseWithoutSaving(r, w);
          });
  EXPECT_FALSE(w.Host()->isVisible());

  ASSERT_TRUE(FileExists(target));
  const std::string batch = FDir + "/customers.batch";
  kxtest::WriteFile(batch, Batch("select * from customers"));
  std::string output;
  EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 " KX_READ_EXPORTS_PY " csv '" + target + "' '" + batch + "'", &output),
            0)
      << output;
  EXPECT_EQ(output, "") << kxtest::ReadFile(target);
}

// A query typed into the query page's editor, exported to JSON with the
// keyboard and mouse; Python's json module reads the rows back.
TEST_F(WizardRealInputTest, QueryToJsonWithRealClicksAndKeys) {
  SetPromptHandler(nullptr);
  Exec("create table orders (id int primary key, customer varchar(40), amount decimal(8,2))");
  Exec("insert into orders values (1,'Ann \"A\"',10.50),(2,'Bo',NULL),(3,'Zoe',0)");
  const std::string target = FDir + "/query.json";

  auto wizard = NewWizard("QueryToSelectFile", "Json");
  TConvertWizard& w = *wizard;
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("edtSql")) return;
            r.Click("edtSql");
            r.Type("select id, customer, amount from orders where amount is not null order by id");
            r.Click("btnNext");
            if (!TypeTarget(r, w, target)) return;
            r.Shot("target");
            r.Click("btnNext");
            RunAndCloseWithoutSaving(r, w);
          });

  std::string output;
  const std::string read =
      "import json,sys; d=json.load(open(sys.argv[1])); "
      "print([[r['id'], r['customer'], r['amount']] for r in d['Data']])";
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"" + read + "\" '" + target + "'", &output), 0)
      << output << kxtest::ReadFile(target);
  EXPECT_EQ(output, "[[1, 'Ann \"A\"', 10.5], [3, 'Zoe', 0.0]]\n") << kxtest::ReadFile(target);
}

// Tables ticked with the mouse and keyboard on the table-set page go to a
// folder of JSON files, one per table, past the "Map Items" page; Python's
// json module reads every file.
TEST_F(WizardRealInputTest, TablesToJsonFilesWithRealClicksAndKeys) {
  SetPromptHandler(nullptr);
  for (const char* table : {"a", "b", "c"}) {
    Exec(std::string("create table ") + table + " (id int primary key, name varchar(20))");
    Exec(std::string("insert into ") + table + " values (1,'x \"y\"'),(2,'" + table + "')");
  }
  const std::string folder = FDir + "/json";
  ASSERT_TRUE(ForceDirectories(folder));

  auto wizard = NewWizard("TableSetToSelectFileSet", "JsonSet");
  TConvertWizard& w = *wizard;
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("grdTableList")) return;
            r.WaitFor("the tables listed", [&] { return On<TGrid>(w, "grdTableList")->RowCount() == 3; });
            // b left out: its row clicked, then its tick toggled with the space bar.
            const QPoint cell = r.OnGui([&] {
              auto* grid = On<TGrid>(w, "grdTableList");
              return grid->viewport()->mapTo(grid, grid->visualRect(grid->model()->index(1, 1)).center());
            });
            r.ClickAt("grdTableList", cell.x(), cell.y());
            r.Key("Left");
            r.Key("space");
            r.WaitFor("b left out", [&] { return !On<TGrid>(w, "grdTableList")->Checked(0, 1); });
            r.Shot("tables");
            r.Click("btnNext");

            if (!r.WaitForWidget("edtDataFolder")) return;
            r.Click("edtDataFolder");
            r.Key("ctrl+a");
            r.Type(folder);
            r.WaitFor("the folder typed",
                      [&] { return On<TDirectoryEdit>(w, "edtDataFolder")->text().toStdString() == folder; });
            r.Shot("target");
            r.Click("btnNext");

            if (!r.WaitForWidget("grdTables")) return;
            r.WaitFor("a and c mapped", [&] {
              auto* grid = On<TGrid>(w, "grdTables");
              return grid->RowCount() == 2 && grid->Cell(1, 0) == "a" && grid->Cell(1, 1) == "c";
            });
            r.Shot("map");
            r.Click("btnNext");

            RunAndCloseWithoutSaving(r, w);
          });

  EXPECT_FALSE(FileExists(folder + "/b.json"));
  for (const char* table : {"a", "c"}) {
    const std::string file = folder + "/" + table + ".json";
    std::string output;
    const std::string read =
        "import json,sys; d=json.load(open(sys.argv[1])); "
        "print([[r['id'], r['name']] for r in next(iter(d.values()))])";
    ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"" + read + "\" '" + file + "'", &output), 0)
        << output << kxtest::ReadFile(file);
    EXPECT_EQ(output, std::string("[[1, 'x \"y\"'], [2, '") + table + "']]\n") << kxtest::ReadFile(file);
  }
}

// The demo tables as a set of XML files, the attribute layout chosen with
// the keyboard; Python's xml.etree parses every file, and each holds one
// element per row with an attribute per column.
TEST_F(WizardRealInputTest, DemoTablesToXmlFilesWithRealClicksAndKeys) {
  SetPromptHandler(nullptr);
  LoadDemoTables();
  const std::string folder = FDir + "/xml";
  ASSERT_TRUE(ForceDirectories(folder));
  auto wizard = NewWizard("TableSetToSelectFileSet", "XmlSet");
  TConvertWizard& w = *wizard;
  ExportDemoTables(w, folder, [&](kxtest::TXRig& r) {
    r.Click("cbbFieldNodeType");
    r.Type("Attribute");
    r.Key("Return");
    r.WaitFor("attributes chosen", [&] {
      return r.OnGui([&] { return On<QComboBox>(w, "cbbFieldNodeType")->currentText().toStdString(); }) == "Attribute";
    });
  });

  const std::string read =
      "import sys,os,xml.etree.ElementTree as E\n"
      "print('name\\trow_count\\tcolumns')\n"
      "for name in sorted(os.listdir(sys.argv[1])):\n"
      "  rows=list(E.parse(os.path.join(sys.argv[1],name)).getroot())\n"
      "  print(name[:-4]+'\\t'+str(len(rows))+'\\t'+','.join(rows[0].attrib))\n";
  kxtest::WriteFile(FDir + "/read.py", read);
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + FDir + "/read.py' '" + folder + "'", &output), 0) << output;
  EXPECT_EQ(output, DemoTableSummary());
}

// The demo tables as a set of SQL scripts for MySQL chosen with the
// keyboard; each script replayed into a scratch schema gives its table's rows.
TEST_F(WizardRealInputTest, DemoTablesToSqlScriptsWithRealClicksAndKeys) {
  SetPromptHandler(nullptr);
  LoadDemoTables();
  const std::string folder = FDir + "/sql";
  ASSERT_TRUE(ForceDirectories(folder));
  auto wizard = NewWizard("TableSetToSelectFileSet", "SqlSet");
  TConvertWizard& w = *wizard;
  ExportDemoTables(w, folder, [&](kxtest::TXRig& r) {
    r.Click("cbbDBType");
    r.Type("MySQL");
    r.Key("Return");
    r.WaitFor("MySQL chosen", [&] {
      return r.OnGui([&] { return On<QComboBox>(w, "cbbDBType")->currentText().toStdString(); }) == "MySQL";
    });
  });

  for (const char* table : kDemoTables) ExpectScriptRecreates(table, folder + "/" + table + ".sql");
}

// A session file without "DestMode", opened: its SQL page shows Replace, the
// mode it runs; Insert chosen from the list with the keyboard makes a script
// without the delete statement.
TEST_F(WizardRealInputTest, AnOpenedSqlSessionShowsTheModeItRunsWithRealClicksAndKeys) {
  SetPromptHandler(nullptr);
  Exec("create table items (id int primary key, v varchar(10))");
  Exec("insert into items values (1, 'a'), (2, 'b')");
  const std::string target = FDir + "/items.sql";
  const std::string sessionFile = FDir + "/items.uld";
  kxtest::WriteFile(sessionFile,
                    "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nSourceStoreType=\n"
                    "SourceSchema=" +
                        FSchema + "\nSourceTable=items\nDestType=Sql\nDestFile=" + target +
                        "\nEncoding=UTF-8\nDestDBType=MySQL\nDestTable=items\n");
  auto wizard = NewWizard("TableToSelectFile", "Sql");
  TConvertWizard& w = *wizard;
  const auto mode = [&](kxtest::TXRig& r) {
    return r.OnGui([&] { return On<QComboBox>(w, "cbbMode")->currentText().toStdString(); });
  };
  std::string opened;
  kxtest::TXRig rig;
  rig.Run([&] { w.LoadSessionFile(sessionFile); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("memSummary")) return;
            r.Click("btnBack");
            if (!r.WaitForWidget("cbbMode")) return;
            opened = mode(r);
            r.Shot("replace");
            r.Click("cbbMode");
            r.Type("Insert");
            r.Key("Return");
            r.WaitFor("Insert chosen", [&] { return mode(r) == "Insert"; });
            r.Shot("insert");
            r.Click("btnNext");
            RunAndCloseWithoutSaving(r, w);
          });
  EXPECT_FALSE(w.Host()->isVisible());
  EXPECT_EQ(opened, "Replace");
  const std::string script = kxtest::ReadFile(target);
  EXPECT_EQ(script.find("delete from"), std::string::npos) << script;
  EXPECT_NE(script.find("values (2,'b')"), std::string::npos) << script;
}

// The CSV page's "BLOB Options..." set in the dialog with the mouse and
// keyboard: each BLOB goes to a file of its own, one file per folder, and the
// CSV file holds the files' paths.
TEST_F(WizardRealInputTest, BlobOptionsDialogWithRealClicksAndKeys) {
  SetPromptHandler(nullptr);
  Exec("create table docs (id int primary key, doc blob)");
  Exec("insert into docs values (1, x'00FF01'), (2, x'0D0A')");
  const std::string target = FDir + "/docs.csv";
  const std::string root = FDir + "/lobs";

  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("cbbSourceTable")) return;
            r.Click("cbbSourceTable");
            r.Type("docs");
            r.Key("Return");
            r.WaitFor("the rows of docs shown", [&] { return On<TStringGrid>(w, "grdData")->RowCount() == 3; });
            r.Click("btnNext");

            if (!TypeTarget(r, w, target)) return;
            r.Click("btnBlobFieldSetting");
            if (!r.WaitForWidget("chkToSeparateFile")) return;
            r.Shot("blob options");
            r.Click("chkToSeparateFile");
            r.WaitFor("the folder editable", [&] {
              QWidget* dialog = QApplication::activeModalWidget();
              auto* folder = dialog ? dialog->findChild<TDirectoryEdit*>("edtBlobFolderRoot") : nullptr;
              return folder && folder->isEnabled();
            });
            r.Click("edtBlobFolderRoot");
            r.Key("ctrl+a");
            r.Type(root);
            r.Click("edtFileCount");
            r.Key("ctrl+a");
            r.Type("1");
            r.WaitFor("one file per folder", [&] {
              QWidget* dialog = QApplication::activeModalWidget();
              auto* count = dialog ? dialog->findChild<QSpinBox*>("edtFileCount") : nullptr;
              return count && count->value() == 1;
            });
            r.Shot("blob options set");
            r.Click("btnOK");
            r.WaitFor("the dialog closed", [&] { return QApplication::activeModalWidget() == w.Host(); });
            r.Click("btnNext");

            RunAndCloseWithoutSaving(r, w);
          });

  const std::string first = root + "/00000001/00000001.doc.blob";
  const std::string second = root + "/00000002/00000002.doc.blob";
  EXPECT_EQ(kxtest::ReadFile(first), std::string("\x00\xff\x01", 3));
  EXPECT_EQ(kxtest::ReadFile(second), "\r\n");
  const std::string csv = kxtest::ReadFile(target);
  EXPECT_NE(csv.find(first), std::string::npos) << csv;
  EXPECT_NE(csv.find(second), std::string::npos) << csv;
}

// A new account: no documents folder yet. The wizard opened with customers
// selected in the object tree shows the table's rows before anything is
// picked; the CSV page and the Excel page propose <documents>/customers.csv
// and .xls, the folder is made for them, and each run writes the file it
// proposed (Python's csv module and xlrd read the rows back).
TEST_F(WizardRealInputTest, NewAccountPreselectedTableAndProposedTargets) {
  SetPromptHandler(nullptr);
  LoadDemoTables();
  const std::string home = FDir + "/new account";
  TEnvGuard env;
  env.Set("HOME", home);
  env.Set("XDG_CONFIG_HOME", home + "/.config");
  env.Unset("XDG_DOCUMENTS_DIR");
  ASSERT_TRUE(std::filesystem::create_directories(home));
  TDBDictionary* dictionary = SourceDBObjectFactory->GetDBDictionary();
  dictionary->SetCurrentSchema(FSchema);
  dictionary->SetCurrentTable("customers");
  const std::string batch = FDir + "/customers.batch";
  kxtest::WriteFile(batch, Batch("select * from customers"));
  const std::string rows = kxtest::ReadFile(batch);
  const int customers = static_cast<int>(std::count(rows.begin(), rows.end(), '\n')) - 1;  // less the heading

  for (const char* destType : {"Csv", "Excel"}) {
    SCOPED_TRACE(destType);
    const std::string proposed = home + "/Documents/customers." + (destType == std::string("Csv") ? "csv" : "xls");
    ASSERT_FALSE(std::filesystem::exists(home + "/Documents"));
    auto wizard = NewWizard("TableToSelectFile", destType);
    TConvertWizard& w = *wizard;
    std::string firstColumn, proposal;
    kxtest::TXRig rig;
    rig.Run([&] { w.Execute(); },
            [&](kxtest::TXRig& r) {
              if (!r.WaitForWidget("grdData")) return;
              r.WaitFor("the rows of the selected table shown",
                        [&] { return On<TStringGrid>(w, "grdData")->RowCount() == 1 + customers; });
              firstColumn = r.OnGui([&] { return On<TStringGrid>(w, "grdData")->Cells(1, 0); });
              r.Shot("preselected");
              r.Click("btnNext");

              if (!r.WaitForWidget("edtDataFile")) return;
              proposal = r.OnGui([&] { return On<TFileNameEdit>(w, "edtDataFile")->FileName(); });
              r.Shot("proposed target");
              r.Click("btnNext");  // the proposal as it is
              RunAndCloseWithoutSaving(r, w);
            });
    EXPECT_FALSE(w.Host()->isVisible());
    EXPECT_EQ(firstColumn, "id");
    EXPECT_EQ(proposal, proposed);
    ASSERT_TRUE(FileExists(proposed));
    std::string output;
    if (destType == std::string("Csv")) {
      EXPECT_EQ(
          kxtest::RunCommand("/usr/bin/python3 " KX_READ_EXPORTS_PY " csv '" + proposed + "' '" + batch + "'", &output),
          0)
          << output;
      EXPECT_EQ(output, "");
    } else {
      const std::string read =
          "import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
          "print(s.nrows, s.cell_value(0,0), s.cell_value(1,1))";
      ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 -c \"" + read + "\" '" + proposed + "'", &output), 0) << output;
      const std::string first = Batch(
          "select count(*) + 1, (select name from customers order by id limit 1) from customers");
      const std::string values = first.substr(first.find('\n') + 1);
      EXPECT_EQ(output, values.substr(0, values.find('\t')) + " id " + values.substr(values.find('\t') + 1));
    }
    std::filesystem::remove_all(home + "/Documents");
  }
  dictionary->SetCurrentTable("");
}

// Stop clicked while a query streams to CSV: the window's title reads
// "KestrixConvert Stop" while the run stops, and the run page's own title
// comes back once it has ended.
TEST_F(WizardRealInputTest, StopTitlesTheWindowUntilTheRunHasEnded) {
  SetPromptHandler(nullptr);
  const std::string target = FDir + "/seq.csv";
  // The record loop lets the window answer, as the program has it.
  SetProcessPendingMessagesProc([] { QCoreApplication::processEvents(); });
  auto wizard = NewWizard("QueryToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  std::vector<std::string> titles;
  QObject::connect(w.Host(), &QWidget::windowTitleChanged,
                   [&](const QString& title) { titles.push_back(title.toStdString()); });
  std::string runTitle, memo;
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("edtSql")) return;
            r.Click("edtSql");
            r.Type("select seq, concat('row ', seq) from seq_1_to_20000000");
            r.Click("btnNext");
            if (!TypeTarget(r, w, target)) return;
            r.Click("btnNext");
            if (!r.WaitForWidget("memSummary")) return;
            r.Click("btnNext");
            r.WaitFor("the run going", [&] { return w.IsRunning(); });
            runTitle = r.OnGui([&] { return w.Host()->windowTitle().toStdString(); });
            r.Click("btnStop");
            r.WaitFor(
                "the run over",
                [&] {
                  auto* close = Current(w)->findChild<QPushButton*>("btnClose");
                  return !w.IsRunning() && close && close->isEnabled();
                },
                30000);
            r.Shot("stopped");
            memo = r.OnGui([&] { return On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString(); });
            r.Click("btnClose");
            if (!r.WaitForWidget("btnNo")) return;
            r.Click("btnNo");
            r.WaitFor("the wizard closed", [&] { return !w.Host()->isVisible(); });
          },
          60);
  SetProcessPendingMessagesProc(nullptr);
  EXPECT_NE(memo.find("Stopped"), std::string::npos) << memo;
  ASSERT_FALSE(runTitle.empty());
  const auto stop = std::find(titles.begin(), titles.end(), "KestrixConvert Stop");
  ASSERT_NE(stop, titles.end()) << ::testing::PrintToString(titles);
  ASSERT_NE(stop + 1, titles.end()) << ::testing::PrintToString(titles);
  EXPECT_EQ(*(stop + 1), runTitle) << ::testing::PrintToString(titles);
  EXPECT_EQ(std::count(titles.begin(), titles.end(), "KestrixConvert Stop"), 1);
}

// The window's close box, pressed (as a window manager sends it) while a
// query streams to CSV: the wizard asks first; No lets the export run on, Yes
// stops it and the wizard closes once the run has ended, the previous file
// kept.
TEST_F(WizardRealInputTest, TheCloseBoxDuringARunAsksBeforeItStops) {
  SetPromptHandler(nullptr);
  const std::string target = FDir + "/seq.csv";
  kxtest::WriteFile(target, "the previous export\n");
  SetProcessPendingMessagesProc([] { QCoreApplication::processEvents(); });
  auto wizard = NewWizard("QueryToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  std::string question;
  bool runningAfterNo = false;
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("edtSql")) return;
            r.Click("edtSql");
            r.Type("select seq, concat('row ', seq) from seq_1_to_20000000");
            r.Click("btnNext");
            if (!TypeTarget(r, w, target)) return;
            r.Click("btnNext");
            if (!r.WaitForWidget("memSummary")) return;
            r.Click("btnNext");
            if (!r.WaitFor("the run going", [&] { return w.IsRunning(); })) return;
            const unsigned long window = r.OnGui([&] { return static_cast<unsigned long>(w.Host()->winId()); });
            r.CloseWindow(window);
            QWidget* box = r.WaitForWidget("MessageBox");
            if (!box) return;
            question = r.OnGui([&] { return static_cast<QMessageBox*>(box)->text().toStdString(); });
            r.Shot("asked");
            r.Click("btnNo");
            r.WaitFor("the question gone", [] {
              for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == "MessageBox" && top->isVisible()) return false;
              return true;
            });
            runningAfterNo = r.OnGui([&] { return w.IsRunning() && w.Host()->isVisible(); });
            r.Shot("running on");
            r.CloseWindow(window);
            if (!r.WaitForWidget("btnYes")) return;
            r.Click("btnYes");
            r.WaitFor(
                "the wizard closed", [&] { return !w.IsRunning() && !w.Host()->isVisible(); }, 30000);
          },
          60);
  SetProcessPendingMessagesProc(nullptr);
  EXPECT_EQ(question, TConvertWizard::kStopRunningExport);
  EXPECT_TRUE(runningAfterNo);
  EXPECT_EQ(kxtest::ReadFile(target), "the previous export\n");
  EXPECT_EQ(kxtest::FolderEntries(FDir), std::vector<std::string>{"seq.csv"});
}

// A wizard step that fails with an error the wizard does not handle opens
// the error report: the picture in it and the screenshot.jpg it sends show
// the wizard's page as it was, not what lay on the screen around it.
TEST_F(WizardRealInputTest, ErrorReportPicturesTheWizardPage) {
  SetPromptHandler(nullptr);
  Exec("create table orders (id int primary key, customer varchar(40))");
  Exec("insert into orders values (1,'Ann'),(2,'Bo')");
  InstallExceptionReport();
  const std::string shot = GetAppDataSubFolder("Kestrix") + "screenshot.jpg";
  std::filesystem::remove(shot);
  // The error passes through Qt's event delivery, whose frames keep guards of
  // the window's buttons that are never released (the guards' shared count is
  // made with the buttons).
  kxtest::TLeaksIgnored qtFrames;
  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  auto* oneTable = dynamic_cast<T1To1Wizard*>(&w);
  ASSERT_NE(oneTable, nullptr);
  oneTable->GetSourcePage()->OnNext = [](TWizardDlg*) { throw std::runtime_error("Raised on purpose by the test"); };
  QImage page;
  bool pictureShown = false;
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("cbbSourceTable")) return;
            r.Click("cbbSourceTable");
            r.Type("orders");
            r.Key("Return");
            r.WaitFor("the rows of orders shown", [&] { return On<TStringGrid>(w, "grdData")->RowCount() == 3; });
            page = r.OnGui([&] { return w.Host()->grab().toImage(); });
            r.Click("btnNext");
            QWidget* report = r.WaitForWidget("ExceptionReportDlg");
            if (!report) return;
            pictureShown = r.OnGui([&] {
              auto* picture = report->findChild<QLabel*>("imgScreenshot");
              return picture->isVisible() && !picture->pixmap().isNull();
            });
            r.Shot("report");
            r.Click("CancelBtn");
            r.WaitFor("the report closed", [] {
              for (QWidget* window : QApplication::topLevelWidgets())
                if (window->objectName() == "ExceptionReportDlg" && window->isVisible()) return false;
              return true;
            });
            r.OnGui([&] { w.Host()->close(); });
            r.WaitFor("the wizard closed", [&] { return !w.Host()->isVisible(); });
          });
  SetShowExceptionReportProc(nullptr);
  EXPECT_TRUE(pictureShown);
  ASSERT_TRUE(FileExists(shot));
  QImage sent(QString::fromStdString(shot));
  ASSERT_FALSE(sent.isNull());
  ASSERT_FALSE(page.isNull());
  page = page.convertToFormat(QImage::Format_RGB888);
  sent = sent.convertToFormat(QImage::Format_RGB888);
  ASSERT_EQ(sent.size(), page.size());
  // Pixel by pixel as the page drew itself (JPEG loses a little), and the
  // page is no plain surface: its grid and buttons are in the picture.
  double difference = 0;
  int darkPixels = 0;
  for (int y = 0; y < page.height(); ++y) {
    const uchar* a = page.constScanLine(y);
    const uchar* b = sent.constScanLine(y);
    for (int x = 0; x < page.width() * 3; ++x) difference += std::abs(int(a[x]) - int(b[x]));
    for (int x = 0; x < page.width(); ++x) darkPixels += b[3 * x] < 80 && b[3 * x + 1] < 80 && b[3 * x + 2] < 80;
  }
  difference /= double(page.width()) * page.height() * 3;
  EXPECT_LT(difference, 6.0);
  EXPECT_GT(darkPixels, 500);
}

// Show Data on the query page with real clicks: a statement that deletes is
// not run, a box says why, and every row stays; a long query is read while
// the page takes nothing but Cancel, and Cancel ends it on the server and
// closes the wizard at once.
TEST_F(WizardRealInputTest, ShowDataRefusesAChangeAndCancelEndsALongQuery) {
  SetPromptHandler(nullptr);  // the real message box
  Exec("create table victim (id int primary key, v varchar(10))");
  Exec("insert into victim values (1,'a'),(2,'b'),(3,'c')");
  const std::string nap = "select sleep(30) as kx_nap_" + FSchema;
  auto running = [&] {
    return Batch("select count(*) from information_schema.processlist where info = '" + nap + "'") != "count(*)\n0\n";
  };
  std::string box;
  bool nextWhileReading = true;
  auto wizard = NewWizard("QueryToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  kxtest::TXRig rig;
  rig.Run([&] { w.Execute(); },
          [&](kxtest::TXRig& r) {
            if (!r.WaitForWidget("edtSql")) return;
            r.Click("edtSql");
            r.Type("delete from victim where id <= 2 returning id, v");
            r.Click("btnGetFields");
            QPointer<QWidget> message = r.WaitForWidget("MessageBox");
            if (!message) return;
            box = r.OnGui([&] {
              auto* label = message->findChild<QLabel*>("qt_msgbox_label");
              return label ? label->text().toStdString() : std::string();
            });
            r.Shot("show data refused");
            r.Key("Return");
            r.WaitFor("the box closed", [&] { return !message || !message->isVisible(); });
            r.WaitFor("the page back", [&] { return On<QPushButton>(w, "btnGetFields")->isEnabled(); });

            r.Click("edtSql");
            r.Key("ctrl+a");
            r.Type(nap);
            r.Click("btnGetFields");
            if (!r.WaitFor("the query running on the server", running)) return;
            nextWhileReading = r.OnGui([&] { return On<QPushButton>(w, "btnNext")->isEnabled(); });
            r.Shot("reading");
            r.Click("btnCancel");
            r.WaitFor("the wizard closed", [&] { return !w.Host()->isVisible(); });
          });
  EXPECT_FALSE(w.Host()->isVisible());
  EXPECT_NE(box.find("Show Data shows the rows of a statement that only reads."), std::string::npos) << box;
  EXPECT_FALSE(nextWhileReading);
  EXPECT_EQ(Batch("select group_concat(id order by id) ids from victim"), "ids\n1,2,3\n");
  EXPECT_TRUE(kxtest::WaitUntil([&] { return !running(); }));
}
