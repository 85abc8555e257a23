// Session files that name the encoding "ANSI" (Windows-1252): text that the
// code page holds is written byte for byte as it always was; text that it
// cannot hold is never lost silently: the run names each column and how many
// of its values lost characters, on stderr and in the log, and ends with 2.
// Characters that XML cannot hold at all are counted alike in XML and HTML.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/e2e/cmdline/E2eSupport.h"

namespace {

// Builds a session that unloads one whole table to a file. The caller's keys are pasted in right
// after the Encoding line, so each key must end with its own newline to keep one key on each line.
// The empty key string used for HTML leaves nothing between Encoding and LoadRowsType.
std::string TableSession(const std::string& schema, const std::string& table, const std::string& destType,
                         const std::string& file, const std::string& encoding, const std::string& keys) {
  return "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=" + destType +
         "\nSourceStoreType=\nSourceSchema=" + schema + "\nSourceTable=" + table + "\nDestFile=" + file +
         "\nEncoding=" + encoding + "\n" + keys +
         "LoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\nLogFile=\n";
}

// Builds a query session that writes CSV in the encoding "ANSI", reading from kestrix_demo. These
// keys give the shape that the first test expects: a quoted header row, bare numbers
// (DestQuotedNumber=0), text quoted with double quotes, and rows ending in CR LF.
std::string QuerySession(const std::string& sql, const std::string& file) {
  return "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\nSourceStoreType=\n"
         "SourceSchema=kestrix_demo\nSql=" +
         sql + "\nDestFile=" + file +
         "\nEncoding=ANSI\nDestDelimiter=,\nDestQuotedBy=\"\nDestQuotedNumber=0\nDestHeader=-1\nDestTrailing=0\n"
         "DestReplaceCRLF=-1\nLoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\nLogFile=\n";
}

// The session and log names are relative, so they land in the folder that RunKestrix runs in. They
// are placed in front of the logon parameters.
std::vector<std::string> Args(const std::string& session, const std::string& log, const kxtest::MysqlServer& server) {
  auto args = e2e::Logon(server);
  args.insert(args.begin(), {"session=" + session, "logfile=" + log});
  return args;
}

}  // namespace

