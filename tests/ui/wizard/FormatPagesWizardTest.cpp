// Every one-file format page of the one-table wizard, offscreen over the
// sandbox: the page the format brings, the file named after the table, a run,
// and the file read back by an independent reader (Python's csv, json,
// xml.etree and html.parser); the SQL script is run by `mariadb` into a new
// table that must hold the same rows. A new text page proposes the last
// delimiter and quote, and opening a wizard leaves today's log file as it was.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "engine/UConvertSession.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UGrid.h"
#include "platform/rtl/DateUtils.h"
#include "tests/ui/wizard/WizardTestSupport.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {

class FormatPagesWizardTest : public kxtest::WizardDbTest {
protected:
  void SetUp() override {
    WizardDbTest::SetUp();
    if (IsSkipped()) return;
    Exec("create table items (id int primary key, name varchar(40), price decimal(8,2))");
    Exec("insert into items values (1,'Ann <&> \"A\"',10.50),(2,'caf\xC3\xA9',NULL),(3,'Zoe',0)");
  }

  // Runs a new one-table wizard of the destination type over the items
  // table into the file; setPage changes the format page before Next.
  void Export(const std::string& destType, const std::string& page, const std::string& file,
              const std::function<void(TConvertWizard&)>& setPage = nullptr) {
    auto wizard = NewWizard("TableToSelectFile", destType);
    TConvertWizard& w = *wizard;
    Run(w, [&] {
      kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "items");
      kxtest::Click(Current(w), "btnNext");
      EXPECT_EQ(Current(w)->objectName().toStdString(), page);
      EXPECT_EQ(ExtractFileName(On<TFileNameEdit>(w, "edtDataFile")->FileName()),
                "items." + ExtractFileExt(file).substr(1));
      kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), file);
      kxtest::Choose(On<QComboBox>(w, "cbbEncoding"), "UTF-8");
      // The column map says which formats take a null text.
      auto* grid = On<TGrid>(w, "grdFields");
      EXPECT_EQ(grid->horizontalHeaderItem(grid->ColumnByName("clmNullIf"))->toolTip().toStdString(),
                "The text that stands for NULL in this column. Only SQL scripts use it (they write null for it); "
                "every other format writes the text as it is.");
      if (setPage) setPage(w);
      kxtest::Click(Current(w), "btnNext");
      kxtest::Click(Current(w), "btnNext");  // summary
      const std::string memo = On<QPlainTextEdit>(w, "memOutput")->toPlainText().toStdString();
      EXPECT_NE(memo.find("Total Convert Records: 3"), std::string::npos) << memo;
      FPrompts.MessageAnswer = mrNo;  // the session is not saved
      kxtest::Click(Current(w), "btnClose");
    });
    EXPECT_FALSE(w.Host()->isVisible()) << destType;
    EXPECT_EQ(Messages(), std::vector<std::string>{"Save changed session now?\r\n" + w.GetSession()->GetDescription()})
        << destType;
  }

  // The output of a Python program given the file.
  std::string Python(const std::string& program, const std::string& file) {
    const std::string script = FDir + "/read.py";
    kxtest::WriteFile(script, program);
    std::string output;
    EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + script + "' '" + file + "'", &output), 0) << output;
    return output;
  }
};

const char* const kRows = "1|Ann <&> \"A\"|10.50\n2|caf\xC3\xA9|\n3|Zoe|0.00\n";

}  // namespace

TEST_F(FormatPagesWizardTest, EachFormatPageExportsTheTable) {
  const struct {
    std::string type, page, file, reader;
  } formats[] = {
      {"Csv", "SaveTxtDlg", "items.csv",
       "import csv,sys\nrows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
       "for r in rows[1:]: print('|'.join(r))\n"},
      {"Json", "SaveJsonDlg", "items.json",
       "import json,sys\nd=json.load(open(sys.argv[1],encoding='utf-8'))\nrows=next(iter(d.values()))\n"
       "for r in rows: print('|'.join('' if r[k] is None else str(r[k]) for k in ('id','name','price')))\n"},
      {"Xml", "SaveXmlDlg", "items.xml",
       "import sys,xml.etree.ElementTree as E\nroot=E.parse(sys.argv[1]).getroot()\n"
       "for rec in root: print('|'.join((rec.find(k).text or '') if rec.find(k) is not None else rec.get(k,'')"
       " for k in ('id','name','price')))\n"},
      {"Html", "SaveHtmlDlg", "items.html",
       "import sys\nfrom html.parser import HTMLParser\nclass P(HTMLParser):\n"
       "  rows=[];cell=None\n"
       "  def handle_starttag(s,t,a):\n"
       "    if t=='tr': s.rows.append([])\n"
       "    if t in('td','th'): s.cell=''\n"
       "  def handle_endtag(s,t):\n"
       "    if t in('td','th'): s.rows[-1].append(s.cell.strip()); s.cell=None\n"
       "  def handle_data(s,d):\n"
       "    if s.cell is not None: s.cell+=d\n"
       "p=P(); p.feed(open(sys.argv[1],encoding='utf-8').read())\n"
       "for r in p.rows[1:]: print('|'.join(r))\n"},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.type);
    const std::string file = FDir + "/" + f.file;
    Export(f.type, f.page, file);
    ASSERT_TRUE(FileExists(file));
    std::string rows = Python(f.reader, file);
    if (f.type == "Json") {  // numbers stay numbers: 10.5, and NULL is null
      EXPECT_EQ(rows, "1|Ann <&> \"A\"|10.5\n2|caf\xC3\xA9|\n3|Zoe|0.0\n") << kxtest::ReadFile(file);
    } else {
      EXPECT_EQ(rows, kRows) << kxtest::ReadFile(file);
    }
  }
}

