/*
 * Text helpers over byte strings: case mapping, comparison, trimming, search and replace, 1-based
 * slicing, splitting and quoting. The plain forms change ASCII letters only, byte by byte, so
 * lengths never change. The Ansi forms decode UTF-8 with NextCodePoint, fold each code point
 * through FoldUpper or FoldLower and encode it again, so their results may differ in length from
 * the input. Pos, Copy, Delete and Insert count positions in bytes from 1, with 0 meaning not
 * found.
 */
#include "platform/rtl/StrUtils.h"

#include <algorithm>

#include "platform/rtl/Utf.h"

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
// A step of 32 moves between 'a'..'z' and 'A'..'Z'. Bytes of 0x80 and above pass through, so UTF-8
// sequences stay intact.
char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char LoCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = UpCase(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = LoCase(c);
  return r;
}

namespace {
char32_t FoldUpper(char32_t c) {
  if (c < 0x80) return static_cast<char32_t>(UpCase(static_cast<char>(c)));
  // In this range each lowercase letter sits 0x20 above its capital, so 0xE9 becomes 0xC9; 0xF7 is
  // kept. 0xFF maps outside the range, to 0x178.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Most pairs here put the capital on the even code point, so odd ones step down. In the two
    // ranges tested first the capital is the odd one, so 0x13A becomes 0x139. The four code points
    // on the next line stay as they are.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  // Two Cyrillic blocks: 0x430..0x44F move down by 0x20, and 0x450..0x45F move down by 0x50, so
  // 0x451 becomes 0x401.
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}
// The mirror of FoldUpper: each rule maps a capital back to the code point FoldUpper maps from.
char32_t FoldLower(char32_t c) {
  if (c < 0x80) return static_cast<char32_t>(LoCase(static_cast<char>(c)));
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
    if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c % 2 == 0) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}
template <class F>
std::string MapCodePoints(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t start = pos;
    char32_t cp = NextCodePoint(s, pos);
    // A 0xFFFD answered after a single byte of 0x80 or above marks a malformed byte, and that byte
    // is copied as it stands rather than widened into an encoded U+FFFD. A U+FFFD written out in
    // the input advances more than one byte and is encoded again.
    if (cp == 0xFFFD && pos == start + 1 && static_cast<unsigned char>(s[start]) >= 0x80) {
      out += s[start];  // keep malformed bytes as they are
      continue;
    }
    AppendUtf8(out, f(cp));
  }
  return out;
}
}  // namespace

std::string AnsiUpperCase(std::string_view s) { return MapCodePoints(s, FoldUpper); }
std::string AnsiLowerCase(std::string_view s) { return MapCodePoints(s, FoldLower); }

int CompareStr(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareText(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Bytes are compared as unsigned, so non-ASCII bytes order after ASCII. When one text is a
    // prefix of the other, the shorter comes first, so "ab" sorts before "ABC".
    auto x = static_cast<unsigned char>(UpCase(a[i]));
    auto y = static_cast<unsigned char>(UpCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameStr(std::string_view a, std::string_view b) { return a == b; }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpCase(a[i]) != UpCase(b[i])) return false;
  return true;
}

// Orders by the bytes of the two upper-cased UTF-8 texts, not by any alphabet.
int AnsiCompareText(std::string_view a, std::string_view b) { return CompareStr(AnsiUpperCase(a), AnsiUpperCase(b)); }
bool AnsiSameText(std::string_view a, std::string_view b) {
  // Texts of ASCII characters alone are compared in place.
  const auto ascii = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  // UpCase on pure ASCII gives the same answer as the full fold, without building two new strings.
  if (ascii(a) && ascii(b)) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (UpCase(a[i]) != UpCase(b[i])) return false;
    return true;
  }
  return AnsiUpperCase(a) == AnsiUpperCase(b);
}

