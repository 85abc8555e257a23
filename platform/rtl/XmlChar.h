#pragma once
// What markup writers (XML, HTML) need to know of characters: which ones an
// XML 1.0 document may hold, and a table of the bytes a writer copies as they
// are, so that it passes over runs of them at one look-up a byte.
#include <cstddef>

#include "platform/rtl/Utf.h"

// The characters of XML 1.0's Char production: TAB, LF, CR and from U+0020
// on, less the surrogates, U+FFFE and U+FFFF.
inline bool IsXmlChar(char32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Whether an XML document may hold the character that starts at s (n bytes
// left), with in `len` the bytes it takes: a control character, U+FFFE,
// U+FFFF or a byte that starts no UTF-8 character (one byte) may not stand.
inline bool XmlCharAt(const unsigned char* s, std::size_t n, std::size_t& len) {
  if (*s < 0x80) {
    len = 1;
    return IsXmlChar(*s);
  }
  char32_t cp;
  len = DecodeUtf8(s, n, cp);
  if (len == 0) {
    len = 1;
    return false;
  }
  return IsXmlChar(cp);
}

// Printable ASCII less the bytes of `notPlain`, plus the bytes of `alsoPlain`
// (control characters such as TAB and LF).
struct TPlainBytes {
  bool Plain[256] = {};
  constexpr TPlainBytes(const char* notPlain, const char* alsoPlain) {
    for (int c = 0x20; c < 0x80; ++c) Plain[c] = true;
    for (const char* p = notPlain; *p; ++p) Plain[static_cast<unsigned char>(*p)] = false;
    for (const char* p = alsoPlain; *p; ++p) Plain[static_cast<unsigned char>(*p)] = true;
  }
  constexpr bool operator[](unsigned char c) const { return Plain[c]; }
};
