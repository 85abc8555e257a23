// XLS workbooks of other programs (xlwt; LibreOffice, from a flat ODS written
// here) with formulas that refer to other sheets and a named range, rewritten
// by the Excel writer: rows appended to "Data", "Data" replaced, an append
// whose rollover puts a sheet before the sheets that hold the formulas, and a
// replace that removes the rollover sheets of an earlier one that it does not
// fill. The sheets the run does not touch are what they were: LibreOffice
// recalculates the same values, xlrd lists the same names, and Apache POI reads
// and evaluates every formula to the same result. The rows written are there
// once.
//
// Workbooks of other programs with what this program does not model, appended
// to and replaced (fixtures in xls_fixtures/, made by make_xls_fixtures.py):
// a line chart and a hyperlink on a sheet of its own (in the middle and last),
// chart sheets, a macro project, and frozen panes on every sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "excel/UDirectExcelWriter.h"
#include "tests/excel/support/ExcelTestSupport.h"
#include "tests/spreadsheet/biff_read/BiffReadSupport.h"

using namespace kxexcel;

namespace {

const std::string kScript = KX_XLS_REWRITE_DIR "/xls_rewrite.py";
const std::string kPoi = KX_XLS_REWRITE_DIR "/PoiFormulas.java";
const std::string kPoiSheets = KX_XLS_REWRITE_DIR "/PoiSheets.java";
const std::string kFixtures = KX_XLS_REWRITE_DIR "/xls_fixtures";
const std::string kPoiClassPath =
    "/usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:/usr/share/java/commons-math3.jar:"
    "/usr/share/java/commons-codec.jar";

std::string Shell(const std::string& command) {
  std::string out;
  const int rc = kxtest::RunCommand(command + " 2>&1", &out);
  EXPECT_EQ(rc, 0) << command << "\n" << out;
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// A flat ODS: "Data" with a header and five rows, the named range MyRange over
// its values, "Other" with a cross-sheet formula and one over the name, "More"
// with formulas over both, which has a print area, and "Fill" with a column of
// formulas that LibreOffice writes as one shared formula and an array formula.
const char* kFlatOds = R"ods(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" office:version="1.2"
  office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body><office:spreadsheet>
  <table:table table:name="Data">
   <table:table-row><table:table-cell office:value-type="string"><text:p>v</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>name</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell office:value-type="float" office:value="1"/>
    <table:table-cell office:value-type="string"><text:p>n1</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell office:value-type="float" office:value="2"/>
    <table:table-cell office:value-type="string"><text:p>n2</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell office:value-type="float" office:value="3"/>
    <table:table-cell office:value-type="string"><text:p>n3</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell office:value-type="float" office:value="4"/>
    <table:table-cell office:value-type="string"><text:p>n4</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell office:value-type="float" office:value="5"/>
    <table:table-cell office:value-type="string"><text:p>n5</text:p></table:table-cell></table:table-row>
  </table:table>
  <table:table table:name="Other">
   <table:table-row><table:table-cell office:value-type="string"><text:p>total</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell table:formula="of:=SUM([Data.A2:.A6])"/></table:table-row>
   <table:table-row><table:table-cell table:formula="of:=SUM(MyRange)*2"/></table:table-row>
  </table:table>
  <table:table table:name="More" table:print-ranges="More.A1:More.B1">
   <table:table-row><table:table-cell table:formula="of:=[Other.A2]+[Data.A3]"/>
    <table:table-cell table:formula="of:=COUNT(MyRange)"/></table:table-row>
  </table:table>
  <table:table table:name="Fill">@FILL@</table:table>
  <table:named-expressions>
   <table:named-range table:name="MyRange" table:base-cell-address="$Data.$A$1"
     table:cell-range-address="$Data.$A$2:.$A$6"/>
  </table:named-expressions>
 </office:spreadsheet></office:body>
</office:document>
)ods";

// The flat ODS with the rows of "Fill": A1:A12 hold 1 to 12, B1:B12 the
// formula =A<n>*Data!$A$3, C1 the array formula {=SUM(A1:A3*2)}.
std::string FlatOds() {
  std::string rows;
  for (int i = 1; i <= 12; ++i) {
    const std::string n = std::to_string(i);
    rows += "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"" + n +
            "\"/><table:table-cell table:formula=\"of:=[.A" + n + "]*[$Data.$A$3]\"/>";
    if (i == 1)
      rows +=
          "<table:table-cell table:formula=\"of:=SUM([.A1:.A3]*2)\" table:number-matrix-columns-spanned=\"1\" "
          "table:number-matrix-rows-spanned=\"1\"/>";
    rows += "</table:table-row>";
  }
  std::string ods = kFlatOds;
  ods.replace(ods.find("@FILL@"), 6, rows);
  return ods;
}

// One rewrite of a copy of the source workbook, and what xlrd should find in
// the sheets it wrote.
struct TCase {
  std::string Name;  // of the copy
  std::string SaveType;
  int Limit;
  TRows Rows;
  std::map<std::string, std::vector<std::string>> Written;  // sheet -> rows as xlrd's JSON
  // An earlier run of its own (a replace, records per sheet as Limit) first.
  TRows Earlier = {};
};

std::vector<std::string> DataRows(int AFrom, int ATo, bool AHeader) {
  std::vector<std::string> rows;
  if (AHeader) rows.push_back(R"(["v", "name"])");
  for (int i = AFrom; i <= ATo; ++i) rows.push_back("[" + std::to_string(i) + ".0, \"n" + std::to_string(i) + "\"]");
  return rows;
}

TRows Records(int AFrom, int ATo) {
  TRows rows;
  for (int i = AFrom; i <= ATo; ++i) rows.push_back({std::to_string(i), "n" + std::to_string(i)});
  return rows;
}

int Rewrite(const std::string& file, const TCase& c) {
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", {{"v", ftInteger}, {"name", ftString}}));
  TDirectExcelWriter w;
  w.SetFileName(file);
  w.SetSheetName("Data");
  w.SetRecordLimit(c.Limit);
  w.SetSaveType(c.SaveType);
  return RunWriter(w, source.get(), c.Rows);
}

// xlrd's facts of a workbook: lines "sheets [...]", "names [...]" and
// "row <sheet> [...]".
std::vector<std::string> XlrdFacts(const std::string& file) {
  return Lines(Shell("/usr/bin/python3 '" + kScript + "' facts '" + file + "'"));
}

// The rows of one sheet in xlrd's facts, one JSON array each.
std::vector<std::string> SheetRows(const std::vector<std::string>& facts, const std::string& sheet) {
  std::vector<std::string> rows;
  const std::string prefix = "row " + sheet + " [";
  for (const std::string& line : facts)
    if (line.rfind(prefix, 0) == 0) rows.push_back(line.substr(prefix.size() - 1));
  return rows;
}

std::string NamesOf(const std::vector<std::string>& facts) {
  for (const std::string& line : facts)
    if (line.rfind("names ", 0) == 0) return line.substr(6);
  return "(no names line)";
}

// POI's lines for a workbook, keyed "<sheet>!<cell>" or "name <name>", and
// its errors.
struct TPoiFacts {
  std::map<std::string, std::string> Values;
  std::vector<std::string> Errors;
};

std::map<std::string, TPoiFacts> Poi(const std::vector<std::string>& files) {
  std::string args;
  for (const std::string& f : files) args += " '" + f + "'";
  const std::string out = Shell("java -cp " + kPoiClassPath + " '" + kPoi + "'" + args);
  std::map<std::string, TPoiFacts> facts;
  for (const std::string& line : Lines(out)) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, '\t');) f.push_back(part);
    if (f.size() >= 3 && f[1] == "ERROR") {
      facts[f[0]].Errors.push_back(f[2]);
    } else if (f.size() >= 5 && f[1] == "CELL") {
      facts[f[0]].Values[f[2]] = f[3] + " = " + f[4];
    } else if (f.size() >= 5 && f[1] == "NAME") {
      facts[f[0]].Values["name " + f[2] + " (" + f[3] + ")"] = f[4];
    } else {
      ADD_FAILURE() << "POI: " << line;
    }
  }
  return facts;
}

