#include "foundation/UTaskSession.h"

#include "foundation/UMruList.h"
#include "foundation/USecretMask.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

namespace {

const char kProductKey[] = "Software\\Quorvell\\Kestrix\\";

// Copies the file to the name + ".bak", replacing an older copy; the copy keeps
// the file's permissions (a session file may hold a saved password).
void BackUp(const std::string& fileName) {
  struct stat st {};
  if (stat(fileName.c_str(), &st) != 0) return;
  WriteFileAtomic(fileName + ".bak", ReadFileBytes(fileName), st.st_mode & 0777, true);
}

// The lines of a session file's text as an INI reader takes them: keys of a
// section (the first of a name; sections and keys in any letter case) and
// the other lines (comments, a key repeated), blank lines left out.
struct TIniText {
  struct TKey {
    std::string Section, Key, Value;
  };
  struct TLine {
    std::string Section, Text;
  };
  std::vector<TKey> Keys;
  std::map<std::string, size_t> KeyIndex;  // upper-cased "section]key" -> Keys
  std::vector<TLine> Lines;
};

std::string KeyId(const std::string& section, const std::string& key) { return UpperCase(section + "]" + key); }

TIniText ParseIniText(const std::string& bytes) {
  TIniText ini;
  const std::string text = DecodeTextBytes(bytes);
  std::string section;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(std::string_view(text).substr(pos, end - pos));
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (line.empty()) continue;
    if (line[0] == '[' && line.find(']') != std::string::npos) {
      section = Trim(line.substr(1, line.find(']') - 1));
      continue;
    }
    const size_t eq = line.find('=');
    if (line[0] != ';' && line[0] != '#' && eq != std::string::npos) {
      const std::string key = Trim(line.substr(0, eq));
      if (ini.KeyIndex.emplace(KeyId(section, key), ini.Keys.size()).second) {
        ini.Keys.push_back({section, key, Trim(line.substr(eq + 1))});
        continue;
      }
    }
    ini.Lines.push_back({section, line});
  }
  return ini;
}

// A value or line as a question shows it: long ones cut.
std::string Shown(const std::string& text) {
  constexpr size_t kLongest = 60;
  if (Utf8CharCount(text) <= kLongest) return text;
  std::string cut;
  size_t pos = 0;
  for (size_t n = 0; n < kLongest && pos < text.size(); ++n) AppendUtf8(cut, NextCodePoint(text, pos));
  return cut + "...";
}

// A key's value as a question shows it: a password's masked, long ones cut.
std::string ShownValue(const std::string& key, const std::string& value) {
  return Shown(MaskSecrets(key + "=" + value).substr(key.size() + 1));
}

std::string InSection(const std::string& section, const std::string& text) {
  return section.empty() ? text : "[" + section + "] " + text;
}

// What tells the text after from the text before, key by key and line by line.
std::vector<std::string> DescribeChanges(const std::string& before, const std::string& after) {
  const TIniText was = ParseIniText(before), now = ParseIniText(after);
  std::vector<std::string> changes;
  for (const auto& key : now.Keys) {
    const auto old = was.KeyIndex.find(KeyId(key.Section, key.Key));
    const std::string shown = InSection(key.Section, key.Key + "=" + ShownValue(key.Key, key.Value));
    if (old == was.KeyIndex.end())
      changes.push_back(shown + " (new)");
    else if (was.Keys[old->second].Value != key.Value)
      changes.push_back(shown + " (was " + ShownValue(key.Key, was.Keys[old->second].Value) + ")");
  }
  std::map<std::string, int> oldLines;
  for (const auto& line : was.Lines) ++oldLines[line.Section + "]" + line.Text];
  for (const auto& line : now.Lines)
    if (--oldLines[line.Section + "]" + line.Text] < 0)
      changes.push_back(InSection(line.Section, Shown(MaskSecrets(line.Text))) + " (a new line)");
  for (const auto& key : was.Keys)
    if (!now.KeyIndex.count(KeyId(key.Section, key.Key)))
      changes.push_back(InSection(key.Section, key.Key + "=" + ShownValue(key.Key, key.Value)) + " (taken out)");
  for (const auto& line : was.Lines)
    if (oldLines[line.Section + "]" + line.Text]-- > 0)
      changes.push_back(InSection(line.Section, Shown(MaskSecrets(line.Text))) + " (taken out)");
  if (changes.empty())
    changes.push_back("the same keys and lines in other bytes (line ends, blanks, letter case or encoding)");
  return changes;
}

}  // namespace

