#pragma once
// Where large-object values go: with ToSeparateFile each value is written into
// a file of its own under FolderRoot and the output holds the file's path.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ULobConvertOptions.h"

// What one run of an unload made: the folders it opened and the files it
// wrote (by device and inode), shared by the items of the run.
struct TLobFileRun;
std::shared_ptr<TLobFileRun> NewLobFileRun();
class TCompanionFiles;

class TBlobUnloadOptions : public TLobConvertOptions {
public:
  bool ToSeparateFile = false;
  std::string FolderRoot;
  // Row indexes per subfolder (1000 when a session file lacks the key).
  int FolderFileCount = 1000;
  // The folder of the item under FolderRoot in a run of several items (one
  // per table); empty: the values go right under FolderRoot. Not saved.
  std::string ItemFolder;
  // The run the files are written for (shared by its items); made on the
  // first file when unset. Not saved.
  std::shared_ptr<TLobFileRun> Run;
  // The files that take effect with the item's target (its writer's): when
  // set, each file is written under a temporary name and staged there, to
  // take its name with the target (a file of the run that was staged for the
  // name counts as the run's own); unset, it takes its name at once. Not
  // saved.
  std::shared_ptr<TCompanionFiles> Companions;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  void Assign(TLobConvertOptions* other) override;

  // FolderRoot + "/" + (the item's folder + "/") + (row index /
  // FolderFileCount) as 8 digits + "/" + the row index as 8 digits. "\" in
  // FolderRoot is read as "/"; a FolderFileCount below 1 counts as 1000.
  std::string GetLobFilePath(int rowIndex) const;
  // Writes a value into a file of its own, "<GetLobFilePath>.<column>.blob",
  // and answers its path. FolderRoot is made when missing (one level), the
  // item's folder and the row's subfolder too; those two are never taken
  // through a link, nor when they are another user's in a folder with the
  // sticky bit. The file is written as a target is: under a temporary name
  // and renamed into place when complete (a previous file kept as
  // "<name>.bak"), in its folder as opened; a link, a folder, a FIFO or a
  // device at its name, another user's file in a folder with the sticky bit,
  // and a backup's place that is no regular file of the user's own refuse
  // it (EFCreateError "Cannot create file ..."). A file this run made
  // itself is never written over: the value then takes the name with "_2",
  // "_3" ... after the column's.
  std::string WriteLobFile(int rowIndex, const std::string& column, std::string_view bytes);
};

// A column name made fit to stand inside a file name: "/", "\" and NUL become
// "_", and ".." becomes "__".
std::string SafeLobFileNamePart(const std::string& name);
// The names of the columns (or of a run's items) in their files' names:
// SafeLobFileNamePart of each ("." is "_"), told apart as JSON's member
// names are (UniqueNames): a name that needs no change stays its own, the
// others get "_2", "_3" ... where theirs is taken.
std::vector<std::string> LobFileNameParts(const std::vector<std::string>& names);
