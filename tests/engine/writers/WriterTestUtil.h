/*
 * Encodes expected rows for the check script as lowercase hex, so any byte, separator or quote
 * survives the shell command line.
 */
#pragma once
#include <string>

#include "tests/engine/writers/WriterFixture.h"

namespace kxwriters {

// The expected-rows argument of check_output.py.
inline std::string ExpectedArg(const TRows& rows) {
  // A table with no rows is sent as "-".
  if (rows.empty()) return "-";
  static const char* d = "0123456789abcdef";
  std::string out;
  for (const auto& r : rows) {
    // Rows are joined by ';' and values by ',', which hex digits never contain; e.g. the row
    // {"id"} gives "6964".
    if (!out.empty()) out += ';';
    for (size_t i = 0; i < r.size(); ++i) {
      if (i) out += ',';
      for (unsigned char ch : r[i]) {
        out += d[ch >> 4];
        out += d[ch & 15];
      }
    }
  }
  return out;
}

}  // namespace kxwriters
