// LibreOffice shows the cells of a workbook written with the table's number
// formats as the mask renderer does, wherever the table says the two agree.
#include <gtest/gtest.h>

#include "MaskCases.h"
#include "excel/XLSSpreadsheet.h"
#include "tests/support/TestEnv.h"

namespace {

// The first field of each line of a CSV text (quoted fields with "" inside).
std::vector<std::string> FirstFields(const std::string& ACsv) {
  // Reads one field per line, starting at line i. An opening quote is skipped, a doubled quote
  // inside adds one quote, and the next lone quote ends the quoted part. Any unquoted text after
  // it runs up to the next comma or newline.
  std::vector<std::string> out;
  size_t i = 0;
  while (i < ACsv.size()) {
    std::string field;
    if (ACsv[i] == '"') {
      ++i;
      while (i < ACsv.size()) {
        if (ACsv[i] == '"' && i + 1 < ACsv.size() && ACsv[i + 1] == '"') {
          field += '"';
          i += 2;
        } else if (ACsv[i] == '"') {
          ++i;
          break;
        } else {
          field += ACsv[i++];
        }
      }
    }
    while (i < ACsv.size() && ACsv[i] != ',' && ACsv[i] != '\n') field += ACsv[i++];
    while (i < ACsv.size() && ACsv[i] != '\n') ++i;
    ++i;
    out.push_back(field);
  }
  return out;
}

TEST(MaskLibreOffice, LibreOfficeShowsTheSameTexts) {
  const auto& cases = maskcases::Cases();
  TXLSSpreadsheet wb;
  TXLSWorksheet* s = wb.GetItems(0);
  s->SetName("Formats");
  TWbDataStyleSheet& styles = *wb.Manager()->StyleSheet();
  for (size_t i = 0; i < cases.size(); ++i) {
    // Format ids count up from 164, one new custom format per case. Case i goes to column 0, row
    // i.
    TWbNumberFormat* f = styles.NumFmts().AddNumFmt(cases[i].Code, int(164 + i));
    TWbXF* xf = styles.XFs().Add();
    // Each style copies style 0 and then gets its own number format.
    xf->Assign(*styles.XFs().GetItems(0));
    xf->SetNumFmt(f);
    xf->SetApply(1);
    s->Cells()->StoreFloat(0, int(i), cases[i].Value, uint16_t(xf->Index));
    // Checks the renderer in-process first, so a mismatch here is the renderer's and not
    // LibreOffice's.
    EXPECT_EQ(s->GetAsFmtString(0, int(i)), cases[i].Want) << cases[i].Code;
  }
  const std::string dir = kxtest::NewTempDir("mask");
  wb.SetFilename(dir + "/formats.xlsx");
  wb.Write();
  std::string out;
  // The user profile is placed inside the temporary directory, so the headless conversion does not
  // use any other profile.
  ASSERT_EQ(kxtest::RunCommand("cd '" + dir + "' && soffice -env:UserInstallation=file://" + dir +
                                   "/profile --headless --convert-to "
                                   "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1' "
                                   "formats.xlsx >/dev/null 2>&1",
                               &out),
            0);
  const std::vector<std::string> shown = FirstFields(kxtest::ReadFile(dir + "/formats-Formats.csv"));
  // Row i of the CSV holds case i. Cases not marked for LibreOffice are still written, so the rows
  // stay aligned.
  ASSERT_GE(shown.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    if (!cases[i].LibreOffice) continue;
    EXPECT_EQ(shown[i], cases[i].Want) << cases[i].Code << " with " << cases[i].Value;
  }
}

}  // namespace
