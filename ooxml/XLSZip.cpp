/*
 * Reads and writes ZIP archives inside a seekable TStream that every entry shares. Writing starts
 * with OpenWrite. Each entry gets a local header at FNextHeader, then its data, either compressed
 * on the fly (AddFile, CreateFile/CloseFile) or copied as is (AddRawFile). The header is rewritten
 * in place once the CRC and sizes are known, and Close appends the central directory and end
 * records, adding Zip64 records where values overflow. Reading (LoadFromStream) finds the end
 * record, parses the central directory and each local header to locate data, or walks local
 * headers when no directory is found. TXLSZipFile inflates one entry through the shared stream and
 * checks its CRC, while CopyZipEntryRange re-inflates an entry from a file descriptor with pread.
 */
#include "ooxml/XLSZip.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/rtl/StrUtils.h"

namespace {

// ZIP record signatures, compared against Get32 reads, so they are in little-endian order.
constexpr std::uint32_t kLocalSig = 0x04034B50;
constexpr std::uint32_t kCentralSig = 0x02014B50;
constexpr std::uint32_t kEndSig = 0x06054B50;
constexpr std::uint32_t kEnd64Sig = 0x06064B50;
constexpr std::uint32_t kLocator64Sig = 0x07064B50;
// A 32-bit field holding kMax32, or a 16-bit count holding kMax16, means the real value lives in a
// Zip64 record.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFull;
constexpr std::uint16_t kMax16 = 0xFFFF;
// Above this many bytes an entry added whole reserves Zip64 sizes in its local
// header (deflate may grow incompressible data slightly).
constexpr std::uint64_t kZip64Reserve = 0xFF000000ull;

// The Put helpers append little-endian bytes to a header under construction.
void Put16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put64(std::string& s, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The Get helpers decode little-endian values; callers must ensure enough bytes follow p.
std::uint16_t Get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Get64(const unsigned char* p) {
  return static_cast<std::uint64_t>(Get32(p)) | (static_cast<std::uint64_t>(Get32(p + 4)) << 32);
}
// Any value at or above kMax32 becomes kMax32. Even exactly 0xFFFFFFFF is treated as overflow, so
// writers must then supply a Zip64 value for it.
std::uint32_t Clamp32(std::uint64_t v) { return v >= kMax32 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v); }

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Packs local time into DOS fields: the date holds year-1980 in 7 bits, so the year is clamped to
// 1980..2107; the time stores seconds halved. For example, 14:30:52 gives (14<<11)|(30<<5)|26 =
// 29658.
void DosNow(std::uint16_t& time, std::uint16_t& date) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  int year = std::clamp(t.tm_year + 1900, 1980, 2107);
  date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

[[noreturn]] void NotValid() { throw Exception("File is not a valid ZIP file"); }

// A byte count as people read it: "812 bytes", "3.4 MiB", "1.5 GiB".
std::string Amount(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  const char* const units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  char buf[32];
  // One fixed decimal. 32 chars hold even the largest uint64 expressed in TiB.
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1).ptr;
  return std::string(buf, end) + " " + units[unit];
}

