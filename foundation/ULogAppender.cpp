/*
 * Detaches each appender from every logger as it is destroyed, and escapes control bytes in text
 * bound for log lines.
 */
#include "foundation/ULogAppender.h"

#include "foundation/ULog.h"

TLogAppender::~TLogAppender() { TLog::DetachAppender(this); }

std::string LogSafeText(std::string_view text) {
  auto unsafe = [](unsigned char c) { return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F; };
  std::size_t i = 0;
  while (i < text.size() && !unsafe(static_cast<unsigned char>(text[i]))) ++i;
  // Text without an unsafe byte comes back as a plain copy.
  if (i == text.size()) return std::string(text);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out(text.substr(0, i));
  out.reserve(text.size() + 16);
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!unsafe(c)) {
      out += static_cast<char>(c);
      continue;
    }
    out += "\\x";
    // High nibble, then low: byte 0x07 becomes "\x07".
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}
