// The many-table wizards over the sandbox, offscreen: tables chosen on the
// source-set page are exported one file each (read back by Python's json,
// xml.etree, csv and html.parser; the SQL scripts replayed by `mariadb`) or
// together into one file; the "Map Items" page lists the chosen tables, shows
// a table's rows from its "...", follows a changed choice, refuses an empty
// list, and its table list goes through the session file and back; the text
// page's BLOB options unload each table's BLOBs into a folder of its own; a
// session just saved closes without asking to be saved.
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTest>

#include <filesystem>

#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UGrid.h"
#include "platform/rtl/IniFiles.h"
#include "tests/ui/wizard/WizardTestSupport.h"
#include "ui/forms/main/UPanDBGrid.h"
#include "ui/forms/wizard/UBlobUnloadOptionForm.h"
#include "ui/forms/wizard/USummaryDlg.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

using Lines = std::vector<std::string>;

class ManyTablesWizardTest : public kxtest::WizardDbTest {
protected:
  void SetUp() override {
    WizardDbTest::SetUp();
    if (IsSkipped()) return;
    for (const char* table : {"a", "b", "c"}) {
      Exec(std::string("create table ") + table + " (id int primary key, name varchar(20))");
      Exec(std::string("insert into ") + table + " values (1,'x <&> \"y\"'),(2,'" + table + "')");
    }
  }

  // On the source-set page: only the named tables ticked, then Next.
  void ChooseTables(TConvertWizard& w, const Lines& tables) {
    auto* grid = On<TGrid>(w, "grdTableList");
    ASSERT_NE(grid, nullptr);
    for (int r = 0; r < grid->RowCount(); ++r)
      grid->SetChecked(0, r, std::find(tables.begin(), tables.end(), grid->Cell(1, r)) != tables.end());
    kxtest::Click(Current(w), "btnNext");
  }

  // The tables the map page lists.
  Lines MapTables(TConvertWizard& w) {
    auto* grid = On<TGrid>(w, "grdTables");
    Lines names;
    if (!grid) return names;
    for (int r = 0; r < grid->RowCount(); ++r) names.push_back(grid->Cell(1, r));
    return names;
  }

  std::string Python(const std::string& program, const std::string& file) {
    const std::string script = FDir + "/read.py";
    kxtest::WriteFile(script, program);
    std::string output;
    EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + script + "' '" + file + "'", &output), 0) << output;
    return output;
  }

  std::string Memo(TConvertWizard& w) { return On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString(); }
};

}  // namespace

