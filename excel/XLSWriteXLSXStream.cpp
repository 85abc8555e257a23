/*
 * Collects the cells of sheets written row by row and keeps them outside the cell store until each
 * sheet's part is written. Texts go into a shared-string table that numbers each distinct key
 * once; its entries sit in mapped chunks that spill to an unnamed spool file past a memory budget.
 * Rows become either XML, deflated in blocks (inline or on worker threads) and appended to a
 * spool, or XLS cell records spooled as they are, while each sheet keeps its spool offset, sizes,
 * CRC and cell area. The caller runs BeginSheet, cells, EndRow per row, and Finish; only then do
 * AppendRows or WriteBiffRows copy a sheet's bytes, found by name.
 */
#include "excel/XLSWriteXLSXStream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "ooxml/XLSZlib.h"
#include "ooxml/oxPXMLUtils.h"
#include "platform/rtl/SysUtils.h"
#include "spreadsheet/BIFF_Stream.h"
#include "spreadsheet/BIFF_Writer.h"
#include "spreadsheet/WbDataSST.h"
#include "spreadsheet/WbUtils.h"
#include "spreadsheet/XLSCellMMU.h"

namespace {

// ---- shared strings ------------------------------------------------------------------

// Entry layout in the arena: index u32, length as 7-bit groups (low first,
// high bit set while more follow), bytes, padding to 4.
std::size_t HeadSize(std::size_t ALength) { return 4 + (ALength < 0x80 ? 1 : ALength < 0x4000 ? 2 : 3); }
// The head and bytes rounded up to 4: a 10-byte text takes 5 + 10 = 15, so 16 bytes; a 200-byte
// text takes 6 + 200 = 206, so 208.
std::size_t EntrySize(std::size_t ALength) { return (HeadSize(ALength) + ALength + 3) & ~std::size_t(3); }

// A slot: the text's hash in the high half, arena position / 4 + 1 in the low one.
constexpr std::uint64_t kPosMask = 0xFFFFFFFFull;

}  // namespace

// Folds the text eight bytes at a time and mixes the result. Only the low 32 bits are returned;
// AddKey keeps them in a slot's high half and takes the first slot to probe from their low bits.
std::uint32_t TXLSXStringTable::HashOf(std::string_view AText) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  const char* p = AText.data();
  std::size_t n = AText.size();
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  std::uint64_t w = 0;
  // The last 0 to 7 bytes land in a zeroed word, so texts that differ only by trailing zero bytes
  // give the same word here.
  std::memcpy(&w, p, n);
  // The length in the top byte tells those texts apart.
  h = (h ^ w ^ (std::uint64_t(AText.size()) << 56)) * 0x100000001B3ull;
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return std::uint32_t(h);
}

namespace {

std::uint32_t Read32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// ---- row XML -------------------------------------------------------------------------

char* Put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// A number cell's value as the model writes it: integers held as integers
// without a fraction, everything else in the shortest round-trip form.
char* PutNumber(char* p, double AValue) {
  std::int64_t i;
  double d;
  // Codes up to xcInt32 mean the value is a whole number held in i, so 3.0 is written "3" while
  // 2.5 takes the shortest form.
  if (TXLSCellMMU::CompactFloat(AValue, i, d) <= xcInt32) return std::to_chars(p, p + 24, i).ptr;
  return p + XmlFloatToCharsShortest(AValue, p);
}

// EndRow submits the block once it holds this much or more, so a block can exceed it by one row.
constexpr std::size_t kBlockSize = std::size_t(1) << 20;

[[noreturn]] void SpoolError(int AError) {
  throw EWriteError("Can not write the spool file: " + SysErrorMessage(AError));
}

// Removes the spools of the folder that a run killed between making and
// unlinking one left behind: empty regular files of the user named
// ".kestrix-rows-XXXXXX". A running writer holds its spool open and unlinks
// it at once, never naming it again, so taking one away harms no one.
void RemoveLeftSpools(const std::string& AFolder) {
  // The folder is opened once so that fstatat and unlinkat work relative to that handle.
  const int dir = ::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  DIR* entries = ::fdopendir(dir);
  if (!entries) {
    ::close(dir);
    return;
  }
  static constexpr std::string_view kPrefix = ".kestrix-rows-";
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view name = entry->d_name;
    // Six characters: the ones mkostemp puts in place of the XXXXXX.
    if (name.size() != kPrefix.size() + 6 || name.substr(0, kPrefix.size()) != kPrefix) continue;
    struct stat st;
    // A link is not followed; only empty regular files of the effective user are removed.
    if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
        st.st_uid == ::geteuid())
      ::unlinkat(dir, entry->d_name, 0);
  }
  ::closedir(entries);
}

int OpenSpool(const std::string& AFolder) {
  std::vector<std::string> folders;
  if (!AFolder.empty()) folders.push_back(AFolder);
  const char* tmp = std::getenv("TMPDIR");
  folders.push_back(tmp && *tmp ? tmp : "/tmp");
  int error = 0;
  for (const std::string& folder : folders) {
    int fd = -1;
#ifdef O_TMPFILE
    // A file without a name needs no unlinking and can never be left behind; where the folder does
    // not allow it, a named file is made instead.
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
#endif
    RemoveLeftSpools(folder);
    std::string name = folder + "/.kestrix-rows-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
      ::unlink(name.c_str());
      return fd;
    }
    // Folders are tried in order, the one given and then TMPDIR or /tmp; the error of the last one
    // that failed is reported.
    error = errno;
  }
  // SpoolError always throws, so control never leaves the end of the function.
  SpoolError(error);
}

