// The statements a test reads from the server's general log are its own:
// those of its connections, and of the connections a program it runs opened
// on its schema, never another test's that run at the same moment with the
// same text.
#include <gtest/gtest.h>

#include "tests/platform/db/DbTestSupport.h"

namespace {

TEST(GeneralLog, ExecutedStatementsAreThoseOfTheTestsOwnConnections) {
  KX_REQUIRE_MYSQL(s);
  const std::string mine = kxtest::TestSchemaName("kx_glog");
  // Another test's schema, whose name holds this one's.
  const std::string theirs = mine.substr(0, 60) + "_x";
  {
    auto setup = kxtest::SandboxConnection(s);
    setup->Open();
    for (const std::string& schema : {mine, theirs}) {
      kxtest::FreshSchema(*setup, schema);
      setup->ExecSQL("create table `" + schema + "`.t (id int)");
    }
  }
  auto test = kxtest::SandboxConnection(s);
  test->Open();
  test->ExecSQL("use `" + mine + "`");
  const std::string since = kxtest::StartGeneralLog(*test);

  // Connections of this test: its own, one logged on to its schema (as a
  // program it runs logs on), and one that turns to the schema.
  auto program = kxtest::SandboxConnection(s, mine);
  program->Open();
  auto turning = kxtest::SandboxConnection(s);
  turning->Open();
  turning->ExecSQL("use `" + mine + "`");
  // Another test's: on its own schema, or naming it.
  auto other = kxtest::SandboxConnection(s, theirs);
  other->Open();
  auto naming = kxtest::SandboxConnection(s);
  naming->Open();

  const std::string sql = "select id as kx_glog_marker from t";
  other->ExecSQL(sql);
  test->ExecSQL(sql + " where id = 1");
  naming->ExecSQL("select id as kx_glog_marker from `" + theirs + "`.t");
  program->ExecSQL(sql + " where id = 2");
  other->ExecSQL(sql + " where id = 2");
  turning->ExecSQL(sql + " where id = 3");

  const std::vector<std::string> own = {sql + " where id = 1", sql + " where id = 2", sql + " where id = 3"};
  // The schema the looking connection is on, or the one named.
  EXPECT_EQ(kxtest::ExecutedStatements(*test, "kx_glog_marker", since), own);
  auto looker = kxtest::SandboxConnection(s);
  looker->Open();
  EXPECT_EQ(kxtest::ExecutedStatements(*looker, "kx_glog_marker", since, mine), own);
  EXPECT_EQ(
      kxtest::ExecutedStatements(*other, "kx_glog_marker", since),
      (std::vector<std::string>{sql, "select id as kx_glog_marker from `" + theirs + "`.t", sql + " where id = 2"}));
  other->ExecSQL("drop database `" + theirs + "`");
}

}  // namespace
