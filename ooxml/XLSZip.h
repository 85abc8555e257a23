#pragma once
// Zip archive of workbook packages: entries written one after another into a
// seekable stream (headers patched once the data is complete, Zip64 fields only
// where sizes or offsets need them) and read back through the central directory
// (or, without one, by scanning local headers). CRCs are checked on reading.
//
// An entry is inflated only within bounds (see TXLSZipFile::OpenStream); an
// entry that is carried from one archive into another unchanged is copied as
// its compressed bytes (ReadRaw, AddRawFile) and never inflated.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/XLSZlib.h"
#include "platform/rtl/Classes.h"

class TXLSZipArchive;

// The data of an entry as it lies compressed in its archive, with what another
// archive needs to hold it unchanged.
struct TXLSZipRawEntry {
  std::uint16_t VersionNeeded = 20;
  std::uint16_t Flags = 0;  // the bits that describe the data (encryption, deflate options)
  std::uint16_t Method = 0;
  std::uint32_t Crc32 = 0;
  std::uint64_t UncompressedSize = 0;
  std::string Data;              // the compressed bytes
  std::int64_t DataOffset = -1;  // where they lay in the stream read (-1 when unknown)
};

// Where an entry's data lies in the file its archive was read from, with what
// inflating and checking it there takes (nothing of the data itself).
struct TXLSZipEntryPlace {
  std::int64_t Offset = -1;  // of the compressed data; -1 when unknown
  std::uint64_t CompressedSize = 0;
  std::uint64_t UncompressedSize = 0;
  std::uint16_t Flags = 0;
  std::uint16_t Method = 0;
  std::uint32_t Crc32 = 0;

  static TXLSZipEntryPlace Of(const TXLSZipRawEntry& ARaw);
  // Whether the data can be read there: its place is known, it is stored or
  // deflated, and not encrypted.
  bool Readable() const;
};

// Data of an entry that are not what its archive said when it was read: the
// file changed since ("CRC error in ZIP file entry", "ZLib decompress error").
class EZipEntryChanged : public Exception {
public:
  using Exception::Exception;
};

// Inflates the entry's data from the file (a descriptor, read with pread) and
// writes the bytes [AFrom, ATo) of it to the target. The whole entry is
// inflated on the way and checked against its size and CRC: data that does not
// match raise EZipEntryChanged; a range past its end raises too.
void CopyZipEntryRange(int AFile, const TXLSZipEntryPlace& APlace, std::int64_t AFrom, std::int64_t ATo,
                       TStream& ATarget);

// The fields of an entry's central directory record (sizes and offset in full
// 64 bits) with the data offset found behind its local header.
struct TCentralDirectoryFile {
  std::uint16_t VersionMadeBy = 20;
  std::uint16_t VersionNeeded = 20;
  std::uint16_t Flags = 0;
  std::uint16_t Method = 0;
  std::uint16_t DosTime = 0;
  std::uint16_t DosDate = 0;
  std::uint32_t Crc32 = 0;
  std::uint64_t CompressedSize = 0;
  std::uint64_t UncompressedSize = 0;
  std::uint16_t DiskStart = 0;
  std::uint16_t InternalAttributes = 0;
  std::uint32_t ExternalAttributes = 0x20;
  std::uint64_t LocalHeaderOffset = 0;
  std::string FileName;
  std::string Extra;
  std::string Comment;
};

struct TLocalFile {
  std::uint16_t VersionNeeded = 20;
  std::uint16_t Flags = 0;
  std::uint16_t Method = 0;
  std::uint16_t DosTime = 0;
  std::uint16_t DosDate = 0;
  std::uint32_t Crc32 = 0;
  std::uint64_t CompressedSize = 0;
  std::uint64_t UncompressedSize = 0;
  std::string FileName;
  std::string Extra;
  std::int64_t DataOffset = 0;
};

// One entry; as a stream it reads the entry's uncompressed data.
class TXLSZipFile : public TStream {
public:
  TXLSZipFile(TXLSZipArchive& archive) : FArchive(archive) {}
  ~TXLSZipFile() override;

  const std::string& GetFileName() const { return FCentral.FileName; }
  std::int64_t UncompressedSize() const { return static_cast<std::int64_t>(FCentral.UncompressedSize); }
  std::int64_t CompressedSize() const { return static_cast<std::int64_t>(FCentral.CompressedSize); }
  int Method() const { return FCentral.Method; }
  std::uint32_t Crc32() const { return FCentral.Crc32; }
  const TCentralDirectoryFile& Central() const { return FCentral; }
  const TLocalFile& Local() const { return FLocal; }

