// TIMESTAMP texts of a session of a fixed offset restated in another fixed
// offset: every digit of the instant moved by the difference, across days,
// months, years and leap days, the fraction as it came; texts that are no
// time of the calendar come back as they are. An offset zone asks the
// server nothing.
#include <gtest/gtest.h>

#include <stdexcept>

#include "database/USessionTimeZone.h"
#include "database/UTimestampInstants.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::shared_ptr<const TTimeZoneRules> OffsetZone(const std::string& zone) {
  int32_t offset = 0;
  EXPECT_TRUE(ParseZoneOffset(zone, offset)) << zone;
  return std::make_shared<TTimeZoneRules>(offset);
}

}  // namespace

TEST(TimestampInstants, AnOffsetZoneIsRestatedDigitForDigit) {
  const auto noLookup = [](const std::string& sql) -> std::vector<std::string> {
    throw std::runtime_error("asked the server: " + sql);
  };
  const struct {
    const char *session, *target, *local, *restated;
  } cases[] = {
      {"+05:30", "+00:00", "2024-06-01 17:30:00", "2024-06-01 12:00:00"},
      {"+5:30", "+00:00", "2024-03-01 05:29:59.999999", "2024-02-29 23:59:59.999999"},
      {"-03:00", "+00:00", "2023-12-31 22:00:00.5", "2024-01-01 01:00:00.5"},
      {"+00:00", "+00:00", "1970-01-01 00:00:01", "1970-01-01 00:00:01"},
      {"+14:00", "-12:00", "2038-01-20 05:14:07.9", "2038-01-19 03:14:07.9"},
      {"-12:00", "+13:45", "2100-02-28 20:00:00", "2100-03-01 21:45:00"},
      // The zero date and texts that are no time stay as they are.
      {"+05:30", "+00:00", "0000-00-00 00:00:00", "0000-00-00 00:00:00"},
      {"+05:30", "+00:00", "0000-00-00 00:00:00.000000", "0000-00-00 00:00:00.000000"},
      {"+05:30", "+00:00", "2024-02-30 10:00:00", "2024-02-30 10:00:00"},
      {"+05:30", "+00:00", "2024-06-01", "2024-06-01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.session) + " " + c.local);
    TTimestampInstants instants(OffsetZone(c.session), c.target, noLookup);
    std::string out = "left over";
    EXPECT_TRUE(instants.Restate(c.local, out));
    EXPECT_EQ(c.restated, out);
  }
  for (const char* zone : {"SYSTEM", "Europe/Berlin", "+5", "05:30", "+05:30:00", "+15:00", "+05:60"}) {
    int32_t seconds = 0;
    EXPECT_FALSE(ParseZoneOffset(zone, seconds)) << zone;
  }
  EXPECT_THROW(TTimestampInstants(OffsetZone("+05:30"), "Europe/Berlin", noLookup), Exception);
}
