#include "database/UBlobUnloadOptions.h"

#include <sys/stat.h>

#include <cerrno>

#include <cstdint>

#include "foundation/UMyIniFile.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

namespace {

std::string Digits8(long long n) {
  std::string digits = std::to_string(n);
  return digits.size() < 8 ? std::string(8 - digits.size(), '0') + digits : digits;
}

std::string RootFolder(const std::string& root) {
  std::string r = root;
  for (char& c : r)
    if (c == '\\') c = '/';
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

void MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
    throw EInOutError("Can not create folder \"" + path + "\"", errno);
}

}  // namespace

std::string SafeLobFileNamePart(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) out += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
  for (size_t p = out.find(".."); p != std::string::npos; p = out.find("..", p)) out.replace(p, 2, "__");
  return out;
}

void TBlobUnloadOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TLobConvertOptions::SaveToFile(fileName, section);
  TIniFile ini(fileName);
  ini.WriteBool(section, "ToSeparateFile", ToSeparateFile);
  ini.WriteString(section, "FolderRoot", FolderRoot);
  ini.WriteInteger(section, "FolderFileCount", FolderFileCount);
}

void TBlobUnloadOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TLobConvertOptions::LoadFromFile(fileName, section);
  TMyIniFile ini(ExpandFileName(fileName));
  ToSeparateFile = ini.ReadBool(section, "ToSeparateFile", false);
  FolderRoot = ini.ReadString(section, "FolderRoot", "");
  // 0 stands for 1000, as the option page shows it.
  FolderFileCount = ReadIntegerInRange(ini, section, "FolderFileCount", 1000, 0, INT32_MAX);
}

bool TBlobUnloadOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TBlobUnloadOptions>(other);
  return ToSeparateFile == o.ToSeparateFile && FolderRoot == o.FolderRoot && FolderFileCount == o.FolderFileCount &&
         TLobConvertOptions::SameAs(other);
}

void TBlobUnloadOptions::Assign(TLobConvertOptions* other) {
  TLobConvertOptions::Assign(other);
  if (auto* o = dynamic_cast<TBlobUnloadOptions*>(other)) {
    ToSeparateFile = o->ToSeparateFile;
    FolderRoot = o->FolderRoot;
    FolderFileCount = o->FolderFileCount;
  }
}

std::string TBlobUnloadOptions::GetLobFilePath(int rowIndex) const {
  const int perFolder = FolderFileCount >= 1 ? FolderFileCount : 1000;
  return RootFolder(FolderRoot) + "/" + Digits8(rowIndex / perFolder) + "/" + Digits8(rowIndex);
}

void TBlobUnloadOptions::EnsureLobFolder(int rowIndex) const {
  const int perFolder = FolderFileCount >= 1 ? FolderFileCount : 1000;
  const std::string root = RootFolder(FolderRoot);
  MakeFolder(root);
  MakeFolder(root + "/" + Digits8(rowIndex / perFolder));
}
