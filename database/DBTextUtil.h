#pragma once
// Small text operations used by the database units only (ASCII letter case,
// blank trimming, plain replacement). Internal to this folder.
#include <string>
#include <string_view>

namespace dbtext {

inline std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

inline std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

// Removes blanks and control characters at both ends.
inline std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

inline bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

inline bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

inline bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

inline bool SameText(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

inline std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string r;
  size_t last = 0;
  for (size_t p = s.find(from); p != std::string_view::npos; p = s.find(from, last)) {
    r.append(s.substr(last, p - last));
    r.append(to);
    last = p + from.size();
  }
  r.append(s.substr(last));
  return r;
}

inline std::string ReplaceFirst(std::string_view s, std::string_view from, std::string_view to) {
  size_t p = from.empty() ? std::string_view::npos : s.find(from);
  if (p == std::string_view::npos) return std::string(s);
  std::string r(s.substr(0, p));
  r.append(to);
  r.append(s.substr(p + from.size()));
  return r;
}

// The text after / before the first occurrence of the marker; empty when absent.
inline std::string After(std::string_view s, std::string_view marker) {
  size_t p = s.find(marker);
  return p == std::string_view::npos ? std::string() : std::string(s.substr(p + marker.size()));
}

inline std::string Before(std::string_view s, std::string_view marker) {
  size_t p = s.find(marker);
  return p == std::string_view::npos ? std::string() : std::string(s.substr(0, p));
}

inline std::string Right(std::string_view s, size_t n) {
  return std::string(n >= s.size() ? s : s.substr(s.size() - n));
}

inline std::string DropRight(std::string_view s, size_t n) {
  return std::string(n >= s.size() ? std::string_view() : s.substr(0, s.size() - n));
}

// The standard dequoting: a text that begins and ends with the quote loses
// both, and doubled quotes inside become single.
inline std::string Dequote(std::string_view s, char quote) {
  if (s.size() < 2 || s.front() != quote || s.back() != quote) return std::string(s);
  std::string r;
  std::string_view inner = s.substr(1, s.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    r += inner[i];
    if (inner[i] == quote && i + 1 < inner.size() && inner[i + 1] == quote) ++i;
  }
  return r;
}

}  // namespace dbtext
