#pragma once
// The instants of TIMESTAMP texts that a session gave in its own time zone,
// restated in a zone of a fixed offset ("+00:00").
//
// A session gives a TIMESTAMP as the local time of its instant. Where the
// session's zone keeps one offset that text names one instant; in an hour
// the zone repeats (a clock put back) it names two, and the text alone
// cannot tell which. The zone's rules are the server's own
// (ReadSessionTimeZone): a text that names exactly one instant by them is
// restated; one that names two (or none) is given as the instant the server
// reads it as, asked of a session of that zone, and counted as not stated
// exactly.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/TimeZoneRules.h"

class TTimestampInstants {
public:
  // Runs one SELECT on a session of the zone and gives its one row, each
  // value as text (the statements give no NULL).
  using TLookup = std::function<std::vector<std::string>(const std::string& sql)>;

  // session: the rules of the zone the texts come in; targetZone: a fixed
  // offset ("+00:00"). The server is asked only for texts that name no
  // single instant.
  TTimestampInstants(std::shared_ptr<const TTimeZoneRules> session, const std::string& targetZone, TLookup lookup);

  // The same instant in the target zone, the fraction kept as it came. A
  // text that is no date and time of the calendar (the zero date) comes back
  // as it is. False when the text does not name exactly one instant in the
  // session's zone: out then holds the instant the server reads it as.
  bool Restate(std::string_view local, std::string& out);

private:
  int64_t ServerInstant(int64_t local, const std::vector<int64_t>& instants);

  std::shared_ptr<const TTimeZoneRules> FSession;
  int32_t FTargetOffset = 0;
  TLookup FLookup;
  // The server's reading of local times that name no single instant.
  std::unordered_map<int64_t, int64_t> FServerInstants;
};