TEST(EncodingRun, AnsiWritesTheSameBytesAndCountsWhatItCannotHold) {
  KX_REQUIRE_MYSQL(server);
  // The query sessions name kestrix_demo, so that database must be loaded before any run.
  e2e::LoadDemo();
  const std::string dir = kxtest::NewTempDir();

  // Spanish, Swedish and French names: every character has its Windows-1252 byte.
  kxtest::WriteFile(
      dir + "/fits.uld",
      QuerySession("SELECT id, name, notes FROM customers WHERE country IN ('ES', 'SE', 'FR') ORDER BY id",
                   "fits.csv"));
  // Exit code 0 is expected because no character is lost. On failure the message also shows the
  // log file.
  auto run = e2e::RunKestrix(dir, Args("fits.uld", "fits.log", server));
  EXPECT_EQ(0, run.Code) << run.Output << kxtest::ReadFile(dir + "/fits.log");
  // Each accented character is expected as the single byte that the code page gives it. The
  // literal is split after the escape before "ez" because a C++ hex escape swallows every hex
  // digit that follows it, and "e" is a hex digit.
  EXPECT_EQ(kxtest::ReadFile(dir + "/fits.csv"),
            "\"id\",\"name\",\"notes\"\r\n"
            "2,\"Jos\xE9 N\xFA\xF1"
            "ez\",\"L\xEDnea uno L\xEDnea dos\"\r\n"
            "3,\"Zo\xEB \xC5ngstr\xF6m\",\"\"\r\n"
            "6,\"\xC9mile Zola\",\"Tab\there; semicolon; end\"\r\n");
  // A run that loses nothing writes nothing to stdout or stderr.
  EXPECT_EQ(run.Output, "");

  // Every customer: a Japanese name and note, a Greek letter in a name.
  kxtest::WriteFile(dir + "/all.uld", QuerySession("SELECT id, name, notes FROM customers ORDER BY id", "all.csv"));
  // Exit code 2 marks a run that finished all its rows but lost characters in some of them.
  run = e2e::RunKestrix(dir, Args("all.uld", "all.log", server));
  EXPECT_EQ(2, run.Code) << run.Output;
  // The shared tail of each loss message. The counts come from the demo data: two names and one
  // note hold characters outside the code page.
  const std::string how = " lost characters that the encoding \"ANSI\" cannot hold (written as \"?\") in \"all.csv\".";
  const std::vector<std::string> lost = {"2 values of the column \"name\"" + how,
                                         "1 value of the column \"notes\"" + how};
  // Each loss line goes to stderr with the prefix "Kestrix: ". The column "name" comes before
  // "notes", the order the query selects them in.
  EXPECT_EQ(run.Output, "Kestrix: " + lost[0] + "\nKestrix: " + lost[1] + "\n");
  auto lines = e2e::LogLines(dir + "/all.log");
  // The assertion guards the erase below, which keeps only the last seven lines. Those are the two
  // loss lines followed by the run's summary, with time stamps already stripped by LogLines.
  ASSERT_GE(lines.size(), 7u);
  lines.erase(lines.begin(), lines.end() - 7);
  // The records line carries an elapsed time that changes from run to run, so it is cut at that
  // text. If "    Elapsed" is not found, find gives npos and substr keeps the whole line.
  lines[4] = lines[4].substr(0, lines[4].find("    Elapsed"));
  EXPECT_EQ(lines,
            (std::vector<std::string>{lost[0], lost[1], "From Query: SELECT id, name, notes FROM customers ORDER BY id",
                                      "To File: all.csv", "8 records", "Total Convert Records: 8", "End Convert"}));
  const std::string csv = kxtest::ReadFile(dir + "/all.csv");
  // Record 4 shows that each character the code page cannot hold becomes exactly one "?", while
  // the space inside the name is kept.
  EXPECT_NE(csv.find("4,\"?? ??\",\"????????\"\r\n"), std::string::npos) << csv;
}

