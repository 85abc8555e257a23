#pragma once
// Files replaced whole. The new version of a file is written under a temporary
// name in the target's folder, flushed to disk and renamed over the target only
// when complete: the target is at every moment either the previous file or the
// new one, and a failed or abandoned write leaves the previous file as it was
// and no temporary file behind.
//
// Temporary names are ".<target name>.<process id>.<n>.kxtmp" in the target's
// folder (".kxold" for an older backup moved aside in a commit): hidden, unique, and recognisable, so that the
// temporary files of a process that ended without cleaning up can be found and removed. Where that name would outgrow
// the longest name a folder takes (NAME_MAX), the target's name in it is cut and followed by "~" and a hash of the
// whole name, so that a temporary name fits wherever the target's name fits and still tells one target's temporaries
// from another's.
//
// Every file of a commit is named relative to the target's folder as it was
// opened (TTargetFolder), never by a path that may lead elsewhere since: a
// folder moved away while a run goes on, and another folder or a link put at
// its path, never receives a file of the run. A commit whose folder is no
// longer the one its path leads to is refused (EFolderMoved) and leaves
// nothing of its own in the folder it opened.
#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

// Raised where a file would be written, backed up or committed in a folder
// that is no longer the one the target's path leads to (moved, removed or
// replaced since it was opened).
class EFolderMoved : public EInOutError {
public:
  using EInOutError::EInOutError;
};

// Raised where a commit finds that the file at the target's name is no longer
// the one the writer read (changed or replaced since): the target is left as
// it is, and so is its backup.
class ETargetChanged : public EInOutError {
public:
  using EInOutError::EInOutError;
};

// Raised where the way to a target's folder leads through another user's
// symbolic link in a shared folder with the sticky bit, which is not
// followed (FolderWalk.h): the message names the link.
class ELinkNotFollowed : public EInOutError {
public:
  using EInOutError::EInOutError;
};

// Why a folder could not be opened, as a message gives it: the text of
// ELinkNotFollowed, else the system's text of the error.
std::string FolderFailureText(const EInOutError& e);

// The folder of a target, opened once (it need not be readable, only
// searchable): the files a writer makes, reads, backs up and commits there
// are named relative to it.
class TTargetFolder {
public:
  // Opens the folder of the target's path (the current folder for a name
  // without one), walked as FolderWalk.h tells. Raises ELinkNotFollowed for
  // another user's link on the way, else EInOutError "I/O error <n>" when it
  // cannot.
  explicit TTargetFolder(const std::string& target);
  // Takes the folder open at `fd` (closed with this) as the folder of the
  // target's path.
  TTargetFolder(int fd, const std::string& target);
  ~TTargetFolder();
  TTargetFolder(const TTargetFolder&) = delete;
  TTargetFolder& operator=(const TTargetFolder&) = delete;

  int Handle() const { return FFd; }
  // The folder's part of the target's path ("dir/"; empty for the current folder).
  const std::string& Path() const { return FPath; }
  // A path that leads into the open folder whatever its own path leads to now
  // ("/proc/self/fd/<n>"), for what takes a folder only by its path.
  std::string HandlePath() const;
  // Whether the folder's path still leads to the folder opened: false once it
  // was moved, removed or replaced (also by a link to another folder).
  bool AtItsPath() const;
  // Raises EFolderMoved (FolderMovedText) when it is not.
  void CheckAtItsPath(const std::string& target) const;

private:
  int FFd = -1;
  std::string FPath;
  struct stat FOpened {};
};

// "Cannot create file "<target>". Its folder "<folder>" was moved, removed or
// replaced while the file was being written, so it was not written."
std::string FolderMovedText(const std::string& target);

// Makes the folders of the target's path that are missing below `above` (a
// folder of that path, opened before) and opens the target's folder: each
// one made and opened in the folder above it, never through another user's
// link in a shared folder (walked as FolderWalk.h tells: ELinkNotFollowed,
// whose message is "Cannot create file "<target>". <the link's text>";
// anything but a folder or a link at one of those names fails, ENOTDIR), one
// made meanwhile taken as made. Raises EFolderMoved when `above` is no
// longer at its path, and EInOutError "Cannot create file "<target>".
// <reason>" when a folder cannot be made or opened.
std::shared_ptr<const TTargetFolder> MakeTargetFolder(const TTargetFolder& above, const std::string& target);

// The folders of a run's targets, opened at the first look at their paths
// (before the logon) and held for the run, so that every later look and
// every file of the target is in the folder that look saw: a folder moved or
// replaced meanwhile fails the run (EFolderMoved) where it would be written.
// Where the target's folder is not there yet, the nearest folder above it
// that is there is held instead (`Own` false).
struct THeldTargetFolder {
  std::shared_ptr<const TTargetFolder> Folder;
  // Whether Folder is the target's own folder (else one above it).
  bool Own = false;
};
// Opens and holds the folder of the target's path, unless one is held for
// it already; nothing is held where none can be opened (the writer's check
// tells why).
void HoldTargetFolder(const std::string& target);
// The folder held for the target's folder path; empty when none is.
THeldTargetFolder HeldTargetFolder(const std::string& target);
// Lets every held folder go.
void ReleaseHeldTargetFolders();

