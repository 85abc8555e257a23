/*
 * Moves BIFF records between memory and an XLS file in four working modes, each started by an Open
 * call that first runs Abandon, so every open discards the state of the one before. Reading keeps
 * the whole record stream in FBuf with FPos as the cursor. Plain and memory writing grow FBuf,
 * while compound writing sends bytes through FStorage into the sectors of the record stream. Read
 * joins CONTINUE pieces only between BeginContinueRead and EndContinueRead, starting from the
 * length of the last header read. TExtraObjects keeps the other streams of a read compound file as
 * serialized bytes, so a later compound write can copy them into the new file.
 */
#include "spreadsheet/BIFF_Stream.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"

namespace {

const char kCfbSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

// The record stream of a file shorter than this would land in the mini
// stream; it is padded with zero bytes after the last record, as Excel does.
constexpr std::size_t kMinWorkbookStream = 4096;

// Puts the position back where it was, so the caller can still load the stream from its own
// position; a stream shorter than 8 bytes answers false.
bool StartsWithCfbSignature(TStream& AStream) {
  char sig[8] = {};
  int64_t at = AStream.Position();
  int64_t n = AStream.Read(sig, sizeof sig);
  AStream.SetPosition(at);
  return n == 8 && std::memcmp(sig, kCfbSignature, 8) == 0;
}

bool FileIsCompound(const std::string& AFileName) {
  TFileStream f(AFileName, fmOpenRead | fmShareDenyNone);
  return StartsWithCfbSignature(f);
}

// 0x003C is BIFFRECID_CONTINUE; Read accepts any of these four ids as the next piece of a joined
// record.
bool IsContinueId(uint16_t AId) { return AId == 0x003C || AId == 0x00EB || AId == 0x0866 || AId == 0x1066; }

}  // namespace

// Both record stream names are deleted, so whichever one the file had is left out; the rest is
// kept as bytes, which each other method reloads into a TCompoundFile.
void TExtraObjects::SaveFrom(const TCompoundFile& AFile) {
  TCompoundFileWriter copy;
  AFile.CopyTo(copy);
  copy.Delete("Workbook");
  copy.Delete("Book");
  FData = copy.SaveToBytes();
}

// Empty FData means nothing was saved, and the writer is left as it was.
void TExtraObjects::CopyTo(TCompoundFileWriter& AWriter) const {
  if (FData.empty()) return;
  TCompoundFile saved;
  saved.LoadFromBytes(FData);
  saved.CopyTo(AWriter);
}

// Children of AStorage are checked by their full path "storage/name", so only streams are listed
// and substorages are skipped.
std::vector<std::string> TExtraObjects::StreamsIn(const std::string& AStorage) const {
  if (FData.empty()) return {};
  TCompoundFile saved;
  saved.LoadFromBytes(FData);
  if (!saved.StorageExists(AStorage)) return {};
  std::vector<std::string> streams;
  for (const std::string& name : saved.ChildNames(AStorage))
    if (saved.StreamExists(AStorage + "/" + name)) streams.push_back(name);
  return streams;
}

// Loads the saved tree, lets AChange edit the stream's bytes, copies the whole tree into a fresh
// writer, adds the edited bytes under the same path and serializes the result back into FData.
void TExtraObjects::ChangeStream(const std::string& APath, const std::function<void(std::string&)>& AChange) {
  if (FData.empty()) return;
  TCompoundFile saved;
  saved.LoadFromBytes(FData);
  if (!saved.StreamExists(APath)) return;
  std::string bytes = saved.ReadStream(APath);
  AChange(bytes);
  TCompoundFileWriter copy;
  saved.CopyTo(copy);
  copy.AddStream(APath, std::move(bytes));
  FData = copy.SaveToBytes();
}

TXLSStream::TXLSStream(TObject* AMacroProject) : FMacroProject(AMacroProject) {}

TXLSStream::~TXLSStream() { Abandon(); }

// ---------------------------------------------------------------------------
// Opening and closing

TExcelVersion TXLSStream::OpenRead(const std::string& AFileName) {
  // A stream set by SetSourceStream takes precedence over the file name; either way the first 8
  // bytes choose between the compound and the plain reader.
  bool compound = FSourceStream ? StartsWithCfbSignature(*FSourceStream) : FileIsCompound(AFileName);
  FVersion = compound ? OpenStorageRead(AFileName) : OpenPlainRead(AFileName);
  return FVersion;
}

