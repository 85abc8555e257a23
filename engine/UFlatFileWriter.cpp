#include "engine/UFlatFileWriter.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <algorithm>
#include <memory>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/CompanionFiles.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

// ---------------------------------------------------------------------------
// The open target of a flat-file writer: a temporary file beside the target
// (TAtomicFile), written through one buffer and renamed over the target when
// committed. The target stays untouched until then; an uncommitted stream
// removes its temporary file when destroyed.
// ---------------------------------------------------------------------------

namespace {

constexpr size_t kBufferSize = 64 * 1024;

constexpr int kHeldByAnotherProgram = 32;

// "Cannot create file "<target>". <reason>" (or "Cannot write file ..."); a
// target held by another program ends with "(I/O error 32)".
[[noreturn]] void RaiseIOError(const char* action, const std::string& target, int code) {
  const std::string reason = code == kHeldByAnotherProgram ? "It is open in another program (I/O error 32)"
                                                           : SysErrorMessage(code);
  throw EInOutError(std::string("Cannot ") + action + " file \"" + target + "\". " + reason, code);
}

// Length of the run to skip for one undecodable character: a well-formed
// lead byte with its continuation bytes, else one byte.
size_t BadSequenceLength(const unsigned char* s, size_t n) {
  size_t len = 1;
  while (len < n && len < 4 && (s[len] & 0xC0) == 0x80) ++len;
  return (s[0] >= 0xC0) ? len : 1;
}

// Windows-1252 bytes of the characters above ASCII, indexed by code point;
// 0 where the code page has no byte. Every such character lies below U+2200.
// The table is taken from iconv once per process.
constexpr char32_t kAnsiTableSize = 0x2200;
struct TAnsiTable {
  bool Ok = false;
  unsigned char Byte[kAnsiTableSize] = {};
};

const TAnsiTable& AnsiTable() {
  static const TAnsiTable table = [] {
    TAnsiTable t;
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    if (cd == reinterpret_cast<iconv_t>(-1)) return t;
    for (int b = 0x80; b <= 0xFF; ++b) {
      char in[1] = {static_cast<char>(b)};
      char out[8];
      char* ip = in;
      char* op = out;
      size_t il = 1, ol = sizeof out;
      if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) continue;
      char32_t cp;
      size_t len = DecodeUtf8(reinterpret_cast<const unsigned char*>(out), static_cast<size_t>(op - out), cp);
      if (len != 0 && cp >= 0x80 && cp < kAnsiTableSize) t.Byte[cp] = static_cast<unsigned char>(b);
    }
    iconv_close(cd);
    t.Ok = true;
    return t;
  }();
  return table;
}

// The characters of UTF-8 text that a file of the encoding cannot hold: for
// Windows-1252 those without a byte in the code page, for UTF-16 bytes that
// are no UTF-8; UTF-8 files take every byte as it is.
size_t LostCharacters(TFlatFileWriter::TTextEncoding encoding, std::string_view text) {
  if (encoding == TFlatFileWriter::teUtf8) return 0;
  auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const bool ansi = encoding == TFlatFileWriter::teAnsi;
  const TAnsiTable* table = ansi ? &AnsiTable() : nullptr;
  size_t lost = 0;
  for (size_t i = 0; i < n;) {
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    size_t len = DecodeUtf8(s + i, n - i, cp);
    if (len == 0) {
      ++lost;
      len = BadSequenceLength(s + i, n - i);
    } else if (ansi && (cp >= kAnsiTableSize || table->Byte[cp] == 0)) {
      ++lost;
    }
    i += len;
  }
  return lost;
}

}  // namespace

TFlatFileWriter::TTextEncoding TFlatFileWriter::EncodingOf(const std::string& name) {
  if (name == "ANSI") return teAnsi;
  if (name.find("UTF-8") != std::string::npos) return teUtf8;
  if (name == "Unicode Big Endian") return teUtf16BE;
  return teUtf16LE;
}

