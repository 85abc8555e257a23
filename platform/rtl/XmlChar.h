#pragma once
// What markup writers (XML, HTML) need to know of characters: which ones an
// XML 1.0 document may hold, and a table of the bytes a writer copies as they
// are, so that it passes over runs of them at one look-up a byte.

// The characters of XML 1.0's Char production: TAB, LF, CR and from U+0020
// on, less the surrogates, U+FFFE and U+FFFF.
inline bool IsXmlChar(char32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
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
