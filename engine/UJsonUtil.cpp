#include "engine/UJsonUtil.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/rtl/Utf.h"

bool IsJsonObjectText(std::string_view text) { return !text.empty() && text.front() == '{' && text.back() == '}'; }

bool IsJsonArrayText(std::string_view text) { return !text.empty() && text.front() == '[' && text.back() == ']'; }

namespace {

class TJsonChecker {
public:
  // strict: the further rules of IsEmbeddableJsonText.
  TJsonChecker(std::string_view text, bool strict) : s(text), FStrict(strict) {}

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
  static constexpr int kMaxStrictDepth = 250;

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  // A number without fraction or exponent whose magnitude is more than
  // 2^53 (9007199254740992), the largest up to which a double holds every
  // integer.
  static bool IntegerBeyondDouble(std::string_view number) {
    if (number.find_first_of(".eE") != std::string_view::npos) return false;
    if (!number.empty() && number.front() == '-') number.remove_prefix(1);
    constexpr std::string_view kLimit = "9007199254740992";
    return number.size() > kLimit.size() || (number.size() == kLimit.size() && number > kLimit);
  }
  static int HexValue(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void Blank() {
    while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p;
  }

  bool Literal(std::string_view word) {
    if (s.substr(p, word.size()) != word) return false;
    p += word.size();
    return true;
  }

  // The four hexadecimal digits at p (after "\u"), or -1.
  int Hex4() const {
    if (s.size() - p < 4) return -1;
    int v = 0;
    for (size_t k = 0; k < 4; ++k) {
      const int h = HexValue(s[p + k]);
      if (h < 0) return -1;
      v = v * 16 + h;
    }
    return v;
  }

  // A string at p; its characters as they read go to text when it is given
  // (a member name, compared with the others of its object).
  bool String(std::string* text) {
    ++p;  // opening quote
    while (p < s.size()) {
      const unsigned char c = static_cast<unsigned char>(s[p]);
      if (c == '"') {
        ++p;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80 && FStrict) {
        char32_t cp;
        const size_t len = DecodeUtf8(reinterpret_cast<const unsigned char*>(s.data()) + p, s.size() - p, cp);
        if (len == 0) return false;
        if (text) text->append(s.substr(p, len));
        p += len;
        continue;
      }
      if (c != '\\') {
        if (text) *text += static_cast<char>(c);
        ++p;
        continue;
      }
      ++p;
      if (p >= s.size()) return false;
      const char e = s[p++];
      if (e == 'u') {
        int unit = Hex4();
        if (unit < 0) return false;
        p += 4;
        char32_t cp = static_cast<char32_t>(unit);
        if (FStrict && unit >= 0xD800 && unit <= 0xDFFF) {
          // A surrogate stands only as the first of a pair, with its second.
          if (unit >= 0xDC00 || s.substr(p, 2) != "\\u") return false;
          p += 2;
          const int low = Hex4();
          if (low < 0xDC00 || low > 0xDFFF) return false;
          p += 4;
          cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        }
        if (text) AppendUtf8(*text, cp);
        continue;
      }
      static constexpr std::string_view kEscapes = "\"\\/bfnrt", kMeans = "\"\\/\b\f\n\r\t";
      const size_t at = kEscapes.find(e);
      if (at == std::string_view::npos) return false;
      if (text) *text += kMeans[at];
    }
    return false;
  }

  bool Number() {
    const size_t len = NumberLength(s, p);
    if (len == 0) return false;
    if (FStrict) {
      // What a double reader takes back: neither infinity nor 0 for a
      // number that is neither.
      double value = 0;
      const auto [end, ec] = std::from_chars(s.data() + p, s.data() + p + len, value);
      if (ec != std::errc() || end != s.data() + p + len) return false;
      // Nor an integer past 2^53, which such a reader (jq, JavaScript) takes
      // as a neighbour or writes back with other digits.
      if (IntegerBeyondDouble(s.substr(p, len))) return false;
    }
    p += len;
    return true;
  }

  bool Value(int depth) {
    if (depth >= (FStrict ? kMaxStrictDepth : 513) || p >= s.size()) return false;
    char c = s[p];
    if (c == '"') return String(nullptr);
    if (c == '{') {
      ++p;
      Blank();
      if (p < s.size() && s[p] == '}') {
        ++p;
        return true;
      }
      std::vector<std::string> names;
      for (;;) {
        Blank();
        if (p >= s.size() || s[p] != '"') return false;
        if (FStrict) names.emplace_back();
        if (!String(FStrict ? &names.back() : nullptr)) return false;
        Blank();
        if (p >= s.size() || s[p] != ':') return false;
        ++p;
        Blank();
        if (!Value(depth + 1)) return false;
        Blank();
        if (p >= s.size()) return false;
        if (s[p] == '}') {
          ++p;
          // A reader keeps one member of a name: a second one would be lost.
          std::sort(names.begin(), names.end());
          return std::adjacent_find(names.begin(), names.end()) == names.end();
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
    return Number();
  }

  std::string_view s;
  size_t p = 0;
  bool FStrict;
};

}  // namespace

bool IsValidJsonText(std::string_view text) { return TJsonChecker(text, false).Check(); }

bool IsEmbeddableJsonText(std::string_view text) { return TJsonChecker(text, true).Check(); }

bool IsJsonNumberText(std::string_view text) {
  return !text.empty() && TJsonChecker::NumberLength(text, 0) == text.size();
}
