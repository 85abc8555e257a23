/*
 * Reads the sandbox SSH gateway from the environment, starts link_relay.py in the background in
 * front of it, builds a known-hosts line from the gateway's ed25519 key, and writes an unload
 * session file that logs on to the database directly or through SSH. A relay keeps its pid so that
 * its destructor can kill it, and it keeps the port the script writes to a file.
 */
#include "tests/e2e/cmdline/TunnelSupport.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/e2e/cmdline/E2eSupport.h"

namespace e2e {

std::optional<TSshGateway> TestSshGateway() {
  const char* host = std::getenv("KESTRIX_TEST_SSH_HOST");
  const char* port = std::getenv("KESTRIX_TEST_SSH_PORT");
  const char* user = std::getenv("KESTRIX_TEST_SSH_USER");
  const char* password = std::getenv("KESTRIX_TEST_SSH_PASSWORD");
  // All four variables must be set; if any one is missing, there is no gateway.
  if (!host || !port || !user || !password) return std::nullopt;
  return TSshGateway{host, port, user, password};
}

TLinkRelay::TLinkRelay(const TSshGateway& gateway, const std::string& arguments) {
  const std::string portFile = kxtest::NewTempDir("relay") + "/port";
  std::string pid;
  // The trailing "& echo $!" puts the relay in the background and prints its pid, which is
  // captured here.
  kxtest::RunCommand("/usr/bin/python3 " + ShellQuote(KX_SOURCE_DIR "/tests/e2e/cmdline/link_relay.py") + " " +
                         ShellQuote(portFile) + " " + gateway.Host + " " + gateway.Port + " " + arguments +
                         " >/dev/null 2>&1 & echo $!",
                     &pid);
  FPid = std::atoi(pid.c_str());
  // Polls 500 times at 10 ms, about five seconds; if the port file never appears, FPort stays
  // empty.
  for (int i = 0; i < 500 && !kxtest::FileExists(portFile); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (kxtest::FileExists(portFile)) FPort = kxtest::ReadFile(portFile);
}

TLinkRelay::~TLinkRelay() {
  // FPid stays -1 when the pid text could not be parsed, since atoi then gives 0, so nothing is
  // killed.
  if (FPid > 0) ::kill(FPid, SIGKILL);
}

std::string GatewayKnownHostsLine(const TSshGateway& gateway, const std::string& port) {
  std::string line;
  kxtest::RunCommand("ssh-keyscan -p " + gateway.Port + " -t ed25519 " + gateway.Host + " 2>/dev/null | grep -v '^#'",
                     &line);
  // Keyscan gives "host ssh-ed25519 KEY"; the first blank marks where the host ends, so the host
  // can be replaced.
  const auto blank = line.find(' ');
  while (!line.empty() && line.back() == '\n') line.pop_back();
  // For example, host gw and port 2222 give "[gw]:2222 ssh-ed25519 KEY"; output with no blank is
  // returned as it is.
  return blank == std::string::npos ? line : "[" + gateway.Host + "]:" + port + line.substr(blank);
}

std::string WriteQuerySession(const std::string& folder, const std::string& name, const std::string& sql,
                              const std::string& target, const kxtest::MysqlServer& server, const TSshGateway& gateway,
                              const std::string& sshPort, int directPort) {
  const std::string logon = sshPort.empty()
                                ? "Server=127.0.0.1\r\nPort=" + std::to_string(directPort)
                                : "Server=db.internal\r\nPort=" + std::to_string(server.port) +
                                      "\r\nUseSSH=1\r\nSSHHost=" + gateway.Host + "\r\nSSHPort=" + sshPort +
                                      "\r\nSSHUserName=" + gateway.User + "\r\nSSHPassword=" + gateway.Password;
  const std::string file = folder + "/" + name;
  kxtest::WriteFile(file,
                    "[Unload]\r\nConvertType=QueryToSelectFile\r\nSourceType=Query\r\nDestType=Csv\r\n"
                    "SourceSchema=kestrix_demo\r\nSql=" +
                        sql + "\r\nDestFile=export/" + target +
                        "\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestHeader=-1\r\nLoadRowsType=All\r\n"
                        "\r\n[SourceDB]\r\n" +
                        logon + "\r\nUsername=" + server.user + "\r\nPassword=" + server.password +
                        "\r\nDatabase=kestrix_demo\r\n");
  return file;
}

}  // namespace e2e
