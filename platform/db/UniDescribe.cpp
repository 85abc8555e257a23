/*
 * Describes a statement's result columns by preparing it on the connection's MySQL handle and
 * reading the prepare's result metadata, mapping each field through MysqlFieldType, and classifies
 * EDatabaseError codes. The statement and metadata handles sit in unique_ptrs, so they are
 * released on every return and throw.
 */
#include "platform/db/UniDescribe.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <memory>

#include "platform/db/MysqlFieldTypes.h"
#include "platform/db/Uni.h"

bool DescribeResultColumns(TUniConnection& connection, const std::string& sql, TResultColumns& columns) {
  // Cleared first, so a false return or a throw leaves no stale columns behind.
  columns.clear();
  connection.Open();
  MYSQL* h = connection.Handle();
  std::unique_ptr<MYSQL_STMT, decltype(&mysql_stmt_close)> statement(mysql_stmt_init(h), &mysql_stmt_close);
  if (!statement) throw EDatabaseError(mysql_error(h), static_cast<int>(mysql_errno(h)));
  if (mysql_stmt_prepare(statement.get(), sql.data(), sql.size()) != 0) {
    const unsigned code = mysql_stmt_errno(statement.get());
    // A statement the prepared-statement protocol does not take is reported as false, not raised.
    if (code == ER_UNSUPPORTED_PS) return false;
    throw EDatabaseError(mysql_stmt_error(statement.get()), static_cast<int>(code));
  }
  std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> metadata(mysql_stmt_result_metadata(statement.get()),
                                                                    &mysql_free_result);
  // Null metadata means the server gives no result columns before the run.
  if (!metadata) return false;
  const unsigned n = mysql_num_fields(metadata.get());
  const MYSQL_FIELD* fields = mysql_fetch_fields(metadata.get());
  const bool unicode = connection.UseUnicode();
  for (unsigned i = 0; i < n; ++i) {
    const MYSQL_FIELD& f = fields[i];
    // The name is built from name_length, so it keeps its full stored length.
    columns.emplace_back(std::string(f.name, f.name_length),
                         MysqlFieldType(static_cast<int>(f.type), f.flags, f.charsetnr, unicode));
  }
  return n > 0;
}

bool IsReadOnlyRefusal(const EDatabaseError& error) {
  return error.ErrorCode == ER_CANT_EXECUTE_IN_READ_ONLY_TRANSACTION;
}

bool IsLockWaitTimeout(const EDatabaseError& error) { return error.ErrorCode == ER_LOCK_WAIT_TIMEOUT; }
