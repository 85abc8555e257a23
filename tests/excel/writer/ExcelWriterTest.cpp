// The Excel writer on new XLSX files, read back by openpyxl and xlrd: header
// row, numbers and texts by field type, sheet rollover, sheet names, records
// that fail part way, and what happens to an existing target (a template's
// sheet of formats takes the header in them, in XLS too).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <memory>
#include <string>

#include "excel/UDirectExcelWriter.h"
#include "excel/UExcelExportOptions.h"
#include "foundation/ULog.h"
#include "foundation/UMemoryLogAppender.h"
#include "tests/excel/support/WriterExport.h"

using namespace kxexcel;

namespace {

void ExpectRead(const std::string& file, const std::vector<TSheet>& want) {
  for (const char* reader : {"openpyxl", "xlrd"}) EXPECT_EQ(CheckWorkbook(reader, file, want), "") << reader;
}

}  // namespace

TEST(ExcelWriter, NumbersAndTextsByFieldType) {
  const std::string file = kxtest::NewTempDir() + "/types.xlsx";
  // Numbers are read with "." whatever the process locale says.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const std::vector<TColumnDef> cols = {{"int", ftInteger},   {"big", ftLargeint}, {"dbl", ftFloat},  {"dec", ftBCD},
                                        {"fmt", ftFMTBcd},    {"uns", ftLongWord}, {"sgl", ftSingle}, {"txt", ftString},
                                        {"memo", ftWideMemo}, {"when", ftDateTime}};
  const TRows rows = {
      {"1", "9007199254740993", "1.5", "123.45", "-0.5", "4294967295", "2.5e-3", "1.5", "", "2024-03-05 14:07:09"},
      {"-7", "123456789012345", "1E300", "99999999999999.9", "1", "0", "3", "007", "x", ""},
      {"12x", "", "", "1,5", "", "", "", "", "", "2024-01-01"},
  };
  EXPECT_EQ(Export(file, cols, rows), 0);
  std::setlocale(LC_NUMERIC, saved.c_str());
  ExpectRead(file,
             {{"Data",
               {{S("int"), S("big"), S("dbl"), S("dec"), S("fmt"), S("uns"), S("sgl"), S("txt"), S("memo"), S("when")},
                // An integer beyond 15 digits stays text: a number cell would lose digits.
                {N(1), S("9007199254740993"), N(1.5), N(123.45), N(-0.5), N(4294967295.0), N(0.0025), S("1.5"), S(""),
                 S("2024-03-05 14:07:09")},
                {N(-7), N(123456789012345.0), N(1e300), N(99999999999999.9), N(1), N(0), N(3), S("007"), S("x"), S("")},
                // A number column's value that is no number is kept as text; NULL stays empty.
                {S("12x"), None(), None(), S("1,5"), None(), None(), None(), S(""), S(""), S("2024-01-01")}}}});
}

TEST(ExcelWriter, RolloverAtTheLimit) {
  struct Case {
    int limit;
    int records;
    std::vector<int> counts;  // records per sheet, in workbook order
  } cases[] = {
      // Each rollover sheet follows the sheet it continues: Orders, Orders_2, ...
      {3, 4, {2, 2}},
      {3, 5, {2, 2, 1}},
      // A sheet holds the header and at least one record.
      {1, 3, {1, 1, 1}},
      {2, 2, {1, 1}},
      // Limits of 0 and above the format's capacity give the capacity.
      {0, 5, {5}},
      {5000000, 5, {5}},
  };
  for (const auto& c : cases) {
    const std::string file = kxtest::NewTempDir() + "/r.xlsx";
    TRows rows;
    for (int i = 1; i <= c.records; ++i) rows.push_back({std::to_string(i), "r" + std::to_string(i)});
    EXPECT_EQ(Export(file, {{"id", ftInteger}, {"name", ftString}}, rows, "Orders", c.limit), 0);
    std::vector<TSheet> want;
    int next = 1;
    for (size_t s = 0; s < c.counts.size(); ++s) {
      TSheet sheet{s == 0 ? "Orders" : "Orders_" + std::to_string(s + 1), {{S("id"), S("name")}}};
      for (int k = 0; k < c.counts[s]; ++k, ++next) sheet.Rows.push_back({N(next), S("r" + std::to_string(next))});
      want.push_back(sheet);
    }
    EXPECT_EQ(next, c.records + 1) << c.limit;
    for (const char* reader : {"openpyxl", "xlrd"})
      EXPECT_EQ(CheckWorkbook(reader, file, want), "") << reader << " limit " << c.limit << " records " << c.records;
  }
}

