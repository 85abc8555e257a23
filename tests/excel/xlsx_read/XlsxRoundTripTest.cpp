// A workbook written by the XLSX writer and read back: the model holds what was
// written, and writing the read model gives the same package again.
#include <gtest/gtest.h>

#include "XlsxReadSupport.h"

using namespace xlsxread;

namespace {

TEST(XlsxRoundTrip, ReadingWhatTheWriterWroteGivesTheSamePackage) {
  TXLSSpreadsheet wb;
  Prepare(wb);
  wb.GetItems(0)->SetName("Data");
  TXLSWorksheet* s = wb.GetItems(0);
  s->SetAsString(0, 0, "name");
  s->SetAsString(1, 0, "value");
  for (int r = 1; r <= 20; ++r) {
    s->SetAsString(0, r, "row " + std::to_string(r) + " é €");
    s->SetAsFloat(1, r, r * 1.25);
  }
  s->SetAsFloat(3, 40, 1e20);
  TXLSWorksheet* other = wb.AddSheet();
  other->SetName("Other");
  other->SetAsString(2, 5, "");
  const std::string first = Save(wb);

  TXLSSpreadsheet back;
  Prepare(back);
  Load(back, first);
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_EQ(back.GetItems(0)->GetName(), "Data");
  EXPECT_EQ(back.GetItems(1)->GetName(), "Other");
  EXPECT_EQ(back.GetItems(0)->GetAsString(0, 3), "row 3 é €");
  EXPECT_EQ(std::get<double>(back.GetItems(0)->GetAsVariant(1, 4)), 5.0);
  EXPECT_EQ(std::get<double>(back.GetItems(0)->GetAsVariant(3, 40)), 1e20);
  EXPECT_EQ(back.GetItems(0)->GetLastRow(), 40);
  const std::string second = Save(back);
  const auto a = Entries(first), b = Entries(second);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].first, b[i].first);
    // Saved again, the workbook read is marked to work out its formulas.
    EXPECT_EQ(a[i].first == "xl/workbook.xml" ? MarkedToCalculate(a[i].second) : a[i].second, b[i].second)
        << a[i].first;
  }
}

}  // namespace