// LibreOffice's view of every sheet of every file, as CSV: one conversion for
// all of them (LibreOffice starts slowly).
std::map<std::string, std::string> LibreOfficeCsv(const std::string& dir, const std::vector<std::string>& files) {
  std::string args;
  for (const std::string& f : files) args += " '" + f + "'";
  Shell("cd '" + dir + "' && soffice -env:UserInstallation=file://" + dir +
        "/lo --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' "
        "--outdir '" +
        dir + "/csv'" + args);
  std::map<std::string, std::string> csv;  // "<file stem>-<sheet>" -> text
  for (const auto& e : std::filesystem::directory_iterator(dir + "/csv"))
    csv[e.path().stem().string()] = kxtest::ReadFile(e.path().string());
  return csv;
}

// Rewrites copies of the source by every case and checks what the three
// readers see: the untouched sheets as in the source, the written sheets as
// the case says.
void RewriteAndCheck(const std::string& dir, const std::string& source, const std::vector<std::string>& untouched,
                     const std::vector<TCase>& cases) {
  const std::vector<std::string> sourceFacts = XlrdFacts(source);
  std::vector<std::string> files = {source};
  for (const TCase& c : cases) {
    const std::string file = dir + "/" + c.Name + ".xls";
    std::filesystem::copy_file(source, file);
    if (!c.Earlier.empty()) {
      ASSERT_EQ(Rewrite(file, {c.Name, "Replace", c.Limit, c.Earlier, {}}), 0) << c.Name;
    }
    ASSERT_EQ(Rewrite(file, c), 0) << c.Name;
    files.push_back(file);
  }
  const std::map<std::string, std::string> csv = LibreOfficeCsv(dir, files);
  const std::map<std::string, TPoiFacts> poi = Poi(files);
  const std::string stem = std::filesystem::path(source).stem().string();
  ASSERT_TRUE(poi.count(source));
  EXPECT_TRUE(poi.at(source).Errors.empty());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir + "/" + c.Name + ".xls";
    const std::vector<std::string> facts = XlrdFacts(file);
    // The written sheets hold the rows once, below what was there on an append.
    for (const auto& [sheet, rows] : c.Written) EXPECT_EQ(SheetRows(facts, sheet), rows) << sheet;
    EXPECT_EQ(NamesOf(facts), NamesOf(sourceFacts));
    ASSERT_TRUE(poi.count(file));
    EXPECT_EQ(poi.at(file).Errors, std::vector<std::string>{});
    for (const auto& [key, value] : poi.at(source).Values)
      if (key.rfind("name ", 0) == 0) {
        const auto it = poi.at(file).Values.find(key);
        EXPECT_EQ(it == poi.at(file).Values.end() ? std::string("(none)") : it->second, value) << key;
      }
    for (const std::string& sheet : untouched) {
      SCOPED_TRACE(sheet);
      // Recalculated by LibreOffice to what it showed before the run.
      ASSERT_TRUE(csv.count(stem + "-" + sheet));
      ASSERT_TRUE(csv.count(c.Name + "-" + sheet));
      EXPECT_EQ(csv.at(c.Name + "-" + sheet), csv.at(stem + "-" + sheet));
      EXPECT_EQ(SheetRows(facts, sheet), SheetRows(sourceFacts, sheet));
      // POI reads each formula as it was and evaluates it to the same value.
      for (const auto& [key, value] : poi.at(source).Values)
        if (key.rfind(sheet + "!", 0) == 0) {
          ASSERT_TRUE(poi.at(file).Values.count(key)) << key;
          EXPECT_EQ(poi.at(file).Values.at(key), value) << key;
        }
    }
  }
}

// The lines of a tool's output that start with APrefix, without it.
std::vector<std::string> LinesOf(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  return out;
}

// The records of one part of a workbook stream ("globals" or a sheet): "<id>
// <body in hex>" each.
std::vector<std::string> PartRecords(const std::string& file, const std::string& part) {
  return LinesOf(Lines(Shell("/usr/bin/python3 '" + kScript + "' records '" + file + "'")), part + " ");
}

std::vector<std::string> IdsOf(const std::vector<std::string>& records) {
  std::vector<std::string> ids;
  for (const std::string& r : records) ids.push_back(r.substr(0, 4));
  return ids;
}

// The records from the first that starts with AFrom to the first (after it)
// that starts with ATo, not included.
std::vector<std::string> Between(const std::vector<std::string>& records, const std::string& from,
                                 const std::string& to) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& r : records) {
    if (!in && r.rfind(from, 0) == 0) in = true;
    if (in && r.rfind(to, 0) == 0) break;
    if (in) out.push_back(r);
  }
  return out;
}

// POI's line of every sheet of every file, keyed "<file> <sheet>"; its
// errors under "<file> ERROR".
std::map<std::string, std::string> PoiSheets(const std::vector<std::string>& files) {
  std::string args;
  for (const std::string& f : files) args += " '" + f + "'";
  std::map<std::string, std::string> sheets;
  for (const std::string& line : Lines(Shell("java -cp " + kPoiClassPath + " '" + kPoiSheets + "'" + args))) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, '\t');) f.push_back(part);
    if (f.size() >= 3 && f[1] == "ERROR") {
      sheets[f[0] + " ERROR"] = f[2];
    } else if (f.size() >= 4 && f[1] == "SHEET") {
      std::string rest;
      for (std::size_t i = 3; i < f.size(); ++i) rest += (i > 3 ? " " : "") + f[i];
      sheets[f[0] + " " + f[2]] = rest;
    } else {
      ADD_FAILURE() << "POI: " << line;
    }
  }
  return sheets;
}

// What LibreOffice keeps of each workbook when it saves it as .ods: charts and
// hyperlinks per sheet, Basic modules. One conversion for all of them.
std::map<std::string, std::vector<std::string>> LibreOfficeFacts(const std::string& dir,
                                                                 const std::vector<std::string>& files) {
  std::string args;
  for (const std::string& f : files) args += " '" + f + "'";
  Shell("cd '" + dir + "' && soffice -env:UserInstallation=file://" + dir +
        "/lo --headless --convert-to ods --outdir '" + dir + "/ods'" + args);
  std::map<std::string, std::vector<std::string>> facts;  // file stem -> lines
  for (const std::string& f : files) {
    const std::string stem = std::filesystem::path(f).stem().string();
    facts[stem] = Lines(Shell("/usr/bin/python3 '" + kScript + "' lo '" + dir + "/ods/" + stem + ".ods'"));
  }
  return facts;
}