TExcelVersion TXLSStream::OpenStorageRead(const std::string& AFileName) {
  Abandon();
  TCompoundFile file;
  if (FSourceStream) {
    // The caller's stream position is restored after loading, so only this object's state changes.
    int64_t at = FSourceStream->Position();
    file.LoadFromStream(*FSourceStream);
    FSourceStream->SetPosition(at);
  } else {
    file.LoadFromFile(AFileName);
  }
  // Extras are saved before the record stream is looked for, so they are kept even when one of the
  // exceptions below follows.
  if (FExtras) FExtras->SaveFrom(file);
  TExcelVersion version;
  // Workbook is checked before Book, so a file holding both is read as Excel 97.
  if (file.StreamExists("Workbook")) {
    FBuf = file.ReadStream("Workbook");
    version = xvExcel97;
  } else if (file.StreamExists("Book")) {
    FBuf = file.ReadStream("Book");
    version = xvExcel50;
  } else if (file.StreamExists("EncryptedPackage") || file.StreamExists("EncryptionInfo")) {
    throw Exception(
        "The file is an encrypted XLSX workbook (it is protected by a password to open), which can not be read");
  } else if (file.StreamExists("WordDocument")) {
    throw Exception("The file is a Word document, not an Excel workbook");
  } else if (file.StreamExists("PowerPoint Document")) {
    throw Exception("The file is a PowerPoint presentation, not an Excel workbook");
  } else {
    throw Exception("The file is a compound document without a workbook stream, not an Excel workbook");
  }
  FMode = TMode::Read;
  FPos = 0;
  FStreamSize = int64_t(FBuf.size());
  FVersion = version;
  return version;
}

TExcelVersion TXLSStream::OpenPlainRead(const std::string& AFileName) {
  Abandon();
  if (FSourceStream) {
    int64_t at = FSourceStream->Position();
    // The whole stream is read from offset 0 whatever its position was, and the position is then
    // restored.
    FSourceStream->SetPosition(0);
    FBuf = FSourceStream->ReadBytes();
    FSourceStream->SetPosition(at);
  } else {
    TFileStream f(AFileName, fmOpenRead | fmShareDenyNone);
    FBuf = f.ReadBytes();
  }
  FMode = TMode::Read;
  FPos = 0;
  FStreamSize = int64_t(FBuf.size());
  FVersion = xvNone;
  // A first byte 0x09 followed by 0x00, 0x02 or 0x04 gives Excel 2.1, 3.0 or 4.0; any other start,
  // or a file under 4 bytes, leaves xvNone, which OpenRead returns.
  if (FBuf.size() >= 4 && uint8_t(FBuf[0]) == 0x09) {
    switch (uint8_t(FBuf[1])) {
      case 0x00: FVersion = xvExcel21; break;
      case 0x02: FVersion = xvExcel30; break;
      case 0x04: FVersion = xvExcel40; break;
      default: break;
    }
  }
  return FVersion;
}

void TXLSStream::OpenWrite(const std::string& AFileName, TExcelVersion AVersion) {
  Abandon();
  FVersion = AVersion;
  FFileName = AFileName;
  // Only compound output is checked for a target here; versions below Excel 5 collect records in
  // FBuf and are written at Close.
  if (AVersion >= xvExcel50 && !FTargetStream && AFileName.empty()) throw Exception("Filename is missing");
  if (AVersion < xvExcel50) {
    FMode = TMode::WritePlain;
    return;
  }
  TCompoundFileWriter tree;
  // The saved streams go into the tree before any record is written, so the new file carries them.
  if (FExtras) FExtras->CopyTo(tree);
  TStream* target = FTargetStream;
  // Without a caller's stream the file is built in an owned memory stream that Close saves to
  // FFileName.
  if (!target) {
    FOwnedTarget = std::make_unique<TMemoryStream>();
    target = FOwnedTarget.get();
  }
  FStorage = std::make_unique<TCompoundFileStreamWriter>(*target, std::move(tree),
                                                         AVersion == xvExcel50 ? "Book" : "Workbook");
  FMode = TMode::WriteStorage;
}

