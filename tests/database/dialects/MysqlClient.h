#pragma once
// Runs SQL through Debian's mariadb client against the test server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

namespace kxtest {

// Runs the script (one statement per line or several) and returns the
// client's batch output; fails the test when the client reports an error.
inline std::string RunMysqlScript(const MysqlServer& srv, const std::string& sql, bool* ok = nullptr) {
  std::string file = NewTempDir("sql") + "/script.sql";
  WriteFile(file, sql);
  std::string out;
  int rc = RunCommand("MYSQL_PWD='" + srv.password + "' mariadb --no-defaults -h " + srv.host + " -P " +
                          std::to_string(srv.port) + " -u " + srv.user +
                          " --default-character-set=utf8mb4 -N -B -r < '" + file + "'",
                      &out);
  if (ok)
    *ok = rc == 0;
  else
    EXPECT_EQ(rc, 0) << out;
  return out;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace kxtest
