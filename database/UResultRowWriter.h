#pragma once
// Writing a changed row of a query's result back to the one table the result
// comes from, on the connection that read it.
//
// A result can be written back when every column is a column of one table
// (not a view), each shown once, the statement reads that table by its own
// name once (not a derived table or a common table expression the server
// names as the columns' table, not a table joined with itself), and the
// result holds every column of the table's primary key, or of a unique key
// of non-null columns. Its binary, bit and generated columns stay read-only. A result holding a FLOAT column is
// read-only as a whole: the FLOAT's text (six significant digits) does not tell the value the server holds, so a change
// made there since the row was read could not be seen. What the result's description tells decides most of it
// (DescribeResultTable, no statement); the table's kind and keys are read
// from information_schema (ReadResultTableKey) once the connection is free of
// the result's rows, and the key found must be one the result's own
// description shows (a temporary table hides the database's table of its
// name from the session that made it, not from a connection beside it).
//
// A row is written by one UPDATE of that table: the changed columns set to
// their new texts, the row found by its key, and only while every column of
// the result still holds exactly what was read: its text as the server gives
// it, byte for byte whatever the column's collation (letter case and
// trailing blanks count), a binary column's bytes, a BIT column's number, a
// NULL as NULL. A row changed or deleted on the server since it was read is
// so not found. The rows that hold all that are counted first (a locking
// read), and the UPDATE (LIMIT 1) runs only when exactly one does: no post
// changes two rows, whatever the engine. It runs in a transaction; when it
// found exactly one row, the row is read back by its key (as typed, where the
// edit changed it) in that transaction, and the transaction is committed
// (under the session's table locks no transaction is started: see
// TPostScope). Where the
// connection holds a transaction of the user's, the UPDATE goes into it
// (behind a savepoint, undone alone when it finds no single row): nothing is
// committed or rolled back, and the post's note says so. When the UPDATE
// fails there, the server is asked (without a statement) whether the
// transaction is still open: the server may have rolled it back whole (the
// post chosen as a deadlock's victim, a lock wait timeout with
// innodb_rollback_on_timeout), and then nothing is undone and the post says
// so (TransactionLost). A connection the server ended says that too
// (SessionEnded). Values go as escaped literals, names quoted by the dialect.
//
//   TResultTable table = DescribeResultTable(query.FieldOrigins(), types, query.SQL);
//   ... the rows read ...
//   if (table.Pending) ReadResultTableKey(connection, table);
//   if (table.Editable()) post = PostRowEdit(connection, table, edit);
#include <string>
#include <utility>
#include <vector>

#include "platform/db/FieldType.h"
#include "platform/db/Uni.h"

struct TResultTable {
  // Why the result's cells cannot be edited, in one sentence; empty when they can.
  std::string ReadOnlyReason;
  // The table's kind and keys are still to be read.
  bool Pending = false;
  std::string Schema, Table;
  std::vector<std::string> Columns;      // the table's column of each result column
  std::vector<std::string> CellReasons;  // per column: why its cells cannot be edited ("" they can)
  std::vector<bool> Binary;              // per column: its texts are hexadecimal digits of its bytes
  std::vector<bool> Bit;                 // per column: a BIT, its texts the bits as a decimal number
  std::vector<bool> Number;              // per column: its texts are numbers
  std::vector<int> Key;                  // the result columns of the key
  // Per column: the keys of the table the statement read, as the result's
  // description tells them (see TFieldOrigin), which the table looked at by
  // name must show too.
  std::vector<bool> ReadPrimaryKey, ReadUniqueKey, ReadPartOfKey, ReadNotNull;
  bool Editable() const { return ReadOnlyReason.empty() && !Pending; }
  // Why the cells of the column cannot be edited; empty when they can.
  std::string CellReason(int col) const;
};

// A row as read and what the user changed in it.
struct TRowEdit {
  std::vector<std::string> Values;                   // every column's text as read
  std::vector<bool> Nulls;                           // every column: read as NULL
  std::vector<std::pair<int, std::string>> Changes;  // column, new text
};

