#pragma once
// Files that take effect with a target (the files an unload writes its large
// objects into): each is written whole under a temporary name in its folder
// while the run goes on, and they take their names only when the target takes
// its own, just before it. When the target does not (a stop, a failure, a
// refusal), every one of them is as it was before the run and nothing the run
// made is left: what was placed is put back, and what was not goes.
//
// The run keeps a journal of them beside the target,
// ".<target name>.<process id>.<n>.kxjnl": the folders it writes in (and
// which of them it made), and, before the first file takes its name, every
// file with the copies of what its name and its backup's held (".kxcpy"
// names beside them) and the target's new file. A run killed at any moment
// leaves that journal; the next run into the target (RemoveStaleTempFiles)
// reads it and finishes what the killed run did: where the target's name
// holds the new file, the files stay placed and the copies go; otherwise
// every file and backup takes its earlier content again, and the temporary
// files and the folders that run made go.
#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TAtomicFile;
class TTargetFolder;

// Raised where a file that goes with a target cannot be written: the run
// stops as at a failed write of the target itself.
class ECompanionFileError : public EInOutError {
public:
  using EInOutError::EInOutError;
};

class TCompanionFiles {
public:
  TCompanionFiles() = default;
  // Discard (nothing placed) or Undo (placed, not confirmed).
  ~TCompanionFiles();
  TCompanionFiles(const TCompanionFiles&) = delete;
  TCompanionFiles& operator=(const TCompanionFiles&) = delete;

  // The target's folder, as the writer opened it, and its name: the journal
  // lies there. Set before the first file is staged.
  void SetTarget(std::shared_ptr<const TTargetFolder> folder, const std::string& target);
  bool HasTarget() const { return FFolder != nullptr; }

  // A folder files are written in (`path` as opened, `st` what fstat tells of
  // it), told once before the first of them: `made` when the run made it,
  // which then goes again (when empty) with the files. A folder files are
  // staged in comes `opened` (for its names), and a folder made comes with
  // the folder `above` it as opened: it goes from there, wherever that
  // folder is by then (else by its path). Raises EInOutError when the
  // journal cannot be written.
  void NoteFolder(const std::string& path, const struct stat& st, bool made,
                  std::shared_ptr<const TTargetFolder> opened = nullptr,
                  std::shared_ptr<const TTargetFolder> above = nullptr);
  // A file written for a name in a folder noted (opened) before, complete:
  // it is closed and let go under its temporary name, and takes the name
  // just before the target takes its own. A file staged for the same name
  // before goes. `made` is what fstat told of the file, `tag` tells its value.
  void Stage(std::unique_ptr<TAtomicFile> file, const struct stat& made, const std::string& tag);
  // The tag of the file staged for the name in the folder (`folder` what
  // fstat tells of it); null when none is.
  const std::string* StagedTag(const struct stat& folder, const std::string& name) const;
  bool Empty() const { return FStaged.empty(); }

  // What stages the files tells here which file at a name is its own (a
  // regular file, by what lstat tells of it: not kept when replaced), and is
  // told each file once it is final, with its tag.
  void SetOwnFile(std::function<bool(const struct stat&)> ownFile) { FOwnFile = std::move(ownFile); }
  void SetOnPlaced(std::function<void(const struct stat&, const std::string&)> placed) {
    FOnPlaced = std::move(placed);
  }

  // Puts the staged files in place, each kept from what stood at its name
  // as TAtomicFile::CommitWithBackup keeps it: the last step before the
  // target's new file, which `newTarget` (fstat) describes, takes its name.
  // Raises (EInOutError) when one cannot: those placed are put back first.
  void Place(const struct stat& newTarget);
  // The target took its name: the files stay, the copies and the journal go.
  void Confirm();
  // The target did not take its name (or never will): what was placed takes
  // its earlier content again, the rest goes, and so do the folders the run
  // made and the journal.
  void Undo() noexcept;

private:
  struct TFolder {
    std::string Path;
    dev_t Dev = 0;
    ino_t Ino = 0;
    bool Made = false;
    std::shared_ptr<const TTargetFolder> Opened;
    std::shared_ptr<const TTargetFolder> Above;
  };
  // A file staged: its name and temporary name in its folder, the file as it
  // is (device and inode), and once placed, what stood at its names.
  struct TEntry {
    std::size_t Folder = 0;
    std::string Name, Temp, Tag;
    dev_t Dev = 0;
    ino_t Ino = 0;
    bool HadName = false, HadBak = false, Kept = false, Placed = false;
    std::string KeptName, KeptBak;
  };

  void OpenJournal();
  void Append(const std::string& text);
  void DropJournal() noexcept;
  std::size_t FolderOf(const struct stat& st) const;

  std::shared_ptr<const TTargetFolder> FFolder;
  std::string FTarget;
  std::string FJournal;
  int FJournalFd = -1;
  std::vector<TFolder> FFolders;
  std::vector<TEntry> FStaged;
  // Entries by folder and name.
  std::map<std::pair<std::size_t, std::string>, std::size_t> FIndex;
  bool FPlacing = false;
  std::function<bool(const struct stat&)> FOwnFile;
  std::function<void(const struct stat&, const std::string&)> FOnPlaced;
};

// Whether the name (without its folder) is a journal's; pid receives the id
// of the process that made it.
bool IsCompanionJournalName(const std::string& name, int* pid = nullptr);
// Puts right what the ended run of the journal `journal` (in the folder
// `dir`, beside its target `target`) left, and removes the journal; true
// when it was removed. Called by RemoveStaleTempFiles.
bool RecoverCompanionFiles(int dir, const std::string& journal, const std::string& target);
