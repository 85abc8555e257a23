/*
 * Walks a path one name at a time from an O_PATH folder descriptor, opening each name with
 * O_NOFOLLOW so that every symbolic link is stopped at and judged before it is followed. The names
 * still to walk sit on a stack; a followed link pushes its own names on top, and an absolute
 * target restarts the walk from the root. With making on, missing folders are made in the folder
 * already open, and each one is recorded as a TMadeFolder that holds a duplicate of its parent's
 * descriptor. The two-argument overload and FolderLinkRefusal wrap this walk for the current
 * folder.
 */
#include "platform/rtl/FolderWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

// Empty names from doubled, leading or trailing slashes are dropped. For example, "a//b/" gives a
// and b, which are pushed as b then a, so a is popped first.
void PushPathNames(const std::string& text, std::vector<std::string>& pending) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

namespace {

// The most links one walk follows, as the system allows.
constexpr int kMaxLinks = 40;
// The most times one name is looked at again while it changes hands.
constexpr int kMaxTries = 100;

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Closes the descriptor and answers -1 with errno `code`.
int Fail(int fd, int code) {
  if (fd >= 0) ::close(fd);
  errno = code;
  return -1;
}

}  // namespace

TMadeFolder::TMadeFolder(TMadeFolder&& other) noexcept
    : Parent(std::exchange(other.Parent, -1)),
      Name(std::move(other.Name)),
      Dev(other.Dev),
      Ino(other.Ino),
      Path(std::move(other.Path)) {}

// A self-move is skipped because it would otherwise close the descriptor it is about to keep.
TMadeFolder& TMadeFolder::operator=(TMadeFolder&& other) noexcept {
  if (this != &other) {
    if (Parent >= 0) ::close(Parent);
    Parent = std::exchange(other.Parent, -1);
    Name = std::move(other.Name);
    Dev = other.Dev;
    Ino = other.Ino;
    Path = std::move(other.Path);
  }
  return *this;
}

TMadeFolder::~TMadeFolder() {
  if (Parent >= 0) ::close(Parent);
}

std::string LinkOfAnotherUserText(const std::string& link, uid_t owner) {
  return "\"" + link + "\" is a symbolic link of another user (uid " + std::to_string(owner) +
         "), which is not followed.";
}

bool LinkNotFollowed(const struct stat& folder, uid_t linkOwner) {
  // Ownership matters only in a folder that has the sticky bit and that others may write. Anywhere
  // else, every link is followed.
  if (!(folder.st_mode & S_ISVTX) || !(folder.st_mode & S_IWOTH)) return false;
  return linkOwner != ::geteuid() && linkOwner != folder.st_uid;
}