// Copies of a fixture rewritten into "Data" by each save type, and their paths.
std::vector<std::string> RewriteFixture(const std::string& dir, const std::string& fixture,
                                        const std::vector<std::pair<std::string, std::string>>& runs,
                                        const TRows& rows) {
  std::vector<std::string> files;
  for (const auto& [saveType, sheet] : runs) {
    const std::string file = dir + "/" + fixture + "-" + saveType + "-" + sheet + ".xls";
    std::filesystem::copy_file(kFixtures + "/" + fixture + ".xls", file);
    std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", {{"v", ftInteger}, {"name", ftString}}));
    TDirectExcelWriter w;
    w.SetFileName(file);
    w.SetSheetName(sheet);
    w.SetSaveType(saveType);
    EXPECT_EQ(RunWriter(w, source.get(), rows), 0) << file;
    files.push_back(file);
  }
  return files;
}

}  // namespace

// A line chart over Data!$B$2:$B$3 and a hyperlink on "F", in the middle and
// on the last sheet: an append and a replace into "Data" keep the chart (its
// drawing records and chart substream byte for byte), the hyperlink and the
// later records of "F"; xlrd, POI and LibreOffice read every sheet.
TEST(XlsRewrite, ChartOfAnotherSheetComesOutWholeAfterAppendAndReplace) {
  const std::string dir = kxtest::NewTempDir();
  std::vector<std::string> sources, outputs;
  for (const std::string fixture : {"chart-middle", "chart-last"}) {
    sources.push_back(kFixtures + "/" + fixture + ".xls");
    for (const std::string& f : RewriteFixture(dir, fixture, {{"Append", "Data"}, {"Replace", "Data"}}, Records(1, 7)))
      outputs.push_back(f);
  }
  std::vector<std::string> all = sources;
  all.insert(all.end(), outputs.begin(), outputs.end());
  const std::map<std::string, std::string> poi = PoiSheets(all);
  const std::map<std::string, std::vector<std::string>> lo = LibreOfficeFacts(dir, all);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string& source = sources[i / 2];
    const std::string& file = outputs[i];
    const bool append = i % 2 == 0;
    SCOPED_TRACE(file);
    const std::vector<std::string> before = XlrdFacts(source), after = XlrdFacts(file);
    EXPECT_EQ(LinesOf(after, "sheets "), LinesOf(before, "sheets "));
    std::vector<std::string> data = append ? SheetRows(before, "Data") : DataRows(0, -1, true);
    for (const std::string& row : DataRows(1, 7, false)) data.push_back(row);
    EXPECT_EQ(SheetRows(after, "Data"), data);
    for (const std::string sheet : {"F", "After"}) {
      EXPECT_EQ(SheetRows(after, sheet), SheetRows(before, sheet)) << sheet;
      EXPECT_EQ(LinesOf(after, "link " + sheet + " "), LinesOf(before, "link " + sheet + " ")) << sheet;
    }
    // The drawing and the chart as they were, and every kind of record that
    // followed the window record.
    const std::vector<std::string> f0 = PartRecords(source, "F"), f1 = PartRecords(file, "F");
    ASSERT_FALSE(Between(f0, "00EC", "023E").empty());
    EXPECT_EQ(Between(f1, "00EC", "023E"), Between(f0, "00EC", "023E"));
    std::vector<std::string> later0 = IdsOf(Between(f0, "023E", "(none)")),
                             later1 = IdsOf(Between(f1, "023E", "(none)"));
    std::sort(later0.begin(), later0.end());
    std::sort(later1.begin(), later1.end());
    EXPECT_EQ(later1, later0);
    if (append) {
      const std::vector<std::string> d0 = PartRecords(source, "Data"), d1 = PartRecords(file, "Data");
      EXPECT_EQ(Between(d1, "00EC", "023E"), Between(d0, "00EC", "023E"));
    }
    // POI reads every sheet: the chart is the one shape of "F", beside its link.
    EXPECT_EQ(poi.count(file + " ERROR"), 0u) << poi.at(file + " ERROR");
    EXPECT_EQ(poi.at(file + " F"), "rows=2 frozen=false shapes=1 state=visible links=A3 https://example.com/page");
    EXPECT_EQ(poi.at(file + " F"), poi.at(source + " F"));
    EXPECT_EQ(poi.at(file + " Data"),
              "rows=" + std::to_string(append ? 13 : 8) + " frozen=false shapes=0 state=visible links=");
    // LibreOffice shows the chart and the link where they were.
    const std::string stem = std::filesystem::path(file).stem().string();
    EXPECT_EQ(lo.at(stem), lo.at(std::filesystem::path(source).stem().string()));
    EXPECT_NE(
        std::find(lo.at(stem).begin(), lo.at(stem).end(), "sheet F charts 1 links [\"https://example.com/page\"]"),
        lo.at(stem).end());
  }
}

// Two chart sheets of their own (fixture by make_chart_sheets.py): "Plot"
// between the worksheets, with series over Data and Data_2, and "Pie",
// hidden, last. An append to "Data" and a replace of it (which removes the
// rollover sheet Data_2) keep both in their place with their names and
// visibility, their substreams record for record; the series into Data_2
// becomes #REF!, the others still name Data. LibreOffice shows both charts,
// POI and xlrd read every sheet.
TEST(XlsRewrite, ChartSheetsComeOutWholeInTheirPlaceAfterAppendAndReplace) {
  const std::string dir = kxtest::NewTempDir();
  const std::string source = kFixtures + "/chart-sheets.xls";
  const std::string sheetsScript = "/usr/bin/python3 '" KX_XLS_REWRITE_DIR "/xls_sheets.py' ";
  const std::vector<std::string> outputs = RewriteFixture(dir, "chart-sheets",
                                                          {{"Append", "Data"}, {"Replace", "Data"}}, Records(6, 8));
  std::vector<std::string> all = {source};
  all.insert(all.end(), outputs.begin(), outputs.end());
  const std::map<std::string, std::string> poi = PoiSheets(all);
  const std::map<std::string, std::vector<std::string>> lo = LibreOfficeFacts(dir, all);
  const std::vector<std::string> before = XlrdFacts(source);
  // LibreOffice and POI read the fixture as it is made.
  EXPECT_EQ(poi.count(source + " ERROR"), 0u) << poi.at(source + " ERROR");
  const std::vector<std::string> charts = {"sheet Plot charts 1 links []", "sheet Pie charts 1 links []"};
  for (const std::string& file : all) {
    SCOPED_TRACE(file);
    const bool replace = file == outputs[1];
    std::vector<std::string> sheets = {"Data worksheet hidden 0", "Data_2 worksheet hidden 0", "Plot chart hidden 0",
                                       "Keep worksheet hidden 0", "Pie chart hidden 1"};
    if (replace) sheets.erase(sheets.begin() + 1);
    EXPECT_EQ(Lines(Shell(sheetsScript + "sheets '" + file + "'")), sheets);
    for (const std::string sheet : {"Plot", "Pie"}) {
      const std::vector<std::string> records = PartRecords(file, sheet);
      ASSERT_FALSE(records.empty()) << sheet;
      EXPECT_EQ(records, PartRecords(source, sheet)) << sheet;
    }
    EXPECT_EQ(Lines(Shell(sheetsScript + "series '" + file + "'")),
              (std::vector<std::string>{"Plot Data!B2:B6", replace ? "Plot #REF!!A2:A4" : "Plot Data_2!A2:A4",
                                        "Pie Data!B2:B4"}));
    const std::vector<std::string>& shown = lo.at(std::filesystem::path(file).stem().string());
    for (const std::string& chart : charts)
      EXPECT_NE(std::find(shown.begin(), shown.end(), chart), shown.end()) << chart;
    EXPECT_EQ(poi.count(file + " ERROR"), 0u) << poi.at(file + " ERROR");
    EXPECT_EQ(poi.count(file + " Plot"), 1u);
    const std::vector<std::string> after = XlrdFacts(file);
    EXPECT_EQ(SheetRows(after, "Keep"), SheetRows(before, "Keep"));
    if (file == source) continue;
    std::vector<std::string> data = replace ? DataRows(0, -1, true) : SheetRows(before, "Data");
    for (const std::string& row : DataRows(6, 8, false)) data.push_back(row);
    EXPECT_EQ(SheetRows(after, "Data"), data);
  }
}

