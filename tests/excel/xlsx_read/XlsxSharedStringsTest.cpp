// The shared strings of a read XLSX workbook keep the markup of every string
// with runs or a phonetic reading as read: it is followed however the part's
// bytes are cut, and written back in the string's place (the table's own
// strings around it), without the namespace prefix the part gave it; a slot
// that was let go and taken by another text loses it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "XlsxReadSupport.h"
#include "excel/XLSReadXLSX.h"
#include "excel/XLSSheetData.h"

using namespace xlsxread;

namespace {

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Strings in the form Excel gives them: a bold run followed by a run without
// properties, a red one likewise, a text with its phonetic reading.
const std::string kBold =
    "<si><r><rPr><b/><sz val=\"11\"/><color theme=\"1\"/><rFont val=\"Calibri\"/><family val=\"2\"/>"
    "<scheme val=\"minor\"/></rPr><t>B-bold</t></r><r><t xml:space=\"preserve\"> C-plain</t></r></si>";
const std::string kRed =
    "<si><r><rPr><sz val=\"11\"/><color rgb=\"FFFF0000\"/><rFont val=\"Calibri\"/><family val=\"2\"/></rPr>"
    "<t>F-red</t></r><r><t xml:space=\"preserve\"> G-none</t></r></si>";
const std::string kPhonetic =
    "<si><t>\xE6\x9D\xB1\xE4\xBA\xAC</t><rPh sb=\"0\" eb=\"2\"><t>\xE3\x83\x88\xE3\x82\xA6</t></rPh>"
    "<phoneticPr fontId=\"0\" type=\"noConversion\"/></si>";

std::string Capture(const std::string& AXml, std::int64_t AChunk, TWbDataSST::TKeptMarkup& AKept, int& ACount,
                    bool& AFollowed) {
  TChunkedStream source(AXml, AChunk);
  TSharedStringsCapture capture(source);
  std::string read;
  char buffer[64];
  for (std::int64_t n; (n = capture.Read(buffer, sizeof buffer)) > 0;) read.append(buffer, size_t(n));
  AFollowed = capture.Take(AKept, ACount);
  return read;
}

}  // namespace

// Markup that only looks like an item (in a comment, a CDATA section, an
// attribute value) is no item; an empty si and a plain one count but keep
// nothing; an item under a prefix keeps its markup without it, and the
// declarations of the root come along; a part under another default
// namespace, or with a document type, is not followed.
TEST(XlsxSharedStrings, TheMarkupIsFollowedHoweverThePartIsCut) {
  const struct {
    std::string Xml;
    bool Followed;
    int Count;
    std::vector<std::pair<int, std::string>> Kept;
    std::string Namespaces;
  } cases[] = {
      {kHead + "<sst xmlns=\"" + kMain + "\" count=\"5\"><!-- <si><r><t>no</t></r></si> --><si><t>plain</t></si>" +
           kBold + "<si/><si><t><![CDATA[<r>x</r></si>]]></t></si><?pi <si><r>?>" + kPhonetic +
           "<extLst><ext uri=\"{x}\"><r/></ext></extLst></sst>",
       true,
       5,
       {{1, kBold}, {4, kPhonetic}},
       ""},
      {kHead + "<x:sst xmlns:x=\"" + kMain +
           "\" xmlns:mc=\"urn:mc\"><x:si><x:t a=\"&lt;si>\">p</x:t></x:si><x:si><x:r><x:t>r</x:t></x:r></x:si>"
           "</x:sst>",
       true,
       2,
       {{1, "<si><r><t>r</t></r></si>"}},
       "xmlns:x=\"" + kMain + "\" xmlns:mc=\"urn:mc\" "},
      {kHead + "<sst xmlns=\"urn:other\">" + kBold + "</sst>", false, 0, {}, ""},
      {kHead + "<!DOCTYPE sst []><sst xmlns=\"" + kMain + "\">" + kBold + "</sst>", false, 0, {}, ""},
  };
  for (const auto& c : cases) {
    for (std::int64_t chunk : {1, 2, 3, 5, 8, 13, 4096}) {
      SCOPED_TRACE(c.Xml + " in pieces of " + std::to_string(chunk));
      TWbDataSST::TKeptMarkup kept;
      int count = -1;
      bool followed = false;
      EXPECT_EQ(Capture(c.Xml, chunk, kept, count, followed), c.Xml);
      ASSERT_EQ(followed, c.Followed);
      if (!followed) continue;
      EXPECT_EQ(count, c.Count);
      std::vector<std::pair<int, std::string>> got;
      for (const auto& e : kept.Entries) got.emplace_back(e.Index, kept.Arena.substr(size_t(e.Offset), e.Length));
      EXPECT_EQ(got, c.Kept);
      EXPECT_EQ(kept.Namespaces, c.Namespaces);
    }
  }
}

