/*
 * Turns element and attribute calls into XML text in a block buffer that starts small, grows up to
 * a fixed size and is then written to the bound stream. Escaping checks each byte against one of
 * two compile-time class tables, copies unchanged runs whole and validates UTF-8 inline. A call
 * sequence runs BeginDocument or BeginFragment, then attributes, then a tag call. TOxStrStack
 * holds the names of open elements so that EndTag can close them, and the buffer is flushed
 * whenever that stack empties.
 */
#include "ooxml/oxPWriteXML.h"

#include <charconv>
#include <cstring>

#include "ooxml/oxPXMLUtils.h"
#include "platform/rtl/Classes.h"

namespace {

constexpr std::size_t kBlockSize = 1u << 18;   // bytes gathered before a stream write
// The buffer starts at 8192 bytes and doubles on demand up to 262144; after that, a full buffer is
// flushed instead of grown.
constexpr std::size_t kFirstBlock = 1u << 13;  // grows up to kBlockSize
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

// 0: byte passes unchanged; 1: ASCII byte needing a replacement; 2: non-ASCII.
struct ByteClasses {
  unsigned char attr[256];
  unsigned char text[256];
  constexpr ByteClasses() : attr(), text() {
    for (int c = 0; c < 256; ++c) {
      // Class 1 covers every C0 control as well as quotes, ampersand and angle brackets.
      unsigned char k = c >= 0x80 ? 2 : (c < 0x20 || c == '"' || c == '\'' || c == '&' || c == '<' || c == '>') ? 1 : 0;
      attr[c] = k;
      // Text lets tab and LF through unchanged, but CR keeps class 1 and is written as "&#13;".
      // Quotes are escaped in text too.
      text[c] = (c == '\t' || c == '\n') ? 0 : k;
    }
  }
};
constexpr ByteClasses kClasses;

// Length of the valid UTF-8 sequence at p that XML may carry, 0 if none.
inline int XmlUtf8Length(const unsigned char* p, const unsigned char* end) {
  const unsigned c = p[0];
  const std::ptrdiff_t left = end - p;
  // C2 is the lowest lead byte, which rules out the overlong forms C0 and C1.
  if (c >= 0xC2 && c <= 0xDF) return (left >= 2 && (p[1] & 0xC0) == 0x80) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3 || (p[2] & 0xC0) != 0x80) return 0;
    // After E0, a second byte of at least A0 rules out overlong forms; after ED, one of at most 9F
    // rules out the surrogates U+D800 to U+DFFF.
    const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    if (p[1] < lo || p[1] > hi) return 0;
    if (c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) return 0;  // U+FFFE/F
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return 0;
    // After F0, a second byte of at least 90 rules out overlong forms; after F4, one of at most 8F
    // caps the value at U+10FFFF.
    const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return (p[1] >= lo && p[1] <= hi) ? 4 : 0;
  }
  // Stray continuation bytes, C0, C1 and F5 to FF all yield 0.
  return 0;
}

