#pragma once
// The rules of the time zone a MySQL or MariaDB session shows TIMESTAMP
// values in, as the server itself converts them: a fixed offset ("+05:30")
// as it is named, any other zone (a named one, SYSTEM) by the server's own
// conversions of instants from 1970 on, so the rules are the very ones that
// gave the values their text, whatever zone files the client has.
#include <string>

#include "platform/rtl/TimeZoneRules.h"

class TUniConnection;

// The rules of the session's zone (@@session.time_zone) on the open
// connection. Runs a few SELECTs of constants; changes nothing of the session
// but its statement results.
TTimeZoneRules ReadSessionTimeZone(TUniConnection& connection);

// A zone written as an offset ("+05:30", "-08:00"): true with its seconds.
bool ParseZoneOffset(const std::string& zone, int32_t& offset);
