#include "database/UMysqlTableCreator.h"

#include "database/DBTextUtil.h"
#include "database/UMysqlDBHelper.h"
#include "platform/rtl/ClassRegistry.h"

using namespace dbtext;

KX_REGISTER_CLASS(UMysqlTableCreator, TMysqlTableCreator);

namespace {

// A plain integer (with an optional sign) or a Boolean word.
bool IsBitValue(const std::string& value) {
  if (SameText(value, "true") || SameText(value, "false")) return true;
  size_t i = (value[0] == '-' || value[0] == '+') ? 1 : 0;
  if (i >= value.size()) return false;
  for (; i < value.size(); ++i)
    if (value[i] < '0' || value[i] > '9') return false;
  return true;
}

}  // namespace

TMysqlTableCreator::TMysqlTableCreator() { Construct(); }

std::unique_ptr<TDBHelper> TMysqlTableCreator::CreateDBHelper() { return std::make_unique<TMysqlDBHelper>(); }

std::string TMysqlTableCreator::GetTableSuffix() { return " default charset utf8 COLLATE utf8_general_ci"; }

std::string TMysqlTableCreator::ConvertNameCase(const std::string& name) { return AnsiLowerCase(name); }

std::string TMysqlTableCreator::GetDefaultClause() {
  const std::string& type = FFieldInfo->FieldType;
  const std::string& value = FFieldInfo->DefaultValue;
  if (type == "timestamp") return " DEFAULT CURRENT_TIMESTAMP ";
  if (type == "date" || type == "datetime") return " DEFAULT NOW() ";
  if (type == "boolean" || type == "bit") return " DEFAULT " + (IsBitValue(value) ? value : QuotedValue(value)) + " ";
  return " DEFAULT " + QuotedValue(value) + " ";
}

void TMysqlTableCreator::InitFieldTypes() {
  FFieldTypes = {"bigint",       "binary(50)", "bit",       "blob",       "bool",
                 "boolean",      "char(255)",  "date",      "datetime",   "decimal(18, 2)",
                 "double",       "enum",       "float",     "int",        "longblob",
                 "longtext",     "mediumblob", "mediumint", "mediumtext", "numeric(18, 2)",
                 "real",         "set",        "smallint",  "text",       "time",
                 "timestamp",    "tinyblob",   "tinyint",   "tinytext",   "varbinary(50)",
                 "varchar(255)", "year"};
  FDefaultFieldType = "varchar(255)";
}

void TMysqlTableCreator::InitLobFieldTypes() {
  FLobFieldTypes = {"binary", "blob",     "tinyblob",   "mediumblob", "longblob",
                    "text",   "tinytext", "mediumtext", "longtext",   "varbinary"};
}
