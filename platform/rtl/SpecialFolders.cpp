#include "platform/rtl/SpecialFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string FromEnvOrHome(const char* var, const char* underHome) {
  std::string v = Env(var);
  if (!v.empty() && v[0] == '/') return ExcludeTrailingPathDelimiter(v);
  std::string home = GetHomeFolder();
  if (home.empty()) return "";
  return ExcludeTrailingPathDelimiter(home) + "/" + underHome;
}
}  // namespace

std::string GetHomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return ExcludeTrailingPathDelimiter(home);
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
    return ExcludeTrailingPathDelimiter(found->pw_dir);
  return "";
}

std::string GetAppDataPath() { return FromEnvOrHome("XDG_DATA_HOME", ".local/share"); }
std::string GetConfigPath() { return FromEnvOrHome("XDG_CONFIG_HOME", ".config"); }
std::string GetCachePath() { return FromEnvOrHome("XDG_CACHE_HOME", ".cache"); }

std::string GetDocumentsPath() {
  std::string v = Env("XDG_DOCUMENTS_DIR");
  if (!v.empty() && v[0] == '/') return ExcludeTrailingPathDelimiter(v);
  std::string home = GetHomeFolder();
  if (home.empty()) return "";
  std::ifstream in(GetConfigPath() + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (!StartsStr("XDG_DOCUMENTS_DIR=", t)) continue;
    std::string value = AnsiDequotedStr(t.substr(18), '"');
    value = ReplaceAll(value, "$HOME", home);
    if (!value.empty() && value[0] == '/' && ExcludeTrailingPathDelimiter(value) != home)
      return ExcludeTrailingPathDelimiter(value);
  }
  return home + "/Documents";
}

std::string ForceDocumentsPath() {
  const std::string documents = GetDocumentsPath();
  if (documents.empty() || DirectoryExists(documents) || ForceDirectories(documents)) return documents;
  return GetHomeFolder();
}

std::string GetTempPath() {
  std::string v = Env("TMPDIR");
  return v.empty() ? "/tmp" : ExcludeTrailingPathDelimiter(v);
}
