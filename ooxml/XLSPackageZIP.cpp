/*
 * Adapts a TXLSZipArchive to the archive interface the package container uses, and supplies the
 * read streams over its entries. Full names passed to the write calls are split into folder and
 * file name, then joined again, so a stray slash at the join is dropped before the archive sees
 * the name. A lookup by a name the archive lacks raises, with a different message when the archive
 * was loaded without its zip directory. Each entry read stream opens its entry when it is created
 * and closes it when it is freed.
 */
#include "ooxml/XLSPackageZIP.h"

// ---- TXLSZipArchiveIntfXLS -----------------------------------------------------

TXLSZipArchiveIntfXLS::TXLSZipArchiveIntfXLS() : FArchive(std::make_unique<TXLSZipArchive>()) {}

TXLSZipArchiveIntfXLS::~TXLSZipArchiveIntfXLS() = default;

int TXLSZipArchiveIntfXLS::GetCount() { return FArchive->Count(); }

void TXLSZipArchiveIntfXLS::OpenRead(TStream& stream) { FArchive->LoadFromStream(stream); }

int TXLSZipArchiveIntfXLS::IndexOf(std::string_view name) { return FArchive->IndexOf(name); }

namespace {

// The message depends on whether the archive was loaded without its directory, since there an
// absent name may mean the file was cut short rather than that the part is missing.
[[noreturn]] void NotFound(const TXLSZipArchive& AArchive, std::string_view AName) {
  if (AArchive.WithoutDirectory())
    throw Exception("The file is damaged or cut short (its zip directory is missing): the part \"" +
                    std::string(AName) + "\" is not in it");
  throw Exception("Can not find file " + std::string(AName) + " in ZIP");
}

}  // namespace

std::unique_ptr<TStream> TXLSZipArchiveIntfXLS::OpenFile(std::string_view name) {
  const int index = FArchive->IndexOf(name);
  if (index < 0) NotFound(*FArchive, name);
  // The stream keeps a reference to the archive's entry, so it must not outlive the archive.
  return std::make_unique<TXLSOwnerStream>(name, *FArchive->GetItems(index));
}

void TXLSZipArchiveIntfXLS::SplitName(std::string_view fullName, std::string& folder, std::string& fileName) {
  const std::size_t slash = fullName.rfind('/');
  // A slash at position 0 gives no folder: "/a" becomes folder "" and file "/a"; JoinName later
  // strips that slash, so "/a" is stored as "a".
  if (slash == std::string_view::npos || slash == 0) {
    folder.clear();
    fileName.assign(fullName);
    return;
  }
  folder.assign(fullName.substr(0, slash));
  fileName.assign(fullName.substr(slash + 1));
}

std::string TXLSZipArchiveIntfXLS::JoinName(std::string_view folder, std::string_view fileName) {
  // Only one slash is trimmed from each side: folder "x/" and file "/y" give "x/y".
  if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  if (!fileName.empty() && fileName.front() == '/') fileName.remove_prefix(1);
  if (folder.empty()) return std::string(fileName);
  std::string s(folder);
  s += '/';
  s.append(fileName);
  return s;
}

TStream* TXLSZipArchiveIntfXLS::CreateFile(std::string_view fullName) {
  std::string folder, fileName;
  SplitName(fullName, folder, fileName);
  return CreateFileInFolder(folder, fileName);
}

TStream* TXLSZipArchiveIntfXLS::CreateFileInFolder(std::string_view folder, std::string_view fileName) {
  return FArchive->CreateFile(JoinName(folder, fileName));
}

void TXLSZipArchiveIntfXLS::CloseFile(TStream* stream) {
  // Any stream that is not a TCompressionStream is refused before the archive is asked to close
  // it.
  if (!dynamic_cast<TCompressionStream*>(stream)) throw Exception("Stream is not TCompressionStream");
  FArchive->CloseFile(stream);
}

void TXLSZipArchiveIntfXLS::AddFile(std::string_view fullName, TStream& stream) {
  std::string folder, fileName;
  SplitName(fullName, folder, fileName);
  AddFileInFolder(folder, fileName, stream);
}

void TXLSZipArchiveIntfXLS::AddFileInFolder(std::string_view folder, std::string_view fileName, TStream& stream) {
  // Rewinds first, so the whole stream is stored wherever the caller left its position.
  stream.SetPosition(0);
  FArchive->AddFile(JoinName(folder, fileName), stream);
}

TXLSZipArchive* TXLSZipArchiveIntfXLS::OpenWrite(TStream& stream) {
  FArchive->OpenWrite(stream);
  return FArchive.get();
}

void TXLSZipArchiveIntfXLS::Close() { FArchive->Close(); }

std::shared_ptr<TXLSZipRawEntry> TXLSZipArchiveIntfXLS::ReadRaw(std::string_view name) {
  const int index = FArchive->IndexOf(name);
  if (index < 0) NotFound(*FArchive, name);
  return FArchive->GetItems(index)->ReadRaw();
}

void TXLSZipArchiveIntfXLS::AddRawFile(std::string_view fullName, const TXLSZipRawEntry& raw) {
  std::string folder, fileName;
  SplitName(fullName, folder, fileName);
  FArchive->AddRawFile(JoinName(folder, fileName), raw);
}

// ---- TXLSOwnerStream -----------------------------------------------------------

std::int64_t TXLSReadThroughStream::Write(const void*, std::int64_t) { throw EStreamError("Stream write error"); }

std::int64_t TXLSReadThroughStream::Seek(std::int64_t AOffset, TSeekOrigin AOrigin) {
  // Only a zero seek from the current position is answered, giving the position counted so far;
  // any other seek raises.
  if (AOffset == 0 && AOrigin == soCurrent) return FPosition;
  throw EStreamError("Stream seek error");
}

void TXLSReadThroughStream::SetSize(std::int64_t) { throw EStreamError("Stream write error"); }

TXLSOwnerStream::TXLSOwnerStream(std::string_view name, TXLSZipFile& entry) : FName(name), FEntry(entry) {
  FEntry.OpenStream();
}

TXLSOwnerStream::~TXLSOwnerStream() { FEntry.CloseStream(); }

const TXLSOwnerStream* TXLSOwnerStream::PartOf(const TStream* AStream) {
  // Follows Source() through any depth of read-through wrappers until it reaches an entry stream;
  // any other kind of stream ends the walk with null.
  while (AStream != nullptr) {
    if (const auto* entry = dynamic_cast<const TXLSOwnerStream*>(AStream)) return entry;
    const auto* through = dynamic_cast<const TXLSReadThroughStream*>(AStream);
    AStream = through ? &through->Source() : nullptr;
  }
  return nullptr;
}

std::int64_t TXLSOwnerStream::Read(void* buffer, std::int64_t count) { return FEntry.Read(buffer, count); }

std::int64_t TXLSOwnerStream::Write(const void*, std::int64_t) { throw Exception("Not implemented, write"); }

std::int64_t TXLSOwnerStream::Seek(std::int64_t offset, TSeekOrigin origin) { return FEntry.Seek(offset, origin); }

// The size reported is the entry's uncompressed size, not its stored compressed size.
std::int64_t TXLSOwnerStream::GetSize() { return FEntry.UncompressedSize(); }

void TXLSOwnerStream::SetSize(std::int64_t) { throw Exception("Not implemented, write"); }
