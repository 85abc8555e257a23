/*
 * Carries the SQL-script format's five session keys (database type, schema, table, write mode,
 * update key) between the session file and the TTableStruct that the SQL writer builds its
 * statements from. LoadFromFile refuses an unknown write mode at once. ApplyToWriter copies the
 * keys into the structure, refuses destination column names the target server would reject, and
 * only then hands the structure to the writer that CreateDataWriter made.
 */
#include "engine/USqlExportOptions.h"

#include "database/UDBType.h"
#include "database/UTableStruct.h"
#include "engine/USqlWriter.h"
#include "foundation/UMyIniFile.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A statement that names a column twice loads on no server: "Fields" giving
// one destination column twice is refused before anything is read or written.
void RefuseRepeatedColumns(const std::string& dbType, const TStringList& names) {
  // Each name is compared with every earlier one, and the first matching pair raises. For example,
  // on SQLite, "Id" and "ID" match because its comparison ignores ASCII case.
  for (int i = 1; i < names.Count(); ++i)
    for (int j = 0; j < i; ++j) {
      if (!TSqlWriter::SameColumnName(dbType, names[j], names[i])) continue;
      std::string spelt = "\"" + LogValueText(names[j]) + "\" twice";
      // The names can differ in text and still match for the server; this part then shows both
      // spellings.
      if (names[j] != names[i])
        spelt += " (as \"" + LogValueText(names[j]) + "\" and \"" + LogValueText(names[i]) + "\")";
      throw Exception("The session's \"Fields\" gives the destination column " + spelt +
                      ": an SQL script names each column of its statements once.");
    }
}

// A column without a name, or with one the target's server refuses, is
// refused before anything is written.
void RefuseUnnamedColumns(const std::string& dbType, const TStringList& names) {
  for (int i = 0; i < names.Count(); ++i) {
    const std::string& name = names[i];
    // Columns are counted from 1 in the message.
    const std::string column = "The session's \"Fields\" gives destination column " + std::to_string(i + 1);
    if (name.empty()) throw Exception(column + " no name: an SQL script names every column of its statements.");
    // ColumnNameFault answers an empty text when the server takes the name; any other text
    // describes the fault.
    if (const std::string fault = TSqlWriter::ColumnNameFault(dbType, name); !fault.empty())
      throw Exception(column + " " + fault + ".");
  }
}

}  // namespace

std::string TSqlExportOptions::WriteModeOf(const std::string& destMode) {
  // No "DestMode" means Replace, which deletes the target's rows first.
  if (destMode.empty()) return "Replace";
  // The value comes back in its listed spelling, so "upsert" becomes "Upsert" for the writer's
  // comparisons.
  for (const char* mode : {"Insert", "Update", "Upsert", "Replace"})
    if (SameText(destMode, mode)) return mode;
  throw Exception("The session's \"DestMode\" holds \"" + LogValueText(destMode) +
                  "\": the write mode of an SQL script is Insert, Update, Upsert or Replace (any letter case); a "
                  "session without \"DestMode\" is Replace, which writes \"delete from <table>;\" first.");
}

TSqlExportOptions::TSqlExportOptions() = default;

void TSqlExportOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DestDBType", FDestDBType);
  ini.WriteString(section, "DestSchema", FDestSchema);
  ini.WriteString(section, "DestTable", FDestTable);
  ini.WriteString(section, "DestMode", FDestMode);
  ini.WriteString(section, "DestUpdateKey", FDestUpdateKey);
  ini.UpdateFile();
}

void TSqlExportOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  FDestDBType = ini.ReadString(section, "DestDBType", "");
  FDestSchema = ini.ReadString(section, "DestSchema", "");
  FDestTable = ini.ReadString(section, "DestTable", "");
  FDestMode = ini.ReadString(section, "DestMode", "");
  FDestUpdateKey = ini.ReadString(section, "DestUpdateKey", "");
  // A mode the writer does not know would run as Replace, deleting the
  // target's rows: the session is refused before it runs.
  WriteModeOf(FDestMode);
}

// The values are compared as stored, so "insert" and "Insert" count as different sessions.
bool TSqlExportOptions::SameAs(TDataConvertModel* other) {
  auto& o = SameAsCast<TSqlExportOptions>(other);
  return FDestDBType == o.FDestDBType && FDestSchema == o.FDestSchema && FDestTable == o.FDestTable &&
         FDestMode == o.FDestMode && FDestUpdateKey == o.FDestUpdateKey;
}

void TSqlExportOptions::Assign(TFileExportOptions* other) {
  auto& o = SameAsCast<TSqlExportOptions>(other);
  // This goes through SetDestDBType so that the table structure takes the new type too, not just
  // the field.
  SetDestDBType(o.FDestDBType);
  FDestSchema = o.FDestSchema;
  FDestTable = o.FDestTable;
  FDestMode = o.FDestMode;
  FDestUpdateKey = o.FDestUpdateKey;
}

void TSqlExportOptions::CreateDataWriter() { FDataWriter = std::make_unique<TSqlWriter>(); }

TSqlWriter* TSqlExportOptions::GetSqlWriter() const { return static_cast<TSqlWriter*>(FDataWriter.get()); }

void TSqlExportOptions::SetDestDBType(const std::string& dbType) {
  FDestDBType = dbType;
  FTableStruct->SetDBType(dbType);
}

void TSqlExportOptions::ApplyToWriter() {
  TTableStruct* ts = FTableStruct.get();
  ts->SetDBType(FDestDBType);
  ts->Schema = FDestSchema;
  ts->TableName = FDestTable;
  ts->WriteMode = WriteModeOf(FDestMode);
  ts->UpdateKey = FDestUpdateKey;
  // The checks below compare the database type from ProviderNameToDBType against names such as
  // "Mysql" and "Postgres".
  const std::string dbType = ProviderNameToDBType(ts->DBType());
  // Empty names are refused first, so two nameless columns get the "no name" message rather than a
  // "twice" message.
  RefuseUnnamedColumns(dbType, ts->SourceColumnNames);
  RefuseRepeatedColumns(dbType, ts->SourceColumnNames);
  GetSqlWriter()->SetSqlTableStruct(ts);
  // Destination columns are the statement's: its key is among them.
  if (ts->SourceColumnNames.Count() > 0) GetSqlWriter()->CheckStatementColumns(ts->SourceColumnNames);
}

// Each item of a run writes to a table named after that item.
void TSqlExportOptions::SetItemName(const std::string& itemName) { FDestTable = itemName; }

std::string TSqlExportOptions::GetDefaultExt() { return "sql"; }

KX_REGISTER_CLASS(USqlExportOptions, TSqlExportOptions);
