#include "database/USessionTimeZone.h"

#include <string>
#include <vector>

#include "platform/db/Uni.h"
#include "platform/rtl/StrUtils.h"

bool ParseZoneOffset(const std::string& zone, int32_t& offset) {
  const std::string z = Trim(zone);
  const size_t colon = z.find(':');
  if (z.size() < 4 || (z[0] != '+' && z[0] != '-') || colon == std::string::npos || colon < 2 || colon > 3 ||
      z.size() != colon + 3)
    return false;
  int hours = 0, minutes = 0;
  for (size_t i = 1; i < z.size(); ++i) {
    if (i == colon) continue;
    if (z[i] < '0' || z[i] > '9') return false;
    (i < colon ? hours : minutes) = (i < colon ? hours : minutes) * 10 + (z[i] - '0');
  }
  if (minutes > 59 || hours > 14) return false;
  offset = (z[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
  return true;
}

namespace {

constexpr int64_t kDay = 86400;

// The clocks' offset at the instant t (an SQL expression of t).
std::string OffsetSql(const std::string& t) {
  return "TIMESTAMPDIFF(SECOND, '1970-01-01 00:00:00', FROM_UNIXTIME(" + t + ")) - (" + t + ")";
}

std::string Digits(const char* name, int count) {
  std::string sql = "(SELECT 0 AS d";
  for (int i = 1; i < count; ++i) sql += " UNION ALL SELECT " + std::to_string(i);
  return sql + ") " + name;
}

}  // namespace

TTimeZoneRules ReadSessionTimeZone(TUniConnection& connection) {
  std::string zone;
  {
    TUniQuery query(&connection);
    query.SQL = "SELECT @@session.time_zone";
    query.Open();
    if (!query.Eof()) zone = query.Fields(0).AsString();
    query.Close();
  }
  if (int32_t offset = 0; ParseZoneOffset(zone, offset)) return TTimeZoneRules(offset);

  // The offset at the start of every day from 1970 on, where it differs from
  // the day before's (FROM_UNIXTIME gives NULL past the instants the server
  // takes). No zone's clocks change twice within a day and back.
  struct TChange {
    int64_t Before, After;  // an instant of the old offset, one of the new
    int32_t Offset;
  };
  std::vector<TChange> changes;
  int32_t first = 0;
  {
    TUniQuery query(&connection);
    query.SQL = "SELECT k, o FROM (SELECT k, o, LAG(o) OVER (ORDER BY k) AS p FROM (SELECT k, " +
                OffsetSql("k * " + std::to_string(kDay)) + " AS o FROM (SELECT a.d + 10 * b.d + 100 * c.d + " +
                "1000 * e.d + 10000 * f.d AS k FROM " + Digits("a", 10) + " CROSS JOIN " + Digits("b", 10) +
                " CROSS JOIN " + Digits("c", 10) + " CROSS JOIN " + Digits("e", 10) + " CROSS JOIN " + Digits("f", 5) +
                ") n) s) x WHERE o IS NOT NULL AND (p IS NULL OR o <> p) ORDER BY k";
    query.Open();
    bool firstRow = true;
    for (; !query.Eof(); query.Next()) {
      const int64_t k = query.Fields(0).AsLargeInt();
      const auto offset = static_cast<int32_t>(query.Fields(1).AsLargeInt());
      if (firstRow)
        first = offset;
      else
        changes.push_back({(k - 1) * kDay, k * kDay, offset});
      firstRow = false;
    }
    query.Close();
  }
  // Each change to its second: the halves of the days, all changes at once.
  for (bool open = !changes.empty(); open;) {
    open = false;
    std::string sql;
    for (size_t i = 0; i < changes.size(); ++i) {
      const TChange& c = changes[i];
      if (c.After - c.Before <= 1) continue;
      const int64_t mid = c.Before + (c.After - c.Before) / 2;
      sql += (sql.empty() ? "SELECT " : " UNION ALL SELECT ") + std::to_string(i) + ", " + std::to_string(mid) + ", " +
             OffsetSql(std::to_string(mid));
    }
    if (sql.empty()) break;
    TUniQuery query(&connection);
    query.SQL = sql;
    query.Open();
    for (; !query.Eof(); query.Next()) {
      TChange& c = changes[static_cast<size_t>(query.Fields(0).AsLargeInt())];
      const int64_t mid = query.Fields(1).AsLargeInt();
      if (static_cast<int32_t>(query.Fields(2).AsLargeInt()) == c.Offset)
        c.After = mid;
      else
        c.Before = mid;
      open = true;
    }
    query.Close();
  }
  TTimeZoneRules rules(first);
  for (const TChange& c : changes) rules.AddChange(c.After, c.Offset);
  return rules;
}