// A LibreOffice workbook with a VBA project: after an append and a replace
// into "Data" LibreOffice lists the same modules, the project's streams are
// byte for byte as they were, and the workbook still announces its project.
TEST(XlsRewrite, MacroProjectStaysAfterAppendAndReplace) {
  const std::string dir = kxtest::NewTempDir();
  const std::string source = kFixtures + "/macros-lo.xls";
  const std::vector<std::string> outputs = RewriteFixture(dir, "macros-lo", {{"Append", "Data"}, {"Replace", "Data"}},
                                                          Records(6, 8));
  std::vector<std::string> all = {source};
  all.insert(all.end(), outputs.begin(), outputs.end());
  const std::map<std::string, std::vector<std::string>> lo = LibreOfficeFacts(dir, all);
  const std::vector<std::string> modules = LinesOf(lo.at("macros-lo"), "module ");
  EXPECT_EQ(modules, (std::vector<std::string>{"VBAProject/Module1", "VBAProject/Sheet1", "VBAProject/Sheet2",
                                               "VBAProject/ThisWorkbook"}));
  const std::string streams = Shell("/usr/bin/python3 '" + kScript + "' streams '" + source + "'");
  ASSERT_NE(streams.find("stream _VBA_PROJECT_CUR/VBA/Module1 "), std::string::npos);
  auto count = [](const std::vector<std::string>& records, const std::string& id) {
    return std::count_if(records.begin(), records.end(), [&](const std::string& r) { return r.rfind(id, 0) == 0; });
  };
  for (const std::string& file : outputs) {
    SCOPED_TRACE(file);
    EXPECT_EQ(LinesOf(lo.at(std::filesystem::path(file).stem().string()), "module "), modules);
    EXPECT_EQ(Shell("/usr/bin/python3 '" + kScript + "' streams '" + file + "'"), streams);
    EXPECT_EQ(count(PartRecords(file, "globals"), "00D3"), 1);
    // The records that tie the project to the workbook and its sheets.
    for (const std::string part : {"globals", "Data", "Other"})
      EXPECT_EQ(LinesOf(PartRecords(file, part), "01BA "), LinesOf(PartRecords(source, part), "01BA ")) << part;
    EXPECT_EQ(SheetRows(XlrdFacts(file), "Other"), SheetRows(XlrdFacts(source), "Other"));
  }
}

// A sheet's code name ties it to its module of the macro project: a replaced
// sheet keeps it. The workbook is made of records here, with code names on
// the workbook and on both sheets.
TEST(XlsRewrite, AReplacedSheetKeepsItsCodeName) {
  using biffread::Rec;
  auto codeName = [](const std::string& name) {
    std::string body;
    PutU16(body, uint16_t(name.size()));
    return Rec(0x01BA, body + '\0' + name);
  };
  const std::string dir = kxtest::NewTempDir();
  const std::string source = dir + "/codenames.xls";
  kxtest::WriteFile(
      source, biffread::Xls(biffread::Bof(5) + codeName("ThisWorkbook") + biffread::BoundSheet("Data") +
                            biffread::BoundSheet("Other") + Rec(0x000A, "") + biffread::Bof(0x10) + codeName("Sheet1") +
                            Rec(0x000A, "") + biffread::Bof(0x10) + codeName("Sheet2") + Rec(0x000A, "")));
  const std::string file = dir + "/replaced.xls";
  std::filesystem::copy_file(source, file);
  ASSERT_EQ(Rewrite(file, {"replaced", "Replace", 0, Records(1, 2), {}}), 0);
  const std::vector<std::string> data = IdsOf(PartRecords(file, "Data"));
  EXPECT_EQ(std::count(data.begin(), data.end(), "00FD"), 4);  // the header and the two names
  for (const std::string part : {"globals", "Data", "Other"}) {
    const std::vector<std::string> names = LinesOf(PartRecords(file, part), "01BA ");
    EXPECT_EQ(names, LinesOf(PartRecords(source, part), "01BA ")) << part;
    EXPECT_EQ(names.size(), 1u) << part;
  }
}

// Workbooks of POI and xlwt with frozen panes on both sheets: an append to
// "Data" and one to a new sheet leave every sheet's panes frozen for POI and
// xlrd, and the window and pane records of the sheets the run does not write
// to as they were.
TEST(XlsRewrite, FrozenPanesStayFrozenOnEverySheet) {
  const std::string dir = kxtest::NewTempDir();
  for (const std::string fixture : {"frozen-poi", "frozen-xlwt"}) {
    SCOPED_TRACE(fixture);
    const std::string source = kFixtures + "/" + fixture + ".xls";
    const std::vector<std::string> outputs = RewriteFixture(dir, fixture, {{"Append", "Data"}, {"Append", "New"}},
                                                            Records(6, 8));
    std::vector<std::string> all = {source};
    all.insert(all.end(), outputs.begin(), outputs.end());
    const std::map<std::string, std::string> poi = PoiSheets(all);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const std::string& file = outputs[i];
      SCOPED_TRACE(file);
      EXPECT_EQ(poi.count(file + " ERROR"), 0u) << poi.at(file + " ERROR");
      const std::vector<std::string> facts = XlrdFacts(file);
      for (const std::string sheet : {"Data", "Other"}) {
        EXPECT_NE(poi.at(file + " " + sheet).find("frozen=true"), std::string::npos) << sheet;
        EXPECT_EQ(LinesOf(facts, "frozen " + sheet), std::vector<std::string>{" 1"}) << sheet;
      }
      // The append to "Data" leaves "Other" alone, the one to "New" both.
      const std::vector<std::string> untouched = i == 0 ? std::vector<std::string>{"Other"}
                                                        : std::vector<std::string>{"Data", "Other"};
      for (const std::string& sheet : untouched) {
        const std::vector<std::string> r0 = PartRecords(source, sheet), r1 = PartRecords(file, sheet);
        EXPECT_EQ(LinesOf(r1, "023E "), LinesOf(r0, "023E ")) << sheet;
        EXPECT_EQ(LinesOf(r1, "0041 "), LinesOf(r0, "0041 ")) << sheet;
      }
    }
  }
}