TEST_F(ManyTablesWizardTest, TablesToFilesWritesOneReadableFilePerChosenTable) {
  const struct {
    std::string type, page, ext, reader;
  } formats[] = {
      {"JsonSet", "SaveJsonSetDlg", "json",
       "import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8'))\nrows=next(iter(d.values()))\n"
       "print(';'.join(str(r['id'])+'|'+r['name'] for r in rows))\n"},
      {"XmlSet", "SaveXmlSetDlg", "xml",
       "import sys,xml.etree.ElementTree as E\nrows=[r for r in E.parse(sys.argv[1]).getroot().iter() "
       "if r.find('id') is not None]\nprint(';'.join(r.find('id').text+'|'+r.find('name').text for r in rows))\n"},
      {"CsvSet", "SaveTxtSetDlg", "csv",
       "import csv,sys\nrows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
       "print(';'.join('|'.join(r) for r in rows[1:]))\n"},
      {"HtmlSet", "SaveFileSetDlg", "html",
       "import sys\nfrom html.parser import HTMLParser\nclass P(HTMLParser):\n"
       "  def __init__(s):\n    super().__init__(); s.rows=[]; s.cell=None\n"
       "  def handle_starttag(s,t,a):\n    if t=='tr': s.rows.append([])\n    if t=='td': s.cell=''\n"
       "  def handle_endtag(s,t):\n    if t=='td': s.rows[-1].append(s.cell); s.cell=None\n"
       "  def handle_data(s,d):\n    if s.cell is not None: s.cell+=d\n"
       "p=P()\np.feed(open(sys.argv[1],encoding='utf-8').read())\nprint(';'.join('|'.join(r) for r in p.rows[1:]))\n"},
      {"SqlSet", "SaveSqlSetDlg", "sql", ""},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.type);
    const std::string folder = FDir + "/" + f.ext;
    ASSERT_TRUE(ForceDirectories(folder));
    auto wizard = NewWizard("TableSetToSelectFileSet", f.type);
    TConvertWizard& w = *wizard;
    Run(w, [&] {
      ChooseTables(w, {"a", "c"});
      ASSERT_EQ(Current(w)->objectName().toStdString(), f.page);
      kxtest::TypeInto(On<TDirectoryEdit>(w, "edtDataFolder"), folder);
      if (auto* encoding = On<QComboBox>(w, "cbbEncoding")) kxtest::Choose(encoding, "UTF-8");
      if (f.ext == "csv") {  // a text page proposes the last delimiter and quote
        kxtest::TypeInto(On<QComboBox>(w, "cbbDelimiter"), ",");
        kxtest::Choose(On<QComboBox>(w, "cbbQuote"), "\"");
      }
      kxtest::Click(Current(w), "btnNext");
      EXPECT_EQ(MapTables(w), (Lines{"a", "c"}));
      kxtest::Click(Current(w), "btnNext");  // map
      kxtest::Click(Current(w), "btnNext");  // summary: the run
      EXPECT_NE(Memo(w).find("End Convert"), std::string::npos) << Memo(w);
      FPrompts.MessageAnswer = mrNo;
      kxtest::Click(Current(w), "btnClose");
    });
    Messages();
    EXPECT_FALSE(FileExists(folder + "/b." + f.ext));
    for (const char* table : {"a", "c"}) {
      const std::string file = folder + "/" + table + "." + f.ext;
      ASSERT_TRUE(FileExists(file)) << file;
      if (f.ext == "sql")
        ExpectScriptRecreates(table, file);
      else
        EXPECT_EQ(Python(f.reader, file), std::string("1|x <&> \"y\";2|") + table + "\n") << kxtest::ReadFile(file);
    }
  }
}

TEST_F(ManyTablesWizardTest, MapPageFollowsTheChoiceAndKeepsItInTheSessionFile) {
  const std::string folder = FDir + "/out";
  const std::string sessionFile = FDir + "/all.ula";
  ASSERT_TRUE(ForceDirectories(folder));
  auto wizard = NewWizard("TableSetToSelectFileSet", "JsonSet");
  TConvertWizard& w = *wizard;
  EXPECT_EQ(w.GetStepTitles().Text(),
            "Open Source=Open Source Set\r\nTarget=Set Target Set\r\nMap=Map Items\r\nSummary=Summary\r\n"
            "Convert=Convert Data\r\n");
  Run(w, [&] {
    ChooseTables(w, {"a", "b", "c"});
    kxtest::TypeInto(On<TDirectoryEdit>(w, "edtDataFolder"), folder);
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(Current(w)->objectName().toStdString(), "ItemMapDlg");
    EXPECT_EQ(MapTables(w), (Lines{"a", "b", "c"}));
    auto* grid = On<TGrid>(w, "grdTables");
    // The page shows the table list only.
    for (int col : {0, 2, 3, 4, 5}) EXPECT_FALSE(grid->ColumnVisible(col)) << col;
    EXPECT_TRUE(grid->ColumnVisible(1));
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text().toStdString(), "Source Item");
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text().toStdString(), "Destination Item");
    // Back to the choice, b left out: the map follows.
    kxtest::Click(Current(w), "btnBack");
    kxtest::Click(Current(w), "btnBack");
    ChooseTables(w, {"a", "c"});
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(MapTables(w), (Lines{"a", "c"}));
    // A row's "..." shows that table's rows.
    std::string shown;
    FPrompts.OnModal([&](QDialog& d) {
      auto* data = kxtest::Find<TPanDBGrid>(&d, "grdData");
      if (data && QTest::qWaitFor([&] { return data->Model()->FetchedCount() > 1; }, 10000))
        shown = data->Model()->CellText(1, 1);
      return 0;
    });
    On<TGrid>(w, "grdTables")->SelectRow(1);
    emit On<TGrid>(w, "grdTables")->ButtonClick(1, 1);
    EXPECT_EQ(shown, "c");
    // Nothing to convert is refused with the page's message.
    On<TGrid>(w, "grdTables")->SetAllChecked(0, false);
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(Messages(), Lines{"please select items"});
    EXPECT_EQ(Current(w)->objectName().toStdString(), "ItemMapDlg");
    On<TGrid>(w, "grdTables")->SetAllChecked(0, true);
    kxtest::Click(Current(w), "btnNext");
    kxtest::Click(Current(w), "btnNext");  // the run
    FPrompts.AnswerFile(sessionFile);
    kxtest::Click(Current(w), "btnSaveConfig");
    kxtest::Click(Current(w), "btnClose");
  });
  EXPECT_EQ(Messages(), Lines{});
  EXPECT_TRUE(FileExists(folder + "/a.json"));
  EXPECT_TRUE(FileExists(folder + "/c.json"));
  EXPECT_FALSE(FileExists(folder + "/b.json"));
  TIniFile ini(sessionFile);
  EXPECT_EQ(ini.ReadString("Unload", "ConvertType", "?"), "TableSetToSelectFileSet");
  EXPECT_EQ(ini.ReadString("Unload", "DestFolder", "?"), folder);

  // Reopened: the summary first, and the map lists the saved tables.
  auto again = NewWizard("TableSetToSelectFileSet", "JsonSet");
  Run(
      *again,
      [&] {
        TConvertWizard& r = *again;
        EXPECT_EQ(Current(r), static_cast<QWidget*>(r.GetSummaryPage()));
        kxtest::Click(Current(r), "btnBack");
        EXPECT_EQ(Current(r)->objectName().toStdString(), "ItemMapDlg");
        EXPECT_EQ(MapTables(r), (Lines{"a", "c"}));
        kxtest::Click(Current(r), "btnCancel");
      },
      sessionFile);
  EXPECT_EQ(Messages(), Lines{});
}