// Records collect in FBuf as Excel 97 data and stay there after Close for MemoryData; no file or
// stream is written.
void TXLSStream::OpenMemoryWrite() {
  Abandon();
  FVersion = xvExcel97;
  FMode = TMode::WriteMemory;
}

// Resets the open state but keeps the file name, the source and target streams, the extras and
// FVersion; FMaxBounded -1 turns bounded writing off, and shrink_to_fit releases the buffer's
// memory.
void TXLSStream::Abandon() {
  FMode = TMode::Closed;
  FStorage.reset();
  FOwnedTarget.reset();
  FBuf.clear();
  FBuf.shrink_to_fit();
  FPos = 0;
  FStreamSize = 0;
  FContinueActive = false;
  FContinuePos = 0;
  FPieceLength = 0;
  FMaxBounded = -1;
}

void TXLSStream::Close() {
  TMode mode = FMode;
  if (mode == TMode::WriteMemory) {
    FMode = TMode::Closed;  // the bytes stay readable through MemoryData
    return;
  }
  // Read and closed modes need only their state dropped.
  if (mode != TMode::WritePlain && mode != TMode::WriteStorage) {
    Abandon();
    return;
  }
  if (mode == TMode::WritePlain) {
    // FBuf is moved out and Abandon runs before the target is written, so the stream ends closed
    // even when the write raises.
    std::string data = std::move(FBuf);
    Abandon();
    if (FTargetStream) {
      FTargetStream->WriteBytes(data);
    } else {
      TMemoryStream out;
      out.WriteBytes(data);
      out.SaveToFile(FFileName);
    }
    return;
  }
  std::unique_ptr<TMemoryStream> owned = std::move(FOwnedTarget);
  std::unique_ptr<TCompoundFileStreamWriter> storage = std::move(FStorage);
  Abandon();
  // A shorter record stream is padded, e.g. 1000 bytes of records get 3096 zero bytes to reach
  // 4096.
  if (storage->Size() < kMinWorkbookStream) {
    const std::string zeros(kMinWorkbookStream - storage->Size(), '\0');
    storage->Write(zeros.data(), zeros.size());
  }
  // Commit completes the compound file; only after it is the owned memory stream saved to the file
  // name.
  storage->Commit();
  if (owned) owned->SaveToFile(FFileName);
}

// ---------------------------------------------------------------------------
// Reading

int TXLSStream::RawRead(void* ABuffer, int ACount) {
  // Copies up to ACount bytes from FPos and advances by the number copied, e.g. 10 bytes left and
  // ACount 16 gives 10; a position past the end gives 0 because avail is clamped at 0.
  if (FMode == TMode::Closed || ACount <= 0) return 0;
  int64_t avail = int64_t(FBuf.size()) - FPos;
  int n = int(std::clamp<int64_t>(avail, 0, ACount));
  if (n > 0) std::memcpy(ABuffer, FBuf.data() + FPos, std::size_t(n));
  FPos += n;
  return n;
}

// Missing bytes read as zero; only a complete header sets FLastHeaderLength, which
// BeginContinueRead and ResetContinuePos take as the first piece's length.
int TXLSStream::ReadHeader(TBIFFHeader& AHeader) {
  uint8_t b[4] = {};
  int n = RawRead(b, 4);
  AHeader.RecID = uint16_t(b[0] | (b[1] << 8));
  AHeader.Length = uint16_t(b[2] | (b[3] << 8));
  if (n == 4) FLastHeaderLength = AHeader.Length;
  return n;
}

// Unlike ReadHeader it leaves FLastHeaderLength alone, so headers read inside a record body do not
// change continue joining.
int TXLSStream::ReadSubHeader(TBIFFHeader& AHeader) {
  uint8_t b[4] = {};
  int n = RawRead(b, 4);
  AHeader.RecID = uint16_t(b[0] | (b[1] << 8));
  AHeader.Length = uint16_t(b[2] | (b[3] << 8));
  return n;
}

