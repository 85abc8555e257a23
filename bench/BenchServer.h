#pragma once
// What the benchmarks that read from a server share: the test server's
// connection (KESTRIX_TEST_MYSQL_HOST/PORT/USER/PASSWORD, not opened) and the
// process's peak memory.
#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/db/Uni.h"

namespace kxbench {

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

inline std::unique_ptr<TUniConnection> ServerConnection() {
  auto c = std::make_unique<TUniConnection>();
  c->ProviderName = "MySQL";
  c->Server = Env("KESTRIX_TEST_MYSQL_HOST");
  c->Port = std::atoi(Env("KESTRIX_TEST_MYSQL_PORT").c_str());
  c->Username = Env("KESTRIX_TEST_MYSQL_USER");
  c->Password = Env("KESTRIX_TEST_MYSQL_PASSWORD");
  return c;
}

inline double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

}  // namespace kxbench
