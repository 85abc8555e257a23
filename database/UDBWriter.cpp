/*
 * Implements the database writer's accessors, which forward to the table structure and, for the
 * table name, to the creator's dialect helper; each returns an empty or null result while no
 * structure is set.
 */
#include "database/UDBWriter.h"

TDBWriter::TDBWriter() : FSqlCreator(std::make_unique<TSqlCreator>()) {}
TDBWriter::~TDBWriter() = default;

void TDBWriter::SetTableStruct(TTableStruct* tableStruct) {
  FTableStruct = tableStruct;
  // A null structure is stored here but not passed on, so the creator keeps whatever structure it
  // had.
  if (tableStruct) FSqlCreator->SetTableStruct(tableStruct);
}

TStringList* TDBWriter::GetFieldNames() { return FTableStruct ? &FTableStruct->SourceColumnNames : nullptr; }

bool TDBWriter::NeedReadSourceSample() { return FTableStruct && FTableStruct->HasAutoDetectDateFormat(); }

void TDBWriter::ReadSourceSample(const TSampleRows& sample) {
  if (FTableStruct) FTableStruct->ReadSourceSample(sample);
}

std::string TDBWriter::GetWriteMode() const { return FTableStruct ? FTableStruct->WriteMode : std::string(); }

std::string TDBWriter::GetFullTableName() const {
  // Both the structure and the creator's helper are needed; without either the name is empty.
  if (!FTableStruct || !FSqlCreator->GetDBHelper()) return {};
  return FSqlCreator->GetDBHelper()->GetFullTableName(FTableStruct->Schema, FTableStruct->TableName);
}
