#include "engine/UHtmlWriter.h"

#include "platform/rtl/Utf.h"
#include "platform/rtl/XmlChar.h"

namespace {

// The character set is declared right after the first line.
const char kPageHeadFirst[] = "<html>\r\n";
const char kPageHead[] =
    "<style type=\"text/css\">\r\n"
    "body { padding:0px; margin: 0px auto; text-align: center; background-color: #DEE3E7;}\r\n"
    "body,td { font-size: 12px; line-height:22px; color: #000000;}\r\n"
    "table { width: 90%; border-collapse: collapse; }\r\n"
    "td { border: 1px outset #D1D7DC;}\r\n"
    "</style>\r\n"
    "<body>\r\n"
    "<br />\r\n"
    "<table>\r\n";

// Bytes that stand in a cell as they are: printable ASCII but the markup
// characters, and TAB, LF and CR.
constexpr TPlainBytes kPlain("&<>\"", "\t\n\r");

}  // namespace

THtmlWriter::THtmlWriter() { FFormatName = "HTML"; }

size_t THtmlWriter::AppendEscaped(std::string& out, const std::string& text) {
  auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t start = 0;  // first byte not yet copied
  size_t i = 0;
  size_t replaced = 0;
  while (i < n) {
    // Runs of bytes that stand as they are are passed over at one look-up a byte.
    if (kPlain[s[i]]) {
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
      case '"': rep = "&quot;"; break;
      default:
        if (XmlCharAt(s + i, n - i, len)) {
          i += len;
          continue;
        }
        rep = "?";  // a control character, U+FFFE, U+FFFF or a byte that is no UTF-8
        ++replaced;
    }
    if (i > start) out.append(text, start, i - start);
    out += rep;
    i += len;
    start = i;
  }
  if (n > start) out.append(text, start, n - start);
  return replaced;
}

void THtmlWriter::BeforeWork() {
  OpenFile();
  FLine.assign(kPageHeadFirst);
  FLine += "<meta charset=\"";
  FLine += DeclaredEncoding(FEncoding);
  FLine += "\">\r\n";
  FLine += kPageHead;
  FLine += "<tr>\r\n";
  for (int i = 0; i < FFieldNames.Count(); ++i) {
    FLine += "<td>";
    NoteOtherInvalid(AppendEscaped(FLine, FFieldNames[i]));
    FLine += "</td>\r\n";
  }
  FLine += "</tr>\r\n";
  WriteText(FLine);
}

void THtmlWriter::BeginRecord() { FLine.assign("<tr>\r\n"); }

void THtmlWriter::SetValue(int index, const std::string& value) {
  FLine += "<td>";
  const size_t mark = FLine.size();
  NoteValueInvalid(index, AppendEscaped(FLine, value));
  // What the encoding loses is counted on the text as written.
  NoteValueText(index, std::string_view(FLine).substr(mark));
  FLine += "</td>\r\n";
}

void THtmlWriter::Write() {
  FLine += "</tr>\r\n";
  WriteText(FLine);
}

void THtmlWriter::AfterWork() {
  if (IsOpen()) WriteText("</table>\r\n</body>\r\n</html>");
  CloseFile();
}
