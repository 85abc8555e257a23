// Names and delimiters that strict readers would take otherwise than meant:
// column names that only some XML parsers take as names (the euro and trade
// mark signs), "xmlns" as an attribute, names that read alike once the ANSI
// encoding replaced their characters, a delimiter of two bars beside values
// that begin or end with a bar, a delimiter that ends in a blank, and a
// delimiter that is the quote, holds it or is held in it, and destination
// names that begin or end with blanks or are blanks alone. Each file is read
// back by expat (Python's ElementTree) and lxml, by json with a name twice
// refused, or split from either end; the last ones are refused before any
// file is written.
#include <gtest/gtest.h>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

class StrictReadersRun : public e2e::TUnattendedRun {};

// check.py <kind> <file> <encoding> <expected JSON>
//   child, attr: the records as [name, text] pairs, read by expat and lxml;
//   json: the records of the array "rows" as [name, value] pairs;
//   split: {"delimiter": ..., "rows": [...]}, each line split from the start
//   and from the end, a field that begins with a double quote read to its
//   closing one (doubled inside).
const char kCheck[] = R"py(import json, sys
import xml.etree.ElementTree as ET
from lxml import etree

kind, path, encoding, want = sys.argv[1], sys.argv[2], sys.argv[3], json.loads(sys.argv[4])
codec = {"ANSI": "cp1252", "UTF-8": "utf-8", "Unicode": "utf-16"}[encoding]

def strict(pairs):
    names = [name for name, _ in pairs]
    if len(names) != len(set(names)):
        raise ValueError("a name twice: %r" % names)
    return dict(pairs)

def split(line, d):
    fields, i = [], 0
    while True:
        if line.startswith('"', i):
            value, j = "", i + 1
            while True:
                k = line.index('"', j)
                if line.startswith('"', k + 1):
                    value, j = value + line[j:k] + '"', k + 2
                else:
                    value, i = value + line[j:k], k + 1
                    break
            fields.append(value)
            if i == len(line):
                return fields
            assert line.startswith(d, i), (line, i)
            i += len(d)
        else:
            k = line.find(d, i)
            if k < 0:
                fields.append(line[i:])
                return fields
            fields.append(line[i:k])
            i = k + len(d)

if kind in ("child", "attr"):
    strict_lxml = etree.XMLParser(recover=False, resolve_entities=False, no_network=True)
    for reader, root in (("expat", ET.parse(path).getroot()), ("lxml", etree.parse(path, strict_lxml).getroot())):
        assert root.tag == "rows" and all(rec.tag == "row" for rec in root), (reader, [r.tag for r in root])
        if kind == "child":
            got = [[[e.tag, e.text or ""] for e in rec] for rec in root]
        else:
            got = [[[n, v] for n, v in rec.attrib.items()] for rec in root]
        assert got == want, (reader, got, want)
    assert all(not rec.nsmap for rec in etree.parse(path, strict_lxml).getroot())
elif kind == "json":
    text = open(path, "rb").read().decode(codec)
    got = [[list(p) for p in r.items()] for r in json.loads(text, object_pairs_hook=strict)["rows"]]
    assert got == want, (got, want)
else:
    lines = open(path, "rb").read().decode(codec).split("\r\n")
    assert lines.pop() == "", lines
    d = want["delimiter"]
    for line, row in zip(lines, want["rows"], strict=True):
        assert split(line, d) == row, (line, split(line, d), row)
        backwards = [f[::-1] for f in reversed(split(line[::-1], d[::-1]))]
        assert backwards == row, (line, backwards, row)
print("ok")
)py";

}  // namespace

