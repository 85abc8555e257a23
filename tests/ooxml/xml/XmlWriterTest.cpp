// The XML writer's exact bytes, its escaping and its output read by lxml.
#include <gtest/gtest.h>

#include "ooxml/oxPWriteXML.h"
#include "platform/rtl/Classes.h"
#include "tests/support/TestEnv.h"

namespace {

// Every document begins with this 56-byte declaration.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

}  // namespace

// Attributes are queued for the next tag. ElementText turns the next empty tag into a pair with
// that text and is then cleared. TextElement with empty text still writes a pair.
// EmptyTagNoAttributes leaves the queued attribute for the following tag, here q. Text pending at
// EndTag is written after the start tag's CR.
TEST(XmlWriter, GoldenBytesOfEveryTagShape) {
  ASSERT_EQ(kDecl.size(), 56u);
  TMemoryStream out;
  TOxWriteXML w;
  w.BeginDocument(out);
  // Raw attributes are copied as they are, including their trailing space.
  w.AddRawAttributes("xmlns=\"http://x\" ");
  w.BeginTag("worksheet");
  w.BeginTag("sheetData");
  w.AddAttribute("r", "A1");
  w.AddAttribute("s", "1");
  w.BeginTag("c");
  w.TextElement("v", "42");
  w.EndTag();
  w.AddAttribute("left", "0.7");
  w.AddAttribute("right", "0.7");
  w.EmptyTag("pageMargins");
  w.EmptyTag("e");
  w.ElementText = "x";
  w.EmptyTag("t");
  EXPECT_EQ(w.ElementText, "");
  w.EmptyTag("t");
  w.TextElement("empty", "");
  w.AddAttribute("a", "1");
  w.TextElement("f", "SUM(A1)");
  w.AddAttribute("q", "v");
  w.EmptyTagNoAttributes("n");
  w.EmptyTag("q");
  w.BeginTag("is");
  w.ElementText = "pending";
  w.EndTag();
  w.EndTag();
  w.EndTag();
  EXPECT_EQ(w.Depth(), 0);
  EXPECT_EQ(out.DataString(), kDecl +
                                  "<worksheet xmlns=\"http://x\" >\r"
                                  "<sheetData>\r"
                                  "<c r=\"A1\" s=\"1\" >\r"
                                  "<v>42</v>\r"
                                  "</c>\r"
                                  "<pageMargins left=\"0.7\" right=\"0.7\" />\r"
                                  "<e/>\r"
                                  "<t>x</t>\r"
                                  "<t/>\r"
                                  "<empty></empty>\r"
                                  "<f a=\"1\" >SUM(A1)</f>\r"
                                  "<n/>\r"
                                  "<q q=\"v\" />\r"
                                  "<is>\r"
                                  "pending</is>\r"
                                  "</sheetData>\r"
                                  "</worksheet>\r");
  try {
    // An EndTag with no open tag left raises an error.
    w.EndTag();
    ADD_FAILURE() << "EndTag on an empty stack";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Empty stack");
  }
}

// Both forms escape < > & and both quote marks. Attributes also encode CR, LF and tab as
// references, while text encodes only CR. Controls below 0x20 become _xHHHH_, but 0x7F passes.
// Each invalid UTF-8 byte becomes U+FFFD, so the refused three-byte sequence gives three of them.
TEST(XmlWriter, Escaping) {
  const struct {
    const char* in;
    const char* attr;
    const char* text;
  } cases[] = {
      {"a<b&\"c\"", "a&lt;b&amp;&quot;c&quot;", "a&lt;b&amp;&quot;c&quot;"},
      {"it's >", "it&apos;s &gt;", "it&apos;s &gt;"},
      {"l1\r\nl2\tend", "l1&#13;&#10;l2&#9;end", "l1&#13;\nl2\tend"},
      {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"bell\x07nul", "bell_x0007_nul", "bell_x0007_nul"},
      {"\x1F\x7F", "_x001F_\x7F", "_x001F_\x7F"},
      {"bad\xFFutf\xC3", "bad\xEF\xBF\xBDutf\xEF\xBF\xBD", "bad\xEF\xBF\xBDutf\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xEF\xBF\xBE", "_xFFFE_", "_xFFFE_"},
  };
  for (const auto& c : cases) {
    std::string a, t;
    XmlEscapeAttribute(c.in, a);
    XmlEscapeText(c.in, t);
    EXPECT_EQ(a, c.attr) << c.in;
    EXPECT_EQ(t, c.text) << c.in;
  }
}

