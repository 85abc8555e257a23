// JSON and XML files give their readers the server's own values: a text
// stands bare in JSON only when every reader takes it back as the same value
// (and a JSON column's document always does), bytes that are no UTF-8 never
// reach a file; a long text's CDATA section holds the value and nothing else;
// a column's null text is taken by SQL scripts alone. Each file is read by
// Python's json or ElementTree, jq, lxml and xmllint, and compared with the
// server's bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

class ServerValuesReadBack : public e2e::TUnattendedRun {
protected:
  // Runs the check script with its arguments in the test folder.
  std::string Check(const std::string& script, const std::string& args) {
    kxtest::WriteFile(FDir + "/check.py", script);
    std::string output;
    kxtest::RunCommand("cd '" + FDir + "' && /usr/bin/python3 check.py " + args + " 2>&1", &output);
    return output;
  }
};

const char* const kLayouts[] = {"Array With Name", "Array Without Name", "One By One", "JSON Lines",
                                "MongoDB Export Format"};

// check.py <file> <layout> <expected JSON file>: the records as json reads
// them (a member name twice fails), each line one record in the layouts of a
// line a record; jq reads the file too (every layout but "One By One", whose
// records stand between commas), and jq and node read each record as json
// does.
const char kJsonCheck[] = R"py(import json, subprocess, sys

path, layout, want = sys.argv[1], sys.argv[2], json.load(open(sys.argv[3]))

def strict(pairs):
    names = [n for n, _ in pairs]
    assert len(names) == len(set(names)), names
    return dict(pairs)

text = open(path, "rb").read().decode("utf-8")  # strict: the file is UTF-8
load = lambda t: json.loads(t, object_pairs_hook=strict)
if layout in ("JSON Lines", "MongoDB Export Format"):
    lines = text.split("\r\n")
    assert lines.pop() == ""
    got = [load(line) for line in lines]
elif layout == "One By One":
    got = load("[" + text + "]")
else:
    doc = load(text)
    got = doc["rows"] if layout == "Array With Name" else doc
# What the file should hold: a bare text as json reads it, any other as the text.
expected = [{c: (json.loads(v[1]) if v[0] else v[1]) if v is not None else None for c, v in r.items()} for r in want]
for g, w in zip(got, expected, strict=True):
    assert g == w, (w["id"], {c: str(g.get(c))[:80] for c in w if g.get(c) != w[c]})
if layout != "One By One":
    jq = subprocess.run(["jq", "-c", ".", path], capture_output=True, text=True)
    assert jq.returncode == 0, jq.stderr
# jq and node take back from each record what json takes (every digit of an
# integer): what they write of it reads as the same value.
docs = [json.dumps(r, ensure_ascii=False) for r in got]
readers = {
    "jq": (["jq", "-c", "."], "\n".join(docs)),
    "node": (["node", "-e", "for (const t of JSON.parse(require('fs').readFileSync(0, 'utf8')))"
              " console.log(JSON.stringify(JSON.parse(t)))"], json.dumps(docs)),
}
for name, (command, feed) in readers.items():
    run = subprocess.run(command, input=feed, capture_output=True, text=True)
    assert run.returncode == 0, (name, run.stderr)
    for back, g in zip(run.stdout.splitlines(), got, strict=True):
        assert json.loads(back) == g, (name, g["id"], back[:120])
print("ok")
)py";

}  // namespace

