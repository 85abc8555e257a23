/*
 * Converts text between UTF-8, UTF-16 (as code units or as bytes in either order), Windows-1252
 * and Latin-1, and finds the encoding of raw bytes. Every decode goes through DecodeUtf8, which
 * accepts only shortest-form sequences of Unicode scalar values. NextCodePoint turns each rejected
 * byte into U+FFFD and steps one byte, so the lenient conversions always move forward and keep
 * their place. Detection looks for a byte order mark, then for valid UTF-8 (skipping all-ASCII
 * 32-byte blocks quickly), and otherwise falls back to Windows-1252. EncodeTextBytes writes the
 * same kinds back.
 */
#include "platform/rtl/Utf.h"
#include "platform/rtl/WellFormedUtf8.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 0x80..0x9F; 0 = undefined (mapped to the C1 control of the same value).
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::size_t DecodeUtf8(const unsigned char* s, std::size_t n, char32_t& cp) {
  if (n == 0) return 0;
  const unsigned char b0 = s[0];
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len;
  char32_t min;
  // The lead byte's high bits give the length, and its low bits seed the code point. A
  // continuation byte or 0xF8 and above as a lead returns 0.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the input is rejected, not read past.
  if (len > n) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // min rejects overlong forms (C0 80 decodes to 0 < 0x80). Values above 0x10FFFF and UTF-16
  // surrogates are rejected too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool DecodeStrict(std::string_view s, std::size_t& pos, char32_t& cp) {
  // On failure len is 0, so pos stays on the bad byte for the caller to handle.
  const std::size_t len = DecodeUtf8(reinterpret_cast<const unsigned char*>(s.data()) + pos, s.size() - pos, cp);
  pos += len;
  return len != 0;
}

char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  char32_t cp;
  if (DecodeStrict(text, pos, cp)) return cp;
  ++pos;
  return kReplacement;
}

// Anything that is no scalar value is written as U+FFFD. For example, 0xE9 becomes the two bytes
// C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Past runs of ASCII, 32 bytes at a time.
static void SkipAsciiRuns(std::string_view text, std::size_t& pos) {
  while (pos + 32 <= text.size()) {
    std::uint64_t w[4];
    // memcpy reads the 32 bytes without any alignment need. One high bit anywhere in them ends the
    // fast skip, and the caller then walks that block byte by byte.
    std::memcpy(w, text.data() + pos, 32);
    if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) break;
    pos += 32;
  }
}

bool IsValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  char32_t cp;
  while (pos < text.size()) {
    SkipAsciiRuns(text, pos);
    if (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    if (pos < text.size() && !DecodeStrict(text, pos, cp)) return false;
  }
  return true;
}

// Copies valid stretches in bulk and puts one standIn per rejected byte. For example, "a\xC3("
// gives "a", standIn, "(" and returns 1, because "(" is no continuation byte.
std::size_t AppendWellFormedUtf8(std::string& out, std::string_view text, char standIn) {
  std::size_t replaced = 0;
  std::size_t start = 0;
  std::size_t pos = 0;
  char32_t cp;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
    } else if (!DecodeStrict(text, pos, cp)) {
      out.append(text, start, pos - start);
      out += standIn;
      ++replaced;
      start = ++pos;
    }
  }
  out.append(text, start, text.size() - start);
  return replaced;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = NextCodePoint(text, pos);
    // Splits into a surrogate pair. U+1F600 leaves 0xF600, which gives 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Only a high surrogate followed by a low one forms a pair. Any lone surrogate becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::size_t Utf16Length(std::string_view text) {
  std::size_t n = 0, pos = 0;
  while (pos < text.size()) n += NextCodePoint(text, pos) >= 0x10000 ? 2 : 1;
  return n;
}

std::size_t Utf8CharCount(std::string_view text) {
  std::size_t n = 0, pos = 0;
  while (pos < text.size()) {
    NextCodePoint(text, pos);
    ++n;
  }
  return n;
}

std::string Utf16Left(std::string_view text, std::size_t maxUnits) {
  std::size_t units = 0, pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos;
    // Measures the next code point on a copy of pos, so a pair that would go past maxUnits is left
    // out whole rather than split. An invalid byte counts as one unit.
    std::size_t w = NextCodePoint(text, next) >= 0x10000 ? 2 : 1;
    if (units + w > maxUnits) break;
    units += w;
    pos = next;
  }
  return std::string(text.substr(0, pos));
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      // Zero entries fall back to the byte value itself, as the C1 control of that number.
      char16_t c = kCp1252High[b - 0x80];
      AppendUtf8(out, c ? c : b);
    } else {
      AppendUtf8(out, b);
    }
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = NextCodePoint(text, pos);
    // These code points are the same byte in Windows-1252. Others are searched for in the
    // 0x80..0x9F table, with zero entries counted as the byte value, and anything not found
    // (invalid input included, as U+FFFD) becomes '?'.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char found = '?';
    for (int i = 0; i < 32; ++i) {
      char32_t mapped = kCp1252High[i] ? kCp1252High[i] : static_cast<char32_t>(0x80 + i);
      if (mapped == cp) {
        found = static_cast<char>(0x80 + i);
        break;
      }
    }
    out += found;
  }
  return out;
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) AppendUtf8(out, static_cast<unsigned char>(ch));
  return out;
}

