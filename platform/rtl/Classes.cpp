/*
 * Implements the string list, the stream classes and the component ownership tree declared in
 * Classes.h. TStringList keeps texts and object pointers in two parallel vectors that every
 * mutating method changes at the same index, and in sorted mode it places new items by the binary
 * search in Find. TStream builds its all-or-raise helpers on the virtual Read, Write and Seek.
 * TFileStream tracks a logical position FPos and holds either pending write bytes or a cached read
 * block, doing all I/O with pread/pwrite at explicit offsets rather than the descriptor's own
 * offset. TComponent links owner and child both ways, so destroying either side unlinks the other.
 */
#include "platform/rtl/Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/StrUtils.h"

// ---------------------------------------------------------------------------
// TStringList

TStringList::TStringList(std::initializer_list<std::string> items) {
  // Goes through Add, but a freshly constructed list is unsorted, so items keep their given order
  // and duplicates are kept.
  for (const auto& s : items) Add(s);
}

// Assign copies the settings, texts and object pointers but not OwnsObjects, so a copy starts out
// non-owning and shares the objects.
TStringList::TStringList(const TStringList& other) : TObject() { Assign(other); }

TStringList& TStringList::operator=(const TStringList& other) {
  if (this != &other) Assign(other);
  return *this;
}

// Clear deletes the objects first when OwnsObjects is set.
TStringList::~TStringList() { Clear(); }

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return FItems[index];
}

void TStringList::Put(int index, const std::string& s) {
  // Overwriting an item could break the order a sorted list relies on, so it is refused.
  if (FSorted) throw EStringListError("Operation not allowed on sorted list");
  CheckIndex(index);
  FItems[index] = s;
}

TObject* TStringList::Objects(int index) const {
  CheckIndex(index);
  return FObjects[index];
}

// The previous pointer is replaced without being freed, even when OwnsObjects is set.
void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index);
  FObjects[index] = object;
}

int TStringList::Compare(const std::string& a, const std::string& b) const {
  // Every search, name lookup and sort goes through here, so CaseSensitive governs all of them.
  return FCaseSensitive ? CompareStr(a, b) : AnsiCompareText(a, b);
}

// No bounds check; callers validate the index. Both vectors are inserted at the same position to
// keep them parallel.
void TStringList::InsertItem(int index, const std::string& s, TObject* object) {
  FItems.insert(FItems.begin() + index, s);
  FObjects.insert(FObjects.begin() + index, object);
}

int TStringList::Add(const std::string& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const std::string& s, TObject* object) {
  // Unsorted lists append; in a sorted list Find overwrites index with the insertion position.
  int index = Count();
  if (FSorted) {
    if (Find(s, index)) {
      // A dropped item is not stored, and its object is neither kept nor freed.
      if (Duplicates == dupIgnore) return -1;
      if (Duplicates == dupError) throw EStringListError("String list does not allow duplicates");
    }
  }
  // With dupAccept an equal item goes at Find's lower bound, i.e. before existing equal items.
  InsertItem(index, s, object);
  return index;
}

void TStringList::AddStrings(const TStringList& other) {
  // Each item is re-added through AddObject, so this list's sorting and duplicate rules apply; the
  // object pointers are shared, not copied.
  for (int i = 0; i < other.Count(); ++i) AddObject(other.FItems[i], other.FObjects[i]);
}

void TStringList::AddStrings(const std::vector<std::string>& items) {
  for (const auto& s : items) Add(s);
}

void TStringList::Insert(int index, const std::string& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const std::string& s, TObject* object) {
  if (FSorted) throw EStringListError("Operation not allowed on sorted list");
  // index == Count is allowed and appends.
  if (index < 0 || index > Count()) throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  InsertItem(index, s, object);
}

void TStringList::FreeObject(int index) {
  // The slot is nulled after delete, so freeing it again does nothing.
  if (OwnsObjects) {
    delete FObjects[index];
    FObjects[index] = nullptr;
  }
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  FreeObject(index);
  FItems.erase(FItems.begin() + index);
  FObjects.erase(FObjects.begin() + index);
}