// Texts in TEXT, VARCHAR and JSON columns, in every layout: a text that is
// an object or an array stands bare only when no reader would take another
// value from it (a member name twice, a number past a double, an integer past
// 2^53, an escape of a lone surrogate, deeper than jq reads); a JSON column's
// document stands bare whatever it is (a string, a number, null) unless the
// same holds. Nothing is lost: the run ends 0 and every value reads back, in
// Python, jq and node alike.
TEST_F(ServerValuesReadBack, JsonEmbedsOnlyWhatEveryReaderTakesBackAsItIs) {
  struct Case {
    std::string text;
    bool text_bare;  // bare in TEXT and VARCHAR
    bool json;       // the JSON column holds it too
    bool json_bare;  // bare in the JSON column
  };
  const std::string deep = std::string(250, '[') + std::string(250, ']');
  const std::string deeper = "[" + deep + "]";
  const std::vector<Case> cases = {
      {R"({"a":1,"a":2})", false, true, false},
      {R"({"a":1,"\u0061":2})", false, true, false},
      {"[1e400]", false, true, false},
      {"[-1e-400]", false, true, false},
      {R"({"s":"\ud800"})", false, false, false},
      {R"(["\udc00x"])", false, false, false},
      {R"({"a":})", false, false, false},
      {R"({"a":1} {"b":2})", false, false, false},
      {deeper, false, false, false},
      {R"({"a":[1,2.5,-3e2,true,false,null,"x\u00e9\ud83d\ude00\u0000"],"b":{},"c":[]})", true, true, true},
      {"[]", true, true, true},
      {"{}", true, true, true},
      {"{\r\n  \"m\": [\n    1 ]\r\n}", true, true, true},
      {"[4.9e-324, 1.7976931348623157e308, -0, 9007199254740992, -9007199254740992]", true, true, true},
      {"[4.9e-324, -0, 12345678901234567890]", false, true, false},
      {"[9007199254740993]", false, true, false},
      {R"({"a":18446744073709551617})", false, true, false},
      {"-9007199254740993", false, true, false},
      {"{\"x\": \"h\xC3\xA9llo \xD0\xB6 \xF0\x9F\x98\x80\"}", true, true, true},
      {deep, true, false, false},
      {R"("str")", false, true, true},
      {"123", false, true, true},
      {"null", false, true, true},
      {"plain", false, false, false},
  };
  std::string insert = "INSERT INTO texts VALUES ";
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string literal = FConn->QuoteLiteral(cases[i].text);
    insert += (i ? "," : "") + std::string("(") + std::to_string(i + 1) + "," + literal + "," + literal + "," +
              (cases[i].json ? literal : "NULL") + ")";
  }
  FConn->ExecSQL("CREATE TABLE texts (id INT PRIMARY KEY, t TEXT, v VARCHAR(600), j JSON) DEFAULT CHARSET=utf8mb4");
  FConn->ExecSQL(insert);

  // [bare, text] per value, null for NULL.
  std::string want = "[";
  auto value = [](bool bare, const std::string& text) {
    std::string escaped;
    for (unsigned char c : text) {
      if (c == '"' || c == '\\') escaped += '\\';
      if (c < 0x20) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04x", c);
        escaped += hex;
      } else {
        escaped += char(c);
      }
    }
    return std::string("[") + (bare ? "true" : "false") + ",\"" + escaped + "\"]";
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    want += (i ? "," : "") + std::string("{\"id\":[true,\"") + std::to_string(i + 1) +
            "\"],\"t\":" + value(c.text_bare, c.text) + ",\"v\":" + value(c.text_bare, c.text) +
            ",\"j\":" + (c.json ? value(c.json_bare, c.text) : "null") + "}";
  }
  kxtest::WriteFile(FDir + "/want.json", want + "]");

  for (const char* layout : kLayouts) {
    SCOPED_TRACE(layout);
    const auto run = Run(
        {"session=" + Session("texts.uld", "texts", "texts.json",
                              std::string("DestType=Json\r\nArrayName=rows\r\nJsonFormat=") + layout + "\r\n"),
         "logfile=texts.log"});
    ASSERT_EQ(0, run.Code) << run.Output;
    EXPECT_EQ("ok\n", Check(kJsonCheck, "texts.json '" + std::string(layout) + "' want.json"));
  }
}

// Bytes that are no UTF-8 inside a text that looks like JSON: it is written
// as a string with "?" for each such byte, as any other text, the column is
// named with its count and the run ends 2; the file is UTF-8.
TEST_F(ServerValuesReadBack, JsonNeverEmbedsBytesThatAreNoUtf8) {
  FConn->ExecSQL("CREATE TABLE raw (id INT PRIMARY KEY, t TEXT CHARACTER SET utf8mb3)");
  FConn->ExecSQL("INSERT INTO raw VALUES (1, _utf8mb3 X'5B22EDA080225D'), (2, '[\"ok\"]')");
  kxtest::WriteFile(FDir + "/want.json",
                    R"([{"id":[true,"1"],"t":[false,"[\"???\"]"]},{"id":[true,"2"],"t":[true,"[\"ok\"]"]}])");
  const auto run = Run({"session=" + Session("raw.uld", "raw", "raw.json",
                                             "DestType=Json\r\nArrayName=rows\r\nJsonFormat=Array With Name\r\n"),
                        "logfile=raw.log"});
  EXPECT_EQ(2, run.Code) << run.Output;
  EXPECT_TRUE(ToldOnStderr(run.Output,
                           "1 value of the column \"t\" lost characters that JSON cannot hold (written as "
                           "\"?\") in \"raw.json\"."))
      << run.Output;
  EXPECT_EQ("ok\n", Check(kJsonCheck, "raw.json 'Array With Name' want.json"));
}

