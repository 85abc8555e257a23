#pragma once
// Test web servers on 127.0.0.1 (tests/platform/http/test_http_server.py run by
// Debian's python3) and a certificate authority made with openssl at test time.
// Header-only: used by the HTTP client tests and the downloader tests.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/TestEnv.h"

extern char** environ;

namespace kxtest {

// Certificates in a folder of their own:
//   ca.pem              the test authority
//   server.pem/.key     signed by it, for 127.0.0.1 and localhost
//   wronghost.pem/.key  signed by it, for another host name only
//   self.pem/.key       self-signed, for 127.0.0.1
struct TTestCerts {
  std::string Dir;
  std::string CAFile() const { return Dir + "/ca.pem"; }
  std::string Cert(const std::string& name) const { return Dir + "/" + name + ".pem"; }
  std::string Key(const std::string& name) const { return Dir + "/" + name + ".key"; }
};

inline TTestCerts MakeTestCerts() {
  TTestCerts c;
  c.Dir = NewTempDir("certs");
  const std::string d = c.Dir;
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
  std::vector<std::string> steps = {
      "openssl req -x509" + ec + "-keyout " + d + "/ca.key -out " + d +
          "/ca.pem -days 2 -subj '/CN=Kestrix Test CA'"
          " -addext 'basicConstraints=critical,CA:TRUE'"
          " -addext 'keyUsage=critical,keyCertSign,cRLSign'",
      "printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\nbasicConstraints=CA:FALSE\\n"
      "extendedKeyUsage=serverAuth\\n' > " +
          d + "/server.ext",
      "printf 'subjectAltName=DNS:wrong.invalid\\nbasicConstraints=CA:FALSE\\n"
      "extendedKeyUsage=serverAuth\\n' > " +
          d + "/wronghost.ext",
  };
  for (const char* name : {"server", "wronghost"}) {
    const std::string n = name;
    steps.push_back("openssl req" + ec + "-keyout " + d + "/" + n + ".key -out " + d + "/" + n +
                    ".csr -subj '/CN=" + n + "'");
    steps.push_back("openssl x509 -req -in " + d + "/" + n + ".csr -CA " + d + "/ca.pem -CAkey " + d +
                    "/ca.key -CAcreateserial -out " + d + "/" + n + ".pem -days 2 -extfile " + d + "/" + n + ".ext");
  }
  steps.push_back("openssl req -x509" + ec + "-keyout " + d + "/self.key -out " + d +
                  "/self.pem -days 2 -subj '/CN=127.0.0.1' -addext 'subjectAltName=IP:127.0.0.1'");
  for (const auto& step : steps) {
    std::string out;
    if (RunCommand(step, &out) != 0) ADD_FAILURE() << step << "\n" << out;
  }
  return c;
}

// A running test server process; stopped when the object goes away.
class TTestHttpServer {
public:
  // certPairs: {cert, key} per HTTPS listener, in the order of HttpsPort(i);
  // extraArgs: further options of the server script (--log, --reply).
  explicit TTestHttpServer(const std::vector<std::pair<std::string, std::string>>& certPairs = {},
                           const std::vector<std::string>& extraArgs = {}) {
    std::vector<std::string> args = {"/usr/bin/python3", KX_HTTP_TEST_SERVER};
    for (auto& p : certPairs) {
      args.push_back("--https");
      args.push_back(p.first);
      args.push_back(p.second);
    }
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    FILE* in = fdopen(fds[0], "r");
    char line[512] = {0};
    if (FPid <= 0 || !in || !fgets(line, sizeof line, in)) {
      ADD_FAILURE() << "test web server did not start";
      if (in) fclose(in);
      return;
    }
    fclose(in);
    // {"http": 123, "https": [456, 789]}
    std::string s = line;
    FHttpPort = std::atoi(s.c_str() + s.find(':') + 1);
    auto open = s.find('[');
    auto close = s.find(']');
    std::string list = s.substr(open + 1, close - open - 1);
    size_t pos = 0;
    while (pos < list.size()) {
      auto comma = list.find(',', pos);
      if (comma == std::string::npos) comma = list.size();
      std::string item = list.substr(pos, comma - pos);
      if (item.find_first_of("0123456789") != std::string::npos) FHttpsPorts.push_back(std::atoi(item.c_str()));
      pos = comma + 1;
    }
  }
  ~TTestHttpServer() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      int status = 0;
      waitpid(FPid, &status, 0);
    }
  }
  TTestHttpServer(const TTestHttpServer&) = delete;
  TTestHttpServer& operator=(const TTestHttpServer&) = delete;

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(FHttpPort) + path; }
  std::string HttpsUrl(size_t listener, const std::string& path, const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(FHttpsPorts.at(listener)) + path;
  }

  // The body that the server sends for a size of n bytes.
  static std::string Payload(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
    return s;
  }

private:
  pid_t FPid = -1;
  int FHttpPort = 0;
  std::vector<int> FHttpsPorts;
};

}  // namespace kxtest