void TStringList::Clear() {
  // Objects are freed before the vectors are emptied, while their pointers are still reachable.
  for (int i = 0; i < Count(); ++i) FreeObject(i);
  FItems.clear();
  FObjects.clear();
}

void TStringList::Exchange(int a, int b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(FItems[a], FItems[b]);
  std::swap(FObjects[a], FObjects[b]);
}

void TStringList::Move(int from, int to) {
  // Returns before the bounds checks, so Move(i, i) never throws even for an invalid i.
  if (from == to) return;
  CheckIndex(from);
  CheckIndex(to);
  std::string s = FItems[from];
  TObject* o = FObjects[from];
  FItems.erase(FItems.begin() + from);
  FObjects.erase(FObjects.begin() + from);
  // to was checked against the old count, so it is at most the shortened count here. Example:
  // [a,b,c], Move(0,2) erases a to give [b,c], then inserts at 2 to give [b,c,a]. The sorted flag
  // is not checked.
  InsertItem(to, s, o);
}

void TStringList::Assign(const TStringList& other) {
  if (this == &other) return;
  // This list's own objects are freed here when OwnsObjects is set. OwnsObjects itself keeps this
  // list's value.
  Clear();
  Duplicates = other.Duplicates;
  Delimiter = other.Delimiter;
  QuoteChar = other.QuoteChar;
  NameValueSeparator = other.NameValueSeparator;
  StrictDelimiter = other.StrictDelimiter;
  LineBreak = other.LineBreak;
  FSorted = other.FSorted;
  FCaseSensitive = other.FCaseSensitive;
  FItems = other.FItems;
  FObjects = other.FObjects;
}

// Compares only the texts, case-sensitively, ignoring objects and settings.
bool TStringList::Equals(const TStringList& other) const { return FItems == other.FItems; }

int TStringList::IndexOf(const std::string& s) const {
  // In a sorted list with dupAccept, Find yields the first equal item; otherwise it yields some
  // equal item.
  if (FSorted) {
    int index;
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (Compare(FItems[i], s) == 0) return i;
  return -1;
}

int TStringList::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (FObjects[i] == object) return i;
  return -1;
}

// Linear even in a sorted list. Items without a separator never match.
int TStringList::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    const auto& s = FItems[i];
    auto p = s.find(NameValueSeparator);
    if (p != std::string::npos && Compare(s.substr(0, p), name) == 0) return i;
  }
  return -1;
}