// Reads a range of the spool from its start.
class TSpoolRange : public TStream {
public:
  // Each read uses pread at its own offset, so the file's shared position is never used or moved.
  // A read may return fewer bytes than asked and returns 0 at the end of the file; callers loop.
  TSpoolRange(int AFile, std::int64_t AOffset) : FFile(AFile), FPos(AOffset) {}
  std::int64_t Read(void* ABuffer, std::int64_t ACount) override {
    for (;;) {
      const ssize_t n = ::pread(FFile, ABuffer, std::size_t(ACount), FPos);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw EReadError("Stream read error");
      FPos += n;
      return n;
    }
  }
  std::int64_t Write(const void*, std::int64_t) override { throw EWriteError("Stream write error"); }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { throw EStreamError("Stream seek error"); }
  void SetSize(std::int64_t) override { throw EStreamError("Stream write error"); }

private:
  int FFile;
  std::int64_t FPos;
};

}  // namespace

void RemoveLeftRowSpools(const std::string& AFolder) { RemoveLeftSpools(AFolder); }

// ---- TXLSXStringTable -------------------------------------------------------------------

TXLSXStringTable::TPages::TPages(std::size_t ABytes) : FSize(ABytes) {
  // An anonymous private mapping, whose pages start zeroed; a new slot array is therefore all
  // empty.
  void* p = ::mmap(nullptr, ABytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // Only a hint, given for 2 MiB and more.
  if (ABytes >= (std::size_t(2) << 20)) ::madvise(p, ABytes, MADV_HUGEPAGE);
  FData = static_cast<char*>(p);
}

TXLSXStringTable::TPages::~TPages() {
  if (FData) ::munmap(FData, FSize);
}

// The pages it holds are unmapped before the other's are taken over, and the other is left holding
// none.
TXLSXStringTable::TPages& TXLSXStringTable::TPages::operator=(TPages&& AOther) noexcept {
  if (this != &AOther) {
    if (FData) ::munmap(FData, FSize);
    FData = std::exchange(AOther.FData, nullptr);
    FSize = std::exchange(AOther.FSize, 0);
  }
  return *this;
}

TXLSXStringTable::TXLSXStringTable(const std::string& ASpillFolder, bool AEscaping)
    : FSpillFolder(ASpillFolder), FEscaping(AEscaping) {
  // A power of two: probing masks with count - 1, and Grow doubles it.
  NewSlots(1024);
}

void TXLSXStringTable::NewSlots(std::size_t ACount) {
  FSlotPages = TPages(ACount * sizeof(std::uint64_t));
  FSlots = reinterpret_cast<std::uint64_t*>(FSlotPages.get());
  FSlotCount = ACount;
}

TXLSXStringTable::~TXLSXStringTable() {
  if (FSpill >= 0) ::close(FSpill);
}

// Slots plus each chunk's pages; a spilled chunk holds a default TPages.
std::size_t TXLSXStringTable::MemoryBytes() const {
  std::size_t bytes = FSlotCount * sizeof(std::uint64_t);
  for (const TChunk& c : FChunks) bytes += c.Pages.size();
  return bytes;
}

// The spool is opened on the first spill. The chunk's used bytes go to the end of the spool, the
// chunk records where, and its pages are freed; entry positions keep their chunk and offset, and
// readers find the bytes through SpillAt.
void TXLSXStringTable::Spill(TChunk& AChunk) {
  if (FSpill < 0) FSpill = OpenSpool(FSpillFolder);
  const char* p = AChunk.Pages.get();
  std::size_t left = AChunk.Used;
  std::int64_t at = FSpillEnd;
  while (left > 0) {
    const ssize_t n = ::pwrite(FSpill, p, left, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) SpoolError(errno);
    // A write of nothing is taken as a full disk rather than retried forever.
    if (n == 0) SpoolError(ENOSPC);
    p += n;
    left -= std::size_t(n);
    at += n;
  }
  AChunk.SpillAt = FSpillEnd;
  FSpillEnd = at;
  AChunk.Pages = TPages();
}

// Without AExact a read past the end fills the rest with zeros; Matches sizes its read from the
// key, which can run past the spool's end, and the zeros then fail its comparison.
void TXLSXStringTable::ReadSpill(void* ABuffer, std::size_t ACount, std::int64_t AOffset, bool AExact) {
  char* p = static_cast<char*>(ABuffer);
  while (ACount > 0) {
    const ssize_t n = ::pread(FSpill, p, ACount, AOffset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Can not read the spill file: " + SysErrorMessage(errno));
    if (n == 0) {
      if (AExact) throw EReadError("Can not read the spill file: it ends early");
      std::memset(p, 0, ACount);
      return;
    }
    p += n;
    ACount -= std::size_t(n);
    AOffset += n;
  }
}

// Writes the entry at the end of the last chunk and returns its position, chunk number shifted by
// kChunkBits plus offset. The index written is the count before it, so indexes follow the order of
// adding.
std::uint64_t TXLSXStringTable::Append(std::string_view AKey) {
  const std::size_t size = EntrySize(AKey.size());
  if (FChunks.empty() || FChunks.back().Used + size > kChunkSize) {
    // The full chunk stays in memory while the budget allows, else it spills.
    if (!FChunks.empty()) {
      TChunk& full = FChunks.back();
      // Each full chunk either counts against the budget and stays mapped, or spills.
      if (FResident + kChunkSize <= FBudget)
        FResident += kChunkSize;
      else
        Spill(full);
    }
    FChunks.emplace_back();
    FChunks.back().Pages = TPages(kChunkSize);
  }
  TChunk& chunk = FChunks.back();
  const std::uint64_t pos = (std::uint64_t(FChunks.size() - 1) << kChunkBits) + chunk.Used;
  char* p = chunk.Pages.get() + chunk.Used;
  const std::uint32_t index = std::uint32_t(FCount);
  std::memcpy(p, &index, 4);
  p += 4;
  std::size_t n = AKey.size();
  // Seven bits at a time, low first: 300 gives 0xAC then 0x02.
  while (n >= 0x80) {
    *p++ = char(0x80 | (n & 0x7F));
    n >>= 7;
  }
  *p++ = char(n);
  std::memcpy(p, AKey.data(), AKey.size());
  chunk.Used += size;
  ++FCount;
  return pos;
}

// The entry's length and the start of its bytes.
const char* TXLSXStringTable::Text(const char* AEntry, std::size_t& ALength) {
  // Past the 4-byte index to the length.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(AEntry) + 4;
  std::size_t n = 0;
  int shift = 0;
  while (*p & 0x80) {
    n |= std::size_t(*p++ & 0x7F) << shift;
    shift += 7;
  }
  n |= std::size_t(*p++) << shift;
  ALength = n;
  return reinterpret_cast<const char*>(p);
}

// Whether the entry at APos holds AKey, and its index when it does. An entry in memory is compared
// where it lies; a spilled one goes through a small cache keyed by position, since one position
// always holds the same text.
bool TXLSXStringTable::Matches(std::uint64_t APos, std::string_view AKey, int& AIndex) {
  if (const char* e = At(APos)) {
    std::size_t length;
    const char* text = Text(e, length);
    if (length != AKey.size() || std::memcmp(text, AKey.data(), length) != 0) return false;
    AIndex = int(Read32(e));
    return true;
  }
  // A spilled entry: from the cache when it was met lately, else from the file.
  if (FCache.empty()) FCache.resize(kCacheSize);
  TCached& cached = FCache[(APos >> 2) & (kCacheSize - 1)];
  if (cached.Pos == APos) {
    if (cached.Key != AKey) return false;
    AIndex = int(cached.Index);
    return true;
  }
  const TChunk& chunk = FChunks[std::size_t(APos >> kChunkBits)];
  // The head that the key's length would have; a stored length of another size has another head,
  // which the check after Text also catches.
  const std::size_t head = HeadSize(AKey.size());
  FRead.resize(head + AKey.size());
  ReadSpill(FRead.data(), FRead.size(), chunk.SpillAt + std::int64_t(APos & (kChunkSize - 1)), false);
  std::size_t length;
  const char* text = Text(FRead.data(), length);
  if (length != AKey.size() || std::size_t(text - FRead.data()) != head || std::memcmp(text, AKey.data(), length) != 0)
    return false;
  AIndex = int(Read32(FRead.data()));
  cached.Pos = APos;
  cached.Index = std::uint32_t(AIndex);
  cached.Key.assign(AKey);
  return true;
}

// Doubles the slots and puts each filled one back by its stored hash; entry positions do not
// change.
void TXLSXStringTable::Grow() {
  TPages old = std::move(FSlotPages);
  const std::uint64_t* from = reinterpret_cast<const std::uint64_t*>(old.get());
  const std::size_t count = FSlotCount;
  NewSlots(count * 2);
  const std::size_t mask = FSlotCount - 1;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint64_t s = from[k];
    if (s == 0) continue;
    std::size_t i = std::size_t(s >> 32) & mask;
    while (FSlots[i] != 0) i = (i + 1) & mask;
    FSlots[i] = s;
  }
}

// The form under which a text is stored; when it differs from the text it is built in AScratch, so
// the view lasts only until AScratch is next used.
std::string_view TXLSXStringTable::KeyOf(std::string_view AText, std::string& AScratch) const {
  return TWbDataSST::StoredKey(AText, FEscaping, AScratch) ? std::string_view(AScratch) : AText;
}

int TXLSXStringTable::Add(std::string_view AText) {
  const std::string_view key = KeyOf(AText, FKey);
  return AddKey(key, HashOf(key));
}

// Probes from hash & mask; each slot with the same hash is compared, and the first match returns
// its index. Otherwise the empty slot that ended the probe takes the new entry, whose index is the
// count before it.
int TXLSXStringTable::AddKey(std::string_view key, std::uint32_t hash) {
  const std::size_t mask = FSlotCount - 1;
  std::size_t i = hash & mask;
  for (; FSlots[i] != 0; i = (i + 1) & mask) {
    if (std::uint32_t(FSlots[i] >> 32) != hash) continue;
    int index = 0;
    if (Matches(((FSlots[i] & kPosMask) - 1) * 4, key, index)) return index;
  }
  // The index is stored in 32 bits and returned as an int.
  if (FCount == 0x7FFFFFFF) throw Exception("SST: Too many strings.");
  const std::uint64_t pos = Append(key);
  // Positions are multiples of 4; position / 4 + 1 must fit the low half, and 0 is left for an
  // empty slot.
  if (pos / 4 + 1 > kPosMask) throw Exception("SST: Too many strings.");
  FSlots[i] = (std::uint64_t(hash) << 32) | (pos / 4 + 1);
  // Kept at most 70% full.
  if (std::size_t(FCount) * 10 > FSlotCount * 7) Grow();
  return FCount - 1;
}

// No chunk index equals ~0, so no spilled chunk counts as loaded, and the loaded copy is freed.
void TXLSXStringTable::Rewind() {
  FCursor = 0;
  FLoaded = ~std::size_t(0);
  FLoadedBytes.clear();
  FLoadedBytes.shrink_to_fit();
}

// Walks the entries in the order they were added, which is index order, since Append only writes
// at a chunk's end. Asking past the last entry throws.
const char* TXLSXStringTable::NextEntry(std::size_t& ALength) {
  std::size_t chunk = std::size_t(FCursor >> kChunkBits);
  std::size_t offset = FCursor & (kChunkSize - 1);
  // An entry never spans chunks: past the last one in a chunk, the next chunk starts.
  if (chunk < FChunks.size() && offset >= FChunks[chunk].Used) {
    ++chunk;
    offset = 0;
  }
  if (chunk >= FChunks.size()) throw Exception("Index out of range");
  const std::uint64_t pos = (std::uint64_t(chunk) << kChunkBits) + offset;
  const char* entry = At(pos);
  if (!entry) {
    // A spilled chunk is read back whole, once.
    if (FLoaded != chunk) {
      FLoadedBytes.resize(FChunks[chunk].Used);
      ReadSpill(FLoadedBytes.data(), FLoadedBytes.size(), FChunks[chunk].SpillAt, true);
      FLoaded = chunk;
    }
    entry = FLoadedBytes.data() + offset;
  }
  const char* text = Text(entry, ALength);
  // The cursor moves on by the padded size, to the next entry's start.
  FCursor = pos + EntrySize(ALength);
  return text;
}

void TXLSXStringTable::Next(std::string& AText) {
  std::size_t length;
  const char* text = NextEntry(length);
  // Turns the stored key back into its text; NextStored gives the key as stored.
  TWbDataSST::KeyToText(std::string_view(text, length), AText);
}

void TXLSXStringTable::NextStored(std::string& AKey) {
  std::size_t length;
  const char* text = NextEntry(length);
  AKey.assign(text, length);
}

// ---- TXLSXRowStream ---------------------------------------------------------------------

void TXLSXRowStream::TBuffer::Reserve(std::size_t ACount) {
  // Grows to at least double, keeping the bytes held: with 10 held in 16, asking for 20 more gives
  // 32.
  if (Size + ACount <= Capacity) return;
  const std::size_t capacity = std::max(Size + ACount, Capacity * 2);
  std::unique_ptr<char[]> data(new char[capacity]);
  if (Size > 0) std::memcpy(data.get(), Data.get(), Size);
  Data.swap(data);
  Capacity = capacity;
}

// One block to deflate: its input, the deflated bytes, the input's CRC and its number in
// submission order. Ready and Taken are read and set under FMutex.
struct TXLSXRowStream::TJob {
  TBuffer Input;
  std::vector<unsigned char> Output;
  std::size_t OutputSize = 0;
  std::uint32_t Crc = 0;
  std::uint64_t Number = 0;
  bool Ready = false;  // deflated, waiting to be written
  bool Taken = false;  // a worker has it
  std::string Error;
  z_stream Zlib{};
  bool ZlibInit = false;
  TDeflateRatioBound Bound{1};
  ~TJob() {
    if (ZlibInit) deflateEnd(&Zlib);
  }
  // Room for at least ACount more bytes of output.
  void Room(std::size_t ACount) {
    // The bytes already made stay; next_out is pointed past them in the grown buffer.
    if (Zlib.avail_out >= ACount) return;
    const std::size_t used = Output.size() - Zlib.avail_out;
    Output.resize(std::max(Output.size() * 2, used + ACount));
    Zlib.next_out = Output.data() + used;
    Zlib.avail_out = uInt(Output.size() - used);
  }
  // Runs deflate with the flush until it has taken all input and put out
  // all it holds.
  void Run(int AFlush) {
    // Goes on while input is left or output filled up, since a full output may mean deflate still
    // holds more.
    do {
      Room(65536);
      const int rc = deflate(&Zlib, AFlush);
      // Z_BUF_ERROR only means no progress could be made on that call.
      if (rc != Z_OK && rc != Z_BUF_ERROR) throw Exception("ZLib compress error");
    } while (Zlib.avail_in != 0 || Zlib.avail_out == 0);
  }
  // Deflates the input as blocks that refer to nothing before them and end on
  // a byte boundary without a final block, bounded as TDeflateRatioBound says
  // (within the block: the blocks before it are bounded alike).
  void Deflate() {
    if (!ZlibInit) {
      // Level 1 and negative window bits: raw deflate data without a header or trailer, so blocks
      // can follow one another in one entry.
      if (deflateInit2(&Zlib, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Exception("ZLib compress error");
      ZlibInit = true;
    } else {
      // A fresh state for each block: its output refers to no earlier block, so blocks deflated on
      // different threads can be joined.
      deflateReset(&Zlib);
      Bound.Reset(Zlib);
    }
    Output.resize(deflateBound(&Zlib, uLong(Input.size())) + 16);
    Zlib.next_out = Output.data();
    Zlib.avail_out = uInt(Output.size());
    auto* in = reinterpret_cast<Bytef*>(Input.data());
    for (std::size_t left = Input.size(); left > 0;) {
      // The bound acts between pieces of at most kPiece bytes.
      const std::size_t piece = std::min<std::size_t>(left, TDeflateRatioBound::kPiece);
      Bound.BeforePiece(Zlib, 0, 0, [this] { Run(Z_BLOCK); });
      Zlib.next_in = in;
      Zlib.avail_in = uInt(piece);
      Run(Z_NO_FLUSH);
      in += piece;
      left -= piece;
    }
    // A sync flush ends on a byte boundary without setting the final-block bit, so the next
    // block's output can follow directly.
    Run(Z_SYNC_FLUSH);
    OutputSize = Output.size() - Zlib.avail_out;
    // The CRC of the uncompressed block, combined into the sheet's CRC when written.
    Crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Input.data()), uInt(Input.size())));
  }
};

