#pragma once
// Known-hosts files read as OpenSSH reads them: which lines name a host (comma
// lists of patterns with "*" and "?", "!" negation, "[host]:port" names,
// hashed names "|1|salt|hash"), their markers and their keys.
#include <string>
#include <string_view>
#include <vector>

// One line of a known-hosts file that OpenSSH would take.
struct TKnownHostsLine {
  // "" for a plain key, "@revoked" or "@cert-authority".
  std::string Marker;
  std::string KeyType;  // as the key itself names it: "ssh-ed25519", ...
  std::string Blob;     // the public key, decoded
  // The line's host field names the host it was read for.
  bool NamesHost = false;
};

// The lines of the file that OpenSSH would take, each marked by whether it
// names the host; none when the file cannot be read. A line OpenSSH leaves
// out (an unknown marker, a key that is no base64 or whose blob names
// another type than the line) is left out; a hashed name that is not one
// names no host. A revocation is taken in any letter case, where OpenSSH
// reads only "@revoked".
std::vector<TKnownHostsLine> ReadKnownHostsFile(const std::string& fileName, const std::string& host);

// Whether a known-hosts line's host field names the host, as OpenSSH decides
// it. A hashed name ("|1|" + base64 salt + "|" + base64 HMAC-SHA1 of the
// host) is the whole field. Otherwise the field is a comma list of patterns
// in which "*" stands for any run of characters and "?" for one; a pattern
// after "!" that matches excludes the host whatever else on the line
// matches. Letter case does not count.
bool KnownHostsFieldNamesHost(std::string_view field, const std::string& host);

// The name a host is looked up by: the host itself at port 22 (or none
// given), "[host]:port" at another port.
std::string KnownHostsName(const std::string& host, int port);

// The hashed form of the host with that salt, as "ssh-keygen -H" writes it.
std::string HashedKnownHostsName(const std::string& host, std::string_view salt);

// Base64 of the standard alphabet; false in *ok for text that is none.
std::string DecodeBase64(std::string_view text, bool* ok = nullptr);
std::string EncodeBase64(std::string_view bytes);