// Reads exactly n bytes at pos, false when the stream has fewer.
bool ReadAt(TStream& s, std::int64_t pos, void* buf, std::int64_t n) {
  s.SetPosition(pos);
  auto* p = static_cast<char*>(buf);
  std::int64_t done = 0;
  // Read may return fewer bytes than asked, so it loops; a zero or negative result means the
  // stream ended short.
  while (done < n) {
    const std::int64_t got = s.Read(p + done, n - done);
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

// Takes the Zip64 values of an extra field for the fields that hold 0xFFFFFFFF.
bool ApplyZip64Extra(const std::string& extra, bool needUncompressed, bool needCompressed, bool needOffset,
                     std::uint64_t& uncompressed, std::uint64_t& compressed, std::uint64_t* offset) {
  // Walks extra-field records laid out as id, length, body. In the Zip64 record (id 1) only the
  // saturated fields appear, always in the order uncompressed, compressed, offset, so k moves only
  // past those that are needed. If only the compressed size is saturated, it is the first 8 bytes.
  const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
  std::size_t i = 0;
  while (i + 4 <= extra.size()) {
    const std::uint16_t id = Get16(p + i), len = Get16(p + i + 2);
    // A record that overruns the extra field ends the walk, so a needed value then counts as
    // missing.
    if (i + 4 + len > extra.size()) break;
    if (id == 0x0001) {
      std::size_t k = i + 4;
      const std::size_t end = k + len;
      if (needUncompressed) {
        if (k + 8 > end) return false;
        uncompressed = Get64(p + k);
        k += 8;
      }
      if (needCompressed) {
        if (k + 8 > end) return false;
        compressed = Get64(p + k);
        k += 8;
      }
      // A null offset pointer skips the offset; local headers carry none.
      if (needOffset && offset) {
        if (k + 8 > end) return false;
        *offset = Get64(p + k);
      }
      return true;
    }
    i += 4 + len;
  }
  // With no Zip64 record present, the call succeeds only when no field was saturated.
  return !(needUncompressed || needCompressed || (needOffset && offset));
}

}  // namespace

// ---- TXLSZipFile ---------------------------------------------------------------

TXLSZipFile::~TXLSZipFile() = default;

void TXLSZipFile::OpenStream() {
  // Closing first lets Seek reopen the entry to restart from byte zero with a fresh decompressor.
  CloseStream();
  // The data can hold no more than deflate's own limit of about 1032 bytes out per
  // byte in (stored data exactly its own size): an entry that claims more is
  // refused before anything is inflated or allocated for it.
  const std::uint64_t most = FCentral.Method == 8 ? FCentral.CompressedSize * 1032 + 1024 : FCentral.CompressedSize;
  // Other methods skip this check; Read refuses them later.
  if ((FCentral.Method == 0 || FCentral.Method == 8) && FCentral.UncompressedSize > most)
    throw Exception("ZIP file entry \"" + FCentral.FileName + "\" claims more data than it holds");
  // Data that would fill memory from little input is refused before it is inflated.
  const std::uint64_t inflated = FCentral.UncompressedSize, compressed = FCentral.CompressedSize;
  if (inflated > MaxInflatedSize)
    throw Exception("ZIP file entry \"" + FCentral.FileName + "\" inflates to " + std::to_string(inflated) +
                    " bytes, past the " + Amount(MaxInflatedSize + 1) +
                    " a part may hold: the file is refused as a possible zip bomb");
  // The ratio is checked only past the grace size. 10,000 compressed bytes claiming 2,000,000
  // gives 2,000,000/100 = 20,000 > 10,000, so it is refused; 1,000,099 gives 10,000 (integer
  // division), which passes.
  if (FCentral.Method == 8 && inflated > InflateGraceSize && inflated / MaxInflateRatio > compressed)
    throw Exception("ZIP file entry \"" + FCentral.FileName + "\" inflates from " + Amount(compressed) + " to " +
                    Amount(inflated) + ", more than " + std::to_string(MaxInflateRatio) +
                    " times its size: the file is refused as a possible zip bomb");
  // All entries and the archive share this stream. The decompressor starts from the position set
  // here, so nothing may move it in between.
  TStream& s = *FArchive.FStream;
  FPos = 0;
  FRunningCrc = 0;
  FOpen = true;
  // Stored entries need no decompressor: Read seeks into the raw data on each call.
  if (FCentral.Method == 8) {
    s.SetPosition(FLocal.DataOffset);
    FInflate = std::make_unique<TDecompressionStream>(s, static_cast<std::int64_t>(FCentral.CompressedSize));
  }
}

void TXLSZipFile::CloseStream() {
  FInflate.reset();
  FOpen = false;
}

std::int64_t TXLSZipFile::Read(void* buffer, std::int64_t count) {
  if (!FOpen || (FCentral.Method != 0 && FCentral.Method != 8)) throw Exception("ZIP file is not open");
  // Requests are cut at the entry's end, so reading at the end returns 0 rather than failing.
  const std::int64_t remaining = UncompressedSize() - FPos;
  const std::int64_t n = std::min(count, remaining);
  if (n <= 0) return 0;
  std::int64_t got = 0;
  if (FCentral.Method == 8) {
    try {
      got = FInflate->Read(buffer, n);
    } catch (const EZlibError& e) {
      // Damaged deflate data: the refusal names the entry, as the others do.
      throw EZlibError(std::string(e.what()) + " in ZIP file entry \"" + FCentral.FileName + "\"");
    }
  } else {
    TStream& s = *FArchive.FStream;
    const std::int64_t at = FLocal.DataOffset + FPos;
    // Other entries, ReadRaw and ReadAt move the shared position, so the stored path re-seeks to
    // the byte it needs.
    if (s.Position() != at) s.SetPosition(at);
    auto* p = static_cast<char*>(buffer);
    while (got < n) {
      const std::int64_t r = s.Read(p + got, n - got);
      if (r <= 0) break;
      got += r;
    }
  }
  // Fewer bytes than the sizes promised means the archive is truncated.
  if (got < n) throw Exception("Unexpected end of data in ZIP file entry \"" + FCentral.FileName + "\"");
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  for (std::int64_t done = 0; done < got;) {
    // zlib's crc32 takes a uInt length, so a 64-bit count is fed in pieces of at most 1 GiB.
    const std::int64_t piece = std::min<std::int64_t>(got - done, 1 << 30);
    FRunningCrc = static_cast<std::uint32_t>(crc32(FRunningCrc, bytes + done, static_cast<uInt>(piece)));
    done += piece;
  }
  FPos += got;
  // The CRC is compared only when the last byte has passed through, so a partial read never raises
  // a CRC error. Seek reads the bytes it skips, so they are still counted.
  if (FPos == UncompressedSize() && FRunningCrc != FCentral.Crc32)
    throw Exception("CRC error in ZIP file entry \"" + FCentral.FileName + "\"");
  return got;
}

std::int64_t TXLSZipFile::Write(const void*, std::int64_t) { throw Exception("Not implemented, write"); }

void TXLSZipFile::SetSize(std::int64_t) { throw Exception("Not implemented, write"); }

std::int64_t TXLSZipFile::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t target = offset;
  if (origin == soCurrent)
    target = FPos + offset;
  else if (origin == soEnd)
    target = UncompressedSize() + offset;
  // Returns at once even when the stream is not open; nothing is reopened in that case.
  if (target == FPos) return FPos;
  if (target < 0) throw Exception("Invalid stream operation");
  // Deflate cannot run backwards, so a backward seek reopens from the start and reads forward.
  // Going from 1000 to 200 reopens and then discards 200 bytes.
  if (!FOpen || target < FPos) OpenStream();
  // A target beyond the end is clamped; reaching the end this way still triggers the CRC check.
  target = std::min(target, UncompressedSize());
  std::unique_ptr<char[]> skip(new char[65536]);
  while (FPos < target) Read(skip.get(), std::min<std::int64_t>(65536, target - FPos));
  return FPos;
}

