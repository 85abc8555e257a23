#include "engine/UHtmlWriter.h"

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

}  // namespace

THtmlWriter::THtmlWriter() = default;

void THtmlWriter::AppendEscaped(std::string& out, const std::string& text) {
  size_t start = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char* rep;
    switch (text[i]) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '"': rep = "&quot;"; break;
      default: continue;
    }
    if (i > start) out.append(text, start, i - start);
    out += rep;
    start = i + 1;
  }
  if (n > start) out.append(text, start, n - start);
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
    AppendEscaped(FLine, FFieldNames[i]);
    FLine += "</td>\r\n";
  }
  FLine += "</tr>\r\n";
  WriteText(FLine);
}

void THtmlWriter::BeginRecord() { FLine.assign("<tr>\r\n"); }

void THtmlWriter::SetValue(int index, const std::string& value) {
  NoteValueText(index, value);
  FLine += "<td>";
  AppendEscaped(FLine, value);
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
