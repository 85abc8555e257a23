/*
 * Runs TSqlCreator scripts against a live MySQL server and checks what the server stored. Each
 * script comes from hostile values through insert, update and upsert modes. Script fills one copy
 * of the write template per row and joins the statements with ";\n". ReadBack selects every row as
 * tab-separated text, with the text columns hex-encoded so the comparison is byte for byte. Line
 * builds the matching expected line.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "MysqlClient.h"
#include "TestTableStruct.h"
#include "database/USqlCreator.h"

namespace {

struct TPerson {
  std::string Id, Name, Note, Amount, Born;
};

// Gives two uppercase digits per byte, high nibble first. For example, a quote byte 0x27 becomes
// "27", the same form as MySQL's HEX() in ReadBack.
std::string Hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : s) {
    r += digits[c >> 4];
    r += digits[c & 15];
  }
  return r;
}

// The template is read once per call, so it follows the WriteMode set on the struct before the
// call.
std::string Script(TTestTableStruct& s, const std::vector<TPerson>& rows) {
  TSqlCreator c;
  c.SetTableStruct(&s);
  std::string tmpl = c.GetWriteSql();
  std::string sql;
  for (const TPerson& p : rows) {
    std::string row = tmpl;
    const std::string values[] = {p.Id, p.Name, p.Note, p.Amount, p.Born};
    // The five values must follow the order of s.Columns; the index is the column position.
    for (int i = 0; i < 5; ++i) row = c.SetParamValue(row, i, values[i]);
    sql += row + ";\n";
  }
  return sql;
}

// id, then hex of name and note (or NULL), amount and born as the server writes them.
std::string ReadBack(const kxtest::MysqlServer& srv, const std::string& db) {
  return kxtest::RunMysqlScript(srv,
                                "SELECT id, IFNULL(HEX(name),'NULL'), IFNULL(HEX(note),'NULL'), "
                                "IFNULL(amount,'NULL'), IFNULL(CAST(born AS CHAR),'NULL') FROM `" +
                                    db + "`.people ORDER BY id;\n");
}

std::string Line(const std::string& id, const char* name, const char* note, const char* amount, const char* born) {
  // A null pointer stands for a stored NULL and gives "NULL", as IFNULL does in ReadBack. Amount
  // and born are compared as the server's plain text, not as hex.
  auto hexOrNull = [](const char* s) { return s ? Hex(s) : std::string("NULL"); };
  return id + "\t" + hexOrNull(name) + "\t" + hexOrNull(note) + "\t" + amount + "\t" + born + "\n";
}

}  // namespace

// Scripts made from hostile values run in the mariadb client and read back equal.
TEST(SqlCreatorScripts, InsertUpdateUpsertReadBackEqual) {
  KX_REQUIRE_MYSQL(srv);
  // The process id in the database name keeps concurrent runs apart.
  const std::string db = "kx_creator_" + std::to_string(getpid());
  kxtest::RunMysqlScript(srv, "DROP DATABASE IF EXISTS `" + db + "`; CREATE DATABASE `" + db + "`; CREATE TABLE `" +
                                  db +
                                  "`.people (id INT PRIMARY KEY, name TEXT, note TEXT, "
                                  "amount DECIMAL(12,2), born DATETIME);\n");
  TTestTableStruct s;
  s.Schema = db;
  s.TableName = "people";
  s.Columns = {"id", "name", "note", "amount", "born"};
  // Only id and amount go through number parsing. So "1,234.50" is stored as 1234.50,
  // "NumberLong(42)" as 42.00 and "n/a" as NULL, while the text "null" in note stays text.
  s.NumberColumns = {"id", "amount"};
  s.DateFormats.SetValue("born", "%Y-%m-%d %H:%i:%s");
  s.UpdateKey = "id";

  // Names and notes hold quotes, backslashes and parameter-like words such as ":p_name_0".
  // Substituting one column must never rewrite text already placed for another.
  const std::vector<TPerson> rows = {
      {"1", "O'Brien \\ back\\slash \\'", ":p_name_0 and :p_note_0_001 :p_born_0", "1,234.50", "2021-03-04 05:06:07"},
      {"2", "it''s \"quoted\" `tick`", "null", "NumberLong(42)", "0000-00-00 00:00:00"},
      {"3", "emoji \xF0\x9F\x98\x80'); DROP TABLE people; --", "line\r\nbreak\ttab", "n/a", ""},
      {"4", "'&amp;", "\\", "'12'", "1900-01-01"},
  };
  s.WriteMode = "Insert";
  // Strict mode makes the server refuse a bad value instead of quietly coercing it.
  kxtest::RunMysqlScript(srv, "SET sql_mode='STRICT_ALL_TABLES';\n" + Script(s, rows));
  EXPECT_EQ(ReadBack(srv, db),
            Line("1", "O'Brien \\ back\\slash \\'", ":p_name_0 and :p_note_0_001 :p_born_0", "1234.50",
                 "2021-03-04 05:06:07") +
                // The text "null" stays a text.
                Line("2", "it''s \"quoted\" `tick`", "null", "42.00", "0000-00-00 00:00:00") +
                Line("3", "emoji \xF0\x9F\x98\x80'); DROP TABLE people; --", "line\r\nbreak\ttab", "NULL", "NULL") +
                Line("4", "'&amp;", "\\", "12.00", "1900-01-01 00:00:00"));

  s.WriteMode = "Update";
  kxtest::RunMysqlScript(srv, Script(s, {{"2", ":p_id_0", "\\'\\", "-7.5", "2020-02-29 23:59:59"}}));
  s.WriteMode = "Upsert";
  // Id 3 already exists, so it is updated; id 5 is new and gets inserted. "0,5" is read as 0.50,
  // "1E3" as 1000.00 and "-" as a null date.
  kxtest::RunMysqlScript(
      srv, Script(s, {{"3", "three", "x", "0,5", "2021-03-04 00:00:00"}, {"5", "new ':p_note_0", "n", "1E3", "-"}}));
  EXPECT_EQ(ReadBack(srv, db), Line("1", "O'Brien \\ back\\slash \\'", ":p_name_0 and :p_note_0_001 :p_born_0",
                                    "1234.50", "2021-03-04 05:06:07") +
                                   Line("2", ":p_id_0", "\\'\\", "-7.50", "2020-02-29 23:59:59") +
                                   Line("3", "three", "x", "0.50", "2021-03-04 00:00:00") +
                                   Line("4", "'&amp;", "\\", "12.00", "1900-01-01 00:00:00") +
                                   Line("5", "new ':p_note_0", "n", "1000.00", "NULL"));
  kxtest::RunMysqlScript(srv, "DROP DATABASE `" + db + "`;\n");
}