std::string TFlatFileWriter::DeclaredEncoding(const std::string& encoding) {
  switch (EncodingOf(encoding)) {
    case teAnsi: return "windows-1252";
    case teUtf8: return "UTF-8";
    case teUtf16BE: return "UTF-16";
    case teUtf16LE:
      // "Unicode" writes a byte-order mark; other names write none.
      return encoding == "Unicode" ? "UTF-16" : "UTF-16LE";
  }
  return "UTF-8";
}

bool TFlatFileWriter::EncodingHolds(TTextEncoding encoding, char32_t cp) {
  if (encoding != teAnsi || cp < 0x80) return true;
  return cp < kAnsiTableSize && AnsiTable().Byte[cp] != 0;
}

class TFlatFileStream {
public:
  // The target is written in `folder`, its folder as the writer opened it.
  TFlatFileStream(const std::string& target, TFlatFileWriter::TTextEncoding encoding, bool privateFile,
                  std::shared_ptr<const TTargetFolder> folder, std::shared_ptr<TCompanionFiles> companions)
      : FTarget(target), FEncoding(encoding), FFolder(std::move(folder)), FCompanions(std::move(companions)) {
    FBuffer.reset(new char[kBufferSize]);
    // A folder that left its path since the check gets nothing of the run:
    // it fails before a row is read.
    FFolder->CheckAtItsPath(FTarget);
    CheckNotHeld();
    OpenTemporary(privateFile);
    if (FEncoding == TFlatFileWriter::teAnsi && !AnsiTable().Ok) {
      Abort();
      RaiseIOError("create", FTarget, EINVAL);  // no Windows-1252 converter on this system
    }
  }

  ~TFlatFileStream() { Abort(); }

  void WriteBytes(const char* data, size_t size) {
    CheckNotFailed();
    if (size > kBufferSize - FUsed) {
      Flush();
      if (size >= kBufferSize) {
        WriteAll(data, size);
        return;
      }
    }
    std::memcpy(FBuffer.get() + FUsed, data, size);
    FUsed += size;
  }

  // Room for `size` bytes of UTF-8 text at the end of the buffer, for a file
  // written as UTF-8 and text that fits the buffer; null otherwise.
  char* Room(size_t size) {
    if (FEncoding != TFlatFileWriter::teUtf8 || size > kBufferSize) return nullptr;
    CheckNotFailed();
    if (size > kBufferSize - FUsed) Flush();
    return FBuffer.get() + FUsed;
  }

  void Filled(size_t size) { FUsed += size; }

  // Answers the number of characters the encoding could not hold.
  size_t WriteText(std::string_view text) {
    switch (FEncoding) {
      case TFlatFileWriter::teUtf8: WriteBytes(text.data(), text.size()); return 0;
      case TFlatFileWriter::teAnsi: return WriteAnsi(text);
      case TFlatFileWriter::teUtf16LE: return WriteUtf16(text, false);
      case TFlatFileWriter::teUtf16BE: return WriteUtf16(text, true);
    }
    return 0;
  }

  // Makes the written text the target: what the target's name holds then
  // (also a file that appeared since the run began) becomes the ".bak" file
  // once the temporary file has taken the target's name (an older backup is
  // replaced only then). Failures of the backup, the data or the rename raise
  // an error naming the file and leave the previous target and backup.
  void Commit() {
    CheckNotFailed();
    Flush();
    struct stat mine {};
    if (::fstat(FFile->Handle(), &mine) != 0) RaiseIOError("write", FTarget, errno);
    try {
      FFile->Close();
    } catch (const EInOutError& e) {
      RaiseIOError("write", FTarget, e.ErrorCode);
    }
    // The target stays in place until the rename replaces it; what took a
    // regular file's place since the run began is not replaced. Both happen in
    // the folder the temporary file was made in, while it is where its path
    // leads.
    FFile->Folder().CheckAtItsPath(FTarget);
    CheckRegularTarget(FFile->Folder(), FTarget);
    // The files that go with the target take their names just before it, and
    // their earlier content again when it does not take its own.
    TStopSignalHold hold;
    if (FCompanions) FCompanions->Place(mine);
    try {
      FFile->CommitWithBackup();
    } catch (const EFolderMoved&) {
      if (FCompanions) FCompanions->Undo();
      throw;
    } catch (const EInOutError& e) {
      if (FCompanions) FCompanions->Undo();
      throw EInOutError(CommitFailureText(FTarget, e.ErrorCode), e.ErrorCode);
    }
    if (FCompanions) FCompanions->Confirm();
    FFile.reset();
    ReleaseLock();
  }

