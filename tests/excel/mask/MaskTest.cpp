// The mask renderer: a table of number formats, the failures, and the text the
// worksheet shows for a cell through its number format.
#include <gtest/gtest.h>

#include "MaskCases.h"
#include "excel/XLSMask.h"
#include "excel/XLSSpreadsheet.h"

namespace {

TEST(Mask, RendersTheFormatsOfTheTable) {
  for (const maskcases::TCase& c : maskcases::Cases()) {
    // A new mask for each case keeps one code's state from reaching the next.
    TExcelMask mask;
    mask.SetMask(c.Code);
    std::string text;
    mask.FormatValue(c.Value, text);
    EXPECT_EQ(text, c.Want) << c.Code << " with " << c.Value;
  }
}

TEST(Mask, SectionColoursAndLongCodes) {
  TExcelMask mask;
  // The leading [Green] is dropped, so 1 gets colour 0. A value of -1 takes the [Red] section's
  // colour and 0 takes the [Blue] one.
  mask.SetMask("[Green]0;[Red]-0;[Blue]0");
  std::string text;
  mask.FormatValue(-1, text);
  EXPECT_EQ(mask.ResultColor(), 0x0000FFu);
  mask.FormatValue(0, text);
  EXPECT_EQ(mask.ResultColor(), 0xFF0000u);
  mask.FormatValue(1, text);
  EXPECT_EQ(mask.ResultColor(), 0u);
  try {
    // A code longer than 255 characters makes SetMask throw. The exact message, spelling included,
    // is checked.
    mask.SetMask(std::string(300, '0'));
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Format string more than 255 characthers");
  }
  // These expectations put the exponent first and the base second: 1000 to the power 2 is 1e6, and
  // 0 to the power 3 is 0.
  EXPECT_EQ(Power(0, 1000), 1);
  EXPECT_EQ(Power(2, 1000), 1e6);
  EXPECT_EQ(Power(3, 0), 0);
}

TEST(Mask, TheWorksheetShowsCellsThroughTheirFormat) {
  TXLSSpreadsheet wb;
  TXLSWorksheet* s = wb.GetItems(0);
  TWbDataStyleSheet& styles = *wb.Manager()->StyleSheet();
  // An empty code takes the number format already stored under AFormatId. Otherwise the lambda
  // adds ACode under that id.
  auto styled = [&](int ACol, double AValue, int AFormatId, const std::string& ACode) {
    TWbNumberFormat* f = ACode.empty() ? styles.NumFmts().GetItems(AFormatId)
                                       : styles.NumFmts().AddNumFmt(ACode, AFormatId);
    TWbXF* xf = styles.XFs().Add();
    xf->Assign(*styles.XFs().GetItems(0));
    xf->SetNumFmt(f);
    s->Cells()->StoreFloat(ACol, 0, AValue, uint16_t(xf->Index));
  };
  styled(0, 0.5, 14, "");
  styled(1, 0.75, 20, "");
  styled(2, 45292.5, 22, "");
  styled(3, 1234.5, 164, "#,##0.00");
  styled(4, 0.25, 9, "");
  s->SetAsFloat(5, 0, 1.5);
  s->SetAsString(6, 0, "text");
  // The value 0.5 shows only the date part, and day 0 is shown as 12/30/1899.
  EXPECT_EQ(s->GetAsFmtString(0, 0), "12/30/1899");
  EXPECT_EQ(s->GetAsFmtString(1, 0), "6:00:00 PM");
  EXPECT_EQ(s->GetAsFmtString(2, 0), "1/1/2024 12:00:00 PM");
  EXPECT_EQ(s->GetAsFmtString(3, 0), "1,234.50");
  EXPECT_EQ(s->GetAsFmtString(4, 0), "25%");
  // Cells set without a style, or left empty, show their plain value, or "" when there is no cell.
  EXPECT_EQ(s->GetAsFmtString(5, 0), "1.5");
  EXPECT_EQ(s->GetAsFmtString(6, 0), "text");
  EXPECT_EQ(s->GetAsFmtString(7, 0), "");
}

}  // namespace
