#pragma once
// Text encodings. Text inside the system is UTF-8 in std::string; these helpers
// convert to and from UTF-16 and Windows-1252 ("ANSI") and count UTF-16 code
// units where a file format counts characters that way.
#include <cstddef>
#include <string>
#include <string_view>

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, <= U+10FFFF).
bool IsValidUtf8(std::string_view text);

// UTF-8 -> UTF-16. Malformed bytes become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// UTF-16 -> UTF-8. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Number of UTF-16 code units the UTF-8 text takes (a character outside the
// basic plane counts 2). Malformed bytes count 1 each.
std::size_t Utf16Length(std::string_view text);
// Number of code points in the UTF-8 text (malformed bytes count 1 each).
std::size_t Utf8CharCount(std::string_view text);

// The longest prefix of the UTF-8 text that is at most maxUnits UTF-16 code
// units long, never splitting a character.
std::string Utf16Left(std::string_view text, std::size_t maxUnits);

// Decodes one well-formed code point at text[pos] (no overlongs, surrogates or
// values past U+10FFFF) and advances pos past it; answers false and leaves pos
// unchanged when the bytes there are not well-formed UTF-8.
bool DecodeStrict(std::string_view text, std::size_t& pos, char32_t& cp);
// The same over raw bytes: the length (1 to 4) of the well-formed character
// that the n bytes at s start with, its code point in cp; 0 when they do not
// start with one (or n is 0).
std::size_t DecodeUtf8(const unsigned char* s, std::size_t n, char32_t& cp);
// Decodes one code point at text[pos]; advances pos. Malformed input yields
// U+FFFD and advances one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& pos);
// Appends the UTF-8 form of the code point.
void AppendUtf8(std::string& out, char32_t cp);

// Windows-1252 bytes -> UTF-8 (the five undefined bytes map to the C1 controls).
std::string Cp1252ToUtf8(std::string_view bytes);
// UTF-8 -> Windows-1252; a character that has no Windows-1252 byte becomes '?'.
std::string Utf8ToCp1252(std::string_view text);
// Latin-1 (ISO-8859-1) <-> UTF-8; characters above U+00FF become '?'.
std::string Latin1ToUtf8(std::string_view bytes);
std::string Utf8ToLatin1(std::string_view text);

// UTF-16 in bytes (little or big endian) <-> UTF-8. An odd trailing byte is ignored.
std::string Utf16LEBytesToUtf8(std::string_view bytes);
std::string Utf16BEBytesToUtf8(std::string_view bytes);
std::string Utf8ToUtf16LEBytes(std::string_view text);
std::string Utf8ToUtf16BEBytes(std::string_view text);

// Decodes the bytes of a text file into UTF-8: a UTF-8 BOM is dropped, a UTF-16
// LE/BE BOM selects UTF-16; without a BOM, valid UTF-8 stays as it is and
// anything else is read as Windows-1252.
enum class TTextEncodingKind { Utf8, Utf8Bom, Utf16LE, Utf16BE, Ansi };
// Bytes that hold both UTF-8 sequences of several bytes (a UTF-8 byte-order
// mark among them) and bytes that are no UTF-8, which no one encoding reads
// as written: the offset of the first byte that is no UTF-8. npos for bytes
// of one kind (valid UTF-8; or no sequence of several bytes, as text in
// Windows-1252 holds none) and for UTF-16 with its byte-order mark.
std::size_t MixedUtf8Offset(std::string_view bytes);
std::string DecodeTextBytes(std::string_view bytes, TTextEncodingKind* found = nullptr);
// DecodeTextBytes on the string itself: UTF-8 without a BOM (the common case)
// is kept where it is instead of copied.
void DecodeTextBytesInPlace(std::string& bytes, TTextEncodingKind* found = nullptr);
// Encodes UTF-8 text for a file in the given kind (BOM included where the kind has one).
std::string EncodeTextBytes(std::string_view text, TTextEncodingKind kind);