void TXLSZipFile::ExtractToStream(TStream& destination) {
  // Always extracts from the entry's first byte, whatever was read before.
  OpenStream();
  std::unique_ptr<char[]> buf(new char[65536]);
  while (FPos < UncompressedSize()) {
    const std::int64_t n = Read(buf.get(), std::min<std::int64_t>(65536, UncompressedSize() - FPos));
    destination.WriteBuffer(buf.get(), n);
  }
  // An empty entry never calls Read, so an unsupported method is refused here with Read's message.
  if (UncompressedSize() == 0 && FCentral.Method != 0 && FCentral.Method != 8) throw Exception("ZIP file is not open");
  CloseStream();
}

std::shared_ptr<TXLSZipRawEntry> TXLSZipFile::ReadRaw() {
  auto raw = std::make_shared<TXLSZipRawEntry>();
  // The version is never below 20, even when the source header says less.
  raw->VersionNeeded = std::max<std::uint16_t>(20, FCentral.VersionNeeded);
  // Encryption (bits 0 and 6) and the deflate options (bits 1 and 2) belong to the
  // data; a data descriptor (bit 3) and the name's encoding (bit 11) do not.
  raw->Flags = static_cast<std::uint16_t>(FCentral.Flags & 0x0047);
  raw->Method = FCentral.Method;
  raw->Crc32 = FCentral.Crc32;
  raw->UncompressedSize = FCentral.UncompressedSize;
  // Kept so TXLSZipEntryPlace::Of can later find the same bytes in the file.
  raw->DataOffset = FLocal.DataOffset;
  // The whole compressed data is held in memory. Nothing is inflated, so OpenStream's bounds do
  // not apply.
  raw->Data.resize(static_cast<std::size_t>(FCentral.CompressedSize));
  if (!raw->Data.empty() &&
      !ReadAt(*FArchive.FStream, FLocal.DataOffset, raw->Data.data(), static_cast<std::int64_t>(raw->Data.size())))
    throw Exception("Unexpected end of data in ZIP file entry \"" + FCentral.FileName + "\"");
  return raw;
}

// ---- TXLSZipEntryPlace --------------------------------------------------------------

TXLSZipEntryPlace TXLSZipEntryPlace::Of(const TXLSZipRawEntry& ARaw) {
  TXLSZipEntryPlace place;
  place.Offset = ARaw.DataOffset;
  // The compressed size comes from the bytes actually read, not from the header.
  place.CompressedSize = ARaw.Data.size();
  place.UncompressedSize = ARaw.UncompressedSize;
  place.Flags = ARaw.Flags;
  place.Method = ARaw.Method;
  place.Crc32 = ARaw.Crc32;
  return place;
}

// Bits 0 and 6 are the encryption bits (see ReadRaw). An Offset of -1 means the place is unknown.
bool TXLSZipEntryPlace::Readable() const { return Offset >= 0 && (Flags & 0x41) == 0 && (Method == 0 || Method == 8); }

void CopyZipEntryRange(int AFile, const TXLSZipEntryPlace& APlace, std::int64_t AFrom, std::int64_t ATo,
                       TStream& ATarget) {
  // An empty range (AFrom == ATo) is allowed but still inflates and checks the whole entry.
  if (!APlace.Readable() || AFrom < 0 || ATo < AFrom || std::uint64_t(ATo) > APlace.UncompressedSize)
    throw Exception("ZIP file entry out of range");
  constexpr std::size_t kChunk = 65536;
  std::unique_ptr<unsigned char[]> in(new unsigned char[kChunk]), out(new unsigned char[kChunk]);
  z_stream z{};
  // Negative window bits make zlib read raw deflate data without a zlib header, the form ZIP
  // stores.
  if (APlace.Method == 8 && inflateInit2(&z, -15) != Z_OK) throw Exception("ZLib decompress error");
  // The guard ends the inflater on every exit, including throws. It stays off for stored data,
  // because inflateInit2 was never called.
  struct TEnd {
    z_stream* Z;
    bool On;
    ~TEnd() {
      if (On) inflateEnd(Z);
    }
  } end{&z, APlace.Method == 8};
  std::uint64_t left = APlace.CompressedSize;
  std::int64_t at = APlace.Offset;  // in the file
  std::int64_t produced = 0;        // uncompressed bytes so far
  std::uint32_t crc = std::uint32_t(crc32(0, nullptr, 0));
  // Passes on the uncompressed bytes, the part of them inside the range to the target.
  const auto take = [&](const unsigned char* AData, std::int64_t ACount) {
    crc = std::uint32_t(crc32(crc, AData, uInt(ACount)));
    const std::int64_t from = std::max(produced, AFrom), to = std::min(produced + ACount, ATo);
    if (to > from) ATarget.WriteBuffer(AData + (from - produced), to - from);
    produced += ACount;
  };
  bool streamEnd = false;
  while (left > 0 && !streamEnd) {
    // Reads never go beyond the entry's compressed bytes.
    const std::size_t want = std::size_t(std::min<std::uint64_t>(left, kChunk));
    ssize_t got;
    // pread leaves the descriptor's offset alone and is retried when a signal interrupts it.
    do got = ::pread(AFile, in.get(), want, at);
    while (got < 0 && errno == EINTR);
    if (got < 0) throw EReadError("Stream read error");
    // A file ending early is not raised here; the size comparison below catches it.
    if (got == 0) break;
    at += got;
    left -= std::uint64_t(got);
    if (APlace.Method == 0) {
      take(in.get(), got);
      continue;
    }
    z.next_in = in.get();
    z.avail_in = uInt(got);
    // Each call fills at most 64 KiB of output, so it repeats until this input chunk is consumed
    // or the stream ends.
    while (z.avail_in > 0 && !streamEnd) {
      z.next_out = out.get();
      z.avail_out = uInt(kChunk);
      const int rc = inflate(&z, Z_NO_FLUSH);
      // Deflate errors mean the bytes differ from those the archive described when it was read.
      if (rc != Z_OK && rc != Z_STREAM_END) throw EZipEntryChanged("ZLib decompress error");
      take(out.get(), std::int64_t(kChunk - z.avail_out));
      streamEnd = rc == Z_STREAM_END;
    }
  }
  // What inflating holds back past the last input.
  while (APlace.Method == 8 && !streamEnd) {
    z.next_out = out.get();
    z.avail_out = uInt(kChunk);
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_BUF_ERROR) break;  // the data ends early: the size tells
    if (rc != Z_OK && rc != Z_STREAM_END) throw EZipEntryChanged("ZLib decompress error");
    take(out.get(), std::int64_t(kChunk - z.avail_out));
    streamEnd = rc == Z_STREAM_END;
  }
  // Both the byte count and the CRC must match the values recorded when the entry was read.
  if (std::uint64_t(produced) != APlace.UncompressedSize || crc != APlace.Crc32)
    throw EZipEntryChanged("CRC error in ZIP file entry");
}

