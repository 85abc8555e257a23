#pragma once
// Base of a saved session: its file, its kind of file and the recent-files
// list of that kind.
#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/USessionFileSetting.h"
#include "platform/rtl/SysUtils.h"

class TMruList;

class TTaskSession : public TObject {
public:
  TTaskSession();
  ~TTaskSession() override;

  // Remembers the file name; an existing file is first copied to the name +
  // ".bak" (replacing an older copy, unless KeepsBackupOf; a failed copy is
  // ignored); the name goes to the top of the recent-files list. The
  // subclass then writes the content.
  virtual void SaveAs(const std::string& fileName);
  // Remembers the file name and puts it at the top of the recent-files list.
  // The subclass then reads the content.
  virtual void Open(const std::string& fileName);
  // True when the other session holds equal models.
  virtual bool SameAs(TTaskSession* other) = 0;
  // Writes every model of the session into its section of the file.
  virtual void SaveToIni(const std::string& fileName) = 0;
  // True for a session with nothing chosen yet.
  virtual bool IsEmpty() = 0;
  // True when the file is a session file of this kind.
  virtual bool IsSessionFile(const std::string& fileName) = 0;
  // True when the file is the session's own: the very file (device and
  // inode) that its file name leads to, the one it was opened from or last
  // saved to. A save keeps what else the session's own file holds; any other
  // file it replaces whole.
  bool IsOwnFile(const std::string& fileName) const;
  // What the session's own file (IsOwnFile) holds now beside what the
  // session last read from it or wrote into it: another program's edit
  // since. One line for each key set, added or taken out and for each other
  // line added or taken out, as "[Unload] DestHeader=-1 (was 0)", "[Unload]
  // Extra=1 (new)", "[Unload] Columns=1|2 (taken out)", "; note (a new
  // line)"; "it holds no session of this kind now" for a file that no longer
  // does. At most ten lines, then "and <n> more changes". Empty when the file
  // is not the session's own, is gone, or holds the very bytes the session
  // knows.
  std::vector<std::string> ChangedOnDisk(const std::string& fileName);
  // Whether "<file>.bak" is the backup that a save of this session made of a
  // file that was no version of it (a workbook, a text, another session),
  // which the user was told is kept: later saves of the session, the logon
  // a batch file's dialog adds included, leave it as it is.
  bool KeepsBackupOf(const std::string& fileName) const;
  // Whether "<file>.bak" stands and is none that a save of this session made
  // (MadeBackupOf): a save that would keep the file at the name in its place
  // (BacksUpAt) asks the user first, for such a backup is the user's, or
  // another program's, or an earlier window's.
  bool ReplacesOthersBackup(const std::string& fileName);
  // Whether a save of the session to the name now would keep the file that
  // stands there as "<file>.bak": it exists, its backup is not one the
  // session keeps (KeepsBackupOf), and it holds other bytes than the save
  // writes (a backup that is a copy of the file would only push out an
  // older one).
  virtual bool BacksUpAt(const std::string& fileName);
  // Whether the session's own file (IsOwnFile) holds, byte for byte, what a
  // save of this session last wrote into it (or the logon a batch file's
  // dialog added for it): writing the session there again makes no backup
  // of it.
  bool HoldsItsOwnSave(const std::string& fileName);
  // Whether "<file>.bak", as it stands now (device and inode), is a backup
  // that a save of this session made (of the session's own earlier version
  // or of a file it replaced).
  bool MadeBackupOf(const std::string& fileName) const;
  // "<file>.bak", as it stands now, was made by a save on the session's
  // behalf (its own, or the logon a batch file's dialog wrote).
  void NoteBackupMade(const std::string& fileName);
  // The session's own file holds these bytes, as the session read them or as
  // they were written on its behalf (a save, the logon a batch file's dialog
  // adds; `written`): they are what the session knows of its file from now
  // on.
  void TakeFileBytes(std::string bytes, bool written = false);
  // Whether opening the session keeps its file's bytes (ChangedOnDisk): a
  // window that may save the session over its file asks for it; a run that
  // only reads the session reads its file once.
  void SetKeepsFileBytes(bool keeps) { FKeepsFileBytes = keeps; }
  // A new, empty session of the same conversion type (owned by the caller).
  virtual TTaskSession* CreateNew() = 0;
  // The two-line description of source and destination.
  virtual std::string GetDescription() = 0;

  // The recent-files list's key becomes "Software\Quorvell\Kestrix\" + the
  // setting's registry key; filter, default extension and section are kept.
  void SetFileSetting(const TSessionFileSetting& setting);
  // True without a file name; otherwise true when the file, opened into a new
  // session, differs from this one.
  bool IsModified();
  // The file name when set, else GetDescription.
  std::string GetCaption();

  const std::string& GetFileName() const { return FFileName; }
  const std::string& GetFilter() const { return FFilter; }
  const std::string& GetDefaultExt() const { return FDefaultExt; }
  const std::string& GetSectionName() const { return FSectionName; }
  void SetSectionName(const std::string& section) { FSectionName = section; }
  TMruList* GetMruList() const { return FMruList.get(); }

protected:
  // The bytes of the file when it is a regular file (a FIFO or device is
  // not waited on); false when it is none or cannot be read.
  static bool ReadRegularFile(const std::string& fileName, std::string& bytes);
  // "<file>.bak", as it stands now, is a backup that later saves keep
  // (KeepsBackupOf).
  void KeepBackupOf(const std::string& fileName);

  std::unique_ptr<TMruList> FMruList;
  std::string FFilter;
  std::string FDefaultExt;
  std::string FSectionName;
  std::string FFileName;

  bool FKeepsFileBytes = false;

private:
  bool FFileBytesKnown = false;
  bool FFileBytesWritten = false;
  std::string FFileBytes;
  // The backups the session's saves made, by device and inode.
  std::vector<std::pair<dev_t, ino_t>> FMadeBackups;
  // The backups kept, by device and inode.
  std::vector<std::pair<dev_t, ino_t>> FKeptBackups;
};