std::string Utf8ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t cp = NextCodePoint(text, pos);
    out += cp <= 0xFF ? static_cast<char>(cp) : '?';
  }
  return out;
}

namespace {
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // An odd last byte forms no unit and is dropped.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto a = static_cast<unsigned char>(bytes[i]);
    auto b = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  }
  return Utf16ToUtf8(units);
}
std::string Utf8ToUtf16Bytes(std::string_view text, bool bigEndian) {
  std::u16string units = Utf8ToUtf16(text);
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    if (bigEndian) {
      out += hi;
      out += lo;
    } else {
      out += lo;
      out += hi;
    }
  }
  return out;
}
}  // namespace

std::string Utf16LEBytesToUtf8(std::string_view bytes) { return Utf16BytesToUtf8(bytes, false); }
std::string Utf16BEBytesToUtf8(std::string_view bytes) { return Utf16BytesToUtf8(bytes, true); }
std::string Utf8ToUtf16LEBytes(std::string_view text) { return Utf8ToUtf16Bytes(text, false); }
std::string Utf8ToUtf16BEBytes(std::string_view text) { return Utf8ToUtf16Bytes(text, true); }

std::string DecodeTextBytes(std::string_view bytes, TTextEncodingKind* found) {
  auto set = [&](TTextEncodingKind k) {
    if (found) *found = k;
  };
  // Byte order marks are checked before UTF-8 validity because the UTF-8 mark is itself valid
  // UTF-8 and would otherwise stay in the text. Bytes that are not valid UTF-8 are read as
  // Windows-1252.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    set(TTextEncodingKind::Utf8Bom);
    return std::string(bytes.substr(3));
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    set(TTextEncodingKind::Utf16LE);
    return Utf16LEBytesToUtf8(bytes.substr(2));
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    set(TTextEncodingKind::Utf16BE);
    return Utf16BEBytesToUtf8(bytes.substr(2));
  }
  if (IsValidUtf8(bytes)) {
    set(TTextEncodingKind::Utf8);
    return std::string(bytes);
  }
  set(TTextEncodingKind::Ansi);
  return Cp1252ToUtf8(bytes);
}

std::size_t MixedUtf8Offset(std::string_view bytes) {
  // Finds bytes that mix encodings: the offset of the first rejected byte, given only once at
  // least one valid multibyte sequence has also been seen (in either order). Text that is all
  // ASCII, or all rejected, gives npos.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return std::string_view::npos;
  bool sequence = false;
  std::size_t first = std::string_view::npos;
  std::size_t pos = 0;
  char32_t cp;
  while (pos < bytes.size()) {
    SkipAsciiRuns(bytes, pos);
    if (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    if (pos >= bytes.size()) break;
    const std::size_t at = pos;
    if (DecodeStrict(bytes, pos, cp)) {
      sequence = true;
    } else {
      if (first == std::string_view::npos) first = at;
      // The failed decode did not move pos, so the scan goes on from the next byte.
      pos = at + 1;
    }
    if (sequence && first != std::string_view::npos) return first;
  }
  return std::string_view::npos;
}

void DecodeTextBytesInPlace(std::string& bytes, TTextEncodingKind* found) {
  const std::string_view b(bytes);
  // Valid UTF-8 without a mark is left as it is, with no copy. Any mark sends the bytes through
  // DecodeTextBytes so the mark is removed.
  const bool bom = b.starts_with("\xEF\xBB\xBF") || b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF");
  if (!bom && IsValidUtf8(b)) {
    if (found) *found = TTextEncodingKind::Utf8;
    return;
  }
  bytes = DecodeTextBytes(b, found);
}

std::string EncodeTextBytes(std::string_view text, TTextEncodingKind kind) {
  switch (kind) {
    case TTextEncodingKind::Utf8: return std::string(text);
    case TTextEncodingKind::Utf8Bom: return "\xEF\xBB\xBF" + std::string(text);
    case TTextEncodingKind::Utf16LE: return "\xFF\xFE" + Utf8ToUtf16LEBytes(text);
    case TTextEncodingKind::Utf16BE: return "\xFE\xFF" + Utf8ToUtf16BEBytes(text);
    case TTextEncodingKind::Ansi: return Utf8ToCp1252(text);
  }
  // Reached only for a value outside the listed kinds, which is returned as UTF-8.
  return std::string(text);
}