// Leaves one core to the caller, using at most 4; on one core blocks deflate on the calling
// thread.
int TXLSXRowStream::DefaultThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n <= 1 ? 0 : int(std::min(4u, n - 1));
}

// XLS rows are spooled as they are, so they use no threads; texts are stored escaped only for
// XLSX. Without threads one job slot is used, else two per thread.
TXLSXRowStream::TXLSXRowStream(const std::string& AFolder, int AThreads, TFormat AFormat)
    : FFile(OpenSpool(AFolder)),
      FThreads(AFormat == sfXls ? 0 : std::max(0, AThreads)),
      FFormat(AFormat),
      FStrings(AFolder, AFormat == sfXlsx) {
  // The extra 64 KiB holds the row that takes a block past kBlockSize.
  FBlock.Reserve(kBlockSize + 65536);
  const std::size_t slots = FThreads == 0 ? 1 : std::size_t(FThreads) * 2;
  for (std::size_t i = 0; i < slots; ++i) FJobs.push_back(std::make_unique<TJob>());
}

TXLSXRowStream::~TXLSXRowStream() {
  StopWorkers();
  if (FFile >= 0) ::close(FFile);
}

// Appends at FSpoolEnd by pwrite; the file's shared position is not used.
void TXLSXRowStream::Spool(const void* AData, std::size_t ACount) {
  const char* p = static_cast<const char*>(AData);
  while (ACount > 0) {
    const ssize_t n = ::pwrite(FFile, p, ACount, FSpoolEnd);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) SpoolError(errno);
    if (n == 0) SpoolError(ENOSPC);
    p += n;
    ACount -= std::size_t(n);
    FSpoolEnd += n;
  }
}