namespace {
// Covers space and every control byte; bytes of 0x80 and above are never blank, so UTF-8 text at
// the ends is kept.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  std::size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string StringReplace(std::string_view s, std::string_view oldPattern, std::string_view newPattern,
                          unsigned flags) {
  // An empty pattern would match at every position, so the text comes back unchanged.
  if (oldPattern.empty() || s.empty()) return std::string(s);
  std::string hay, needle;
  std::string_view h = s, n = oldPattern;
  // UpperCase keeps byte lengths, so positions found in the upper-cased copies index s directly.
  // The pieces copied between matches keep s's own case.
  if (flags & rfIgnoreCase) {
    hay = UpperCase(s);
    needle = UpperCase(oldPattern);
    h = hay;
    n = needle;
  }
  std::string out;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = h.find(n, from);
    if (at == std::string_view::npos) break;
    out.append(s.substr(from, at - from));
    out.append(newPattern);
    // The search resumes after each match, so inserted text is never searched again. Replacing "a"
    // with "aa" in "aaa" gives "aaaaaa", and "aa" in "aaa" is replaced once.
    from = at + n.size();
    if (!(flags & rfReplaceAll)) break;
  }
  out.append(s.substr(from));
  return out;
}

std::string ReplaceAll(std::string_view s, std::string_view o, std::string_view n) {
  return StringReplace(s, o, n, rfReplaceAll);
}
std::string ReplaceFirst(std::string_view s, std::string_view o, std::string_view n) {
  return StringReplace(s, o, n, rfNone);
}
std::string ReplaceText(std::string_view s, std::string_view o, std::string_view n) {
  return StringReplace(s, o, n, rfReplaceAll | rfIgnoreCase);
}

std::size_t Pos(std::string_view sub, std::string_view s, std::size_t offset) {
  // The offset counts from 1. Pos("b", "abcb", 3) searches from index 2, finds index 3 and answers
  // 4.
  if (sub.empty() || offset < 1 || offset > s.size()) return 0;
  auto at = s.find(sub, offset - 1);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::size_t PosEx(std::string_view sub, std::string_view s, std::size_t offset) { return Pos(sub, s, offset); }

std::size_t PosText(std::string_view sub, std::string_view s, std::size_t offset) {
  return Pos(UpperCase(sub), UpperCase(s), offset);
}

std::string Copy(std::string_view s, std::ptrdiff_t index, std::ptrdiff_t count) {
  if (index < 1) index = 1;
  // An index below 1 is raised to 1 without shortening count, so Copy("abc", 0, 2) gives "ab".
  // substr clips a count that runs past the end.
  if (count <= 0 || index > static_cast<std::ptrdiff_t>(s.size())) return "";
  return std::string(s.substr(index - 1, count));
}

void Delete(std::string& s, std::ptrdiff_t index, std::ptrdiff_t count) {
  // An index outside the text leaves it untouched; erase clips a count that runs past the end.
  if (index < 1 || index > static_cast<std::ptrdiff_t>(s.size()) || count <= 0) return;
  s.erase(index - 1, count);
}

void Insert(std::string_view sub, std::string& s, std::ptrdiff_t index) {
  if (index < 1) index = 1;
  // An index past the end appends, and one below 1 prepends.
  if (index > static_cast<std::ptrdiff_t>(s.size()) + 1) index = s.size() + 1;
  s.insert(index - 1, sub);
}

std::size_t LastDelimiter(std::string_view delimiters, std::string_view s) {
  auto at = s.find_last_of(delimiters);
  return at == std::string_view::npos ? 0 : at + 1;
}

bool StartsStr(std::string_view p, std::string_view s) { return s.substr(0, p.size()) == p; }
bool EndsStr(std::string_view p, std::string_view s) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
bool StartsText(std::string_view p, std::string_view s) {
  return s.size() >= p.size() && SameText(s.substr(0, p.size()), p);
}
bool EndsText(std::string_view p, std::string_view s) {
  return s.size() >= p.size() && SameText(s.substr(s.size() - p.size()), p);
}
bool ContainsStr(std::string_view s, std::string_view sub) { return s.find(sub) != std::string_view::npos; }
bool ContainsText(std::string_view s, std::string_view sub) {
  // An empty sub is found in any text, even an empty one.
  return UpperCase(s).find(UpperCase(sub)) != std::string::npos;
}

std::string LeftStr(std::string_view s, std::size_t count) { return std::string(s.substr(0, count)); }
std::string RightStr(std::string_view s, std::size_t count) {
  // A count of the size or more gives the whole text.
  return count >= s.size() ? std::string(s) : std::string(s.substr(s.size() - count));
}
std::string MidStr(std::string_view s, std::size_t start1, std::size_t count) {
  return Copy(s, static_cast<std::ptrdiff_t>(start1), static_cast<std::ptrdiff_t>(count));
}
std::string StringOfChar(char c, std::size_t count) { return std::string(count, c); }
std::string DupeString(std::string_view s, std::size_t count) {
  std::string r;
  r.reserve(s.size() * count);
  for (std::size_t i = 0; i < count; ++i) r.append(s);
  return r;
}

int IndexStr(std::string_view s, const std::vector<std::string>& values) {
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] == s) return static_cast<int>(i);
  return -1;
}