// How a post ended.
struct TRowPost {
  // Why no row was changed (the server's message, or the row is no longer as
  // it was read); empty when the row was written.
  std::string Error;
  // Written: every column's text and NULL flag as the server now holds them,
  // in the form the result's rows are read in; empty when the row could not
  // be read back.
  std::vector<std::string> Values;
  std::vector<bool> Nulls;
  // Written, and the server holds a changed column otherwise than typed
  // (rounded, cut), or the row could not be read back: what the user is told.
  std::string Note;
  // Not written, and a transaction of the user's open on the connection is
  // gone with it: the server rolled it back, or ended the connection.
  bool TransactionLost = false;
  // Not written: the server ended the connection (or it is lost).
  bool SessionEnded = false;
  bool Written() const { return Error.empty(); }
  bool ReadBack() const { return !Values.empty(); }
};

// How the session that ran a statement reads its quotes (from its sql_mode):
// a double quote opens a name (ANSI_QUOTES), a backslash is a character of a
// string like any other (NO_BACKSLASH_ESCAPES). Not known: the statement is
// read under every rule, and takes edits only where each of them finds the
// table read once, alone.
struct TSqlQuoting {
  bool Known = false;
  bool AnsiQuotes = false;
  bool NoBackslashEscapes = false;
  // The quoting of a session whose sql_mode (as the server tells it) is that.
  static TSqlQuoting OfSqlMode(const std::string& sqlMode);
};

// What the result's description and the statement that gave it tell. Pending
// when the table still has to be looked at. The statement is read with the
// quoting given.
TResultTable DescribeResultTable(const std::vector<TFieldOrigin>& origins, const std::vector<TFieldType>& types,
                                 const std::string& sql, TSqlQuoting quoting = {});
// The table's kind and keys from information_schema, on the connection
// (which holds no unread rows); sets ReadOnlyReason when no key serves.
void ReadResultTableKey(TUniConnection& connection, TResultTable& table);
// The UPDATE of the edit.
std::string BuildRowUpdate(const TUniConnection& connection, const TResultTable& table, const TRowEdit& edit);
// What a post may do to the session's transaction and locks:
//   OwnTransaction:  no transaction is open: START TRANSACTION ... COMMIT;
//   OpenTransaction: the user's transaction is open: the post goes into it,
//                    behind a savepoint;
//   TableLocks:      the session holds table locks (LOCK TABLES), which
//                    START TRANSACTION would release: the statements run as
//                    they are (each committed by itself, or, with autocommit
//                    off, ended by COMMIT or ROLLBACK, which leave the locks
//                    held), on the locks the session holds; a table it holds
//                    no write lock on refuses the post with the server's
//                    message.
enum class TPostScope { OwnTransaction, OpenTransaction, TableLocks };
// Writes the edit and reads the row back (see above). The rows that hold what
// was read are counted first, with a locking read, and the UPDATE runs only
// when exactly one does; it changes one row at most (LIMIT 1) whatever the
// table's engine, so that a table whose rows a ROLLBACK cannot restore
// (MEMORY, Aria) never has two rows changed by one post.
TRowPost PostRowEdit(TUniConnection& connection, const TResultTable& table, const TRowEdit& edit,
                     TPostScope scope = TPostScope::OwnTransaction);

// A row of the table read again by its key (ReadRowsByKey).
struct TKeyedRow {
  bool Found = false;  // a row holds the key
  // Every result column's text and NULL flag as the server holds them, in
  // the form the result's rows are read in.
  std::vector<std::string> Values;
  std::vector<bool> Nulls;
};
// The rows of the keys (each the texts of the Key columns, in their order,
// as the result shows them) as the server holds them now, one for each key,
// in their order; a few statements of many keys each. The connection reads
// them with the settings of the session whose result they are (its time
// zone, sql_mode and character sets: TUniConnection::TakeSessionSettings).
std::vector<TKeyedRow> ReadRowsByKey(TUniConnection& connection, const TResultTable& table,
                                     const std::vector<std::vector<std::string>>& keys);

// The note of a row written into the user's open transaction.
extern const char* const kIntoOpenTransactionText;

// The sentence of a row that is no longer as it was read.
extern const char* const kRowNotFoundText;

// What a post that lost the user's transaction adds to the server's message.
extern const char* const kTransactionRolledBackText;