// The previous sheet's last block is submitted and every job written, so its sizes and CRC are
// complete and the new sheet's bytes start at the spool's end.
void TXLSXRowStream::BeginSheet(const std::string& AName) {
  if (FCurrent) {
    SubmitBlock();
    Drain();
  }
  FRow.clear();
  FRowText.clear();
  FSheets.push_back(TSheet{});
  FCurrent = &FSheets.back();
  FCurrent->Name = AName;
  FCurrent->Offset = FSpoolEnd;
  // The CRC of no bytes, the start value that crc32_combine builds on.
  FCurrent->Crc = std::uint32_t(crc32(0, nullptr, 0));
}

void TXLSXRowStream::AddNumber(int ACol, double AValue) { FRow.push_back(TCell{ACol, true, AValue, 0}); }

// Only the key's bytes are kept here; hashing and adding wait for EndRow.
void TXLSXRowStream::AddString(int ACol, std::string_view AText) {
  // Looked up at the end of the row, all of the row's texts at once.
  const std::string_view key = FStrings.KeyOf(AText, FKey);
  TCell cell{ACol, false, 0, -1};
  cell.TextAt = std::uint32_t(FRowText.size());
  cell.TextLength = std::uint32_t(key.size());
  FRowText.append(key);
  FRow.push_back(cell);
}

