// XML: the bytes of both layouts, the declaration per encoding, and xmllint
// and Python's ElementTree reading every layout in every encoding.
#include <gtest/gtest.h>

#include <memory>

#include "engine/UXmlWriter.h"
#include "tests/engine/writers/WriterTestUtil.h"
#include "tests/support/TestEnv.h"

using namespace kxwriters;

namespace {

std::string RunXml(const std::string& file, const std::string& encoding, const std::string& nodeType,
                   const std::vector<TColumnDef>& columns, const TRows& rows, const std::string& root = "",
                   const std::string& record = "") {
  TXmlWriter w;
  w.SetFileName(file);
  w.SetEncoding(encoding);
  w.FRootName = root;
  w.FRecordName = record;
  w.FFieldNodeType = nodeType;
  std::unique_ptr<TTableStruct> ts(MakeSourceStruct("orders", columns));
  RunWriter(w, ts.get(), rows);
  return kxtest::ReadFile(file);
}

}  // namespace

TEST(XmlWriter, ChildElementsAndAttributesGiveTheseBytes) {
  std::string dir = kxtest::NewTempDir();
  const std::vector<TColumnDef> cols = {{"id", ftInteger}, {"note", ftMemo}};
  const TRows rows = {{"1", "a<b & \"c\""}, {"2", ""}};
  EXPECT_EQ(RunXml(dir + "/c.xml", "UTF-8", "", cols, rows),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DataSet>\r\n"
            "  <orders>\r\n    <id>1</id>\r\n"
            "    <note><![CDATA[a<b & \"c\"]]></note>\r\n  </orders>\r\n"
            "  <orders>\r\n    <id>2</id>\r\n    <note></note>\r\n  </orders>\r\n"
            "</DataSet>");
  EXPECT_EQ(RunXml(dir + "/a.xml", "UTF-8", "Attribute", cols, rows, "Orders", "Order"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Orders>\r\n"
            "  <Order id=\"1\" note=\"a&lt;b &amp; &quot;c&quot;\" />\r\n"
            "  <Order id=\"2\" note=\"\" />\r\n"
            "</Orders>");
  // An empty table: declaration, root start tag, root end tag.
  EXPECT_EQ(RunXml(dir + "/e.xml", "UTF-8", "", cols, {}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<DataSet>\r\n</DataSet>");
}

TEST(XmlWriter, DeclarationNamesTheEncodingWritten) {
  struct Case {
    const char* encoding;
    const char* declared;
    const char* mark;
  } cases[] = {{"ANSI", "windows-1252", ""},
               {"UTF-8", "UTF-8", ""},
               {"UTF-8 + BOM", "UTF-8", "EF BB BF"},
               {"Unicode", "UTF-16", "FF FE"},
               {"Unicode Big Endian", "UTF-16", "FE FF"}};
  EXPECT_EQ(TXmlWriter::DeclaredEncoding("ANSI"), "windows-1252");
  for (const auto& c : cases) EXPECT_EQ(TXmlWriter::DeclaredEncoding(c.encoding), c.declared);
  std::string dir = kxtest::NewTempDir();
  std::string bytes = RunXml(dir + "/u.xml", "Unicode Big Endian", "", {{"id", ftInteger}}, {});
  EXPECT_EQ(Hex(bytes.substr(0, 6)), "FE FF 00 3C 00 3F");
}

TEST(XmlWriter, NamesAndTextsThatXmlCannotTakeAsTheyAre) {
  EXPECT_EQ(TXmlWriter::MakeXmlName("Order Date"), "Order_Date");
  EXPECT_EQ(TXmlWriter::MakeXmlName("1st"), "_st");
  EXPECT_EQ(TXmlWriter::MakeXmlName("a:b/c-d.e"), "a_b_c-d.e");
  EXPECT_EQ(TXmlWriter::MakeXmlName("Gr\xC3\xB6\xC3\x9F"
                                    "e"),
            "Gr\xC3\xB6\xC3\x9F"
            "e");
  EXPECT_EQ(TXmlWriter::MakeXmlName(""), "_");
  // Characters that only the later editions' name rules take (the euro and
  // trade mark signs, a letter outside the plane of the earlier rules) stand
  // as "_" too, so that expat reads the name; combining marks and digits of
  // other scripts stay after the first character.
  EXPECT_EQ(TXmlWriter::MakeXmlName("Preis in \xE2\x82\xAC"), "Preis_in__");
  EXPECT_EQ(TXmlWriter::MakeXmlName("\xE2\x82\xAC"
                                    "uro\xE2\x84\xA2"),
            "_uro_");
  EXPECT_EQ(TXmlWriter::MakeXmlName("\xF0\x90\x90\x80x\xCD\x85\xD9\xA0"), "_x\xCD\x85\xD9\xA0");
  EXPECT_EQ(TXmlWriter::MakeXmlName("\xD9\xA0x"), "_x");
  // A name the file's encoding cannot hold stands as "_", counted; what the
  // encoding holds stays.
  struct NameCase {
    const char* text;
    TFlatFileWriter::TTextEncoding encoding;
    const char* name;
    size_t lost;
  } names[] = {
      {"\xE5\x90\x8D\xE5\x89\x8D", TFlatFileWriter::teAnsi, "__", 2},  // 名前
      {"\xE5\x90\x8D\xE5\x89\x8D", TFlatFileWriter::teUtf16LE, "\xE5\x90\x8D\xE5\x89\x8D", 0},
      {"Gr\xC3\xB6\xC3\x9F"
       "e \xCE\x96",
       TFlatFileWriter::teAnsi,
       "Gr\xC3\xB6\xC3\x9F"
       "e__",
       1},  // Größe Ζ
      {"a b", TFlatFileWriter::teAnsi, "a_b", 0},
  };
  for (const auto& c : names) {
    size_t lost = 0;
    EXPECT_EQ(TXmlWriter::MakeXmlName(c.text, c.encoding, &lost), c.name) << c.text;
    EXPECT_EQ(lost, c.lost) << c.text;
  }

  // Characters XML cannot hold become "?" and are counted; CR is a reference
  // (between two sections in CDATA), so a parser does not fold it into LF.
  std::string s;
  EXPECT_EQ(TXmlWriter::AppendEscaped(s, std::string("&lt;<\x01\x7F\xC3(\xEF\xBF\xBF\r\n\0", 15), false), 4u);
  EXPECT_EQ(s, "&amp;lt;&lt;?\x7F?(?&#13;\n?");
  s.clear();
  EXPECT_EQ(TXmlWriter::AppendEscaped(s, "\t\r\n\xEF\xBF\xBE", true), 1u);
  EXPECT_EQ(s, "&#9;&#13;&#10;?");
  s.clear();
  EXPECT_EQ(TXmlWriter::AppendCData(s, "a]]>b]]]>c\x02"), 1u);
  EXPECT_EQ(s, "a]]]]><![CDATA[>b]]]]]><![CDATA[>c?");
  s.clear();
  EXPECT_EQ(TXmlWriter::AppendCData(s, "x\ry]]\r\nz\r"), 0u);
  EXPECT_EQ(s, "x]]>&#13;<![CDATA[y]]]]>&#13;<![CDATA[\nz]]>&#13;<![CDATA[");
}

TEST(XmlWriter, CleanedNamesStayUniqueAndBytesStandPlain) {
  // "a b", "a_b" and "a\"b" all clean to a_b: a number tells them apart, so
  // the attribute layout stays well-formed, and the columns "a_b" and
  // "a_b_2" keep their own names, which the names made up avoid. Bytes
  // (hexadecimal digits) of any binary type stand as plain text, never in CDATA.
  const std::vector<TColumnDef> cols = {{"a b", ftString},   {"a_b", ftString}, {"a\"b", ftString},
                                        {"a_b_2", ftString}, {"pic", ftBlob},   {"raw", ftVarBytes}};
  const TRows rows = {{"1", "2", "3", "4", "C328FF", ""}};
  const std::string dir = kxtest::NewTempDir();
  EXPECT_EQ(RunXml(dir + "/a.xml", "UTF-8", "Attribute", cols, rows, "R", "r"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<R>\r\n"
            "  <r a_b_3=\"1\" a_b=\"2\" a_b_4=\"3\" a_b_2=\"4\" pic=\"C328FF\" raw=\"\" />\r\n</R>");
  const TRows want = {{"a_b_3", "a_b", "a_b_4", "a_b_2", "pic", "raw"}, rows[0]};
  for (const char* layout : {"child", "attr"}) {
    const std::string file = dir + "/" + layout + ".xml";
    RunXml(file, "UTF-8", std::string(layout) == "child" ? "Child Element" : "Attribute", cols, rows);
    std::string out;
    EXPECT_EQ(Check({"xml", file, "UTF-8", ExpectedArg(want), layout}, &out), 0) << layout << "\n" << out;
  }
}

// A column whose name XML takes as it is keeps it; the name made for another
// column ("a€" cleans to "a_") avoids it, so a reader that looks up "a_"
// finds that column's value.
TEST(XmlWriter, AColumnsOwnNameIsNeverMadeUpForAnother) {
  const std::vector<TColumnDef> cols = {{"a\xE2\x82\xAC", ftInteger}, {"a_", ftInteger}};
  const TRows rows = {{"1", "2"}};
  const std::string dir = kxtest::NewTempDir();
  for (const char* layout : {"child", "attr"}) {
    const std::string file = dir + "/" + layout + ".xml";
    RunXml(file, "UTF-8", std::string(layout) == "child" ? "Child Element" : "Attribute", cols, rows);
    std::string out;
    EXPECT_EQ(Check({"xml", file, "UTF-8", ExpectedArg({{"a__2", "a_"}, rows[0]}), layout}, &out), 0) << layout << "\n"
                                                                                                      << out;
  }
}

TEST(XmlWriter, NamesOutsideTheEarlierNameRulesAndXmlnsReadInExpat) {
  // € and ™ are names to libxml2 but not to expat; an attribute "xmlns"
  // would declare a namespace and be no value. ElementTree (expat, with
  // namespaces) must read every name and value in both layouts.
  const std::vector<TColumnDef> cols = {{"\xE2\x82\xAC", ftInteger},
                                        {"Preis in \xE2\x82\xAC", ftInteger},
                                        {"\xE2\x84\xA2", ftInteger},
                                        {"\xE2\x82\xAC"
                                         "uro",
                                         ftString},
                                        {"xmlns", ftString},
                                        {"XMLNS", ftString},
                                        {"_xmlns", ftString}};
  const TRows rows = {{"5", "6", "7", "a<b", "ctl01", "x", "y"}};
  const std::string dir = kxtest::NewTempDir();
  for (const char* layout : {"child", "attr"}) {
    const bool child = std::string(layout) == "child";
    // The column "_xmlns" keeps its name; the attribute made for "xmlns" avoids it.
    const TRows want = {
        {"_", "Preis_in__", "__2", "_uro", child ? "xmlns" : "_xmlns_2", child ? "XMLNS" : "_XMLNS", "_xmlns"},
        rows[0]};
    for (const char* enc : {"UTF-8", "ANSI", "Unicode"}) {
      const std::string file = dir + "/" + layout + ".xml";
      RunXml(file, enc, child ? "Child Element" : "Attribute", cols, rows, "rows", "row");
      std::string out;
      EXPECT_EQ(Check({"xml", file, enc, ExpectedArg(want), layout}, &out), 0) << layout << " " << enc << "\n" << out;
    }
  }
}

TEST(XmlWriter, ParsersReadBothLayoutsInEveryEncoding) {
  // Column names that are no XML names, values with markup, quotes, line
  // breaks, tabs, control characters and the CDATA end marker.
  const std::vector<TColumnDef> cols = {
      {"id", ftInteger}, {"full name", ftString}, {"price", ftFloat}, {"note", ftMemo}};
  TRows rows = FixtureRows();
  rows.push_back({"4", "bell\x07 here", "", "]]>"});
  const std::string names[] = {"id", "full_name", "price", "note"};

  std::string dir = kxtest::NewTempDir();
  bool haveXmllint = kxtest::RunCommand("command -v xmllint") == 0;
  for (const char* layout : {"child", "attr"}) {
    for (const char* enc : {"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"}) {
      std::string file = dir + "/out.xml";
      RunXml(file, enc, std::string(layout) == "child" ? "Child Element" : "Attribute", cols, rows);
      if (haveXmllint) {
        std::string out;
        EXPECT_EQ(kxtest::RunCommand("xmllint --noout '" + file + "'", &out), 0) << layout << " " << enc << "\n" << out;
      }
      TRows want = {{names[0], names[1], names[2], names[3]}};
      for (const auto& r : rows) {
        std::vector<std::string> v = r;
        if (v[1] == "bell\x07 here") v[1] = "bell? here";
        // A memo in the child layout sits in CDATA; its own CR reads back as CR.
        want.push_back(v);
      }
      std::string out;
      EXPECT_EQ(Check({"xml", file, enc, ExpectedArg(want), layout}, &out), 0) << layout << " " << enc << "\n" << out;
    }
  }
}

TEST(XmlWriter, CharactersXmlCannotHoldAreCountedPerColumnAndCrReadsBack) {
  // NUL, control characters, U+FFFF and U+FFFE beside CR and CR LF, in a
  // plain text and in a memo (CDATA in the child layout); two column names
  // (名前, 名字) that a Windows-1252 file cannot hold and that clean alike.
  const std::vector<TColumnDef> cols = {{"id", ftInteger},
                                        {"text", ftString},
                                        {"memo", ftMemo},
                                        {"\xE5\x90\x8D\xE5\x89\x8D", ftString},
                                        {"\xE5\x90\x8D\xE5\xAD\x97", ftString}};
  const TRows rows = {
      {"1", std::string("a\0b", 3), "x\x01y\rz", "ok", ""},
      {"2", "cr\rlf\r\nend", "p\xEF\xBF\xBFq\xEF\xBF\xBE", "", ""},
      {"3", "fine", "fine\r\n", "", ""},
  };
  const std::string dir = kxtest::NewTempDir();
  for (const char* layout : {"child", "attr"}) {
    for (const char* enc : {"UTF-8", "ANSI", "Unicode Big Endian"}) {
      SCOPED_TRACE(std::string(layout) + " " + enc);
      const std::string file = dir + "/marks.xml";
      TXmlWriter w;
      w.SetFileName(file);
      w.SetEncoding(enc);
      w.FFieldNodeType = std::string(layout) == "child" ? "Child Element" : "Attribute";
      std::unique_ptr<TTableStruct> ts(MakeSourceStruct("marks", cols));
      RunWriter(w, ts.get(), rows);

      const bool ansi = std::string(enc) == "ANSI";
      const std::string how = " lost characters that XML cannot hold (written as \"?\") in \"" + file + "\".";
      std::vector<std::string> losses = {"1 value of the column \"text\"" + how,
                                         "2 values of the column \"memo\"" + how};
      if (ansi)
        losses.push_back("Names lost 4 characters that the encoding \"ANSI\" cannot hold (written as \"_\") in \"" +
                         file + "\".");
      EXPECT_EQ(w.TakeTextLosses(), losses);

      TRows want = {{"id", "text", "memo", ansi ? "__" : cols[3].Name, ansi ? "___2" : cols[4].Name}};
      for (const auto& r : TRows{{"1", "a?b", "x?y\rz", "ok", ""},
                                 {"2", "cr\rlf\r\nend", "p?q?", "", ""},
                                 {"3", "fine", "fine\r\n", "", ""}})
        want.push_back(r);
      std::string out;
      EXPECT_EQ(Check({"xml", file, enc, ExpectedArg(want), layout}, &out), 0) << out;
    }
  }
}
