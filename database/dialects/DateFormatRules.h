#pragma once
// Rewrites of date values shared by the date parsers of several families.
// Internal to this folder.
#include <string>
#include <vector>

namespace dbdaterules {

// Every maximal run of "f" of length n by "FF" + n, or (words) by "MS" for
// fewer than four and "US" for more.
std::string FractionRuns(const std::string& format, bool words);

enum class TLiteralFamily { MsSql, Access, DBF };

// The generic formats whose values a family rewrites into its date-literal layout.
const std::vector<std::string>& LiteralFormats(TLiteralFamily family);

// Rewrites value (of the generic format) into the family's layout. Sets
// zoneHandled / weekdayHandled when the rewrite already dropped or placed the
// zone / the weekday.
std::string RewriteLiteral(TLiteralFamily family, const std::string& format, const std::string& value,
                           bool& zoneHandled, bool& weekdayHandled);

}  // namespace dbdaterules
