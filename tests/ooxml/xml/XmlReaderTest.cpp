// The push tokenizer: events compared with lxml over parts made at test time by
// openpyxl (and LibreOffice when installed), plus the reader's own rules.
#include <gtest/gtest.h>

#include <filesystem>

#include "ooxml/oxPXML.h"
#include "platform/rtl/Classes.h"
#include "tests/support/TestEnv.h"

namespace {

// Backslash is doubled so that an escaped line break can't be confused with a literal backslash
// followed by n. The dump lines can then be compared byte for byte with the .events files.
std::string Esc(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '\\': o += "\\\\"; break;
      case '\n': o += "\\n"; break;
      case '\r': o += "\\r"; break;
      case '\t': o += "\\t"; break;
      default: o += c;
    }
  }
  return o;
}

// Writes the events in the line form of lxml_events.py.
class TEventDump : public TOxReadXML {
public:
  std::string Out;

protected:
  // Pending text is flushed first, so text that came before the tag is printed before its S line.
  // Namespace declarations are skipped, as the event lines carry ordinary attributes only.
  void BeginTag() override {
    FlushText();
    Out += "S " + GetQName() + "\n";
    for (int i = 0; i < Attributes().Count(); ++i) {
      const std::string& name = Attributes().GetAttributes(i);
      // rfind with position 0 tests whether the name starts with "xmlns:".
      if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) continue;
      Out += "A " + name + "=" + Esc(Attributes().GetValues(i)) + "\n";
    }
    // FDepth counts open elements, so text outside the root (depth 0) is never collected.
    ++FDepth;
    // After an empty-element tag the text follows the element: taken at its end.
    if (!IsEmptyTag()) Text();
  }
  // Text after an end tag belongs to the parent. It is taken after the depth drops, so text after
  // the root's end tag is ignored.
  void EndTag() override {
    FlushText();
    Out += "E " + GetQName() + "\n";
    --FDepth;
    Text();
  }
  // Comments and instructions produce no line of their own. The text that follows them joins the
  // pending text, so a text split by a comment comes out as one T line.
  void Comment() override { Text(); }
  void ProcessingInstruction() override {
    TOxReadXML::ProcessingInstruction();
    Text();
  }

private:
  // Pieces of text are appended and printed only when the next tag or end tag flushes them.
  void Text() {
    if (FDepth > 0 && HasElementText()) FPending += GetElementText();
  }
  void FlushText() {
    if (!FPending.empty()) Out += "T " + Esc(FPending) + "\n";
    FPending.clear();
  }
  int FDepth = 0;
  std::string FPending;
};

// Records what the hooks see, for the reader's own rules.
class TRecorder : public TOxReadXML {
public:
  // kind is 'S', 'E', 'C' or 'P'. hash and hashB are the reader's two tag hashes at the time of
  // the event.
  struct Event {
    char kind;
    std::string name, prefix, text;
    bool hasText;
    std::vector<std::pair<std::string, std::string>> attrs;
    std::uint32_t hash, hashB;
  };
  std::vector<Event> Events;
  // -1 never stops; otherwise StopParse is asked once this many events are recorded.
  int StopAfter = -1;

protected:
  void BeginTag() override { Record('S'); }
  void EndTag() override { Record('E'); }
  // Comment events keep only the comment text; their hashes are zero and they have no attributes.
  void Comment() override { Events.push_back({'C', "", "", GetCommentText(), false, {}, 0, 0}); }
  void ProcessingInstruction() override {
    TOxReadXML::ProcessingInstruction();
    Record('P');
  }

private:
  // Takes a snapshot of everything the reader offers for the current tag, including the text that
  // follows it.
  void Record(char kind) {
    Event e{kind, GetQName(),   std::string(Prefix()), GetElementText(), HasElementText(),
            {},   GetTagHash(), GetTagHashB()};
    for (int i = 0; i < Attributes().Count(); ++i)
      e.attrs.emplace_back(Attributes().GetAttributes(i), Attributes().GetValues(i));
    // End events are stored without attributes, whatever the reader still reports for them.
    if (kind == 'E') e.attrs.clear();
    Events.push_back(std::move(e));
    // The test at the end shows the reader delivers one more event after the stop request.
    if (StopAfter >= 0 && static_cast<int>(Events.size()) >= StopAfter) StopParse();
  }
};

// plain selects the lenient loader, which skips leading line breaks and accepts unquoted values.
std::vector<TRecorder::Event> Parse(const std::string& xml, bool plain = false) {
  TStringStream s(xml);
  TRecorder r;
  if (plain)
    r.LoadFromStreamPlain(s);
  else
    r.LoadFromStream(s);
  return r.Events;
}