// While joining, bytes come from the current piece until it is used up; then the next header must
// carry a continuation id or the read raises. Example: last header length 10 and ACount 15 read 10
// bytes, the CONTINUE header, then 5 bytes, leaving FContinuePos at 5.
int TXLSStream::Read(void* ABuffer, int ACount) {
  if (!FContinueActive) return RawRead(ABuffer, ACount);
  auto* out = static_cast<uint8_t*>(ABuffer);
  int total = 0;
  while (ACount > 0) {
    int n = std::min(ACount, FPieceLength - FContinuePos);
    if (n > 0) {
      int got = RawRead(out, n);
      out += got;
      total += got;
      ACount -= got;
      FContinuePos += got;
      if (got < n) break;  // the stream ends inside the piece
      continue;
    }
    TBIFFHeader h;
    // The stream ending at a piece boundary ends the read with fewer bytes than asked.
    if (ReadHeader(h) < 4) break;
    if (!IsContinueId(h.RecID)) throw Exception("CONTINUE record is missing");
    FPieceLength = h.Length;
    FContinuePos = 0;
    if (h.RecID == 0x0866) {
      // A continued header-footer picture piece starts with a 14-byte header
      // of its own that is not part of the joined data.
      uint8_t skip[14];
      // FPieceLength shrinks by the bytes skipped, so a piece shorter than 14 bytes is left with
      // no data.
      int got = RawRead(skip, std::min<int>(14, FPieceLength));
      FPieceLength -= got;
    }
  }
  return total;
}

// Bypasses continue joining even while it is active.
int TXLSStream::ReadClearText(void* ABuffer, int ACount) { return RawRead(ABuffer, ACount); }

// Steps back by the bytes read, so the position is unchanged; fewer than 4 bytes left answers 0.
uint16_t TXLSStream::PeekRecordId() {
  uint8_t b[4];
  int n = RawRead(b, 4);
  FPos -= n;
  return n == 4 ? uint16_t(b[0] | (b[1] << 8)) : 0;
}

uint16_t TXLSStream::PeekRecordLength() {
  uint8_t b[4];
  int n = RawRead(b, 4);
  FPos -= n;
  return n == 4 ? uint16_t(b[2] | (b[3] << 8)) : 0;
}

// Raises when already active, so joins cannot nest; it takes its length from the last full
// ReadHeader.
void TXLSStream::BeginContinueRead() {
  if (FContinueActive) throw Exception("CONTINUE read active");
  FContinueActive = true;
  FContinuePos = 0;
  FPieceLength = FLastHeaderLength;
}

void TXLSStream::EndContinueRead() {
  FContinueActive = false;
  FContinuePos = 0;
}

// Restarts piece counting at the first piece's length without moving the stream position.
void TXLSStream::ResetContinuePos() {
  FContinuePos = 0;
  FPieceLength = FLastHeaderLength;
}

// Reads the flag byte once, then ACount characters of 2 bytes for flag 1 or 1 byte otherwise,
// through Read so they may span CONTINUE pieces. Returns the bytes consumed: flag 1 with ACount 3
// reads 6 bytes and returns 7; a missing flag returns 0 and ACount <= 0 returns 1.
int TXLSStream::ReadUnicodeString(int ACount, std::string& AText) {
  AText.clear();
  uint8_t flag = 0;
  if (Read(&flag, 1) < 1) return 0;
  if (ACount <= 0) return 1;
  std::string bytes(std::size_t(ACount) * (flag == 1 ? 2 : 1), '\0');
  int got = Read(bytes.data(), int(bytes.size()));
  bytes.resize(std::size_t(got));
  AText = flag == 1 ? Utf16LEBytesToUtf8(bytes) : Latin1ToUtf8(bytes);
  return got + 1;
}

// ---------------------------------------------------------------------------
// Writing

void TXLSStream::RawWrite(const void* ABuffer, std::size_t ACount) {
  // Read and closed modes raise EWriteError; plain and memory output overwrite or extend FBuf at
  // FPos.
  if (FMode == TMode::WriteStorage) {
    StorageWrite(ABuffer, ACount);
    return;
  }
  if (FMode != TMode::WritePlain && FMode != TMode::WriteMemory) throw EWriteError("Stream write error");
  if (ACount == 0) return;
  std::size_t at = std::size_t(FPos);
  // Writing past the end grows FBuf, and resize fills any gap with zero bytes.
  if (at + ACount > FBuf.size()) FBuf.resize(at + ACount);
  std::memcpy(FBuf.data() + at, ABuffer, ACount);
  FPos += int64_t(ACount);
}

