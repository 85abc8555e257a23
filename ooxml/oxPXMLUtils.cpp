/*
 * Converts between XML texts and the values the workbook model holds: floats in a general layout,
 * booleans, 32-bit integers with optional hexadecimal prefixes, and date-times as days since
 * 1899-12-30 with an ISO 8601 form converted through the local time zone. It also supplies small
 * string helpers and two name hashes, computed over UTF-16 units or over raw bytes, which agree
 * for ASCII. An error reporter and typed lists follow; each list joins and splits delimited text
 * through its own GetAsString and AddPiece.
 */
#include "ooxml/oxPXMLUtils.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

#include "ooxml/oxPWriteXML.h"
#include "platform/rtl/StrUtils.h"

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Parses an integer the way the platform does: optional sign and decimal digits,
// or hexadecimal digits after "$", "0x" or "0X" (up to 32 bits, taken as the
// two's complement pattern). Leading blanks are skipped.
bool ParseInt64(std::string_view s, std::int64_t& value, bool& hex) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // The sign comes before any hexadecimal prefix, so "-$10" yields -16.
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  hex = false;
  if (!s.empty() && s.front() == '$') {
    hex = true;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    hex = true;
    s.remove_prefix(2);
  }
  // A bare sign or prefix with no digits fails.
  if (s.empty()) return false;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, hex ? 16 : 10);
  // The whole rest must be digits: "12a", a second sign or trailing blanks make the parse fail.
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  // Values above 32 bits fail in decimal too, so "4294967296" is rejected.
  if (v > 0xFFFFFFFFull) return false;
  value = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
  return true;
}

// Days since 1899-12-30 <-> civil dates (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so the leap day falls at the end of a year; DaysFromCivil(1970, 1, 1)
  // is 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The result counts from 1970-01-01; callers add kUnixEpochDays to reach the date-time scale.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;  // days since 1970-01-01
}

// Inverse of DaysFromCivil: z counts days from 1970-01-01.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

constexpr std::int64_t kUnixEpochDays = 25569;  // 1970-01-01 as a date-time

// Seconds since 1970 of a date-time taken as wall-clock time, milliseconds dropped.
std::int64_t WallSeconds(double value) {
  // Rounds to whole milliseconds first, then floors to seconds: 25569.5 gives 43200, noon on
  // 1970-01-01.
  const double ms = std::round(value * 86400000.0);
  std::int64_t total = static_cast<std::int64_t>(ms);
  // Floor division for negatives: -1500 ms becomes -2 seconds.
  std::int64_t seconds = total >= 0 ? total / 1000 : -((-total + 999) / 1000);
  return seconds - kUnixEpochDays * 86400;
}

