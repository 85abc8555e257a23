// A replace that removes the rollover sheets of an earlier run leaves nothing
// that refers to them: in XLSX and XLS workbooks the formulas, defined names
// and chart series that did become #REF!, as a spreadsheet program makes them
// when a sheet is deleted, a range over several sheets keeps the sheets that
// remain, and no result kept in the file still shows a removed sheet's
// values; so do structured references to a table removed with its sheet.
// The log names each sheet removed. A replaced sheet keeps its own properties
// (code name, tab colour, visibility). Fixtures by rollover_refs.py (openpyxl,
// xlsxwriter, xlwt; the XLS saved by LibreOffice) and xlsx_fixtures/
// (xlsxwriter), read back by openpyxl, xlrd, LibreOffice and Apache POI.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "excel/UDirectExcelWriter.h"
#include "tests/excel/support/ExcelTestSupport.h"

using namespace kxexcel;

namespace {

const std::string kScript = KX_ROLLOVER_REFS_DIR "/rollover_refs.py";

std::string Shell(const std::string& command) {
  std::string out;
  const int rc = kxtest::RunCommand(command + " 2>&1", &out);
  EXPECT_EQ(rc, 0) << command << "\n" << out;
  return out;
}

std::string Script(const std::string& command, const std::string& file) {
  return Shell("/usr/bin/python3 '" + kScript + "' " + command + " '" + file + "'");
}

// One record (id 7) into "Data", replacing it; answers the log lines.
std::vector<std::string> ReplaceData(const std::string& file, bool backup) {
  std::unique_ptr<TTableStruct> source(MakeSourceStruct("t", {{"id", ftInteger}}));
  TDirectExcelWriter w;
  w.SetFileName(file);
  w.SetSheetName("Data");
  w.SetSaveType("Replace");
  if (backup) w.BackupTargetFile(false);
  w.CheckTarget();
  EXPECT_EQ(RunWriter(w, source.get(), {{"7"}}), 0);
  return w.TakeNotices();
}

std::string PoiXlsx(const std::string& file) {
  return Shell(
      "java -cp /usr/share/java/poi.jar:/usr/share/java/poi-ooxml.jar:/usr/share/java/commons-collections4.jar:"
      "/usr/share/java/commons-compress.jar:/usr/share/java/xmlbeans.jar:/usr/share/java/commons-codec.jar:"
      "/usr/share/java/commons-math3.jar '" KX_ROLLOVER_REFS_DIR "/PoiXlsxCells.java' '" +
      file + "'");
}

// POI's visibility of each sheet of an XLS workbook: "<sheet> <state>" each.
std::vector<std::string> PoiSheetStates(const std::string& file) {
  const std::string out = Shell(
      "java -cp /usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:/usr/share/java/commons-math3.jar:"
      "/usr/share/java/commons-codec.jar '" KX_ROLLOVER_REFS_DIR "/PoiSheets.java' '" +
      file + "'");
  std::vector<std::string> states;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const std::size_t sheet = line.find("\tSHEET\t"), state = line.find("\tstate=");
    if (sheet == std::string::npos || state == std::string::npos) {
      states.push_back(line);
      continue;
    }
    const std::string name = line.substr(sheet + 7, line.find('\t', sheet + 7) - sheet - 7);
    states.push_back(name + " " + line.substr(state + 7, line.find('\t', state + 7) - state - 7));
  }
  return states;
}

std::string PoiXls(const std::string& file) {
  return Shell(
      "java -cp /usr/share/java/poi.jar:/usr/share/java/commons-collections4.jar:/usr/share/java/commons-math3.jar:"
      "/usr/share/java/commons-codec.jar '" KX_ROLLOVER_REFS_DIR "/PoiFormulas.java' --cached '" +
      file + "'");
}

// Of POI's lines of a kind ("CELL", "CACHED") for the cells of Calc, the last field each.
std::vector<std::string> PoiCalcValues(const std::string& out, const std::string& kind) {
  std::vector<std::string> values;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.find("\t" + kind + "\tCalc!") != std::string::npos) values.push_back(line.substr(line.rfind('\t') + 1));
  return values;
}