// Drops every pending cell of that column in the current row.
void TXLSXRowStream::RemoveCell(int ACol) {
  FRow.erase(std::remove_if(FRow.begin(), FRow.end(), [ACol](const TCell& c) { return c.Col == ACol; }), FRow.end());
}

// A row without cells writes nothing and leaves the area as it was.
void TXLSXRowStream::EndRow(int ARow) {
  if (FCurrent == nullptr) throw Exception("No sheet to write rows to");
  if (FRow.empty()) {
    FRowText.clear();
    return;
  }
  // The texts enter the table in the order they came; their slots are fetched together first.
  for (TCell& c : FRow)
    if (!c.IsNumber) {
      c.Hash = TXLSXStringTable::HashOf(std::string_view(FRowText).substr(c.TextAt, c.TextLength));
      // All the row's slots are prefetched before any is probed; AddKey then runs in cell order,
      // so new texts are numbered in that order.
      FStrings.Prefetch(c.Hash);
    }
  for (TCell& c : FRow)
    if (!c.IsNumber) c.Index = FStrings.AddKey(std::string_view(FRowText).substr(c.TextAt, c.TextLength), c.Hash);
  FRowText.clear();
  // The store keeps one cell per column, in column order; the last value set wins.
  if (std::adjacent_find(FRow.begin(), FRow.end(), [](const TCell& a, const TCell& b) { return a.Col >= b.Col; }) !=
      FRow.end()) {
    std::stable_sort(FRow.begin(), FRow.end(), [](const TCell& a, const TCell& b) { return a.Col < b.Col; });
    std::vector<TCell> unique;
    for (const TCell& c : FRow) {
      if (!unique.empty() && unique.back().Col == c.Col)
        unique.back() = c;
      else
        unique.push_back(c);
    }
    FRow.swap(unique);
  }
  // After sorting, the last cell has the highest column; XLS stops at row index 65535 and column
  // index 255.
  if (FFormat == sfXls && (ARow > 65535 || FRow.back().Col > 255))
    throw Exception("The cell at row " + std::to_string(ARow + 1) + ", column " + std::to_string(FRow.back().Col + 1) +
                    " lies beyond the sheet of an XLS workbook");
  TXLSCellArea& a = FCurrent->Area;
  // A negative first row marks a sheet that has no cells yet.
  if (a.Row1 < 0) {
    a.Row1 = a.Row2 = ARow;
    a.Col1 = FRow.front().Col;
    a.Col2 = FRow.back().Col;
  } else {
    a.Row1 = std::min(a.Row1, ARow);
    a.Row2 = std::max(a.Row2, ARow);
    a.Col1 = std::min(a.Col1, FRow.front().Col);
    a.Col2 = std::max(a.Col2, FRow.back().Col);
  }
  if (FFormat == sfXls)
    PutBiffRow(ARow);
  else
    PutXmlRow(ARow);
  FRow.clear();
  // Blocks are cut only between rows.
  if (FBlock.size() >= kBlockSize) SubmitBlock();
}

