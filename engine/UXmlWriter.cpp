#include "engine/UXmlWriter.h"

#include <unordered_set>

#include "database/UDBType.h"
#include "platform/rtl/Utf.h"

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

// Characters that XML 1.0 documents may hold.
bool IsXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Appends text[from, to) and returns to.
inline void AppendSpan(std::string& out, const std::string& text, size_t from, size_t to) {
  if (to > from) out.append(text, from, to - from);
}

}  // namespace

TXmlWriter::TXmlWriter() = default;

std::string TXmlWriter::MakeXmlName(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    char32_t cp;
    size_t len = DecodeUtf8(s + i, n - i, cp);
    bool ok = len != 0 && (out.empty() ? IsNameStartChar(cp) : IsNameChar(cp));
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

void TXmlWriter::AppendEscaped(std::string& out, const std::string& text, bool attribute) {
  auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t start = 0;  // first byte not yet copied
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    const char* rep = nullptr;
    size_t len = 1;
    if (c >= 0x20 && c < 0x80) {
      switch (c) {
        case '&': rep = "&amp;"; break;
        case '<': rep = "&lt;"; break;
        case '>': rep = "&gt;"; break;
        case '\'': rep = "&apos;"; break;
        case '"': rep = "&quot;"; break;
        default: ++i; continue;
      }
    } else if (c < 0x20) {
      if (c == '\r')
        rep = "&#13;";  // a parser would fold CR LF into LF
      else if (c == '\n')
        rep = attribute ? "&#10;" : nullptr;
      else if (c == '\t')
        rep = attribute ? "&#9;" : nullptr;
      else
        rep = "?";
      if (!rep) {
        ++i;
        continue;
      }
    } else {
      char32_t cp;
      len = DecodeUtf8(s + i, n - i, cp);
      if (len != 0 && IsXmlChar(cp)) {
        i += len;
        continue;
      }
      if (len == 0) len = 1;
      rep = "?";
    }
    AppendSpan(out, text, start, i);
    out += rep;
    i += len;
    start = i;
  }
  AppendSpan(out, text, start, n);
}

void TXmlWriter::AppendCData(std::string& out, const std::string& text) {
  auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t start = 0;
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c == ']' && i + 2 < n && s[i + 1] == ']' && s[i + 2] == '>') {
      // "]]>" ends one section after "]]" and opens the next for ">".
      AppendSpan(out, text, start, i + 2);
      out += "]]><![CDATA[";
      i += 2;
      start = i;
      continue;
    }
    if (c >= 0x20 && c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 1;
    bool ok;
    if (c < 0x20) {
      ok = c == '\t' || c == '\n' || c == '\r';
    } else {
      char32_t cp;
      len = DecodeUtf8(s + i, n - i, cp);
      ok = len != 0 && IsXmlChar(cp);
      if (len == 0) len = 1;
    }
    if (ok) {
      i += len;
      continue;
    }
    AppendSpan(out, text, start, i);
    out += '?';
    i += len;
    start = i;
  }
  AppendSpan(out, text, start, n);
}

void TXmlWriter::BeforeWork() {
  if (FRecordName.empty()) FRecordName = FTableName.empty() ? "Record" : FTableName;
  if (FRootName.empty()) FRootName = "DataSet";
  if (FFieldNodeType.empty()) FFieldNodeType = "Child Element";
  FChildElements = FFieldNodeType == "Child Element";
  FRootTag = MakeXmlName(FRootName);
  FRecordTag = MakeXmlName(FRecordName);
  // Names and LOB columns are settled once per run, not per value. Names
  // that come out alike once cleaned ("a b", "a_b") are told apart by a
  // number, since an element cannot hold one attribute twice.
  FNames.clear();
  std::unordered_set<std::string> taken;
  for (int i = 0; i < FFieldNames.Count(); ++i) {
    const std::string name = MakeXmlName(FFieldNames[i]);
    std::string unique = name;
    for (int n = 2; taken.count(unique); ++n) unique = name + "_" + std::to_string(n);
    taken.insert(unique);
    FNames.push_back(unique);
  }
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
  NoteValueText(index, value);
  if (FChildElements) {
    FLine += "    <";
    FLine += name;
    FLine += '>';
    bool lob = static_cast<size_t>(index) < FLobColumns.size() && FLobColumns[static_cast<size_t>(index)];
    if (lob) {
      if (!value.empty()) {
        FLine += "\r\n<![CDATA[\r\n";
        AppendCData(FLine, value);
        FLine += "\r\n]]>\r\n    ";
      }
    } else {
      AppendEscaped(FLine, value, false);
    }
    FLine += "</";
    FLine += name;
    FLine += ">\r\n";
  } else {
    FLine += name;
    FLine += "=\"";
    AppendEscaped(FLine, value, true);
    FLine += "\" ";
  }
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