bool TStringList::Find(const std::string& s, int& index) const {
  // A lower-bound search: c < 0 moves lo right, anything else moves hi left, so lo ends at the
  // first item not less than s. Example: [a,b,c] searched for "bb" gives mid 1 (lo=2), then mid 2
  // (hi=1), so index 2. Unless duplicates are accepted, a match sets lo = mid > hi, which ends the
  // loop at that match: [a,b,b,c] for "b" stops at 1.
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = Compare(FItems[mid], s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        if (Duplicates != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

std::string TStringList::Names(int index) const {
  const auto& s = Strings(index);
  auto p = s.find(NameValueSeparator);
  // No separator yields "", the same as an empty name.
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStringList::ValueFromIndex(int index) const {
  const auto& s = Strings(index);
  auto p = s.find(NameValueSeparator);
  // Also "" when there is no separator, not the whole item.
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

std::string TStringList::Values(const std::string& name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(const std::string& name, const std::string& value) {
  int i = IndexOfName(name);
  // An empty value deletes the first item with that name; an absent name with an empty value
  // changes nothing.
  if (value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line = name + NameValueSeparator + value;
  if (i < 0)
    Add(line);
  else
    FItems[i] = line;
}

void TStringList::SetValueFromIndex(int index, const std::string& value) {
  CheckIndex(index);
  if (value.empty()) {
    Delete(index);
    return;
  }
  // Names gives "" for an item without a separator, so "abc" set to "v" becomes "=v".
  FItems[index] = Names(index) + NameValueSeparator + value;
}

std::string TStringList::Text() const {
  std::size_t n = 0;
  // Reserves exactly the final length. Every item, including the last, is followed by LineBreak,
  // and an empty list gives "".
  for (const auto& s : FItems) n += s.size() + LineBreak.size();
  std::string r;
  r.reserve(n);
  for (const auto& s : FItems) {
    r += s;
    r += LineBreak;
  }
  return r;
}

void TStringList::SetText(std::string_view text) {
  Clear();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t i = start;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    Add(std::string(text.substr(start, i - start)));
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
    start = i;
  }
}

std::string TStringList::DelimitedText() const {
  // A lone empty item becomes two quote chars so it differs from an empty list, which gives "".
  // Empty items among others are not quoted: ["",x] gives ",x".
  if (Count() == 1 && FItems[0].empty()) return std::string(2, QuoteChar);
  std::string r;
  for (int i = 0; i < Count(); ++i) {
    const auto& s = FItems[i];
    bool quote = false;
    for (char c : s) {
      // The unsigned cast keeps UTF-8 bytes above 0x7F from counting as blanks. In non-strict mode
      // a space or control character forces quoting: ["a b",c] gives "\"a b\",c".
      if (c == QuoteChar || c == Delimiter || c == '\0' || (!StrictDelimiter && static_cast<unsigned char>(c) <= ' ')) {
        quote = true;
        break;
      }
    }
    if (i) r += Delimiter;
    r += quote ? AnsiQuotedStr(s, QuoteChar) : s;
  }
  return r;
}

void TStringList::SetDelimitedText(std::string_view text) {
  Clear();
  auto blank = [&](std::size_t p) { return p < text.size() && static_cast<unsigned char>(text[p]) <= ' '; };
  std::size_t p = 0;
  if (!StrictDelimiter)
    while (blank(p)) ++p;
  while (p < text.size()) {
    std::string s;
    if (text[p] == QuoteChar) {
      s = AnsiExtractQuotedStr(text, p, QuoteChar);
    } else {
      std::size_t p1 = p;
      while (p < text.size() && text[p] != Delimiter && (StrictDelimiter || static_cast<unsigned char>(text[p]) > ' '))
        ++p;
      s = std::string(text.substr(p1, p - p1));
    }
    Add(s);
    if (!StrictDelimiter)
      while (blank(p)) ++p;
    if (p < text.size() && text[p] == Delimiter) {
      // A delimiter as the last character stands for a trailing empty item: "a," gives [a,""] and
      // ",," gives ["","",""].
      if (p + 1 == text.size()) Add("");
      do {
        ++p;
      } while (!StrictDelimiter && blank(p));
    }
  }
}

std::string TStringList::CommaText() const {
  // A default-constructed copy supplies ',', '"' and non-strict mode, ignoring this list's
  // delimiter settings. Its null objects and OwnsObjects false mean its destruction frees nothing.
  TStringList copy;
  copy.FItems = FItems;
  copy.FObjects.assign(FItems.size(), nullptr);
  return copy.DelimitedText();
}

void TStringList::SetCommaText(std::string_view text) {
  // These three settings are saved and put back after parsing.
  char d = Delimiter, q = QuoteChar;
  bool strict = StrictDelimiter;
  Delimiter = ',';
  QuoteChar = '"';
  StrictDelimiter = false;
  SetDelimitedText(text);
  Delimiter = d;
  QuoteChar = q;
  StrictDelimiter = strict;
}

void TStringList::Sort() {
  // stable_sort keeps equal items in their existing relative order.
  CustomSort([this](const TStringList& l, int a, int b) { return Compare(l.FItems[a], l.FItems[b]); });
}

void TStringList::CustomSort(const std::function<int(const TStringList&, int, int)>& compare) {
  // Sorts a permutation of indexes, so compare always sees the unmodified list at original
  // positions. Each string is then moved out once, and its object travels with it.
  std::vector<int> order(Count());
  for (int i = 0; i < Count(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<std::string> items;
  std::vector<TObject*> objects;
  items.reserve(order.size());
  objects.reserve(order.size());
  for (int i : order) {
    items.push_back(std::move(FItems[i]));
    objects.push_back(FObjects[i]);
  }
  FItems = std::move(items);
  FObjects = std::move(objects);
}

void TStringList::SetSorted(bool value) {
  // Sorts only when switching on. Switching off keeps the current order, and sorting removes no
  // existing duplicates.
  if (value && !FSorted) Sort();
  FSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
  FCaseSensitive = value;
  // The comparison changed, so a sorted list is re-sorted to stay valid for Find.
  if (FSorted) Sort();
}

void TStringList::LoadFromFile(const std::string& fileName) { SetText(DecodeTextBytes(ReadFileBytes(fileName))); }

void TStringList::SaveToFile(const std::string& fileName, TTextEncodingKind encoding) const {
  WriteFileAtomic(fileName, EncodeTextBytes(Text(), encoding));
}

std::vector<std::string> TStringList::ToVector() const { return FItems; }

// ---------------------------------------------------------------------------
// TStream

std::int64_t TStream::GetSize() {
  // The default size is found by seeking to the end and then restoring the position.
  std::int64_t pos = Seek(0, soCurrent);
  std::int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  // A zero or negative count does nothing; a short transfer raises.
  if (count > 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::string TStream::ReadBytes(std::int64_t count) {
  // A negative count means everything from the position to the end. The string is then cut to what
  // Read actually returned.
  if (count < 0) count = Size() - Position();
  std::string r(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), '\0');
  auto n = Read(r.data(), count);
  r.resize(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
  return r;
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // Only count 0 rewinds the source; any other count starts at the source's current position.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  std::int64_t done = 0;
  std::vector<char> buf(1 << 16);
  // Copies in 64 KiB chunks: 150000 bytes go as 65536, 65536 and 18928. ReadBuffer raises if the
  // source runs short, so a normal return equals count.
  while (done < count) {
    std::int64_t n = std::min<std::int64_t>(count - done, static_cast<std::int64_t>(buf.size()));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    done += n;
  }
  return done;
}

// ---------------------------------------------------------------------------
// TFileStream

namespace {
// Size of the read cache and write buffer, and the threshold above which reads and writes bypass
// them.
constexpr std::size_t kFileBuffer = 1 << 16;
}

TFileStream::TFileStream(const std::string& fileName, unsigned mode, unsigned rights) : FFileName(fileName) {
  // fmCreate sets all of 0xFF00, so every one of those bits is tested. rights is the new file's
  // permission mode, reduced by the process umask.
  if ((mode & fmCreate) == fmCreate) {
    FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, rights);
    if (FHandle < 0) {
      int err = errno;
      throw EFCreateError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(err));
    }
  } else {
    int flags = O_CLOEXEC;
    // The low two bits pick the access; the share bits are ignored, and the value 3 falls to
    // read-only.
    switch (mode & 3) {
      case fmOpenWrite: flags |= O_WRONLY; break;
      case fmOpenReadWrite: flags |= O_RDWR; break;
      default: flags |= O_RDONLY; break;
    }
    FHandle = ::open(fileName.c_str(), flags);
    if (FHandle < 0) {
      int err = errno;
      throw EFOpenError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(err));
    }
    struct stat st;
    // POSIX lets a directory be opened read-only, so it is rejected explicitly. An fstat failure
    // is not treated as an error.
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(FHandle);
      FHandle = -1;
      throw EFOpenError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(EISDIR));
    }
  }
}

// FPos starts at 0 whatever the descriptor's own offset, since all I/O uses explicit offsets.
TFileStream::TFileStream(int handle, const std::string& fileName) : FFileName(fileName), FHandle(handle) {}

TFileStream::~TFileStream() {
  if (FHandle >= 0) {
    try {
      Flush();
    } catch (...) {
      // A destructor cannot report; callers that care call Flush() first.
    }
    ::close(FHandle);
  }
}

void TFileStream::Flush() {
  if (FWriteBuf.empty()) return;
  // Pending bytes are contiguous and end at FPos, so they start at FPos minus their count: FPos
  // 100 with 30 buffered writes at 70.
  std::int64_t at = FPos - static_cast<std::int64_t>(FWriteBuf.size());
  std::size_t done = 0;
  while (done < FWriteBuf.size()) {
    ssize_t n = ::pwrite(FHandle, FWriteBuf.data() + done, FWriteBuf.size() - done, at + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      // The buffer is dropped on error, so those bytes are lost and a later Flush or the
      // destructor will not retry them.
      FWriteBuf.clear();
      throw EWriteError("Cannot write file \"" + FFileName + "\". " + SysErrorMessage(err));
    }
    done += static_cast<std::size_t>(n);
  }
  FWriteBuf.clear();
}

// Invariant: FReadBuf[FReadAt] holds the byte at file offset FPos.
void TFileStream::DropReadBuffer() {
  FReadBuf.clear();
  FReadAt = 0;
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  // Pending writes go out first so pread sees them.
  Flush();
  char* out = static_cast<char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    if (FReadAt < FReadBuf.size()) {
      std::size_t n = std::min<std::size_t>(FReadBuf.size() - FReadAt, static_cast<std::size_t>(count - done));
      std::memcpy(out + done, FReadBuf.data() + FReadAt, n);
      FReadAt += n;
      done += static_cast<std::int64_t>(n);
      FPos += static_cast<std::int64_t>(n);
      continue;
    }
    // A remaining request of at least 64 KiB is read straight into the caller's memory. A shorter
    // remainder after a partial read refills the cache on the next pass.
    if (count - done >= static_cast<std::int64_t>(kFileBuffer)) {
      DropReadBuffer();
      ssize_t n = ::pread(FHandle, out + done, static_cast<std::size_t>(count - done), FPos);
      if (n < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        throw EReadError("Cannot read file \"" + FFileName + "\". " + SysErrorMessage(err));
      }
      if (n == 0) break;
      done += n;
      FPos += n;
      continue;
    }
    FReadBuf.resize(kFileBuffer);
    ssize_t n = ::pread(FHandle, FReadBuf.data(), kFileBuffer, FPos);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      DropReadBuffer();
      throw EReadError("Cannot read file \"" + FFileName + "\". " + SysErrorMessage(err));
    }
    FReadBuf.resize(static_cast<std::size_t>(n));
    FReadAt = 0;
    // End of file ends the loop, so the returned count can be short.
    if (n == 0) break;
  }
  return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  // The cache may hold stale copies of the bytes about to be written.
  DropReadBuffer();
  const char* in = static_cast<const char*>(buffer);
  // Flushes whenever the new bytes would overflow the buffer. A count of at least 64 KiB always
  // triggers this unless the buffer is already empty, so a direct write never overtakes buffered
  // bytes.
  if (FWriteBuf.size() + static_cast<std::size_t>(count) > kFileBuffer) Flush();
  if (static_cast<std::size_t>(count) >= kFileBuffer) {
    std::int64_t done = 0;
    while (done < count) {
      ssize_t n = ::pwrite(FHandle, in + done, static_cast<std::size_t>(count - done), FPos + done);
      if (n < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        throw EWriteError("Cannot write file \"" + FFileName + "\". " + SysErrorMessage(err));
      }
      done += n;
    }
    FPos += count;
    return count;
  }
  // Appending keeps the buffer contiguous up to FPos, which Flush relies on.
  FWriteBuf.insert(FWriteBuf.end(), in, in + count);
  FPos += count;
  return count;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // A position query returns without flushing.
  if (origin == soCurrent && offset == 0) return FPos;
  // Flush computes its offset from FPos, so it must run before FPos changes.
  Flush();
  std::int64_t target = offset;
  if (origin == soCurrent)
    target = FPos + offset;
  else if (origin == soEnd)
    target = GetSize() + offset;
  // Negative targets clamp to 0; positions past the end are allowed.
  if (target < 0) target = 0;
  if (target != FPos) {
    // Keep the read buffer when the target lies inside it.
    std::int64_t bufStart = FPos - static_cast<std::int64_t>(FReadAt);
    // bufStart is the file offset of FReadBuf[0]. Example: FPos 5000 with FReadAt 1000 gives
    // bufStart 4000, and seeking to 10000 keeps the cache with FReadAt 6000.
    if (!FReadBuf.empty() && target >= bufStart && target < bufStart + static_cast<std::int64_t>(FReadBuf.size())) {
      FReadAt = static_cast<std::size_t>(target - bufStart);
    } else {
      DropReadBuffer();
    }
    FPos = target;
  }
  return FPos;
}

std::int64_t TFileStream::GetSize() {
  // Flushing first makes st_size include pending writes. An fstat failure reports 0.
  Flush();
  struct stat st;
  if (::fstat(FHandle, &st) != 0) return 0;
  return st.st_size;
}

void TFileStream::SetSize(std::int64_t newSize) {
  Flush();
  // The cache may describe bytes that truncation removed. A position past the new end is pulled
  // back to it.
  DropReadBuffer();
  if (::ftruncate(FHandle, newSize) != 0) {
    int err = errno;
    throw EWriteError("Cannot write file \"" + FFileName + "\". " + SysErrorMessage(err));
  }
  if (FPos > newSize) FPos = newSize;
}

// ---------------------------------------------------------------------------
// TMemoryStream

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  // The position may lie past the end after Seek, which makes left negative and returns 0.
  std::int64_t left = static_cast<std::int64_t>(FData.size()) - FPos;
  if (count <= 0 || left <= 0) return 0;
  std::int64_t n = std::min(count, left);
  std::memcpy(buffer, FData.data() + FPos, static_cast<std::size_t>(n));
  FPos += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  std::size_t end = static_cast<std::size_t>(FPos + count);
  if (end > FData.size()) {
    if (end > FData.capacity()) FData.reserve(std::max(end, FData.capacity() * 2));
    // Growing past capacity at least doubles it, amortising repeated small writes. resize
    // zero-fills any gap left by seeking beyond the end.
    FData.resize(end);
  }
  std::memcpy(FData.data() + FPos, buffer, static_cast<std::size_t>(count));
  FPos += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t target = offset;
  if (origin == soCurrent)
    target = FPos + offset;
  else if (origin == soEnd)
    target = static_cast<std::int64_t>(FData.size()) + offset;
  // Only negative targets are clamped; seeking past the end is allowed.
  FPos = std::max<std::int64_t>(target, 0);
  return FPos;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
  // A negative size empties the buffer.
  FData.resize(static_cast<std::size_t>(std::max<std::int64_t>(newSize, 0)));
  if (FPos > newSize) FPos = newSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  FPos = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  std::string bytes = ReadFileBytes(fileName);
  FData.assign(bytes.begin(), bytes.end());
  // Starts reading from the beginning of the loaded bytes.
  FPos = 0;
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  // Saves all bytes regardless of the position.
  WriteFileAtomic(fileName, std::string_view(FData.data(), FData.size()));
}

void TMemoryStream::LoadFromStream(TStream& source) {
  // Always copies the whole source from its start; raises if the source yields fewer bytes than
  // its size.
  source.SetPosition(0);
  std::int64_t size = source.Size();
  FData.resize(static_cast<std::size_t>(size));
  source.ReadBuffer(FData.data(), size);
  FPos = 0;
}

void TMemoryStream::SaveToStream(TStream& target) {
  // Writes all bytes, ignoring this stream's position, at the target's current position.
  target.WriteBuffer(FData.data(), static_cast<std::int64_t>(FData.size()));
}

// The position stays 0, so reading starts at the first byte.
TStringStream::TStringStream(std::string_view data) { FData.assign(data.begin(), data.end()); }

// ---------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  while (!FComponents.empty()) {
    TComponent* child = FComponents.back();
    // Popping the child and clearing its owner first stops its destructor from calling
    // RemoveComponent on this vector. Children are destroyed in reverse insertion order.
    FComponents.pop_back();
    child->FOwner = nullptr;
    delete child;
  }
  if (FOwner) FOwner->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // Unnamed components can never be found. Otherwise the first match in insertion order wins.
  if (name.empty()) return nullptr;
  for (auto* c : FComponents)
    if (SameText(c->FName, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  if (!component || component->FOwner == this) return;
  // A component is detached from any previous owner first, so it is never in two lists.
  if (component->FOwner) component->FOwner->RemoveComponent(component);
  component->FOwner = this;
  FComponents.push_back(component);
}

void TComponent::RemoveComponent(TComponent* component) {
  // An unknown component is ignored; a removed one is not deleted.
  auto it = std::find(FComponents.begin(), FComponents.end(), component);
  if (it != FComponents.end()) {
    FComponents.erase(it);
    component->FOwner = nullptr;
  }
}