namespace {

const std::string kPoiFeatures = KX_XLS_REWRITE_DIR "/PoiFeatures.java";
const std::string kFeatureScript = KX_XLS_REWRITE_DIR "/xls_features.py";

// POI's lines of every file: "<file> SHEET <sheet>" with the sheet's
// protection, conditional formats, validations, shapes and comments,
// "<file> NAMES" with the defined names, and "<file> ERROR" with what it
// raised, sheet by sheet.
std::map<std::string, std::string> PoiFeatures(const std::vector<std::string>& files) {
  std::string args;
  for (const std::string& f : files) args += " '" + f + "'";
  std::map<std::string, std::string> facts;
  for (const std::string& line : Lines(Shell("java -cp " + kPoiClassPath + " '" + kPoiFeatures + "'" + args))) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, '\t');) f.push_back(part);
    std::string rest;
    for (std::size_t i = 3; i < f.size(); ++i) rest += (i > 3 ? " " : "") + f[i];
    if (f.size() >= 4 && f[1] == "SHEET")
      facts[f[0] + " SHEET " + f[2]] = rest;
    else if (f.size() >= 5 && f[1] == "NAME")
      facts[f[0] + " NAMES"] += f[2] + " " + rest + "; ";
    else if (f.size() >= 4 && f[1] == "ERROR")
      facts[f[0] + " ERROR"] += f[2] + ": " + rest + "; ";
    else
      ADD_FAILURE() << "POI: " << line;
  }
  return facts;
}

// LibreOffice's line of every sheet ("<file stem> <sheet>"): protection and
// its key, conditional formats, validated cells, comments, pictures, charts
// and the auto-filter's range; and of the workbook: whether its structure is
// protected, and the key ("<file stem> book"), its named ranges and print
// ranges ("<file stem> names"). One conversion for all files.
std::map<std::string, std::string> LibreOfficeFeatures(const std::string& dir, const std::vector<std::string>& files) {
  std::string args;
  for (const std::string& f : files) args += " '" + f + "'";
  Shell("cd '" + dir + "' && soffice -env:UserInstallation=file://" + dir +
        "/lo --headless --convert-to ods --outdir '" + dir + "/features'" + args);
  std::map<std::string, std::string> facts;
  for (const std::string& f : files) {
    const std::string stem = std::filesystem::path(f).stem().string();
    const std::vector<std::string> lines = Lines(
        Shell("/usr/bin/python3 '" + kFeatureScript + "' lo '" + dir + "/features/" + stem + ".ods'"));
    for (const std::string& line : LinesOf(lines, "sheet ")) {
      const std::size_t space = line.find(' ');
      facts[stem + " " + line.substr(0, space)] = line.substr(space + 1);
    }
    for (const std::string& line : LinesOf(lines, "book ")) facts[stem + " book"] = line;
    for (const std::string& line : LinesOf(lines, "names ")) facts[stem + " names"] = line;
    for (const std::string& line : LinesOf(lines, "page ")) {
      const std::size_t space = line.find(' ');
      facts[stem + " page " + line.substr(0, space)] = line.substr(space + 1);
    }
  }
  return facts;
}

