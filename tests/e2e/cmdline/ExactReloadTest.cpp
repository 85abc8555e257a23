// A table of every MySQL column type, with NULLs, empty texts, texts that
// read "null", bytes that are no UTF-8 and geometries, exported by Kestrix
// from session files into every format. check_exact_exports.py reads each
// file with an independent reader and replays the SQL script under strict
// SQL mode; rollover sheets stand in the order of their records.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/e2e/cmdline/E2eSupport.h"

namespace {

// One column of each MySQL type family, grouped by prefix. The TIMESTAMP is declared NULL so that
// row 2 can store NULL in it whatever the server's defaults for timestamps are.
const char kTable[] =
    "CREATE TABLE every_type ("
    " id INT NOT NULL PRIMARY KEY,"
    " i_tiny TINYINT, i_bool BOOLEAN, i_small SMALLINT UNSIGNED, i_med MEDIUMINT, i_int INT, i_big BIGINT,"
    " i_ubig BIGINT UNSIGNED, n_dec DECIMAL(20,6), n_flt FLOAT, n_dbl DOUBLE, n_bit BIT(12),"
    " d_year YEAR, d_date DATE, d_time TIME(3), d_dt DATETIME(6), d_ts TIMESTAMP(3) NULL,"
    " s_char CHAR(10), s_vc VARCHAR(100), s_tiny TINYTEXT, s_text TEXT, s_med MEDIUMTEXT, s_long LONGTEXT,"
    " s_enum ENUM('red','null','NULL x'), s_set SET('a','b','c'), s_json JSON,"
    " x_bin BINARY(4), x_vb VARBINARY(16), x_tiny TINYBLOB, x_blob BLOB, x_med MEDIUMBLOB, x_long LONGBLOB,"
    " g_geo GEOMETRY, g_pt POINT"
    ") DEFAULT CHARSET=utf8mb4;\n";

// Row 1 holds a value of every kind, row 2 only NULLs, row 3 empty texts and
// zeros, row 4 texts that read "null" in every letter case.
const char kRows[] =
    "INSERT INTO every_type VALUES"
    " (1, -128, 1, 65535, -8388608, 2147483647, -9223372036854775808, 18446744073709551615,"
    "  -12345678901234.123456, 1.5, -1.5e-10, b'101010101010', 2024, '2024-02-29', '12:34:56.789',"
    "  '2024-02-29 23:59:59.123456', '2024-03-05 14:07:09.125', 'ab',"
    "  'O''Brien \"q\" \\\\ , ; \\t|', 'tiny', 'line1\\r\\nline2\\ttab <b>&amp;</b> ]]> end',"
    "  'Zo\xC3\xAB \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80', REPEAT('long ', 3), 'red', 'a,c',"
    "  '{\"k\": [1, null, \"x\"]}', x'00FFC328', x'C328FF00', x'00', x'FF', x'C328', x'00FFC328E282',"
    "  ST_GeomFromText('POLYGON((0 0,1 0,1 1,0 0))'), ST_PointFromText('POINT(1 2)')),"
    " (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
    "  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
    " (3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, b'0', 2000, '2000-01-02', '00:00:00', '2000-01-02 00:00:00',"
    "  '2000-01-02 00:00:00', '', '', '', '', '', '', 'null', '', '[]', x'00000000', x'', x'', x'', x'', x'',"
    "  ST_GeomFromText('POINT(0 0)'), ST_PointFromText('POINT(-1.5 2.25)')),"
    " (4, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, b'1', 1999, '1999-12-31', '23:59:59.999', '1999-12-31 23:59:59.999999',"
    "  '1999-12-31 23:59:59.999', 'null', 'NULL', '(null)', 'null', 'NULL', '(null)', 'NULL x', 'b', 'null',"
    "  x'6E756C6C', x'4E554C4C', x'286E756C6C29', x'6E756C6C', x'4E554C4C', x'286E756C6C29', NULL, NULL);\n"
    "CREATE TABLE seven (id INT NOT NULL PRIMARY KEY, name VARCHAR(10));\n"
    "INSERT INTO seven SELECT seq, CONCAT('r', seq) FROM seq_1_to_7;\n";

// Every session unloads every_type in UTF-8, with the caller's keys inserted after Encoding. The
// two rollover sessions patch the table name afterwards.
std::string Session(const std::string& source, const std::string& destType, const std::string& file,
                    const std::string& keys) {
  return "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=" + destType +
         "\nSourceStoreType=\nSourceSchema=" + source + "\nSourceTable=every_type\nDestFile=" + file +
         "\nEncoding=UTF-8\n" + keys + "LoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\nLogFile=\n";
}

}  // namespace

