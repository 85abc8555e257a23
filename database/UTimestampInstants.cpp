/*
 * Rewrites TIMESTAMP texts given in a session's zone as texts in a fixed-offset zone. A local time
 * with exactly one instant under the session's rules is converted directly. Other local times are
 * resolved once through the server lookup and cached by their local second.
 */
#include "database/UTimestampInstants.h"

#include "database/USessionTimeZone.h"
#include "platform/rtl/SysUtils.h"

TTimestampInstants::TTimestampInstants(std::shared_ptr<const TTimeZoneRules> session, const std::string& targetZone,
                                       TLookup lookup)
    : FSession(std::move(session)), FLookup(std::move(lookup)) {
  if (!ParseZoneOffset(targetZone, FTargetOffset))
    throw Exception("TIMESTAMP values can be restated only in a zone of a fixed offset, not \"" + targetZone + "\".");
  if (!FSession) throw Exception("TIMESTAMP values can be restated only from a zone whose rules are known.");
}

// Only a reply made entirely of ASCII digits is used. Anything else (empty, signed, or the '' that
// IFNULL gives) falls back to the first candidate instant. With no candidate (a skipped hour), the
// fallback is the local value minus the zone's offset there.
int64_t TTimestampInstants::ServerInstant(int64_t local, const std::vector<int64_t>& instants) {
  auto found = FServerInstants.find(local);
  if (found != FServerInstants.end()) return found->second;
  std::string text;
  AppendCivilTime(text, CivilOfSeconds(local), ' ');
  const std::vector<std::string> row = FLookup("SELECT IFNULL(UNIX_TIMESTAMP('" + text + "'),'')");
  const std::string read = row.empty() ? std::string() : row.front();
  bool digits = !read.empty();
  for (char c : read) digits = digits && c >= '0' && c <= '9';
  int64_t instant = 0;
  if (digits)
    for (char c : read) instant = instant * 10 + (c - '0');
  else
    instant = instants.empty() ? local - FSession->OffsetAt(local) : instants.front();
  // Fallbacks are cached too, so each ambiguous local second asks the server at most once.
  return FServerInstants.emplace(local, instant).first->second;
}

bool TTimestampInstants::Restate(std::string_view local, std::string& out) {
  TCivilTime time;
  if (!ReadCivilTime(local, time)) {
    out.assign(local);
    return true;
  }
  const int64_t seconds = SecondsOfCivil(time);
  const std::vector<int64_t> instants = FSession->InstantsOf(seconds);
  // Zero candidates (a skipped hour) or two (a repeated hour) both count as not exact and go to
  // ServerInstant.
  const bool exact = instants.size() == 1;
  const int64_t utc = exact ? instants.front() : ServerInstant(seconds, instants);
  out.clear();
  AppendCivilTime(out, CivilOfSeconds(utc + FTargetOffset), ' ');
  // The fraction of the second (and anything after it) as it came.
  out.append(local.substr(19));
  return exact;
}