// The records of a part whose ids are among AIds, "<id> <body>" each, sorted
// (the writer puts them where the format gives them, which is not always where
// another program had them).
std::vector<std::string> RecordsOf(const std::vector<std::string>& records, const std::set<std::string>& ids) {
  std::vector<std::string> out;
  for (const std::string& r : records)
    if (ids.count(r.substr(0, 4))) out.push_back(r);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Workbooks of POI and of LibreOffice with a password-protected sheet "Prot",
// a conditional format and a validation on "Summary", an auto-filter (its
// drop-down objects and its _FilterDatabase name) on "Filter" and a
// conditional format on "Data": after an append to "Data" and a replace of
// it, every sheet the run did not replace keeps them, record for record, and
// its margins (POI writes none) and default row height as they were. POI and
// LibreOffice report the same protection (and hash), conditional formats,
// validations and filter as before the run; xlrd, POI and LibreOffice read
// every sheet.
TEST(XlsRewrite, ProtectionFormatsValidationsAndFiltersStayOnTheSheetsARunKeeps) {
  const std::string dir = kxtest::NewTempDir();
  const std::set<std::string> kept = {"0012", "0013", "0063", "00DD", "0867", "01B0", "01B1", "01B2", "01BE", "009B",
                                      "009D", "009E", "00EC", "005D", "0225", "0026", "0027", "0028", "0029"};
  std::vector<std::string> all, outputs;
  for (const std::string fixture : {"features-poi", "features-lo"}) {
    all.push_back(kFixtures + "/" + fixture + ".xls");
    for (const std::string& f : RewriteFixture(dir, fixture, {{"Append", "Data"}, {"Replace", "Data"}}, Records(6, 8)))
      outputs.push_back(f);
  }
  all.insert(all.end(), outputs.begin(), outputs.end());
  const std::map<std::string, std::string> poi = PoiFeatures(all);
  const std::map<std::string, std::string> lo = LibreOfficeFeatures(dir, all);
  for (std::size_t i = 0; i < 2; ++i) {
    // The fixtures hold what they should.
    const std::string& source = all[i];
    const std::string stem = std::filesystem::path(source).stem().string();
    EXPECT_EQ(poi.count(source + " ERROR"), 0u) << poi.at(source + " ERROR");
    EXPECT_NE(poi.at(source + " SHEET Prot").find("protected=true"), std::string::npos);
    EXPECT_NE(poi.at(source + " SHEET Prot").find("hash=DAA7"), std::string::npos);
    EXPECT_NE(poi.at(source + " SHEET Summary").find("cf=1 dv=1"), std::string::npos);
    EXPECT_NE(poi.at(source + " SHEET Data").find("cf=1"), std::string::npos);
    EXPECT_NE(poi.at(source + " SHEET Filter").find("shapes=3"), std::string::npos);
    EXPECT_NE(poi.at(source + " NAMES").find("_FilterDatabase 3 Filter!$A$1:$C$6"), std::string::npos);
    EXPECT_EQ(lo.at(stem + " Prot").substr(0, 12), "protected=1 ");
    EXPECT_NE(lo.at(stem + " Summary").find("cf=1 dv=5"), std::string::npos);
    EXPECT_NE(lo.at(stem + " Filter").find("filter=Filter.A1:Filter.C6"), std::string::npos);
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string& source = all[i / 2];
    const std::string& file = outputs[i];
    const bool append = i % 2 == 0;
    SCOPED_TRACE(file);
    const std::string stem = std::filesystem::path(file).stem().string();
    const std::string sourceStem = std::filesystem::path(source).stem().string();
    const std::vector<std::string> before = XlrdFacts(source), after = XlrdFacts(file);
    EXPECT_EQ(LinesOf(after, "sheets "), LinesOf(before, "sheets "));
    EXPECT_EQ(NamesOf(after), NamesOf(before));
    std::vector<std::string> data = append ? SheetRows(before, "Data") : DataRows(0, -1, true);
    for (const std::string& row : DataRows(6, 8, false)) data.push_back(row);
    EXPECT_EQ(SheetRows(after, "Data"), data);
    EXPECT_EQ(poi.count(file + " ERROR"), 0u) << poi.at(file + " ERROR");
    EXPECT_EQ(poi.at(file + " NAMES"), poi.at(source + " NAMES"));
    std::vector<std::string> keptSheets = {"Prot", "Summary", "Filter"};
    if (append) keptSheets.push_back("Data");
    for (const std::string& sheet : keptSheets) {
      SCOPED_TRACE(sheet);
      if (sheet != "Data") {
        EXPECT_EQ(SheetRows(after, sheet), SheetRows(before, sheet));
      }
      EXPECT_EQ(RecordsOf(PartRecords(file, sheet), kept), RecordsOf(PartRecords(source, sheet), kept));
      EXPECT_EQ(poi.at(file + " SHEET " + sheet), poi.at(source + " SHEET " + sheet));
      EXPECT_EQ(lo.at(stem + " " + sheet), lo.at(sourceStem + " " + sheet));
    }
    if (!append) {
      EXPECT_EQ(poi.at(file + " SHEET Data"),
                "protected=false objects=false scenarios=false hash=0000 cf=0 dv=0 shapes=0 comments=0");
    }
  }
}

// An xlwt workbook whose structure and windows are protected with a password:
// after an append to "Data" and a replace of it, the workbook's protection
// records are as they were, one PROTECT among them, and LibreOffice still
// finds the structure protected, with the same key.
TEST(XlsRewrite, WorkbookProtectionStaysAsRead) {
  const std::string dir = kxtest::NewTempDir();
  const std::string source = kFixtures + "/protected-xlwt.xls";
  const std::vector<std::string> outputs = RewriteFixture(dir, "protected-xlwt",
                                                          {{"Append", "Data"}, {"Replace", "Data"}}, Records(6, 8));
  const std::set<std::string> protection = {"0012", "0013", "0019", "0063", "01AF", "01BC"};
  const std::vector<std::string> before = RecordsOf(PartRecords(source, "globals"), protection);
  EXPECT_EQ(LinesOf(before, "0012 "), std::vector<std::string>{"0100"});
  EXPECT_EQ(LinesOf(before, "0019 "), std::vector<std::string>{"0100"});
  std::vector<std::string> all = {source};
  all.insert(all.end(), outputs.begin(), outputs.end());
  const std::map<std::string, std::string> lo = LibreOfficeFeatures(dir, all);
  const std::string& protectedBook = lo.at("protected-xlwt book");
  EXPECT_EQ(protectedBook.substr(0, 24), "structure-protected=1 ke") << protectedBook;
  for (const std::string& file : outputs) {
    SCOPED_TRACE(file);
    EXPECT_EQ(RecordsOf(PartRecords(file, "globals"), protection), before);
    EXPECT_EQ(lo.at(std::filesystem::path(file).stem().string() + " book"), protectedBook);
    EXPECT_EQ(SheetRows(XlrdFacts(file), "Other"), SheetRows(XlrdFacts(source), "Other"));
  }
  // A new workbook has the records of the stored empty workbook, as every new
  // export: WINDOWPROTECT, PROTECT, and the PROTECT and PASSWORD of its
  // PASSWORD slot.
  const std::string fresh = dir + "/new.xls";
  ASSERT_EQ(Rewrite(fresh, {"new", "Append", 0, Records(1, 1), {}}), 0);
  EXPECT_EQ(IdsOf(Between(PartRecords(fresh, "globals"), "0019", "01AF")),
            (std::vector<std::string>{"0019", "0012", "0012", "0013"}));
}

// The flags of a WINDOW2 record, "023E <body>".
unsigned Window2Flags(const std::string& record) {
  return unsigned(std::stoul(record.substr(7, 2) + record.substr(5, 2), nullptr, 16));
}

// Workbooks of POI and LibreOffice that open on "Pages" (fixtures pages-poi.xls
// and pages-lo.xls: its pages numbered from 7, a URL hyperlink, POI's with 24
// bytes after its address, a cell style of their own) and an xlwt workbook
// whose page setup has its first page number in use (frozen-xlwt.xls): after
// an append to "Data" and a replace of it, what the run does not own comes out
// as read: every XF record in its place, before any the run adds; BOOKEXT and
// RECALCID; each kept sheet's SETUP, WINDOW2 and HLINK. The replaced "Data" is
// shown and selected only where it is the sheet the workbook opens on. The
// ROW records of the rows written end one past their last cell, in a new
// workbook too. LibreOffice still numbers the pages of "Pages" from 7, xlrd
// reads the same link and POI reads every sheet.
TEST(XlsRewrite, RecordsTheRunDoesNotOwnComeOutAsRead) {
  const std::string dir = kxtest::NewTempDir();
  const std::set<std::string> sheetRecords = {"00A1", "023E", "01B8", "0800"}, bookRecords = {"0863", "01C1"};
  const std::vector<std::string> fixtures = {"pages-poi", "pages-lo", "frozen-xlwt"};
  std::vector<std::string> all, outputs;
  for (const std::string& fixture : fixtures) all.push_back(kFixtures + "/" + fixture + ".xls");
  for (const std::string& fixture : fixtures)
    for (const std::string& f : RewriteFixture(dir, fixture, {{"Append", "Data"}, {"Replace", "Data"}}, Records(6, 8)))
      outputs.push_back(f);
  const std::string fresh = dir + "/new.xls";
  ASSERT_EQ(Rewrite(fresh, {"new", "Append", 0, Records(1, 2), {}}), 0);
  all.insert(all.end(), outputs.begin(), outputs.end());
  const std::map<std::string, std::string> poi = PoiSheets(all);
  const std::map<std::string, std::string> lo = LibreOfficeFeatures(dir, all);
  // The fixtures hold what they should.
  for (const std::string fixture : {"pages-poi", "pages-lo"}) {
    EXPECT_EQ(lo.at(fixture + " page Pages"), "first=7 orientation=landscape");
    EXPECT_EQ(RecordsOf(PartRecords(kFixtures + "/" + fixture + ".xls", "Pages"), {"01B8"}).size(), 1u);
  }
  EXPECT_EQ(RecordsOf(PartRecords(all[1], "globals"), bookRecords).size(), 2u);
  EXPECT_NE(
      LinesOf(PartRecords(all[0], "Pages"), "01B8 ").at(0).find("795881f43b1d7f48af2c825dc485276300000000a5ab0000"),
      std::string::npos);
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string& source = all[i / 2];
    const std::string& file = outputs[i];
    const bool append = i % 2 == 0, xlwt = i / 2 == 2;
    const std::string other = xlwt ? "Other" : "Pages";
    SCOPED_TRACE(file);
    const std::vector<std::string> g0 = PartRecords(source, "globals"), g1 = PartRecords(file, "globals");
    const std::vector<std::string> xf0 = LinesOf(g0, "00E0 "), xf1 = LinesOf(g1, "00E0 ");
    ASSERT_GE(xf1.size(), xf0.size());
    EXPECT_EQ(std::vector<std::string>(xf1.begin(), xf1.begin() + std::ptrdiff_t(xf0.size())), xf0);
    EXPECT_EQ(RecordsOf(g1, bookRecords), RecordsOf(g0, bookRecords));
    std::vector<std::string> keptSheets = {other};
    if (append) keptSheets.push_back("Data");
    for (const std::string& sheet : keptSheets)
      EXPECT_EQ(RecordsOf(PartRecords(file, sheet), sheetRecords), RecordsOf(PartRecords(source, sheet), sheetRecords))
          << sheet;
    const std::vector<std::string> data = PartRecords(file, "Data");
    if (!append) {
      // xlwt's workbook opens on "Data", the others on "Pages".
      const std::vector<std::string> window = LinesOf(data, "023E ");
      ASSERT_EQ(window.size(), 1u);
      EXPECT_EQ(Window2Flags("023E " + window[0]) & 0x0600u, xlwt ? 0x0600u : 0u) << window[0];
    }
    if (!xlwt) {
      for (const std::string& row : LinesOf(data, "0208 ")) EXPECT_EQ(row.substr(4, 8), "00000200") << row;
    }
    EXPECT_EQ(poi.count(file + " ERROR"), 0u) << poi.at(file + " ERROR");
    EXPECT_EQ(poi.at(file + " " + other), poi.at(source + " " + other));
    const std::string stem = std::filesystem::path(file).stem().string();
    const std::string sourceStem = std::filesystem::path(source).stem().string();
    EXPECT_EQ(lo.at(stem + " page " + other), lo.at(sourceStem + " page " + other));
    const std::vector<std::string> before = XlrdFacts(source), after = XlrdFacts(file);
    EXPECT_EQ(LinesOf(after, "link " + other + " "), LinesOf(before, "link " + other + " "));
    EXPECT_EQ(SheetRows(after, other), SheetRows(before, other));
  }
  // A new workbook's one sheet is shown and selected; its rows span A:B.
  const std::vector<std::string> sheet = PartRecords(fresh, "Data");
  ASSERT_EQ(LinesOf(sheet, "023E ").size(), 1u);
  EXPECT_EQ(Window2Flags(RecordsOf(sheet, {"023E"}).at(0)) & 0x0600u, 0x0600u);
  ASSERT_EQ(LinesOf(sheet, "0208 ").size(), 3u);
  for (const std::string& row : LinesOf(sheet, "0208 ")) {
    EXPECT_EQ(row.substr(4, 8), "00000200") << row;
  }
  EXPECT_EQ(poi.count(fresh + " ERROR"), 0u) << poi.at(fresh + " ERROR");
}

