#pragma once
// Keeps the lines in memory, bounded by a number of characters.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ULogAppender.h"

// Each entry is local time "yyyy-mm-dd hh:mm:ss:zzz" + TAB + line. With a
// capacity (characters, 0 = unbounded) the text is checked on every 1001st
// append: when GetText is longer than the capacity, the entries become the
// lines of "......" + the last (capacity - 6) characters of the text. Between
// checks the text may grow beyond the capacity, by whole lines no longer than
// the capacity: a longer line is cut so at once ("......" + its last
// (capacity - 6) characters). Characters are counted as
// UTF-16 code units, and a cut never splits a character.
class TMemoryLogAppender : public TLogAppender {
public:
  explicit TMemoryLogAppender(std::size_t capacity = 0) : FCapacity(capacity) {}
  void Append(const std::string& line) override;
  // All entries, each followed by CR LF.
  std::string GetText() const;
  void Clear();
  std::size_t Capacity() const { return FCapacity; }
  void SetCapacity(std::size_t capacity) { FCapacity = capacity; }
  int EntryCount() const;

private:
  void Trim();
  mutable std::mutex FLock;
  std::vector<std::string> FEntries;
  std::size_t FCapacity;
  std::uint32_t FAppendCount = 0;
};