// The rows of a sheet (Calc unless named) as LibreOffice shows them, one CSV
// line each.
std::vector<std::string> CalcInLibreOffice(const std::string& file, const std::string& sheet = "Calc") {
  const std::string dir = kxtest::NewTempDir("lo");
  Shell("cd '" + dir + "' && soffice -env:UserInstallation=file://" + dir +
        "/lo --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' "
        "--outdir '" +
        dir + "' '" + file + "'");
  std::string stem = file.substr(file.rfind('/') + 1);
  stem = stem.substr(0, stem.rfind('.'));
  std::vector<std::string> lines;
  std::istringstream in(kxtest::ReadFile(dir + "/" + stem + "-" + sheet + ".csv"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(ReplaceReferences, ReferencesIntoRemovedSheetsBecomeRefErrors) {
  const std::string dir = kxtest::NewTempDir();
  const std::string xlsx = dir + "/refs.xlsx", xls = dir + "/refs.xls";
  Script("make", xlsx);
  Shell("cd '" + dir + "' && soffice -env:UserInstallation=file://" + dir +
        "/lo --headless --convert-to xls --outdir '" + dir + "' refs.xlsx");

  for (const std::string& file : {xlsx, xls}) {
    SCOPED_TRACE(file);
    const std::vector<std::string> log = ReplaceData(file, true);
    // The log names each sheet removed, and where the user finds it again.
    const std::string tail =
        "\" (a rollover sheet of \"Data\" that this run did not fill); the workbook as it "
        "was is \"" +
        file + ".bak\".";
    EXPECT_EQ(log, (std::vector<std::string>{"Sheet \"Data_2\" was removed from \"" + file + tail,
                                             "Sheet \"Data_3\" was removed from \"" + file + tail}));
    // LibreOffice shows #REF! where a formula referred to a removed sheet
    // (also through a name), the sum over Data:Data_3 as a sum over Data, and
    // every other formula worked out anew for the rows the workbook now holds
    // (the XLSX file keeps no result for any formula, and LibreOffice works
    // out what has none).
    // The XLS file's rows 6 and 9 ('Data_3'!A3+1 and an IFERROR over Data_2)
    // LibreOffice reads as #VALUE! and Err:520, with and without this mend.
    const std::vector<std::string> calc = CalcInLibreOffice(file);
    const std::vector<std::string> want = file == xlsx
                                              ? std::vector<std::string>{"#REF!", "#REF!", "7",  "14", "Data_2!A2x",
                                                                         "#REF!", "#REF!", "12", "-1", "2"}
                                              : std::vector<std::string>{
                                                    "#REF!", "#REF!",      "7",
                                                    "14",    "Data_2!A2x", calc.size() > 5 ? calc[5] : "",
                                                    "#REF!", "12",         calc.size() > 8 ? calc[8] : "",
                                                    "2"};
    EXPECT_EQ(calc, want);
  }

  // What the XLSX file states: the formulas and names as a spreadsheet
  // program leaves them, no result of any formula (the rows changed), the
  // chart's series of Data_2 without its values.
  EXPECT_EQ(
      Script("facts", xlsx),
      R"J({"caches": 1, "codeName": null, )J"
      R"J("formulas": ["=#REF!", "=SUM(#REF!)", "=SUM(Data!A2)", "=Data!A2*2", "=\"Data_2!A2\"&\"x\"", )J"
      R"J("=#REF!+1", "=SUM(Gone_3)", "=SUM(RD)+Keep!A1", "=IFERROR(#REF!,-1)", "=1+1"], "fullCalcOnLoad": true, )J"
      R"J("kept": [null, null, null, null, null, null, null, null, null, null], )J"
      R"J("names": {"Gone_3": "#REF!", "R2": "#REF!", "R3": "#REF!", "RD": "Data!$A$2:$A$3"}, )J"
      R"J("series": ["#REF!", "#REF!", "'Data'!$A$2:$A$6", "'Data'!A1"], )J"
      R"J("sheets": ["Data", "Keep", "Calc"], "tabColor": null})J"
      "\n");
  // POI reads both workbooks; in the XLS one the 3-D sum is a sum over Data.
  const std::string poiXlsx = PoiXlsx(xlsx);
  EXPECT_EQ(poiXlsx.find("\tERROR\t"), std::string::npos) << poiXlsx;
  EXPECT_NE(poiXlsx.find("CELL\tCalc!A3\tSUM(Data!A2)\t\n"), std::string::npos) << poiXlsx;
  const std::string poiXls = PoiXls(xls);
  EXPECT_EQ(poiXls.find("\tERROR\t"), std::string::npos) << poiXls;
  EXPECT_NE(poiXls.find("CELL\tCalc!A3\tSUM(Data!A2:A2)\t7.0\n"), std::string::npos) << poiXls;
  // The XLS file keeps #REF! as the result of each formula over a removed
  // sheet (directly or through a name), the other results as they were; its
  // references into removed sheets are deleted ones, which POI works out as
  // #REF! (and IFERROR over one as its fallback).
  EXPECT_EQ(Script("cached", xls),
            R"J(["#REF!", "#REF!", 777.0, 777.0, 777.0, "#REF!", "#REF!", 777.0, "#REF!", 777.0])J"
            "\n");
  EXPECT_EQ(PoiCalcValues(poiXls, "CACHED"), (std::vector<std::string>{"#REF!", "#REF!", "777.0", "777.0", "777.0",
                                                                       "#REF!", "#REF!", "777.0", "#REF!", "777.0"}));
  EXPECT_EQ(PoiCalcValues(poiXls, "CELL"), (std::vector<std::string>{"#REF!", "#REF!", "7.0", "14.0", "\"Data_2!A2x\"",
                                                                     "#REF!", "#REF!", "12.0", "-1.0", "2.0"}));
}

// The sheet a replace writes anew keeps the properties of the sheet it
// replaces that the run does not set: its code name, which ties the VBA
// document module to it, and its tab colour.
TEST(ReplaceReferences, ReplacedSheetKeepsItsCodeNameAndTabColour) {
  const std::string dir = kxtest::NewTempDir();
  for (const char* ext : {"xlsx", "xlsm"}) {
    SCOPED_TRACE(ext);
    const std::string file = dir + "/codename." + ext;
    Script("codename", file);
    EXPECT_EQ(ReplaceData(file, false), std::vector<std::string>{});
    const std::string want = R"({"Data": {"codeName": "DataCode", "tabColor": "#ff0000"}, )"
                             R"("Other": {"codeName": null, "tabColor": null}})"
                             "\n";
    EXPECT_EQ(Script("libreoffice", file), want);
    EXPECT_EQ(CheckWorkbook("openpyxl", file, {{"Data", {{S("id")}, {N(7)}}}, {"Other", {{S("kept")}}}}), "");
  }
}

// A replace of a hidden or very hidden sheet (xlsxwriter and xlwt workbooks:
// Dash, Data, Other) leaves it so in its place, in XLSX (openpyxl's
// sheet_state) and XLS (xlrd's visibility, POI). The window shows the sheet it
// showed, and its tab strip starts where it started; a window that showed the
// hidden sheet itself (xlwt writes one) shows the next sheet the user sees.
TEST(ReplaceReferences, AReplacedHiddenSheetStaysHidden) {
  struct Case {
    const char* Ext;
    const char* State;
    const char* Active;
    const char* First;
    std::string Want;
  } cases[] = {
      {"xlsx", "veryHidden", "0", "0",
       R"({"first": 0, "active": 0, "sheets": [["Dash", "visible", true], ["Data", "veryHidden", false], )"
       R"(["Other", "visible", false]]})"},
      {"xls", "veryHidden", "0", "0",
       R"({"first": 0, "active": 0, "sheets": [["Dash", "visible", true], ["Data", "veryHidden", false], )"
       R"(["Other", "visible", false]]})"},
      {"xlsx", "hidden", "2", "2",
       R"({"first": 2, "active": 2, "sheets": [["Dash", "visible", false], ["Data", "hidden", false], )"
       R"(["Other", "visible", true]]})"},
      // The tab strip starts at the hidden sheet, as it did.
      {"xls", "hidden", "2", "1",
       R"({"first": 1, "active": 2, "sheets": [["Dash", "visible", false], ["Data", "hidden", false], )"
       R"(["Other", "visible", true]]})"},
      {"xls", "veryHidden", "1", "1",
       R"({"first": 1, "active": 2, "sheets": [["Dash", "visible", false], ["Data", "veryHidden", false], )"
       R"(["Other", "visible", true]]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Ext) + " " + c.State + " " + c.Active + " " + c.First);
    const std::string file = kxtest::NewTempDir() + "/hidden." + c.Ext;
    Shell("/usr/bin/python3 '" + kScript + "' hidden '" + file + "' " + c.State + " " + c.Active + " " + c.First);
    EXPECT_EQ(ReplaceData(file, false), std::vector<std::string>{});
    EXPECT_EQ(Script("states", file), c.Want + "\n");
    const std::string reader = std::string(c.Ext) == "xls" ? "xlrd" : "openpyxl";
    EXPECT_EQ(CheckWorkbook(reader, file,
                            {{"Dash", {{S("dash")}}}, {"Data", {{S("id")}, {N(7)}}}, {"Other", {{S("other")}}}}),
              "");
    if (std::string(c.Ext) == "xls") {
      EXPECT_EQ(PoiSheetStates(file),
                (std::vector<std::string>{"Dash visible", "Data " + std::string(c.State), "Other visible"}));
    }
  }
}

// A pivot cache whose source is a rollover sheet that a replace removes (a
// LibreOffice workbook, its pivot table on another sheet, the cache then set
// to be refreshed on load) names the sheet #REF!, as a formula does, keeps
// its range, and is not refreshed on load; openpyxl, xlrd and POI read the
// workbook, and LibreOffice keeps the pivot table and (XLSX) shows its cells
// from the cache.
TEST(ReplaceReferences, APivotCacheOfARemovedSheetNamesTheSheetRefError) {
  const std::string xls = kxtest::NewTempDir() + "/pivot.xls";
  Script("pivot", xls);
  EXPECT_EQ(Script("pivot-facts", xls),
            R"({"lo": [["DataPilot1", "Pivot.A3:Pivot.B7"]], "refreshOnLoad": [true], )"
            R"("sources": [{"ref": "A1:B5", "sheet": "Data_2"}], "xlrd": ["Data", "Data_2", "Pivot"]})"
            "\n");
  ReplaceData(xls, false);
  EXPECT_EQ(Script("pivot-facts", xls), R"({"lo": [["DataPilot1", "Pivot.A3:Pivot.B5"]], "refreshOnLoad": [false], )"
                                        R"("sources": [{"ref": "A1:B5", "sheet": "#REF!"}], "xlrd": ["Data", "Pivot"]})"
                                        "\n");
  const std::string poi = PoiXls(xls);
  EXPECT_EQ(poi.find("\tERROR\t"), std::string::npos) << poi;

  const std::string file = kxtest::NewTempDir() + "/pivot.xlsx";
  Script("pivot", file);
  EXPECT_EQ(Script("pivot-facts", file),
            R"({"lo": [["DataPilot1", "Pivot.A3:Pivot.B7"]], "openpyxl": [["Data_2", "A1:B5"]], )"
            R"("refreshOnLoad": ["1"], "sources": [{"ref": "A1:B5", "sheet": "Data_2"}]})"
            "\n");
  EXPECT_EQ(ReplaceData(file, false), (std::vector<std::string>{"Sheet \"Data_2\" was removed from \"" + file +
                                                                "\" (a rollover sheet of \"Data\" that this run "
                                                                "did not fill)."}));
  EXPECT_EQ(Script("pivot-facts", file),
            R"({"lo": [["DataPilot1", "Pivot.A3:Pivot.B7"]], "openpyxl": [["#REF!", "A1:B5"]], )"
            R"("refreshOnLoad": [null], "sources": [{"ref": "A1:B5", "sheet": "#REF!"}]})"
            "\n");
  EXPECT_EQ(CheckWorkbook("libreoffice", file,
                          {{"Data", {{S("id")}, {N(7)}}},
                           {"Pivot",
                            {{},
                             {},
                             {S("region"), S("Sum - amount")},
                             {S("east"), N(5)},
                             {S("north"), N(40)},
                             {S("south"), N(20)},
                             {S("Total Result"), N(65)}}}}),
            "");
}

// xlsx_fixtures/table-ref.xlsx: the table TData on Data, and on Other the
// table TKeep and formulas over both, one through the name SumAmount. A
// replace of Data takes TData with it: each structured reference to TData
// (in cells and in the name) becomes #REF!, as one to a removed sheet does,
// and the results kept for them go, as every formula's result does (the rows
// changed); the reference to Data itself and the sum over TKeep stay.
// LibreOffice works the sums out as #REF! (and counts the error once), and
// the reference to Data as the replaced sheet's value.
TEST(ReplaceReferences, ReferencesToATableRemovedWithItsSheetBecomeRefErrors) {
  const std::string file = kxtest::NewTempDir() + "/table-ref.xlsx";
  kxtest::WriteFile(file, kxtest::ReadFile(KX_XLSX_FIXTURES "/table-ref.xlsx"));
  EXPECT_EQ(ReplaceData(file, false), std::vector<std::string>{});
  EXPECT_EQ(Script("table-facts", file),
            R"J({"formulas": ["=SUM(#REF!)", "=Data!A2", "=SumAmount*2", "=COUNTA(#REF!)", "=SUM(TKeep[x])"], )J"
            R"J("kept": [null, null, null, null, null], "names": {"SumAmount": "SUM(#REF!)"}, )J"
            R"J("tables": {"Data": [], "Other": ["TKeep"]}})J"
            "\n");
  const std::vector<std::string> other = CalcInLibreOffice(file, "Other");
  ASSERT_EQ(other.size(), 5u);
  EXPECT_EQ(other[0], "x,,,#REF!");
  EXPECT_EQ(other[1], "5,,,7");
  EXPECT_EQ(other[2], "6,,,#REF!");
  EXPECT_EQ(other[3], ",,,1");
  EXPECT_EQ(other[4], ",,,11");
}
