#pragma once
// Short names for the text operations of the run-time layer that the
// database units use everywhere. Internal to this folder.
#include <string>
#include <string_view>

#include "foundation/UStringUtil.h"
#include "platform/rtl/StrUtils.h"

namespace dbtext {

inline std::string Lower(std::string_view s) { return LowerCase(s); }
inline std::string Upper(std::string_view s) { return UpperCase(s); }
inline bool Contains(std::string_view s, std::string_view part) { return ContainsStr(s, part); }
inline bool StartsWith(std::string_view s, std::string_view prefix) { return StartsStr(prefix, s); }
inline bool EndsWith(std::string_view s, std::string_view suffix) { return EndsStr(suffix, s); }

// The text after / before the first occurrence of the marker; empty when absent.
inline std::string After(const std::string& s, const std::string& marker) { return TextAfter(s, marker); }
inline std::string Before(const std::string& s, const std::string& marker) { return TextBefore(s, marker); }
inline std::string Right(const std::string& s, size_t n) { return RightChars(s, static_cast<int>(n)); }
inline std::string DropRight(const std::string& s, size_t n) { return DropRightChars(s, static_cast<int>(n)); }
// The standard dequoting of the run-time layer.
inline std::string Dequote(std::string_view s, char quote) { return AnsiDequotedStr(s, quote); }

}  // namespace dbtext