// Bytes at the position: what lies within the bytes written rewrites them, the
// rest is appended (after zero bytes when the position is past the end).
void TXLSStream::StorageWrite(const void* ABuffer, std::size_t ACount) {
  const auto* p = static_cast<const char*>(ABuffer);
  // FPos is advanced first and the old position derived back from it.
  FPos += int64_t(ACount);
  uint64_t at = uint64_t(FPos) - ACount;
  const uint64_t size = FStorage->Size();
  if (at == size) {
    FStorage->Write(p, ACount);
    return;
  }
  // Example: 100 bytes written, at 96, 10 bytes: 4 overwrite 96..99 through WriteAt and the other
  // 6 are appended.
  if (at < size) {
    const std::size_t n = std::size_t(std::min<uint64_t>(ACount, size - at));
    FStorage->WriteAt(at, p, n);
    p += n;
    ACount -= n;
  } else {
    const std::string zeros(std::size_t(at - size), '\0');
    FStorage->Write(zeros.data(), zeros.size());
  }
  if (ACount > 0) FStorage->Write(p, ACount);
}

// Writes at AAt and restores FPos; in compound mode StorageWrite overwrites in place when AAt lies
// within the bytes written.
void TXLSStream::PutWordAt(int64_t AAt, uint16_t AValue) {
  int64_t keep = FPos;
  FPos = AAt;
  WriteWord(AValue);
  FPos = keep;
}

void TXLSStream::WriteHeader(uint16_t AId, uint16_t ALength) {
  WriteWord(AId);
  WriteWord(ALength);
}

void TXLSStream::WriteWordRecord(uint16_t AId, uint16_t AValue) {
  WriteHeader(AId, 2);
  WriteWord(AValue);
}

int TXLSStream::Write(const void* ABuffer, int ACount) {
  if (ACount <= 0) return 0;
  // Only Write obeys bounded mode; WriteRaw, WriteWord and the other helpers bypass it, which is
  // how WriteBounded adds CONTINUE headers without counting them.
  if (FMaxBounded >= 0)
    WriteBounded(ABuffer, ACount);
  else
    RawWrite(ABuffer, std::size_t(ACount));
  return ACount;
}

void TXLSStream::WriteRaw(const void* ABuffer, int ACount) {
  if (ACount > 0) RawWrite(ABuffer, std::size_t(ACount));
}

void TXLSStream::WriteByte(uint8_t AValue) { RawWrite(&AValue, 1); }

// Low byte first, as BIFF stores every number.
void TXLSStream::WriteWord(uint16_t AValue) {
  uint8_t b[2] = {uint8_t(AValue & 0xFF), uint8_t(AValue >> 8)};
  RawWrite(b, 2);
}

void TXLSStream::WriteDWord(uint32_t AValue) {
  // Low word first.
  WriteWord(uint16_t(AValue & 0xFFFF));
  WriteWord(uint16_t(AValue >> 16));
}

// Data above MAXRECSZ_97 is split into a first record under AId and CONTINUE records of at most
// 8224 bytes each: 20000 bytes become 8224, 8224 and 3552.
void TXLSStream::WriteRecord(uint16_t AId, const void* AData, int ALength) {
  const auto* p = static_cast<const uint8_t*>(AData);
  WriteWord(AId);
  if (ALength <= MAXRECSZ_97) {
    // A negative length writes length 0 and no data.
    WriteWord(uint16_t(std::max(ALength, 0)));
    WriteRaw(p, ALength);
    return;
  }
  WriteWord(uint16_t(MAXRECSZ_97));
  WriteRaw(p, MAXRECSZ_97);
  int done = MAXRECSZ_97;
  while (done < ALength) {
    int n = std::min(ALength - done, MAXRECSZ_97);
    WriteHeader(BIFFRECID_CONTINUE, uint16_t(n));
    WriteRaw(p + done, n);
    done += n;
  }
}

// FPos must stand at the header of the record whose data follows, because its length word at
// offset 2 is patched later.
void TXLSStream::BeginBoundedWrite(int AMaximum) {
  FMaxBounded = AMaximum;
  FBoundedCount = 0;
  FBoundedHeaderPos = FPos;
}