// The texts "NULL" and "null" stay texts: the page proposes no null text.
TEST_F(FormatPagesWizardTest, SqlScriptRecreatesTheRows) {
  Exec("update items set name = if(id = 2, 'NULL', 'null') where id in (2, 3)");
  const std::string file = FDir + "/items.sql";
  Export("Sql", "SaveSqlDlg", file,
         [&](TConvertWizard& w) { kxtest::TypeInto(On<QLineEdit>(w, "edtTable"), "items_copy"); });
  Exec("create table items_copy like items");
  std::string output;
  const std::string load = "MYSQL_PWD='" + std::string(getenv("KESTRIX_TEST_MYSQL_PASSWORD")) +
                           "' mariadb --host=" + getenv("KESTRIX_TEST_MYSQL_HOST") +
                           " --port=" + getenv("KESTRIX_TEST_MYSQL_PORT") +
                           " --user=" + getenv("KESTRIX_TEST_MYSQL_USER") + " " + FSchema + " < '" + file + "'";
  ASSERT_EQ(kxtest::RunCommand(load, &output), 0) << output << kxtest::ReadFile(file);
  const std::string rows = "select id, hex(name), name is null, price from ";
  EXPECT_EQ(Batch(rows + "items_copy order by id"), Batch(rows + "items order by id"));
}

// The SQL page shows the mode a session runs: a new one Insert, an opened
// one its mode in the list's spelling, and one without a mode Replace, which
// the run then is (its script deletes the rows first). A mode the writer does
// not know refuses the session as it opens (the window tells the message),
// before a page shows.
TEST_F(FormatPagesWizardTest, TheSqlPageShowsTheModeASessionRuns) {
  std::string shown;
  Export("Sql", "SaveSqlDlg", FDir + "/new.sql",
         [&](TConvertWizard& w) { shown = On<QComboBox>(w, "cbbMode")->currentText().toStdString(); });
  EXPECT_EQ(shown, "Insert");
  EXPECT_EQ(kxtest::ReadFile(FDir + "/new.sql").find("delete from"), std::string::npos);
  const struct {
    std::string keys, shown, first;  // first: the statement after the script's header
  } cases[] = {
      {"", "Replace", "delete from `items`;"},
      {"DestMode=upsert\nDestUpdateKey=id\n", "Upsert", "INSERT INTO `items`"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::string target = FDir + "/opened" + std::to_string(++n) + ".sql";
    const std::string sessionFile = FDir + "/opened.uld";
    kxtest::WriteFile(sessionFile,
                      "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nSourceStoreType=\n"
                      "SourceSchema=" +
                          FSchema + "\nSourceTable=items\nDestType=Sql\nDestFile=" + target +
                          "\nEncoding=UTF-8\nDestDBType=MySQL\nDestTable=items\n" + c.keys);
    auto wizard = NewWizard("TableToSelectFile", "Sql");
    TConvertWizard& w = *wizard;
    shown.clear();
    Run(
        w,
        [&] {
          for (int back = 0; back < 5 && Current(w)->objectName() != "SaveSqlDlg"; ++back)
            kxtest::Click(Current(w), "btnBack");
          shown = On<QComboBox>(w, "cbbMode")->currentText().toStdString();
          while (w.Host()->windowTitle().toStdString() != "Convert") kxtest::Click(Current(w), "btnNext");
          FPrompts.MessageAnswer = mrNo;
          kxtest::Click(Current(w), "btnClose");
        },
        sessionFile);
    EXPECT_EQ(shown, c.shown);
    const std::string script = kxtest::ReadFile(target);
    const std::string header = "TIME_ZONE='+00:00';\r\n";
    ASSERT_NE(script.find(header), std::string::npos) << script;
    EXPECT_EQ(script.find(c.first), script.find(header) + header.size()) << script;
    Messages();
  }
  // A mode the writer does not know.
  const std::string sessionFile = FDir + "/append.uld";
  kxtest::WriteFile(sessionFile,
                    "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nSourceStoreType=\n"
                    "SourceSchema=" +
                        FSchema + "\nSourceTable=items\nDestType=Sql\nDestFile=" + FDir +
                        "/append.sql\nEncoding=UTF-8\nDestDBType=MySQL\nDestTable=items\n"
                        "DestMode=Append\n");
  auto wizard = NewWizard("TableToSelectFile", "Sql");
  bool shownWizard = false;
  try {
    Run(
        *wizard, [&] { shownWizard = true; }, sessionFile);
    ADD_FAILURE() << "opened";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "The session's \"DestMode\" holds \"Append\": the write mode of an SQL script is Insert, Update, "
              "Upsert or Replace (any letter case); a session without \"DestMode\" is Replace, which writes "
              "\"delete from <table>;\" first.");
  }
  EXPECT_FALSE(shownWizard);
  EXPECT_FALSE(kxtest::FileExists(FDir + "/append.sql"));
}

