#pragma once
// What a window shows of a user's query before the export runs it, without
// changing data: the columns as the server describes them when it prepares
// the statement (which does not run it), and, asked for by the user (Show
// Data), its first rows read where the server refuses every change.
//
// The first rows are read on a connection of its own, in a read-only
// transaction of a session made read-only, and the connection is closed
// after, whatever happened: a statement that would change data (DELETE ...
// RETURNING, a function that writes) is refused by the server. Only a
// statement whose columns the server describes beforehand is run so: one it
// cannot describe (a CALL, whose procedure could end the transaction and make
// the session writable again, a DELETE ... RETURNING) is not run at all.
//
// Every look uses a connection of its own made from the logon's settings, in
// the database given, and waits at most kLockWaitSeconds for a table that a
// change of its definition holds. Stop, from any thread, ends the look in
// progress: the wait for the server is broken off and the statement is ended
// on the server (KILL QUERY); the look then raises "Stopped".
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/UDataWriter.h"
#include "platform/db/UniDescribe.h"

class TUniConnection;

class TQueryPreview {
public:
  enum class TRows {
    Read,          // the rows were read
    NotDescribed,  // the server tells no columns before the run: nothing ran
    ChangesData,   // the server refused the statement as a change of data
  };

  static constexpr int kLockWaitSeconds = 5;

  TQueryPreview();
  ~TQueryPreview();
  TQueryPreview(const TQueryPreview&) = delete;
  TQueryPreview& operator=(const TQueryPreview&) = delete;

  // The columns of the statement without running it (see DescribeResultColumns):
  // false when they are known only once it runs, also when a table it reads
  // stays held longer than kLockWaitSeconds. A text of several statements and
  // the server's refusals raise.
  bool Describe(const TUniConnection& logon, const std::string& database, const std::string& sql,
                TResultColumns& columns);
  // The columns and up to count first rows (each value as the export's reader
  // gives it: the server's text, bytes as hexadecimal digits, empty for a
  // null), read as above. Columns are also given for ChangesData.
  TRows ReadFirstRows(const TUniConnection& logon, const std::string& database, const std::string& sql, int count,
                      TResultColumns& columns, TSampleRows& rows);
  // Ends the look in progress (from any thread); nothing when none runs.
  void Stop();

private:
  std::unique_ptr<TUniConnection> OpenConnection(const TUniConnection& logon, const std::string& database);
  // Runs the look on the open connection, then lets the connection go and
  // closes it whatever happened; a stopped look raises "Stopped".
  void Finish(TUniConnection& connection, const std::function<void()>& look);
  void Release();

  std::mutex FLock;
  // The connection of the look in progress and the settings a kill uses
  // (guarded by FLock).
  TUniConnection* FConnection = nullptr;
  std::unique_ptr<TUniConnection> FKillSettings;
  std::atomic<bool> FStop{false};
};