// Offset of local time from UTC (seconds) at the moment whose local wall time is
// wallSeconds.
long LocalOffsetForWall(std::int64_t wallSeconds) {
  // gmtime_r splits the wall time into fields, and mktime reads those fields as local time. The
  // difference is the offset: in a zone one hour ahead, wall 3600 reads back as 0, giving 3600.
  // tm_isdst = -1 lets mktime choose daylight saving.
  std::time_t t = static_cast<std::time_t>(wallSeconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  utc.tm_isdst = -1;
  std::time_t asLocal = mktime(&utc);  // the wall time read as local time
  if (asLocal == static_cast<std::time_t>(-1)) return 0;
  return static_cast<long>(wallSeconds - static_cast<std::int64_t>(asLocal));
}

// Offset of local time from UTC (seconds) at a UTC moment.
long LocalOffsetAtUtc(std::int64_t utcSeconds) {
  std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  // tm_gmtoff is the offset east of UTC that localtime_r filled in for that moment.
  return local.tm_gmtoff;
}

// Exactly count digits; on failure s is left unconsumed.
bool ReadDigits(std::string_view& s, int count, int& value) {
  if (s.size() < static_cast<std::size_t>(count)) return false;
  value = 0;
  for (int i = 0; i < count; ++i) {
    char c = s[static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  s.remove_prefix(static_cast<std::size_t>(count));
  return true;
}

bool Expect(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

[[noreturn]] void RaiseIndex(int index) { throw Exception("List index out of bounds (" + std::to_string(index) + ")"); }

}  // namespace

// ---- conversions -----------------------------------------------------------

bool TryXmlStrToFloat(std::string_view text, double& value) {
  std::string_view s = TrimBlanks(text);
  // std::from_chars rejects a leading '+', so it is removed here.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  // Only plain decimal forms: no "inf", "nan" or hexadecimal floats.
  std::size_t i = s.front() == '-' ? 1 : 0;
  // The first character after an optional '-' must be a digit or '.', which rejects "inf", "nan"
  // and similar words.
  if (i >= s.size() || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) return false;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The whole trimmed text must be a number: "1.5x" fails.
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  value = v;
  return true;
}

double XmlStrToFloat(std::string_view text) {
  double v = 0;
  // Unparsable text yields 0.0 with no error.
  return TryXmlStrToFloat(text, v) ? v : 0.0;
}

namespace {

// The general float layout over the digits of to_chars' scientific form: at most
// 15 significant digits (precision 14), or the shortest digits that read back as
// exactly the value (precision -1).
std::size_t FloatToChars(double value, int precision, char* out) {
  if (std::isnan(value)) {
    std::memcpy(out, "NAN", 3);
    return 3;
  }
  if (std::isinf(value)) {
    if (value < 0) {
      std::memcpy(out, "-INF", 4);
      return 4;
    }
    std::memcpy(out, "INF", 3);
    return 3;
  }
  if (value == 0) {
    out[0] = '0';
    return 1;
  }
  // d.dddde[+-]xx
  char sci[40];
  // Precision 14 in scientific form gives 15 significant digits, one before the point and 14
  // after.
  auto res = precision < 0 ? std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific)
                           : std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, precision);
  std::size_t n = static_cast<std::size_t>(res.ptr - sci);
  std::size_t pos = 0;
  bool negative = false;
  if (sci[0] == '-') {
    negative = true;
    pos = 1;
  }
  char digits[20];
  int nd = 0;
  std::size_t epos = pos;
  // Collects the significant digits without the decimal point.
  for (; epos < n && sci[epos] != 'e'; ++epos)
    if (sci[epos] != '.') digits[nd++] = sci[epos];
  int exponent = 0;
  std::from_chars(sci + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci + n, exponent);
  while (nd > 1 && digits[nd - 1] == '0') --nd;

  char* o = out;
  if (negative) *o++ = '-';
  // Exponents from -5 to 14 are written in plain form: 1.23e-04 becomes "0.000123" and 1.5 becomes
  // "1.5".
  if (exponent >= -5 && exponent < 15) {
    if (exponent < 0) {
      *o++ = '0';
      *o++ = '.';
      for (int i = -1; i > exponent; --i) *o++ = '0';
      for (int i = 0; i < nd; ++i) *o++ = digits[i];
    } else {
      for (int i = 0; i <= exponent; ++i) *o++ = i < nd ? digits[i] : '0';
      if (nd > exponent + 1) {
        *o++ = '.';
        for (int i = exponent + 1; i < nd; ++i) *o++ = digits[i];
      }
    }
  } else {
    *o++ = digits[0];
    if (nd > 1) {
      *o++ = '.';
      for (int i = 1; i < nd; ++i) *o++ = digits[i];
    }
    *o++ = 'E';
    o = std::to_chars(o, o + 8, exponent).ptr;
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace

std::size_t XmlFloatToChars(double value, char* out) { return FloatToChars(value, 14, out); }

std::size_t XmlFloatToCharsShortest(double value, char* out) { return FloatToChars(value, -1, out); }

// 40 bytes hold the longest form: sign, up to 15 digits, point, zeros or an exponent.
std::string XmlFloatToStr(double value) {
  char buf[40];
  return std::string(buf, XmlFloatToChars(value, buf));
}

bool XmlStrToBool(std::string_view text) {
  // Case-insensitive "true", "t", "false" and "f", plus "1" and "0"; anything else raises.
  if (SameText(text, "true") || text == "1" || SameText(text, "t")) return true;
  if (SameText(text, "false") || text == "0" || SameText(text, "f")) return false;
  throw Exception("Invalid boolean value \"" + std::string(text) + "\"");
}

// Narrower than XmlStrToBool: only the words "true" and "false" pass, so "1" and "0" fail.
bool TryXmlStrToBool(std::string_view text, bool& value) {
  if (SameText(text, "true")) {
    value = true;
    return true;
  }
  if (SameText(text, "false")) {
    value = false;
    return true;
  }
  return false;
}

// Writes "1" or "0", which XmlStrToBool reads back but TryXmlStrToBool does not.
const char* XmlBoolToStr(bool value) { return value ? "1" : "0"; }

bool TryXmlStrToInt(std::string_view text, int& value) {
  std::int64_t v = 0;
  bool hex = false;
  if (!ParseInt64(text, v, hex)) return false;
  if (hex) {
    value = static_cast<int>(static_cast<std::uint32_t>(v));  // "$FFFFFFFF" is -1
    return true;
  }
  // Decimal values must fit a signed 32-bit int; hexadecimal ones were reinterpreted above.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

int XmlStrToIntDef(std::string_view text, int defaultValue) {
  int v = 0;
  // A leading '#' is read as hexadecimal: "#FF" becomes "$FF" and gives 255.
  if (!text.empty() && text.front() == '#') {
    std::string s = "$";
    s.append(text.substr(1));
    return TryXmlStrToInt(s, v) ? v : defaultValue;
  }
  return TryXmlStrToInt(text, v) ? v : defaultValue;
}

bool TryXmlStrToLongword(std::string_view text, std::uint32_t& value) {
  std::int64_t v = 0;
  bool hex = false;
  // Negative values fail; "$FFFFFFFF" gives 4294967295.
  if (!ParseInt64(text, v, hex) || v < 0 || v > 0xFFFFFFFFll) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

std::uint32_t XmlStrToLongword(std::string_view text) {
  std::uint32_t v = 0;
  if (!TryXmlStrToLongword(text, v)) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

std::string XmlIntToStr(std::int64_t value) {
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

std::string XmlIntToHexDigits(std::uint32_t value, int digits) {
  char buf[16];
  // Uppercase hexadecimal, zero-padded to at least digits and never truncated: 255 with 6 digits
  // gives "0000FF".
  char* end = std::to_chars(buf, buf + sizeof buf, value, 16).ptr;
  std::string s(buf, end);
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
  return s;
}

std::string XmlIntToHex(std::uint32_t value) { return XmlIntToHexDigits(value, 6); }

// Accepts YYYY-MM-DD, optionally followed by T or a blank, hh:mm, optional :ss and fraction, and
// an optional Z or ±hh[:]mm zone. Any malformed or trailing input yields 0.
double XmlStrToDateTime(std::string_view text) {
  std::string_view s = TrimBlanks(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  double fraction = 0;
  if (!ReadDigits(s, 4, year) || !Expect(s, '-') || !ReadDigits(s, 2, month) || !Expect(s, '-') ||
      !ReadDigits(s, 2, day))
    return 0;
  // The day is checked only against 31; DaysFromCivil counts an overlong day into the next month.
  if (month < 1 || month > 12 || day < 1 || day > 31) return 0;
  bool hasZone = false;
  long zoneOffset = 0;
  if (!s.empty() && (s.front() == 'T' || s.front() == ' ')) {
    s.remove_prefix(1);
    if (!ReadDigits(s, 2, hour) || !Expect(s, ':') || !ReadDigits(s, 2, minute)) return 0;
    if (!s.empty() && s.front() == ':') {
      s.remove_prefix(1);
      if (!ReadDigits(s, 2, second)) return 0;
      if (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        double scale = 0.1;
        if (s.empty() || s.front() < '0' || s.front() > '9') return 0;
        while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
          fraction += (s.front() - '0') * scale;
          scale /= 10;
          s.remove_prefix(1);
        }
      }
    }
    // Hour 24 and second 60 are accepted and simply add to the day's seconds.
    if (hour > 24 || minute > 59 || second > 60) return 0;
    if (!s.empty() && s.front() == 'Z') {
      s.remove_prefix(1);
      hasZone = true;
    } else if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
      const int sign = s.front() == '-' ? -1 : 1;
      s.remove_prefix(1);
      int zh = 0, zm = 0;
      if (!ReadDigits(s, 2, zh)) return 0;
      if (!s.empty() && s.front() == ':') s.remove_prefix(1);
      if (!ReadDigits(s, 2, zm)) return 0;
      hasZone = true;
      // "+02:00" gives 7200 and "-0130" gives -5400.
      zoneOffset = sign * (zh * 3600L + zm * 60L);
    }
  }
  if (!s.empty()) return 0;
  const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  std::int64_t wall = days * 86400 + hour * 3600 + minute * 60 + second;
  // With a zone the moment is moved to UTC and then to local wall time at that moment; without a
  // zone the text is taken as local wall time already.
  if (hasZone) {
    const std::int64_t utc = wall - zoneOffset;
    wall = utc + LocalOffsetAtUtc(utc);
  }
  // The fraction of a second is added only here, so it survives into the day fraction.
  return static_cast<double>(kUnixEpochDays) + (static_cast<double>(wall) + fraction) / 86400.0;
}

bool TryXmlStrToDateTime(std::string_view, double&) { throw Exception("Not implemented: TryXmlStrToDateTime"); }

std::string XmlDateTimeToStr(double value) {
  // Interprets the stored value as local wall time and converts it to UTC for the "Z" form;
  // fractions of a second are dropped.
  std::int64_t wall = WallSeconds(value);
  const std::int64_t utc = wall - LocalOffsetForWall(wall);
  // Floor division, so times before 1970 get a negative day and a positive second of day.
  std::int64_t days = utc >= 0 ? utc / 86400 : -((-utc + 86399) / 86400);
  std::int64_t secs = utc - days * 86400;
  std::int64_t y = 0;
  unsigned m = 0, d = 0;
  CivilFromDays(days, y, m, d);
  char buf[64];
  // The year is written without padding or a sign check.
  char* o = std::to_chars(buf, buf + 24, y).ptr;
  auto two = [&o](std::int64_t v, char before) {
    *o++ = before;
    *o++ = static_cast<char>('0' + v / 10);
    *o++ = static_cast<char>('0' + v % 10);
  };
  two(m, '-');
  two(d, '-');
  two(secs / 3600, 'T');
  two(secs / 60 % 60, ':');
  two(secs % 60, ':');
  *o++ = 'Z';
  return std::string(buf, o);
}

// ---- string helpers --------------------------------------------------------

int CharPos(char c, std::string_view text) {
  // 1-based position, or -1 when c is absent.
  std::size_t p = text.find(c);
  return p == std::string_view::npos ? -1 : static_cast<int>(p) + 1;
}

int LastCharPos(char c, std::string_view text) {
  std::size_t p = text.rfind(c);
  return p == std::string_view::npos ? -1 : static_cast<int>(p) + 1;
}

// head gets the text before the first c and rest the text after it; without c, all of rest moves
// to head. For example, "a b" split at ' ' gives head "a" and rest "b".
void SplitAtChar(char c, std::string& rest, std::string& head) {
  std::size_t p = rest.find(c);
  if (p == std::string::npos) {
    head = std::move(rest);
    rest.clear();
    return;
  }
  head.assign(rest, 0, p);
  rest.erase(0, p + 1);
}

std::string XmlLocalName(std::string_view qualifiedName) {
  // Splits at the first colon, unlike the reader's SetName, which uses the last one.
  std::size_t p = qualifiedName.find(':');
  return std::string(p == std::string_view::npos ? qualifiedName : qualifiedName.substr(p + 1));
}

void XmlNormalizeText(std::string& text) {
  // Leading and trailing line breaks are removed and tabs dropped; each inner line break becomes
  // one blank, so "a\r\n\r\nb" gives "a  b".
  std::size_t b = 0, e = text.size();
  while (b < e && (text[b] == '\r' || text[b] == '\n')) ++b;
  while (e > b && (text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
  std::string out;
  out.reserve(e - b);
  for (std::size_t i = b; i < e; ++i) {
    char c = text[i];
    if (c == '\t') continue;
    if (c == '\r' || c == '\n') {
      // CR, LF, CR LF and LF CR are one line break each.
      if (i + 1 < e && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c) ++i;
      out.push_back(' ');
      continue;
    }
    out.push_back(c);
  }
  text = std::move(out);
}

// ---- dispatch hashes -------------------------------------------------------

namespace {

// Calls f with each UTF-16 code unit of a UTF-8 text (invalid bytes as themselves).
template <class F>
void ForEachUtf16(std::string_view s, F f) {
  // Invalid or truncated sequences emit the lead byte as a unit and resume at the next byte.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    unsigned c = *p;
    if (c < 0x80) {
      f(c);
      ++p;
      continue;
    }
    // The lead byte fixes the length; a stray continuation byte counts as length 1.
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (len == 1 || end - p < len) {
      f(c);
      ++p;
      continue;
    }
    // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    std::uint32_t cp = c & (0x3F >> (len - 1));
    bool ok = true;
    for (int i = 1; i < len; ++i) {
      if ((p[i] & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (!ok) {
      f(c);
      ++p;
      continue;
    }
    // Code points beyond the BMP become surrogate pairs: U+1F600 gives 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      f(0xD800 + (cp >> 10));
      f(0xDC00 + (cp & 0x3FF));
    } else {
      f(cp);
    }
    p += len;
  }
}

}  // namespace

std::uint32_t OxHashA(std::string_view text) {
  std::uint32_t sum = 0;
  // Adds the low and high byte of each UTF-16 unit; for ASCII this equals OxHashABytes over the
  // same text.
  ForEachUtf16(text, [&sum](std::uint32_t u) { sum += (u & 0xFF) + (u >> 8); });
  return sum;
}

std::uint32_t OxHashB(std::string_view text) {
  // Polynomial hash whose multiplier changes every step, wrapping modulo 2^32; for ASCII it
  // matches OxHashBBytes.
  std::uint32_t hash = 0, factor = 63689;
  ForEachUtf16(text, [&](std::uint32_t u) {
    hash = hash * factor + u;
    factor *= 378551u;
  });
  return hash;
}

// Byte variants, used by the reader on raw names; they match the text variants only for ASCII
// names.
std::uint32_t OxHashABytes(const char* p, std::size_t n) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<unsigned char>(p[i]);
  return sum;
}

std::uint32_t OxHashBBytes(const char* p, std::size_t n) {
  std::uint32_t hash = 0, factor = 63689;
  for (std::size_t i = 0; i < n; ++i) {
    hash = hash * factor + static_cast<unsigned char>(p[i]);
    factor *= 378551u;
  }
  return hash;
}

// ---- error collector -------------------------------------------------------

void TOxPErrors::Report(int kind, std::string_view name, int row) {
  try {
    std::string text = kind == 0 ? "Unknown Attribute \"" : "Unknown Element \"";
    text.append(name);
    text.push_back('"');
    // ErrorText is set before the callback so the handler can read it.
    ErrorText = "Row " + std::to_string(row) + ": " + text;
    if (FOnError) FOnError(*this);
  } catch (...) {
    // Reporting must never stop a parse.
  }
}

// ---- typed value lists -----------------------------------------------------

void TBaseOxList::CheckIndex(int index, int count) {
  if (index < 0 || index >= count) RaiseIndex(index);
}

// Items are always joined with a single blank, whatever FDelimiter holds.
std::string TBaseOxList::GetDelimitedText() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    if (i) out.push_back(' ');
    out += GetAsString(i);
  }
  return out;
}

void TBaseOxList::SetDelimitedText(std::string_view text) {
  Clear();
  std::string rest(text), head;
  // Consecutive delimiters pass an empty piece to AddPiece, which a number list rejects; "1  2"
  // reports one error and keeps 1 and 2. A trailing delimiter adds no piece.
  while (!rest.empty()) {
    SplitAtChar(FDelimiter, rest, head);
    // A rejected piece is reported and skipped; the rest is still read.
    if (!AddPiece(head) && OnError) OnError(*this);
  }
}

void TBaseOxList::WriteElements(TOxWriteXML& writer, std::string_view name) const {
  // One element per item, each holding that item's string form.
  for (int i = 0; i < Count(); ++i) writer.TextElement(name, GetAsString(i));
}

// Written with 15 significant digits; SetAsString stores 0 for unparsable text.
std::string TExtendedOxList::GetAsString(int index) const { return XmlFloatToStr(GetItems(index)); }
void TExtendedOxList::SetAsString(int index, std::string_view text) { SetItems(index, XmlStrToFloat(text)); }
bool TExtendedOxList::AddPiece(std::string_view piece) {
  double v = 0;
  if (!TryXmlStrToFloat(piece, v)) return false;
  Add(v);
  return true;
}

std::string TLongwordOxList::GetAsString(int index) const { return XmlIntToStr(GetItems(index)); }
void TLongwordOxList::SetAsString(int index, std::string_view text) {
  // The index is checked before the text is converted, so a bad index raises before a bad value.
  CheckIndex(index, Count());
  SetItems(index, XmlStrToLongword(text));
}
bool TLongwordOxList::AddPiece(std::string_view piece) {
  std::uint32_t v = 0;
  if (!TryXmlStrToLongword(piece, v)) return false;
  Add(v);
  return true;
}

std::string TTDateTimeOxList::GetAsString(int index) const { return XmlDateTimeToStr(GetItems(index)); }
void TTDateTimeOxList::SetAsString(int index, std::string_view text) { SetItems(index, XmlStrToDateTime(text)); }
void TTDateTimeOxList::SetDelimitedText(std::string_view text) {
  Clear();
  if (!text.empty()) throw Exception("Not implemented: TryXmlStrToDateTime");
}
bool TTDateTimeOxList::AddPiece(std::string_view) { throw Exception("Not implemented: TryXmlStrToDateTime"); }

// Writes the words "true" and "false", which both readers accept.
std::string TBooleanOxList::GetAsString(int index) const { return GetItems(index) ? "true" : "false"; }
void TBooleanOxList::SetAsString(int index, std::string_view text) {
  CheckIndex(index, Count());
  SetItems(index, XmlStrToBool(text));
}
bool TBooleanOxList::AddPiece(std::string_view piece) {
  bool v = false;
  if (!TryXmlStrToBool(piece, v)) return false;
  Add(v);
  return true;
}

const std::string& TStringOxList::GetItems(int index) const {
  CheckIndex(index, Count());
  return FItems[static_cast<std::size_t>(index)];
}
std::string TStringOxList::GetAsString(int index) const { return GetItems(index); }
void TStringOxList::SetAsString(int index, std::string_view text) {
  CheckIndex(index, Count());
  FItems[static_cast<std::size_t>(index)] = std::string(text);
}

// For example, items `a b` and `c"d` with a blank as delimiter give `"a b" "c""d"`.
std::string TStringOxList::GetDelimitedText() const {
  // Items holding the delimiter or a double quote are quoted, quotes doubled.
  std::string out;
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    if (i) out.push_back(FDelimiter);
    const std::string& s = FItems[i];
    if (s.find(FDelimiter) == std::string::npos && s.find('"') == std::string::npos) {
      out += s;
      continue;
    }
    out.push_back('"');
    for (char c : s) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  return out;
}

void TStringOxList::SetDelimitedText(std::string_view text) {
  // Strict delimiting: only the delimiter separates; double quotes group.
  Clear();
  std::size_t i = 0;
  while (i < text.size()) {
    std::string item;
    // A quoted stretch ends at a single quote; any characters after it up to the delimiter are
    // appended to the same item.
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item.push_back(text[i++]);
      }
    }
    while (i < text.size() && text[i] != FDelimiter) item.push_back(text[i++]);
    FItems.push_back(std::move(item));
    // A trailing delimiter adds an empty last item: "a," gives "a" and "". An empty text gives no
    // items.
    if (i < text.size()) {
      ++i;  // the delimiter
      if (i == text.size()) FItems.emplace_back();
    }
  }
}

// Every piece is accepted as it stands.
bool TStringOxList::AddPiece(std::string_view piece) {
  Add(piece);
  return true;
}

// Stores name="value" followed by a blank; the value is inserted as given, without escaping.
void TStringOxList::AddAttribute(std::string_view name, std::string_view value) {
  std::string s(name);
  s += "=\"";
  s.append(value);
  s += "\" ";
  FItems.push_back(std::move(s));
}

int TStringOxList::IndexOf(std::string_view text) const {
  // Exact, case-sensitive match; -1 when absent.
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == text) return static_cast<int>(i);
  return -1;
}

// Each item is followed by CR LF, the last one included.
std::string TStringOxList::GetText() const {
  std::string out;
  for (const auto& s : FItems) {
    out += s;
    out += "\r\n";
  }
  return out;
}