// Escapes text into sink(const char*, size_t), copying unchanged runs whole.
template <bool Attr, class Sink>
void Escape(std::string_view text, Sink&& sink) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  const unsigned char* cls = Attr ? kClasses.attr : kClasses.text;
  const unsigned char* run = p;
  while (p < end) {
    const unsigned char c = *p;
    const unsigned char k = cls[c];
    if (k == 0) {
      ++p;
      continue;
    }
    if (k == 2) {
      if (int len = XmlUtf8Length(p, end)) {
        p += len;
        continue;
      }
    }
    // The pending unchanged run is written before its replacement so that output order is kept.
    if (p > run) sink(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    if (k == 2) {
      // A U+FFFE/U+FFFF sequence keeps its value in the "_xHHHH_" form; any other
      // malformed byte becomes the replacement character.
      if (end - p >= 3 && c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)) {
        sink(p[2] == 0xBE ? "_xFFFE_" : "_xFFFF_", 7);
        p += 3;
      } else {
        // Only one byte is consumed, so ED A0 80, a surrogate, becomes three replacement
        // characters: A0 and 80 each fail on their own afterwards.
        sink("\xEF\xBF\xBD", 3);
        ++p;
      }
      run = p;
      continue;
    }
    switch (c) {
      case '"': sink("&quot;", 6); break;
      case '\'': sink("&apos;", 6); break;
      case '&': sink("&amp;", 5); break;
      case '<': sink("&lt;", 4); break;
      case '>': sink("&gt;", 4); break;
      case '\t': sink("&#9;", 4); break;
      case '\n': sink("&#10;", 5); break;
      case '\r': sink("&#13;", 5); break;
      default: {
        static const char hex[] = "0123456789ABCDEF";
        // A remaining control byte becomes its hex code, so 0x1F is written as "_x001F_".
        char buf[7] = {'_', 'x', '0', '0', hex[c >> 4], hex[c & 15], '_'};
        sink(buf, 7);
      }
    }
    ++p;
    run = p;
  }
  if (p > run) sink(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
}

}  // namespace

void XmlEscapeAttribute(std::string_view text, std::string& out) {
  Escape<true>(text, [&out](const char* p, std::size_t n) { out.append(p, n); });
}

void XmlEscapeText(std::string_view text, std::string& out) {
  Escape<false>(text, [&out](const char* p, std::size_t n) { out.append(p, n); });
}

// ---- TOxStrStack -------------------------------------------------------------

void TOxStrStack::Push(std::string_view name) {
  // Slots past FCount keep their strings, so a re-push reuses their storage.
  if (FCount == FItems.size()) FItems.emplace_back();
  FItems[FCount++].assign(name);
}

const std::string& TOxStrStack::Top() const {
  if (FCount == 0) throw Exception("Empty stack");
  return FItems[FCount - 1];
}

void TOxStrStack::Drop() {
  if (FCount == 0) throw Exception("Empty stack");
  --FCount;
}

std::string TOxStrStack::Pop() {
  // A copy is returned because the slot is kept for reuse.
  std::string s = Top();
  --FCount;
  return s;
}

// ---- TOxWriteXML -------------------------------------------------------------

TOxWriteXML::TOxWriteXML() : FBuf(new char[kFirstBlock]), FCap(kFirstBlock) {}

bool TOxWriteXML::Grow(std::size_t need) {
  // Once the buffer is at full size it is never reallocated; a false result makes the caller
  // flush.
  if (FCap >= kBlockSize) return false;
  std::size_t cap = FCap;
  while (cap < need && cap < kBlockSize) cap *= 2;
  if (cap > kBlockSize) cap = kBlockSize;
  std::unique_ptr<char[]> buf(new char[cap]);
  std::memcpy(buf.get(), FBuf.get(), FLen);
  FBuf = std::move(buf);
  FCap = cap;
  return need <= FCap;
}

TOxWriteXML::~TOxWriteXML() = default;

void TOxWriteXML::Flush() {
  // Without a stream, the buffered bytes are discarded.
  if (FLen == 0 || !FStream) {
    FLen = 0;
    return;
  }
  const std::size_t n = FLen;
  // The length is reset before the write, so a stream that throws leaves nothing behind to be sent
  // again.
  FLen = 0;
  FStream->WriteBuffer(FBuf.get(), static_cast<std::int64_t>(n));
}

void TOxWriteXML::Put(const char* p, std::size_t n) {
  if (FLen + n <= FCap || Grow(FLen + n)) {
    std::memcpy(FBuf.get() + FLen, p, n);
    FLen += n;
    return;
  }
  Flush();
  // After the flush, a piece at least as large as the buffer goes straight to the stream; without
  // a stream it is dropped.
  if (n >= FCap) {
    if (FStream) FStream->WriteBuffer(p, static_cast<std::int64_t>(n));
    return;
  }
  std::memcpy(FBuf.get(), p, n);
  FLen = n;
}