// ---- TXLSZipArchive ------------------------------------------------------------

TXLSZipArchive::TXLSZipArchive() = default;

// An archive freed (or reopened) without Close is abandoned: nothing more is
// written to its stream, which may be gone by then.
TXLSZipArchive::~TXLSZipArchive() { Abandon(); }

// Leaves the archive closed and empty. Clearing FItems frees every TXLSZipFile, so pointers from
// GetItems or NewEntry are dead afterwards. The destructor, OpenWrite, LoadFromStream and Close
// all pass through here.
void TXLSZipArchive::Abandon() {
  if (FActiveStream) FActiveStream->Discard();
  FActiveStream.reset();
  FActive = nullptr;
  FItems.clear();
  FStream = nullptr;
  FMode = 0;
  FNextHeader = 0;
  FWithoutDirectory = false;
}

// "C:\dir\a.xml" becomes "dir/a.xml". "\\server\share\x\y.xml" loses its two leading segments to
// give "x/y.xml". Only the first "//" counts, so "a//b/c/d" gives "d", and too few segments give
// an empty name.
std::string TXLSZipArchive::NormalizeName(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  std::size_t p = s.find(":/");
  if (p != std::string::npos) s.erase(0, p + 2);
  p = s.find("//");
  if (p != std::string::npos) {
    s.erase(0, p + 2);
    for (int segment = 0; segment < 2; ++segment) {
      const std::size_t slash = s.find('/');
      if (slash == std::string::npos) {
        s.clear();
        break;
      }
      s.erase(0, slash + 1);
    }
  }
  return s;
}

void TXLSZipArchive::OpenWrite(TStream& stream) {
  Abandon();
  FMode = 2;
  FStream = &stream;
  // Headers are placed at absolute offsets from 0, so the archive starts at the stream's beginning
  // whatever its current position.
  FNextHeader = 0;
}

TXLSZipFile* TXLSZipArchive::NewEntry(std::string_view rawName, std::uint16_t method) {
  if (FMode != 2) throw Exception("Invalid stream operation");
  const std::string name = NormalizeName(rawName);
  // IndexOf ignores ASCII case, so "A.xml" and "a.xml" count as duplicates.
  if (IndexOf(name) >= 0) throw Exception("Duplicate file \"" + name + "\" in Zip");
  auto entry = std::make_unique<TXLSZipFile>(*this);
  TCentralDirectoryFile& c = entry->FCentral;
  TLocalFile& l = entry->FLocal;
  DosNow(c.DosTime, c.DosDate);
  c.Method = method;
  c.FileName = name;
  // The header goes right after the previous entry's data.
  c.LocalHeaderOffset = static_cast<std::uint64_t>(FNextHeader);
  // Bit 11 marks the name as UTF-8; pure-ASCII names leave it clear.
  if (!IsAscii(name)) c.Flags |= 0x0800;  // the name is UTF-8
  l.Flags = c.Flags;
  l.Method = method;
  l.DosTime = c.DosTime;
  l.DosDate = c.DosDate;
  l.FileName = name;
  // The entry is listed before anything is written. Callers pop it again if writing fails.
  FItems.push_back(std::move(entry));
  return FItems.back().get();
}