// A POI workbook with formulas on a sheet of their own ("Calc" of
// formulas-poi.xls: flagged to be worked out on load, their results left at
// 0 but for a text's, kept in a STRING record of 8-bit characters) and an
// xlwt workbook with bold fonts (formats-xlwt.xls: xlwt flags bold in the
// options of a font too, and stores its names 8-bit): after an append to
// "Data" and a replace of it, every FONT record comes out as read, before any
// the run adds, and so does every FORMULA and STRING record of "Calc". POI
// reads every sheet and evaluates the formulas over the rows Data holds, and
// LibreOffice shows those values.
TEST(XlsRewrite, FontsAndFormulasOfAFileComeOutAsRead) {
  const std::string dir = kxtest::NewTempDir();
  const std::vector<std::pair<std::string, std::string>> runs = {{"Append", "Data"}, {"Replace", "Data"}};
  const std::string poiBook = kFixtures + "/formulas-poi.xls", xlwtBook = kFixtures + "/formats-xlwt.xls";
  // The fixtures hold what they should.
  const std::vector<std::string> formulas = LinesOf(PartRecords(poiBook, "Calc"), "0006 ");
  ASSERT_EQ(formulas.size(), 4u);
  for (const std::string& f : formulas) EXPECT_EQ(f.substr(28, 4), "0200") << f;
  EXPECT_EQ(LinesOf(PartRecords(poiBook, "Calc"), "0207 "), std::vector<std::string>{"0300006e3121"});
  EXPECT_EQ(LinesOf(PartRecords(xlwtBook, "globals"), "0031 ").back().substr(0, 16), "c8000100ff7fbc02");
  // Each output, its source, the sheet the run did not write and the values
  // LibreOffice shows there.
  const std::string appended = "total\n15\n20\nn1!\n0\n", replaced = "total\n21\n70\nn6!\n1\n";
  const std::vector<std::string> poiRuns = RewriteFixture(dir, "formulas-poi", runs, Records(6, 8)),
                                 xlwtRuns = RewriteFixture(dir, "formats-xlwt", runs, Records(6, 8));
  const struct {
    std::string File, Source, Other, Values;
  } outputs[] = {
      {poiRuns[0], poiBook, "Calc", appended},
      {poiRuns[1], poiBook, "Calc", replaced},
      {xlwtRuns[0], xlwtBook, "Other", "kept\n"},
      {xlwtRuns[1], xlwtBook, "Other", "kept\n"},
  };
  std::vector<std::string> all = {poiBook, xlwtBook};
  for (const auto& o : outputs) all.push_back(o.File);
  const std::map<std::string, TPoiFacts> poi = Poi(all);
  const std::map<std::string, std::string> sheets = PoiSheets(all);
  const std::map<std::string, std::string> csv = LibreOfficeCsv(dir, all);
  EXPECT_EQ(csv.at("formulas-poi-Calc"), appended);
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.File);
    const std::vector<std::string> fonts0 = LinesOf(PartRecords(o.Source, "globals"), "0031 "),
                                   fonts1 = LinesOf(PartRecords(o.File, "globals"), "0031 ");
    ASSERT_GE(fonts1.size(), fonts0.size());
    EXPECT_EQ(std::vector<std::string>(fonts1.begin(), fonts1.begin() + std::ptrdiff_t(fonts0.size())), fonts0);
    for (const std::string id : {"0006 ", "0207 "})
      EXPECT_EQ(LinesOf(PartRecords(o.File, o.Other), id), LinesOf(PartRecords(o.Source, o.Other), id)) << id;
    EXPECT_EQ(sheets.count(o.File + " ERROR"), 0u) << sheets.at(o.File + " ERROR");
    EXPECT_EQ(sheets.at(o.File + " " + o.Other), sheets.at(o.Source + " " + o.Other));
    EXPECT_EQ(csv.at(std::filesystem::path(o.File).stem().string() + "-" + o.Other), o.Values);
    if (o.Values == appended) {
      ASSERT_TRUE(poi.count(o.File));
      EXPECT_EQ(poi.at(o.File).Values, poi.at(o.Source).Values);
    }
  }
}

// A LibreOffice workbook with what BIFF8 cannot hold (fixture scales-lo.xls):
// colour scales, a data bar and an icon set, each written as a CONDFMT
// followed by an empty record 0xFFFF, and ordinary names "_xlnm.Print_Area"
// and "_xlnm.Print_Titles" beside the built-in print area of "Report". An
// append to "Data" and a replace of it run through; every sheet the run did
// not replace keeps its conditional formats record for record and in order,
// and its margins and default row height as they were; the names are those
// of the file, none made a built-in one. LibreOffice reports the same
// formats, named ranges and print ranges as before the run, xlrd the same
// names and reads every sheet. (POI refuses LibreOffice's file itself: it
// takes the 0xFFFF record for a rule of the CONDFMT.)
TEST(XlsRewrite, WhatLibreOfficeWritesBesideTheFormatStaysAsItWasRead) {
  const std::string dir = kxtest::NewTempDir();
  const std::string source = kFixtures + "/scales-lo.xls";
  const std::set<std::string> formats = {"01B0", "01B1", "FFFF"}, page = {"0225", "0026", "0027", "0028", "0029"};
  ASSERT_EQ(LinesOf(PartRecords(source, "Scales"), "FFFF ").size(), 3u);
  const std::vector<std::string> outputs = RewriteFixture(dir, "scales-lo", {{"Append", "Data"}, {"Replace", "Data"}},
                                                          Records(6, 8));
  std::vector<std::string> all = {source};
  all.insert(all.end(), outputs.begin(), outputs.end());
  const std::map<std::string, std::string> lo = LibreOfficeFeatures(dir, all);
  const std::vector<std::string> before = XlrdFacts(source);
  EXPECT_EQ(NamesOf(before),
            R"([["Print_Area", "Report"], ["_xlnm.Print_Area", "Report"], ["_xlnm.Print_Titles", "Report"]])");
  EXPECT_EQ(lo.at("scales-lo Scales").substr(0, 25), "protected=0 key=- cf=1 dv");
  EXPECT_NE(lo.at("scales-lo names").find("_xlnm_Print_Titles="), std::string::npos) << lo.at("scales-lo names");
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string& file = outputs[i];
    const bool append = i == 0;
    SCOPED_TRACE(file);
    const std::string stem = std::filesystem::path(file).stem().string();
    const std::vector<std::string> after = XlrdFacts(file);
    EXPECT_EQ(LinesOf(after, "sheets "), LinesOf(before, "sheets "));
    std::vector<std::string> data = append ? SheetRows(before, "Data") : DataRows(0, -1, true);
    for (const std::string& row : DataRows(6, 8, false)) data.push_back(row);
    EXPECT_EQ(SheetRows(after, "Data"), data);
    EXPECT_EQ(NamesOf(after), NamesOf(before));
    EXPECT_EQ(lo.at(stem + " names"), lo.at("scales-lo names"));
    std::vector<std::string> keptSheets = {"Scales", "Report"};
    if (append) keptSheets.push_back("Data");
    for (const std::string& sheet : keptSheets) {
      SCOPED_TRACE(sheet);
      const std::vector<std::string> r0 = PartRecords(source, sheet), r1 = PartRecords(file, sheet);
      std::vector<std::string> f0, f1;
      for (const std::string& r : r0)
        if (formats.count(r.substr(0, 4))) f0.push_back(r);
      for (const std::string& r : r1)
        if (formats.count(r.substr(0, 4))) f1.push_back(r);
      EXPECT_EQ(f1, f0);
      EXPECT_EQ(RecordsOf(r1, page), RecordsOf(r0, page));
      if (sheet != "Data") {
        EXPECT_EQ(SheetRows(after, sheet), SheetRows(before, sheet));
      }
      EXPECT_EQ(lo.at(stem + " " + sheet), lo.at("scales-lo " + sheet));
    }
  }
}