int OpenFolderGuarded(int at, const std::string& shownAt, const std::string& path, std::string* refused, bool make,
                      mode_t mode, std::vector<TMadeFolder>* made) {
  // A NUL would cut the name short at the system call, so such a path is refused with EINVAL.
  if (path.find('\0') != std::string::npos) return Fail(-1, EINVAL);
  const bool absolute = !path.empty() && path[0] == '/';
  int cur = absolute ? ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)
                     : ::openat(at, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (cur < 0) return -1;
  std::string shown = absolute ? "/" : shownAt;
  std::vector<std::string> pending;
  PushPathNames(path, pending);
  int links = 0;
  while (!pending.empty()) {
    const std::string part = pending.back();
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      // The folder above the one reached (after a link: above where it led),
      // as the system takes "..".
      const int up = ::openat(cur, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (up < 0) return Fail(cur, errno);
      ::close(cur);
      cur = up;
      shown = Join(shown, part);
      continue;
    }
    const std::string next = Join(shown, part);
    bool followed = false;
    // Each try opens the name without following it. A name that changes between tries, by being
    // made, removed or replaced, is looked at again, up to kMaxTries times before EAGAIN.
    for (int attempt = 0;; ++attempt) {
      if (attempt == kMaxTries) return Fail(cur, EAGAIN);
      const int fd = ::openat(cur, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        ::close(cur);
        cur = fd;
        break;
      }
      const int err = errno;
      if (err == ENOENT && make) {
        if (::mkdirat(cur, part.c_str(), mode) == 0) {
          const int opened = ::openat(cur, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          struct stat st;
          if (opened < 0) continue;  // taken away at once: looked at again
          if (made && ::fstat(opened, &st) == 0) {
            TMadeFolder folder;
            // The parent is duplicated because cur is closed just below. The duplicate stays open
            // until the TMadeFolder is destroyed.
            folder.Parent = ::fcntl(cur, F_DUPFD_CLOEXEC, 0);
            folder.Name = part;
            folder.Dev = st.st_dev;
            folder.Ino = st.st_ino;
            folder.Path = next;
            made->push_back(std::move(folder));
          }
          ::close(cur);
          cur = opened;
          break;
        }
        // EEXIST means another process made the folder meanwhile, so the next try opens it.
        if (errno == EEXIST) continue;
        return Fail(cur, errno);
      }
      if (err != ELOOP && err != ENOTDIR) return Fail(cur, err);
      // A link at the name (or something else than a folder).
      const int link = ::openat(cur, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (link < 0) {
        if (errno == ENOENT) continue;
        return Fail(cur, errno);
      }
      struct stat ls, folder;
      // The folder's own stat supplies the sticky bit, mode and owner that LinkNotFollowed needs.
      if (::fstat(link, &ls) != 0 || ::fstat(cur, &folder) != 0) {
        const int e = errno;
        ::close(link);
        return Fail(cur, e);
      }
      if (S_ISDIR(ls.st_mode)) {
        ::close(link);
        continue;  // a folder by now
      }
      if (!S_ISLNK(ls.st_mode)) {
        ::close(link);
        return Fail(cur, ENOTDIR);
      }
      if (LinkNotFollowed(folder, ls.st_uid)) {
        ::close(link);
        if (refused) *refused = LinkOfAnotherUserText(next, ls.st_uid);
        return Fail(cur, EACCES);
      }
      // The text of the very link judged.
      char text[PATH_MAX];
      // An empty name with the link's own O_PATH descriptor reads that descriptor's link. The text
      // therefore belongs to the link whose owner was just judged, not to whatever now sits at the
      // name.
      const ssize_t n = ::readlinkat(link, "", text, sizeof text);
      const int e = errno;
      ::close(link);
      if (n < 0) return Fail(cur, e);
      // A result that fills the whole buffer may be cut short, so it counts as too long.
      if (static_cast<std::size_t>(n) >= sizeof text) return Fail(cur, ENAMETOOLONG);
      if (n == 0) return Fail(cur, ENOENT);
      if (++links > kMaxLinks) return Fail(cur, ELOOP);
      const std::string target(text, static_cast<std::size_t>(n));
      // The n == 0 check above guarantees the target is not empty, so target[0] exists.
      if (target[0] == '/') {
        const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) return Fail(cur, errno);
        ::close(cur);
        cur = root;
        shown = "/";
      }
      // A relative target resolves from the folder holding the link, which cur still is. Because
      // followed is set, shown stays that folder's path instead of taking the link's name.
      PushPathNames(target, pending);
      followed = true;
      break;
    }
    if (!followed) shown = next;
  }
  return cur;
}

int OpenFolderGuarded(const std::string& path, std::string* refused) {
  // AT_FDCWD with an empty shownAt makes messages name a relative path exactly as it was given.
  return OpenFolderGuarded(AT_FDCWD, "", path, refused);
}

std::string FolderLinkRefusal(const std::string& path) {
  std::string refused;
  const int fd = OpenFolderGuarded(path, &refused);
  if (fd >= 0) {
    ::close(fd);
    return {};
  }
  // Only a link refusal fills refused. Any other failure, including an EACCES from elsewhere,
  // answers empty.
  return errno == EACCES ? refused : std::string();
}