void TOxWriteXML::PutChar(char c) {
  // A full buffer that cannot grow is flushed, so the byte always goes in at FLen.
  if (FLen == FCap && !Grow(FLen + 1)) Flush();
  FBuf[FLen++] = c;
}

void TOxWriteXML::PutText(std::string_view text) {
  Escape<false>(text, [this](const char* p, std::size_t n) { Put(p, n); });
}

void TOxWriteXML::DocumentStep() {
  // An empty stack means a top-level element has just been completed.
  if (FStack.Count() == 0) Flush();
}

void TOxWriteXML::BeginDocument(TStream& stream) {
  BeginFragment(stream);
  Put(kDeclaration);
  Flush();  // a document may end with its declaration
}

void TOxWriteXML::BeginFragment(TStream& stream) {
  // Bytes of a document abandoned after an error are dropped, never sent to its
  // stream, which may be gone.
  FLen = 0;
  FStream = &stream;
  FStack.Clear();
  FAttr.clear();
  ElementText.clear();
}

void TOxWriteXML::AddAttribute(std::string_view name, std::string_view value) {
  FAttr.append(name);
  FAttr.append("=\"", 2);
  XmlEscapeAttribute(value, FAttr);
  // Each attribute ends with a blank, so a tag with attributes reads as <c r="A1" >.
  FAttr.append("\" ", 2);
}

void TOxWriteXML::AddAttributeInt(std::string_view name, std::int64_t value) {
  char buf[24];
  // 24 bytes are enough for any int64, which takes at most 20 characters.
  const std::size_t n = static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, value).ptr - buf);
  FAttr.append(name);
  FAttr.append("=\"", 2);
  FAttr.append(buf, n);
  FAttr.append("\" ", 2);
}

void TOxWriteXML::AddAttributeFloat(std::string_view name, double value) {
  char buf[40];
  const std::size_t n = XmlFloatToChars(value, buf);
  FAttr.append(name);
  FAttr.append("=\"", 2);
  FAttr.append(buf, n);
  FAttr.append("\" ", 2);
}

void TOxWriteXML::AddRawAttributes(std::string_view text) { FAttr.append(text); }

void TOxWriteXML::StartTagHead(std::string_view name) {
  PutChar('<');
  Put(name);
  if (!FAttr.empty()) {
    PutChar(' ');
    Put(FAttr);
    FAttr.clear();
  }
}

void TOxWriteXML::BeginTag(std::string_view name) {
  StartTagHead(name);
  Put(">\r", 2);
  FStack.Push(name);
}

void TOxWriteXML::EndTag() {
  // Pending text goes after any children and just before the closing tag.
  if (!ElementText.empty()) {
    PutText(ElementText);
    ElementText.clear();
  }
  const std::string& name = FStack.Top();
  Put("</", 2);
  Put(name);
  Put(">\r", 2);
  // Drop comes after the name has been written, because Top returns the slot that a later Push
  // reuses.
  FStack.Drop();
  DocumentStep();
}

void TOxWriteXML::EmptyTag(std::string_view name) {
  if (!ElementText.empty()) {
    // The pending text moves out first, so that the element's text is written
    // from a stable copy and ElementText is clear afterwards.
    FScratch.swap(ElementText);
    ElementText.clear();
    TextElement(name, FScratch);
    return;
  }
  StartTagHead(name);
  Put("/>\r", 3);
  DocumentStep();
}

// Pending attributes are neither written nor cleared here, so they carry over to the next tag.
void TOxWriteXML::EmptyTagNoAttributes(std::string_view name) {
  PutChar('<');
  Put(name);
  Put("/>\r", 3);
  DocumentStep();
}

void TOxWriteXML::TextElement(std::string_view name, std::string_view text) {
  StartTagHead(name);
  PutChar('>');
  PutText(text);
  Put("</", 2);
  Put(name);
  Put(">\r", 2);
  DocumentStep();
}