// Called, when set, before each system call of this unit that gives a file
// a name or takes one away (a seam for tests, which act between the steps of
// a commit): "create", "link", "symlink", "rename", "rename-noreplace",
// "exchange" or "unlink". Of a commit that succeeds, only its last calls come
// after its last look at its folder: the rename of Commit, and the "unlink"
// calls of CommitWithBackup that remove what the backup already holds. Not for
// use by several threads at once.
void SetFileStepHook(std::function<void(const char* step)> hook);

class TAtomicFile {
public:
  // Creates the temporary file for the target. Its mode is the permission
  // bits (0777) of an existing target that is a regular file of the user
  // running this (a link, or another user's file, lends no mode; no set-id
  // or sticky bit is kept), else `mode` as the user's umask leaves it; with
  // forceMode it is `mode` exactly either way. A mode other than the umask's
  // is given when the file is closed: until then the file is the owner's
  // alone (and can be opened again by its name, also when the target is
  // read-only). Raises EInOutError "I/O error <n>" (n the system's error
  // number), as every method here does.
  //
  // The temporary file is made in `folder`, the target's folder as opened
  // before (raising EFolderMoved when it is no longer at its path), or else in
  // the folder the target's path leads to now, opened here. Everything later
  // happens in that folder.
  explicit TAtomicFile(const std::string& target, unsigned mode = 0666, bool forceMode = false,
                       std::shared_ptr<const TTargetFolder> folder = nullptr);
  // Abort() unless committed.
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  const std::string& Target() const { return FTarget; }
  // The temporary file's path (by the folder's path); empty once committed or
  // abandoned.
  std::string TempName() const { return FTemp.empty() ? std::string() : FFolder->Path() + FTemp; }
  // The folder the file is written in.
  const TTargetFolder& Folder() const { return *FFolder; }
  // The open temporary file; -1 once closed.
  int Handle() const { return FFd; }

  // Writes all the bytes.
  void Write(const void* data, std::size_t size);
  // Flushes the file to disk (where the file system cannot, it is taken as
  // written), gives it its mode and closes it. The temporary file stays until
  // Commit or Abort.
  void Close();
  // Each commit first makes sure its folder is still the one the target's
  // path leads to (EFolderMoved; the temporary file then goes with Abort).
  //
  // Closes the file if still open and renames it over the target. On failure
  // the target is left as it was. Only a regular file or a symbolic link (the
  // link itself) is replaced: a folder of the target's name raises EISDIR, a
  // device, FIFO or socket ENOTSUP.
  void Commit();
  // Closes the file if still open and gives it the target's name only while
  // nothing has that name: false when something has (the temporary file then
  // stays until Abort).
  bool CommitIfFree();
  // Commit that never replaces what it has not kept. The new file takes a
  // free name as it is. Where something stands at the name, it is kept as
  // "<target>.bak" first, as BackUpFile keeps a file (a link stays a link,
  // another user's file becomes a copy of the user's own), and the new file
  // then swaps places with what stands at the name in one step; what the
  // swap took out goes when the backup holds it, else (another run's file
  // that took the name meanwhile) it becomes the backup in turn. A regular
  // file that `ownFile` takes as the writer's own (by what lstat tells of it)
  // is not kept. An older backup is moved aside for the moment and gives way
  // only once the new file is in place: when the new file cannot take the
  // target's place, the target and an older backup stay as they were and
  // nothing of this commit is left behind. So at every moment the previous
  // file is at the target's name or the backup's: a process killed in the
  // commit leaves what a finished or an unfinished commit leaves, but for
  // the spare names that RemoveStaleTempFiles puts right. A stop signal that
  // would end the process waits for the commit's end (TStopSignalHold). On a
  // file system without such renames the new file replaces the previous one
  // in one plain rename once the name is seen to hold the file kept (the name
  // is never without a file), a hard link stands in for the rename that never
  // replaces, and where there are no hard links the backup is a copy. Another user's file in a folder with the
  // sticky bit is not replaced (EPERM; see TargetReplaceError). Raises
  // EFCreateError "Cannot create file "<target>.bak" (the backup of
  // "<name>"). <reason>" when the backup cannot be made or named, and
  // EInOutError as Commit when the new file cannot take the target's place.
  // Once the new file has taken its place the folder is looked at again: when
  // it has left its path meanwhile, the commit is undone (the previous file
  // and an older backup take their names again, the new file goes) and
  // EFolderMoved raised.
  //
  // With `unchanged`, the file at the target's name is what the writer read
  // and must still be: the commit replaces it only while `unchanged` holds
  // for what the name holds (by lstat), and only when the file the new one
  // took the name from is that very file, of the size and modification time
  // judged. Otherwise nothing is replaced (a swap is undone) and
  // ETargetChanged is raised.
  void CommitWithBackup(const std::function<bool(const struct stat&)>& ownFile = {},
                        const std::function<bool(const struct stat&)>& unchanged = {});
  // Closes and removes the temporary file; the target stays as it was.
  void Abort() noexcept;
  // Closes the file (Close) and lets it go whole under its temporary name,
  // which it answers (its name in the folder): the caller commits it later
  // through Resume, or removes it.
  std::string Detach();
  // The file a Detach let go, in the folder it lies in (as opened), for the
  // target: as the constructor left it once closed, to be committed or
  // aborted.
  static std::unique_ptr<TAtomicFile> Resume(std::shared_ptr<const TTargetFolder> folder, const std::string& target,
                                             const std::string& temp);

private:
  TAtomicFile() = default;
  // Undoes a swap of the new file (which `mine` describes) with what the
  // target's name held, now at `out`: that takes the name again and the new
  // file goes (left where another writer took the name meanwhile).
  void PutBack(const std::string& out, const struct stat& mine);
  // Raises EFolderMoved when the folder has left its path.
  void CheckFolder() const;
  // Whether the folder has left its path since the new file (which `mine`
  // describes) took the target's name: the new file then leaves it again, to
  // its temporary name, which Abort removes.
  bool UnplaceIfMoved(const struct stat& mine);

