#pragma once
// The zip back end through which the package container reaches its archive.
#include <memory>
#include <string>
#include <string_view>

#include "ooxml/XLSZip.h"
#include "platform/rtl/Classes.h"

class TXLSZipArchiveIntf : public TObject {
public:
  virtual int GetCount() = 0;
  virtual void OpenRead(TStream& stream) = 0;
  virtual int IndexOf(std::string_view name) = 0;
  // A read stream over the named entry (owned by the caller).
  virtual std::unique_ptr<TStream> OpenFile(std::string_view name) = 0;
  virtual TStream* CreateFile(std::string_view fullName) = 0;
  virtual TStream* CreateFileInFolder(std::string_view folder, std::string_view fileName) = 0;
  virtual void CloseFile(TStream* stream) = 0;
  virtual void AddFile(std::string_view fullName, TStream& stream) = 0;
  virtual void AddFileInFolder(std::string_view folder, std::string_view fileName, TStream& stream) = 0;
  virtual TXLSZipArchive* OpenWrite(TStream& stream) = 0;
  virtual void Close() = 0;
  // An entry's data as it lies compressed (nothing inflated); an entry written
  // from such data unchanged.
  virtual std::shared_ptr<TXLSZipRawEntry> ReadRaw(std::string_view name) = 0;
  virtual void AddRawFile(std::string_view fullName, const TXLSZipRawEntry& raw) = 0;
};

class TXLSZipArchiveIntfXLS : public TXLSZipArchiveIntf {
public:
  TXLSZipArchiveIntfXLS();
  ~TXLSZipArchiveIntfXLS() override;

  int GetCount() override;
  void OpenRead(TStream& stream) override;
  int IndexOf(std::string_view name) override;
  // Raises "Can not find file %s in ZIP" for an absent name (that the file is
  // damaged or cut short when it was read without its zip directory).
  std::unique_ptr<TStream> OpenFile(std::string_view name) override;
  TStream* CreateFile(std::string_view fullName) override;
  TStream* CreateFileInFolder(std::string_view folder, std::string_view fileName) override;
  // Raises "Stream is not TCompressionStream" for any other stream.
  void CloseFile(TStream* stream) override;
  void AddFile(std::string_view fullName, TStream& stream) override;
  void AddFileInFolder(std::string_view folder, std::string_view fileName, TStream& stream) override;
  TXLSZipArchive* OpenWrite(TStream& stream) override;
  void Close() override;
  // Raises as OpenFile does for an absent name.
  std::shared_ptr<TXLSZipRawEntry> ReadRaw(std::string_view name) override;
  void AddRawFile(std::string_view fullName, const TXLSZipRawEntry& raw) override;

  TXLSZipArchive& Archive() { return *FArchive; }

  // "a/b/c" -> folder "a/b", file "c"; no slash or one in front: no folder.
  static void SplitName(std::string_view fullName, std::string& folder, std::string& fileName);
  static std::string JoinName(std::string_view folder, std::string_view fileName);

private:
  std::unique_ptr<TXLSZipArchive> FArchive;
};

// A stream that reads another one through, watching its bytes go by: what
// it reads is that stream's part (TXLSOwnerStream::PartOf).
class TXLSReadThroughStream : public TStream {
public:
  explicit TXLSReadThroughStream(TStream& ASource) : FSource(ASource) {}
  TStream& Source() const { return FSource; }

  // Read only, forward only: of the position only the current one can be asked.
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override;
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override;
  void SetSize(std::int64_t ANewSize) override;
  std::int64_t GetSize() override { return FSource.GetSize(); }

protected:
  TStream& FSource;
  std::int64_t FPosition = 0;
};

// The read stream of one entry: opened when created, closed when freed.
class TXLSOwnerStream : public TStream {
public:
  TXLSOwnerStream(std::string_view name, TXLSZipFile& entry);
  ~TXLSOwnerStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;  // raises
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t GetSize() override;
  void SetSize(std::int64_t newSize) override;
  const std::string& FileName() const { return FName; }
  // The entry a stream reads, directly or through read-through streams; null
  // for any other stream.
  static const TXLSOwnerStream* PartOf(const TStream* AStream);

private:
  std::string FName;
  TXLSZipFile& FEntry;
};
