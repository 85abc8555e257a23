#pragma once
// Connections to the test server for the database tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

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

// Switches the server's general log on, into the table mysql.general_log, for
// the rest of the server's life (tests in other processes may rely on it).
// Answers the server's time, from which on ExecutedStatements looks.
inline std::string StartGeneralLog(TUniConnection& c) {
  c.ExecSQL("SET GLOBAL log_output = 'TABLE'");
  c.ExecSQL("SET GLOBAL general_log = 1");
  return c.QueryFirstValue("SELECT NOW(6)");
}

// The connections of a test, as the server's general log shows them: the
// connection c itself, and every connection whose log names the schema (it
// logged on to the schema, turned to it, or sent a statement naming it). A
// name counts where no character of a name follows it, so the schema
// "kx_a_run" is not named by "kx_a_runs". The answer is a condition on the
// log's rows: "thread_id IN (...)".
inline std::string OwnThreadsCondition(TUniConnection& c, const std::string& schema) {
  std::string threads = c.QueryFirstValue("SELECT CONNECTION_ID()");
  TUniQuery q(&c);
  q.SQL = "SELECT DISTINCT thread_id FROM mysql.general_log WHERE INSTR(argument, " + c.QuoteLiteral(schema) +
          ") > 0 AND INSTR(argument, 'general_log') = 0 AND argument REGEXP " +
          c.QuoteLiteral("\\Q" + schema + "\\E([^0-9a-z_$]|$)");
  q.Open();
  for (; !q.Eof(); q.Next()) threads += "," + q.Fields(0).AsString();
  return "thread_id IN (" + threads + ")";
}

// The statements that the test's connections (those OwnThreadsCondition
// finds for the schema) sent since the time given, as the server's general
// log has them, whose text holds the marker; the log's own readings left out.
// Without a schema, the schema that c is on: a test that looks with a
// connection on no schema names its own.
inline std::vector<std::string> ExecutedStatements(TUniConnection& c, const std::string& marker,
                                                   const std::string& since, const std::string& schema = "") {
  const std::string own = schema.empty() ? c.QueryFirstValue("SELECT IFNULL(DATABASE(), '')") : schema;
  if (own.empty()) {
    ADD_FAILURE() << "ExecutedStatements: the connection is on no schema; name the test's schema";
    return {};
  }
  TUniQuery q(&c);
  q.SQL = "SELECT argument FROM mysql.general_log WHERE command_type = 'Query' AND INSTR(argument, " +
          c.QuoteLiteral(marker) +
          ") > 0 AND INSTR(argument, 'general_log') = 0 AND event_time >= " + c.QuoteLiteral(since) + " AND " +
          OwnThreadsCondition(c, own) + " ORDER BY event_time";
  q.Open();
  std::vector<std::string> statements;
  for (; !q.Eof(); q.Next()) statements.push_back(q.Fields(0).AsString());
  return statements;
}

// What the server's process list says the connection of the thread is doing
// ("Waiting for table metadata lock", "User lock", ...); "" once it is gone.
inline std::string ThreadState(TUniConnection& c, unsigned long thread) {
  return c.QueryFirstValue("SELECT IFNULL(MAX(state), '') FROM information_schema.processlist WHERE id = " +
                           std::to_string(thread));
}

// A port of 127.0.0.1 that takes connections and never answers (the system
// completes the handshake, nobody reads or writes), as a server that hangs.
class SilentPort {
public:
  SilentPort() {
    FFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(FFd, 16) != 0 ||
        getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
      ADD_FAILURE() << "no listening socket";
    FPort = ntohs(a.sin_port);
  }
  ~SilentPort() {
    if (FFd >= 0) close(FFd);
  }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  int Port() const { return FPort; }

private:
  int FFd = -1;
  int FPort = 0;
};

// Silent listeners at the given ports of a loopback address of their own
// (127.x.y.z: all of 127/8 is this machine's, so ports taken on 127.0.0.1 are
// free there), to see whether anything connects to those ports. Nothing
// answers: a client that connects waits in the backlog, where Reached sees it.
class PortTraps {
public:
  explicit PortTraps(const std::vector<int>& ports) {
    std::random_device random;
    for (int tries = 0; tries < 20 && FFds.empty(); ++tries) {
      const unsigned pick = random();
      FAddress = "127." + std::to_string(20 + pick % 200) + "." + std::to_string((pick >> 8) % 250 + 1) + "." +
                 std::to_string((pick >> 16) % 250 + 1);
      for (int port : ports) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, FAddress.c_str(), &a.sin_addr);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
          if (fd >= 0) close(fd);
          Close();
          break;
        }
        FFds.push_back(fd);
      }
    }
    if (FFds.size() != ports.size()) ADD_FAILURE() << "no loopback address with those ports free";
  }
  ~PortTraps() { Close(); }
  PortTraps(const PortTraps&) = delete;
  PortTraps& operator=(const PortTraps&) = delete;
  const std::string& Address() const { return FAddress; }
  // True when a client connected to one of the ports since the last call,
  // waiting up to the milliseconds given; those connections are closed.
  bool Reached(int waitMs = 0) const {
    std::vector<pollfd> polls;
    for (int fd : FFds) polls.push_back({fd, POLLIN, 0});
    if (polls.empty() || poll(polls.data(), polls.size(), waitMs) <= 0) return false;
    for (const pollfd& p : polls)
      if (p.revents & POLLIN)
        for (int client; (client = accept4(p.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) close(client);
    return true;
  }

private:
  void Close() {
    for (int fd : FFds) close(fd);
    FFds.clear();
  }
  std::string FAddress;
  std::vector<int> FFds;
};

}  // namespace kxtest
