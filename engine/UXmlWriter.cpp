#include "engine/UXmlWriter.h"

#include "database/UDBType.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/Utf.h"
#include "platform/rtl/XmlChar.h"

namespace {

bool IsNameStartChar(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
  return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Bytes that stand as they are in character data, in an attribute value and
// in a CDATA section.
constexpr TPlainBytes kTextPlain("&<>'\"", "\t\n");
constexpr TPlainBytes kAttrPlain("&<>'\"", "");
constexpr TPlainBytes kCDataPlain("]", "\t\n");

// Appends text[from, to) and returns to.
inline void AppendSpan(std::string& out, const std::string& text, size_t from, size_t to) {
  if (to > from) out.append(text, from, to - from);
}

}  // namespace

TXmlWriter::TXmlWriter() { FFormatName = "XML"; }

std::string TXmlWriter::MakeXmlName(const std::string& text, TTextEncoding encoding, size_t* lost) {
  std::string out;
  out.reserve(text.size());
  auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    char32_t cp;
    size_t len = DecodeUtf8(s + i, n - i, cp);
    bool ok = len != 0 && (out.empty() ? IsNameStartChar(cp) : IsNameChar(cp));
    if (ok && !EncodingHolds(encoding, cp)) {
      // A name the file cannot carry would not parse: it stands as "_".
      ok = false;
      if (lost) ++*lost;
    }
    if (len == 0) len = 1;
    if (ok)
      out.append(text, i, len);
    else
      out += '_';
    i += len;
  }
  if (out.empty()) out = "_";
  return out;
}

size_t TXmlWriter::AppendEscaped(std::string& out, const std::string& text, bool attribute) {
  const TPlainBytes& plain = attribute ? kAttrPlain : kTextPlain;
  auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t start = 0;  // first byte not yet copied
  size_t i = 0;
  size_t replaced = 0;
  while (i < n) {
    if (plain[s[i]]) {
      ++i;
      continue;
    }
    const unsigned char c = s[i];
    const char* rep;
    size_t len = 1;
    switch (c) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '\'': rep = "&apos;"; break;
      case '"': rep = "&quot;"; break;
      case '\r':
        rep = "&#13;";
        break;  // a parser would fold CR LF into LF
      // Only an attribute value gets here with these: a parser would read
      // them as blanks.
      case '\n': rep = "&#10;"; break;
      case '\t': rep = "&#9;"; break;
      default:
        if (XmlCharAt(s + i, n - i, len)) {
          i += len;
          continue;
        }
        rep = "?";  // a control character, U+FFFE, U+FFFF or a byte that is no UTF-8
        ++replaced;
    }
    AppendSpan(out, text, start, i);
    out += rep;
    i += len;
    start = i;
  }
  AppendSpan(out, text, start, n);
  return replaced;
}

size_t TXmlWriter::AppendCData(std::string& out, const std::string& text) {
  auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t start = 0;
  size_t i = 0;
  size_t replaced = 0;
  while (i < n) {
    if (kCDataPlain[s[i]]) {
      ++i;
      continue;
    }
    const unsigned char c = s[i];
    if (c == ']') {
      if (i + 2 < n && s[i + 1] == ']' && s[i + 2] == '>') {
        // "]]>" ends one section after "]]" and opens the next for ">".
        AppendSpan(out, text, start, i + 2);
        out += "]]><![CDATA[";
        i += 2;
        start = i;
      } else {
        ++i;
      }
      continue;
    }
    if (c == '\r') {
      // A section cannot keep a CR from the parser's line-end folding: it
      // stands as a reference between two sections.
      AppendSpan(out, text, start, i);
      out += "]]>&#13;<![CDATA[";
      start = ++i;
      continue;
    }
    size_t len;
    if (XmlCharAt(s + i, n - i, len)) {
      i += len;
      continue;
    }
    AppendSpan(out, text, start, i);
    out += '?';
    ++replaced;
    i += len;
    start = i;
  }
  AppendSpan(out, text, start, n);
  return replaced;
}

