/*
 * Reads and writes compound files: a container of sectors whose FAT links sectors into chains,
 * with a mini stream of 64-byte sectors for small streams and a directory whose sibling entries
 * form trees. TCompoundFile loads the whole file into memory, checks each chain and index it
 * follows, and rebuilds the directory as entries with child index lists, which path lookups,
 * stream reads and CopyTo walk. TCompoundFileWriter keeps a tree of nodes; Plan lays out every
 * sector, and HeaderSector and EmitSectors then produce the bytes. TCompoundFileStreamWriter
 * writes one stream to the target as it arrives and lays out the rest around it on Commit.
 */
#include "platform/cfb/CompoundFile.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/Utf.h"

namespace {

// Sector markers: an index above kMaxRegSect is not a regular sector. kDifSect and kFatSect tag
// table sectors, kEndOfChain ends a chain and kFreeSect marks an unused sector. kNoStream shares
// kFreeSect's value and serves as the empty link in directory entries.
constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kEntrySize = 128;
// LoadFromBytes compares a file's first eight bytes with these, and HeaderSector writes them.
const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

// Little-endian reads from a byte string; the caller must ensure the bytes lie within it. For
// example, the bytes 0x34 0x12 give 0x1234.
std::uint16_t Get16(const std::string& d, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
}
std::uint32_t Get32(const std::string& d, std::size_t at) {
  return static_cast<std::uint32_t>(Get16(d, at)) | (static_cast<std::uint32_t>(Get16(d, at + 2)) << 16);
}
std::uint64_t Get64(const std::string& d, std::size_t at) {
  return static_cast<std::uint64_t>(Get32(d, at)) | (static_cast<std::uint64_t>(Get32(d, at + 4)) << 32);
}
// Little-endian writes into bytes that already exist; the string never grows.
void Put16(std::string& d, std::size_t at, std::uint16_t v) {
  d[at] = static_cast<char>(v & 0xFF);
  d[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& d, std::size_t at, std::uint32_t v) {
  Put16(d, at, static_cast<std::uint16_t>(v & 0xFFFF));
  Put16(d, at + 2, static_cast<std::uint16_t>(v >> 16));
}
void Put64(std::string& d, std::size_t at, std::uint64_t v) {
  Put32(d, at, static_cast<std::uint32_t>(v));
  Put32(d, at + 4, static_cast<std::uint32_t>(v >> 32));
}

// Every structural failure carries the same prefix, which keeps it apart from "Not a compound
// file" and the lookup errors.
[[noreturn]] void Fail(const std::string& message) { throw ECompoundFileError("Damaged compound file: " + message); }

std::string Hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

// The format's name order: shorter names first, then by the upper-cased UTF-16 units.
char16_t Upper(char16_t c) {
  // Subtracts 32 from ASCII lower-case letters and from units 0xE0 to 0xFE except 0xF7. For
  // example, 'a' (0x61) becomes 'A' (0x41); every other unit stays as it is.
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  return c;
}
int CompareNames(const std::u16string& a, const std::u16string& b) {
  // Length decides first, so "ab" sorts before "AAA". Equal lengths compare unit by unit after
  // upper-casing, so "Ab" and "aB" are equal.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}
// Lookups in both the reader and the writer match names in this case-insensitive sense.
bool SameName(const std::string& a, const std::string& b) { return CompareNames(Utf8ToUtf16(a), Utf8ToUtf16(b)) == 0; }

// Empty parts are dropped, so "/a//b/" gives {"a","b"}. An empty path gives an empty list, which
// every caller treats as the root.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reader

void TCompoundFile::LoadFromFile(const std::string& fileName) { LoadFromBytes(ReadFileBytes(fileName)); }

void TCompoundFile::LoadFromStream(TStream& stream) {
  // Rewinds first, so the whole stream is read whatever its position.
  stream.SetPosition(0);
  LoadFromBytes(stream.ReadBytes());
}

void TCompoundFile::LoadFromBytes(std::string bytes) {
  FData = std::move(bytes);
  // All tables are emptied before parsing, so nothing from an earlier load survives.
  FEntries.clear();
  FFat.clear();
  FMiniFat.clear();
  FMiniStream.clear();
  const std::string& d = FData;
  // 512 bytes is the smallest header. A wrong signature is reported as not a compound file rather
  // than as damage.
  if (d.size() < 512 || std::memcmp(d.data(), kSignature, 8) != 0) throw ECompoundFileError("Not a compound file");
  if (Get16(d, 28) != 0xFFFE) Fail("unknown byte order mark");
  FMajorVersion = Get16(d, 26);
  std::uint16_t shift = Get16(d, 30);
  // Only version 3 with 512-byte sectors and version 4 with 4096-byte sectors are accepted.
  if (!((FMajorVersion == 3 && shift == 9) || (FMajorVersion == 4 && shift == 12)))
    Fail("unsupported version " + std::to_string(FMajorVersion) + " with sector shift " + std::to_string(shift));
  // A mini sector shift of 6 gives the 64 bytes of kMiniSectorSize.
  if (Get16(d, 32) != 6) Fail("unsupported mini sector shift " + std::to_string(Get16(d, 32)));
  FSectorSize = 1u << shift;
  FMiniCutoff = Get32(d, 56);
  if (FMiniCutoff != 4096) Fail("unexpected mini stream cutoff " + std::to_string(FMiniCutoff));
  if (d.size() < FSectorSize) Fail("file shorter than its header");
  // Counts the sectors after the header and rounds a partial last sector up. For example, with
  // 512-byte sectors and a 2000-byte file: (2000 - 512 + 511) / 512 = 3.
  FSectorCount = (d.size() - FSectorSize + FSectorSize - 1) / FSectorSize;

  // DIFAT: 109 entries in the header, then a chain of DIFAT sectors.
  std::uint32_t fatCount = Get32(d, 44);
  // fatCount cannot exceed the file's sectors, which bounds the loops below.
  if (fatCount > FSectorCount) Fail("FAT sector count " + std::to_string(fatCount) + " beyond the file");
  std::vector<std::uint32_t> fatSectors;
  // The header holds up to 109 FAT sector indices, starting at offset 76.
  for (std::uint32_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(Get32(d, 76 + 4 * i));
  std::uint32_t difat = Get32(d, 68);
  std::uint32_t difatCount = Get32(d, 72);
  // Each DIFAT sector holds FSectorSize/4 - 1 FAT indices, and its last slot names the next DIFAT
  // sector. With 512-byte sectors that is 127 indices.
  const std::uint32_t perDifat = FSectorSize / 4 - 1;
  std::uint32_t difatRead = 0;
  while (fatSectors.size() < fatCount) {
    if (difat == kEndOfChain || difat == kFreeSect)
      Fail("DIFAT ends after " + std::to_string(fatSectors.size()) + " of " + std::to_string(fatCount) +
           " FAT sectors");
    if (difat > kMaxRegSect || difat >= FSectorCount) Fail("DIFAT sector index " + Hex(difat) + " out of range");
    // Bounding the walk by both the declared count and the file turns a looping DIFAT chain into
    // an error.
    if (++difatRead > difatCount || difatRead > FSectorCount) Fail("DIFAT chain loops or exceeds its count");
    // Sector n starts at (n+1)*FSectorSize because the header fills the first sector's room. For
    // example, sector 2 with 512-byte sectors starts at byte 1536.
    std::size_t off = static_cast<std::size_t>(difat + 1) * FSectorSize;
    if (off + FSectorSize > d.size()) Fail("file cut short inside DIFAT sector " + std::to_string(difat));
    for (std::uint32_t i = 0; i < perDifat && fatSectors.size() < fatCount; ++i)
      fatSectors.push_back(Get32(d, off + 4 * i));
    difat = Get32(d, off + 4 * perDifat);
  }

  // FAT
  FFat.reserve(static_cast<std::size_t>(fatCount) * (FSectorSize / 4));
  // FFat is indexed by sector number: FAT sectors are concatenated in DIFAT order, so entry i
  // names the successor of sector i.
  for (std::uint32_t s : fatSectors) {
    if (s > kMaxRegSect || s >= FSectorCount) Fail("FAT sector index " + Hex(s) + " out of range");
    std::size_t off = static_cast<std::size_t>(s + 1) * FSectorSize;
    if (off + FSectorSize > d.size()) Fail("file cut short inside FAT sector " + std::to_string(s));
    for (std::uint32_t i = 0; i < FSectorSize / 4; ++i) FFat.push_back(Get32(d, off + 4 * i));
  }

  // Directory (read until its chain ends), then the mini FAT and the mini stream.
  ReadDirectory();
  // The directory must be read first, because the mini stream's start and size come from its root
  // entry. The mini FAT needs FFat, which is built above.
  std::uint32_t miniFatStart = Get32(d, 60);
  std::uint32_t miniFatCount = Get32(d, 64);
  if (miniFatCount > 0 && miniFatStart != kEndOfChain) {
    if (miniFatCount > FSectorCount) Fail("mini FAT sector count beyond the file");
    // ReadRegular fails unless the chain holds all miniFatCount sectors.
    std::string bytes = ReadRegular(miniFatStart, static_cast<std::uint64_t>(miniFatCount) * FSectorSize, "mini FAT");
    FMiniFat.resize(bytes.size() / 4);
    for (std::size_t i = 0; i < FMiniFat.size(); ++i) FMiniFat[i] = Get32(bytes, 4 * i);
  }
  // ReadDirectory has guaranteed that entry 0 is the root. Its Size and StartSector describe the
  // mini stream, which lives in regular sectors.
  const TCfbEntry& root = FEntries[0];
  if (root.Size > 0) {
    if (root.Size > d.size()) Fail("mini stream larger than the file");
    FMiniStream = ReadRegular(root.StartSector, root.Size, "mini stream");
  }
}

std::uint32_t TCompoundFile::Next(const std::vector<std::uint32_t>& table, std::uint32_t sector,
                                  const char* what) const {
  // Returns the successor of sector, and fails when the table has no entry for it.
  if (sector >= table.size()) Fail(std::string(what) + ": sector " + std::to_string(sector) + " has no FAT entry");
  return table[sector];
}

// The chain from start, at most `limit` sectors long (the rest is not needed);
// every index is checked against the table and the file, and a sector met twice
// is a loop.
std::vector<std::uint32_t> TCompoundFile::Chain(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                                std::uint64_t limit, const char* what) const {
  std::vector<std::uint32_t> chain;
  // An index at or past the table's end fails before seen is used. Markers such as kFreeSect fail
  // as out of range, so only kEndOfChain ends a chain without error.
  std::vector<bool> seen(table.size(), false);
  std::uint32_t s = start;
  while (chain.size() < limit) {
    if (s == kEndOfChain) break;
    if (s > kMaxRegSect || s >= table.size()) Fail(std::string(what) + ": sector index " + Hex(s) + " out of range");
    if (seen[s]) Fail(std::string(what) + ": chain loops at sector " + std::to_string(s));
    seen[s] = true;
    chain.push_back(s);
    s = table[s];
  }
  return chain;
}

std::string TCompoundFile::ReadRegular(std::uint32_t start, std::uint64_t size, const char* what) const {
  // For example, 5000 bytes in 512-byte sectors need 10 sectors, and the last one gives 5000 -
  // 9*512 = 392 bytes.
  std::uint64_t need = (size + FSectorSize - 1) / FSectorSize;
  if (need > FSectorCount) Fail(std::string(what) + ": size " + std::to_string(size) + " beyond the file");
  std::vector<std::uint32_t> chain = Chain(FFat, start, need, what);
  if (chain.size() < need)
    Fail(std::string(what) + ": chain of " + std::to_string(chain.size()) + " sectors, " + std::to_string(need) +
         " needed");
  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  for (std::uint32_t s : chain) {
    if (s >= FSectorCount) Fail(std::string(what) + ": sector " + std::to_string(s) + " beyond the end of the file");
    std::size_t off = static_cast<std::size_t>(s + 1) * FSectorSize;
    // Takes a whole sector except for the last, which gives only the bytes still missing.
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(FSectorSize, size - out.size()));
    if (off + take > FData.size()) Fail(std::string(what) + ": file cut short in sector " + std::to_string(s));
    out.append(FData, off, take);
  }
  return out;
}

std::string TCompoundFile::ReadMini(std::uint32_t start, std::uint64_t size) const {
  // Mini sector s starts at s*64 within the mini stream, with no header offset. For example, 100
  // bytes need two mini sectors, and the second gives 36 bytes.
  std::uint64_t need = (size + kMiniSectorSize - 1) / kMiniSectorSize;
  std::vector<std::uint32_t> chain = Chain(FMiniFat, start, need, "mini stream chain");
  if (chain.size() < need)
    Fail("mini stream chain of " + std::to_string(chain.size()) + " sectors, " + std::to_string(need) + " needed");
  std::string out;
  for (std::uint32_t s : chain) {
    std::size_t off = static_cast<std::size_t>(s) * kMiniSectorSize;
    std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(kMiniSectorSize, size - out.size()));
    if (off + take > FMiniStream.size()) Fail("mini sector " + std::to_string(s) + " beyond the mini stream");
    out.append(FMiniStream, off, take);
  }
  return out;
}

void TCompoundFile::ReadDirectory() {
  const std::string& d = FData;
  std::uint32_t start = Get32(d, 48);
  // The directory has no recorded length, so its chain is read until it ends. The limit lies past
  // any chain that fits the file, while the seen check still catches loops.
  std::vector<std::uint32_t> chain = Chain(FFat, start, FSectorCount + 1, "directory");
  if (chain.empty()) Fail("no directory");
  std::string dir;
  for (std::uint32_t s : chain) {
    std::size_t off = static_cast<std::size_t>(s + 1) * FSectorSize;
    if (s >= FSectorCount || off + FSectorSize > d.size())
      Fail("directory: file cut short in sector " + std::to_string(s));
    dir.append(d, off, FSectorSize);
  }
  // Entries are 128 bytes each, so a 512-byte sector holds 4 of them. Any bytes past the last
  // whole entry are ignored.
  std::uint32_t count = static_cast<std::uint32_t>(dir.size() / kEntrySize);
  struct TRaw {
    std::uint32_t Left, Right, Child;
    TCfbEntry Entry;
    int Type;
  };
  std::vector<TRaw> raw(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::size_t at = static_cast<std::size_t>(i) * kEntrySize;
    TRaw& r = raw[i];
    // The type and the three links are read even for unused entries, whose other fields stay
    // default.
    r.Type = static_cast<unsigned char>(dir[at + 66]);
    r.Left = Get32(dir, at + 68);
    r.Right = Get32(dir, at + 72);
    r.Child = Get32(dir, at + 76);
    // An unused entry keeps no name or data; the tree walk below fails if a link leads to it.
    if (r.Type == 0) continue;
    std::uint16_t nameLen = Get16(dir, at + 64);
    // The length counts bytes including the terminating unit, so at most 64 bytes and never an odd
    // number.
    if (nameLen > 64 || nameLen % 2 != 0) Fail("entry " + std::to_string(i) + " has a bad name length");
    std::u16string name;
    // k + 2 < nameLen drops the terminating unit. For example, nameLen 10 gives 4 units.
    for (std::uint16_t k = 0; k + 2 < nameLen; k += 2) name.push_back(static_cast<char16_t>(Get16(dir, at + k)));
    r.Entry.Name = Utf16ToUtf8(name);
    if (r.Type != 1 && r.Type != 2 && r.Type != 5)
      Fail("entry " + std::to_string(i) + " has unknown type " + std::to_string(r.Type));
    r.Entry.Type = static_cast<TCfbEntryType>(r.Type);
    r.Entry.Clsid = dir.substr(at + 80, 16);
    r.Entry.StateBits = Get32(dir, at + 96);
    r.Entry.CreationTime = Get64(dir, at + 100);
    r.Entry.ModifiedTime = Get64(dir, at + 108);
    r.Entry.StartSector = Get32(dir, at + 116);
    // A version 3 file keeps only the low 32 bits of the size field.
    r.Entry.Size = FMajorVersion == 3 ? Get32(dir, at + 120) : Get64(dir, at + 120);
  }
  if (count == 0 || raw[0].Type != 5) Fail("the first directory entry is not the root");

  // Walk the tree from the root; every entry may be met once only.
  std::vector<int> newIndex(count, -1);
  // newIndex holds -1 for an entry not yet met, -2 for one on the walk's stack, and the entry's
  // place in FEntries once it is added.
  FEntries.clear();
  FEntries.push_back(raw[0].Entry);
  newIndex[0] = 0;
  struct TWork {
    std::uint32_t Raw;
    int Parent;
  };
  // Depth-first so that each storage's children come in sibling order.
  std::vector<TWork> storages{{0, 0}};
  while (!storages.empty()) {
    TWork w = storages.back();
    storages.pop_back();
    std::uint32_t child = raw[w.Raw].Child;
    if (child == kNoStream) continue;
    // In-order walk of the sibling tree.
    std::vector<std::uint32_t> stack;
    std::uint32_t cur = child;
    std::vector<TWork> found;
    while (cur != kNoStream || !stack.empty()) {
      while (cur != kNoStream) {
        if (cur >= count) Fail("directory entry index " + Hex(cur) + " out of range");
        // An entry met twice, an unused entry, or the root inside a sibling tree fails. This ends
        // any loop or shared subtree instead of walking it forever.
        if (newIndex[cur] != -1 || raw[cur].Type == 0 || raw[cur].Type == 5)
          Fail("directory tree meets entry " + std::to_string(cur) + " twice or where it has no place");
        newIndex[cur] = -2;
        stack.push_back(cur);
        cur = raw[cur].Left;
      }
      std::uint32_t n = stack.back();
      stack.pop_back();
      int idx = static_cast<int>(FEntries.size());
      FEntries.push_back(raw[n].Entry);
      newIndex[n] = idx;
      // Children lists hold indices into FEntries, not raw directory numbers.
      FEntries[static_cast<std::size_t>(w.Parent)].Children.push_back(idx);
      // Only storages are queued, since streams have no children to walk.
      if (raw[n].Type == 1) found.push_back({n, idx});
      cur = raw[n].Right;
    }
    // Pushing in reverse makes the storage found first pop first. Each storage's children are
    // therefore appended in sibling order, depth-first.
    for (auto it = found.rbegin(); it != found.rend(); ++it) storages.push_back(*it);
  }
}

int TCompoundFile::FindEntry(const std::string& path) const {
  // With no entries, nothing is found. An empty path returns 0, the root, and each part then
  // matches one child case-insensitively.
  if (FEntries.empty()) return -1;
  int cur = 0;
  for (const std::string& part : SplitPath(path)) {
    int next = -1;
    for (int c : FEntries[static_cast<std::size_t>(cur)].Children)
      if (SameName(FEntries[static_cast<std::size_t>(c)].Name, part)) {
        next = c;
        break;
      }
    if (next < 0) return -1;
    cur = next;
  }
  return cur;
}

bool TCompoundFile::StreamExists(const std::string& path) const {
  int i = FindEntry(path);
  return i >= 0 && FEntries[static_cast<std::size_t>(i)].Type == TCfbEntryType::Stream;
}

// Any entry that is not a stream counts, so the empty path (the root) is a storage.
bool TCompoundFile::StorageExists(const std::string& path) const {
  int i = FindEntry(path);
  return i >= 0 && FEntries[static_cast<std::size_t>(i)].Type != TCfbEntryType::Stream;
}

std::string TCompoundFile::ReadStream(const std::string& path) const {
  int i = FindEntry(path);
  if (i < 0 || FEntries[static_cast<std::size_t>(i)].Type != TCfbEntryType::Stream)
    throw ECompoundFileError("Stream \"" + path + "\" not found in the compound file");
  return ReadEntry(i);
}

std::string TCompoundFile::ReadEntry(int index) const {
  const TCfbEntry& e = FEntries.at(static_cast<std::size_t>(index));
  if (e.Type != TCfbEntryType::Stream) throw ECompoundFileError("\"" + e.Name + "\" is not a stream");
  // Empty streams return at once, without touching any chain.
  if (e.Size == 0) return {};
  if (e.Size > FData.size()) Fail("stream \"" + e.Name + "\" larger than the file");
  // Size alone picks the storage area. For example, with the required cutoff of 4096, a 4095-byte
  // stream reads from the mini stream and a 4096-byte one from regular sectors.
  if (e.Size < FMiniCutoff) return ReadMini(e.StartSector, e.Size);
  return ReadRegular(e.StartSector, e.Size, "stream chain");
}

void TCompoundFile::CollectStreams(int index, const std::string& prefix, std::vector<std::string>& out) const {
  for (int c : FEntries[static_cast<std::size_t>(index)].Children) {
    const TCfbEntry& e = FEntries[static_cast<std::size_t>(c)];
    // Paths join names with "/" and are gathered depth-first in sibling order.
    std::string path = prefix.empty() ? e.Name : prefix + "/" + e.Name;
    if (e.Type == TCfbEntryType::Stream)
      out.push_back(path);
    else
      CollectStreams(c, path, out);
  }
}

std::vector<std::string> TCompoundFile::StreamNames() const {
  std::vector<std::string> out;
  if (!FEntries.empty()) CollectStreams(0, "", out);
  return out;
}

std::vector<std::string> TCompoundFile::ChildNames(const std::string& storagePath) const {
  std::vector<std::string> out;
  int i = FindEntry(storagePath);
  if (i < 0) return out;
  for (int c : FEntries[static_cast<std::size_t>(i)].Children)
    out.push_back(FEntries[static_cast<std::size_t>(c)].Name);
  return out;
}

// Copies every storage with its class id and every stream with its full contents, in the order the
// tree was loaded. The root's class id is set through the empty path.
void TCompoundFile::CopyTo(TCompoundFileWriter& writer) const {
  struct TWalk {
    const TCompoundFile& Self;
    TCompoundFileWriter& W;
    void Go(int index, const std::string& prefix) {
      for (int c : Self.FEntries[static_cast<std::size_t>(index)].Children) {
        const TCfbEntry& e = Self.FEntries[static_cast<std::size_t>(c)];
        std::string path = prefix.empty() ? e.Name : prefix + "/" + e.Name;
        if (e.Type == TCfbEntryType::Stream) {
          W.AddStream(path, Self.ReadEntry(c));
        } else {
          W.AddStorage(path, e.Clsid);
          Go(c, path);
        }
      }
    }
  };
  if (FEntries.empty()) return;
  writer.SetClsid("", FEntries[0].Clsid);
  TWalk{*this, writer}.Go(0, "");
}

// ---------------------------------------------------------------------------
// Writer

struct TCompoundFileWriter::TNode {
  std::string Name;
  std::u16string Name16;
  bool Storage = false;
  // A node starts with a class id of 16 zero bytes.
  std::string Clsid = std::string(16, '\0');
  std::string Data;
  std::vector<std::unique_ptr<TNode>> Children;
};

TCompoundFileWriter::TCompoundFileWriter() : FRoot(std::make_unique<TNode>()) {
  // The root keeps this fixed name.
  FRoot->Name = "Root Entry";
  FRoot->Name16 = u"Root Entry";
  FRoot->Storage = true;
}

TCompoundFileWriter::~TCompoundFileWriter() = default;
TCompoundFileWriter::TCompoundFileWriter(TCompoundFileWriter&&) noexcept = default;
TCompoundFileWriter& TCompoundFileWriter::operator=(TCompoundFileWriter&&) noexcept = default;

namespace {

void CheckName(const std::string& name) {
  std::u16string n = Utf8ToUtf16(name);
  // A name has 1 to 31 UTF-16 units, which with the terminator fits the 64-byte name field.
  if (n.empty() || n.size() > 31)
    throw ECompoundFileError("Compound file entry name \"" + name + "\" must have 1 to 31 characters");
  // Backslash, colon and exclamation mark are rejected.
  for (char16_t c : n)
    if (c == u'\\' || c == u':' || c == u'!')
      throw ECompoundFileError("Compound file entry name \"" + name + "\" holds a character not allowed");
}

}  // namespace

// An empty path gives the root. The result may be a stream or a storage; callers check Storage
// where it matters.
TCompoundFileWriter::TNode* TCompoundFileWriter::Find(const std::string& path) const {
  TNode* cur = FRoot.get();
  for (const std::string& part : SplitPath(path)) {
    TNode* next = nullptr;
    for (auto& c : cur->Children)
      if (SameName(c->Name, part)) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return cur;
}

TCompoundFileWriter::TNode* TCompoundFileWriter::MakeStorage(const std::string& path, bool create) {
  TNode* cur = FRoot.get();
  for (const std::string& part : SplitPath(path)) {
    TNode* next = nullptr;
    for (auto& c : cur->Children)
      if (SameName(c->Name, part)) {
        next = c.get();
        break;
      }
    // A stream in the middle of a path is an error, not something to replace.
    if (next && !next->Storage)
      throw ECompoundFileError("Compound file entry \"" + part + "\" is a stream, not a storage");
    // With create false, a missing level gives null. With create true, each missing level is made
    // in turn: "a/b" with no "a" creates "a" and then "b".
    if (!next) {
      if (!create) return nullptr;
      CheckName(part);
      auto node = std::make_unique<TNode>();
      node->Name = part;
      node->Name16 = Utf8ToUtf16(part);
      node->Storage = true;
      next = node.get();
      cur->Children.push_back(std::move(node));
    }
    cur = next;
  }
  return cur;
}

// Splits off the last part as the stream name and rebuilds the parent path with a trailing slash,
// which SplitPath ignores.
void TCompoundFileWriter::AddStream(const std::string& path, std::string bytes) {
  std::vector<std::string> parts = SplitPath(path);
  if (parts.empty()) throw ECompoundFileError("Compound file stream needs a name");
  std::string name = parts.back();
  parts.pop_back();
  std::string parent;
  for (const std::string& p : parts) parent += p + "/";
  // The name is checked before MakeStorage runs, so a bad stream name creates no parent storages.
  CheckName(name);
  TNode* dir = MakeStorage(parent, true);
  for (auto& c : dir->Children)
    if (SameName(c->Name, name)) {
      // An existing stream of the same name, in any case, gets the new bytes and keeps its first
      // spelling.
      if (c->Storage) throw ECompoundFileError("Compound file entry \"" + name + "\" is a storage, not a stream");
      c->Data = std::move(bytes);
      return;
    }
  auto node = std::make_unique<TNode>();
  node->Name = name;
  node->Name16 = Utf8ToUtf16(name);
  node->Data = std::move(bytes);
  dir->Children.push_back(std::move(node));
}

void TCompoundFileWriter::AddStorage(const std::string& path, std::string_view clsid) {
  TNode* n = MakeStorage(path, true);
  // A class id of any other length is ignored, and the old one stays.
  if (clsid.size() == 16) n->Clsid = std::string(clsid);
}

void TCompoundFileWriter::SetClsid(const std::string& path, std::string_view clsid) {
  TNode* n = Find(path);
  if (!n) throw ECompoundFileError("Compound file entry \"" + path + "\" not found");
  if (clsid.size() != 16) throw ECompoundFileError("A class id has 16 bytes");
  n->Clsid = std::string(clsid);
}

bool TCompoundFileWriter::Exists(const std::string& path) const { return Find(path) != nullptr; }

bool TCompoundFileWriter::Delete(const std::string& path) {
  std::vector<std::string> parts = SplitPath(path);
  // An empty path would name the root, which cannot be deleted.
  if (parts.empty()) return false;
  std::string name = parts.back();
  parts.pop_back();
  std::string parent;
  for (const std::string& p : parts) parent += p + "/";
  TNode* dir = Find(parent);
  if (!dir || !dir->Storage) return false;
  for (auto it = dir->Children.begin(); it != dir->Children.end(); ++it)
    if (SameName((*it)->Name, name)) {
      dir->Children.erase(it);
      return true;
    }
  return false;
}

namespace {

// The writer always produces the version 3 layout with 512-byte sectors.
constexpr std::uint32_t kSector = 512;
// A FAT sector holds 128 entries, and a DIFAT sector holds 127 FAT indices plus the link to the
// next.
constexpr std::uint32_t kPerFat = kSector / 4;
constexpr std::uint32_t kPerDifat = kPerFat - 1;
constexpr std::uint64_t kMiniCutoff = 4096;
const char kZeros[kSector] = {};

// One directory record as it will be written, with links given as indices into TLayout::Entries.
struct TOutEntry {
  const TCompoundFileWriter::TNode* Node = nullptr;
  std::uint32_t Left = kNoStream, Right = kNoStream, Child = kNoStream;
  bool Black = true;
  std::uint32_t Start = kEndOfChain;
  std::uint64_t Size = 0;
};

// Where every part of a file goes. Sectors follow one another in this order:
// the streamed entry's (when there is one), the other regular streams in
// directory order, the mini stream, the mini FAT, the directory, the FAT and
// the DIFAT. A stream written before the rest of the file is known thus has
// its place from the start, and the tables that describe it come last.
struct TLayout {
  std::vector<TOutEntry> Entries;
  const TCompoundFileWriter::TNode* Streamed = nullptr;
  std::uint64_t StreamedSectors = 0;
  std::uint64_t MiniSectors = 0, MiniStreamSectors = 0, MiniFatSectors = 0, DirSectors = 0;
  std::uint64_t FatCount = 0, DifatCount = 0, Total = 0;
  std::uint32_t MiniStreamStart = kEndOfChain, MiniFatStart = kEndOfChain, DirStart = kEndOfChain;
  // The first sector numbers of the FAT and the DIFAT. Their sectors are consecutive, so sector i
  // of the FAT is FatStart + i.
  std::uint32_t FatStart = 0, DifatStart = 0;
  // The sectors from 0 on as runs: a chain of Count sectors (Mark 0) or
  // Count sectors of the FAT or DIFAT (Mark their marker). The FAT is
  // written from these runs, never held whole.
  struct TRun {
    // A run with Mark 0 is a chain whose sectors link one to the next; otherwise each sector is
    // marked with Mark.
    std::uint64_t Count;
    std::uint32_t Mark;
  };
  std::vector<TRun> Runs;
  std::vector<std::uint32_t> MiniFat;
};

std::uint64_t SectorsFor(std::uint64_t bytes, std::uint64_t unit) { return (bytes + unit - 1) / unit; }

// Directory entries: the root first, then each storage's children; siblings
// form a balanced tree in name order whose deepest level is red when not full.
std::vector<TOutEntry> DirectoryEntries(const TCompoundFileWriter::TNode* root) {
  using TNode = TCompoundFileWriter::TNode;
  // out's indices become the directory entry numbers, with the root at 0.
  std::vector<TOutEntry> out;
  out.push_back({root});
  std::vector<std::size_t> pending{0};
  while (!pending.empty()) {
    std::size_t at = pending.back();
    pending.pop_back();
    const TNode* node = out[at].Node;
    if (node->Children.empty()) continue;
    std::vector<const TNode*> kids;
    for (auto& c : node->Children) kids.push_back(c.get());
    std::sort(kids.begin(), kids.end(),
              [](const TNode* a, const TNode* b) { return CompareNames(a->Name16, b->Name16) < 0; });
    // A storage's children take consecutive entries from base, in sorted name order.
    std::uint32_t base = static_cast<std::uint32_t>(out.size());
    for (const TNode* k : kids) out.push_back({k});
    int maxDepth = 0;
    // For example, 5 children give maxDepth 2, and 1 child gives 0.
    for (std::size_t n = kids.size(); n > 1; n /= 2) ++maxDepth;  // floor(log2(n))
    // True when the count is one less than a power of two. For example, 7: 8 & 7 = 0, so full; 5:
    // 6 & 5 = 4, so not full.
    bool full = ((kids.size() + 1) & kids.size()) == 0;
    struct TBuild {
      std::vector<TOutEntry>& Out;
      std::uint32_t Base;
      int MaxDepth;
      bool Full;
      // Takes the middle child as the subtree root and recurses on each half. For example, with 5
      // children: 2 at depth 0, then 1 and 4, then 0 and 3 at depth 2 = maxDepth, which are red
      // because 5 is not full.
      std::uint32_t Go(std::size_t lo, std::size_t hi, int depth) {
        if (lo >= hi) return kNoStream;
        std::size_t mid = (lo + hi) / 2;
        std::uint32_t id = Base + static_cast<std::uint32_t>(mid);
        Out[id].Black = Full || depth < MaxDepth;
        std::uint32_t l = Go(lo, mid, depth + 1);
        std::uint32_t r = Go(mid + 1, hi, depth + 1);
        Out[id].Left = l;
        Out[id].Right = r;
        return id;
      }
    };
    // The parent's Child link names the root of its sibling tree.
    out[at].Child = TBuild{out, base, maxDepth, full}.Go(0, kids.size(), 0);
    // Only storages are queued, so every storage's children get entries and streams add none.
    for (std::size_t i = 0; i < kids.size(); ++i)
      if (kids[i]->Storage) pending.push_back(base + i);
  }
  return out;
}

// Empty streams belong to neither area and get no sectors at all.
bool InMiniStream(const TOutEntry& e) { return !e.Node->Storage && e.Size > 0 && e.Size < kMiniCutoff; }
bool InRegularSectors(const TOutEntry& e, const TLayout& l) {
  // The streamed entry is excluded here because the caller places its bytes itself.
  return !e.Node->Storage && e.Size >= kMiniCutoff && e.Node != l.Streamed;
}

// The layout of the tree under root; `streamed` (a stream of the tree, or
// null) has `streamedSize` bytes that the caller places itself.
TLayout Plan(const TCompoundFileWriter::TNode* root, const TCompoundFileWriter::TNode* streamed,
             std::uint64_t streamedSize) {
  TLayout l;
  l.Entries = DirectoryEntries(root);
  l.Streamed = streamed;
  std::uint64_t bigSectors = 0;
  for (TOutEntry& e : l.Entries) {
    if (e.Node->Storage) continue;
    std::uint64_t size = e.Node == streamed ? streamedSize : e.Node->Data.size();
    // A version 3 size field holds 32 bits.
    if (size > 0xFFFFFFFFull)
      throw ECompoundFileError("A stream of 4 GB or more does not fit a version 3 compound file");
    e.Size = size;
    if (e.Node == streamed)
      l.StreamedSectors = SectorsFor(size, kSector);
    else if (InMiniStream(e))
      l.MiniSectors += SectorsFor(size, kMiniSectorSize);
    else
      bigSectors += SectorsFor(size, kSector);
  }
  // For example, 6 entries take 768 bytes, which is 2 sectors.
  l.DirSectors = SectorsFor(l.Entries.size() * kEntrySize, kSector);
  // The mini FAT uses 4 bytes per mini sector. For example, 200 mini sectors need 800 bytes, which
  // is 2 sectors.
  l.MiniFatSectors = SectorsFor(l.MiniSectors * 4, kSector);
  // A sector holds 8 mini sectors.
  l.MiniStreamSectors = SectorsFor(l.MiniSectors * kMiniSectorSize, kSector);
  std::uint64_t other = l.StreamedSectors + bigSectors + l.MiniStreamSectors + l.MiniFatSectors + l.DirSectors;
  // The FAT must also cover its own sectors and the DIFAT's, so the count grows until it is
  // stable. For example, with other = 200: the first pass gives ceil(200/128) = 2, the second
  // gives ceil(202/128) = 2, and the loop stops.
  for (;;) {
    l.DifatCount = l.FatCount > 109 ? SectorsFor(l.FatCount - 109, kPerDifat) : 0;
    std::uint64_t need = SectorsFor(other + l.FatCount + l.DifatCount, kPerFat);
    if (need <= l.FatCount) break;
    l.FatCount = need;
  }
  l.Total = other + l.FatCount + l.DifatCount;
  // Sector numbers must stay below the marker values.
  if (l.Total >= kMaxRegSect) throw ECompoundFileError("Compound file too large");

  std::uint32_t next = 0;
  // Hands out consecutive sector numbers. A count of 0 records no run and returns kEndOfChain.
  auto run = [&](std::uint64_t count, std::uint32_t mark) -> std::uint32_t {
    if (count == 0) return kEndOfChain;
    std::uint32_t first = next;
    l.Runs.push_back({count, mark});
    next += static_cast<std::uint32_t>(count);
    return first;
  };
  auto chain = [&](std::uint64_t count) { return run(count, 0); };
  // Placed first, the streamed entry gets sector 0, right after the header, which is where
  // TCompoundFileStreamWriter::Flush has already written its bytes.
  for (TOutEntry& e : l.Entries)
    if (e.Node == streamed && e.Size > 0) e.Start = chain(l.StreamedSectors);
  for (TOutEntry& e : l.Entries)
    if (InRegularSectors(e, l)) e.Start = chain(SectorsFor(e.Size, kSector));
  l.MiniStreamStart = chain(l.MiniStreamSectors);
  l.MiniFatStart = chain(l.MiniFatSectors);
  l.DirStart = chain(l.DirSectors);
  // FAT and DIFAT come last and are contiguous, so the header and the DIFAT name them as start +
  // i.
  l.FatStart = next;
  run(l.FatCount, kFatSect);
  l.DifatStart = next;
  run(l.DifatCount, kDifSect);

  // Mini FAT slots that no stream uses stay free.
  l.MiniFat.assign(static_cast<std::size_t>(l.MiniFatSectors * kPerFat), kFreeSect);
  std::uint32_t nextMini = 0;
  for (TOutEntry& e : l.Entries) {
    if (!InMiniStream(e)) continue;
    std::uint64_t n = SectorsFor(e.Size, kMiniSectorSize);
    e.Start = nextMini;
    // Each mini chain is consecutive in directory order. For example, a 100-byte stream from mini
    // sector 0 gives entries 0 → 1 and 1 → kEndOfChain.
    for (std::uint64_t i = 0; i < n; ++i, ++nextMini) l.MiniFat[nextMini] = (i + 1 < n) ? nextMini + 1 : kEndOfChain;
  }
  // The root's start and size describe the mini stream: its full mini sectors, not the bytes of
  // the streams.
  l.Entries[0].Start = l.MiniSectors ? l.MiniStreamStart : kEndOfChain;
  l.Entries[0].Size = l.MiniSectors * kMiniSectorSize;
  return l;
}

std::string HeaderSector(const TLayout& l) {
  std::string h(kSector, '\0');
  std::memcpy(h.data(), kSignature, 8);
  Put16(h, 24, 0x003E);
  Put16(h, 26, 3);
  Put16(h, 28, 0xFFFE);
  Put16(h, 30, 9);
  Put16(h, 32, 6);
  Put32(h, 44, static_cast<std::uint32_t>(l.FatCount));
  Put32(h, 48, l.DirStart);
  Put32(h, 56, static_cast<std::uint32_t>(kMiniCutoff));
  Put32(h, 60, l.MiniFatSectors ? l.MiniFatStart : kEndOfChain);
  Put32(h, 64, static_cast<std::uint32_t>(l.MiniFatSectors));
  Put32(h, 68, l.DifatCount ? l.DifatStart : kEndOfChain);
  Put32(h, 72, static_cast<std::uint32_t>(l.DifatCount));
  // The header names the first 109 FAT sectors; any further ones are listed in the DIFAT sectors.
  for (std::uint32_t i = 0; i < 109; ++i) Put32(h, 76 + 4 * i, i < l.FatCount ? l.FatStart + i : kFreeSect);
  return h;
}

std::string TableBytes(const std::vector<std::uint32_t>& table) {
  std::string b(table.size() * 4, '\0');
  for (std::size_t i = 0; i < table.size(); ++i) Put32(b, 4 * i, table[i]);
  return b;
}

std::string DirectorySectors(const TLayout& l) {
  std::string d(static_cast<std::size_t>(l.DirSectors * kSector), '\0');
  for (std::size_t i = 0; i < d.size() / kEntrySize; ++i) {
    std::size_t at = i * kEntrySize;
    // Every slot starts with empty links, so the unused slots in the last directory sector read as
    // unlinked unused entries.
    Put32(d, at + 68, kNoStream);
    Put32(d, at + 72, kNoStream);
    Put32(d, at + 76, kNoStream);
    if (i >= l.Entries.size()) continue;
    const TOutEntry& e = l.Entries[i];
    const std::u16string& name = e.Node->Name16;
    for (std::size_t k = 0; k < name.size(); ++k) Put16(d, at + 2 * k, name[k]);
    // The length in bytes includes the terminating unit.
    Put16(d, at + 64, static_cast<std::uint16_t>(2 * name.size() + 2));
    // The entry types are 5 for the root, 1 for a storage and 2 for a stream.
    d[at + 66] = static_cast<char>(i == 0 ? 5 : e.Node->Storage ? 1 : 2);
    d[at + 67] = static_cast<char>(e.Black ? 1 : 0);
    Put32(d, at + 68, e.Left);
    Put32(d, at + 72, e.Right);
    Put32(d, at + 76, e.Child);
    if (e.Node->Storage) std::memcpy(d.data() + at + 80, e.Node->Clsid.data(), 16);
    // Only the root and streams carry a start and a size; storages leave both zero. An empty
    // stream gets kEndOfChain.
    if (i == 0 || !e.Node->Storage) {
      Put32(d, at + 116, e.Size ? e.Start : kEndOfChain);
      Put64(d, at + 120, e.Size);
    }
  }
  return d;
}

// Hands every sector after the streamed entry's to `put(bytes, count)`, in
// file order.
template <class TPut>
void EmitSectors(const TLayout& l, TPut&& put) {
  // Writes the sectors in Plan's run order: the regular streams, the mini stream, the mini FAT,
  // the directory, the FAT, then the DIFAT. count tracks the bytes written so far, for padding.
  std::uint64_t count = 0;
  auto bytes = [&](const char* p, std::size_t n) {
    if (n == 0) return;
    put(p, n);
    count += n;
  };
  auto padTo = [&](std::uint64_t unit) {
    // Zero-fills up to the next multiple of unit. For example, 700 bytes written and unit 512 add
    // 324.
    if (std::uint64_t rest = count % unit) bytes(kZeros, static_cast<std::size_t>(unit - rest));
  };
  for (const TOutEntry& e : l.Entries) {
    if (!InRegularSectors(e, l)) continue;
    bytes(e.Node->Data.data(), e.Node->Data.size());
    padTo(kSector);
  }
  for (const TOutEntry& e : l.Entries) {
    if (!InMiniStream(e)) continue;
    bytes(e.Node->Data.data(), e.Node->Data.size());
    padTo(kMiniSectorSize);
  }
  // The last mini stream data is padded out to a whole sector before the mini FAT starts.
  padTo(kSector);
  const std::string miniFat = TableBytes(l.MiniFat);
  bytes(miniFat.data(), miniFat.size());
  const std::string dir = DirectorySectors(l);
  bytes(dir.data(), dir.size());
  std::string sector(kSector, '\0');
  std::size_t filled = 0;
  auto fatEntry = [&](std::uint32_t v) {
    Put32(sector, filled, v);
    filled += 4;
    if (filled == kSector) {
      bytes(sector.data(), kSector);
      filled = 0;
    }
  };
  std::uint64_t s = 0;
  // Within a chain run, each sector points to the next and the last to kEndOfChain; FAT and DIFAT
  // runs get their marker. For example, a 3-sector chain from sector 5 gives 6, 7, kEndOfChain.
  for (const TLayout::TRun& r : l.Runs)
    for (std::uint64_t i = 0; i < r.Count; ++i, ++s)
      fatEntry(r.Mark ? r.Mark : i + 1 < r.Count ? static_cast<std::uint32_t>(s + 1) : kEndOfChain);
  // The rest of the last FAT sector is filled with free entries.
  for (; s < l.FatCount * kPerFat; ++s) fatEntry(kFreeSect);
  std::string difat(kSector, '\0');
  for (std::uint64_t k = 0; k < l.DifatCount; ++k) {
    for (std::uint32_t i = 0; i < kPerDifat; ++i) {
      // DIFAT sector k lists FAT sectors 109 + k*127 onwards, and slots past FatCount are free.
      std::uint64_t f = 109 + k * kPerDifat + i;
      Put32(difat, 4 * i, f < l.FatCount ? l.FatStart + static_cast<std::uint32_t>(f) : kFreeSect);
    }
    // Each DIFAT sector links to the next one, and the last ends the chain.
    Put32(difat, 4 * kPerDifat, k + 1 < l.DifatCount ? l.DifatStart + static_cast<std::uint32_t>(k) + 1 : kEndOfChain);
    bytes(difat.data(), difat.size());
  }
}

}  // namespace

std::string TCompoundFileWriter::SaveToBytes() const {
  const TLayout l = Plan(FRoot.get(), nullptr, 0);
  std::string file = HeaderSector(l);
  // The reserve counts the header sector plus the planned sectors.
  file.reserve(static_cast<std::size_t>((l.Total + 1) * kSector));
  // With no streamed entry, EmitSectors writes every sector after the header.
  EmitSectors(l, [&](const char* p, std::size_t n) { file.append(p, n); });
  return file;
}

void TCompoundFileWriter::SaveToStream(TStream& stream) const {
  const TLayout l = Plan(FRoot.get(), nullptr, 0);
  stream.WriteBytes(HeaderSector(l));
  EmitSectors(l, [&](const char* p, std::size_t n) { stream.WriteBuffer(p, static_cast<std::int64_t>(n)); });
}

// Builds the whole file in memory first and hands it to WriteFileAtomic in one piece.
void TCompoundFileWriter::SaveToFile(const std::string& fileName) const { WriteFileAtomic(fileName, SaveToBytes()); }

// ---------------------------------------------------------------------------
// Writer with a streamed entry

static_assert(TCompoundFileStreamWriter::kBufferSize >= kMiniCutoff,
              "a stream that reaches the target never lands in the mini stream");

// FBase records where the file starts in the target, so every position below is relative to it.
TCompoundFileStreamWriter::TCompoundFileStreamWriter(TStream& target, TCompoundFileWriter tree, const std::string& path)
    : FTarget(target), FBase(target.Position()), FTree(std::move(tree)), FBuffer(new char[kBufferSize]) {
  // Adds an empty stream at path, or empties an existing one, and keeps FNode pointing at its node
  // in the owned tree.
  FTree.AddStream(path, {});
  FNode = FTree.Find(path);
}

TCompoundFileStreamWriter::~TCompoundFileStreamWriter() = default;

void TCompoundFileStreamWriter::WriteOn(const void* data, std::size_t count) {
  if (FCommitted) throw ECompoundFileError("The compound file is already complete");
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    // Copies up to the free room in the buffer; a full buffer is flushed before more is taken.
    std::size_t n = std::min(count, kBufferSize - FUsed);
    std::memcpy(FBuffer.get() + FUsed, p, n);
    FUsed += n;
    p += n;
    count -= n;
    if (FUsed == kBufferSize) Flush();
  }
}

void TCompoundFileStreamWriter::WriteAt(std::uint64_t offset, const void* data, std::size_t count) {
  if (FCommitted) throw ECompoundFileError("The compound file is already complete");
  // The rewrite must lie inside the bytes written so far.
  if (offset > Size() || count > Size() - offset)
    throw ECompoundFileError("A rewrite must lie within the bytes written to the stream");
  const char* p = static_cast<const char*>(data);
  // Bytes already flushed are rewritten in the target, one sector past FBase. The target's
  // position is left there, and Flush sets its own before writing.
  if (offset < FFlushed) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, FFlushed - offset));
    FTarget.SetPosition(FBase + kSector + static_cast<std::int64_t>(offset));
    FTarget.WriteBuffer(p, static_cast<std::int64_t>(n));
    p += n;
    count -= n;
    offset += n;
  }
  // The remaining bytes still lie in the buffer, at offset minus the flushed length.
  if (count > 0) std::memcpy(FBuffer.get() + (offset - FFlushed), p, count);
}