TEST_F(ManyTablesWizardTest, SimilarTablesGoIntoOneFile) {
  const std::string target = FDir + "/all.json";
  auto wizard = NewWizard("TableSetToSelectFile", "Json");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    ChooseTables(w, {"a", "c"});
    ASSERT_EQ(Current(w)->objectName().toStdString(), "SaveJsonDlg");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
    kxtest::Click(Current(w), "btnNext");
    kxtest::Click(Current(w), "btnNext");  // summary: the run
    EXPECT_NE(Memo(w).find("End Convert"), std::string::npos) << Memo(w);
    FPrompts.MessageAnswer = mrNo;
    kxtest::Click(Current(w), "btnClose");
  });
  Messages();
  ASSERT_TRUE(FileExists(target));
  EXPECT_EQ(Python("import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                   "print(';'.join(str(r['id'])+'|'+r['name'] for v in d.values() for r in v))\n",
                   target),
            "1|x <&> \"y\";2|a;1|x <&> \"y\";2|c\n")
      << kxtest::ReadFile(target);
}

// The text page's "BLOB Options" opens the dialog over the export's
// large-object settings: the tables' BLOBs go to files of their own, a folder
// per table, and the CSV files hold the paths.
TEST_F(ManyTablesWizardTest, BlobOptionsOfTheTextPageUnloadEachTablesBlobsToFiles) {
  for (const char* table : {"d1", "d2"}) {
    Exec(std::string("create table ") + table + " (id int primary key, doc blob)");
    Exec(std::string("insert into ") + table + " values (1, x'00FF" + (table[1] == '1' ? "01" : "02") +
         "'), (2, null)");
  }
  const std::string folder = FDir + "/csv";
  const std::string root = FDir + "/lobs";
  ASSERT_TRUE(ForceDirectories(folder));
  auto wizard = NewWizard("TableSetToSelectFileSet", "CsvSet");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    ChooseTables(w, {"d1", "d2"});
    kxtest::TypeInto(On<TDirectoryEdit>(w, "edtDataFolder"), folder);
    kxtest::Choose(On<QComboBox>(w, "cbbEncoding"), "UTF-8");
    kxtest::TypeInto(On<QComboBox>(w, "cbbDelimiter"), ",");
    kxtest::Choose(On<QComboBox>(w, "cbbQuote"), "\"");
    FPrompts.OnModal([&](QDialog& d) {
      auto& form = static_cast<TBlobUnloadOptionForm&>(d);
      form.chkToSeparateFile->click();
      form.edtBlobFolderRoot->SetDirectory(root);
      kxtest::Click(&d, "btnOK");
      return d.result();
    });
    kxtest::Click(Current(w), "btnBlobFieldSetting");
    kxtest::Click(Current(w), "btnNext");
    kxtest::Click(Current(w), "btnNext");  // map
    kxtest::Click(Current(w), "btnNext");  // summary: the run
    EXPECT_NE(Memo(w).find("End Convert"), std::string::npos) << Memo(w);
    FPrompts.MessageAnswer = mrNo;
    kxtest::Click(Current(w), "btnClose");
  });
  Messages();
  for (const std::string table : {"d1", "d2"}) {
    const std::string blob = root + "/" + table + "/00000000/00000001.doc.blob";
    EXPECT_EQ(kxtest::ReadFile(blob), std::string("\x00\xff", 2) + (table == "d1" ? "\x01" : "\x02"));
    EXPECT_EQ(kxtest::ReadFile(folder + "/" + table + ".csv"),
              "\"id\",\"doc\"\r\n\"1\",\"" + blob + "\"\r\n\"2\",\"\"\r\n");
  }
}

