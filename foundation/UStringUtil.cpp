#include "foundation/UStringUtil.h"

#include <cctype>
#include <unordered_set>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

void SplitToList(const std::string& text, const std::string& separator, TStrings& list) {
  list.Clear();
  std::string rest = Trim(text);
  if (!separator.empty()) {
    for (auto at = rest.find(separator); at != std::string::npos; at = rest.find(separator)) {
      list.Add(rest.substr(0, at));
      rest.erase(0, at + separator.size());
    }
  }
  list.Add(rest);
}

std::string DequoteText(const std::string& text, char quote) {
  std::string r = AnsiDequotedStr(text, quote);
  if (!r.empty() && r.front() == quote && (r.size() == 1 || r.back() != quote))
    r.erase(0, 1);
  else if (!r.empty() && r.back() == quote && r.front() != quote)
    r.pop_back();
  if ((quote == '"' || quote == '\'') && r == std::string(2, quote)) r.clear();
  return r;
}

int CountOccurrences(const std::string& substring, const std::string& text) {
  if (substring.empty()) return 0;
  int n = 0;
  for (auto at = text.find(substring); at != std::string::npos; at = text.find(substring, at + substring.size())) ++n;
  return n;
}

std::string LogValueText(const std::string& value) {
  constexpr std::size_t kShown = 256;
  if (value.size() <= kShown) return value;
  const std::size_t length = Utf8CharCount(value);
  if (length <= kShown) return value;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < kShown; ++i) NextCodePoint(value, pos);
  return value.substr(0, pos) + "... (" + std::to_string(length) + " characters)";
}

void AssignBytesAsHex(std::string& out, std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  out.resize(bytes.size() * 2);
  char* p = out.data();
  for (unsigned char b : bytes) {
    *p++ = digits[b >> 4];
    *p++ = digits[b & 15];
  }
}

std::string BytesToHex(std::string_view bytes) {
  std::string r;
  AssignBytesAsHex(r, bytes);
  return r;
}

std::string BytesToHex(const std::vector<unsigned char>& bytes) {
  return BytesToHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TextAfter(const std::string& text, const std::string& marker) {
  auto at = marker.empty() ? std::string::npos : text.find(marker);
  return at == std::string::npos ? std::string() : text.substr(at + marker.size());
}

std::string TextBefore(const std::string& text, const std::string& marker) {
  auto at = marker.empty() ? std::string::npos : text.find(marker);
  return at == std::string::npos ? std::string() : text.substr(0, at);
}

std::string TextBetween(const std::string& text, const std::string& startMarker, const std::string& endMarker) {
  return TextBefore(TextAfter(text, startMarker), endMarker);
}

std::string PadLeft(const std::string& text, int width, char c) {
  int length = static_cast<int>(Utf8CharCount(text));
  return length >= width ? text : std::string(width - length, c) + text;
}

std::string LineBreaksToSpaces(const std::string& text) {
  std::string r = text;
  for (auto& ch : r)
    if (ch == '\r' || ch == '\n') ch = ' ';
  return r;
}

namespace {
// Byte offset where the last n characters start (0 when the text is shorter).
std::size_t StartOfLastChars(const std::string& text, int n) {
  if (n <= 0) return text.size();
  std::size_t pos = text.size();
  while (pos > 0 && n > 0) {
    --pos;
    while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
    --n;
  }
  return pos;
}
}  // namespace

std::string RightChars(const std::string& text, int n) { return text.substr(StartOfLastChars(text, n)); }
std::string DropRightChars(const std::string& text, int n) { return text.substr(0, StartOfLastChars(text, n)); }

std::string TrimTrailingChar(const std::string& text, char c) {
  if (!text.empty() && text.back() == c) return text.substr(0, text.size() - 1);
  return text;
}

std::string JoinSentences(const std::string& text, const std::string& sentence) {
  size_t end = text.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  if (end == 0) return sentence;
  if (sentence.empty()) return text.substr(0, end);
  const char last = text[end - 1];
  const bool closed = last == '.' || last == '!' || last == '?' || last == ':';
  return text.substr(0, end) + (closed ? " " : ". ") + sentence;
}

std::vector<std::string> UniqueNames(const std::vector<std::string>& names,
                                     const std::function<std::string(const std::string&)>& readAs,
                                     const std::vector<bool>& own) {
  const auto read = [&readAs](const std::string& name) { return readAs ? readAs(name) : name; };
  std::vector<std::string> result(names.size());
  std::vector<bool> done(names.size(), false);
  std::unordered_set<std::string> taken;
  // First the columns that keep their own names, each name once.
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.empty() || (i < own.size() && !own[i])) continue;
    const std::string as = read(name);
    if (as != name || !taken.insert(as).second) continue;
    result[i] = name;
    done[i] = true;
  }
  // Then the names made up, clear of all of them.
  for (size_t i = 0; i < names.size(); ++i) {
    if (done[i]) continue;
    const std::string name = names[i].empty() ? std::string("_") : names[i];
    const std::string as = read(name);
    std::string number;
    for (int n = 2; taken.count(as + number) != 0; ++n) number = "_" + std::to_string(n);
    taken.insert(as + number);
    result[i] = name + number;
  }
  return result;
}

std::string FastStringReplace(const std::string& text, const std::string& oldPattern, const std::string& newPattern,
                              unsigned flags) {
  if (text.empty()) return "";
  if (oldPattern.empty()) return text;
  bool ignoreCase = (flags & frIgnoreCase) != 0 && AnsiUpperCase(oldPattern) != AnsiLowerCase(oldPattern);
  // The upper-case forms keep every character's byte length, so positions carry over.
  std::string hay = ignoreCase ? AnsiUpperCase(text) : std::string();
  std::string needle = ignoreCase ? AnsiUpperCase(oldPattern) : std::string();
  const std::string& h = ignoreCase && hay.size() == text.size() ? hay : text;
  const std::string& n = ignoreCase && hay.size() == text.size() ? needle : oldPattern;
  std::vector<std::size_t> positions;
  positions.reserve(32);
  for (auto at = h.find(n); at != std::string::npos; at = h.find(n, at + n.size())) {
    positions.push_back(at);
    if (!(flags & frReplaceAll)) break;
  }
  if (positions.empty()) return text;
  std::string r;
  r.reserve(text.size() + positions.size() * newPattern.size());
  std::size_t from = 0;
  for (auto at : positions) {
    r.append(text, from, at - from);
    r += newPattern;
    from = at + oldPattern.size();
  }
  r.append(text, from, std::string::npos);
  return r;
}

bool IsHexLetterString(const std::string& text) {
  if (text.empty()) return false;
  bool letter = false;
  for (char c : text) {
    if (c >= 'A' && c <= 'F')
      letter = true;
    else if (!(c >= '0' && c <= '9'))
      return false;
  }
  return letter;
}