TEST(EncodingRun, XmlAndHtmlCountWhatXmlCannotHoldAndTheFilesParse) {
  KX_REQUIRE_MYSQL(server);
  // The process id in the name keeps runs that share one server apart. The DROP IF EXISTS below
  // clears whatever an earlier run with the same id left behind.
  const std::string schema = "kx_marks_" + std::to_string(::getpid());
  // NUL, U+0001 and U+FFFF, which XML 1.0 cannot hold, beside CR, CR LF, TAB
  // and LF, which it can; "note" is a TEXT column (CDATA in the child layout).
  e2e::RunSql(server,
              "DROP DATABASE IF EXISTS " + schema + "; CREATE DATABASE " + schema + "; USE " + schema +
                  ";\n"
                  "CREATE TABLE marks (id INT NOT NULL PRIMARY KEY, name VARCHAR(40), note TEXT, plain VARCHAR(20))"
                  " DEFAULT CHARSET=utf8mb4;\n"
                  "INSERT INTO marks VALUES"
                  " (1, CONCAT('a', CHAR(0 USING utf8mb4), 'b'),"
                  "  CONCAT('x', CHAR(1 USING utf8mb4), 'y', CHAR(13 USING utf8mb4), 'z'),"
                  "  CONCAT('t', CHAR(9 USING utf8mb4), 'n', CHAR(10 USING utf8mb4))),"
                  " (2, CONCAT('cr', CHAR(13 USING utf8mb4), 'lf', CHAR(13, 10 USING utf8mb4), 'end'),"
                  "  CONCAT('p', _utf8mb4 X'EFBFBF', 'q'), 'ok');\n"
                  "CREATE TABLE names (id INT, `\xE5\x90\x8D\xE5\x89\x8D` VARCHAR(10)) DEFAULT CHARSET=utf8mb4;\n"
                  "INSERT INTO names VALUES (1, 'x');\n");
  const std::string dir = kxtest::NewTempDir();
  auto args = e2e::Logon(server);
  // The last logon parameter is taken to be the database, so it is swapped to make each run read
  // this schema instead of the demo.
  args.back() = "mysql_database=" + schema;

  // One export per session. "lines" lists the expected loss messages in order; an empty list means
  // the run must exit 0 with silent stderr.
  struct Export {
    const char* file;
    const char* table;
    const char* destType;
    const char* encoding;
    std::string keys;
    std::vector<std::string> lines;  // on stderr and in the log
  };
  // The count text carries its own singular or plural ("1 value", "2 values"). "format" is the
  // name the message uses: XML, HTML, and so on.
  auto lost = [](const std::string& count, const std::string& column, const std::string& format,
                 const std::string& file) {
    return count + " of the column \"" + column + "\" lost characters that " + format +
           " cannot hold (written as \"?\") in \"" + file + "\".";
  };
  // The same marks table goes to XML in both layouts and to HTML, so the same counts are expected
  // each time. Only the file name in the message changes.
  const Export exports[] = {
      {"child.xml",
       "marks",
       "Xml",
       "UTF-8",
       "RootName=rows\nRecordName=row\nFieldNodeType=Child Element\n",
       {lost("1 value", "name", "XML", "child.xml"), lost("2 values", "note", "XML", "child.xml")}},
      {"attr.xml",
       "marks",
       "Xml",
       "UTF-8",
       "RootName=rows\nRecordName=row\nFieldNodeType=Attribute\n",
       {lost("1 value", "name", "XML", "attr.xml"), lost("2 values", "note", "XML", "attr.xml")}},
      {"marks.html",
       "marks",
       "Html",
       "UTF-8",
       "",
       {lost("1 value", "name", "HTML", "marks.html"), lost("2 values", "note", "HTML", "marks.html")}},
      // JSON escapes control characters as its format has it: nothing lost.
      {"marks.json", "marks", "Json", "UTF-8", "JsonFormat=Array With Name\nArrayName=rows\n", {}},
      // A column name that Windows-1252 cannot hold is still an XML name.
      {"names.xml",
       "names",
       "Xml",
       "ANSI",
       "RootName=rows\nRecordName=row\nFieldNodeType=Child Element\n",
       {"Names lost 2 characters that the encoding \"ANSI\" cannot hold (written as \"_\") in \"names.xml\"."}},
  };
  for (const auto& e : exports) {
    SCOPED_TRACE(e.file);
    const std::string session = std::string(e.file) + ".uld";
    // Each export gets its own session and log, named after its file, so the log checked below
    // holds only that run's lines.
    kxtest::WriteFile(dir + "/" + session, TableSession(schema, e.table, e.destType, e.file, e.encoding, e.keys));
    auto runArgs = args;
    runArgs.insert(runArgs.begin(), {"session=" + session, "logfile=" + std::string(e.file) + ".log"});
    const auto run = e2e::RunKestrix(dir, runArgs);
    std::string stderrText;
    for (const auto& line : e.lines) stderrText += "Kestrix: " + line + "\n";
    // Exit code 2 is expected exactly when some loss line is expected.
    EXPECT_EQ(e.lines.empty() ? 0 : 2, run.Code) << run.Output;
    EXPECT_EQ(run.Output, stderrText);
    const auto log = e2e::LogLines(dir + "/" + e.file + ".log");
    // Each loss line only has to appear somewhere in the log; its position there is not checked.
    for (const auto& line : e.lines) EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
  }
  std::string output;
  // This runs after the loop because the script reads every file in the folder. KX_SOURCE_DIR
  // joins with the path literal as adjacent string literals, and both paths are quoted for the
  // shell.
  EXPECT_EQ(0, kxtest::RunCommand("/usr/bin/python3 " +
                                      e2e::ShellQuote(KX_SOURCE_DIR "/tests/e2e/cmdline/check_markup_exports.py") +
                                      " " + e2e::ShellQuote(dir),
                                  &output))
      << output;
  e2e::RunSql(server, "DROP DATABASE " + schema + ";");
}