// A similar-tables session saved from the run page closes without asking to
// save it again; one changed after saving asks.
TEST_F(ManyTablesWizardTest, SimilarTablesSessionJustSavedClosesWithoutAsking) {
  const std::string target = FDir + "/all.csv";
  const std::string sessionFile = FDir + "/all.uls";
  auto wizard = NewWizard("TableSetToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    ChooseTables(w, {"a", "c"});
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
    kxtest::Click(Current(w), "btnNext");
    kxtest::Click(Current(w), "btnNext");  // summary: the run
    EXPECT_NE(Memo(w).find("End Convert"), std::string::npos) << Memo(w);
    FPrompts.AnswerFile(sessionFile);
    kxtest::Click(Current(w), "btnSaveConfig");
    kxtest::Click(Current(w), "btnClose");
  });
  EXPECT_EQ(Messages(), Lines{});
  ASSERT_TRUE(FileExists(sessionFile));
  ASSERT_TRUE(FileExists(target));

  auto again = NewWizard("TableSetToSelectFile", "Csv");
  Run(
      *again,
      [&] {
        TConvertWizard& r = *again;
        kxtest::Click(Current(r), "btnBack");                            // the summary's Back: the target page
        kxtest::Choose(On<QComboBox>(r, "cbbEncoding"), "UTF-8 + BOM");  // the saved one is UTF-8
        kxtest::Click(Current(r), "btnNext");
        kxtest::Click(Current(r), "btnNext");  // the run
        FPrompts.MessageAnswer = mrNo;
        kxtest::Click(Current(r), "btnClose");
      },
      sessionFile);
  EXPECT_EQ(Messages(), Lines{"Save changed session now?\r\n" + sessionFile});
}

