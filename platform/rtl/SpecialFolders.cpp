/*
 * Finds the per-user folders from environment variables, with the home folder as the fallback, and
 * returns each without a trailing slash. It also checks whether a path leads only through the
 * running user's folders. GetDocumentsPath reads the user-dirs file only when OtherUsersFolderText
 * accepts the config folder and the file is the effective user's own. ForceDocumentsPath creates a
 * missing documents folder only under that same check.
 */
#include "platform/rtl/SpecialFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/rtl/FolderWalk.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A variable counts only when it holds an absolute path, and an empty or relative one falls back
// to home. For example, with XDG_CONFIG_HOME unset and HOME "/home/u/", the result is
// "/home/u/.config". The result is empty when no home is found.
std::string FromEnvOrHome(const char* var, const char* underHome) {
  std::string v = Env(var);
  if (!v.empty() && v[0] == '/') return ExcludeTrailingPathDelimiter(v);
  std::string home = GetHomeFolder();
  if (home.empty()) return "";
  return ExcludeTrailingPathDelimiter(home) + "/" + underHome;
}

// The home folder the password database gives the user.
std::string PasswdHome(uid_t uid) {
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  // getpwuid_r can succeed with found still null when no entry exists, so both are checked. An
  // entry that does not fit the buffer makes the call fail, which gives empty.
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
    return ExcludeTrailingPathDelimiter(found->pw_dir);
  return "";
}

}  // namespace

std::string GetHomeFolder() {
  std::string home = Env("HOME");
  // HOME wins whenever it is set; only without it is the real user's password entry asked, unlike
  // GetOwnHomeFolder, which uses the effective user.
  if (!home.empty()) return ExcludeTrailingPathDelimiter(home);
  return PasswdHome(getuid());
}

std::string GetOwnHomeFolder() { return PasswdHome(geteuid()); }

std::string GetAppDataPath() { return FromEnvOrHome("XDG_DATA_HOME", ".local/share"); }
std::string GetConfigPath() { return FromEnvOrHome("XDG_CONFIG_HOME", ".config"); }
std::string GetCachePath() { return FromEnvOrHome("XDG_CACHE_HOME", ".cache"); }

std::string GetDocumentsPath() {
  std::string v = Env("XDG_DOCUMENTS_DIR");
  if (!v.empty() && v[0] == '/') return ExcludeTrailingPathDelimiter(v);
  std::string home = GetHomeFolder();
  if (home.empty()) return "";
  // Only the user's own file says where: another user's (their HOME, as
  // root's run may have it) never leads the program's files elsewhere.
  const std::string dirs = GetConfigPath() + "/user-dirs.dirs";
  struct stat st;
  // The file is read only when it is a regular file (lstat, so a link does not count) owned by the
  // effective user, inside a config folder that check accepts. Otherwise the stream opens an empty
  // name, fails, and the loop reads nothing.
  const bool own = OtherUsersFolderText(GetConfigPath()).empty() && ::lstat(dirs.c_str(), &st) == 0 &&
                   S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  std::ifstream in(own ? dirs : std::string());
  std::string line;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (!StartsStr("XDG_DOCUMENTS_DIR=", t)) continue;
    // Skips the 18-character prefix and drops the enclosing double quotes, so "\"$HOME/Docs\""
    // becomes home + "/Docs". A relative value, or one that is the home folder itself, is passed
    // over and the next line is tried.
    std::string value = AnsiDequotedStr(t.substr(18), '"');
    value = ReplaceAll(value, "$HOME", home);
    if (!value.empty() && value[0] == '/' && ExcludeTrailingPathDelimiter(value) != home)
      return ExcludeTrailingPathDelimiter(value);
  }
  return home + "/Documents";
}

std::string ForceDocumentsPath() {
  const std::string documents = GetDocumentsPath();
  // An empty result (no home) and an existing folder are returned as they are.
  if (documents.empty() || DirectoryExists(documents)) return documents;
  // Made only among the user's own folders (not in another user's home).
  if (OtherUsersFolderText(documents).empty() && ForceDirectories(documents)) return documents;
  return GetHomeFolder();
}

std::string GetTempPath() {
  std::string v = Env("TMPDIR");
  return v.empty() ? "/tmp" : ExcludeTrailingPathDelimiter(v);
}

std::string OtherUsersFolderText(const std::string& path) {
  const uid_t me = ::geteuid();
  const auto owned = [me](uid_t uid) { return uid == me || uid == 0; };
  const auto ofUser = [](uid_t uid) { return "another user (uid " + std::to_string(uid) + ")"; };
  // A relative path is resolved against the current folder, so "docs" in "/home/u" becomes
  // "/home/u/docs".
  const std::string whole = !path.empty() && path[0] == '/' ? path : GetCurrentDir() + "/" + path;
  // The names still to walk, the next one last; links put theirs in place.
  std::vector<std::string> pending;
  const auto push = [&pending](const std::string& text) { PushPathNames(text, pending); };
  push(whole);
  std::string current = "/";
  struct stat st;
  // The owner of the deepest folder reached, starting with the root's. When a name is missing, the
  // walk stops and this owner decides the result.
  uid_t deepest = 0;
  if (::lstat("/", &st) == 0) deepest = st.st_uid;
  int links = 0;
  while (!pending.empty()) {
    const std::string part = pending.back();
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      const std::size_t slash = current.rfind('/');
      // ".." moves to the parent of `current` by text alone; rfind on "/a" gives 0, so `current`
      // becomes "/".
      current = slash == 0 ? "/" : current.substr(0, slash);
      if (::lstat(current.c_str(), &st) == 0) deepest = st.st_uid;
      continue;
    }
    const std::string next = current == "/" ? "/" + part : current + "/" + part;
    if (::lstat(next.c_str(), &st) != 0) break;  // missing from here on: made in `current`
    if (S_ISLNK(st.st_mode)) {
      if (!owned(st.st_uid)) return LinkOfAnotherUserText(next, st.st_uid);
      char text[PATH_MAX];
      const ssize_t n = ::readlink(next.c_str(), text, sizeof text);
      // A failed or truncated read, or more than 40 links followed, ends the walk, and the folder
      // reached so far is judged.
      if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text || ++links > 40) break;
      const std::string target(text, static_cast<std::size_t>(n));
      // An absolute target restarts from the root; a relative one is walked from the folder
      // holding the link. In both cases its names are pushed to be taken next.
      if (target[0] == '/') current = "/";
      push(target);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) break;  // no folder on the way: making one tells
    if (!owned(st.st_uid))
      return "\"" + next + "\" belongs to " + ofUser(st.st_uid) +
             ": the program makes and writes its own files only in folders of the user running it.";
    current = next;
    deepest = st.st_uid;
  }
  // Root's folders pass on the way, but the last folder reached must be the effective user's
  // exactly. A walk ending in a root-owned "/var" therefore still gives a text.
  if (deepest != me)
    return "\"" + current + "\" belongs to " + ofUser(deepest) +
           ": the program makes and writes its own files only in folders of the user running it.";
  return {};
}
