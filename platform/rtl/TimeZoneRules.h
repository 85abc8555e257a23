#pragma once
// What the clocks of a time zone show: their offsets from UTC over the
// instants, as a list of changes, and the civil date and time of a count of
// seconds. Instants are seconds since 1970-01-01 00:00:00 UTC; a local time is
// the seconds since 1970-01-01 00:00:00 on the zone's clocks.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TTimeZoneRules {
public:
  // A zone whose clocks always show UTC + offset seconds.
  explicit TTimeZoneRules(int32_t offset = 0) : FFirstOffset(offset) {}

  // From the instant on, the clocks show UTC + offset seconds; changes are
  // added in the order of their instants.
  void AddChange(int64_t instant, int32_t offset);
  int32_t OffsetAt(int64_t instant) const;
  // The instants at which the clocks show the local time, earliest first:
  // one, none in a gap the clocks skip, two where they show a time twice.
  std::vector<int64_t> InstantsOf(int64_t local) const;
  // True when the clocks always show the same offset.
  bool IsFixed() const { return FChanges.empty(); }

private:
  int32_t FFirstOffset;
  std::vector<std::pair<int64_t, int32_t>> FChanges;
};

// A civil date and time, to the second.
struct TCivilTime {
  int Year = 1970, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
};
// Seconds since 1970-01-01 00:00:00 of the civil time (proleptic Gregorian).
int64_t SecondsOfCivil(const TCivilTime& t);
TCivilTime CivilOfSeconds(int64_t seconds);
// The civil time of a text that starts "yyyy-mm-dd hh:nn:ss" (what follows
// is the caller's); false for a text that is no time of the calendar (the
// zero date, a zero month or day, the 30th of February).
bool ReadCivilTime(std::string_view text, TCivilTime& t);
// "yyyy-mm-dd" + separator + "hh:nn:ss".
void AppendCivilTime(std::string& out, const TCivilTime& t, char separator);