  std::shared_ptr<const TTargetFolder> FFolder;
  int FDir = -1;
  std::string FTarget;
  // The target's and the temporary file's names in the folder.
  std::string FName;
  std::string FTemp;
  int FFd = -1;
  bool FSetMode = false;
  bool FForceMode = false;
  unsigned FFinalMode = 0;
};

// BackUpFile and BackUpTarget (SysUtils.h) keep a file as "<file>.bak" the
// way CommitWithBackup does, the file itself staying in place.

// Writes a file through TAtomicFile from bytes that come in pieces: `write`
// is called once and hands each piece in order to the function it receives.
// Raises as WriteFileAtomic of SysUtils.h (which writes one piece this way).
void WriteFileAtomic(const std::string& fileName,
                     const std::function<void(const std::function<void(std::string_view)>&)>& write,
                     unsigned mode = 0644, bool forceMode = false);

// True when the file name (without its folder) is a temporary name of
// TAtomicFile (".kxtmp", or ".kxold" for an older backup that a commit moved
// aside); pid receives the id of the process that made it.
bool IsAtomicTempName(const std::string& name, int* pid = nullptr);
// EPERM when a commit could not replace the target, as far as can be told
// before it is written: an immutable or append-only file or folder, or
// another user's file in a folder with the sticky bit (as /tmp) that is not
// the user's own, or for root one that is open to everyone (root is held
// there as users are); else 0, also when there is no target.
int TargetReplaceError(const std::string& target);
// The same of the target's name in its folder as it was opened.
int TargetReplaceError(const TTargetFolder& folder, const std::string& target);
// Whether another user's file (`st` as lstat or fstat tells it) in a folder
// with the sticky bit is out of the user's reach: as the system holds a user
// there (unless the folder is the user's own), and root too where the folder
// is open to everyone (as /tmp), so that no one's file in such a folder is
// taken over by root's run.
bool StickyFolderHolds(const std::string& fileName, const struct stat& st);
// Why TargetReplaceError refuses, as a message gives it: "Its folder is
// append-only or immutable: no file there can take its place." for the
// folder, else the system's text of the error; empty when it does not.
std::string TargetReplaceErrorText(const std::string& target);
std::string TargetReplaceErrorText(const TTargetFolder& folder, const std::string& target);
// "Cannot rename the new file to "<target>". <reason>": the message of a
// commit whose new file could not take the target's place (EInOutError).
std::string CommitFailureText(const std::string& target, int code);
// The target's name as its temporary names hold it (see above).
std::string AtomicTempStem(const std::string& fileName);
// Removes the temporary files of the target (in its folder, named after it)
// whose process no longer runs on this machine, and returns their paths.
// Only regular files of the user running this are removed, never through a
// link: what other users leave in a shared folder stays. An older backup
// that a commit cut off had moved aside (".kxold", the user's own file or
// link) takes the backup's name again when the new file had not taken the
// target's (the backup's name is free or holds what the target's holds);
// otherwise it goes too.
std::vector<std::string> RemoveStaleTempFiles(const std::string& target);
// The same in the folder as it was opened.
std::vector<std::string> RemoveStaleTempFiles(const TTargetFolder& folder, const std::string& target);