// Returns the message of an Exception raised while parsing, or an empty string when the parse
// succeeds.
std::string ParseError(const std::string& xml) {
  try {
    Parse(xml);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

}  // namespace

TEST(XmlReader, EventsEqualLxml) {
  // make_parts.py writes the parts into a fresh folder, and also LibreOffice parts when a path to
  // it is passed. The parts are sorted for a stable order, and at least ten are required.
  // lxml_events.py then writes a .events file next to each part.
  const std::string dir = kxtest::NewTempDir();
  std::string soffice;
  if (kxtest::FileExists("/usr/bin/soffice")) soffice = "/usr/bin/soffice";
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 " KX_TEST_DIR "/make_parts.py '" + dir + "' " + soffice, &output), 0)
      << output;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string p = entry.path().string();
    if (entry.is_regular_file() && (p.ends_with(".xml") || p.ends_with(".rels") || p.ends_with(".vml")))
      files.push_back(p);
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 10u);
  std::string list;
  for (const auto& f : files) list += " '" + f + "'";
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 " KX_TEST_DIR "/lxml_events.py" + list, &output), 0) << output;
  bool sawLibreOffice = false;
  for (const auto& f : files) {
    if (f.find("/libreoffice_") != std::string::npos) sawLibreOffice = true;
    TFileStream in(f, fmOpenRead);
    TEventDump dump;
    dump.LoadFromStream(in);
    const std::string expected = kxtest::ReadFile(f + ".events");
    // Finds the first differing byte, then backs up to the start of its line so both sides print
    // from the same place. For example, "S a\nT x\n" against "S a\nT y\n" gives i=6 and a newline
    // at 3, so both print from 4. i==0 avoids i-1 wrapping, and npos means the first line.
    if (dump.Out != expected) {
      // Report the first line that differs.
      std::size_t i = 0;
      while (i < dump.Out.size() && i < expected.size() && dump.Out[i] == expected[i]) ++i;
      const std::size_t from = dump.Out.rfind('\n', i == 0 ? 0 : i - 1);
      const std::size_t at = from == std::string::npos ? 0 : from + 1;
      ADD_FAILURE() << f << "\n ours: " << dump.Out.substr(at, 200) << "\n lxml: " << expected.substr(at, 200);
    }
  }
  // When LibreOffice is installed, at least one compared part must come from it.
  if (!soffice.empty()) {
    EXPECT_TRUE(sawLibreOffice);
  }
}

TEST(XmlReader, NamesHashesAndTexts) {
  // The seven events are P, S x:sst, S v, E v, S c, E c and E x:sst; the empty tag c yields both a
  // start and an end event.
  auto ev = Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<x:sst a=\"1\" x:b='2'>\r<v>42</v><c/>\r</x:sst>");
  ASSERT_EQ(ev.size(), 7u);
  EXPECT_EQ(ev[0].kind, 'P');
  EXPECT_EQ(ev[1].name, "x:sst");
  EXPECT_EQ(ev[1].prefix, "x");
  // The hash is the sum of the bytes of the qualified name: "sst" is 115+115+116=346, and the
  // prefix adds 'x' and ':', giving 524.
  EXPECT_EQ(ev[1].hash, 346u + 'x' + ':');
  // The CR is reported as a line feed.
  EXPECT_EQ(ev[1].text, "\n");  // the writer's CR after a start tag
  EXPECT_EQ(ev[1].attrs, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"x:b", "2"}}));
  EXPECT_EQ(ev[2].name, "v");
  EXPECT_EQ(ev[2].prefix, "");  // no prefix carried over from the tag before
  EXPECT_EQ(ev[2].text, "42");
  EXPECT_FALSE(ev[3].hasText);  // </v> directly followed by <c/>
  EXPECT_EQ(ev[4].name, "c");
  EXPECT_EQ(ev[5].kind, 'E');
  EXPECT_EQ(ev[5].text, "\n");  // text after an empty-element tag is offered too
  EXPECT_EQ(ev[6].kind, 'E');
  EXPECT_NE(ev[1].hashB, ev[2].hashB);

  // Plain: leading line breaks of a text skipped; unquoted values accepted.
  auto plain = Parse("<r a=1 b = \"2\" c=x/>\r\nabc<s>\r\nxyz</s>", true);
  ASSERT_GE(plain.size(), 3u);
  // Spaces around = and unquoted values are accepted in plain mode.
  EXPECT_EQ(plain[0].attrs, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "2"}, {"c", "x"}}));
  EXPECT_EQ(plain[2].name, "s");
  EXPECT_EQ(plain[2].text, "xyz");
  // In the normal mode the leading line break of a text is kept, with CR LF read as one line feed.
  auto strict = Parse("<s>\r\nabc</s>");
  EXPECT_EQ(strict[0].text, "\nabc");
}

