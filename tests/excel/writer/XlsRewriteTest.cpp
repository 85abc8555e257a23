// XLS workbooks of other programs (xlwt; LibreOffice, from a flat ODS written
// here) with formulas that refer to other sheets and a named range, rewritten
// by the Excel writer: rows appended to "Data", "Data" replaced, an append
// whose rollover puts a sheet before the sheets that hold the formulas, and a
// replace that removes the rollover sheets of an earlier one that it does not
// fill. The sheets the run does not touch are what they were: LibreOffice
// recalculates the same values, xlrd lists the same names, and Apache POI reads
// and evaluates every formula to the same result. The rows written are there
// once.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "excel/UDirectExcelWriter.h"
#include "tests/excel/support/ExcelTestSupport.h"

using namespace kxexcel;

namespace {

const std::string kScript = KX_XLS_REWRITE_DIR "/xls_rewrite.py";
const std::string kPoi = KX_XLS_REWRITE_DIR "/PoiFormulas.java";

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
  const std::string out = Shell(
      "java -cp /usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:/usr/share/java/commons-math3.jar:"
      "/usr/share/java/commons-codec.jar '" +
      kPoi + "'" + args);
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

}  // namespace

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