void TXLSZipArchive::WriteLocalHeader(const TXLSZipFile& entry) {
  const TLocalFile& l = entry.FLocal;
  std::string h;
  h.reserve(30 + l.FileName.size() + l.Extra.size());
  Put32(h, kLocalSig);
  Put16(h, l.VersionNeeded);
  Put16(h, l.Flags);
  Put16(h, l.Method);
  Put16(h, l.DosTime);
  Put16(h, l.DosDate);
  Put32(h, l.Crc32);
  // A non-empty Extra means Zip64 sizes were reserved. Both 32-bit sizes become 0xFFFFFFFF, and a
  // 20-byte record (4-byte head plus 16 bytes) holds the real ones. Its length matches the 20
  // bytes assigned by callers, so the header keeps its length when rewritten.
  const bool reserved = !l.Extra.empty();
  Put32(h, reserved ? 0xFFFFFFFFu : Clamp32(l.CompressedSize));
  Put32(h, reserved ? 0xFFFFFFFFu : Clamp32(l.UncompressedSize));
  Put16(h, static_cast<std::uint16_t>(l.FileName.size()));
  Put16(h, static_cast<std::uint16_t>(l.Extra.size()));
  h += l.FileName;
  if (reserved) {
    std::string extra;
    Put16(extra, 0x0001);
    Put16(extra, 16);
    Put64(extra, l.UncompressedSize);
    Put64(extra, l.CompressedSize);
    h += extra;
  }
  // Writes at the entry's own offset, both first time and when patching, and leaves the stream
  // just after the header. Callers take DataOffset from that position.
  FStream->SetPosition(static_cast<std::int64_t>(entry.FCentral.LocalHeaderOffset));
  FStream->WriteBuffer(h.data(), static_cast<std::int64_t>(h.size()));
}

void TXLSZipArchive::AddFile(std::string_view name, TStream& source) {
  // The whole source is stored, from its start.
  const std::int64_t size = source.Size();
  // An empty source is stored (method 0) and no compressor is made.
  TXLSZipFile* entry = NewEntry(name, size > 0 ? 8 : 0);
  try {
    TLocalFile& l = entry->FLocal;
    TCentralDirectoryFile& c = entry->FCentral;
    // Zip64 room must be chosen before the first header, since the rewrite cannot change its
    // length. The reserve threshold sits below 4 GiB to allow for deflate growth.
    if (static_cast<std::uint64_t>(size) >= kZip64Reserve) {
      l.Extra.assign(20, '\0');  // filled by WriteLocalHeader
      l.VersionNeeded = c.VersionNeeded = 45;
    }
    // The first write has zero CRC and sizes; the second write, after the data, patches them.
    WriteLocalHeader(*entry);
    const std::int64_t dataStart = FStream->Position();
    l.DataOffset = dataStart;
    if (size > 0) {
      TCompressionStream cs(1, true, *FStream);
      cs.CompressStream(source);
      cs.Finish();
      // CRC and size come from the bytes the compressor consumed.
      l.Crc32 = c.Crc32 = cs.Crc32();
      l.UncompressedSize = c.UncompressedSize = static_cast<std::uint64_t>(cs.UncompressedSize());
    }
    const std::int64_t end = FStream->Position();
    // The compressed size is the distance the stream advanced past the header.
    l.CompressedSize = c.CompressedSize = static_cast<std::uint64_t>(end - dataStart);
    if (c.CompressedSize >= kMax32 || c.UncompressedSize >= kMax32) c.VersionNeeded = 45;
    WriteLocalHeader(*entry);
    // The stream returns to the end so the next header follows this data.
    FStream->SetPosition(end);
    FNextHeader = end;
  } catch (...) {
    // FNextHeader is not advanced on failure, so the next entry overwrites whatever was partly
    // written.
    FItems.pop_back();
    throw;
  }
}

void TXLSZipArchive::AddRawFile(std::string_view name, const TXLSZipRawEntry& raw) {
  TXLSZipFile* entry = NewEntry(name, raw.Method);
  try {
    TLocalFile& l = entry->FLocal;
    TCentralDirectoryFile& c = entry->FCentral;
    // The raw data's encryption and deflate bits join the UTF-8 bit set by NewEntry.
    l.Flags = c.Flags = static_cast<std::uint16_t>(c.Flags | raw.Flags);
    l.VersionNeeded = c.VersionNeeded = raw.VersionNeeded;
    l.Crc32 = c.Crc32 = raw.Crc32;
    l.UncompressedSize = c.UncompressedSize = raw.UncompressedSize;
    // All values are known beforehand, so the header is written once, already complete.
    l.CompressedSize = c.CompressedSize = raw.Data.size();
    // Zip64 room is reserved only when a size really overflows, since nothing can grow here.
    if (c.UncompressedSize >= kMax32 || c.CompressedSize >= kMax32) {
      l.Extra.assign(20, '\0');  // the Zip64 sizes, filled by WriteLocalHeader
      l.VersionNeeded = c.VersionNeeded = std::max<std::uint16_t>(45, raw.VersionNeeded);
    }
    WriteLocalHeader(*entry);
    l.DataOffset = FStream->Position();
    if (!raw.Data.empty()) FStream->WriteBuffer(raw.Data.data(), static_cast<std::int64_t>(raw.Data.size()));
    FNextHeader = FStream->Position();
  } catch (...) {
    FItems.pop_back();
    throw;
  }
}

TCompressionStream* TXLSZipArchive::CreateFile(std::string_view name) {
  // Only one streamed entry may be open, since its data must run up to the next header.
  if (FActive) throw Exception("There is an active zip");
  TXLSZipFile* entry = NewEntry(name, 8);
  try {
    // CRC and sizes are still zero here and are patched by CloseFile.
    WriteLocalHeader(*entry);
    FActiveDataStart = FStream->Position();
    entry->FLocal.DataOffset = FActiveDataStart;
    FActiveStream = std::make_unique<TCompressionStream>(1, true, *FStream);
  } catch (...) {
    FItems.pop_back();
    throw;
  }
  // FActive is set only once everything succeeded, so a failed start leaves no active entry.
  FActive = entry;
  return FActiveStream.get();
}

