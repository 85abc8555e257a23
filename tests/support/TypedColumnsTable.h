#pragma once
// Two tables of one structure with what an SQL script must keep exactly: a
// BIGINT beyond 2^53, a DECIMAL, a BIT(10), bytes 00 and FF, a date, a text
// with a quote, and NULLs in every column but the key. The SQL that makes
// them, a table of the same types under other names, and a query that gives
// every value as exact text (bytes in hexadecimal), whatever the names.
#include <string>
#include <vector>

namespace kxtest::typed {

inline const std::vector<std::string>& SourceNames() {
  static const std::vector<std::string> names = {"id", "big", "price", "flags", "bytes", "day", "name"};
  return names;
}

// CREATE TABLE of the source's types, the columns named as given; with an
// order, column i has the type of source column order[i].
inline std::string Create(const std::string& table, const std::vector<std::string>& names,
                          const std::vector<int>& order = {}) {
  static const char* const types[] = {
      "INT NOT NULL PRIMARY KEY", "BIGINT NULL", "DECIMAL(10,2) NULL", "BIT(10) NULL", "BLOB NULL", "DATE NULL",
      "VARCHAR(40) NULL"};
  std::string sql = "CREATE TABLE " + table + " (";
  for (size_t i = 0; i < names.size(); ++i)
    sql += (i ? ", `" : "`") + names[i] + "` " + types[order.empty() ? i : size_t(order[i])];
  return sql + ") DEFAULT CHARSET=utf8mb4";
}

// The statements that make and fill the two tables (qualified names).
inline std::vector<std::string> MakeTables(const std::string& first, const std::string& second) {
  return {Create(first, SourceNames()), Create(second, SourceNames()),
          "INSERT INTO " + first +
              " VALUES (1, 9007199254740993, 12.50, b'1111111111', X'00C328FF', '2024-02-29', 'O''Brien'), "
              "(2, NULL, NULL, NULL, NULL, NULL, NULL), (3, -9223372036854775808, -0.01, b'1', X'', '1999-12-31', '')",
          "INSERT INTO " + second +
              " VALUES (4, 9223372036854775807, 99999999.99, b'1000000000', X'FF', '2000-01-01', 'it''s')"};
}

// Every value of the rows the statement gives, in order of the key; names[i]
// is the name of the column that holds source column i.
inline std::string ValuesQuery(const std::string& select, const std::vector<std::string>& names) {
  const auto q = [&](size_t i) { return "`" + names[i] + "`"; };
  return "SELECT " + q(0) + "," + q(1) + "," + q(2) + "," + q(3) + "+0,HEX(" + q(4) + ")," + q(4) + " IS NULL," + q(5) +
         "," + q(6) + "," + q(6) + " IS NULL FROM (" + select + ") x ORDER BY 1;";
}

}  // namespace kxtest::typed
