#include "engine/USqlWriter.h"

#include "database/USqlCreator.h"
#include "database/UTableStruct.h"
#include "platform/rtl/StrUtils.h"

namespace {

std::string Lower(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

TSqlWriter::TSqlWriter() : FSqlCreator(std::make_unique<TSqlCreator>()) {}
TSqlWriter::~TSqlWriter() = default;

void TSqlWriter::SetSqlTableStruct(TTableStruct* tableStruct) {
  FSqlTableStruct = tableStruct;
  FSqlCreator->SetTableStruct(tableStruct);
  FFieldNames = tableStruct->SourceColumnNames;
}

void TSqlWriter::InitBySourceTableStruct(TTableStruct* tableStruct) {
  TFlatFileWriter::InitBySourceTableStruct(tableStruct);
  if (!tableStruct) return;
  // Without destination columns the statement takes every source column,
  // with its field type, as the other writers take every source column.
  if (FSqlTableStruct && FSqlTableStruct->SourceColumnNames.Count() == 0) {
    FSqlTableStruct->SourceColumnNames = tableStruct->SourceColumnNames;
    FSqlTableStruct->FieldTypes.clear();
    for (const auto& [name, type] : tableStruct->FieldTypes)
      if (!name.empty()) FSqlTableStruct->FieldTypes[name] = type;
  }
  // Without a destination table the rows go to a table named like the source
  // table; a query has no such name (BeforeWork then refuses to start).
  if (FSqlTableStruct && Trim(FSqlTableStruct->TableName).empty()) FSqlTableStruct->TableName = tableStruct->TableName;
  FSqlCreator->SetFieldTypes(tableStruct->FieldTypes);
}

bool TSqlWriter::NeedReadSourceSample() { return true; }

void TSqlWriter::ReadSourceSample(const TSampleRows& rows) { FSqlCreator->ReadSourceSample(rows); }

void TSqlWriter::BeforeWork() {
  if (FSqlTableStruct && Trim(FSqlTableStruct->TableName).empty())
    throw Exception("The SQL script has no destination table: a query source needs one (\"DestTable\" of the session).");
  OpenFile();
  if (Lower(FSqlCreator->GetWriteMode()) == "replace") {
    FLine = FSqlCreator->GetDeleteSql();
    FLine += ";\r\n";
    WriteText(FLine);
  }
  // The statement is compiled once; every record fills its places.
  FSqlCreator->CompileRowStatement(FSqlCreator->GetWriteSql() + ";\r\n");
}

void TSqlWriter::BeginRecord() { FSqlCreator->BeginRow(); }

void TSqlWriter::SetValue(int index, const std::string& value) {
  FSqlCreator->SetRowValue(index, value);
  NoteValueText(index, value);
}

void TSqlWriter::SetValueView(int index, std::string_view value) {
  FSqlCreator->SetRowValue(index, value);
  NoteValueText(index, value);
}

void TSqlWriter::SetNullValue(int index) { FSqlCreator->SetRowNull(index); }

void TSqlWriter::Write() {
  // The row goes straight into the file's buffer where it can.
  const size_t size = FSqlCreator->RowSize();
  if (size != std::string::npos) {
    if (char* to = TextRoom(size)) {
      FSqlCreator->PutRow(to);
      TextFilled(size);
      return;
    }
  }
  FLine.clear();
  FSqlCreator->AppendRow(FLine);
  WriteText(FLine);
}
