#pragma once
// Where large-object values go: with ToSeparateFile each value is written into
// a file of its own under FolderRoot and the output holds the file's path.
#include <string>

#include "foundation/ULobConvertOptions.h"

class TBlobUnloadOptions : public TLobConvertOptions {
public:
  bool ToSeparateFile = false;
  std::string FolderRoot;
  // Row indexes per subfolder (1000 when a session file lacks the key).
  int FolderFileCount = 1000;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  void Assign(TLobConvertOptions* other) override;

  // FolderRoot + "/" + (row index / FolderFileCount) as 8 digits + "/" + the
  // row index as 8 digits. "\" in FolderRoot is read as "/"; a FolderFileCount
  // below 1 counts as 1000.
  std::string GetLobFilePath(int rowIndex) const;
  // Creates FolderRoot (one level) and the row's subfolder when missing.
  void EnsureLobFolder(int rowIndex) const;
};

// A column name made fit to stand inside a file name: "/", "\" and NUL become
// "_", and ".." becomes "__".
std::string SafeLobFileNamePart(const std::string& name);
