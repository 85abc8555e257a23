// HTML: the page around the table, escaping, and Python's html.parser.
#include <gtest/gtest.h>

#include <memory>

#include "engine/UHtmlWriter.h"
#include "tests/engine/writers/WriterTestUtil.h"
#include "tests/support/TestEnv.h"

using namespace kxwriters;

namespace {

// The fixed start of a UTF-8 page up to the table; the meta tag names UTF-8, so only runs in that
// encoding can be compared against it, and every line ends in CRLF.
const char kHead[] =
    "<html>\r\n<meta charset=\"UTF-8\">\r\n<style type=\"text/css\">\r\n"
    "body { padding:0px; margin: 0px auto; text-align: center; background-color: #DEE3E7;}\r\n"
    "body,td { font-size: 12px; line-height:22px; color: #000000;}\r\n"
    "table { width: 90%; border-collapse: collapse; }\r\n"
    "td { border: 1px outset #D1D7DC;}\r\n"
    "</style>\r\n<body>\r\n<br />\r\n<table>\r\n";

// Each call rewrites the file at the given path and returns its raw bytes, byte-order mark
// included.
std::string RunHtml(const std::string& file, const std::string& encoding, const std::vector<TColumnDef>& cols,
                    const TRows& rows) {
  THtmlWriter w;
  w.SetFileName(file);
  w.SetEncoding(encoding);
  std::unique_ptr<TTableStruct> ts(MakeSourceStruct("t", cols));
  RunWriter(w, ts.get(), rows);
  return kxtest::ReadFile(file);
}

}  // namespace

TEST(HtmlWriter, PageBytesWithEscapedNamesAndValues) {
  std::string dir = kxtest::NewTempDir();
  const std::vector<TColumnDef> cols = {{"id", ftInteger}, {"a<b>", ftString}};
  // With no rows the page still carries the header row of column names, escaped like values, and
  // ends at "</html>" with no line break after it.
  EXPECT_EQ(
      RunHtml(dir + "/e.html", "UTF-8", cols, {}),
      std::string(kHead) + "<tr>\r\n<td>id</td>\r\n<td>a&lt;b&gt;</td>\r\n</tr>\r\n</table>\r\n</body>\r\n</html>");
  // Ampersands, angle brackets and double quotes are escaped, while spaces are kept as they are.
  EXPECT_EQ(RunHtml(dir + "/r.html", "UTF-8", cols, {{"1", "<b>\"x\" & y</b>"}}),
            std::string(kHead) +
                "<tr>\r\n<td>id</td>\r\n<td>a&lt;b&gt;</td>\r\n</tr>\r\n"
                "<tr>\r\n<td>1</td>\r\n<td>&lt;b&gt;&quot;x&quot; &amp; y&lt;/b&gt;</td>\r\n</tr>\r\n"
                "</table>\r\n</body>\r\n</html>");
}

TEST(HtmlWriter, ParserSeesValuesAsTextInEveryEncoding) {
  std::string dir = kxtest::NewTempDir();
  // The header row of names comes first, because the page writes it before the records.
  TRows want = {{"id", "name", "price", "note"}};
  for (const auto& r : FixtureRows()) want.push_back(r);
  for (const char* enc : {"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"}) {
    std::string file = dir + "/out.html";
    RunHtml(file, enc, FixtureColumns(), FixtureRows());
    std::string out;
    EXPECT_EQ(Check({"html", file, enc, ExpectedArg(want)}, &out), 0) << enc << "\n" << out;
  }
}

TEST(HtmlWriter, CharactersAPageCannotCarryAreCountedPerColumn) {
  // NUL, control characters and U+FFFF become "?", counted per column (and
  // in the names apart); line breaks and tabs stay.
  const std::vector<TColumnDef> cols = {{"id", ftInteger}, {"na\x01me", ftString}, {"note", ftMemo}};
  // The string is built with length 3 so that the NUL survives, and the bytes EF BF BF are U+FFFF
  // in UTF-8.
  const TRows rows = {{"1", "plain\ttab", std::string("a\0b", 3)}, {"2", "cr\r\nlf\rend\n", "\xEF\xBF\xBF x\x1F"}};
  const std::string dir = kxtest::NewTempDir();
  for (const char* enc : {"ANSI", "Unicode", "UTF-8"}) {
    SCOPED_TRACE(enc);
    const std::string file = dir + "/marks.html";
    THtmlWriter w;
    w.SetFileName(file);
    w.SetEncoding(enc);
    std::unique_ptr<TTableStruct> ts(MakeSourceStruct("t", cols));
    RunWriter(w, ts.get(), rows);
    const std::string how = " that HTML cannot hold (written as \"?\") in \"" + file + "\".";
    // The column "note" loses characters in 2 values: the NUL in row 1, and U+FFFF with 0x1F in
    // row 2. The name "na\x01me" loses 1 character, and the message is the same in every encoding.
    EXPECT_EQ(w.TakeTextLosses(), (std::vector<std::string>{"2 values of the column \"note\" lost characters" + how,
                                                            "Names or other text lost 1 character" + how}));
    const TRows want = {{"id", "na?me", "note"}, {"1", "plain\ttab", "a?b"}, {"2", "cr\r\nlf\rend\n", "? x?"}};
    std::string out;
    EXPECT_EQ(Check({"html", file, enc, ExpectedArg(want)}, &out), 0) << out;
  }
  // The last run of the loop wrote UTF-8, so the file's raw bytes can be searched for ASCII text,
  // showing that the "?" is in the file itself.
  EXPECT_NE(kxtest::ReadFile(dir + "/marks.html").find("<td>a?b</td>"), std::string::npos);  // the UTF-8 page
}