TTaskSession::TTaskSession() : FMruList(std::make_unique<TMruList>()) {}

TTaskSession::~TTaskSession() = default;

void TTaskSession::SaveAs(const std::string& fileName) {
  FFileName = fileName;
  if (FileExists(fileName) && !KeepsBackupOf(fileName)) {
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

bool TTaskSession::ReadRegularFile(const std::string& fileName, std::string& bytes) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bytes.clear();
  char buffer[65536];
  while (read) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      read = n == 0;
      break;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return read;
}

std::vector<std::string> TTaskSession::ChangedOnDisk(const std::string& fileName) {
  if (!FFileBytesKnown || !FileExists(fileName) || !IsOwnFile(fileName)) return {};
  std::string now;
  if (!ReadRegularFile(fileName, now)) return {"it can no longer be read"};
  if (now == FFileBytes) return {};
  if (!IsSessionFile(fileName)) return {"it holds no session of this kind now"};
  std::vector<std::string> changes = DescribeChanges(FFileBytes, now);
  constexpr size_t kShown = 10;
  if (changes.size() > kShown + 1) {
    const size_t more = changes.size() - kShown;
    changes.resize(kShown);
    changes.push_back("and " + std::to_string(more) + " more changes");
  }
  return changes;
}

bool TTaskSession::KeepsBackupOf(const std::string& fileName) const {
  struct stat st {};
  if (FKeptBackups.empty() || ::lstat((fileName + ".bak").c_str(), &st) != 0) return false;
  for (const auto& [dev, ino] : FKeptBackups)
    if (st.st_dev == dev && st.st_ino == ino) return true;
  return false;
}

void TTaskSession::KeepBackupOf(const std::string& fileName) {
  struct stat st {};
  if (::lstat((fileName + ".bak").c_str(), &st) == 0 && !KeepsBackupOf(fileName))
    FKeptBackups.emplace_back(st.st_dev, st.st_ino);
}

void TTaskSession::TakeFileBytes(std::string bytes, bool written) {
  FFileBytes = std::move(bytes);
  FFileBytesKnown = true;
  FFileBytesWritten = written;
}

bool TTaskSession::HoldsItsOwnSave(const std::string& fileName) {
  if (!FFileBytesKnown || !FFileBytesWritten || !IsOwnFile(fileName)) return false;
  std::string now;
  return ReadRegularFile(fileName, now) && now == FFileBytes;
}

bool TTaskSession::BacksUpAt(const std::string& fileName) {
  struct stat st {};
  return ::lstat(fileName.c_str(), &st) == 0 && !KeepsBackupOf(fileName);
}

bool TTaskSession::ReplacesOthersBackup(const std::string& fileName) {
  struct stat st {};
  return ::lstat((fileName + ".bak").c_str(), &st) == 0 && !MadeBackupOf(fileName) && BacksUpAt(fileName);
}

bool TTaskSession::MadeBackupOf(const std::string& fileName) const {
  struct stat st {};
  if (::lstat((fileName + ".bak").c_str(), &st) != 0) return false;
  for (const auto& [dev, ino] : FMadeBackups)
    if (st.st_dev == dev && st.st_ino == ino) return true;
  return false;
}

void TTaskSession::NoteBackupMade(const std::string& fileName) {
  struct stat st {};
  if (::lstat((fileName + ".bak").c_str(), &st) == 0 && !MadeBackupOf(fileName))
    FMadeBackups.emplace_back(st.st_dev, st.st_ino);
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