// Appending to a full sheet goes on below the rows of the next sheet an earlier
// run rolled over to, and past it when that is full too: nothing is dropped.
TEST(ExcelWriter, AppendingPastAFullSheetKeepsTheNextSheets) {
  const std::string file = kxtest::NewTempDir() + "/a.xlsx";
  const std::vector<TColumnDef> cols = {{"id", ftInteger}};
  auto run = [&](const TRows& rows) {
    std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", cols));
    TDirectExcelWriter w;
    w.SetFileName(file);
    w.SetSheetName("S");
    w.SetRecordLimit(3);
    w.SetSaveType("Append");
    EXPECT_EQ(RunWriter(w, source.get(), rows), 0);
  };
  run({{"1"}, {"2"}, {"3"}});
  run({{"4"}, {"5"}, {"6"}});
  ExpectRead(
      file,
      {{"S", {{S("id")}, {N(1)}, {N(2)}}}, {"S_2", {{S("id")}, {N(3)}, {N(4)}}}, {"S_3", {{S("id")}, {N(5)}, {N(6)}}}});
}

TEST(ExcelWriter, SheetNamesStayValidAndUnique) {
  struct Case {
    std::string given;
    std::string base;
  } names[] = {
      {"a:b\\c/d?e*f[g]h", "a_b_c_d_e_f_g_h"},      {"'quoted'", "_quoted_"},  {"", "Data"},
      {std::string(40, 'n'), std::string(31, 'n')}, {"tab\there", "tab_here"},
  };
  for (const auto& n : names) {
    TDirectExcelWriter w;
    w.SetSheetName(n.given);
    EXPECT_EQ(w.GetSheetName(), n.base) << n.given;
  }
  EXPECT_EQ(TExcelWriter::RolloverSheetName(std::string(28, 'n'), 2), std::string(28, 'n') + "_2");
  EXPECT_EQ(TExcelWriter::RolloverSheetName(std::string(28, 'n'), 99), std::string(28, 'n') + "_99");
  EXPECT_EQ(TExcelWriter::RolloverSheetName(std::string(28, 'n'), 100), std::string(27, 'n') + "_100");
  EXPECT_EQ(TExcelWriter::RolloverSheetName(std::string(31, 'n'), 2), std::string(29, 'n') + "_2");

  // 101 records, one per sheet: the names up to "_101" stay within 31
  // characters and distinct, and every record lands.
  const std::string file = kxtest::NewTempDir() + "/names.xlsx";
  const std::string base = "Quarterly:results/" + std::string(30, 'q');
  TRows rows;
  for (int i = 1; i <= 101; ++i) rows.push_back({std::to_string(i)});
  EXPECT_EQ(Export(file, {{"n", ftInteger}}, rows, base, 2), 0);
  const std::string clean = "Quarterly_results_" + std::string(13, 'q');
  std::vector<TSheet> want;
  for (int i = 1; i <= 101; ++i)
    want.push_back({i == 1 ? clean : TExcelWriter::RolloverSheetName(clean, i), {{S("n")}, {N(i)}}});
  ExpectRead(file, want);
}

// An existing sheet is found by its whole name, up to the 31 characters a
// sheet name has: an append into it, in a workbook of openpyxl (.xlsx) and of
// xlwt (.xls), puts the rows below its own and adds no sheet. Only the sheet
// the append rolls over to cuts the name, to make room for its number; a
// replace puts the new sheet where the old one stood, under the same name.
TEST(ExcelWriter, AnExistingSheetIsFoundByItsWholeName) {
  const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ12345";
  const std::vector<TColumnDef> cols = {{"id", ftInteger}};
  auto run = [&](const std::string& file, const TRows& rows, int limit, const std::string& saveType) {
    std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", cols));
    TDirectExcelWriter w;
    w.SetFileName(file);
    w.SetSheetName(name);
    w.SetRecordLimit(limit);
    w.SetSaveType(saveType);
    w.CheckTarget();
    return RunWriter(w, source.get(), rows);
  };
  for (const std::string ext : {"xlsx", "xls"}) {
    SCOPED_TRACE(ext);
    const std::string file = kxtest::NewTempDir() + "/long." + ext;
    std::string out;
    ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 '" KX_SHEET_VIEWS_SCRIPT "' long '" + file + "' 2>&1", &out), 0)
        << out;
    const char* reader = ext == "xlsx" ? "openpyxl" : "xlrd";
    const TSheet first = {"First", {{S("first")}}}, last = {"Last", {{S("last")}}};
    EXPECT_EQ(run(file, {{"3"}, {"4"}}, 0, "Append"), 0);
    EXPECT_EQ(CheckWorkbook(reader, file, {first, {name, {{S("id")}, {N(1)}, {N(2)}, {N(3)}, {N(4)}}}, last}), "");
    EXPECT_EQ(run(file, {{"5"}, {"6"}}, 6, "Append"), 0);
    EXPECT_EQ(CheckWorkbook(reader, file,
                            {first,
                             {name, {{S("id")}, {N(1)}, {N(2)}, {N(3)}, {N(4)}, {N(5)}}},
                             {"ABCDEFGHIJKLMNOPQRSTUVWXYZ123_2", {{S("id")}, {N(6)}}},
                             last}),
              "");
    EXPECT_EQ(run(file, {{"7"}}, 0, "Replace"), 0);
    EXPECT_EQ(CheckWorkbook(reader, file, {first, {name, {{S("id")}, {N(7)}}}, last}), "");
  }
}