// Tables to files of different columns, names holding "#" among them (a
// table's, a column's), and one table whose column holds "#": the session
// saved right after the run closes without asking to be saved.
TEST_F(ManyTablesWizardTest, ASessionJustSavedClosesWithoutAsking) {
  Exec("create table wide (code varchar(5) primary key, qty int, note text)");
  Exec("insert into wide values ('k1', 3, 'n')");
  Exec("create table `n#1` (id int primary key, `at#` date)");
  Exec("insert into `n#1` values (1, '2024-02-03')");
  Exec(
      "create table customers (id int not null auto_increment primary key, name varchar(100) not null, "
      "email varchar(120) null, birthday date null, signed_up datetime not null, active tinyint(1) not null, "
      "credit decimal(12,2) null, rating float null, notes text null)");
  Exec("insert into customers values (1, 'Ada', null, '1815-12-10', '2021-03-04 09:15:00', 1, 1250.50, 4.5, 'x')");
  Exec(
      "create table orders (id int not null auto_increment primary key, customer_id int not null, "
      "ordered_at datetime(3) not null, status enum('new','paid') not null, total decimal(12,2) not null, "
      "comment varchar(255) null)");
  Exec("insert into orders values (1, 1, '2024-01-02 10:00:00.125', 'paid', 87.30, null)");
  const struct {
    Lines Tables;
    std::string Type;
  } cases[] = {
      {{"customers", "orders"}, "CsvSet"}, {{"n#1", "wide"}, "CsvSet"}, {{"a", "n#1"}, "JsonSet"}, {{"n#1"}, "Csv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Tables[0] + " " + c.Type);
    const bool one = c.Tables.size() == 1;
    const std::string folder = FDir + "/" + c.Type + std::to_string(c.Tables.size());
    const std::string sessionFile = folder + (one ? ".uld" : ".ula");
    ASSERT_TRUE(ForceDirectories(folder));
    auto wizard = NewWizard(one ? "TableToSelectFile" : "TableSetToSelectFileSet", c.Type);
    TConvertWizard& w = *wizard;
    Run(w, [&] {
      if (one) {
        kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), c.Tables[0]);
        kxtest::Click(Current(w), "btnNext");
        kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), folder + "/one.csv");
      } else {
        ChooseTables(w, c.Tables);
        kxtest::TypeInto(On<TDirectoryEdit>(w, "edtDataFolder"), folder);
        kxtest::Click(Current(w), "btnNext");  // map
      }
      kxtest::Click(Current(w), "btnNext");
      kxtest::Click(Current(w), "btnNext");  // summary: the run
      EXPECT_NE(Memo(w).find("End Convert"), std::string::npos) << Memo(w);
      FPrompts.AnswerFile(sessionFile);
      kxtest::Click(Current(w), "btnSaveConfig");
      FPrompts.MessageAnswer = mrNo;
      kxtest::Click(Current(w), "btnClose");
    });
    EXPECT_EQ(Messages(), Lines{});
    EXPECT_TRUE(FileExists(sessionFile));
  }
}

// Similar tables into one file: back on the tables page and forward again
// with the same tables, the target page keeps the user's file, header setting
// and columns, in a new wizard and in an opened session (which then runs as
// it came and closes without asking); other tables make it propose anew.
TEST_F(ManyTablesWizardTest, SimilarTablesKeepTheTargetThroughBackAndNext) {
  const std::string target = FDir + "/all.csv";
  const std::string sessionFile = FDir + "/all.uls";
  struct TShown {
    std::string File;
    bool Header = true;
    Lines Columns;
  };
  auto shown = [&](TConvertWizard& w) {
    TShown s;
    s.File = On<TFileNameEdit>(w, "edtDataFile")->FileName();
    s.Header = On<QCheckBox>(w, "chkHeader")->isChecked();
    auto* fields = On<TGrid>(w, "grdFields");
    for (int row = 0; row < fields->RowCount(); ++row)
      if (fields->Checked(0, row)) s.Columns.push_back(fields->Cell(1, row));
    return s;
  };
  TShown kept, other;
  // The names of a and c, in double quotes, no header line.
  const std::string rows = "\"x <&> \"\"y\"\"\"\r\n\"a\"\r\n\"x <&> \"\"y\"\"\"\r\n\"c\"\r\n";
  auto wizard = NewWizard("TableSetToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    ChooseTables(w, {"a", "c"});
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), target);
    On<QCheckBox>(w, "chkHeader")->setChecked(false);
    On<TGrid>(w, "grdFields")->SetChecked(0, 0, false);  // no id
    kxtest::Click(Current(w), "btnBack");
    kxtest::Click(Current(w), "btnNext");
    kept = shown(w);
    kxtest::Click(Current(w), "btnNext");
    FPrompts.AnswerFile(sessionFile);
    kxtest::Click(Current(w), "btnNext");  // summary: the run
    kxtest::Click(Current(w), "btnSaveConfig");
    kxtest::Click(Current(w), "btnClose");
  });
  EXPECT_EQ(Messages(), Lines{});
  EXPECT_EQ(kept.File, target);
  EXPECT_FALSE(kept.Header);
  EXPECT_EQ(kept.Columns, Lines{"name"});
  EXPECT_EQ(kxtest::ReadFile(target), rows);
  ASSERT_TRUE(FileExists(sessionFile));
  std::filesystem::remove(target);

  auto again = NewWizard("TableSetToSelectFile", "Csv");
  Run(
      *again,
      [&] {
        TConvertWizard& r = *again;
        kxtest::Click(Current(r), "btnBack");
        kxtest::Click(Current(r), "btnBack");
        EXPECT_EQ(Current(r), r.Pages().front().get());
        kxtest::Click(Current(r), "btnNext");
        kept = shown(r);
        kxtest::Click(Current(r), "btnNext");
        kxtest::Click(Current(r), "btnNext");  // summary: the run
        FPrompts.MessageAnswer = mrNo;
        kxtest::Click(Current(r), "btnClose");
      },
      sessionFile);
  EXPECT_EQ(Messages(), Lines{});
  EXPECT_EQ(kept.File, target);
  EXPECT_FALSE(kept.Header);
  EXPECT_EQ(kept.Columns, Lines{"name"});
  EXPECT_EQ(kxtest::ReadFile(target), rows);
  EXPECT_EQ(kxtest::FolderEntries(FDir), (Lines{"all.csv", "all.uls"}));

  auto otherTables = NewWizard("TableSetToSelectFile", "Csv");
  Run(
      *otherTables,
      [&] {
        TConvertWizard& r = *otherTables;
        kxtest::Click(Current(r), "btnBack");
        kxtest::Click(Current(r), "btnBack");
        ChooseTables(r, {"b", "c"});
        other = shown(r);
        kxtest::Click(Current(r), "btnCancel");
      },
      sessionFile);
  EXPECT_EQ(other.File, FDir + "/b.csv");
  EXPECT_TRUE(other.Header);
  EXPECT_EQ(other.Columns, (Lines{"id", "name"}));
}

