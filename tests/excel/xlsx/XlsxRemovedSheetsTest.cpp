// References into sheets that are gone from a workbook, and to tables gone
// with their sheets: the formula texts as a spreadsheet program leaves them
// when it deletes the sheets, and the XML of a worksheet and a chart with
// those formulas rewritten and the results that came from the sheets dropped,
// everything else byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "excel/XLSWriteXLSX.h"

namespace {

// Sheets A, Gone, B, 'My Sheet' (gone), C, Last (gone), as they were read.
TRemovedSheets Removed() {
  TRemovedSheets r;
  r.Order = {"A", "Gone", "B", "My Sheet", "C", "Last"};
  r.Gone = {false, true, false, true, false, true};
  return r;
}

TEST(XlsxRemovedSheets, ReferencesIntoGoneSheetsBecomeRefErrors) {
  const struct {
    const char* Formula;
    const char* Want;
  } cases[] = {
      {"Gone!A1", "#REF!"},
      {"gone!$A$1:$B$2+1", "#REF!+1"},
      {"SUM(Gone!A:A)+SUM(Gone!1:3)", "SUM(#REF!)+SUM(#REF!)"},
      {"'My Sheet'!A1&'My Sheet'!B:B", "#REF!&#REF!"},
      {"Gone!A1:Gone!B2", "#REF!"},
      {"Gone!Total*2", "#REF!*2"},
      {"A!A1+B!B1+'C'!C1+A1", "A!A1+B!B1+'C'!C1+A1"},
      {"\"Gone!A1\"&'B'!A1", "\"Gone!A1\"&'B'!A1"},
      {"[1]Gone!A1+'[2]Gone'!A1+Table1[Gone]", "[1]Gone!A1+'[2]Gone'!A1+Table1[Gone]"},
      {"#REF!+Gone2!A1", "#REF!+Gone2!A1"},
      // Ranges over several sheets keep the sheets that remain.
      {"SUM(A:Gone!A2)", "SUM(A!A2)"},
      {"SUM(Gone:B!A2)", "SUM(B!A2)"},
      {"SUM(A:C!A2)", "SUM(A:C!A2)"},
      // "C" (and "R") alone stand for a column (a row) in R1C1 style: quoted.
      {"SUM(A:Last!A2)", "SUM('A:C'!A2)"},
      {"SUM('B:My Sheet'!A2)", "SUM(B!A2)"},
      {"SUM('My Sheet:Last'!A2)+SUM(Gone:Gone!A1)", "SUM('C'!A2)+SUM(#REF!)"},
      {"SUM(Gone:Unknown!A1)", "SUM(#REF!)"},
      {"IFERROR(Gone!A1,\"none\")", "IFERROR(#REF!,\"none\")"},
  };
  const TRemovedSheets removed = Removed();
  for (const auto& c : cases) EXPECT_EQ(DropRemovedSheetReferences(c.Formula, removed), c.Want) << c.Formula;
  // A remaining sheet whose name must be quoted is quoted.
  TRemovedSheets spaced;
  spaced.Order = {"My Data", "Gone", "X1"};
  spaced.Gone = {false, true, false};
  EXPECT_EQ(DropRemovedSheetReferences("SUM('My Data:Gone'!A1)+SUM(Gone:X1!A1)", spaced),
            "SUM('My Data'!A1)+SUM('X1'!A1)");
}

// A structured reference to a table that went with its sheet is #REF!, in
// any of its forms; one to a table that stays, a function or a name of
// another workbook that happen to be spelled like it, and texts, stay.
TEST(XlsxRemovedSheets, ReferencesToGoneTablesBecomeRefErrors) {
  TRemovedSheets removed;
  removed.Order = {"Data", "Other"};
  removed.Gone = {false, false};
  removed.Tables = {"TData", "Sales.2024"};
  removed.BuildIndex();
  const struct {
    const char* Formula;
    const char* Want;
  } cases[] = {
      {"SUM(TData[amount])", "SUM(#REF!)"},
      {"SUM(tdata[amount])*2", "SUM(#REF!)*2"},
      {"COUNTA(TData[[#All],[id]])+1", "COUNTA(#REF!)+1"},
      {"TData[[#This Row],[a]:[b]]", "#REF!"},
      {"SUM(TData[])+SUM(TData)", "SUM(#REF!)+SUM(#REF!)"},
      {"SUM(Sales.2024[net '[eur']])", "SUM(#REF!)"},
      {"SUM(TKeep[x])+TData[x]", "SUM(TKeep[x])+#REF!"},
      {"TDATA(1)+[1]!TData[x]+\"TData[x]\"", "TDATA(1)+[1]!TData[x]+\"TData[x]\""},
      {"SUM(TData2[x])+Data!A1", "SUM(TData2[x])+Data!A1"},
  };
  for (const auto& c : cases) EXPECT_EQ(DropRemovedSheetReferences(c.Formula, removed), c.Want) << c.Formula;
  // The same in a kept sheet's part: the formula rewritten, its result gone.
  std::string sheet =
      "<worksheet><sheetData><row r=\"1\"><c r=\"D1\"><f>SUM(TData[amount])</f><v>60</v></c>"
      "<c r=\"D2\"><f>SUM(TKeep[x])</f><v>11</v></c></row></sheetData></worksheet>";
  ASSERT_TRUE(DropRemovedSheetReferencesInXml(sheet, removed, false));
  EXPECT_EQ(sheet,
            "<worksheet><sheetData><row r=\"1\"><c r=\"D1\"><f>SUM(#REF!)</f></c>"
            "<c r=\"D2\"><f>SUM(TKeep[x])</f><v>11</v></c></row></sheetData></worksheet>");
}

TEST(XlsxRemovedSheets, WorksheetAndChartXmlLoseWhatCameFromGoneSheets) {
  TRemovedSheets removed = Removed();
  removed.ChangedNames = {"GoneRange"};
  std::string sheet =
      "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"m\"><x:sheetData><x:row r=\"1\">"
      "<x:c r=\"A1\" t=\"str\"><x:f>Gone!A1&amp;\"&lt;\"</x:f><x:v>old</x:v></x:c>"
      "<x:c r=\"B1\"><x:f>A!A1</x:f><x:v>1</x:v></x:c>"
      "<x:c r=\"C1\"><x:f t=\"shared\" ref=\"C1:C2\" si=\"0\">Gone!A1</x:f><x:v>2</x:v></x:c>"
      "<x:c r=\"D1\" t=\"e\"><x:f>SUM(GoneRange)</x:f><x:v>#N/A</x:v></x:c>"
      "<x:c r=\"E1\"><x:f t=\"array\" ref=\"E1:E2\">Gone!A1:A2</x:f><x:v>3</x:v></x:c></x:row>"
      "<x:row r=\"2\"><x:c r=\"C2\"><x:f t=\"shared\" si=\"0\"/><x:v>4</x:v></x:c>"
      "<x:c r=\"E2\"><x:v>5</x:v></x:c><x:c r=\"F2\"><x:v>6</x:v></x:c></x:row></x:sheetData>"
      "<x:dataValidations><x:dataValidation sqref=\"A1\"><x:formula1>Gone!$A$1:$A$3</x:formula1>"
      "</x:dataValidation></x:dataValidations><!-- <x:f>Gone!A1</x:f> --></x:worksheet>";
  ASSERT_TRUE(DropRemovedSheetReferencesInXml(sheet, removed, false));
  EXPECT_EQ(sheet,
            "<?xml version=\"1.0\"?><x:worksheet xmlns:x=\"m\"><x:sheetData><x:row r=\"1\">"
            "<x:c r=\"A1\"><x:f>#REF!&amp;\"&lt;\"</x:f></x:c>"
            "<x:c r=\"B1\"><x:f>A!A1</x:f><x:v>1</x:v></x:c>"
            "<x:c r=\"C1\"><x:f t=\"shared\" ref=\"C1:C2\" si=\"0\">#REF!</x:f></x:c>"
            "<x:c r=\"D1\"><x:f>SUM(GoneRange)</x:f></x:c>"
            "<x:c r=\"E1\"><x:f t=\"array\" ref=\"E1:E2\">#REF!</x:f></x:c></x:row>"
            "<x:row r=\"2\"><x:c r=\"C2\"><x:f t=\"shared\" si=\"0\"/></x:c>"
            "<x:c r=\"E2\"></x:c><x:c r=\"F2\"><x:v>6</x:v></x:c></x:row></x:sheetData>"
            "<x:dataValidations><x:dataValidation sqref=\"A1\"><x:formula1>#REF!</x:formula1>"
            "</x:dataValidation></x:dataValidations><!-- <x:f>Gone!A1</x:f> --></x:worksheet>");
  std::string chart =
      "<c:chartSpace xmlns:c=\"c\"><c:ser><c:val><c:numRef><c:f>'My Sheet'!$A$2:$A$6</c:f><c:numCache>"
      "<c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>9</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>"
      "<c:ser><c:val><c:numRef><c:f>A!$A$2:$A$6</c:f><c:numCache><c:ptCount val=\"0\"/></c:numCache></c:numRef>"
      "</c:val></c:ser></c:chartSpace>";
  ASSERT_TRUE(DropRemovedSheetReferencesInXml(chart, removed, true));
  EXPECT_EQ(chart,
            "<c:chartSpace xmlns:c=\"c\"><c:ser><c:val><c:numRef><c:f>#REF!</c:f></c:numRef></c:val></c:ser>"
            "<c:ser><c:val><c:numRef><c:f>A!$A$2:$A$6</c:f><c:numCache><c:ptCount val=\"0\"/></c:numCache>"
            "</c:numRef></c:val></c:ser></c:chartSpace>");
  // Nothing to change: the part stays as it is.
  std::string plain = "<worksheet><sheetData><row><c r=\"A1\"><f>B!A1</f><v>1</v></c></row></sheetData></worksheet>";
  const std::string before = plain;
  EXPECT_FALSE(DropRemovedSheetReferencesInXml(plain, removed, false));
  EXPECT_EQ(plain, before);
}

}  // namespace