TEST(ExcelWriter, RecordThatFailsLeavesNoCells) {
  const std::string file = kxtest::NewTempDir() + "/fail.xlsx";
  const std::string longText(32768, 'x');
  const std::string longest(32767, 'y');
  // Characters outside the basic plane count twice against the limit.
  std::string emoji;
  for (int i = 0; i < 16384; ++i) emoji += "\xF0\x9F\x98\x80";
  const TRows rows = {
      {"1", "first", "a"},
      {"2", longText, "b"},   // fails at its second value
      {"3", "third", emoji},  // fails at its last value
      {"4", longest, "d"},
  };
  EXPECT_EQ(Export(file, {{"id", ftInteger}, {"s", ftString}, {"t", ftString}}, rows), 2);
  ExpectRead(file, {{"Data", {{S("id"), S("s"), S("t")}, {N(1), S("first"), S("a")}, {N(4), S(longest), S("d")}}}});

  // Values of a record whose end never came (no Write) are dropped by the next one.
  const std::string file2 = kxtest::NewTempDir() + "/partial.xlsx";
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", {{"a", ftString}, {"b", ftString}}));
  TDirectExcelWriter w;
  w.SetFileName(file2);
  w.SetSheetName("S");
  w.InitBySourceTableStruct(source.get());
  w.BeforeWork();
  w.SetValue(0, "lost");
  w.SetValue(1, "lost too");
  w.SetValue(0, "kept");
  w.Write();
  w.AfterWork();
  ExpectRead(file2, {{"S", {{S("a"), S("b")}, {S("kept")}}}});
}

// The backup's place taken by a folder while the run goes on: the new
// workbook does not take the target's place without its backup.
TEST(ExcelWriter, ABackupThatCannotBeMadeKeepsThePreviousWorkbook) {
  const std::string dir = kxtest::NewTempDir();
  for (const char* ext : {"xlsx", "xls"}) {
    const std::string target = dir + "/t." + ext;
    kxtest::WriteFile(target, "old contents");
    std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", {{"id", ftInteger}}));
    TDirectExcelWriter w;
    w.SetFileName(target);
    w.BackupTargetFile(true);
    w.InitBySourceTableStruct(source.get());
    w.BeforeWork();
    w.BeginRecord();
    w.SetValue(0, "7");
    w.Write();
    ASSERT_EQ(::mkdir((target + ".bak").c_str(), 0755), 0);
    kxtest::WriteFile(target + ".bak/inside", "theirs");
    try {
      w.AfterWork();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_NE(
          std::string(e.what()).find("Cannot create file \"" + target + ".bak\" (the backup of \"t." + ext + "\"). "),
          std::string::npos)
          << e.what();
    }
    w.AbandonWork();
    EXPECT_EQ(kxtest::ReadFile(target), "old contents");
    EXPECT_EQ(kxtest::ReadFile(target + ".bak/inside"), "theirs");
  }
  EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{"t.xls", "t.xls.bak", "t.xlsx", "t.xlsx.bak"}));
}

