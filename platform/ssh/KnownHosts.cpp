/*
 * Reads known-hosts files the way OpenSSH reads them. ReadKnownHostsFile trims each line, takes
 * its markers, then splits off the host field, key type and base64 key with NextField. A line is
 * kept only when the decoded blob's own type equals the line's type. KnownHostsFieldNamesHost then
 * decides whether the host field names the host, either by re-hashing the host with the field's
 * salt or by matching a comma list of patterns with MatchPattern. The base64 helpers serve both
 * the key blobs and the hashed names.
 */
#include "platform/ssh/KnownHosts.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <fstream>

namespace {

// A character's index here is its 6-bit value: DecodeBase64 looks characters up with find, and
// EncodeBase64 indexes by the value.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kHashMagic = "|1|";
// OpenSSH gives up on a pattern of a host list that is this long or longer
// (and then on the whole list).
constexpr size_t kLongestPattern = 1023;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsSpace(char c) { return IsBlank(c) || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// The next field of the line up to a blank; the line moves past it and the
// blanks after it.
std::string_view NextField(std::string_view& line) {
  size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  const std::string_view field = line.substr(0, end);
  while (end < line.size() && IsBlank(line[end])) ++end;
  line.remove_prefix(end);
  return field;
}

// "*" any run of characters, "?" any one character, all else itself.
bool MatchPattern(std::string_view text, std::string_view pattern) {
  // Backtracking match: starP holds the last '*' seen and starT the text position it began at. On
  // a mismatch, that star takes one more character. For text "ab" and pattern "*b", the star first
  // covers nothing, 'b' fails against 'a', the star takes 'a', and 'b' then matches.
  size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t, ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starT = t;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The first string of an SSH public key blob: the key's type.
std::string BlobKeyType(std::string_view blob) {
  if (blob.size() < 4) return {};
  uint32_t n = 0;
  // The length prefix is a big-endian 32-bit count.
  for (int i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(blob[i]);
  // Compared against size - 4 so that 4 + n cannot overflow; size is at least 4 here.
  if (n > blob.size() - 4) return {};
  return std::string(blob.substr(4, n));
}

}  // namespace

std::string DecodeBase64(std::string_view text, bool* ok) {
  // As OpenSSH decodes: blanks anywhere are skipped, padding only at the
  // end, and the bits past the last whole byte must be zero.
  std::string out;
  uint32_t value = 0;
  int bits = 0, count = 0;
  size_t i = 0;
  bool good = true;
  // Decoding stops at the first '='; everything after it is checked as padding below.
  for (; i < text.size() && text[i] != '='; ++i) {
    if (IsSpace(text[i])) continue;
    const auto pos = kAlphabet.find(text[i]);
    if (pos == std::string_view::npos) {
      good = false;
      break;
    }
    value = (value << 6) | static_cast<uint32_t>(pos);
    bits += 6;
    ++count;
    // A byte is emitted once 8 bits have gathered. After two characters bits is 12, one byte comes
    // out, and 4 bits stay in value.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  if (good) {
    int pads = 0;
    for (; i < text.size(); ++i) {
      if (text[i] == '=')
        ++pads;
      else if (!IsSpace(text[i]))
        good = false;
    }
    // A single leftover character cannot make a byte. Two leftover characters need "==", three
    // need "=", and a full group takes no padding. For "QQ==", count is 2 and pads is 2, which
    // passes.
    const int rest = count % 4;
    if (rest == 1 || (rest == 0 && pads != 0) || (rest != 0 && pads != 4 - rest)) good = false;
    // For "QR==", the byte 'A' comes out and the low 4 leftover bits are 0001, so the text is
    // rejected.
    if ((value & ((1u << bits) - 1)) != 0) good = false;
  }
  if (ok) *ok = good;
  return good ? out : std::string();
}

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  size_t i = 0;
  // Each whole group of 3 bytes becomes 4 characters.
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(v >> shift) & 63]);
  }
  // One leftover byte becomes two characters and "=="; two leftover bytes become three characters
  // and "=".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(two ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string KnownHostsName(const std::string& host, int port) {
  // A port of 0 or less means none was given.
  if (port == 22 || port <= 0) return host;
  return "[" + host + "]:" + std::to_string(port);
}