TEST_F(FormatPagesWizardTest, NewWizardProposesTheLastDelimiterAndKeepsTodaysLog) {
  const std::string log = GetAppDataSubFolder("Kestrix") + FormatDateTime("yyyymmdd", Now()) + ".log";
  CreateDirectories(ExtractFileDir(log));
  kxtest::WriteFile(log, "earlier lines of today\n");
  Export("Csv", "SaveTxtDlg", FDir + "/first.csv", [&](TConvertWizard& w) {
    kxtest::TypeInto(On<QComboBox>(w, "cbbDelimiter"), "#");
    kxtest::Choose(On<QComboBox>(w, "cbbQuote"), "\"");
  });
  EXPECT_EQ(kxtest::ReadFile(log).rfind("earlier lines of today\n", 0), 0u);
  EXPECT_FALSE(FileExists(log + ".bak"));

  // The text page proposes the last delimiter and quote of any text page.
  auto wizard = NewWizard("TableToSelectFile", "Txt");
  TConvertWizard& w = *wizard;
  Run(w, [&] {
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "items");
    kxtest::Click(Current(w), "btnNext");
    EXPECT_EQ(On<QComboBox>(w, "cbbDelimiter")->currentText().toStdString(), "#");
    EXPECT_EQ(On<QComboBox>(w, "cbbQuote")->currentText().toStdString(), "\"");
    kxtest::Click(Current(w), "btnCancel");
  });
  EXPECT_FALSE(w.Host()->isVisible());
}

// The text page refuses a delimiter and a quote that no reader could split
// back (the same text, or one holding the other), saying why, and stays; a
// delimiter that ends in a blank goes on.
TEST_F(FormatPagesWizardTest, TheTextPageRefusesADelimiterAndQuoteThatHoldEachOther) {
  const std::string reason =
      ": a reader could not tell a delimiter from a quote. Give a delimiter and a quote that "
      "do not hold each other.";
  const struct {
    std::string delimiter, quote, message;
  } cases[] = {
      {"\"|", "\"", "The delimiter (\"|) holds the quote (\")" + reason},
      {"**", "*", "The delimiter (**) holds the quote (*)" + reason},
      {";", ";;", "The quote (;;) holds the delimiter (;)" + reason},
      {"'", "'",
       "The delimiter and the quote are the same text ('): a delimited text file needs a delimiter other than its "
       "quote character."},
  };
  auto wizard = NewWizard("TableToSelectFile", "Csv");
  TConvertWizard& w = *wizard;
  std::string after;
  Run(w, [&] {
    kxtest::Choose(On<QComboBox>(w, "cbbSourceTable"), "items");
    kxtest::Click(Current(w), "btnNext");
    kxtest::TypeInto(On<TFileNameEdit>(w, "edtDataFile"), FDir + "/held.csv");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.delimiter + " " + c.quote);
      kxtest::TypeInto(On<QComboBox>(w, "cbbDelimiter"), c.delimiter);
      kxtest::TypeInto(On<QComboBox>(w, "cbbQuote"), c.quote);
      kxtest::Click(Current(w), "btnNext");
      EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
      EXPECT_EQ(Current(w)->objectName().toStdString(), "SaveTxtDlg");
    }
    kxtest::TypeInto(On<QComboBox>(w, "cbbDelimiter"), ", ");
    kxtest::TypeInto(On<QComboBox>(w, "cbbQuote"), "\"");
    kxtest::Click(Current(w), "btnNext");
    after = Current(w)->objectName().toStdString();
    kxtest::Click(Current(w), "btnCancel");
  });
  EXPECT_NE(after, "SaveTxtDlg");
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  EXPECT_FALSE(kxtest::FileExists(FDir + "/held.csv"));
}