TEST(ExcelWriter, ExistingTargetIsReplacedOrLeftAlone) {
  const std::string dir = kxtest::NewTempDir();
  const std::string target = dir + "/t.xlsx";
  const std::vector<TColumnDef> cols = {{"id", ftInteger}};

  // Replace: the old file becomes the backup, the target a new workbook.
  kxtest::WriteFile(target, "old contents");
  {
    TExcelExportOptions options;
    options.FSheetName = "New";
    options.FReplaceExistFile = true;
    options.CreateDataWriter();
    options.GetExcelWriter()->SetFileName(target);
    options.ApplyToWriter();
    std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", cols));
    RunWriter(*options.GetExcelWriter(), source.get(), {{"7"}});
  }
  EXPECT_EQ(kxtest::ReadFile(target + ".bak"), "old contents");
  ExpectRead(target, {{"New", {{S("id")}, {N(7)}}}});

  // An existing workbook takes the records below its own (Append) or gets the
  // sheet anew (Replace).
  for (auto [saveType, value] : {std::pair{"Append", "8"}, std::pair{"Replace", "9"}}) {
    TDirectExcelWriter w;
    w.SetFileName(target);
    w.SetSheetName("New");
    w.SetSaveType(saveType);
    std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", cols));
    RunWriter(w, source.get(), {{value}});
  }
  ExpectRead(target, {{"New", {{S("id")}, {N(9)}}}});

  // A target that is no workbook is refused before anything is written.
  const std::string bad = dir + "/bad.xlsx";
  kxtest::WriteFile(bad, "not a workbook");
  TDirectExcelWriter onBad;
  onBad.SetFileName(bad);
  onBad.SetSaveType("Append");
  try {
    onBad.BeforeWork();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("Can not read \"" + bad + "\""), std::string::npos) << e.what();
  }
  EXPECT_EQ(kxtest::ReadFile(bad), "not a workbook");
  EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{"bad.xlsx", "t.xlsx", "t.xlsx.bak"}));
}

// A template whose sheet holds formats and no value, its first row bold on a
// yellow fill in A1 and italic in B1 (openpyxl writes the cells with a style
// and no value, xlwt BLANK records): an append puts the header into row 1 in
// the formats of its cells (C1, which had none, in the header's own) and the
// rows below it. openpyxl, xlrd and LibreOffice read the rows and the formats.
TEST(ExcelWriter, ASheetOfFormatsWithoutValuesTakesTheHeaderInThem) {
  const std::string dir = kxtest::NewTempDir();
  const std::vector<TColumnDef> cols = {{"id", ftInteger}, {"name", ftString}, {"note", ftString}};
  const std::string formats = "/usr/bin/python3 '" KX_POI_DIR "/cell_formats.py' ";
  for (const std::string& fixture : {std::string(KX_XLSX_FIXTURES "/formats-openpyxl.xlsx"),
                                     std::string(KX_POI_DIR "/xls_fixtures/formats-xlwt.xls")}) {
    SCOPED_TRACE(fixture);
    const std::string file = dir + fixture.substr(fixture.rfind('/'));
    kxtest::WriteFile(file, kxtest::ReadFile(fixture));
    ASSERT_EQ(Export(file, cols, {{"1", "a", "x"}, {"2", "b", "y"}}, "Data", 0, "Append"), 0);
    const std::vector<TSheet> want = {
        {"Data", {{S("id"), S("name"), S("note")}, {N(1), S("a"), S("x")}, {N(2), S("b"), S("y")}}},
        {"Other", {{S("kept")}}}};
    std::vector<std::string> readers = {"xlrd", "libreoffice"};
    if (IsXlsxFileName(file)) readers.push_back("openpyxl");
    for (const std::string& reader : readers) EXPECT_EQ(CheckWorkbook(reader, file, want), "") << reader;
    for (const char* reader : {"", "lo "}) {
      std::string told;
      kxtest::RunCommand(formats + reader + "'" + file + "' Data 1 3 2>&1", &told);
      EXPECT_EQ(told, "A1 \"id\" bold fill=FFFF00\nB1 \"name\" italic\nC1 \"note\"\n") << reader;
    }
  }
}

// A workbook that takes the target's name after the options were applied
// and before the writer looks at its target is the target like any other:
// the new workbook starts from it (Append) or anew (ReplaceExistFile), and it
// is kept as the backup, never replaced unseen.
TEST(ExcelWriter, AWorkbookThatAppearsBeforeTheCheckIsKeptAsTheBackup) {
  const std::string dir = kxtest::NewTempDir();
  const std::vector<TColumnDef> cols = {{"id", ftInteger}};
  for (const bool replace : {true, false}) {
    SCOPED_TRACE(replace);
    const std::string target = dir + "/t" + std::to_string(replace) + ".xlsx";
    TExcelExportOptions options;
    options.FSheetName = "New";
    options.FSaveType = "Append";
    options.FReplaceExistFile = replace;
    options.CreateDataWriter();
    options.GetExcelWriter()->SetFileName(target);
    options.ApplyToWriter();
    {
      TDirectExcelWriter other;
      other.SetFileName(target);
      other.SetSheetName("Other");
      std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", cols));
      RunWriter(other, source.get(), {{"1"}});
    }
    const std::string appeared = kxtest::ReadFile(target);
    options.GetExcelWriter()->CheckTarget();
    std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", cols));
    RunWriter(*options.GetExcelWriter(), source.get(), {{"7"}});
    EXPECT_TRUE(kxtest::ReadFile(target + ".bak") == appeared) << "the workbook that appeared is not the backup";
    if (replace)
      ExpectRead(target, {{"New", {{S("id")}, {N(7)}}}});
    else
      ExpectRead(target, {{"Other", {{S("id")}, {N(1)}}}, {"New", {{S("id")}, {N(7)}}}});
  }
}