  // Raises when the target's name (in its folder) is taken by anything but a
  // regular file: a device, FIFO or socket is never replaced, and a symbolic
  // link is not taken for the file it points to (nor read through for the
  // backup).
  static void CheckRegularTarget(const TTargetFolder& folder, const std::string& target) {
    struct stat st;
    if (::fstatat(folder.Handle(), ExtractFileName(target).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISREG(st.st_mode))
      return;
    if (S_ISDIR(st.st_mode)) RaiseIOError("create", target, EISDIR);
    throw EInOutError("Cannot create file \"" + target + "\". " + NotRegularFileText(FileKindName(st.st_mode)),
                      ENOTSUP);
  }

  // Raises when another program holds the target (an office lock file beside
  // it, or a lock on the file) or a folder has its name, each looked for in
  // the target's folder as it was opened. Otherwise answers the target opened
  // (never through a link) and locked, so that a second writer of it fails as
  // well (-1 when there is no target yet).
  static int LockTarget(const TTargetFolder& folder, const std::string& target) {
    const int dir = folder.Handle();
    const std::string name = ExtractFileName(target);
    if (::faccessat(dir, (".~lock." + name + "#").c_str(), F_OK, 0) == 0)
      RaiseIOError("create", target, kHeldByAnotherProgram);
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) RaiseIOError("create", target, EISDIR);
    CheckRegularTarget(folder, target);
    int fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return -1;  // no target yet (or not readable): nothing to guard
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int code = errno;
      ::close(fd);
      if (code == EWOULDBLOCK) RaiseIOError("create", target, kHeldByAnotherProgram);
      return -1;
    }
    return fd;
  }

