/*
 * Shared parts of a database reader: counts taken from cached state, a description chosen by
 * source kind, and the file name for rejected rows.
 */
#include "foundation/UDBReader.h"

#include "foundation/UFileUtil.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

TDBReader::TDBReader() : FColumnNames(std::make_unique<TStringList>()) {}

TDBReader::~TDBReader() = default;

int TDBReader::GetRecordCount() { return FRecordCount; }

// Zero until the subclass fills the column names.
int TDBReader::GetFieldCount() { return FColumnNames->Count(); }

std::string TDBReader::GetDescription() {
  // Any kind other than exactly "Table", including the empty kind, is described as a query.
  if (FSourceKind != "Table") return "From Query: " + FSql;
  if (!FSchemaName.empty()) return "From Table: " + FSchemaName + "." + FTableName;
  return "From Table: " + FTableName;
}

std::string TDBReader::BadFileNameOf(const std::string& table) {
  // For example, "Sales/Q1" becomes "sales_q1_bad.csv" in the documents subfolder.
  std::string name = AnsiLowerCase(table);
  for (auto& c : name)
    if (c == '/' || c == '\\') c = '_';
  return GetMyDocumentsFolder() + "/Kestrix/" + name + "_bad.csv";
}

std::string TDBReader::GetBadFileName() {
  // Its folder is made when a rejected row is first written to it.
  return BadFileNameOf(FTableName);
}
