/*
 * Checks the day-count date encoding around day zero, leap days and negative values, then pattern
 * formatting and ISO parsing of one fixed moment.
 */
#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"

TEST(DateTime, EncodeDecodeAroundTheEpochAndLeapYears) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  // Day zero is 30 Dec 1899, so 1 Jan 1900 is two days later.
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2000, 3, 1), 36586.0);
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  int y, m, d, h, n, s, z;
  DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), y, m, d, h, n, s, z);
  EXPECT_EQ(std::vector<int>({y, m, d, h, n, s, z}), std::vector<int>({2024, 2, 29, 23, 59, 59, 999}));
  DecodeDateTime(-1.25, y, m, d, h, n, s, z);  // before the epoch the fraction still counts forward
  // The value -1.25 is day -1 (29 Dec) plus 0.25 × 24 = 6 hours.
  EXPECT_EQ(std::vector<int>({y, m, d, h}), std::vector<int>({1899, 12, 29, 6}));
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3);  // Tuesday
  // Adding 2 days moves the whole value: -1.25 + 2 = 1.25.
  EXPECT_EQ(IncDay(-1.25, 2), 1.25);
  EXPECT_EQ(MilliSecondsBetween(EncodeTime(0, 0, 1, 0), 0), 1000);
}

TEST(DateTime, FormatPatterns) {
  TDateTime dt = EncodeDateTime(2024, 3, 5, 7, 8, 9, 10);
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"yyyy-mm-dd hh:mm:ss:zzz", "2024-03-05 07:08:09:010"},
      {"yyyy-mm-dd hh:nn:ss", "2024-03-05 07:08:09"},
      {"yyyymmdd", "20240305"},
      {"dd/mm/yy", "05/03/24"},
      {"m/d/yyyy h:mm", "3/5/2024 7:08"},
      {"d-mmm-y", "5-Mar-24"},
      {"mmmm-yy", "March-24"},
      {"dddd, dd.mm.yyyy.", "Tuesday, 05.03.2024."},
      {"hh:nn am/pm", "07:08 am"},
      {"\"at\" hh'h'", "at 07h"},
      {"c", "3/5/2024 7:08:09 AM"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, dt), c.text) << c.pattern;
  // Adding 0.4 ms to 23:59:59.999 must not roll the shown time over to the next second.
  EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", EncodeTime(23, 59, 59, 999) + 0.4 / MSecsPerDay), "23:59:59.999");
  TDateTime parsed;
  ASSERT_TRUE(TryIsoStrToDateTime("2024-03-05 07:08:09.010", parsed));
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", parsed), "2024-03-05 07:08:09.010");
  // Month 13 makes the parse fail.
  EXPECT_FALSE(TryIsoStrToDateTime("2024-13-05", parsed));
}