private:
  // The lock is held until the commit.
  void CheckNotHeld() { FLockFd = LockTarget(*FFolder, FTarget); }

  void OpenTemporary(bool privateFile) {
    try {
      // The folder the file is made in, backed up and committed in; what a
      // killed run into this target left there goes first.
      RemoveStaleTempFiles(*FFolder, FTarget);
      FFile = std::make_unique<TAtomicFile>(FTarget, privateFile ? 0600 : 0666, privateFile, FFolder);
    } catch (const EFolderMoved&) {
      ReleaseLock();
      throw;
    } catch (const EInOutError& e) {
      ReleaseLock();
      RaiseIOError("create", FTarget, e.ErrorCode);
    }
  }

  void Abort() {
    FFile.reset();
    ReleaseLock();
  }

  void ReleaseLock() {
    if (FLockFd >= 0) ::close(FLockFd);
    FLockFd = -1;
  }

  void Flush() {
    CheckNotFailed();
    if (FUsed == 0) return;
    size_t used = FUsed;
    FUsed = 0;
    WriteAll(FBuffer.get(), used);
  }

  // Once a write failed, the file misses the bytes of that write (and of the
  // buffer it carried), so every later write and the commit fail with the
  // same error: a file with a gap is never made the target.
  void CheckNotFailed() const {
    if (FFailedErrno != 0) RaiseIOError("write", FTarget, FFailedErrno);
  }

  void WriteAll(const char* data, size_t size) {
    try {
      FFile->Write(data, size);
    } catch (const EInOutError& e) {
      FFailedErrno = e.ErrorCode;
      RaiseIOError("write", FTarget, e.ErrorCode);
    }
  }

  void Reserve(size_t bytes) {
    if (kBufferSize - FUsed < bytes) Flush();
  }

  size_t WriteAnsi(std::string_view text) {
    const TAnsiTable& table = AnsiTable();
    auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    size_t i = 0;
    size_t lost = 0;
    while (i < n) {
      // Plain ASCII goes straight into the buffer.
      size_t ascii = i;
      while (ascii < n && s[ascii] < 0x80) ++ascii;
      if (ascii > i) {
        WriteBytes(text.data() + i, ascii - i);
        i = ascii;
        continue;
      }
      Reserve(1);
      char32_t cp;
      size_t len = DecodeUtf8(s + i, n - i, cp);
      unsigned char byte = 0;
      if (len == 0)
        len = BadSequenceLength(s + i, n - i);  // bytes that are no UTF-8
      else if (cp < kAnsiTableSize)
        byte = table.Byte[cp];
      // A character without a byte in the code page becomes "?".
      if (!byte) ++lost;
      FBuffer[FUsed++] = static_cast<char>(byte ? byte : '?');
      i += len;
    }
    return lost;
  }

  size_t WriteUtf16(std::string_view text, bool bigEndian) {
    auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    size_t i = 0;
    size_t lost = 0;
    auto put = [&](char16_t unit) {
      char* out = FBuffer.get() + FUsed;
      if (bigEndian) {
        out[0] = static_cast<char>(unit >> 8);
        out[1] = static_cast<char>(unit & 0xFF);
      } else {
        out[0] = static_cast<char>(unit & 0xFF);
        out[1] = static_cast<char>(unit >> 8);
      }
      FUsed += 2;
    };
    while (i < n) {
      Reserve(4);
      if (s[i] < 0x80) {
        put(s[i]);
        ++i;
        continue;
      }
      char32_t cp;
      size_t len = DecodeUtf8(s + i, n - i, cp);
      if (len == 0) {
        cp = 0xFFFD;
        len = BadSequenceLength(s + i, n - i);
        ++lost;
      }
      i += len;
      if (cp >= 0x10000) {
        cp -= 0x10000;
        put(static_cast<char16_t>(0xD800 + (cp >> 10)));
        put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
      } else {
        put(static_cast<char16_t>(cp));
      }
    }
    return lost;
  }

  std::string FTarget;
  TFlatFileWriter::TTextEncoding FEncoding;
  std::shared_ptr<const TTargetFolder> FFolder;
  std::shared_ptr<TCompanionFiles> FCompanions;
  std::unique_ptr<TAtomicFile> FFile;
  int FLockFd = -1;
  int FFailedErrno = 0;
  std::unique_ptr<char[]> FBuffer;
  size_t FUsed = 0;
};

// ---------------------------------------------------------------------------

const std::vector<std::string>& TFlatFileWriter::EncodingNames() {
  static const std::vector<std::string> names = {"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"};
  return names;
}

TFlatFileWriter::TFlatFileWriter() = default;

void TFlatFileWriter::CheckTarget() {
  if (!FEncoding.empty()) {
    const auto& names = EncodingNames();
    auto known = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, FEncoding); });
    if (known == names.end()) {
      std::string accepted;
      for (const auto& n : names) accepted += (accepted.empty() ? "\"" : ", \"") + n + "\"";
      throw Exception("Unknown encoding \"" + FEncoding + "\" in the key \"Encoding\": use one of " + accepted + ".");
    }
    FEncoding = *known;
  }
  TFileWriter::CheckTarget();
  // Where the folder is still to be made, there is nothing to hold yet.
  if (!TargetFolder()) return;
  const int fd = TFlatFileStream::LockTarget(*TargetFolder(), FFileName);
  if (fd >= 0) ::close(fd);
}
TFlatFileWriter::~TFlatFileWriter() = default;

void TFlatFileWriter::OpenFile() {
  FStream.reset();
  try {
    EnsureDirectory();
    FTextEncoding = FileTextEncoding();
    FStream = std::make_unique<TFlatFileStream>(FFileName, FTextEncoding, FPrivateFile, TargetFolder(),
                                                CompanionFiles());
  } catch (...) {
    ReleaseTargetFolder();
    throw;
  }
  WriteBOM();
}

void TFlatFileWriter::WriteBOM() {
  if (FEncoding == "UTF-8 + BOM")
    FStream->WriteBytes("\xEF\xBB\xBF", 3);
  else if (FEncoding == "Unicode")
    FStream->WriteBytes("\xFF\xFE", 2);
  else if (FEncoding == "Unicode Big Endian")
    FStream->WriteBytes("\xFE\xFF", 2);
}