void TXLSZipArchive::CloseFile(TStream* stream) {
  // Only the stream handed out by CreateFile is accepted.
  if (!FActive || stream != FActiveStream.get()) throw Exception("Stream is not TCompressionStream");
  TCompressionStream& cs = *FActiveStream;
  // Finish flushes the compressor's remaining output, so Position is the data's true end.
  cs.Finish();
  const std::int64_t end = FStream->Position();
  TXLSZipFile* entry = FActive;
  TLocalFile& l = entry->FLocal;
  TCentralDirectoryFile& c = entry->FCentral;
  l.Crc32 = c.Crc32 = cs.Crc32();
  l.UncompressedSize = c.UncompressedSize = static_cast<std::uint64_t>(cs.UncompressedSize());
  l.CompressedSize = c.CompressedSize = static_cast<std::uint64_t>(end - FActiveDataStart);
  if (c.CompressedSize >= kMax32 || c.UncompressedSize >= kMax32) c.VersionNeeded = 45;
  FActiveStream.reset();
  FActive = nullptr;
  // Sizes past 4 GiB: the local header has no room for Zip64 fields and holds
  // 0xFFFFFFFF; readers take the sizes from the central directory.
  WriteLocalHeader(*entry);
  FStream->SetPosition(end);
  FNextHeader = end;
}

void TXLSZipArchive::WriteCentralDirectory() {
  // The directory starts right after the last entry's data.
  FStream->SetPosition(FNextHeader);
  const std::uint64_t cdStart = static_cast<std::uint64_t>(FNextHeader);
  std::uint64_t cdSize = 0;
  std::string buf;
  buf.reserve(1 << 16);
  for (const auto& e : FItems) {
    const TCentralDirectoryFile& c = e->FCentral;
    std::string zip64;
    // Only overflowing values go in, in the order ApplyZip64Extra expects. Using >= keeps an exact
    // 0xFFFFFFFF from being read as a marker with no value.
    if (c.UncompressedSize >= kMax32) Put64(zip64, c.UncompressedSize);
    if (c.CompressedSize >= kMax32) Put64(zip64, c.CompressedSize);
    if (c.LocalHeaderOffset >= kMax32) Put64(zip64, c.LocalHeaderOffset);
    std::string extra = c.Extra;
    if (!zip64.empty()) {
      std::string field;
      Put16(field, 0x0001);
      Put16(field, static_cast<std::uint16_t>(zip64.size()));
      // The Zip64 record is placed ahead of any extra field already held.
      extra = field + zip64 + extra;
    }
    // Any Zip64 entry is written with version 45 as made-by and needed.
    const bool is64 = !zip64.empty() || c.VersionNeeded >= 45;
    Put32(buf, kCentralSig);
    Put16(buf, is64 ? 45 : c.VersionMadeBy);
    Put16(buf, is64 ? std::max<std::uint16_t>(45, c.VersionNeeded) : c.VersionNeeded);
    Put16(buf, c.Flags);
    Put16(buf, c.Method);
    Put16(buf, c.DosTime);
    Put16(buf, c.DosDate);
    Put32(buf, c.Crc32);
    Put32(buf, Clamp32(c.CompressedSize));
    Put32(buf, Clamp32(c.UncompressedSize));
    Put16(buf, static_cast<std::uint16_t>(c.FileName.size()));
    Put16(buf, static_cast<std::uint16_t>(extra.size()));
    Put16(buf, static_cast<std::uint16_t>(c.Comment.size()));
    Put16(buf, c.DiskStart);
    Put16(buf, c.InternalAttributes);
    Put32(buf, c.ExternalAttributes);
    Put32(buf, Clamp32(c.LocalHeaderOffset));
    buf += c.FileName;
    buf += extra;
    buf += c.Comment;
    // Written out every 64 KiB, so the buffer does not grow with the entry count.
    if (buf.size() >= (1 << 16)) {
      FStream->WriteBuffer(buf.data(), static_cast<std::int64_t>(buf.size()));
      cdSize += buf.size();
      buf.clear();
    }
  }
  FStream->WriteBuffer(buf.data(), static_cast<std::int64_t>(buf.size()));
  cdSize += buf.size();
  buf.clear();
  const std::uint64_t count = FItems.size();
  // The classic end record cannot hold these values, so a Zip64 end record and locator come first.
  if (count >= kMax16 || cdStart >= kMax32 || cdSize >= kMax32) {
    const std::uint64_t end64 = cdStart + cdSize;
    Put32(buf, kEnd64Sig);
    // The Zip64 end record's size after its first 12 bytes: 56 bytes in all, the amount
    // ReadDirectory reads.
    Put64(buf, 44);
    Put16(buf, 45);
    Put16(buf, 45);
    Put32(buf, 0);
    Put32(buf, 0);
    Put64(buf, count);
    Put64(buf, count);
    Put64(buf, cdSize);
    Put64(buf, cdStart);
    // The locator points at the Zip64 record written directly after the directory, and gives one
    // disk in total.
    Put32(buf, kLocator64Sig);
    Put32(buf, 0);
    Put64(buf, end64);
    Put32(buf, 1);
  }
  Put32(buf, kEndSig);
  Put16(buf, 0);
  Put16(buf, 0);
  // Counts are capped at 0xFFFF and the size and offset clamped, which sends readers to the Zip64
  // record.
  Put16(buf, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, kMax16)));
  Put16(buf, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, kMax16)));
  Put32(buf, Clamp32(cdSize));
  Put32(buf, Clamp32(cdStart));
  Put16(buf, 0);
  FStream->WriteBuffer(buf.data(), static_cast<std::int64_t>(buf.size()));
}