// An opened tables session taken back to its first page and forward again,
// nothing touched, runs its selection as the session gives it: its columns
// only, in its order, also into files with the column map on; the target
// page shows them ticked on the way.
TEST_F(ManyTablesWizardTest, AnOpenedTablesSessionKeepsItsColumnsThroughTheFirstPage) {
  const std::string folder = FDir + "/out";
  ASSERT_TRUE(ForceDirectories(folder));
  struct TCase {
    const char* Kind;
    const char* Dest;
    std::string Keys;
    Lines Ticked;
    std::string Rows;  // of table a
  };
  const std::string nameId = "\"name\",\"id\"\r\n\"x <&> \"\"y\"\"\",1\r\n\"a\",2\r\n";
  const TCase cases[] = {
      {"TableSetToSelectFileSet",
       "CsvSet",
       "DestFolder=" + folder + "\nMapColumns=1\nColumns=2|1\n",
       {"id", "name"},
       nameId},
      {"TableSetToSelectFileSet",
       "CsvSet",
       "DestFolder=" + folder + "\nMapColumns=1\nSelectedColumnNames=name\n",
       {"name"},
       "\"name\"\r\n\"x <&> \"\"y\"\"\"\r\n\"a\"\r\n"},
      {"TableSetToSelectFile",
       "Csv",
       "DestFile=" + folder + "/a.csv\nColumns=2|1\n",
       {"id", "name"},
       nameId + "\"x <&> \"\"y\"\"\",1\r\n\"c\",2\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Keys);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(ForceDirectories(folder));
    const std::string sessionFile = FDir + "/tables.ses";
    kxtest::WriteFile(sessionFile, std::string("[Unload]\nConvertType=") + c.Kind + "\nSourceType=TableSet\nDestType=" +
                                       c.Dest + "\nSourceStoreType=\nSourceSchema=" + FSchema +
                                       "\nSelectedItems=a,c\nFileType=csv\nEncoding=UTF-8\nDestDelimiter=,\n"
                                       "DestQuotedBy=\"\nDestQuotedNumber=0\nDestHeader=-1\nLoadRowsType=All\n"
                                       "ErrorsToAllow=50\nLogFile=\n" +
                                       c.Keys);
    auto wizard = NewWizard(c.Kind, c.Dest);
    TConvertWizard& w = *wizard;
    Lines ticked;
    Run(
        w,
        [&] {
          while (Current(w) != w.Pages().front().get()) kxtest::Click(Current(w), "btnBack");
          kxtest::Click(Current(w), "btnNext");
          auto* fields = On<TGrid>(w, "grdFields");
          ASSERT_NE(fields, nullptr);
          for (int row = 0; row < fields->RowCount(); ++row)
            if (fields->Checked(0, row)) ticked.push_back(fields->Cell(1, row));
          while (Current(w) != static_cast<QWidget*>(w.GetSummaryPage())) kxtest::Click(Current(w), "btnNext");
          kxtest::Click(Current(w), "btnNext");  // the run
          EXPECT_NE(Memo(w).find("End Convert"), std::string::npos) << Memo(w);
          kxtest::Click(Current(w), "btnClose");
        },
        sessionFile);
    EXPECT_EQ(Messages(), Lines{});
    EXPECT_EQ(ticked, c.Ticked);
    EXPECT_EQ(kxtest::ReadFile(folder + "/a.csv"), c.Rows);
  }
}

// Tables to files with "Map Columns For Similar Files": a column renamed on
// the target page is in the saved session; the session opened again and
// walked from its first page shows the new name, writes the files the window
// wrote, and closes without asking. Renamed again and run, Close asks to save
// the changed session, as for any other change.
TEST_F(ManyTablesWizardTest, AColumnRenamedOnTheTargetPageGoesThroughTheSessionFile) {
  const std::string folder = FDir + "/out";
  const std::string window = FDir + "/window";
  const std::string sessionFile = FDir + "/renamed.ula";
  ASSERT_TRUE(ForceDirectories(folder));
  // The destination names of the ticked rows on the target page.
  auto destNames = [&](TConvertWizard& w) {
    Lines names;
    auto* fields = On<TGrid>(w, "grdFields");
    for (int row = 0; fields && row < fields->RowCount(); ++row)
      if (fields->Checked(0, row)) names.push_back(fields->Cell(2, row));
    return names;
  };
  auto runAndClose = [&](TConvertWizard& w) {
    while (Current(w) != static_cast<QWidget*>(w.GetSummaryPage())) kxtest::Click(Current(w), "btnNext");
    kxtest::Click(Current(w), "btnNext");  // the run
    EXPECT_NE(Memo(w).find("End Convert"), std::string::npos) << Memo(w);
  };
  auto wizard = NewWizard("TableSetToSelectFileSet", "CsvSet");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    ChooseTables(w, {"a", "c"});
    kxtest::TypeInto(On<TDirectoryEdit>(w, "edtDataFolder"), folder);
    kxtest::Choose(On<QComboBox>(w, "cbbEncoding"), "UTF-8");
    kxtest::TypeInto(On<QComboBox>(w, "cbbDelimiter"), ",");
    kxtest::Choose(On<QComboBox>(w, "cbbQuote"), "\"");
    On<QCheckBox>(w, "cbMapColumns")->click();
    On<TGrid>(w, "grdFields")->SetCell(2, 1, "label");
    runAndClose(w);
    FPrompts.AnswerFile(sessionFile);
    kxtest::Click(Current(w), "btnSaveConfig");
    kxtest::Click(Current(w), "btnClose");
  });
  EXPECT_EQ(Messages(), Lines{});
  EXPECT_EQ(TIniFile(sessionFile).ReadString("Unload", "Fields", "?"), "id###|label###");
  for (const char* table : {"a", "c"})
    EXPECT_EQ(kxtest::ReadFile(folder + "/" + table + ".csv"),
              std::string("\"id\",\"label\"\r\n\"1\",\"x <&> \"\"y\"\"\"\r\n\"2\",\"") + table + "\"\r\n");
  std::filesystem::rename(folder, window);
  ASSERT_TRUE(ForceDirectories(folder));

  Lines shown;
  auto again = NewWizard("TableSetToSelectFileSet", "CsvSet");
  Run(
      *again,
      [&] {
        TConvertWizard& r = *again;
        while (Current(r) != r.Pages().front().get()) kxtest::Click(Current(r), "btnBack");
        kxtest::Click(Current(r), "btnNext");
        shown = destNames(r);
        runAndClose(r);
        kxtest::Click(Current(r), "btnClose");
      },
      sessionFile);
  EXPECT_EQ(Messages(), Lines{});
  EXPECT_EQ(shown, (Lines{"id", "label"}));
  EXPECT_EQ(kxtest::FolderEntries(folder), kxtest::FolderEntries(window));
  for (const char* table : {"a", "c"})
    EXPECT_EQ(kxtest::ReadFile(folder + "/" + table + ".csv"), kxtest::ReadFile(window + "/" + table + ".csv"))
        << table;

  auto renamed = NewWizard("TableSetToSelectFileSet", "CsvSet");
  Run(
      *renamed,
      [&] {
        TConvertWizard& r = *renamed;
        kxtest::Click(Current(r), "btnBack");  // the map page
        kxtest::Click(Current(r), "btnBack");  // the target page
        On<TGrid>(r, "grdFields")->SetCell(2, 1, "title");
        runAndClose(r);
        FPrompts.MessageAnswer = mrNo;
        kxtest::Click(Current(r), "btnClose");
      },
      sessionFile);
  EXPECT_EQ(Messages(), Lines{"Save changed session now?\r\n" + sessionFile});
  const std::string retitled = kxtest::ReadFile(folder + "/a.csv");
  EXPECT_EQ(retitled.substr(0, retitled.find("\r\n")), "\"id\",\"title\"");
  EXPECT_EQ(TIniFile(sessionFile).ReadString("Unload", "Fields", "?"), "id###|label###");
}