// A LibreOffice workbook whose sheet "Objects" holds merged cells, a comment,
// a picture and a chart (LibreOffice writes the merged cells before the
// drawings): after an append to "Data", that sheet's drawing, object,
// text-box and note records stand before its window record as they stood
// before the run, POI reads the sheet's validations (it finds where they would
// go) and LibreOffice shows the comment, the picture and the chart.
TEST(XlsRewrite, ObjectsOfAnUntouchedSheetStandBeforeItsWindow) {
  const std::string dir = kxtest::NewTempDir();
  const std::string source = kFixtures + "/objects-lo.xls";
  const std::vector<std::string> outputs = RewriteFixture(dir, "objects-lo", {{"Append", "Data"}}, Records(6, 8));
  const std::string& file = outputs[0];
  const std::map<std::string, std::string> poi = PoiFeatures({source, file});
  const std::map<std::string, std::string> lo = LibreOfficeFeatures(dir, {source, file});
  EXPECT_EQ(poi.count(file + " ERROR"), 0u) << poi.at(file + " ERROR");
  EXPECT_EQ(poi.at(file + " SHEET Objects"), poi.at(source + " SHEET Objects"));
  EXPECT_NE(poi.at(source + " SHEET Objects").find("dv=0 shapes=3"), std::string::npos);
  EXPECT_EQ(lo.at("objects-lo-Append-Data Objects"), lo.at("objects-lo Objects"));
  EXPECT_EQ(lo.at("objects-lo Objects"), "protected=0 key=- cf=0 dv=0 notes=1 images=2 charts=1 filter=-");
  const std::vector<std::string> r0 = PartRecords(source, "Objects"), r1 = PartRecords(file, "Objects");
  ASSERT_FALSE(Between(r0, "00EC", "023E").empty());
  EXPECT_EQ(Between(r1, "00EC", "023E"), Between(r0, "00EC", "023E"));
  for (const std::string& id : IdsOf(Between(r1, "023E", "(none)")))
    EXPECT_EQ(std::set<std::string>({"00EC", "005D", "01B6", "003C", "001C", "00ED"}).count(id), 0u) << id;
  EXPECT_EQ(SheetRows(XlrdFacts(file), "Objects"), SheetRows(XlrdFacts(source), "Objects"));
}

TEST(XlsRewrite, XlwtWorkbookKeepsItsFormulasAfterAppendReplaceAndRollover) {
  const std::string dir = kxtest::NewTempDir();
  const std::string source = dir + "/xlwt.xls";
  Shell("/usr/bin/python3 '" + kScript + "' xlwt '" + source + "'");
  // What the untouched sheet holds, by LibreOffice and POI, is checked against
  // the source; that the source is as made is checked once here.
  const std::map<std::string, TPoiFacts> poi = Poi({source});
  ASSERT_TRUE(poi.count(source));
  EXPECT_EQ(poi.at(source).Values, (std::map<std::string, std::string>{{"Other!A2", "SUM(Data!A2:A6) = 15.0"},
                                                                       {"Other!A3", "Data!A3*10 = 20.0"}}));
  RewriteAndCheck(dir, source, {"Other"},
                  {{"xlwt-append", "Append", 0, Records(6, 8), {{"Data", DataRows(1, 8, true)}}},
                   {"xlwt-replace", "Replace", 0, Records(1, 5), {{"Data", DataRows(1, 5, true)}}},
                   // Data is full at 7 rows: Data_2 goes between Data and Other.
                   {"xlwt-rollover",
                    "Append",
                    7,
                    Records(6, 9),
                    {{"Data", DataRows(1, 6, true)}, {"Data_2", DataRows(7, 9, true)}}}});
}

TEST(XlsRewrite, LibreOfficeWorkbookKeepsItsFormulasAndNamesAfterAppendReplaceAndRollover) {
  const std::string dir = kxtest::NewTempDir();
  kxtest::WriteFile(dir + "/lo.fods", FlatOds());
  Shell("cd '" + dir + "' && soffice -env:UserInstallation=file://" + dir +
        "/lo --headless --convert-to xls --outdir '" + dir + "' lo.fods");
  const std::string source = dir + "/lo.xls";
  const std::map<std::string, TPoiFacts> poi = Poi({source});
  ASSERT_TRUE(poi.count(source));
  EXPECT_EQ(poi.at(source).Values.at("Other!A2"), "SUM(Data!A2:A6) = 15.0");
  EXPECT_EQ(poi.at(source).Values.at("More!A1"), "Other!A2+Data!A3 = 17.0");
  EXPECT_EQ(poi.at(source).Values.at("name MyRange ()"), "Data!$A$2:$A$6");
  EXPECT_EQ(NamesOf(XlrdFacts(source)), R"([["Print_Area", "More"], ["MyRange", ""]])");
  EXPECT_EQ(poi.at(source).Values.at("Fill!B12"), "A12*Data!$A$3 = 24.0");
  RewriteAndCheck(
      dir, source, {"Other", "More", "Fill"},
      {{"lo-append", "Append", 0, Records(6, 8), {{"Data", DataRows(1, 8, true)}}},
       {"lo-replace", "Replace", 0, Records(1, 5), {{"Data", DataRows(1, 5, true)}}},
       {"lo-rollover", "Append", 7, Records(6, 9), {{"Data", DataRows(1, 6, true)}, {"Data_2", DataRows(7, 9, true)}}},
       // An earlier replace rolled over to Data_2 and Data_3, which this one, filling Data alone, removes.
       {"lo-replace-fewer",
        "Replace",
        7,
        Records(1, 5),
        {{"Data", DataRows(1, 5, true)}, {"Data_2", {}}, {"Data_3", {}}},
        Records(11, 24)}});
}