std::string HashedKnownHostsName(const std::string& host, std::string_view salt) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The host is lowercased before hashing, so letter case does not change the hashed name.
  const std::string name = LowerText(host);
  if (!HMAC(EVP_sha1(), salt.data(), static_cast<int>(salt.size()), reinterpret_cast<const unsigned char*>(name.data()),
            name.size(), digest, &length))
    return {};
  return std::string(kHashMagic) + EncodeBase64(salt) + "|" +
         EncodeBase64(std::string_view(reinterpret_cast<const char*>(digest), length));
}

bool KnownHostsFieldNamesHost(std::string_view field, const std::string& host) {
  if (!field.empty() && field[0] == '|') {
    // The salt of SHA-1's length between the magic and the next "|"; the
    // field must be that host's hashed name exactly.
    if (field.substr(0, kHashMagic.size()) != kHashMagic) return false;
    const std::string_view rest = field.substr(kHashMagic.size());
    const auto bar = rest.find('|');
    // An empty salt, or salt text over 1024 characters, names no host.
    if (bar == std::string_view::npos || bar == 0 || bar > 1024) return false;
    bool ok = false;
    const std::string salt = DecodeBase64(rest.substr(0, bar), &ok);
    // The host is re-hashed with the decoded salt and must equal the whole field; the salt must be
    // 20 bytes.
    return ok && salt.size() == 20 && HashedKnownHostsName(host, salt) == field;
  }
  const std::string name = LowerText(host);
  bool positive = false;
  size_t at = 0;
  while (at < field.size()) {
    const bool negated = field[at] == '!';
    if (negated) ++at;
    size_t end = field.find(',', at);
    if (end == std::string_view::npos) end = field.size();
    // One over-long pattern fails the whole field, even when an earlier pattern already matched.
    if (end - at >= kLongestPattern) return false;
    if (MatchPattern(name, LowerText(field.substr(at, end - at)))) {
      // A matching negated pattern decides at once, whatever matched before it.
      if (negated) return false;
      positive = true;
    }
    // A trailing comma leaves at at field.size(), so it adds no empty pattern.
    at = end < field.size() ? end + 1 : end;
  }
  return positive;
}

std::vector<TKnownHostsLine> ReadKnownHostsFile(const std::string& fileName, const std::string& host) {
  std::vector<TKnownHostsLine> lines;
  std::ifstream in(fileName);
  std::string text;
  // An unreadable file fails the first getline, so it yields no lines.
  while (std::getline(in, text)) {
    std::string_view line(text);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    // A leading '\r' is a blank line from a CRLF file.
    if (line.empty() || line.front() == '#' || line.front() == '\r') continue;
    TKnownHostsLine entry;
    bool revoked = false, authority = false, unknown = false;
    int markers = 0;
    while (!line.empty() && line.front() == '@') {
      const std::string marker = LowerText(NextField(line));
      ++markers;
      if (marker == "@revoked")
        revoked = true;
      else if (marker == "@cert-authority")
        authority = true;
      else
        unknown = true;
    }
    // "@revoked" keeps the line even beside other or unknown markers. Otherwise an unknown marker
    // or more than one marker drops it.
    if (revoked)
      entry.Marker = "@revoked";
    else if (unknown || markers > 1)
      continue;
    else if (authority)
      entry.Marker = "@cert-authority";
    const std::string_view hosts = NextField(line);
    const std::string_view type = NextField(line);
    const std::string_view blob = NextField(line);
    if (hosts.empty() || type.empty() || blob.empty()) continue;
    bool ok = false;
    entry.Blob = DecodeBase64(blob, &ok);
    entry.KeyType = BlobKeyType(entry.Blob);
    if (!ok || entry.KeyType.empty() || entry.KeyType != type) continue;
    // Lines that do not name the host are still returned, because a revocation applies to the key
    // for any host.
    entry.NamesHost = KnownHostsFieldNamesHost(hosts, host);
    lines.push_back(std::move(entry));
  }
  return lines;
}