TEST(XmlWriter, LongValuesAndTwoDocuments) {
  // No limit on the length of values, texts or one tag's attributes.
  std::string big(300000, 'x');
  // The & placed at index 1000 checks that escaping still happens deep inside a long value.
  big[1000] = '&';
  TMemoryStream first, second;
  TOxWriteXML w;
  w.BeginDocument(first);
  for (int i = 0; i < 2000; ++i) w.AddAttribute("a" + std::to_string(i), "value");
  w.AddAttribute("big", big);
  w.TextElement("root", big);
  std::string escaped = big;
  escaped.replace(1000, 1, "&amp;");
  const std::string doc = first.DataString();
  EXPECT_EQ(doc.substr(0, 56), kDecl);
  EXPECT_NE(doc.find("a1999=\"value\" big=\"" + escaped + "\" >" + escaped + "</root>\r"), std::string::npos);
  // BeginDocument on another stream starts over and leaves the first stream's bytes unchanged.
  w.BeginDocument(second);
  w.EmptyTag("x");
  EXPECT_EQ(second.DataString(), kDecl + "<x/>\r");
  EXPECT_EQ(first.DataString(), doc);

  // A document abandoned half way leaves nothing buffered for the next one.
  TMemoryStream abandoned, next;
  // The abandoned stream receives only the declaration: the unfinished start tag and its queued
  // attribute are never written to it.
  w.BeginDocument(abandoned);
  w.BeginTag("open");
  w.AddAttribute("a", "1");
  w.BeginDocument(next);
  w.EmptyTag("y");
  EXPECT_EQ(abandoned.DataString(), kDecl);
  EXPECT_EQ(next.DataString(), kDecl + "<y/>\r");
}

TEST(XmlWriter, OutputReadBackByLxml) {
  const std::string dir = kxtest::NewTempDir();
  const std::string file = dir + "/doc.xml";
  {
    TFileStream out(file, fmCreate);
    TOxWriteXML w;
    w.BeginDocument(out);
    w.AddRawAttributes("xmlns=\"urn:k\" xmlns:r=\"urn:r\" ");
    w.BeginTag("root");
    w.AddAttribute("multi", "line1\r\nline2\ttab");
    w.AddAttribute("r:id", "<&>\"'");
    w.TextElement("t",
                  "a\r\nb\x01"
                  "c \xE2\x82\xAC");
    w.ElementText = "tail & more";
    w.EmptyTag("u");
    w.EndTag();
    out.Flush();
  }
  const std::string script =
      "import sys\n"
      "from lxml import etree\n"
      "root = etree.parse(sys.argv[1]).getroot()\n"
      "t = root.find('{urn:k}t')\n"
      "u = root.find('{urn:k}u')\n"
      "print(repr(t.get('multi')), repr(t.get('{urn:r}id')), repr(t.text), repr(u.text))\n";
  kxtest::WriteFile(dir + "/read.py", script);
  std::string output;
  ASSERT_EQ(kxtest::RunCommand("/usr/bin/python3 '" + dir + "/read.py' '" + file + "'", &output), 0) << output;
  // This is Python's repr of the values read by lxml. CR and tab in the attribute survive through
  // their references, the control character comes back as the literal text _x0001_, and the
  // pending text of u is decoded.
  EXPECT_EQ(output, "'line1\\r\\nline2\\ttab' '<&>\"\\'' 'a\\r\\nb_x0001_c \xE2\x82\xAC' 'tail & more'\n");
}
