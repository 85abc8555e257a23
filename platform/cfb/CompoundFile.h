#pragma once
// Compound files (OLE2 structured storage): a reader for versions 3 and 4 and a
// writer of version 3.
//
// Paths name an entry below the root with '/' between the levels
// ("Workbook", "ObjectPool/_1234/Ole"). Names are UTF-8 here and UTF-16 in the
// file; letter case is ignored when a path is looked up, as in the format.
//
// The reader keeps the whole file in memory and checks every chain and index as
// it goes: a loop, an index out of range, a chain too short for its stream or a
// file cut short raises ECompoundFileError with a message naming the fault.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

class ECompoundFileError : public Exception {
  using Exception::Exception;
};

enum class TCfbEntryType { Storage = 1, Stream = 2, Root = 5 };

// One entry of the storage tree as read from a file.
struct TCfbEntry {
  std::string Name;  // UTF-8
  TCfbEntryType Type = TCfbEntryType::Stream;
  std::string Clsid;  // 16 bytes
  std::uint32_t StateBits = 0;
  std::uint64_t CreationTime = 0;  // FILETIME
  std::uint64_t ModifiedTime = 0;
  std::uint32_t StartSector = 0;
  std::uint64_t Size = 0;
  std::vector<int> Children;  // indexes into Entries(), in the tree's order
};

class TCompoundFileWriter;

class TCompoundFile : public TObject {
public:
  TCompoundFile() = default;

  // Raise EFOpenError when the file cannot be read, ECompoundFileError when it
  // is not a sound compound file.
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream& stream);
  void LoadFromBytes(std::string bytes);

  int MajorVersion() const { return FMajorVersion; }
  int SectorSize() const { return static_cast<int>(FSectorSize); }

  // Entry 0 is the root; every entry here is reachable from it.
  const std::vector<TCfbEntry>& Entries() const { return FEntries; }
  const TCfbEntry& Root() const { return FEntries.at(0); }
  // The entry at the path, or -1. The empty path is the root.
  int FindEntry(const std::string& path) const;
  bool StreamExists(const std::string& path) const;
  bool StorageExists(const std::string& path) const;

  // The bytes of a stream; raises ECompoundFileError when the path names no
  // stream or its chain is damaged.
  std::string ReadStream(const std::string& path) const;
  std::string ReadEntry(int index) const;

  // Full paths of every stream, depth first in the tree's order.
  std::vector<std::string> StreamNames() const;
  // Names of the entries directly inside a storage ("" = root).
  std::vector<std::string> ChildNames(const std::string& storagePath = "") const;

  // Copies the whole tree (storages with their class ids, streams with their
  // bytes) into a writer, which may then replace or add streams.
  void CopyTo(TCompoundFileWriter& writer) const;

private:
  std::uint32_t Next(const std::vector<std::uint32_t>& table, std::uint32_t sector, const char* what) const;
  std::vector<std::uint32_t> Chain(const std::vector<std::uint32_t>& table, std::uint32_t start, std::uint64_t limit,
                                   const char* what) const;
  std::string ReadRegular(std::uint32_t start, std::uint64_t size, const char* what) const;
  std::string ReadMini(std::uint32_t start, std::uint64_t size) const;
  void ReadDirectory();
  void CollectStreams(int index, const std::string& prefix, std::vector<std::string>& out) const;

  std::string FData;
  int FMajorVersion = 3;
  std::uint32_t FSectorSize = 512;
  std::uint64_t FSectorCount = 0;  // sectors present (the last may be cut short)
  std::vector<std::uint32_t> FFat;
  std::vector<std::uint32_t> FMiniFat;
  std::string FMiniStream;
  std::uint32_t FMiniCutoff = 4096;
  std::vector<TCfbEntry> FEntries;
};

// Builds a version 3 compound file (512-byte sectors). Streams shorter than
// 4,096 bytes go to the mini stream; DIFAT sectors are added once the FAT needs
// more than 109 sectors. The streams come first in the file, then the mini
// stream, the directory and the allocation tables.
class TCompoundFileWriter : public TObject {
public:
  TCompoundFileWriter();
  ~TCompoundFileWriter() override;
  TCompoundFileWriter(TCompoundFileWriter&&) noexcept;
  TCompoundFileWriter& operator=(TCompoundFileWriter&&) noexcept;

  // Adds (or replaces) a stream; storages on the way are created as needed.
  // Raises ECompoundFileError for a bad name or when a storage is in the way.
  void AddStream(const std::string& path, std::string bytes);
  // Adds a storage (nothing happens when it exists); returns nothing.
  void AddStorage(const std::string& path, std::string_view clsid = {});
  // Removes a stream or a whole storage; false when there was none.
  bool Delete(const std::string& path);
  bool Exists(const std::string& path) const;
  void SetClsid(const std::string& path, std::string_view clsid);  // "" = root

  std::string SaveToBytes() const;
  void SaveToStream(TStream& stream) const;
  // Writes a temporary file next to the target and renames it over the target,
  // so a failure leaves the target as it was.
  void SaveToFile(const std::string& fileName) const;

  struct TNode;

private:
  friend class TCompoundFileStreamWriter;
  TNode* Find(const std::string& path) const;
  TNode* MakeStorage(const std::string& path, bool create);
  std::unique_ptr<TNode> FRoot;
};

// Writes a version 3 compound file straight into a seekable stream, from its
// position on, with one stream whose bytes arrive bit by bit: they go to that
// stream's sectors as they come (right after the header), so the file is
// never held in memory. The other entries come from a tree given at the start
// and are written by Commit after the streamed one, with the directory, the
// allocation tables and, last, the header. Until Commit the target holds an
// incomplete file: write into a temporary file, or drop the target on failure.
class TCompoundFileStreamWriter : public TObject {
public:
  // The streamed entry at `path` replaces a stream of that path in `tree`.
  TCompoundFileStreamWriter(TStream& target, TCompoundFileWriter tree, const std::string& path);
  ~TCompoundFileStreamWriter() override;
  TCompoundFileStreamWriter(const TCompoundFileStreamWriter&) = delete;
  TCompoundFileStreamWriter& operator=(const TCompoundFileStreamWriter&) = delete;

  // Appends to the streamed entry.
  void Write(const void* data, std::size_t count) {
    if (FUsed + count < FRoom) {  // the common case: a record into the buffer
      std::memcpy(FBuffer.get() + FUsed, data, count);
      FUsed += count;
    } else {
      WriteOn(data, count);
    }
  }
  // Rewrites bytes of the streamed entry written before (a length or an
  // offset known only later); the range must lie within Size().
  void WriteAt(std::uint64_t offset, const void* data, std::size_t count);
  std::uint64_t Size() const { return FFlushed + FUsed; }
  // Writes the rest of the file; the target then holds it whole and stands at
  // its end. A stream shorter than 4,096 bytes goes to the mini stream.
  void Commit();

  // Streamed bytes gathered before they go to the target.
  static constexpr std::size_t kBufferSize = 1 << 18;

private:
  void WriteOn(const void* data, std::size_t count);
  void Flush();

  TStream& FTarget;
  std::int64_t FBase;
  TCompoundFileWriter FTree;
  TCompoundFileWriter::TNode* FNode = nullptr;
  std::unique_ptr<char[]> FBuffer;  // the streamed bytes not yet in the target
  std::size_t FUsed = 0;
  std::size_t FRoom = kBufferSize;  // 0 once committed, so every write takes the checked path
  std::uint64_t FFlushed = 0;       // the streamed bytes in the target
  bool FCommitted = false;
};
