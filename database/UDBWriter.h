#pragma once
// The row sink of a conversion into a database table: the target's table
// structure (not owned) and the SQL statement creator over it (owned).
#include <memory>
#include <string>

#include "database/USqlCreator.h"
#include "database/UTableStruct.h"
#include "foundation/UDataWriter.h"

class TDBWriter : public TDataWriter {
public:
  TDBWriter();
  ~TDBWriter() override;

  // The target structure; the creator reads it too.
  void SetTableStruct(TTableStruct* tableStruct);
  TTableStruct* GetTableStruct() const { return FTableStruct; }
  TSqlCreator* GetSqlCreator() const { return FSqlCreator.get(); }

  // The structure's source column names.
  TStringList* GetFieldNames() override;
  bool NeedInitBySourceTableStruct() override { return false; }
  // When a date format is still to be detected.
  bool NeedReadSourceSample() override;
  void ReadSourceSample(const TSampleRows& sample) override;

  // "Insert", "Update", "Upsert" or "Replace".
  std::string GetWriteMode() const;
  // The target table, quoted by its dialect.
  std::string GetFullTableName() const;

protected:
  TTableStruct* FTableStruct = nullptr;
  std::unique_ptr<TSqlCreator> FSqlCreator;
};