// A workbook whose cells A1:A4 refer to the strings 0-3: a plain text, the
// bold, the phonetic and the red rich text (under the prefix, when one is
// given). A new text follows them as the table writes it; the red one, let go
// when its only cell took another text, is not written again for that text.
TEST(XlsxSharedStrings, StringsReadAreWrittenAsRead) {
  for (const std::string prefix : {"", "x"}) {
    SCOPED_TRACE("prefix \"" + prefix + "\"");
    TXLSSpreadsheet made;
    Prepare(made);
    for (int row = 0; row < 4; ++row) made.GetItems(0)->SetAsString(0, row, "p" + std::to_string(row));
    std::vector<std::pair<std::string, std::string>> entries = Entries(Save(made));
    auto withPrefix = [&](std::string markup) {
      if (prefix.empty()) return markup;
      std::string out;
      for (size_t i = 0; i < markup.size(); ++i) {
        out += markup[i];
        if (markup[i] != '<') continue;
        if (markup[i + 1] == '/') out += markup[++i];
        out += prefix + ":";
      }
      return out;
    };
    const std::string bold = withPrefix(kBold), phonetic = withPrefix(kPhonetic), red = withPrefix(kRed);
    const std::string sst = prefix.empty() ? "sst xmlns" : prefix + ":sst xmlns:" + prefix;
    for (auto& [name, data] : entries)
      if (name == "xl/sharedStrings.xml")
        data = kHead + "<" + sst + "=\"" + kMain + "\" count=\"4\">" + withPrefix("<si><t>id</t></si>") + bold +
               phonetic + red + "</" + (prefix.empty() ? "" : prefix + ":") + "sst>";
    TXLSSpreadsheet wb;
    Prepare(wb);
    Load(wb, Package(entries));
    TXLSWorksheet* sheet = wb.GetItems(0);
    EXPECT_EQ(sheet->GetAsString(0, 1), "B-bold C-plain");
    sheet->SetAsString(0, 3, "taken");
    sheet->SetAsString(0, 4, "new");
    const std::string written = Save(wb);
    const std::string part = Entry(written, "xl/sharedStrings.xml");
    // As read, but for the prefix, which the part written does without.
    const size_t atBold = part.find(kBold), atPhonetic = part.find(kPhonetic);
    EXPECT_NE(atBold, std::string::npos) << part;
    EXPECT_NE(atPhonetic, std::string::npos) << part;
    EXPECT_LT(atBold, atPhonetic) << part;
    EXPECT_EQ(part.find("F-red"), std::string::npos) << part;
    TXLSSpreadsheet back;
    Prepare(back);
    Load(back, written);
    const char* const texts[] = {"id", "B-bold C-plain", "\xE6\x9D\xB1\xE4\xBA\xAC", "taken", "new"};
    for (int row = 0; row < 5; ++row) EXPECT_EQ(back.GetItems(0)->GetAsString(0, row), texts[row]) << row;
  }
}