TEST(ExcelWriter, FailedWriteLeavesNoFile) {
  const std::string dir = kxtest::NewTempDir();
  // The target's name is taken by a folder: the workbook cannot take its place.
  const std::string target = dir + "/busy.xlsx";
  ::mkdir(target.c_str(), 0700);
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", {{"id", ftInteger}}));
  TDirectExcelWriter w;
  w.SetFileName(target);
  w.SetSheetName("S");
  w.InitBySourceTableStruct(source.get());
  EXPECT_THROW(
      {
        w.BeforeWork();
        w.SetValue(0, "1");
        w.Write();
        w.AfterWork();
      },
      Exception);
  EXPECT_EQ(kxtest::FolderEntries(dir), std::vector<std::string>{"busy.xlsx"});

  // The same for an XLS target.
  const std::string xls = dir + "/busy.xls";
  ::mkdir(xls.c_str(), 0700);
  TDirectExcelWriter x;
  x.SetFileName(xls);
  x.SetSheetName("S");
  x.InitBySourceTableStruct(source.get());
  EXPECT_THROW(
      {
        x.BeforeWork();
        x.SetValue(0, "1");
        x.Write();
        x.AfterWork();
      },
      Exception);
  EXPECT_EQ(kxtest::FolderEntries(dir), (std::vector<std::string>{"busy.xls", "busy.xlsx"}));
}

TEST(ExcelWriter, ColumnCountLimits) {
  const std::string dir = kxtest::NewTempDir();
  struct Case {
    std::string file;
    int columns;
    bool ok;
  } cases[] = {{dir + "/a.xls", 257, false},
               {dir + "/b.xlsx", 16385, false},
               {dir + "/c.xlsx", 256, true},
               {dir + "/d.xls", 256, true}};
  for (const auto& c : cases) {
    TDirectExcelWriter w;
    w.SetFileName(c.file);
    w.SetSheetName("S");
    TStringList names;
    for (int i = 0; i < c.columns; ++i) names.Add("c" + std::to_string(i));
    w.SetFieldNames(names);
    if (c.ok) {
      w.BeforeWork();
      w.AfterWork();
      EXPECT_TRUE(kxtest::FileExists(c.file));
    } else {
      try {
        w.BeforeWork();
        ADD_FAILURE() << c.file;
      } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Field count is more then", 0), 0u) << e.what();
      }
      EXPECT_FALSE(kxtest::FileExists(c.file));
    }
  }
}

// With the default limit a sheet is full at 1,048,576 rows, header included:
// the next record starts the second sheet.
TEST(ExcelWriter, FullSheetOfTheFormat) {
  const std::string file = kxtest::NewTempDir() + "/full.xlsx";
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", {{"n", ftInteger}}));
  TDirectExcelWriter w;
  w.SetFileName(file);
  w.SetSheetName("Big");
  w.InitBySourceTableStruct(source.get());
  w.BeforeWork();
  for (int i = 1; i <= 1048576; ++i) {
    w.BeginRecord();
    w.SetValue(0, std::to_string(i));
    w.Write();
  }
  w.AfterWork();
  // Sheet, rows, first and last value of each sheet, as openpyxl streams them.
  std::string out;
  int rc = kxtest::RunCommand(
      "/usr/bin/python3 -c \"import openpyxl,sys\n"
      "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
      "for ws in wb.worksheets:\n"
      "    rows = [r[0] for r in ws.iter_rows(values_only=True)]\n"
      "    print(ws.title, len(rows), rows[0], rows[1], rows[-1])\" '" +
          file + "'",
      &out);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_EQ(out, "Big 1048576 n 1 1048575\nBig_2 2 n 1048576 1048576\n");
}
