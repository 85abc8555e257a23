#pragma once
// The record stream of an XLS workbook: the stream "Workbook" (Excel 97-2003)
// or "Book" (Excel 5) of a compound file, or a bare record file of the oldest
// versions. Reads and writes BIFF records, joins records continued in
// CONTINUE records and splits long ones, and carries every other stream and
// storage of a read compound file into the file written afterwards.
//
// Reading takes the whole record stream into memory. Writing a compound file
// sends the records straight into the sectors of the record stream, and Close
// adds the other streams, the directory and the allocation tables: a caller's
// stream receives the file as it is written and holds it whole once Close
// returns (a failed write leaves it incomplete, for the caller to drop). With
// a file name instead, the file is built in memory and Close writes it to a
// temporary name renamed over the target, so a write that fails or is never
// closed leaves the target as it was.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cfb/CompoundFile.h"
#include "platform/rtl/Classes.h"
#include "spreadsheet/WbUtils.h"

constexpr int MAXRECSZ_97 = 8224;
constexpr int MAXRECSZ_40 = 2080;

constexpr uint16_t BIFFRECID_CONTINUE = 0x003C;

struct TBIFFHeader {
  uint16_t RecID = 0;
  uint16_t Length = 0;
};

// The saved copy of every storage and stream of the last read compound file
// except its record stream, kept as a compound file of its own.
class TExtraObjects : public TObject {
public:
  void Clear() { FData.clear(); }
  bool Assigned() const { return !FData.empty(); }
  // Takes a copy of the file's tree without "Workbook" and "Book".
  void SaveFrom(const TCompoundFile& AFile);
  // Copies the saved tree into a writer.
  void CopyTo(TCompoundFileWriter& AWriter) const;
  // The names of the streams of a storage of the saved tree.
  std::vector<std::string> StreamsIn(const std::string& AStorage) const;
  // Hands a stream of the saved tree to AChange and keeps what it made of it;
  // nothing happens when the tree has no such stream.
  void ChangeStream(const std::string& APath, const std::function<void(std::string&)>& AChange);

private:
  std::string FData;
};

// Base of objects that write themselves to a record stream (drawing records).
class TXLSStream;
class TXLSStreamObj : public TObject {
public:
  virtual int DataSize() = 0;
  virtual void WriteToStream(TXLSStream& AStream) = 0;
};

struct TXLSRect {
  uint16_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class TXLSStream : public TObject {
public:
  explicit TXLSStream(TObject* AMacroProject = nullptr);
  ~TXLSStream() override;
  TXLSStream(const TXLSStream&) = delete;
  TXLSStream& operator=(const TXLSStream&) = delete;

  // Opening and closing.
  TExcelVersion OpenRead(const std::string& AFileName);
  TExcelVersion OpenStorageRead(const std::string& AFileName);
  TExcelVersion OpenPlainRead(const std::string& AFileName);
  void OpenWrite(const std::string& AFileName, TExcelVersion AVersion);
  void OpenMemoryWrite();
  // Ends reading, or hands the written file to its target. Raises when the
  // target cannot be written; the stream is closed either way.
  void Close();
  // Drops what was written without touching the target.
  void Abandon();
  // The macro project of a read file is carried with the extra objects; no
  // other macro project is written.
  void WriteVBA() {}

  // Reading.
  int ReadHeader(TBIFFHeader& AHeader);
  int ReadSubHeader(TBIFFHeader& AHeader);
  int Read(void* ABuffer, int ACount);
  int ReadClearText(void* ABuffer, int ACount);
  uint16_t PeekRecordId();
  uint16_t PeekRecordLength();
  void BeginContinueRead();
  void EndContinueRead();
  void ResetContinuePos();
  bool ContinueActive() const { return FContinueActive; }
  int ReadUnicodeString(int ACount, std::string& AText);

  // Writing.
  void WriteHeader(uint16_t AId, uint16_t ALength);
  void WriteWordRecord(uint16_t AId, uint16_t AValue);
  int Write(const void* ABuffer, int ACount);
  void WriteRaw(const void* ABuffer, int ACount);
  void WriteByte(uint8_t AValue);
  void WriteWord(uint16_t AValue);
  void WriteDWord(uint32_t AValue);
  void WriteRecord(uint16_t AId, const void* AData, int ALength);
  void BeginBoundedWrite(int AMaximum);
  void EndBoundedWrite();
  void WriteBounded(const void* ABuffer, int ACount);
  void WriteUnicodeString(const std::string& AText, bool AWithLength);
  void WriteEncodedStrWord(const std::string& AEncoded);
  void WriteEncodedStrByte(const std::string& AEncoded);
  void WriteEscherHeader(int AVersion, int AInstance, int AType, uint32_t ALength);
  void WriteRect(const TXLSRect& ARect);

  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin);
  int64_t GetPosition() const { return FPos; }
  int64_t Size() const { return FStorage ? int64_t(FStorage->Size()) : int64_t(FBuf.size()); }

  TExcelVersion Version() const { return FVersion; }
  // Bytes of the record stream being read (for progress).
  int64_t StreamSize() const { return FStreamSize; }
  // What OpenMemoryWrite collected.
  const std::string& MemoryData() const { return FBuf; }

  void SetSourceStream(TStream* AStream) { FSourceStream = AStream; }
  void SetTargetStream(TStream* AStream) { FTargetStream = AStream; }
  void SetExtraObjects(TExtraObjects* AExtras) { FExtras = AExtras; }
  TExtraObjects* ExtraObjects() const { return FExtras; }
  TObject* MacroProject() const { return FMacroProject; }
  bool SaveVBA() const { return FSaveVBA; }
  void SetSaveVBA(bool v) { FSaveVBA = v; }
  bool Encrypted() const { return FEncrypted; }
  void SetEncrypted(bool v) { FEncrypted = v; }

private:
  enum class TMode { Closed, Read, WriteStorage, WritePlain, WriteMemory };
  int RawRead(void* ABuffer, int ACount);
  void RawWrite(const void* ABuffer, std::size_t ACount);
  void StorageWrite(const void* ABuffer, std::size_t ACount);
  void PutWordAt(int64_t AAt, uint16_t AValue);

  TMode FMode = TMode::Closed;
  std::string FBuf;  // the record stream read, or the bytes written (but to a compound file)
  // Writing a compound file: where it goes (the caller's stream, or a memory
  // stream of our own saved to the file name at Close) and its writer.
  std::unique_ptr<TMemoryStream> FOwnedTarget;
  std::unique_ptr<TCompoundFileStreamWriter> FStorage;
  int64_t FPos = 0;
  int64_t FStreamSize = 0;
  std::string FFileName;
  TExcelVersion FVersion = xvNone;
  TStream* FSourceStream = nullptr;
  TStream* FTargetStream = nullptr;
  TExtraObjects* FExtras = nullptr;
  TObject* FMacroProject;
  bool FSaveVBA = false;
  bool FEncrypted = false;
  // Joining of CONTINUE records: the data length of the current piece and the
  // bytes of it consumed.
  bool FContinueActive = false;
  int FPieceLength = 0;
  int FContinuePos = 0;
  int FLastHeaderLength = 0;
  // Bounded writing.
  int FMaxBounded = -1;
  int FBoundedCount = 0;
  int64_t FBoundedHeaderPos = 0;
};
