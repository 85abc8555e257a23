#include "foundation/UMemoryLogAppender.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Utf.h"

namespace {
std::string JoinEntries(const std::vector<std::string>& entries) {
  std::size_t n = 0;
  for (const auto& e : entries) n += e.size() + 2;
  std::string text;
  text.reserve(n);
  for (const auto& e : entries) {
    text += e;
    text += "\r\n";
  }
  return text;
}

// The last `units` UTF-16 code units of the text, never splitting a character.
std::string TailUnits(const std::string& text, std::size_t units) {
  std::size_t pos = text.size(), taken = 0;
  while (pos > 0) {
    std::size_t start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && pos - start < 4) --start;
    std::size_t p = start;
    char32_t cp = NextCodePoint(text, p);
    if (p != pos) {  // malformed: take one byte
      start = pos - 1;
      cp = 0xFFFD;
    }
    std::size_t w = cp >= 0x10000 ? 2 : 1;
    if (taken + w > units) break;
    taken += w;
    pos = start;
  }
  return text.substr(pos);
}
}  // namespace

void TMemoryLogAppender::Append(const std::string& line) {
  std::string entry = FormatDateTime("yyyy-mm-dd hh:mm:ss:zzz", Now()) + "\t";
  // A line longer than the whole log holds is cut at once, as the next check
  // would cut it: a huge value in a line never fills the memory meanwhile.
  if (FCapacity > 0 && line.size() > FCapacity && Utf16Length(line) > FCapacity)
    entry += "......" + TailUnits(line, FCapacity > 6 ? FCapacity - 6 : 0);
  else
    entry += line;
  std::lock_guard<std::mutex> guard(FLock);
  FEntries.push_back(std::move(entry));
  Trim();
}

void TMemoryLogAppender::Trim() {
  if (FCapacity == 0) return;
  if (FAppendCount < 1000) {
    ++FAppendCount;
    return;
  }
  FAppendCount = 0;
  std::string text = JoinEntries(FEntries);
  if (Utf16Length(text) <= FCapacity) return;
  std::size_t keep = FCapacity > 6 ? FCapacity - 6 : 0;
  TStringList lines;
  lines.SetText("......" + TailUnits(text, keep));
  FEntries = lines.ToVector();
}

std::string TMemoryLogAppender::GetText() const {
  std::lock_guard<std::mutex> guard(FLock);
  return JoinEntries(FEntries);
}

void TMemoryLogAppender::Clear() {
  std::lock_guard<std::mutex> guard(FLock);
  FEntries.clear();
}

int TMemoryLogAppender::EntryCount() const {
  std::lock_guard<std::mutex> guard(FLock);
  return static_cast<int>(FEntries.size());
}