// Each time the data would overflow the current piece, the piece's length becomes the maximum, the
// piece is filled and a CONTINUE header of length 0 starts the next. Example: maximum 100, 90
// counted, 30 more: 10 fill the piece, then 20 go into the new one, leaving FBoundedCount 20.
void TXLSStream::WriteBounded(const void* ABuffer, int ACount) {
  const auto* p = static_cast<const uint8_t*>(ABuffer);
  while (ACount > 0 && FBoundedCount + ACount > FMaxBounded) {
    PutWordAt(FBoundedHeaderPos + 2, uint16_t(FMaxBounded));
    // Writing resumes at the end after the header patch.
    FPos = Size();
    int fit = FMaxBounded - FBoundedCount;
    if (fit > 0) RawWrite(p, std::size_t(fit));
    p += std::max(fit, 0);
    ACount -= std::max(fit, 0);
    FBoundedHeaderPos = FPos;
    WriteHeader(BIFFRECID_CONTINUE, 0);
    FBoundedCount = 0;
    if (FMaxBounded <= 0) return;  // nothing would ever fit
  }
  if (ACount > 0) {
    RawWrite(p, std::size_t(ACount));
    FBoundedCount += ACount;
  }
}

// A last piece with count 0 keeps the length already in its header, which is 0 for a CONTINUE
// header that WriteBounded opened.
void TXLSStream::EndBoundedWrite() {
  if (FBoundedCount > 0) {
    PutWordAt(FBoundedHeaderPos + 2, uint16_t(FBoundedCount));
    FPos = Size();
  }
  FMaxBounded = -1;
}

// The count is in UTF-16 units; an empty text writes only the count, when asked for, with no flag
// byte, and flag and characters go through Write so they obey bounded mode.
void TXLSStream::WriteUnicodeString(const std::string& AText, bool AWithLength) {
  std::string wide = Utf8ToUtf16LEBytes(AText);
  if (AWithLength) WriteWord(uint16_t(wide.size() / 2));
  if (wide.empty()) return;
  const uint8_t flag = 1;
  Write(&flag, 1);
  Write(wide.data(), int(wide.size()));
}

void TXLSStream::WriteEncodedStrWord(const std::string& AEncoded) {
  if (AEncoded.empty()) {
    WriteWord(0);
    return;
  }
  // The count excludes the flag byte and is in units for flag 1: a 7-byte string with flag 1 gives
  // 3, with flag 0 gives 6.
  std::size_t count = AEncoded[0] == 1 ? (AEncoded.size() - 1) / 2 : AEncoded.size() - 1;
  WriteWord(uint16_t(count));
  Write(AEncoded.data(), int(AEncoded.size()));
}

void TXLSStream::WriteEncodedStrByte(const std::string& AEncoded) {
  if (AEncoded.empty()) {
    WriteByte(0);
    return;
  }
  std::size_t count = AEncoded[0] == 1 ? (AEncoded.size() - 1) / 2 : AEncoded.size() - 1;
  WriteByte(uint8_t(count));
  Write(AEncoded.data(), int(AEncoded.size()));
}

void TXLSStream::WriteEscherHeader(int AVersion, int AInstance, int AType, uint32_t ALength) {
  // Version fills the low 4 bits and the instance the bits above: version 15 with instance 2 gives
  // 47.
  WriteWord(uint16_t(AVersion + AInstance * 16));
  WriteWord(uint16_t(AType));
  WriteDWord(ALength);
}

void TXLSStream::WriteRect(const TXLSRect& ARect) {
  if (FVersion > xvExcel97) throw Exception("Unhandled Excel version");
  WriteWord(ARect.Left);
  WriteWord(ARect.Top);
  WriteWord(ARect.Right);
  WriteWord(ARect.Bottom);
}

// Negative targets become 0; while reading, the target is capped at the end of FBuf, but while
// writing it may pass the end and the next write pads the gap with zeros.
int64_t TXLSStream::Seek(int64_t AOffset, TSeekOrigin AOrigin) {
  int64_t base = AOrigin == soBeginning ? 0 : AOrigin == soCurrent ? FPos : Size();
  int64_t to = base + AOffset;
  if (to < 0) to = 0;
  if (FMode == TMode::Read && to > int64_t(FBuf.size())) to = int64_t(FBuf.size());
  FPos = to;
  return FPos;
}