void TXLSZipArchive::Close() {
  // Closing a reading archive writes nothing; it only drops the entries.
  if (FMode == 2 && FStream) {
    if (FActive) CloseFile(FActiveStream.get());
    WriteCentralDirectory();
  }
  Abandon();
}

void TXLSZipArchive::LoadFromStream(TStream& stream) {
  Abandon();
  FMode = 1;
  FStream = &stream;
  ReadDirectory();
}

int TXLSZipArchive::IndexOf(std::string_view name) const {
  // A linear search, so adding n entries costs quadratic time in name checks.
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (SameText(FItems[i]->FCentral.FileName, name)) return static_cast<int>(i);
  return -1;
}

TXLSZipFile* TXLSZipArchive::GetItems(int index) const {
  if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<std::size_t>(index)].get();
}

void TXLSZipArchive::ReadDirectory() {
  TStream& s = *FStream;
  const std::int64_t size = s.Size();
  // A stream under 22 bytes cannot hold an end record, so local headers are scanned instead.
  if (size < 22) {
    ScanLocalHeaders();
    return;
  }
  // The end record: the last signature whose comment reaches the end of the
  // stream exactly, else the last one whose comment fits.
  const std::int64_t tailLen = std::min<std::int64_t>(size, 22 + 65535);
  const std::int64_t tailAt = size - tailLen;
  std::string tail(static_cast<std::size_t>(tailLen), '\0');
  if (!ReadAt(s, tailAt, tail.data(), tailLen)) NotValid();
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  std::int64_t found = -1, loose = -1;
  // Scans backwards. An archive with no comment and nothing after it matches at tailLen-22 on the
  // first try.
  for (std::int64_t i = tailLen - 22; i >= 0; --i) {
    // A one-byte test filters candidates before the full compare. The signature's low byte is read
    // first.
    if (t[i] != 'P' || Get32(t + i) != kEndSig) continue;
    const std::int64_t commentEnd = i + 22 + Get16(t + i + 20);
    if (commentEnd == tailLen) {
      found = i;
      break;
    }
    // The first fitting candidate met going backwards, used when bytes trail the comment.
    if (loose < 0 && commentEnd <= tailLen) loose = i;
  }
  if (found < 0) found = loose;
  if (found < 0) {
    ScanLocalHeaders();
    return;
  }
  const unsigned char* e = t + found;
  const std::int64_t endAt = tailAt + found;
  std::uint64_t entries = Get16(e + 8);
  std::uint64_t cdSize = Get32(e + 12);
  std::uint64_t cdOffset = Get32(e + 16);
  // A Zip64 locator sits just 20 bytes before the end record. When present, its record's values
  // replace the classic ones.
  if (endAt >= 20) {
    unsigned char loc[20];
    if (ReadAt(s, endAt - 20, loc, 20) && Get32(loc) == kLocator64Sig) {
      const std::uint64_t at = Get64(loc + 8);
      unsigned char rec[56];
      // A locator pointing at a missing or wrong record is fatal, with no fallback to the scan.
      if (at + 56 > static_cast<std::uint64_t>(size) || !ReadAt(s, static_cast<std::int64_t>(at), rec, 56) ||
          Get32(rec) != kEnd64Sig)
        NotValid();
      entries = Get64(rec + 24);
      cdSize = Get64(rec + 40);
      cdOffset = Get64(rec + 48);
    }
  }
  // The directory must lie inside the stream, and each record takes at least 46 bytes. cdSize 100
  // allows at most 100/46+1 = 3 entries, so a forged count is refused before the loop.
  if (cdOffset > static_cast<std::uint64_t>(size) || cdSize > static_cast<std::uint64_t>(size) - cdOffset ||
      entries > cdSize / 46 + (cdSize == 0 ? 0 : 1))
    NotValid();
  std::string cd(static_cast<std::size_t>(cdSize), '\0');
  if (!ReadAt(s, static_cast<std::int64_t>(cdOffset), cd.data(), static_cast<std::int64_t>(cdSize))) NotValid();
  const auto* p = reinterpret_cast<const unsigned char*>(cd.data());
  std::size_t at = 0;
  for (std::uint64_t k = 0; k < entries; ++k) {
    // The fixed 46-byte part is bounds-checked before any field is read.
    if (at + 46 > cd.size() || Get32(p + at) != kCentralSig) NotValid();
    auto entry = std::make_unique<TXLSZipFile>(*this);
    TCentralDirectoryFile& c = entry->FCentral;
    const unsigned char* r = p + at;
    c.VersionMadeBy = Get16(r + 4);
    c.VersionNeeded = Get16(r + 6);
    c.Flags = Get16(r + 8);
    c.Method = Get16(r + 10);
    c.DosTime = Get16(r + 12);
    c.DosDate = Get16(r + 14);
    c.Crc32 = Get32(r + 16);
    c.CompressedSize = Get32(r + 20);
    c.UncompressedSize = Get32(r + 24);
    const std::size_t nameLen = Get16(r + 28), extraLen = Get16(r + 30), commentLen = Get16(r + 32);
    c.DiskStart = Get16(r + 34);
    c.InternalAttributes = Get16(r + 36);
    c.ExternalAttributes = Get32(r + 38);
    c.LocalHeaderOffset = Get32(r + 42);
    if (at + 46 + nameLen + extraLen + commentLen > cd.size()) NotValid();
    c.FileName.assign(cd, at + 46, nameLen);
    c.Extra.assign(cd, at + 46 + nameLen, extraLen);
    c.Comment.assign(cd, at + 46 + nameLen + extraLen, commentLen);
    at += 46 + nameLen + extraLen + commentLen;
    // Saturated fields take their Zip64 values. A saturated field with no Zip64 value makes the
    // archive invalid.
    if (!ApplyZip64Extra(c.Extra, c.UncompressedSize == kMax32, c.CompressedSize == kMax32,
                         c.LocalHeaderOffset == kMax32, c.UncompressedSize, c.CompressedSize, &c.LocalHeaderOffset))
      NotValid();
    FItems.push_back(std::move(entry));
  }
  // A second pass reads local headers, because their name and extra lengths, which set where the
  // data starts, may differ from the central ones.
  for (auto& entry : FItems) {
    TCentralDirectoryFile& c = entry->FCentral;
    TLocalFile& l = entry->FLocal;
    unsigned char h[30];
    if (c.LocalHeaderOffset + 30 > static_cast<std::uint64_t>(size) ||
        !ReadAt(s, static_cast<std::int64_t>(c.LocalHeaderOffset), h, 30) || Get32(h) != kLocalSig)
      throw Exception("Unknown zip file");
    l.VersionNeeded = Get16(h + 4);
    l.Flags = Get16(h + 6);
    l.Method = Get16(h + 8);
    l.DosTime = Get16(h + 10);
    l.DosDate = Get16(h + 12);
    l.Crc32 = Get32(h + 14);
    l.CompressedSize = Get32(h + 18);
    l.UncompressedSize = Get32(h + 22);
    const std::size_t nameLen = Get16(h + 26), extraLen = Get16(h + 28);
    std::string rest(nameLen + extraLen, '\0');
    if (!rest.empty() && !ReadAt(s, static_cast<std::int64_t>(c.LocalHeaderOffset) + 30, rest.data(),
                                 static_cast<std::int64_t>(rest.size())))
      throw Exception("Unknown zip file");
    l.FileName = rest.substr(0, nameLen);
    l.Extra = rest.substr(nameLen);
    l.DataOffset = static_cast<std::int64_t>(c.LocalHeaderOffset + 30 + nameLen + extraLen);
    // The central directory is authoritative (always so for entries streamed
    // with a data descriptor, bit 3, whose local header holds zeros).
    l.Crc32 = c.Crc32;
    l.CompressedSize = c.CompressedSize;
    l.UncompressedSize = c.UncompressedSize;
    // Every entry's data must end inside the stream.
    if (static_cast<std::uint64_t>(l.DataOffset) + c.CompressedSize > static_cast<std::uint64_t>(size)) NotValid();
  }
}

