#pragma once
// Base of every writer whose target is a file: destination and source column
// names, the source field types, the text encoding and the target file name.
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/UDataWriter.h"
#include "platform/db/FieldType.h"
#include "platform/rtl/Classes.h"

class TTableStruct;

class TFileWriter : public TDataWriter {
public:
  TFileWriter();
  ~TFileWriter() override;

  TStringList* GetFieldNames() override;
  // A target name is set, a file of that name can be created in its folder
  // (a missing folder could be made: it is made when the target is written),
  // and an existing target can be kept as "<target>.bak"; nothing is made and
  // nothing is left behind.
  void CheckTarget() override;
  // Raises when the target exists and its backup's place "<target>.bak" holds
  // anything but a regular file (which the backup would replace).
  static void CheckBackupPlace(const std::string& fileName);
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

  // Creates every missing folder of the target's folder part.
  void EnsureDirectory();

protected:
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
  // The source structure's names and their types by position, as it gave them.
  TStringList FTypedSourceNames;
  std::vector<TColumnType> FSourceTypes;
};