TEST(ExactReload, EveryFormatReadsBackAndTheScriptReplaysUnderStrictMode) {
  KX_REQUIRE_MYSQL(server);
  const std::string src = "kx_exact_" + std::to_string(::getpid());
  // The scratch schema is the one the check script replays the SQL into, which is why it is
  // dropped with IF EXISTS at the end.
  const std::string scratch = "kx_exact_replay_" + std::to_string(::getpid());
  e2e::RunSql(server,
              "DROP DATABASE IF EXISTS " + src + "; CREATE DATABASE " + src + "; USE " + src + ";\n" + kTable + kRows);

  struct Export {
    std::string name;
    const char* destType;
    std::string keys;
  };
  // Keys shared by the CSV and TSV exports: a header row, numbers unquoted, and no trailing line.
  const std::string csv = "DestQuotedNumber=0\nDestHeader=-1\nDestTrailing=0\nDestReplaceCRLF=0\n";
  std::vector<Export> exports = {
      // No destination table: the script writes to the source table's name.
      {"every.sql", "Sql", "DestDBType=Mysql\nDestSchema=\nDestTable=\nDestMode=Insert\nDestUpdateKey=\n"},
      {"every.csv", "Csv", "DestDelimiter=,\nDestQuotedBy=\"\n" + csv},
      {"every.tsv", "Tsv", "DestDelimiter=TAB\nDestQuotedBy=None\n" + csv},
      {"child.xml", "Xml", "RootName=rows\nRecordName=row\nFieldNodeType=Child Element\n"},
      {"attr.xml", "Xml", "RootName=rows\nRecordName=row\nFieldNodeType=Attribute\n"},
      {"every.html", "Html", ""},
      {"every.xlsx", "Excel", "SheetName=every_type\nSaveType=Replace\nRecordLimit=0\nReplaceExistFile=-1\n"},
      {"every.xls", "Excel", "SheetName=every_type\nSaveType=Replace\nRecordLimit=0\nReplaceExistFile=-1\n"},
  };
  // The five JSON layouts, json_0.json to json_4.json in this order.
  int n = 0;
  for (const char* layout :
       {"Array With Name", "Array Without Name", "MongoDB Export Format", "JSON Lines", "One By One"})
    exports.push_back(
        {"json_" + std::to_string(n++) + ".json", "Json", std::string("JsonFormat=") + layout + "\nArrayName=rows\n"});
  const std::string dir = kxtest::NewTempDir();
  std::string workspace;
  for (const auto& e : exports) {
    // Every file is written under out/, the folder handed to the check script. Each session is
    // named after its file.
    kxtest::WriteFile(dir + "/" + e.name + ".uld", Session(src, e.destType, "out/" + e.name, e.keys));
    // The workspace lists one session file on each line, so a single run performs every export.
    workspace += e.name + ".uld\n";
  }
  // Rollover at four rows a sheet, the header included: 7 records in 3 sheets.
  for (const char* name : {"seven.xlsx", "seven.xls"}) {
    std::string text = Session(src, "Excel", std::string("out/") + name,
                               "SheetName=X\nSaveType=Replace\nRecordLimit=4\nReplaceExistFile=-1\n");
    // 22 is the length of "SourceTable=every_type": 12 characters for the key and "=", plus 10 for
    // the name. Session always writes this text, so find cannot miss.
    text.replace(text.find("SourceTable=every_type"), 22, "SourceTable=seven");
    kxtest::WriteFile(dir + "/" + name + ".uld", text);
    workspace += std::string(name) + ".uld\n";
  }
  kxtest::WriteFile(dir + "/all.workspace", workspace);
  auto args = e2e::Logon(server);
  // The last logon parameter is swapped so the runs read the source schema.
  args.back() = "mysql_database=" + src;
  args.insert(args.begin(), {"workspace=all.workspace", "logfile=run.log"});
  const auto run = e2e::RunKestrix(dir, args);
  // A fatal check, because the script below needs every file to exist.
  ASSERT_EQ(0, run.Code) << run.Output << kxtest::ReadFile(dir + "/run.log");

  std::string output;
  // The script gets the output folder, the source schema to compare against, and the scratch
  // schema to replay into.
  const int code = kxtest::RunCommand("/usr/bin/python3 " +
                                          e2e::ShellQuote(KX_SOURCE_DIR "/tests/e2e/cmdline/check_exact_exports.py") +
                                          " " + e2e::ShellQuote(dir + "/out") + " " + src + " " + scratch,
                                      &output);
  EXPECT_EQ(0, code) << output;
  // The script's report is printed even when the run passes.
  std::cout << output;
  e2e::RunSql(server, "DROP DATABASE " + src + "; DROP DATABASE IF EXISTS " + scratch + ";");
}

TEST(ExactReload, QueryScriptWithoutDestinationTableFailsTheItem) {
  KX_REQUIRE_MYSQL(server);
  e2e::LoadDemo();  // the logon names the demo database
  const std::string dir = kxtest::NewTempDir();
  // A query has no source table whose name the script could fall back on, so an empty DestTable
  // leaves the item with nowhere to write.
  kxtest::WriteFile(dir + "/q.ulq",
                    "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Sql\nSourceStoreType=\n"
                    "Sql=select 1 as a\nDestFile=out/q.sql\nEncoding=UTF-8\nDestDBType=Mysql\nDestSchema=\n"
                    "DestTable=\nDestMode=Insert\nDestUpdateKey=\nLoadRowsType=All\nLoadRows=0\nSkipRows=0\n"
                    "ErrorsToAllow=0\nLogFile=\n");
  auto args = e2e::Logon(server);
  args.insert(args.begin(), {"session=q.ulq", "logfile=run.log"});
  const auto run = e2e::RunKestrix(dir, args);
  // The item fails with exit code 2, the log gives the reason, and no partial script is left
  // behind.
  EXPECT_EQ(2, run.Code) << run.Output;
  const std::string log = kxtest::ReadFile(dir + "/run.log");
  EXPECT_NE(log.find("The SQL script has no destination table"), std::string::npos) << log;
  EXPECT_FALSE(kxtest::FileExists(dir + "/out/q.sql"));
}