// The row's r is 1-based (index 0 gives r="1") and every row gets ht="15"; numbers have no type,
// texts t="s" with their shared-string index.
void TXLSXRowStream::PutXmlRow(int ARow) {
  // Room for the row and every cell at their longest.
  FBlock.Reserve(48 + FRow.size() * 96);
  char* const begin = FBlock.data() + FBlock.size();
  char* p = begin;
  p = Put(p, "<row r=\"");
  p = std::to_chars(p, p + 12, ARow + 1).ptr;
  p = Put(p, "\" ht=\"15\" >\r");
  for (const TCell& c : FRow) {
    p = Put(p, "<c r=\"");
    p = PutColRowRef(p, c.Col, ARow);
    if (c.IsNumber) {
      p = Put(p, "\" >\r<v>");
      p = PutNumber(p, c.Number);
    } else {
      p = Put(p, "\" t=\"s\" >\r<v>");
      p = std::to_chars(p, p + 12, c.Index).ptr;
    }
    p = Put(p, "</v>\r</c>\r");
  }
  p = Put(p, "</row>\r");
  FBlock.Size += std::size_t(p - begin);
}

namespace {

char* Put16(char* p, std::uint16_t v) {
  std::memcpy(p, &v, 2);
  return p + 2;
}
char* Put32(char* p, std::uint32_t v) {
  std::memcpy(p, &v, 4);
  return p + 4;
}

// The XF of a cell without a format of its own.
constexpr std::uint16_t kCellXF = 15;

}  // namespace

