#pragma once
// The instants of TIMESTAMP texts that a session gave in its own time zone,
// restated in a zone of a fixed offset ("+00:00").
//
// A session gives a TIMESTAMP as the local time of its instant. Where the
// session's zone keeps one offset that text names one instant; in an hour
// the zone repeats (a clock put back) it names two, and the text alone
// cannot tell which. The offsets of a named zone (or the server's system
// zone) are the server's: it is asked, on a session of that zone, the local
// times of instants around each local day the values fall on (every three
// hours, from a day before to two days after). Where they all give one
// offset, the values of that day are restated by it; around a change of
// offset each value is checked against every offset seen there, and one
// that matches more than one instant (or none) is given as the server reads
// its text and counted as not stated exactly.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TTimestampInstants {
public:
  // Runs one SELECT on a session of the zone and gives its one row, each
  // value as text (the statements give no NULL).
  using TLookup = std::function<std::vector<std::string>(const std::string& sql)>;

  // sessionZone: the session's time_zone as the server names it ("SYSTEM",
  // "Europe/Berlin", "+05:30"); targetZone: a fixed offset ("+00:00").
  // An offset session zone is restated without asking the server.
  TTimestampInstants(const std::string& sessionZone, const std::string& targetZone, TLookup lookup);

  // The same instant in the target zone, the fraction kept as it came. A
  // text that is no date and time of the calendar (the zero date) comes back
  // as it is. False when the text does not name exactly one instant in the
  // session's zone: out then holds the instant the server reads it as.
  bool Restate(std::string_view local, std::string& out);

  // A fixed offset "+HH:MM" or "-HH:MM" in seconds; false for anything else.
  static bool ParseOffset(std::string_view zone, int64_t& seconds);

private:
  struct TDay {
    bool OneOffset = false;
    int64_t Offset = 0;            // the day's offset when OneOffset
    std::vector<int64_t> Offsets;  // the offsets seen around the day otherwise
  };
  struct TInstant {
    int64_t Utc = 0;
    bool Exact = false;
  };
  const TDay& DayOf(int64_t day);
  const TInstant& InstantOf(int64_t local, const TDay& day);

  bool FFixed = false;
  int64_t FSessionOffset = 0;
  int64_t FTargetOffset = 0;
  TLookup FLookup;
  std::unordered_map<int64_t, TDay> FDays;
  std::unordered_map<int64_t, TInstant> FInstants;
};
