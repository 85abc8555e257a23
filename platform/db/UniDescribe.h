#pragma once
// The columns of a statement's result as the server describes them when it
// prepares the statement (mysql_stmt_prepare and its result metadata): the
// statement is not run, so nothing it would change changes and nothing it
// would wait for is waited for. A prepare may still wait for a table's
// metadata lock, held by a change of the table's definition.
//
// The server describes the result of a query (SELECT, WITH, VALUES, SHOW of
// most kinds, EXPLAIN); it tells no columns before the run for a statement
// that returns no rows, nor for some that do: a CALL, DELETE/INSERT/REPLACE
// ... RETURNING, SHOW PROCESSLIST, SHOW WARNINGS. Their columns are known
// only once they run.
#include <string>
#include <utility>
#include <vector>

#include "platform/db/FieldType.h"

class EDatabaseError;
class TUniConnection;

// Names and field types of a result's columns, in order.
using TResultColumns = std::vector<std::pair<std::string, TFieldType>>;

// The columns of the statement's result on the connection (opened when it is
// closed), without running the statement; their field types are those that a
// query running it gives its fields (one type table for both). True with the
// columns; false when the server tells none before the statement runs (above),
// also when the prepared-statement protocol does not take the statement. Any
// other refusal (bad SQL, a missing table or column) raises EDatabaseError
// with the server's text and code.
bool DescribeResultColumns(TUniConnection& connection, const std::string& sql, TResultColumns& columns);

// The server refused the statement as a change of data in a read-only
// transaction.
bool IsReadOnlyRefusal(const EDatabaseError& error);
// The server gave up waiting for a table that another session holds (the
// session's lock_wait_timeout).
bool IsLockWaitTimeout(const EDatabaseError& error);
