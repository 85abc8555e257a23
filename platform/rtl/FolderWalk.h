#pragma once
// Folders opened one name at a time, as the system walks a path where
// symbolic links are protected (fs.protected_symlinks = 1), whatever the
// system's own setting: a symbolic link in a folder with the sticky bit that
// everyone may write (as /tmp) is followed only when it belongs to the user
// running this or to that folder's owner. Another user's link there (planted
// where the user's run goes) is not followed, and the walk says which link it
// was. Every folder of a run's files (its target, backup, log, rejected rows,
// the folders of its large objects) is opened this way, and the folders a run
// makes are made in the folder opened above them, never through such a link.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

// A folder a walk made: its folder above (open, O_PATH, closed with this),
// its name there, what it is (device and inode) and its path as walked.
struct TMadeFolder {
  TMadeFolder() = default;
  TMadeFolder(const TMadeFolder&) = delete;
  TMadeFolder& operator=(const TMadeFolder&) = delete;
  TMadeFolder(TMadeFolder&& other) noexcept;
  TMadeFolder& operator=(TMadeFolder&& other) noexcept;
  ~TMadeFolder();

  int Parent = -1;
  std::string Name;
  dev_t Dev = 0;
  ino_t Ino = 0;
  std::string Path;
};

// Adds the names of a path to the names still to walk, its first name last
// (so that the next name is popped from the back).
void PushPathNames(const std::string& text, std::vector<std::string>& pending);

// "\"<link>\" is a symbolic link of another user (uid <n>), which is not
// followed."
std::string LinkOfAnotherUserText(const std::string& link, uid_t owner);

// Whether a link owned by `linkOwner` in the folder `folder` (as fstat tells
// it) is one the walk does not follow.
bool LinkNotFollowed(const struct stat& folder, uid_t linkOwner);

// Opens the folder `path` (relative to the folder open at `at`, AT_FDCWD for
// the current one; "" is that folder itself) for its names (O_PATH,
// close-on-exec), walking it as above. `shownAt` is the path of `at` as
// messages name it ("" for the current folder). With `make`, each missing
// folder is made in the folder opened above it (mkdirat, `mode` as the umask
// leaves it; one made meanwhile is taken) and told in `made`, the first
// first. Answers the descriptor, or -1 with errno set: EACCES for a link not
// followed, whose text (LinkOfAnotherUserText) `refused` then receives.
int OpenFolderGuarded(int at, const std::string& shownAt, const std::string& path, std::string* refused = nullptr,
                      bool make = false, mode_t mode = 0777, std::vector<TMadeFolder>* made = nullptr);

// The same for a path of the current folder (or an absolute one).
int OpenFolderGuarded(const std::string& path, std::string* refused = nullptr);

// Why the folder `path` cannot be walked to for a link not followed
// (LinkOfAnotherUserText); empty when no such link is on its way.
std::string FolderLinkRefusal(const std::string& path);
