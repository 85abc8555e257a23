#include "engine/UJsonUtil.h"

#include <cstddef>

bool IsJsonObjectText(std::string_view text) { return !text.empty() && text.front() == '{' && text.back() == '}'; }

bool IsJsonArrayText(std::string_view text) { return !text.empty() && text.front() == '[' && text.back() == ']'; }

namespace {

class TJsonChecker {
public:
  explicit TJsonChecker(std::string_view text) : s(text) {}

  bool Check() {
    Blank();
    if (!Value(0)) return false;
    Blank();
    return p == s.size();
  }

  // Length of the number at p, or 0.
  static size_t NumberLength(std::string_view s, size_t p) {
    size_t start = p;
    if (p < s.size() && s[p] == '-') ++p;
    if (p >= s.size()) return 0;
    if (s[p] == '0') {
      ++p;
    } else if (s[p] >= '1' && s[p] <= '9') {
      while (p < s.size() && IsDigit(s[p])) ++p;
    } else {
      return 0;
    }
    if (p < s.size() && s[p] == '.') {
      ++p;
      if (p >= s.size() || !IsDigit(s[p])) return 0;
      while (p < s.size() && IsDigit(s[p])) ++p;
    }
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
      ++p;
      if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
      if (p >= s.size() || !IsDigit(s[p])) return 0;
      while (p < s.size() && IsDigit(s[p])) ++p;
    }
    return p - start;
  }

private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

  void Blank() {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p;
  }

  bool Literal(std::string_view word) {
    if (s.substr(p, word.size()) != word) return false;
    p += word.size();
    return true;
  }

  bool String() {
    ++p;  // opening quote
    while (p < s.size()) {
      unsigned char c = static_cast<unsigned char>(s[p]);
      if (c == '"') {
        ++p;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++p;
        if (p >= s.size()) return false;
        char e = s[p];
        if (e == 'u') {
          for (int k = 1; k <= 4; ++k)
            if (p + k >= s.size() || !IsHex(s[p + k])) return false;
          p += 5;
          continue;
        }
        if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't') return false;
      }
      ++p;
    }
    return false;
  }

  bool Value(int depth) {
    if (depth > 512 || p >= s.size()) return false;
    char c = s[p];
    if (c == '"') return String();
    if (c == '{') {
      ++p;
      Blank();
      if (p < s.size() && s[p] == '}') {
        ++p;
        return true;
      }
      for (;;) {
        Blank();
        if (p >= s.size() || s[p] != '"' || !String()) return false;
        Blank();
        if (p >= s.size() || s[p] != ':') return false;
        ++p;
        Blank();
        if (!Value(depth + 1)) return false;
        Blank();
        if (p >= s.size()) return false;
        if (s[p] == '}') {
          ++p;
          return true;
        }
        if (s[p] != ',') return false;
        ++p;
      }
    }
    if (c == '[') {
      ++p;
      Blank();
      if (p < s.size() && s[p] == ']') {
        ++p;
        return true;
      }
      for (;;) {
        Blank();
        if (!Value(depth + 1)) return false;
        Blank();
        if (p >= s.size()) return false;
        if (s[p] == ']') {
          ++p;
          return true;
        }
        if (s[p] != ',') return false;
        ++p;
      }
    }
    if (c == 't') return Literal("true");
    if (c == 'f') return Literal("false");
    if (c == 'n') return Literal("null");
    size_t len = NumberLength(s, p);
    p += len;
    return len != 0;
  }

  std::string_view s;
  size_t p = 0;
};

}  // namespace

bool IsValidJsonText(std::string_view text) { return TJsonChecker(text).Check(); }

bool IsJsonNumberText(std::string_view text) {
  return !text.empty() && TJsonChecker::NumberLength(text, 0) == text.size();
}