// Known entities and decimal or hex references are decoded to UTF-8, and an unknown named entity
// is dropped. A bare &, an & without ;, and malformed references stay literal. &#0; becomes
// U+FFFD. CDATA is copied raw, even when unterminated. CR LF and a lone CR both become LF.
TEST(XmlReader, ReferencesAndOddText) {
  const struct {
    const char* raw;
    const char* text;
  } cases[] = {
      {"a &lt; b &amp;&amp; c", "a < b && c"},
      {"&#65;&#x42;&#x20AC;&#128512;", "AB\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"x&unknown;y", "xy"},
      {"lone & here", "lone & here"},
      {"a &amp b", "a &amp b"},
      {"&#;&#x;&#12a;", "&#;&#x;&#12a;"},
      {"&#0;", "\xEF\xBF\xBD"},
      {"<![CDATA[<b>&amp;]]>x", "<b>&amp;x"},
      {"<![CDATA[unterminated", "unterminated"},
      {"l1\r\nl2\rl3", "l1\nl2\nl3"},
  };
  for (const auto& c : cases) {
    std::string out;
    XmlDecodeText(c.raw, out);
    EXPECT_EQ(out, c.text) << c.raw;
  }
  std::string attr;
  // In attributes, CR LF, tab and LF each become one space, while the references 10 and 9 keep a
  // real line feed and tab.
  XmlDecodeAttribute("a\r\nb\tc\nd&#10;e&#9;", attr);
  EXPECT_EQ(attr, "a b c d\ne\t");

  // Texts and values far beyond one buffer.
  const std::string big(1 << 20, 'q');
  // Each piece is 1 MiB. The text and the CDATA after it are joined into one text.
  auto ev = Parse("<r v=\"" + big + "\">" + big + "<![CDATA[" + big + "]]></r>");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].attrs[0].second, big);
  EXPECT_EQ(ev[0].text, big + big);
}

TEST(XmlReader, CommentsDeclarationsAndStop) {
  // A > inside a comment does not end it. The events are C, S r, C and E r.
  auto ev = Parse("<!-- one > two --><r><!--x-->t</r>");
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].kind, 'C');
  EXPECT_EQ(ev[0].text, " one > two ");
  EXPECT_EQ(ev[2].kind, 'C');

  // UTF-8 in either case, a declaration without an encoding, and a byte order mark are accepted.
  for (const char* ok :
       {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", "<?xml version=\"1.0\" encoding=\"utf-8\"?><r/>",
        "<?xml version=\"1.0\"?><r/>", "\xEF\xBB\xBF<r/>"})
    EXPECT_EQ(ParseError(ok), "") << ok;
  EXPECT_EQ(ParseError("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r/>"),
            "Unsupported encoding of xml: \"ISO-8859-1\". Must be utf-8");
  EXPECT_EQ(ParseError("no markup at all"), "Syntax error in XML: can not find \"<\"");
  EXPECT_EQ(ParseError("<r a=\"unterminated"), "Unexcpected end of file in XML");
  EXPECT_EQ(ParseError("<r><!-- open"), "Unexcpected end of file in XML");
  // Empty input raises no error.
  EXPECT_EQ(ParseError(""), "");
  // A document type declaration: refused, with or without an internal subset
  // (whose entities would stand for texts the part does not hold).
  for (const char* dtd : {"<?xml version=\"1.0\"?>\n<!DOCTYPE r [ <!ELEMENT r ANY> ]>\n<r>t</r>",
                          "<!DOCTYPE sst [<!ENTITY e \"shared\">]><sst><si><t>&e;</t></si></sst>",
                          "<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>"})
    EXPECT_EQ(ParseError(dtd),
              "The XML part declares a document type (<!DOCTYPE>), which a workbook package does not allow")
        << dtd;

  // Three events are reached while b is recorded; the end of the empty b still follows.
  TStringStream s("<a/><b/><c/><d/>");
  TRecorder r;
  r.StopAfter = 3;
  r.LoadFromStream(s);
  EXPECT_EQ(r.Events.size(), 4u);  // a, /a, b (stop asked) and the end of the empty b
}