  // Bounds of the data inflated for reading: at most MaxInflatedSize bytes, and,
  // past the first InflateGraceSize bytes, at most MaxInflateRatio times the
  // compressed size (the figures of the zip-bomb guards of other spreadsheet
  // readers). An entry copied unchanged is not bound by them.
  static constexpr std::uint64_t MaxInflatedSize = 0xFFFFFFFFull;
  static constexpr std::uint64_t InflateGraceSize = 100 * 1024;
  static constexpr std::uint64_t MaxInflateRatio = 100;

  // Opens the entry for reading from its start; CloseStream ends it. An entry
  // whose sizes are past the bounds above is refused with a message that names it.
  void OpenStream();
  void CloseStream();
  bool IsOpen() const { return FOpen; }

  // Reads uncompressed data. Raises "ZIP file is not open" for a method other
  // than stored or deflated, "ZLib decompress error in ZIP file entry "<name>""
  // for bad deflate data, and an error when the data ends early or its CRC does
  // not match.
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;  // raises
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t GetSize() override { return UncompressedSize(); }
  void SetSize(std::int64_t newSize) override;

  // Writes the whole uncompressed data to the destination.
  void ExtractToStream(TStream& destination);
  // The compressed data as it lies in the archive (nothing is inflated).
  std::shared_ptr<TXLSZipRawEntry> ReadRaw();

private:
  friend class TXLSZipArchive;
  TXLSZipArchive& FArchive;
  TCentralDirectoryFile FCentral;
  TLocalFile FLocal;
  std::unique_ptr<TDecompressionStream> FInflate;
  bool FOpen = false;
  std::int64_t FPos = 0;  // uncompressed bytes read
  std::uint32_t FRunningCrc = 0;
};

class TXLSZipArchive : public TObject {
public:
  TXLSZipArchive();
  ~TXLSZipArchive() override;
  TXLSZipArchive(const TXLSZipArchive&) = delete;
  TXLSZipArchive& operator=(const TXLSZipArchive&) = delete;

  // 0 closed, 1 reading, 2 writing.
  int Mode() const { return FMode; }
  TStream* Stream() const { return FStream; }

  // Writing (the stream must be seekable; it is not owned).
  void OpenWrite(TStream& stream);
  // A whole entry from the source (from position 0 to its end).
  void AddFile(std::string_view name, TStream& source);
  // Starts an entry and returns the stream that takes its data (owned by the
  // archive until CloseFile). One entry at a time.
  TCompressionStream* CreateFile(std::string_view name);
  void CloseFile(TStream* stream);
  // An entry holding data compressed elsewhere, written unchanged with its
  // method, CRC and sizes.
  void AddRawFile(std::string_view name, const TXLSZipRawEntry& raw);

  // Reading.
  void LoadFromStream(TStream& stream);
  // Position of the entry (name compared without ASCII case), -1 when none.
  int IndexOf(std::string_view name) const;
  TXLSZipFile* GetItems(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  // Read without a central directory (a file cut short, or damaged at its
  // end): the entries are those whose local headers and data were found.
  bool WithoutDirectory() const { return FWithoutDirectory; }

  // Writing: finishes an open entry, writes the central directory and the end
  // record. Then unbinds the stream and frees the entries. An archive that is
  // freed or opened again without Close writes nothing more.
  void Close();

  // Name form in which entries are stored.
  static std::string NormalizeName(std::string_view name);

private:
  friend class TXLSZipFile;
  void Abandon();
  TXLSZipFile* NewEntry(std::string_view name, std::uint16_t method);
  void WriteLocalHeader(const TXLSZipFile& entry);
  void WriteCentralDirectory();
  void ReadDirectory();
  void ScanLocalHeaders();

  int FMode = 0;
  TStream* FStream = nullptr;
  std::vector<std::unique_ptr<TXLSZipFile>> FItems;
  std::int64_t FNextHeader = 0;  // where the next local header goes
  TXLSZipFile* FActive = nullptr;
  std::unique_ptr<TCompressionStream> FActiveStream;
  std::int64_t FActiveDataStart = 0;
  bool FWithoutDirectory = false;
};
