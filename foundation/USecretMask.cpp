#include "foundation/USecretMask.h"

#include "platform/rtl/StrUtils.h"

namespace {
const char kMask[] = "******";

bool IsSecretKey(const std::string& key) {
  const std::string k = LowerCase(Trim(key));
  return k.find("password") != std::string::npos || k.find("pwd") != std::string::npos ||
         k.find("passwd") != std::string::npos;
}

// "scheme://user:secret@host" -> "scheme://user:******@host", every occurrence.
std::string MaskAddressPasswords(std::string line) {
  size_t from = 0;
  while ((from = line.find("://", from)) != std::string::npos) {
    const size_t authority = from + 3;
    const size_t end = line.find_first_of("/?# \t\"'", authority);
    const size_t at = line.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at > authority && (end == std::string::npos || at < end)) {
      const size_t colon = line.find(':', authority);
      if (colon != std::string::npos && colon < at) line.replace(colon + 1, at - colon - 1, kMask);
    }
    from = authority;
  }
  return line;
}
}  // namespace

std::string MaskSecrets(const std::string& text) {
  std::string result;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    std::string line = text.substr(start, last ? std::string::npos : end - start);
    const size_t eq = line.find('=');
    if (eq != std::string::npos && IsSecretKey(line.substr(0, eq))) {
      const bool cr = !line.empty() && line.back() == '\r';
      line = line.substr(0, eq + 1) + (line.size() > eq + 1 + (cr ? 1 : 0) ? kMask : "") + (cr ? "\r" : "");
    }
    result += MaskAddressPasswords(line);
    if (last) break;
    result += '\n';
    start = end + 1;
  }
  return result;
}