// Marks the row in the sheet's bitmap, 64 rows per word, for the row records WriteBiffRows puts
// first. Numbers that RK encoding holds, in adjacent columns, gather into a run until a text,
// another number or a column gap ends it.
void TXLSXRowStream::PutBiffRow(int ARow) {
  // The records the workbook's writer gives for the same cells: a run of
  // numbers that pack as RK in adjacent columns is one MULRK (one RK when
  // alone), any other number a NUMBER, a text a LABELSST.
  FCurrent->Rows.resize(std::max<std::size_t>(FCurrent->Rows.size(), std::size_t(ARow) / 64 + 1));
  FCurrent->Rows[std::size_t(ARow) / 64] |= std::uint64_t(1) << (ARow % 64);
  FBlock.Reserve(FRow.size() * 18 + 16);
  char* const begin = FBlock.data() + FBlock.size();
  char* p = begin;
  const std::uint16_t row = std::uint16_t(ARow);
  std::size_t runStart = 0, runCount = 0;
  // XLS rows hold at most 256 columns, checked in EndRow, so a run fits.
  std::uint32_t runRK[256];
  auto flush = [&] {
    if (runCount == 0) return;
    const TCell& first = FRow[runStart];
    if (runCount == 1) {
      // Type, body length, then row, column, XF and the 32-bit RK value: 10 bytes.
      p = Put16(Put16(p, 0x027E), 10);
      p = Put32(Put16(Put16(Put16(p, row), std::uint16_t(first.Col)), kCellXF), runRK[0]);
    } else {
      // Six bytes per cell plus row, first and last column: a run of 3 has a body of 24.
      p = Put16(Put16(p, 0x00BD), std::uint16_t(6 * runCount + 6));
      p = Put16(Put16(p, row), std::uint16_t(first.Col));
      for (std::size_t k = 0; k < runCount; ++k) p = Put32(Put16(p, kCellXF), runRK[k]);
      p = Put16(p, std::uint16_t(FRow[runStart + runCount - 1].Col));
    }
    runCount = 0;
  };
  for (std::size_t i = 0; i < FRow.size(); ++i) {
    const TCell& c = FRow[i];
    if (!c.IsNumber) {
      flush();
      p = Put16(Put16(p, 0x00FD), 10);
      p = Put32(Put16(Put16(Put16(p, row), std::uint16_t(c.Col)), kCellXF), std::uint32_t(c.Index));
      continue;
    }
    std::uint32_t rk = 0;
    // EncodeRK tells whether the number fits in 32 bits as RK.
    if (TXLSWriteBIFF::EncodeRK(c.Number, rk) && (runCount == 0 || c.Col == FRow[runStart + runCount - 1].Col + 1)) {
      if (runCount == 0) runStart = i;
      runRK[runCount++] = rk;
      continue;
    }
    flush();
    // Row, column and XF, then the 8-byte double: 14 bytes.
    p = Put16(Put16(p, 0x0203), 14);
    p = Put16(Put16(Put16(p, row), std::uint16_t(c.Col)), kCellXF);
    std::memcpy(p, &c.Number, 8);
    p += 8;
  }
  flush();
  FBlock.Size += std::size_t(p - begin);
}

// Spools the deflated bytes and folds the block's CRC into the sheet's by the block's uncompressed
// length; blocks must therefore come in submission order.
void TXLSXRowStream::WriteJob(TJob& AJob) {
  Spool(AJob.Output.data(), AJob.OutputSize);
  FCurrent->Compressed += std::int64_t(AJob.OutputSize);
  FCurrent->Crc = std::uint32_t(crc32_combine(FCurrent->Crc, AJob.Crc, z_off_t(AJob.Input.size())));
  FCurrent->Size += std::int64_t(AJob.Input.size());
}

// Job ANumber lives in slot ANumber modulo the slot count. It is waited for under the lock but
// written outside it, since only the calling thread writes the spool; a worker's error is rethrown
// here.
void TXLSXRowStream::WaitAndWrite(std::uint64_t ANumber) {
  TJob& job = *FJobs[ANumber % FJobs.size()];
  {
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [&] { return job.Ready; });
  }
  if (!job.Error.empty()) throw Exception(job.Error);
  WriteJob(job);
  std::lock_guard<std::mutex> lock(FMutex);
  job.Ready = false;
  job.Input.clear();
  ++FWritten;
}

// XLS blocks go straight to the spool, XLSX blocks deflate inline without threads, else a job slot
// takes the block for the workers.
void TXLSXRowStream::SubmitBlock() {
  if (FBlock.empty()) return;
  if (FFormat == sfXls) {
    // Cell records go to the spool as they are.
    Spool(FBlock.data(), FBlock.size());
    FCurrent->Size += std::int64_t(FBlock.size());
    FCurrent->Compressed += std::int64_t(FBlock.size());
    FBlock.clear();
    return;
  }
  if (FThreads == 0) {
    TJob& job = *FJobs[0];
    job.Input.swap(FBlock);
    FBlock.clear();
    job.Deflate();
    WriteJob(job);
    return;
  }
  if (FWorkers.empty()) StartWorkers();
  const std::uint64_t n = FSubmitted;
  // The slot's previous job goes to the spool first: the order stays.
  if (n >= FJobs.size() && FWritten <= n - FJobs.size()) WaitAndWrite(n - FJobs.size());
  TJob& job = *FJobs[n % FJobs.size()];
  {
    std::lock_guard<std::mutex> lock(FMutex);
    // The swap hands the block's buffer to the job and returns the job's emptied one, so no buffer
    // is copied.
    job.Input.swap(FBlock);
    job.Number = n;
    job.Ready = false;
    job.Taken = false;
    job.Error.clear();
    ++FSubmitted;
  }
  FBlock.clear();
  FBlock.Reserve(kBlockSize + 65536);
  FChanged.notify_all();
}

// Writes every submitted job, oldest first.
void TXLSXRowStream::Drain() {
  while (FWritten < FSubmitted) WaitAndWrite(FWritten);
}

