// The rules of a zone's clocks: a local time names one instant, none in the
// hour the clocks skip and two in the hour they show twice; civil dates and
// counts of seconds convert both ways, before 1970 and across leap days.
#include <gtest/gtest.h>

#include "platform/rtl/TimeZoneRules.h"

TEST(TimeZoneRules, LocalTimesNameTheirInstants) {
  // Berlin in 2024: +1 h, +2 h from 2024-03-31 01:00 UTC, +1 h again from
  // 2024-10-27 01:00 UTC.
  TTimeZoneRules berlin(3600);
  const int64_t spring = SecondsOfCivil({2024, 3, 31, 1, 0, 0}), autumn = SecondsOfCivil({2024, 10, 27, 1, 0, 0});
  berlin.AddChange(spring, 7200);
  berlin.AddChange(autumn, 3600);
  EXPECT_EQ(berlin.OffsetAt(spring - 1), 3600);
  EXPECT_EQ(berlin.OffsetAt(spring), 7200);
  EXPECT_EQ(berlin.OffsetAt(autumn), 3600);
  const struct {
    TCivilTime local;
    std::vector<int64_t> instants;
  } cases[] = {
      {{2024, 3, 31, 1, 59, 59}, {spring - 1}},
      {{2024, 3, 31, 2, 30, 0}, {}},  // skipped
      {{2024, 3, 31, 3, 0, 0}, {spring}},
      {{2024, 10, 27, 2, 30, 0}, {autumn - 1800, autumn + 1800}},  // shown twice
      {{2024, 10, 27, 3, 0, 0}, {autumn + 3600}},
      {{2024, 6, 1, 12, 0, 0}, {SecondsOfCivil({2024, 6, 1, 10, 0, 0})}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(berlin.InstantsOf(SecondsOfCivil(c.local)), c.instants) << c.local.Hour << ":" << c.local.Minute;
  // A zone of one offset: every local time once.
  EXPECT_EQ(TTimeZoneRules(19800).InstantsOf(SecondsOfCivil({1970, 1, 1, 5, 30, 1})), std::vector<int64_t>{1});
}

TEST(TimeZoneRules, CivilTimesAndSecondsConvertBothWays) {
  const std::pair<TCivilTime, int64_t> cases[] = {
      {{1970, 1, 1, 0, 0, 0}, 0},
      {{1969, 12, 31, 23, 59, 59}, -1},
      {{2024, 2, 29, 23, 59, 59}, 1709251199},
      {{2038, 1, 19, 3, 14, 7}, 2147483647},
      {{2000, 3, 1, 0, 0, 0}, 951868800},
      {{1900, 3, 1, 0, 0, 0}, -2203891200},
  };
  for (const auto& [civil, seconds] : cases) {
    EXPECT_EQ(SecondsOfCivil(civil), seconds) << seconds;
    const TCivilTime back = CivilOfSeconds(seconds);
    EXPECT_EQ(std::vector<int>({back.Year, back.Month, back.Day, back.Hour, back.Minute, back.Second}),
              std::vector<int>({civil.Year, civil.Month, civil.Day, civil.Hour, civil.Minute, civil.Second}))
        << seconds;
  }
}
