#pragma once
// Connections to the test server for the database tests.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/db/Uni.h"
#include "tests/support/TestEnv.h"

namespace kxtest {

// A closed connection to the sandbox server (provider MySQL), optionally on a database.
inline std::unique_ptr<TUniConnection> SandboxConnection(const MysqlServer& s, const std::string& database = "") {
  auto c = std::make_unique<TUniConnection>();
  c->ProviderName = "MySQL";
  c->LoginPrompt = false;
  c->Server = s.host;
  c->Port = s.port;
  c->Username = s.user;
  c->Password = s.password;
  c->Database = database;
  return c;
}

// Drops and creates the schema, so every test starts from nothing.
inline void FreshSchema(TUniConnection& c, const std::string& schema) {
  std::string quoted = "`";
  for (char ch : schema) {
    quoted += ch;
    if (ch == '`') quoted += '`';
  }
  quoted += "`";
  c.ExecSQL("DROP DATABASE IF EXISTS " + quoted);
  c.ExecSQL("CREATE DATABASE " + quoted + " CHARACTER SET utf8mb4");
}

// A schema name of the running test: tests run in parallel processes, so each
// works in a schema of its own.
inline std::string TestSchemaName(const std::string& prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = prefix + "_" + (info ? info->name() : "x");
  for (char& ch : name)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (name.size() > 64) name.resize(64);
  return name;
}

}  // namespace kxtest