void TXLSXRowStream::StartWorkers() {
  for (int i = 0; i < FThreads; ++i) FWorkers.emplace_back([this] { WorkerLoop(); });
}

// Set under the lock so a waiting worker sees it; workers return without taking further jobs, so
// Finish drains before stopping them.
void TXLSXRowStream::StopWorkers() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopping = true;
  }
  FChanged.notify_all();
  for (std::thread& t : FWorkers) t.join();
  FWorkers.clear();
}

// Takes the oldest unwritten job that is neither taken nor done and whose number matches its slot,
// so a slot still holding an earlier job is passed over. It deflates outside the lock, then
// records any error for WaitAndWrite to rethrow.
void TXLSXRowStream::WorkerLoop() {
  std::unique_lock<std::mutex> lock(FMutex);
  for (;;) {
    TJob* job = nullptr;
    FChanged.wait(lock, [&] {
      if (FStopping) return true;
      for (std::uint64_t n = FWritten; n < FSubmitted; ++n) {
        TJob& j = *FJobs[n % FJobs.size()];
        if (j.Number == n && !j.Taken && !j.Ready) {
          job = &j;
          return true;
        }
      }
      return false;
    });
    if (job == nullptr) return;
    job->Taken = true;
    lock.unlock();
    std::string error;
    try {
      job->Deflate();
    } catch (const std::exception& e) {
      error = e.what();
      // An empty message still marks the job as failed.
      if (error.empty()) error = "ZLib compress error";
    }
    lock.lock();
    job->Error = error;
    job->Ready = true;
    FChanged.notify_all();
  }
}

// Must run before AppendRows or WriteBiffRows, so the last sheet's bytes, sizes and CRC are
// complete.
void TXLSXRowStream::Finish() {
  if (FCurrent) {
    SubmitBlock();
    Drain();
  }
  StopWorkers();
}

const TXLSXRowStream::TSheet* TXLSXRowStream::Find(const std::string& AName) const {
  // A sheet started again under the same name: the last one holds its rows.
  for (auto it = FSheets.rbegin(); it != FSheets.rend(); ++it)
    if (it->Name == AName) return &*it;
  return nullptr;
}

bool TXLSXRowStream::HasRows(const std::string& ASheetName) const { return Find(ASheetName) != nullptr; }

TXLSCellArea TXLSXRowStream::Dimension(const std::string& ASheetName) const {
  // A sheet without cells spans A1, as the cell store reports it.
  const TSheet* s = Find(ASheetName);
  // No sheet or no cells gives 0, 0, 0, 0.
  if (s == nullptr || s->Area.Row1 < 0) return TXLSCellArea{0, 0, 0, 0};
  return s->Area;
}

std::int64_t TXLSXRowStream::RowBytes(const std::string& ASheetName) const {
  const TSheet* s = Find(ASheetName);
  return s ? s->Size : 0;
}

std::int64_t TXLSXRowStream::SpooledBytes(const std::string& ASheetName) const {
  const TSheet* s = Find(ASheetName);
  return s ? s->Compressed : 0;
}

// Row records come first, in row order, then the spooled cell records are copied. An unknown sheet
// writes nothing.
void TXLSXRowStream::WriteBiffRows(const std::string& ASheetName, TXLSStream& AStream) {
  const TSheet* s = Find(ASheetName);
  if (s == nullptr) return;
  // One ROW record per row with cells, spanning the sheet's columns (the
  // first, and one past the last), then the cells.
  const std::uint16_t pastLastCol = std::uint16_t(std::clamp(s->Area.Col2 + 1, 1, 256));
  for (std::size_t w = 0; w < s->Rows.size(); ++w) {
    // Clearing the lowest set bit each time visits the rows in order: word 1 with bits 101 gives
    // rows 64 and 66.
    for (std::uint64_t bits = s->Rows[w]; bits != 0; bits &= bits - 1) {
      const std::uint16_t row = std::uint16_t(w * 64 + std::size_t(__builtin_ctzll(bits)));
      // The height 300 is in twentieths of a point, the 15 points the XML rows use.
      const std::uint16_t body[8] = {row, 0, pastLastCol, 300, 0, 0, 0x0100, kCellXF};
      AStream.WriteRecord(0x0208, body, 16);
    }
  }
  std::vector<char> buffer(std::size_t(1) << 20);
  TSpoolRange range(FFile, s->Offset);
  for (std::int64_t left = s->Size; left > 0;) {
    const std::int64_t n = range.Read(buffer.data(), std::min<std::int64_t>(left, std::int64_t(buffer.size())));
    // The spool ran out before the recorded size.
    if (n <= 0) throw EReadError("Stream read error");
    AStream.Write(buffer.data(), n);
    left -= n;
  }
}

// The sheet's deflated bytes go to the target with their CRC and both sizes, so they are not
// deflated again; an unknown sheet adds nothing.
void TXLSXRowStream::AppendRows(const std::string& ASheetName, TCompressionStream& ATarget) {
  const TSheet* s = Find(ASheetName);
  if (s == nullptr) return;
  TSpoolRange range(FFile, s->Offset);
  ATarget.AppendDeflated(range, s->Compressed, s->Crc, s->Size);
}