// Long texts and bytes with line breaks and blanks of their own at either
// end, the CDATA end marker, CR LF and a lone CR, in the child-element
// layout: expat (ElementTree), lxml and xmllint read back the server's text,
// and the hexadecimal digits of the bytes.
TEST_F(ServerValuesReadBack, XmlCdataHoldsTheValueAlone) {
  FConn->ExecSQL("CREATE TABLE lobs (id INT PRIMARY KEY, t TEXT, m MEDIUMTEXT, b BLOB) DEFAULT CHARSET=utf8mb4");
  FConn->ExecSQL(
      "INSERT INTO lobs VALUES (1, 'жизнь', 'жизнь', 'x'), (2, '\\n\\nlead and trail\\n\\n    ', '\\r\\nx\\r\\n', "
      "'\\n y \\n'), (3, '  blanks  ', ' ', ' '), (4, 'a]]>b]]]>c', ']]>', ']]>'), (5, 'cr\\r\\nlf\\rend\\r', "
      "'\\rstart', '\\r'), (6, '', '', ''), (7, NULL, NULL, NULL)");
  const auto run = Run({"session=" + Session("lobs.uld", "lobs", "lobs.xml",
                                             "DestType=Xml\r\nRootName=rows\r\nRecordName=row\r\nFieldNodeType=Child "
                                             "Element\r\n"),
                        "logfile=lobs.log"});
  ASSERT_EQ(0, run.Code) << run.Output;
  // The server's texts as hexadecimal digits of their UTF-8; the bytes' own digits.
  const std::string want = e2e::RunSql(
      FServer,
      "USE `" + FSchema +
          "`;\nSELECT HEX(CAST(id AS CHAR)), IFNULL(HEX(CONVERT(t USING utf8mb4)), ''), IFNULL(HEX(CONVERT(m USING utf8mb4)), ''), "
          "IFNULL(HEX(HEX(b)), '') FROM lobs ORDER BY id;\n");
  kxtest::WriteFile(FDir + "/want.txt", want);
  EXPECT_EQ("ok\n", Check(R"py(import subprocess, sys
import xml.etree.ElementTree as ET
from lxml import etree

path = sys.argv[1]
want = [line.split("\t") for line in open(sys.argv[2]).read().splitlines()]
want = [[bytes.fromhex(v).decode("utf-8") for v in row] for row in want]
strict = etree.XMLParser(recover=False, resolve_entities=False, no_network=True)
for reader, root in (("expat", ET.parse(path).getroot()), ("lxml", etree.parse(path, strict).getroot())):
    got = [[e.text or "" for e in rec] for rec in root]
    assert got == want, (reader, got, want)
for r, row in enumerate(want, 1):
    for name, value in zip(("id", "t", "m", "b"), row):
        out = subprocess.run(["xmllint", "--xpath", "string(/rows/row[%d]/%s)" % (r, name), path], capture_output=True)
        got = out.stdout.decode("utf-8")
        assert out.returncode == 0 and got == value + "\n", (r, name, got, value, out.stderr)
print("ok")
)py",
                          "lobs.xml want.txt"));
}

// A column's null text ("Fields" ...|name###NULL|...) is taken by SQL
// scripts alone: they write null for the text; CSV, JSON and XML write the
// text as it stands, as the README says.
TEST_F(ServerValuesReadBack, OnlySqlScriptsTakeTheNullText) {
  FConn->ExecSQL("CREATE TABLE n (id INT PRIMARY KEY, t VARCHAR(10))");
  FConn->ExecSQL("INSERT INTO n VALUES (1, 'NULL'), (2, 'x')");
  const std::string fields = "Fields=id###|t###NULL\r\n";
  struct Export {
    const char* file;
    std::string keys;
    const char* holds;  // the first row's t as the file holds it
  };
  const Export exports[] = {
      {"n.csv", "", "1,\"NULL\""},
      {"n.json", "DestType=Json\r\nJsonFormat=JSON Lines\r\n", "{\"id\":1,\"t\":\"NULL\"}"},
      {"n.xml", "DestType=Xml\r\n", "<t>NULL</t>"},
      {"n.sql", "DestType=Sql\r\nDestDBType=MySQL\r\nDestTable=m\r\nDestMode=Insert\r\n", "values (1,null)"},
  };
  for (const Export& e : exports) {
    SCOPED_TRACE(e.file);
    const auto run = Run({"session=" + Session(std::string(e.file) + ".uld", "n", e.file, e.keys + fields),
                          "logfile=" + std::string(e.file) + ".log"});
    ASSERT_EQ(0, run.Code) << run.Output;
    EXPECT_TRUE(Contains(kxtest::ReadFile(FDir + "/" + e.file), e.holds)) << kxtest::ReadFile(FDir + "/" + e.file);
  }
}
