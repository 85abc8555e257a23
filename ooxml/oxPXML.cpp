/*
 * Tokenizes a UTF-8 XML stream in place. Parse sizes a buffer, skips a UTF-8 byte order mark,
 * finds each "<" and asks Token to scan one piece of markup together with the character data after
 * it. Token returns NeedMore whenever that piece or its text is not wholly in the buffer. Parse
 * then calls Refill, which shifts the unread bytes to the buffer start and reads more, and Token
 * rescans from there, so no hook runs until a whole token is present. ScanTag and ScanText record
 * only offsets and raw pointers into the buffer, and all of them go stale at the next Refill and
 * when Parse returns.
 */
#include "ooxml/oxPXML.h"

#include <algorithm>
#include <cstring>

#include "ooxml/XLSPackageZIP.h"
#include "ooxml/oxPXMLUtils.h"
#include "platform/rtl/Classes.h"

namespace {

// Upper bound for the starting buffer (131072 bytes); Parse clamps the part's remaining size into
// the range 4096 to this value.
constexpr std::size_t kInitialBuffer = 1u << 17;
constexpr char kCData[] = "<![CDATA[";
// Byte length of kCData, used both for prefix comparison and to skip past the opener.
constexpr std::size_t kCDataLen = 9;
constexpr char kDoctype[] = "<!DOCTYPE";
constexpr std::size_t kDoctypeLen = 9;

// Only the four XML white space characters; no other control byte counts as a blank.
inline bool IsWs(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Position of needle in [from, end) of b, or npos.
std::size_t Find(const char* b, std::size_t from, std::size_t end, std::string_view needle) {
  // Also guards the unsigned subtraction: a start at or past end, or a range shorter than the
  // needle, yields npos instead of wrapping.
  if (from >= end || end - from < needle.size()) return std::string_view::npos;
  std::string_view hay(b + from, end - from);
  std::size_t p = hay.find(needle);
  return p == std::string_view::npos ? p : from + p;
}

void AppendUtf8(std::uint32_t cp, std::string& out) {
  // Code points that UTF-8 may not carry (zero, above U+10FFFF, surrogates) become U+FFFD, so
  // "&#0;" yields a three-byte replacement character.
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  // One to four bytes by range; for example cp 0xE9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// ASCII only: a reference whose name starts with a byte of 0x80 or above is not recognised, and
// its '&' is kept literally.
inline bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
inline bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Decodes the reference starting at raw[i] == '&'. Returns the index after it, or
// i when it is no well-formed reference (the '&' then stands for itself).
std::size_t DecodeReference(std::string_view raw, std::size_t i, std::string& out) {
  const std::size_t n = raw.size();
  std::size_t j = i + 1;
  // Numeric reference: decimal, or hexadecimal after a lowercase 'x' only ("&#X41;" is left as
  // written).
  if (j < n && raw[j] == '#') {
    ++j;
    int base = 10;
    if (j < n && raw[j] == 'x') {
      base = 16;
      ++j;
    }
    std::uint32_t cp = 0;
    std::size_t digits = 0;
    for (; j < n; ++j, ++digits) {
      const char c = raw[j];
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        break;
      // Accumulation stops once the value passes U+10FFFF, so long digit runs cannot wrap back
      // into range; such a value stays too large and becomes U+FFFD.
      if (cp <= 0x10FFFF) cp = cp * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    // Without digits or a closing ';' the reference is malformed; returning i makes the caller
    // emit the '&' and copy the rest as plain text.
    if (digits == 0 || j >= n || raw[j] != ';') return i;
    AppendUtf8(cp, out);
    return j + 1;
  }
  // A named reference needs a name start right after '&'; "& x" or "&1;" is left literally.
  if (j >= n || !IsNameStart(raw[j])) return i;
  const std::size_t nameAt = j;
  while (j < n && IsNameChar(raw[j])) ++j;
  if (j >= n || raw[j] != ';') return i;
  const std::string_view name = raw.substr(nameAt, j - nameAt);
  if (name == "lt")
    out.push_back('<');
  else if (name == "gt")
    out.push_back('>');
  else if (name == "amp")
    out.push_back('&');
  else if (name == "apos")
    out.push_back('\'');
  else if (name == "quot")
    out.push_back('"');
  // any other entity is unknown here and dropped
  return j + 1;
}

// Attr chooses attribute-value normalisation (CR, LF and tab become blanks, no CDATA); otherwise
// element-text rules apply (CR LF and lone CR become LF, CDATA sections are unwrapped).
template <bool Attr>
void Decode(std::string_view raw, std::string& out) {
  out.clear();
  const std::size_t n = raw.size();
  std::size_t i = 0;
  // Fast path: nothing to decode.
  for (; i < n; ++i) {
    const char c = raw[i];
    // '<' must also stop the fast path, because in text it may open a CDATA section; in attribute
    // mode the main loop just copies it.
    if (c == '&' || c == '\r' || c == '<' || (Attr && (c == '\n' || c == '\t'))) break;
  }
  if (i == n) {
    out.assign(raw);
    return;
  }
  out.reserve(n);
  // The prefix up to the first special byte needs no decoding and is copied in one piece.
  out.append(raw.data(), i);
  while (i < n) {
    const char c = raw[i];
    if (c == '&') {
      const std::size_t after = DecodeReference(raw, i, out);
      if (after == i) {
        out.push_back('&');
        ++i;
      } else {
        i = after;
      }
    } else if (c == '\r') {
      // A CR LF pair is consumed as one line end: "a\r\nb" gives "a\nb" as text and "a b" as an
      // attribute.
      out.push_back(Attr ? ' ' : '\n');
      i += (i + 1 < n && raw[i + 1] == '\n') ? 2 : 1;
    } else if (Attr && (c == '\n' || c == '\t')) {
      out.push_back(' ');
      ++i;
    } else if (!Attr && c == '<' && raw.substr(i, kCDataLen) == kCData) {
      std::size_t close = raw.find("]]>", i + kCDataLen);
      // An unterminated section runs to the end of raw.
      if (close == std::string_view::npos) close = n;
      // The section's content is taken verbatim, with no reference decoding, apart from line-end
      // normalisation.
      for (std::size_t k = i + kCDataLen; k < close; ++k) {
        if (raw[k] == '\r') {
          out.push_back('\n');
          if (k + 1 < close && raw[k + 1] == '\n') ++k;
        } else {
          out.push_back(raw[k]);
        }
      }
      i = close == n ? n : close + 3;
    } else {
      out.push_back(c);
      ++i;
    }
  }
}

}  // namespace

void XmlDecodeText(std::string_view raw, std::string& out) { Decode<false>(raw, out); }
void XmlDecodeAttribute(std::string_view raw, std::string& out) { Decode<true>(raw, out); }

// ---- TOxXMLAttributeList -------------------------------------------------------

const TOxXMLAttributeList::Entry& TOxXMLAttributeList::Item(int index) const {
  // Checks against FCount, not FItems.size(): entries beyond FCount are spare slots left over from
  // earlier tags.
  if (index < 0 || static_cast<std::size_t>(index) >= FCount)
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<std::size_t>(index)];
}

// Hashes the raw name bytes with the same byte functions as GetTagHash, so attribute and tag names
// hash alike.
std::uint32_t TOxXMLAttributeList::GetHashA(int index) const {
  const Entry& e = Item(index);
  return OxHashABytes(e.rawName, e.rawNameLen);
}

std::uint32_t TOxXMLAttributeList::GetHashB(int index) const {
  const Entry& e = Item(index);
  return OxHashBBytes(e.rawName, e.rawNameLen);
}

// A view into the reader's buffer, usable only while the reporting hook runs.
std::string_view TOxXMLAttributeList::GetRawValue(int index) const {
  const Entry& e = Item(index);
  return std::string_view(e.rawValue, e.rawValueLen);
}

// Always rebuilt with double quotes, even when the tag used single quotes or, in plain mode, no
// quotes.
std::string TOxXMLAttributeList::GetRawText(int index) const {
  const Entry& e = Item(index);
  std::string s(e.rawName, e.rawNameLen);
  s += "=\"";
  s.append(e.rawValue, e.rawValueLen);
  s += '"';
  return s;
}

// Linear search over the current tag's attributes, returning the first exact match of the name as
// written.
const std::string* TOxXMLAttributeList::Find(std::string_view name) const {
  for (std::size_t i = 0; i < FCount; ++i)
    if (FItems[i].name == name) return &FItems[i].value;
  return nullptr;
}

// ---- TOxReadXML ----------------------------------------------------------------

TOxReadXML::TOxReadXML() = default;
TOxReadXML::~TOxReadXML() = default;

// Parse never resets FStop itself, so after a hook called StopParse a later load reports nothing
// until Clear runs.
void TOxReadXML::Clear() { FStop = false; }

void TOxReadXML::LoadFromStream(TStream& stream) { Parse(stream, false); }

void TOxReadXML::LoadFromStreamPlain(TStream& stream) { Parse(stream, true); }

// FNameAt is an offset into FBuf, so the view is valid only until the next Refill moves the data.
std::string_view TOxReadXML::QName() const { return std::string_view(FBuf.data() + FNameAt, FNameLen); }

std::string_view TOxReadXML::LocalName() const { return std::string_view(FBuf.data() + FLocalAt, FLocalLen); }

std::string_view TOxReadXML::Prefix() const {
  // The prefix is everything before the last colon: for "x:row" it is the single byte "x".
  return FHasPrefix ? std::string_view(FBuf.data() + FNameAt, FLocalAt - 1 - FNameAt) : std::string_view();
}

std::uint32_t TOxReadXML::GetTagHash() const { return OxHashABytes(FBuf.data() + FNameAt, FNameLen); }

std::uint32_t TOxReadXML::GetTagHashB() const { return OxHashBBytes(FBuf.data() + FNameAt, FNameLen); }

const std::string& TOxReadXML::GetElementText() {
  // Decoded at most once per token; setText clears FTextDecoded for each new token, and FText
  // caches the result.
  if (!FTextDecoded) {
    if (FHasText)
      XmlDecodeText(std::string_view(FBuf.data() + FTextAt, FTextLen), FText);
    else
      FText.clear();
    FTextDecoded = true;
  }
  return FText;
}

std::string TOxReadXML::GetCommentText() const { return std::string(FBuf.data() + FCommentAt, FCommentLen); }

void TOxReadXML::ProcessingInstruction() {
  // Only an unprefixed "<?xml ...?>" is checked; other processing instructions, and declarations
  // without an encoding, pass without a check.
  if (FHasPrefix || LocalName() != "xml") return;
  for (int i = 0; i < FAttributes.Count(); ++i) {
    if (FAttributes.GetAttributes(i) != "encoding") continue;
    const std::string& enc = FAttributes.GetValues(i);
    std::string lower = enc;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (lower != "utf-8") throw Exception("Unsupported encoding of xml: \"" + enc + "\". Must be utf-8");
    return;
  }
}

// Splits at the last colon: "a:b:c" gives prefix "a:b" and local name "c"; without a colon the
// local name is the whole name.
void TOxReadXML::SetName(std::size_t at, std::size_t len) {
  FNameAt = at;
  FNameLen = len;
  const char* b = FBuf.data();
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = len; i > 0; --i)
    if (b[at + i - 1] == ':') {
      colon = at + i - 1;
      break;
    }
  FHasPrefix = colon != std::string_view::npos;
  FLocalAt = FHasPrefix ? colon + 1 : at;
  FLocalLen = at + len - FLocalAt;
}

// Moving the unread bytes from pos to the start invalidates every recorded offset and raw
// attribute pointer; callers therefore rescan the current token from the updated pos.
bool TOxReadXML::Refill(std::size_t& pos) {
  if (FEof) return false;
  if (pos > 0) {
    std::memmove(FBuf.data(), FBuf.data() + pos, FEnd - pos);
    FEnd -= pos;
    pos = 0;
  }
  // Keep at least half the buffer free for the next read, so that a token that
  // does not fit makes the buffer grow geometrically.
  if (FBuf.size() - FEnd < FBuf.size() / 2) FBuf.resize(FBuf.size() * 2);
  const std::int64_t n = FStream->Read(FBuf.data() + FEnd, static_cast<std::int64_t>(FBuf.size() - FEnd));
  if (n <= 0) {
    FEof = true;
    return false;
  }
  FEnd += static_cast<std::size_t>(n);
  return true;
}

// Finds where the character data after a token ends, stepping over whole CDATA sections because
// they may contain '<'. Text with no following '<' is complete only once FEof is set.
bool TOxReadXML::ScanText(std::size_t pos, std::size_t& textEnd) {
  const char* b = FBuf.data();
  std::size_t i = pos;
  for (;;) {
    const void* hit = i < FEnd ? std::memchr(b + i, '<', FEnd - i) : nullptr;
    if (!hit) {
      if (!FEof) return false;
      textEnd = FEnd;
      return true;
    }
    const std::size_t r = static_cast<std::size_t>(static_cast<const char*>(hit) - b);
    const std::size_t avail = FEnd - r;
    // Fewer than nine bytes after '<' may be the start of "<![CDATA[", so a matching fragment
    // waits for more input before the text is ended there.
    if (avail < kCDataLen) {
      // Could still be the start of a CDATA section.
      if (!FEof && std::memcmp(b + r, kCData, avail) == 0) return false;
      textEnd = r;
      return true;
    }
    if (std::memcmp(b + r, kCData, kCDataLen) != 0) {
      textEnd = r;
      return true;
    }
    const std::size_t close = Find(b, r + kCDataLen, FEnd, "]]>");
    // An unclosed CDATA section always asks for more; at end of file this makes Parse raise its
    // end-of-file error.
    if (close == std::string_view::npos) return false;
    i = close + 3;
  }
}

// Scans the tag at pos ("<name ...>", "</name>" or "<?name ...?>") up to its end
// and records the name and the raw attributes. after := the index past the tag.
bool TOxReadXML::ScanTag(std::size_t pos, bool endTag, bool pi, std::size_t& after) {
  const char* b = FBuf.data();
  std::size_t limit = FEnd;  // where the attributes stop
  bool limitIsEnd = false;   // reaching limit ends the tag (else: need more)
  // A processing instruction's end is located first, so attribute scanning stops at "?>", and
  // reaching that limit ends the tag instead of asking for more data.
  if (pi) {
    const std::size_t close = Find(b, pos + 2, FEnd, "?>");
    if (close == std::string_view::npos) return false;
    limit = close;
    limitIsEnd = true;
    after = close + 2;
  }
  // Skips "<", or the two bytes of "</" or "<?".
  std::size_t i = pos + ((endTag || pi) ? 2 : 1);
  while (i < limit && IsWs(b[i])) ++i;
  const std::size_t nameAt = i;
  while (i < limit && !IsWs(b[i]) && b[i] != '>' && b[i] != '/' && !(pi && b[i] == '?')) ++i;
  // A name that reaches the end of the loaded data might continue in the next block.
  if (i >= limit && !limitIsEnd) return false;
  SetName(nameAt, i - nameAt);
  FEmptyTag = false;
  // Resets the count only; the Entry slots and the capacity of their strings are reused.
  FAttributes.FCount = 0;
  if (endTag) {
    // For an end tag, anything between the name and '>' is ignored.
    const void* gt = std::memchr(b + i, '>', FEnd - i);
    if (!gt) return false;
    after = static_cast<std::size_t>(static_cast<const char*>(gt) - b) + 1;
    return true;
  }
  for (;;) {
    while (i < limit && IsWs(b[i])) ++i;
    if (i >= limit) {
      if (limitIsEnd) return true;
      return false;
    }
    const char c = b[i];
    if (c == '>') {
      after = i + 1;
      return true;
    }
    if (c == '/') {
      if (i + 1 >= limit) {
        if (limitIsEnd) return true;
        return false;
      }
      if (b[i + 1] == '>') {
        FEmptyTag = true;
        after = i + 2;
        return true;
      }
      ++i;  // a stray slash
      continue;
    }
    // attribute name
    const std::size_t attrAt = i;
    while (i < limit && !IsWs(b[i]) && b[i] != '=' && b[i] != '>' && b[i] != '/') ++i;
    const std::size_t attrLen = i - attrAt;
    std::size_t j = i;
    while (j < limit && IsWs(b[j])) ++j;
    if (j >= limit) {
      if (limitIsEnd) return true;
      return false;
    }
    if (b[j] != '=') {
      if (attrLen == 0) ++j;  // keep moving on malformed markup
      i = j;                  // a name without value is not recorded
      continue;
    }
    ++j;
    while (j < limit && IsWs(b[j])) ++j;
    if (j >= limit) {
      if (limitIsEnd) return true;
      return false;
    }
    std::size_t valueAt, valueLen;
    if (b[j] == '"' || b[j] == '\'') {
      // The value runs to the matching quote of the same kind, so a '>' inside quotes does not end
      // the tag.
      const void* q = std::memchr(b + j + 1, b[j], limit - j - 1);
      if (!q) {
        if (limitIsEnd) return true;
        return false;
      }
      valueAt = j + 1;
      valueLen = static_cast<std::size_t>(static_cast<const char*>(q) - b) - valueAt;
      i = valueAt + valueLen + 1;
    } else if (FPlain) {
      valueAt = j;
      while (j < limit && !IsWs(b[j]) && b[j] != '>') ++j;
      if (j >= limit && !limitIsEnd) return false;
      // In "a=b/>" the value stops before '/', giving "b", and the slash is left for the
      // empty-element check.
      if (j > valueAt && b[j - 1] == '/' && j < limit && b[j] == '>') --j;  // a=b/>
      valueLen = j - valueAt;
      i = j;
    } else {
      // Strict mode: the loop resumes at the unquoted value, which is then read as a name without
      // '=' and dropped.
      i = j;  // unquoted value: not recorded
      continue;
    }
    // Grows by 255 slots at a time.
    if (FAttributes.FCount == FAttributes.FItems.size()) FAttributes.FItems.resize(FAttributes.FItems.size() + 255);
    auto& e = FAttributes.FItems[FAttributes.FCount++];
    e.rawName = b + attrAt;
    e.rawNameLen = attrLen;
    e.rawValue = b + valueAt;
    e.rawValueLen = valueLen;
  }
}

// Runs only after ScanTag and ScanText have both succeeded, so no Refill can move the raw ranges
// while they are decoded.
void TOxReadXML::DecodeAttributes() {
  for (std::size_t k = 0; k < FAttributes.FCount; ++k) {
    auto& e = FAttributes.FItems[k];
    e.name.assign(e.rawName, e.rawNameLen);
    XmlDecodeAttribute(std::string_view(e.rawValue, e.rawValueLen), e.value);
  }
}

// Nothing is reported before every byte of the token and of its trailing text has been scanned, so
// a NeedMore followed by a rescan never calls a hook twice.
TOxReadXML::TTokenResult TOxReadXML::Token(std::size_t pos, std::size_t& next) {
  const char* b = FBuf.data();
  // At least "<" and one more byte are needed to tell the kind of markup.
  if (FEnd - pos < 2) return TTokenResult::NeedMore;
  const char c1 = b[pos + 1];
  std::size_t after = 0;
  // Plain mode drops line breaks at the start of the text; the text is marked undecoded so
  // GetElementText decodes it afresh.
  auto setText = [&](std::size_t from, std::size_t to) {
    if (FPlain)
      while (from < to && (b[from] == '\r' || b[from] == '\n')) ++from;
    FTextAt = from;
    FTextLen = to - from;
    FHasText = FTextLen > 0;
    FTextDecoded = false;
  };
  if (c1 == '!') {
    if (FEnd - pos < 4) return TTokenResult::NeedMore;
    if (b[pos + 2] == '-' && b[pos + 3] == '-') {
      const std::size_t close = Find(b, pos + 4, FEnd, "-->");
      if (close == std::string_view::npos) return TTokenResult::NeedMore;
      std::size_t textEnd = 0;
      // The text after a comment becomes the comment's element text, like the text after a tag.
      if (!ScanText(close + 3, textEnd)) return TTokenResult::NeedMore;
      FCommentAt = pos + 4;
      FCommentLen = close - FCommentAt;
      // Clearing the name fields makes QName and LocalName empty during Comment.
      FNameAt = FLocalAt = pos;
      FNameLen = FLocalLen = 0;
      FHasPrefix = false;
      FAttributes.FCount = 0;
      setText(close + 3, textEnd);
      Comment();
      next = textEnd;
      return TTokenResult::Done;
    }
    // Nine bytes are needed to compare against "<![CDATA[" and "<!DOCTYPE".
    if (FEnd - pos < kCDataLen) return TTokenResult::NeedMore;
    if (std::memcmp(b + pos, kCData, kCDataLen) == 0) {
      // Character data outside any element: skipped.
      const std::size_t close = Find(b, pos + kCDataLen, FEnd, "]]>");
      if (close == std::string_view::npos) return TTokenResult::NeedMore;
      // Text after a top-level CDATA section is given to no hook; Parse's search for the next '<'
      // passes over it.
      next = close + 3;
      return TTokenResult::Done;
    }
    // A document type declaration: a package part may hold none (its entities
    // would give texts that the part does not hold), so the part is refused as
    // damaged rather than read without them.
    if (FEnd - pos < kDoctypeLen) return TTokenResult::NeedMore;
    if (std::memcmp(b + pos, kDoctype, kDoctypeLen) == 0) {
      std::string part;
      // Names the package part in the message when the stream belongs to a package.
      if (const auto* entry = TXLSOwnerStream::PartOf(FStream)) part = " \"" + entry->FileName() + "\"";
      throw Exception("The XML part" + part +
                      " declares a document type (<!DOCTYPE>), which a workbook package does not allow");
    }
    // Another "<!" construct: skipped.
    int depth = 0;
    char quote = 0;
    for (std::size_t i = pos + 2; i < FEnd; ++i) {
      const char c = b[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        if (depth > 0) --depth;
      } else if (c == '>' && depth == 0) {
        next = i + 1;
        return TTokenResult::Done;
      }
    }
    return TTokenResult::NeedMore;
  }
  const bool pi = c1 == '?';
  const bool endTag = c1 == '/';
  if (!ScanTag(pos, endTag, pi, after)) return TTokenResult::NeedMore;
  std::size_t textEnd = 0;
  if (!ScanText(after, textEnd)) return TTokenResult::NeedMore;
  setText(after, textEnd);
  next = textEnd;
  // A processing instruction decodes its attributes for ProcessingInstruction; its trailing text
  // is recorded but no other hook sees it.
  if (pi) {
    DecodeAttributes();
    ProcessingInstruction();
  } else if (endTag) {
    FEmptyTag = false;
    EndTag();
  } else {
    DecodeAttributes();
    // An empty-element tag is reported as BeginTag and then EndTag, both with IsEmptyTag true and
    // with the same name, attributes and following text. EndTag runs even if BeginTag called
    // StopParse.
    const bool empty = FEmptyTag;
    BeginTag();
    if (empty) {
      FEmptyTag = true;
      EndTag();
    }
    FEmptyTag = false;
  }
  return TTokenResult::Done;
}

// Drives the whole parse: it sets up the buffer, checks the byte order mark, then loops over
// markup until the data ends or a hook stops the parse.
void TOxReadXML::Parse(TStream& stream, bool plain) {
  FStream = &stream;
  FPlain = plain;
  FEof = false;
  FEnd = 0;
  // Small parts get a small buffer; it grows when a piece of markup needs more.
  const std::int64_t size = stream.Size() - stream.Position();
  FBuf.resize(
      static_cast<std::size_t>(std::clamp<std::int64_t>(size + 64, 4096, static_cast<std::int64_t>(kInitialBuffer))));
  // Frees the buffer and detaches the stream on every exit, exceptions included, so nothing that
  // points into the buffer outlives the parse.
  struct Release {
    TOxReadXML& r;
    ~Release() {
      r.FBuf.clear();
      r.FBuf.shrink_to_fit();
      r.FEnd = 0;
      r.FStream = nullptr;
    }
  } release{*this};

  std::size_t pos = 0;
  // Reads until at least four bytes are held or the stream ends, enough to inspect a byte order
  // mark.
  while (FEnd < 4 && Refill(pos)) {
  }
  // Input of two bytes or fewer reports nothing.
  if (FEnd < 3) return;  // nothing to parse
  const auto* u = reinterpret_cast<const unsigned char*>(FBuf.data());
  // A UTF-8 byte order mark is skipped; either UTF-16 mark is refused.
  if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
    pos = 3;
  } else if ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF)) {
    throw Exception("Unsupported encoding of xml: \"UTF-16\". Must be utf-8");
  }
  bool sawMarkup = false;
  bool sawJunk = false;
  // The stop flag is checked only between tokens.
  while (!FStop) {
    // Find the next "<"; text between pieces of markup was taken by the markup
    // before it, so only leading bytes are skipped here.
    for (;;) {
      const void* hit = pos < FEnd ? std::memchr(FBuf.data() + pos, '<', FEnd - pos) : nullptr;
      if (hit) {
        pos = static_cast<std::size_t>(static_cast<const char*>(hit) - FBuf.data());
        break;
      }
      // Non-blank bytes raise an error only when the stream ends without any markup at all; junk
      // before the first '<' is otherwise skipped.
      if (!sawMarkup)
        for (std::size_t i = pos; i < FEnd; ++i)
          if (!IsWs(FBuf[i])) sawJunk = true;
      // Setting pos to FEnd lets Refill discard the scanned bytes instead of keeping them.
      pos = FEnd;
      if (!Refill(pos)) {
        if (!sawMarkup && sawJunk) throw Exception("Syntax error in XML: can not find \"<\"");
        return;
      }
    }
    std::size_t next = 0;
    for (;;) {
      if (Token(pos, next) == TTokenResult::Done) break;
      if (!Refill(pos)) {
        // At end of file one more attempt is needed, because ScanText accepts trailing text
        // without a following '<' only once FEof is set.
        if (Token(pos, next) == TTokenResult::Done) break;
        throw Exception("Unexcpected end of file in XML");
      }
    }
    sawMarkup = true;
    pos = next;
  }
}
