#pragma once
// Base of every writer whose target is a file: destination and source column
// names, the source field types, the text encoding and the target file name.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/UDataWriter.h"
#include "platform/db/FieldType.h"
#include "platform/rtl/Classes.h"

class TCompanionFiles;
class TTableStruct;
class TTargetFolder;

class TFileWriter : public TDataWriter {
public:
  TFileWriter();
  ~TFileWriter() override;

  TStringList* GetFieldNames() override;
  // A target name is set, a file of that name can be created in its folder
  // (a missing folder could be made: it is made when the target is written),
  // and an existing target can be kept as "<target>.bak"; nothing is made and
  // nothing is left behind. The target's folder is opened first, once
  // (TargetFolder), and the check looks at the target in it.
  void CheckTarget() override;
  // Lets the target's folder go when no work on the target has begun.
  void ReleaseCheckedTarget() override;
  // Raises when the target exists and its backup's place "<target>.bak" holds
  // anything but a regular file (which the backup would replace).
  static void CheckBackupPlace(const std::string& fileName);
  // The same in the target's folder as it was opened.
  static void CheckBackupPlace(const TTargetFolder& folder, const std::string& fileName);

  // The folder the check opened, for a writer that takes this one's place
  // for the same target: given to it (UseCheckedFolder), its check looks in
  // that folder instead of opening the path again.
  const std::shared_ptr<const TTargetFolder>& TargetFolder() const { return FTargetFolder; }
  void UseCheckedFolder(std::shared_ptr<const TTargetFolder> folder) { FGivenFolder = std::move(folder); }

  // The files that take effect with the target (the large objects the run
  // unloads to files of their own), made on first use: they take their names
  // just before the target takes its own, and are put back as they were when
  // it does not (a stop, a failure, the work dropped).
  const std::shared_ptr<TCompanionFiles>& Companions();
  std::string GetDescription() override;
  void InitBySourceTableStruct(TTableStruct* tableStruct) override;
  // The destination structure (not owned); its source column names become
  // the destination column names.
  virtual void SetTableStruct(TTableStruct* tableStruct);

  // The name as given; date macros ("#yyyy#" ...) are expanded once, here.
  void SetFileName(const std::string& fileName);
  void SetEncoding(const std::string& encoding);
  void SetFieldNames(const TStringList& names);

  const std::string& GetFileName() const { return FFileName; }
  const std::string& GetRawFileName() const { return FRawFileName; }
  const std::string& GetEncoding() const { return FEncoding; }

  // Makes the missing folders of the target's folder part, each in the one
  // above it as the check opened that (never through a link), and opens the
  // target's folder where the check could not (TargetFolder). Without a
  // check: the folders its path leads to now. Raises EInOutError "Cannot
  // create file ..." (EFolderMoved where the folder the check opened has
  // left its path) when the folder cannot be made or opened.
  void EnsureDirectory();

protected:
  // The target's work has ended (written or dropped): the folder goes.
  void ReleaseTargetFolder();
  // The companion files, when any were made (null otherwise).
  const std::shared_ptr<TCompanionFiles>& CompanionFiles() const { return FCompanions; }
  // The work was dropped: the companion files go, put back as they were.
  void DropCompanions() noexcept;

  // Field type of the source column at a position, for the hot path: set
  // when a run begins from the source structure's types by position, or by
  // name for source names given apart from it.
  struct TColumnType {
    bool Known = false;
    TFieldType Type = ftUnknown;
  };
  void BuildColumnTypes();

  std::string FTableName;
  // The source's field types by name; not empty whenever the source gave types.
  std::unordered_map<std::string, TFieldType> FFieldTypes;
  std::string FEncoding;
  std::string FRawFileName;
  std::string FFileName;
  TStringList FFieldNames;
  TStringList FSourceFieldNames;
  TTableStruct* FTableStruct = nullptr;
  std::vector<TColumnType> FColumnTypes;

private:
  // The target's folder, opened once before the check looks at the target
  // (or made by EnsureDirectory where it was missing then): every later look
  // at the target, its lock, read, temporary file, backup and commit is made
  // in it, so a folder put at its path meanwhile is never written in.
  std::shared_ptr<const TTargetFolder> FTargetFolder;
  // Where the target's folder was missing at the check: the nearest folder of
  // its path that was there, opened then, in which EnsureDirectory makes it.
  std::shared_ptr<const TTargetFolder> FAboveFolder;
  // The folder a writer for the same target opened before (UseCheckedFolder).
  std::shared_ptr<const TTargetFolder> FGivenFolder;
  // The work on the target began (EnsureDirectory): the folder stays until
  // the work ends.
  bool FWorkBegun = false;
  std::shared_ptr<TCompanionFiles> FCompanions;

  // Opens the target's folder for the check (or FAboveFolder).
  void OpenTargetFolder();
  // EnsureDirectory's folder.
  void TakeTargetFolder();

  // The source structure's names and their types by position, as it gave them.
  TStringList FTypedSourceNames;
  std::vector<TColumnType> FSourceTypes;
};
