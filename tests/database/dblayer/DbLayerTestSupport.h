#pragma once
// A logon of the database layer on the sandbox server.
#include <memory>
#include <string>

#include "database/UDBObjectFactory.h"
#include "tests/platform/db/DbTestSupport.h"

namespace kxtest {

// The logon's connection set to the sandbox (closed).
inline void PointAtSandbox(TUniConnection& c, const MysqlServer& s, const std::string& database = "") {
  c.Server = s.host;
  c.Port = s.port;
  c.Username = s.user;
  c.Password = s.password;
  c.Database = database;
}

// The connection opened on the sandbox in a new, empty schema of that name.
inline void OpenInFreshSchema(TUniConnection& c, const MysqlServer& s, const std::string& schema) {
  PointAtSandbox(c, s);
  c.Open();
  FreshSchema(c, schema);
  c.Close();
  c.Database = schema;
  c.Open();
}

}  // namespace kxtest
