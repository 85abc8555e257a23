#include "foundation/UTaskSession.h"

#include "foundation/UMruList.h"
#include "platform/rtl/SysUtils.h"

#include <sys/stat.h>

namespace {

const char kProductKey[] = "Software\\Quorvell\\Kestrix\\";

// Copies the file to the name + ".bak", replacing an older copy; the copy keeps
// the file's permissions (a session file may hold a saved password).
void BackUp(const std::string& fileName) {
  struct stat st {};
  if (stat(fileName.c_str(), &st) != 0) return;
  WriteFileAtomic(fileName + ".bak", ReadFileBytes(fileName), st.st_mode & 0777, true);
}

}  // namespace

TTaskSession::TTaskSession() : FMruList(std::make_unique<TMruList>()) {}

TTaskSession::~TTaskSession() = default;

void TTaskSession::SaveAs(const std::string& fileName) {
  FFileName = fileName;
  if (FileExists(fileName)) {
    try {
      BackUp(fileName);
    } catch (const Exception&) {
      // a failed copy does not stop the save
    }
  }
  FMruList->AddFile(fileName);
}

bool TTaskSession::IsOwnFile(const std::string& fileName) const {
  if (FFileName.empty()) return false;
  struct stat own {};
  struct stat other {};
  if (stat(FFileName.c_str(), &own) != 0 || stat(fileName.c_str(), &other) != 0) return false;
  return own.st_dev == other.st_dev && own.st_ino == other.st_ino;
}

void TTaskSession::Open(const std::string& fileName) {
  FFileName = fileName;
  FMruList->AddFile(fileName);
}

void TTaskSession::SetFileSetting(const TSessionFileSetting& setting) {
  FMruList->SetSubKey(kProductKey + setting.RegistryKey);
  FFilter = setting.Filter;
  FDefaultExt = setting.DefaultExt;
  FSectionName = setting.SectionName;
}

bool TTaskSession::IsModified() {
  if (FFileName.empty()) return true;
  std::unique_ptr<TTaskSession> saved(CreateNew());
  try {
    saved->Open(FFileName);
  } catch (const Exception&) {
    return true;  // a file that can no longer be read does not hold this session
  }
  return !saved->SameAs(this);
}

std::string TTaskSession::GetCaption() { return FFileName.empty() ? GetDescription() : FFileName; }