TEST_F(StrictReadersRun, NamesAndDelimitersReadBackAsWrittenOrAreRefused) {
  // The euro sign, "Preis in " and the euro sign, the trade mark sign, the
  // euro sign and "uro", xmlns, XMLNS, then U+0100 U+0141, U+0436 U+0436
  // (which Windows-1252 cannot hold) and "??", which keeps its name in ANSI
  // too: the names made for the two before it avoid it.
  const std::string names =
      "SELECT 5 AS `\xE2\x82\xAC`, 6 AS `Preis in \xE2\x82\xAC`, 7 AS `\xE2\x84\xA2`, 'a<b' AS `\xE2\x82\xAC"
      "uro`, 'ctl01' AS xmlns, 'x' AS XMLNS, 'one' AS `\xC4\x80\xC5\x81`, 'two' AS `\xD0\xB6\xD0\xB6`, "
      "'three' AS `??`";
  const std::string bars =
      "SELECT '|' AS a, 'e|' AS b, 'f' AS c UNION ALL SELECT '|x', 'y|z', '||' UNION ALL SELECT 'a\"b', '\"', "
      "'x|||y'";
  // One record as [name, value] pairs, in JSON (names with JSON escapes).
  auto record = [](const std::vector<std::string>& names, const std::vector<std::string>& values) {
    std::string text = "[[";
    for (size_t i = 0; i < names.size(); ++i) text += (i ? ", [\"" : "[\"") + names[i] + "\", " + values[i] + "]";
    return text + "]]";
  };
  const std::vector<std::string> texts = {"\"5\"", "\"6\"",   "\"7\"",   "\"a<b\"",  "\"ctl01\"",
                                          "\"x\"", "\"one\"", "\"two\"", "\"three\""};
  const std::vector<std::string> typed = {"5",     "6",       "7",       "\"a<b\"",  "\"ctl01\"",
                                          "\"x\"", "\"one\"", "\"two\"", "\"three\""};
  const std::string u0100u0141 = "\\u0100\\u0141", u0436u0436 = "\\u0436\\u0436";
  const std::string childNames = record(
      {"_", "Preis_in__", "__2", "_uro", "xmlns", "XMLNS", u0100u0141, u0436u0436, "__"}, texts);
  const std::string attrNames = record(
      {"_", "Preis_in__", "__2", "_uro", "_xmlns", "_XMLNS", u0100u0141, u0436u0436, "__"}, texts);
  const std::string ansiNames = record({"_", "Preis_in__", "__2", "_uro", "xmlns", "XMLNS", "__", "___2", "___3"},
                                       texts);
  auto json = [&](const std::string& a, const std::string& b, const std::string& c) {
    return record({"\\u20ac", "Preis in \\u20ac", "\\u2122", "\\u20acuro", "xmlns", "XMLNS", a, b, c}, typed);
  };
  const std::string barRows = R"({"delimiter": "||", "rows": [["a", "b", "c"], ["|", "e|", "f"], ["|x", "y|z", "||"], )"
                              R"(["a\"b", "\"", "x|||y"]]})";
  const std::string three = "SELECT 1 AS a, 'v' AS b, 2 AS c";
  const std::string commaBlankRows =
      R"({"delimiter": ", ", "rows": [["a", "b", "c"], ["|", "e|", "f"], ["|x", "y|z", "||"], )"
      R"(["a\"b", "\"", "x|||y"]]})";
  const std::string unsplit =
      ": a reader could not tell a delimiter from a quote. Give a delimiter and a quote that do not hold each "
      "other.";
  const std::string xmlKeys = "DestType=Xml\r\nRootName=rows\r\nRecordName=row\r\nFieldNodeType=";
  const std::string jsonKeys = "DestType=Json\r\nArrayName=rows\r\nJsonFormat=";
  const std::string ansiLoss = "lost 4 characters that the encoding \"ANSI\" cannot hold (written as ";
  const struct {
    const char* file;
    std::string keys;  // before the helper's own, so they win
    const std::string& sql;
    const char* kind;
    const char* encoding;
    std::string expected;  // what the reader reads; empty when refused
    std::string message;   // on stderr
  } cases[] = {
      {"child.xml", xmlKeys + "Child Element\r\n", names, "child", "UTF-8", childNames, ""},
      {"attr.xml", xmlKeys + "Attribute\r\n", names, "attr", "UTF-8", attrNames, ""},
      {"attr16.xml", xmlKeys + "Attribute\r\n", names, "attr", "Unicode", attrNames, ""},
      {"child-ansi.xml", xmlKeys + "Child Element\r\n", names, "child", "ANSI", ansiNames,
       "Names " + ansiLoss + "\"_\") in \"child-ansi.xml\"."},
      {"ansi.json", jsonKeys + "Array With Name\r\n", names, "json", "ANSI", json("??_2", "??_3", "??"),
       "Names or other text " + ansiLoss + "\"?\") in \"ansi.json\"."},
      {"utf8.json", jsonKeys + "One By One\r\n", names, "json", "UTF-8", json(u0100u0141, u0436u0436, "??"), ""},
      {"bars.txt", "DestDelimiter=||\r\nDestQuotedBy=None\r\n", bars, "split", "UTF-8", barRows, ""},
      {"quoted.txt", "DestDelimiter=||\r\nDestQuotedBy=\"\r\n", bars, "split", "UTF-8", barRows, ""},
      {"same.csv", "DestDelimiter=\"\r\nDestQuotedBy=\"\r\n", bars, "", "UTF-8", "",
       "The keys \"DestDelimiter\" and \"DestQuotedBy\" hold the same text (\"): a delimited text file needs a "
       "delimiter other than its quote character."},
      // Without a quote, values that need one take the double quote.
      {"fallback.csv", "DestDelimiter=\"\r\nDestQuotedBy=None\r\n", bars, "", "UTF-8", "",
       "The delimiter of \"DestDelimiter\" (\") holds the double quote, which encloses values when "
       "\"DestQuotedBy\" gives no quote: a reader could not tell a delimiter from a quote. Give a delimiter "
       "without a double quote, or a quote."},
      // A delimiter that holds the quote, or a quote that holds the delimiter.
      {"quote-in-delimiter.csv", "DestDelimiter=\"|\r\nDestQuotedBy=\"\r\n", bars, "", "UTF-8", "",
       "The delimiter of \"DestDelimiter\" (\"|) holds the quote of \"DestQuotedBy\" (\")" + unsplit},
      {"stars.txt", "DestDelimiter=**\r\nDestQuotedBy=*\r\n", bars, "", "UTF-8", "",
       "The delimiter of \"DestDelimiter\" (**) holds the quote of \"DestQuotedBy\" (*)" + unsplit},
      {"star-quotes.txt", "DestDelimiter=*\r\nDestQuotedBy=**\r\n", bars, "", "UTF-8", "",
       "The quote of \"DestQuotedBy\" (**) holds the delimiter of \"DestDelimiter\" (*)" + unsplit},
      // Destination names that begin or end with blanks, or are blanks
      // alone, as the session file keeps them (between quotes).
      {"blanks.json", jsonKeys + "Array With Name\r\nFields=\"  Town \xC3\xA9###NULL|   ###NULL| x ###NULL\"\r\n",
       three, "json", "UTF-8", record({"  Town \\u00e9", "   ", " x "}, {"1", "\"v\"", "2"}), ""},
      // A delimiter that ends in a blank, as the session file keeps it.
      {"comma-blank.csv", "DestDelimiter=\", \"\r\n", bars, "split", "UTF-8", commaBlankRows, ""},
  };
  kxtest::WriteFile(FDir + "/check.py", kCheck);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string session = std::string(c.file) + ".uld";
    std::string text = kxtest::ReadFile(FDir + "/" + Session(session, "", c.file, "", c.sql));
    text.insert(text.find("\r\n") + 2, c.keys + "Encoding=" + c.encoding + "\r\n");
    kxtest::WriteFile(FDir + "/" + session, text);
    const auto run = Run({"session=" + session, "logfile=" + session + ".log"});
    EXPECT_EQ(c.message.empty() ? 0 : 2, run.Code) << run.Output;
    if (!c.message.empty()) {
      EXPECT_TRUE(ToldOnStderr(run.Output, c.message)) << run.Output;
    }
    if (c.expected.empty()) {
      EXPECT_FALSE(kxtest::FileExists(FDir + "/" + c.file));
      continue;
    }
    // JSON "One By One" is records one after another: read as an array.
    if (std::string(c.file) == "utf8.json")
      kxtest::WriteFile(FDir + "/" + c.file, "{\"rows\": [" + kxtest::ReadFile(FDir + "/" + c.file) + "]}");
    std::string output;
    EXPECT_EQ(0, kxtest::RunCommand("cd '" + FDir + "' && /usr/bin/python3 check.py " + c.kind + " " + c.file + " '" +
                                        c.encoding + "' " + e2e::ShellQuote(c.expected) + " 2>&1",
                                    &output))
        << output;
  }
}