void TCompoundFileStreamWriter::Flush() {
  if (FUsed == 0) return;
  // An empty buffer writes nothing, so a stream that never fills the buffer reaches the target
  // only at Commit.
  if (FFlushed == 0) {
    // The header sector is written last; its place is held until then.
    FTarget.SetPosition(FBase);
    FTarget.WriteBuffer(kZeros, kSector);
  } else {
    // Later flushes continue right after the bytes already flushed.
    FTarget.SetPosition(FBase + kSector + static_cast<std::int64_t>(FFlushed));
  }
  FTarget.WriteBuffer(FBuffer.get(), static_cast<std::int64_t>(FUsed));
  FFlushed += FUsed;
  FUsed = 0;
}

void TCompoundFileStreamWriter::Commit() {
  if (FCommitted) throw ECompoundFileError("The compound file is already complete");
  FCommitted = true;
  FRoom = 0;
  // Reached only when nothing was flushed and the data is below the cutoff.
  if (FFlushed == 0 && FUsed < kMiniCutoff) {
    // Short enough for the mini stream: an ordinary entry of the tree.
    FNode->Data.assign(FBuffer.get(), FUsed);
    FTarget.SetPosition(FBase);
    FTree.SaveToStream(FTarget);
    return;
  }
  // The size is taken before Flush, which empties the buffer.
  const std::uint64_t size = Size();
  Flush();
  FTarget.SetPosition(FBase + kSector + static_cast<std::int64_t>(size));
  // Pads the stream to a whole sector so that the next planned sector starts right after it.
  if (std::uint64_t rest = size % kSector) FTarget.WriteBuffer(kZeros, static_cast<std::int64_t>(kSector - rest));
  // Planning with the streamed node and its size puts the stream in sectors 0 onwards, matching
  // the bytes already in the target.
  const TLayout l = Plan(FTree.FRoot.get(), FNode, size);
  EmitSectors(l, [&](const char* p, std::size_t n) { FTarget.WriteBuffer(p, static_cast<std::int64_t>(n)); });
  FTarget.SetPosition(FBase);
  // The header goes last, over the zero sector that the first flush left.
  FTarget.WriteBytes(HeaderSector(l));
  // Leaves the target positioned just past the complete file.
  FTarget.SetPosition(FBase + static_cast<std::int64_t>((l.Total + 1) * kSector));
}