// Bytes that are no UTF-8 (a utf8mb3 column holding a surrogate's bytes) in
// every format that cannot carry them: each byte is written as "?", the run
// names the column with the count of its values and ends with 2, and each
// file opens in its own reader (json, openpyxl, xlrd, psql) with "?" there.
// A MySQL script carries the bytes as they are, and loses nothing.
TEST(EncodingRun, BytesThatAreNoUtf8AreCountedAndEveryFileOpens) {
  KX_REQUIRE_MYSQL(server);
  const std::string schema = "kx_bytes_" + std::to_string(::getpid());
  e2e::RunSql(server,
              "DROP DATABASE IF EXISTS " + schema + "; CREATE DATABASE " + schema + "; USE " + schema +
                  ";\nCREATE TABLE b (id INT PRIMARY KEY, v VARCHAR(10) CHARACTER SET utf8mb3, w VARCHAR(10));\n"
                  "INSERT INTO b VALUES (1, _utf8mb3 X'EDA080', 'x'), (2, _utf8mb3 X'61EDBFBF62', 'y'),"
                  " (3, 'ok', NULL);\n");
  const std::string dir = kxtest::NewTempDir();
  auto args = e2e::Logon(server);
  args.back() = "mysql_database=" + schema;
  struct Export {
    const char* file;
    const char* destType;
    const char* encoding;
    // The message names the format, not the encoding, even for ansi.json and u16.json.
    const char* format;  // as the loss line names it; null: nothing lost
    const char* keys;
  };
  const Export exports[] = {
      {"u8.json", "Json", "UTF-8", "JSON", "JsonFormat=Array With Name\nArrayName=rows\n"},
      {"ansi.json", "Json", "ANSI", "JSON", "JsonFormat=Array With Name\nArrayName=rows\n"},
      {"u16.json", "Json", "Unicode", "JSON", "JsonFormat=Array With Name\nArrayName=rows\n"},
      {"b.xlsx", "Excel", "UTF-8", "XLSX", "SheetName=b\n"},
      {"b.xls", "Excel", "UTF-8", "XLS", "SheetName=b\n"},
      {"pg.sql", "Sql", "UTF-8", "PostgreSQL", "DestDBType=PostgreSQL\nDestTable=b\nDestMode=Insert\n"},
      {"my.sql", "Sql", "UTF-8", nullptr, "DestDBType=MySQL\nDestTable=b\nDestMode=Insert\n"},
  };
  for (const auto& e : exports) {
    SCOPED_TRACE(e.file);
    const std::string session = std::string(e.file) + ".uld";
    kxtest::WriteFile(dir + "/" + session, TableSession(schema, "b", e.destType, e.file, e.encoding, e.keys));
    auto runArgs = args;
    runArgs.insert(runArgs.begin(), {"session=" + session, "logfile=" + std::string(e.file) + ".log"});
    const auto run = e2e::RunKestrix(dir, runArgs);
    // The loss line is built only for formats that lose bytes; for my.sql it stays empty and no
    // log check is made.
    const std::string line = e.format ? std::string("2 values of the column \"v\" lost characters that ") + e.format +
                                            " cannot hold (written as \"?\") in \"" + e.file + "\"."
                                      : "";
    EXPECT_EQ(e.format ? 2 : 0, run.Code) << run.Output;
    EXPECT_EQ(e.format ? "Kestrix: " + line + "\n" : "", run.Output);
    if (e.format) {
      const auto log = e2e::LogLines(dir + "/" + e.file + ".log");
      EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    }
  }
  // The MySQL script keeps row 1's three bytes exactly as they were inserted.
  EXPECT_NE(kxtest::ReadFile(dir + "/my.sql").find("(1,'\xED\xA0\x80','x')"), std::string::npos);
  // The JSON files are decoded with the reader that matches each session's encoding. openpyxl
  // counts rows and columns from 1 with the header in row 1, so v is column 2 of rows 2–4. xlrd
  // counts from 0, so it uses column 1 of rows 1–3.
  kxtest::WriteFile(dir + "/read.py",
                    "import json, sys, openpyxl, xlrd\n"
                    "d = sys.argv[1]\n"
                    "want = ['?' * 3, 'a' + '?' * 3 + 'b', 'ok']\n"
                    "got = {}\n"
                    "for f, enc in (('u8.json', 'utf-8'), ('ansi.json', 'cp1252'), ('u16.json', 'utf-16')):\n"
                    "    got[f] = [r['v'] for r in json.loads(open(d + '/' + f, encoding=enc).read())['rows']]\n"
                    "ws = openpyxl.load_workbook(d + '/b.xlsx')['b']\n"
                    "got['b.xlsx'] = [ws.cell(row=r, column=2).value for r in (2, 3, 4)]\n"
                    "sh = xlrd.open_workbook(d + '/b.xls').sheet_by_name('b')\n"
                    "got['b.xls'] = [sh.cell_value(r, 1) for r in (1, 2, 3)]\n"
                    "bad = {f: v for f, v in got.items() if v != want}\n"
                    "print(bad if bad else 'ok')\n");
  std::string output;
  // Joining stderr into stdout lets a Python traceback show in output, which must then read
  // exactly "ok".
  EXPECT_EQ(
      0, kxtest::RunCommand(
             "/usr/bin/python3 " + e2e::ShellQuote(dir + "/read.py") + " " + e2e::ShellQuote(dir) + " 2>&1", &output));
  EXPECT_EQ("ok\n", output);

  // psql replays the whole PostgreSQL script.
  const char* pgHost = std::getenv("KESTRIX_TEST_PG_HOST");
  // The PostgreSQL replay runs only when a host is given in the environment; otherwise this part
  // is skipped without a message.
  if (pgHost && *pgHost) {
    // Turns an unset variable into an empty string, so the concatenations below never see a null
    // pointer.
    auto env = [](const char* name) { return std::string(std::getenv(name) ? std::getenv(name) : ""); };
    const std::string bin = env("KESTRIX_TEST_PG_BIN");
    const std::string pgSchema = "kx_bytes_" + std::to_string(::getpid());
    // -X skips the user's psqlrc, -q, -A and -t leave only bare result rows, and ON_ERROR_STOP=1
    // makes any failing statement end psql with a nonzero code.
    const std::string psql = "PGPASSWORD=" + e2e::ShellQuote(env("KESTRIX_TEST_PG_PASSWORD")) + " " +
                             e2e::ShellQuote(bin.empty() ? "psql" : bin + "/psql") +
                             " -X -q -A -t -v ON_ERROR_STOP=1 -h " + e2e::ShellQuote(pgHost) + " -p " +
                             e2e::ShellQuote(env("KESTRIX_TEST_PG_PORT")) + " -U " +
                             e2e::ShellQuote(env("KESTRIX_TEST_PG_USER")) + " -d " +
                             e2e::ShellQuote(env("KESTRIX_TEST_PG_DATABASE"));
    // The script creates table b itself and sets search_path so pg.sql's inserts land in the new
    // schema. It lowers client_min_messages so notices from DROP IF EXISTS stay out of the output.
    // string_agg puts the three values on one line, ordered by id.
    kxtest::WriteFile(dir + "/replay.sql", "SET client_min_messages TO warning; DROP SCHEMA IF EXISTS " + pgSchema +
                                               " CASCADE; CREATE SCHEMA " + pgSchema + "; SET search_path TO " +
                                               pgSchema +
                                               ";\nCREATE TABLE b (id INT PRIMARY KEY, v TEXT, w TEXT);\n\\i " + dir +
                                               "/pg.sql\nSELECT string_agg(v, '|' ORDER BY id) FROM b;\n"
                                               "DROP SCHEMA " +
                                               pgSchema + " CASCADE;\n");
    EXPECT_EQ(0, kxtest::RunCommand(psql + " -f " + e2e::ShellQuote(dir + "/replay.sql") + " 2>&1", &output));
    EXPECT_EQ(
        "?"
        "??|a?"
        "??b|ok\n",
        output);
  }
  e2e::RunSql(server, "DROP DATABASE " + schema + ";");
}