void TFlatFileWriter::WriteText(std::string_view text) {
  if (!FStream) throw EInOutError("I/O error 103", 103);  // file not open
  FLostChars += static_cast<int64_t>(FStream->WriteText(text));
}

void TFlatFileWriter::CountValueLoss(int column, std::string_view text) {
  const size_t lost = LostCharacters(FTextEncoding, text);
  if (lost == 0 || column < 0) return;
  const auto at = static_cast<size_t>(column);
  if (FLostValues.size() <= at) FLostValues.resize(at + 1, 0);
  ++FLostValues[at];
  FLostValueChars += static_cast<int64_t>(lost);
}

void TFlatFileWriter::CountValueInvalid(int column, size_t count) {
  if (column < 0) {
    NoteOtherInvalid(count);
    return;
  }
  const auto at = static_cast<size_t>(column);
  if (FInvalidValues.size() <= at) FInvalidValues.resize(at + 1, 0);
  ++FInvalidValues[at];
}

std::vector<std::string> TFlatFileWriter::TakeTextLosses() {
  std::vector<std::string> lines;
  const std::string in = " in \"" + FFileName + "\".";
  const std::string encoding = "that the encoding \"" + FEncoding + "\" cannot hold";
  const std::string how = encoding + " (written as " + (FTextEncoding == teAnsi ? "\"?\"" : "U+FFFD") + ")" + in;
  const std::string format = "that " + FFormatName + " cannot hold (written as \"?\")" + in;
  auto columnLines = [&](const std::vector<int64_t>& counts, const std::string& what) {
    for (size_t i = 0; i < counts.size(); ++i) {
      const int64_t count = counts[i];
      if (count == 0) continue;
      const std::string column = static_cast<int>(i) < FFieldNames.Count() ? FFieldNames[static_cast<int>(i)]
                                                                           : "#" + std::to_string(i + 1);
      lines.push_back(std::to_string(count) + (count == 1 ? " value" : " values") + " of the column \"" + column +
                      "\" lost characters " + what);
    }
  };
  auto characters = [](int64_t count) { return std::to_string(count) + (count == 1 ? " character " : " characters "); };
  columnLines(FLostValues, how);
  columnLines(FInvalidValues, format);
  // Values of rows that were refused after they were counted never reached
  // the file, so only what the file lost beyond the values is other text.
  const int64_t other = FLostChars - FLostValueChars;
  if (other > 0) lines.push_back("Names or other text lost " + characters(other) + how);
  if (FInvalidOtherChars > 0) lines.push_back("Names or other text lost " + characters(FInvalidOtherChars) + format);
  if (FLostNameChars > 0)
    lines.push_back("Names lost " + characters(FLostNameChars) + encoding + " (written as \"_\")" + in);
  FLostValues.clear();
  FLostValueChars = 0;
  FLostChars = 0;
  FLostNameChars = 0;
  FInvalidValues.clear();
  FInvalidOtherChars = 0;
  return lines;
}

char* TFlatFileWriter::TextRoom(size_t size) {
  if (!FStream) throw EInOutError("I/O error 103", 103);  // file not open
  return FStream->Room(size);
}

void TFlatFileWriter::TextFilled(size_t size) { FStream->Filled(size); }

void TFlatFileWriter::CloseFile() {
  if (!FStream) return;
  // The stream is released whatever the commit does: on failure its
  // temporary file goes and the previous target stays.
  std::unique_ptr<TFlatFileStream> stream = std::move(FStream);
  struct TReleased {
    TFlatFileWriter& Writer;
    ~TReleased() {
      // Files that did not take effect with the target (its commit failed
      // before they took their names) go.
      Writer.DropCompanions();
      Writer.ReleaseTargetFolder();
    }
  } released{*this};
  stream->Commit();
}

void TFlatFileWriter::AfterWork() { CloseFile(); }

bool TFlatFileWriter::AbandonWork() {
  FStream.reset();
  DropCompanions();
  ReleaseTargetFolder();
  return true;
}