void TXmlWriter::BeforeWork() {
  if (FRecordName.empty()) FRecordName = FTableName.empty() ? "Record" : FTableName;
  if (FRootName.empty()) FRootName = "DataSet";
  if (FFieldNodeType.empty()) FFieldNodeType = "Child Element";
  FChildElements = FFieldNodeType == "Child Element";
  // Names are cleaned for the encoding written too: a name the encoding
  // cannot hold would be no name once written.
  const TTextEncoding encoding = EncodingOf(FEncoding);
  size_t lost = 0;
  FRootTag = MakeXmlName(FRootName, encoding, &lost);
  FRecordTag = MakeXmlName(FRecordName, encoding, &lost);
  // Names and LOB columns are settled once per run, not per value. Names
  // that come out alike once cleaned ("a b", "a_b") are told apart by a
  // number, since an element cannot hold one attribute twice.
  std::vector<std::string> names;
  for (int i = 0; i < FFieldNames.Count(); ++i) names.push_back(MakeXmlName(FFieldNames[i], encoding, &lost));
  FNames = UniqueNames(names);
  NoteNameLoss(lost);
  BuildColumnTypes();
  // Long texts stand in CDATA sections; bytes come as hexadecimal digits and
  // stand as plain text, like every other binary value.
  FLobColumns.assign(FColumnTypes.size(), 0);
  if (!FFieldTypes.empty())
    for (size_t i = 0; i < FColumnTypes.size(); ++i)
      FLobColumns[i] = FColumnTypes[i].Known && IsTextLobFieldType(FColumnTypes[i].Type);

  OpenFile();
  FLine.clear();
  FLine += "<?xml version=\"1.0\" encoding=\"";
  FLine += DeclaredEncoding(FEncoding);
  FLine += "\"?>\r\n<";
  FLine += FRootTag;
  FLine += ">\r\n";
  WriteText(FLine);
}

void TXmlWriter::BeginRecord() {
  FLine.assign("  <");
  FLine += FRecordTag;
  FLine += FChildElements ? ">\r\n" : " ";
}

void TXmlWriter::SetValue(int index, const std::string& value) {
  if (index < 0 || index >= static_cast<int>(FNames.size()))
    throw Exception("Column index out of range: " + std::to_string(index));
  const std::string& name = FNames[static_cast<size_t>(index)];
  // What the encoding loses is counted on the text as written, after the
  // characters XML cannot hold were replaced.
  size_t mark;
  size_t replaced = 0;
  if (FChildElements) {
    FLine += "    <";
    FLine += name;
    FLine += '>';
    mark = FLine.size();
    bool lob = static_cast<size_t>(index) < FLobColumns.size() && FLobColumns[static_cast<size_t>(index)];
    if (lob) {
      if (!value.empty()) {
        FLine += "\r\n<![CDATA[\r\n";
        replaced = AppendCData(FLine, value);
        FLine += "\r\n]]>\r\n    ";
      }
    } else {
      replaced = AppendEscaped(FLine, value, false);
    }
    NoteValueText(index, std::string_view(FLine).substr(mark));
    FLine += "</";
    FLine += name;
    FLine += ">\r\n";
  } else {
    FLine += name;
    FLine += "=\"";
    mark = FLine.size();
    replaced = AppendEscaped(FLine, value, true);
    NoteValueText(index, std::string_view(FLine).substr(mark));
    FLine += "\" ";
  }
  NoteValueInvalid(index, replaced);
}

void TXmlWriter::Write() {
  if (FChildElements) {
    FLine += "  </";
    FLine += FRecordTag;
    FLine += '>';
  } else {
    FLine += "/>";
  }
  FLine += "\r\n";
  WriteText(FLine);
}

void TXmlWriter::AfterWork() {
  if (IsOpen()) {
    FLine.assign("</");
    FLine += FRootTag;
    FLine += '>';
    WriteText(FLine);
  }
  // The next run derives the record name again unless the options set it.
  FRecordName.clear();
  CloseFile();
}
