#pragma once
// The sandbox SSH gateway of the whole-program runs through a tunnel, relays
// before it whose links stall, crawl or lag (link_relay.py), and OpenSSH's
// own forwarding through such a relay, to compare with.
#include <optional>
#include <string>

#include "tests/support/TestEnv.h"

namespace e2e {

struct TSshGateway {
  std::string Host, Port, User, Password;
};
// The gateway scripts/ssh-sandbox started; nothing when the environment names none.
std::optional<TSshGateway> TestSshGateway();

// A relay before the gateway, link_relay.py with its mode's arguments
// ("stall 1000000"); it ends with the object.
class TLinkRelay {
public:
  TLinkRelay(const TSshGateway& gateway, const std::string& arguments);
  ~TLinkRelay();
  TLinkRelay(const TLinkRelay&) = delete;
  TLinkRelay& operator=(const TLinkRelay&) = delete;
  // The port it listens on; empty when it did not start.
  const std::string& Port() const { return FPort; }

private:
  std::string FPort;
  int FPid = -1;
};

// The gateway's key as the known-hosts line of the name it is reached by at port.
std::string GatewayKnownHostsLine(const TSshGateway& gateway, const std::string& port);

// A session (its file name in the folder) of the statement into
// export/<target>, logged on to the database through the gateway at
// sshPort, or directly at 127.0.0.1:directPort when sshPort is empty.
std::string WriteQuerySession(const std::string& folder, const std::string& name, const std::string& sql,
                              const std::string& target, const kxtest::MysqlServer& server, const TSshGateway& gateway,
                              const std::string& sshPort, int directPort = 0);

}  // namespace e2e
