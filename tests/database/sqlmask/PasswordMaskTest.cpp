// Password literals of an SQL script are masked before the script text is logged.
#include <gtest/gtest.h>

#include "database/UUniSqlExecutor.h"

// Only the text inside a password literal's quotes becomes six asterisks, whatever its length,
// quote kind, doubled quotes or backslash escapes. Other literals, comments, ORDER BY and GROUP BY
// text stay byte for byte.
TEST(SqlPasswordMask, MasksPasswordLiteralsOnly) {
  // The last case has no closing quote: the rest of the text is still masked, and no quote is
  // added.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"CREATE USER 'u'@'%' IDENTIFIED BY 'Secr3t';", "CREATE USER 'u'@'%' IDENTIFIED BY '******';"},
      {"create user u identified with mysql_native_password by \"x'y\";",
       "create user u identified with mysql_native_password by \"******\";"},
      {"ALTER USER u IDENTIFIED VIA ed25519 USING PASSWORD('pw');",
       "ALTER USER u IDENTIFIED VIA ed25519 USING PASSWORD('******');"},
      {"SET PASSWORD FOR 'bob'@'h' = PASSWORD('it''s \\' hidden');",
       "SET PASSWORD FOR 'bob'@'h' = PASSWORD('******');"},
      {"set password = 'p';", "set password = '******';"},
      {"SET PASSWORD FOR 'bob'@'h' = 'plain'; SELECT 'x' = 'y';",
       "SET PASSWORD FOR 'bob'@'h' = '******'; SELECT 'x' = 'y';"},
      {"CHANGE MASTER TO MASTER_USER='r', MASTER_PASSWORD='rpw';",
       "CHANGE MASTER TO MASTER_USER='r', MASTER_PASSWORD='******';"},
      {"UPDATE accounts SET password = 'plain' WHERE name = 'ann';",
       "UPDATE accounts SET password = '******' WHERE name = 'ann';"},
      // Text that holds no password stays as it is, comments and ORDER BY included.
      {"SELECT 'by', name FROM t ORDER BY 'x'; -- don't\nINSERT INTO t VALUES ('a', \"b\");",
       "SELECT 'by', name FROM t ORDER BY 'x'; -- don't\nINSERT INTO t VALUES ('a', \"b\");"},
      {"/* it's */ SELECT 1 # isn't\n", "/* it's */ SELECT 1 # isn't\n"},
      // IDENTIFIED ends with its statement.
      {"CREATE USER a IDENTIFIED BY 'p'; SELECT x FROM t GROUP BY 'y';",
       "CREATE USER a IDENTIFIED BY '******'; SELECT x FROM t GROUP BY 'y';"},
      {"GRANT ALL ON *.* TO u IDENTIFIED BY 'unterminated", "GRANT ALL ON *.* TO u IDENTIFIED BY '******"},
  };
  // The input is streamed after a failure so the failing case is named.
  for (const auto& c : cases) EXPECT_EQ(c.out, TUniSqlExecutor::MaskPasswordLiterals(c.in)) << c.in;
}