// Tables whose names differ only in letter case are two tables: the window's
// run writes each one's own rows into its own file, and so does the session
// it saves when it is opened and run again.
TEST_F(ManyTablesWizardTest, TablesWhoseNamesDifferInCaseEachWriteTheirOwnRows) {
  const std::string folding = Batch("select @@lower_case_table_names as n");
  if (folding.find("\n0") == std::string::npos) GTEST_SKIP() << "the server folds table names: " << folding;
  Exec("create table `Mixed` (id int, name varchar(20))");
  Exec("insert into `Mixed` values (701, 'upper')");
  Exec("create table `mixed` (id int, name varchar(20))");
  Exec("insert into `mixed` values (801, 'lower'), (802, 'lower')");
  const std::string folder = FDir + "/cased";
  const std::string sessionFile = FDir + "/cased.ula";
  ASSERT_TRUE(ForceDirectories(folder));
  const auto expectOwnRows = [&] {
    EXPECT_EQ(kxtest::ReadFile(folder + "/Mixed.csv"), "\"id\",\"name\"\r\n\"701\",\"upper\"\r\n");
    EXPECT_EQ(kxtest::ReadFile(folder + "/mixed.csv"), "\"id\",\"name\"\r\n\"801\",\"lower\"\r\n\"802\",\"lower\"\r\n");
  };
  auto wizard = NewWizard("TableSetToSelectFileSet", "CsvSet");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    ChooseTables(w, {"mixed", "Mixed"});
    kxtest::TypeInto(On<TDirectoryEdit>(w, "edtDataFolder"), folder);
    kxtest::Choose(On<QComboBox>(w, "cbbEncoding"), "UTF-8");
    kxtest::TypeInto(On<QComboBox>(w, "cbbDelimiter"), ",");
    kxtest::Choose(On<QComboBox>(w, "cbbQuote"), "\"");
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(MapTables(w).size(), 2u);
    kxtest::Click(Current(w), "btnNext");  // map
    kxtest::Click(Current(w), "btnNext");  // summary: the run
    EXPECT_NE(Memo(w).find("End Convert"), std::string::npos) << Memo(w);
    FPrompts.AnswerFile(sessionFile);
    kxtest::Click(Current(w), "btnSaveConfig");
    kxtest::Click(Current(w), "btnClose");
  });
  EXPECT_EQ(Messages(), Lines{});
  expectOwnRows();
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(ForceDirectories(folder));
  auto again = NewWizard("TableSetToSelectFileSet", "CsvSet");
  Run(
      *again,
      [&] {
        TConvertWizard& r = *again;
        while (Current(r) != static_cast<QWidget*>(r.GetSummaryPage())) kxtest::Click(Current(r), "btnNext");
        kxtest::Click(Current(r), "btnNext");  // the run
        EXPECT_NE(Memo(r).find("End Convert"), std::string::npos) << Memo(r);
        kxtest::Click(Current(r), "btnClose");
      },
      sessionFile);
  EXPECT_EQ(Messages(), Lines{});
  expectOwnRows();
}
