/*
 * Gives the generic table creator MySQL's column types, LOB types, default clauses, lower-case
 * names and a table suffix that fixes charset and collation. The charset depends on the server
 * behind the SQL executor, so GetTableSuffix reflects whichever connection the executor holds when
 * it is called.
 */
#include "database/UMysqlTableCreator.h"

#include "database/DBTextUtil.h"
#include "database/UMysqlDBHelper.h"
#include "database/UUniSqlExecutor.h"
#include "platform/db/Uni.h"
#include "platform/rtl/ClassRegistry.h"

using namespace dbtext;

KX_REGISTER_CLASS(UMysqlTableCreator, TMysqlTableCreator);

namespace {

// A plain integer (with an optional sign) or a Boolean word.
bool IsBitValue(const std::string& value) {
  if (SameText(value, "true") || SameText(value, "false")) return true;
  // On empty text value[0] reads the terminating null and the size test below returns false; +1,
  // -0 and 42 pass, while 1.5 and a lone sign do not.
  size_t i = (value[0] == '-' || value[0] == '+') ? 1 : 0;
  if (i >= value.size()) return false;
  for (; i < value.size(); ++i)
    if (value[i] < '0' || value[i] > '9') return false;
  return true;
}

}  // namespace

TMysqlTableCreator::TMysqlTableCreator() { Construct(); }

std::unique_ptr<TDBHelper> TMysqlTableCreator::CreateDBHelper() { return std::make_unique<TMysqlDBHelper>(); }

std::string TMysqlTableCreator::GetTableCharset() {
  auto* executor = dynamic_cast<TUniSqlExecutor*>(FSqlExecutor);
  const TUniConnection* connection = executor ? executor->GetConnection() : nullptr;
  // Without a TUniSqlExecutor or a live connection, utf8mb4 is assumed.
  if (!connection || !connection->Connected()) return "utf8mb4";
  // utf8mb4 came with MySQL 5.5.3; every MariaDB server has it. Older servers
  // know only the three-byte utf8.
  if (ContainsText(connection->ServerVersionText(), "MariaDB") || connection->ServerVersionNumber() >= 50503)
    return "utf8mb4";
  // The version number packs 5.5.3 as 50503, so a 5.1.73 server (50173) gets utf8.
  return "utf8";
}

std::string TMysqlTableCreator::GetTableSuffix() {
  const std::string charset = GetTableCharset();
  // utf8mb4 yields default charset utf8mb4 COLLATE utf8mb4_general_ci.
  return " default charset " + charset + " COLLATE " + charset + "_general_ci";
}

std::string TMysqlTableCreator::ConvertNameCase(const std::string& name) { return AnsiLowerCase(name); }

std::string TMysqlTableCreator::GetDefaultClause() {
  const std::string& type = FFieldInfo->FieldType;
  const std::string& value = FFieldInfo->DefaultValue;
  // Type names match exactly as written; a date or datetime column always defaults to NOW(),
  // whatever value was given.
  if (type == "timestamp") return " DEFAULT CURRENT_TIMESTAMP ";
  if (type == "date" || type == "datetime") return " DEFAULT NOW() ";
  // A bit default of 1 or true goes in bare; yes is no bit value and is quoted.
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