void TXLSZipArchive::ScanLocalHeaders() {
  // Any stop below keeps the entries already found and ends the scan without an error.
  FWithoutDirectory = true;
  TStream& s = *FStream;
  const std::int64_t size = s.Size();
  std::int64_t pos = 0;
  for (;;) {
    unsigned char h[30];
    if (pos + 30 > size || !ReadAt(s, pos, h, 30) || Get32(h) != kLocalSig) break;
    auto entry = std::make_unique<TXLSZipFile>(*this);
    TLocalFile& l = entry->FLocal;
    TCentralDirectoryFile& c = entry->FCentral;
    l.VersionNeeded = Get16(h + 4);
    l.Flags = Get16(h + 6);
    l.Method = Get16(h + 8);
    l.DosTime = Get16(h + 10);
    l.DosDate = Get16(h + 12);
    l.Crc32 = Get32(h + 14);
    l.CompressedSize = Get32(h + 18);
    l.UncompressedSize = Get32(h + 22);
    const std::size_t nameLen = Get16(h + 26), extraLen = Get16(h + 28);
    std::string rest(nameLen + extraLen, '\0');
    if (!rest.empty() && !ReadAt(s, pos + 30, rest.data(), static_cast<std::int64_t>(rest.size()))) break;
    l.FileName = rest.substr(0, nameLen);
    l.Extra = rest.substr(nameLen);
    l.DataOffset = pos + 30 + static_cast<std::int64_t>(nameLen + extraLen);
    // Without a directory the size of data streamed with a descriptor is unknown.
    if (l.Flags & 0x0008) break;
    // Zip64 sizes in a local header replace saturated fields; no offset is taken.
    if (!ApplyZip64Extra(l.Extra, l.UncompressedSize == kMax32, l.CompressedSize == kMax32, false, l.UncompressedSize,
                         l.CompressedSize, nullptr))
      break;
    if (static_cast<std::uint64_t>(l.DataOffset) + l.CompressedSize > static_cast<std::uint64_t>(size)) break;
    // Central fields are filled from the local header, so reading treats these entries like
    // directory entries.
    c.VersionMadeBy = 20;
    c.VersionNeeded = l.VersionNeeded;
    c.Flags = l.Flags;
    c.Method = l.Method;
    c.DosTime = l.DosTime;
    c.DosDate = l.DosDate;
    c.Crc32 = l.Crc32;
    c.CompressedSize = l.CompressedSize;
    c.UncompressedSize = l.UncompressedSize;
    // Uses the DOS directory attribute for names ending in '/', the archive attribute otherwise.
    c.ExternalAttributes = (!l.FileName.empty() && l.FileName.back() == '/') ? 0x10 : 0x20;
    c.LocalHeaderOffset = static_cast<std::uint64_t>(pos);
    c.FileName = l.FileName;
    // The next local header must start directly after this entry's data.
    pos = l.DataOffset + static_cast<std::int64_t>(l.CompressedSize);
    FItems.push_back(std::move(entry));
  }
}
