// Proves the test rig: the MariaDB sandbox started by scripts/test answers on
// the announced port and keeps four-byte UTF-8 intact through Connector/C.
#include <gtest/gtest.h>
#include <mysql.h>

#include <memory>
#include <string>

#include "tests/support/TestEnv.h"

namespace {
// The unique_ptr deleter closes the connection on every exit from the test, a failed ASSERT
// included.
struct Closer {
  void operator()(MYSQL* m) const { mysql_close(m); }
};
}  // namespace

TEST(Sandbox, StoresAndReadsBackAnEmojiText) {
  KX_REQUIRE_MYSQL(server);
  std::unique_ptr<MYSQL, Closer> db(mysql_init(nullptr));
  ASSERT_TRUE(db);
  // Options must be set before mysql_real_connect, so the session uses utf8mb4 from the start.
  mysql_options(db.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
  ASSERT_TRUE(mysql_real_connect(db.get(), server.host.c_str(), server.user.c_str(), server.password.c_str(), nullptr,
                                 static_cast<unsigned>(server.port), nullptr, 0))
      << mysql_error(db.get());
  auto run = [&](const std::string& sql) {
    ASSERT_EQ(mysql_real_query(db.get(), sql.data(), sql.size()), 0) << sql << ": " << mysql_error(db.get());
  };
  const std::string text =
      "Gr\xC3\xBC\xC3\x9F"
      "e \xF0\x9F\x98\x80 \xE2\x82\xAC";  // Grüße 😀 €
  run("CREATE DATABASE IF NOT EXISTS kx_rig CHARACTER SET utf8mb4");
  // Dropping any table left from an earlier run makes the INSERT of id 1 start from an empty
  // table.
  run("DROP TABLE IF EXISTS kx_rig.texts");
  run("CREATE TABLE kx_rig.texts (id INT PRIMARY KEY, t VARCHAR(40)) CHARACTER SET utf8mb4");
  run("INSERT INTO kx_rig.texts VALUES (1, '" + text + "')");
  run("SELECT t, CHAR_LENGTH(t) FROM kx_rig.texts WHERE id = 1");
  MYSQL_RES* res = mysql_store_result(db.get());
  ASSERT_NE(res, nullptr);
  MYSQL_ROW row = mysql_fetch_row(res);
  ASSERT_NE(row, nullptr);
  // The lengths give the exact bytes of the column, independent of any NUL.
  unsigned long* lengths = mysql_fetch_lengths(res);
  EXPECT_EQ(std::string(row[0], lengths[0]), text);
  // CHAR_LENGTH counts characters rather than bytes, so it shows that each multi-byte sequence was
  // stored as one character.
  EXPECT_STREQ(row[1], "9");
  mysql_free_result(res);
  run("DROP DATABASE kx_rig");
}