int IndexText(std::string_view s, const std::vector<std::string>& values) {
  for (std::size_t i = 0; i < values.size(); ++i)
    if (SameText(values[i], s)) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> Split(std::string_view s, std::string_view separator) {
  std::vector<std::string> out;
  if (separator.empty()) {
    out.emplace_back(s);
    return out;
  }
  std::size_t from = 0;
  for (;;) {
    auto at = s.find(separator, from);
    if (at == std::string_view::npos) break;
    out.emplace_back(s.substr(from, at - from));
    // Every separator ends an item, so "a,,b," split on "," gives "a", "", "b" and a final "".
    from = at + separator.size();
  }
  out.emplace_back(s.substr(from));
  return out;
}

std::vector<std::string> SplitString(std::string_view s, std::string_view delimiters) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    auto at = s.find_first_of(delimiters, from);
    if (at == std::string_view::npos) break;
    out.emplace_back(s.substr(from, at - from));
    // Each delimiter character splits on its own. With no delimiters, the whole text is one item.
    from = at + 1;
  }
  out.emplace_back(s.substr(from));
  return out;
}

std::string Join(const std::vector<std::string>& items, std::string_view separator) {
  std::string r;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) r.append(separator);
    r.append(items[i]);
  }
  return r;
}

std::string QuotedStr(std::string_view s) { return AnsiQuotedStr(s, '\''); }

std::string AnsiQuotedStr(std::string_view s, char quote) {
  std::string r;
  r.reserve(s.size() + 2);
  r += quote;
  for (char c : s) {
    r += c;
    // A doubled quote inside is what AnsiExtractQuotedStr turns back into one.
    if (c == quote) r += quote;
  }
  r += quote;
  return r;
}

std::string AnsiExtractQuotedStr(std::string_view s, std::size_t& pos, char quote) {
  std::string r;
  if (pos >= s.size() || s[pos] != quote) return r;
  ++pos;
  while (pos < s.size()) {
    if (s[pos] == quote) {
      // Two quotes in a row stand for one quote in the text; a lone quote closes it.
      if (pos + 1 < s.size() && s[pos + 1] == quote) {
        r += quote;
        pos += 2;
        continue;
      }
      ++pos;
      return r;
    }
    r += s[pos++];
  }
  // Without a closing quote, the text read so far is returned and pos stands at the end.
  return r;
}

std::string AnsiDequotedStr(std::string_view s, char quote) {
  if (s.empty() || s[0] != quote) return std::string(s);
  std::size_t pos = 0;
  std::string r = AnsiExtractQuotedStr(s, pos, quote);
  // A text that the quotes do not enclose keeps its form when nothing sensible
  // was extracted, as the standard routine does.
  if ((r.empty() || pos >= s.size()) && !(s.front() == quote && s.back() == quote)) return std::string(s);
  return r;
}
