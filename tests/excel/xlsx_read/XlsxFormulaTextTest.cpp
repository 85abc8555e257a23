// Formulas of shared-formula dependents: the master's text with its relative
// references moved (the expected texts are what openpyxl's formula translator
// gives, except that a reference moved off the sheet becomes #REF!).
#include <gtest/gtest.h>

#include "excel/XLSReadXLSX.h"

namespace {

TEST(XlsxFormulaText, RelativeReferencesMoveWithTheCell) {
  struct Case {
    const char* Formula;
    int DCol, DRow;
    const char* Want;
  } cases[] = {
      {"A1+B2", 2, 2, "C3+D4"},
      {"$A$1+A$1+$A1", 2, 2, "$A$1+C$1+$A3"},
      {"SUM(A1:B2)", 1, 1, "SUM(B2:C3)"},
      {"SUM(A:A)", 2, 0, "SUM(C:C)"},
      {"SUM(1:2)", 0, 2, "SUM(3:4)"},
      {"SUM($A:$A)+SUM($1:$1)", 2, 2, "SUM($A:$A)+SUM($1:$1)"},
      {"Sheet2!A1+'My Sheet'!B2", 1, 1, "Sheet2!B2+'My Sheet'!C3"},
      {"\"A1\"&A1", 1, 0, "\"A1\"&B1"},
      {"LOG10(A1)", 0, 1, "LOG10(A2)"},
      {"Table1[Col]+A1", 0, 1, "Table1[Col]+A2"},
      {"[1]Sheet1!A1+A1", 1, 0, "[1]Sheet1!B1+B1"},
      {"1E5+A1", 0, 1, "1E5+A2"},
      {"A1:B1 A1", 0, 1, "A2:B2 A2"},
      {"IF(A1>0,\"x\",B1)", 2, 4, "IF(C5>0,\"x\",D5)"},
      {"XFD1+A1048576", 1, 1, "#REF!+#REF!"},
      {"A2-A1", 0, -1, "A1-#REF!"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShiftFormulaText(c.Formula, c.DCol, c.DRow), c.Want) << c.Formula;
}

}  // namespace
