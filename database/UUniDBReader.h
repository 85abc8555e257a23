#pragma once
// The row source of every database export: the rows of a table or of a query,
// read forward only, each value as text. A reader streams its rows over a
// connection of its own (a copy of the logon's settings), so other windows can
// keep querying the logon's connection while an export runs; stopping early
// closes that connection instead of reading the rest of the result.
//
// A query is executed once per read: its row count stays unknown (counting
// it would run it again), and a sample of its first rows (OpenFirst) is kept
// so that an Open that follows reads them again from the same execution.
// The SQL text is one statement: a text of several is refused before any of
// it is sent, and a statement that returns no rows fails ("The SQL statement
// does not return rows") after its one execution; one that returns further
// result sets after its first (a procedure's) fails once its first result set
// was read to its end, saying how many were left out. A
// table's rows are counted on a further connection while they stream, so the
// first row never waits for the count.
//
// A thread that keeps a window answering (a TServerWaitScope open on it,
// platform/db/ServerWait.h) never waits on the server here: the statement's
// connect and execution run on a worker, its rows are fetched ahead by a
// thread of their own, and a wait for the count goes to a worker too.
// Cancel ends the statement on the server (KILL QUERY over a second
// connection) from any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/UDBReader.h"
#include "platform/db/Uni.h"
#include "platform/db/UniDescribe.h"

class TDBHelper;
class TTimestampInstants;

class TUniDBReader : public TDBReader {
public:
  TUniDBReader();
  ~TUniDBReader() override;

  void Open() override;
  // Clears the column names, closes the rows (an unfinished stream by closing
  // the reader's connection) and sets the record count to 0.
  void Close() override;
  // A table's sample swallows a failing statement (no rows then), unless
  // Cancel ended it.
  void OpenFirst(int rowCount) override;
  void GotoIndex(int index) override;
  bool HasNext() override;
  void Next() override;
  std::string GetFieldName(int index) override;
  // The value text: the server's text, the bytes of a binary column as
  // hexadecimal digits (two upper-case digits a byte), empty for a null.
  const std::string& GetFieldValue(int index) override;
  // The value text as above, large objects through the unload rule (files of
  // their own when the LOB options say so; the value is then the file's path).
  const std::string& FilteredValue(int index) override;
  // The same text as FilteredValue; the server's text is viewed where it
  // lies in the row just fetched, so only bytes shown as hexadecimal digits
  // and unloaded large objects are made into a text of their own.
  std::string_view FilteredView(int index) override;
  // The field's own null flag: read from the row, nothing copied.
  bool IsFieldNull(int index) override;
  // The row count; waits for a count that is still being taken.
  int GetRecordCount() override;
  // True while the row count is not known: a query, a table whose count is
  // still being taken, or a count that failed (the cached count is -1).
  bool IsRecordCountUnknown() override;
  void SetFetchRows(int rows) override;
  int GetFetchRows() override;
  // A connect still waiting is given up; a statement running on the server
  // is ended there (KILL QUERY over a connection of its own), and the read
  // that waits for it fails soon after.
  void Cancel() override;

  // The record count of the rows just opened: unknown (-1) for a query; for
  // a table a count started on a connection of its own, unknown until it
  // arrives (and when it fails). An unattended run shows no progress total:
  // there the table is counted only when a step asks for the count
  // (GetRecordCount), over the logon's connection.
  virtual void CountRecords();
  // A sample of a table (OpenFirst) runs the table's statement itself and
  // keeps its first rows, so that the Open that follows reads them again
  // from the same execution, as for a query.
  void SetSampleOpensRun(bool value) { FSampleOpensRun = value; }
  // The logon's connection (not owned): the reader reads over a copy of it.
  virtual void SetConnection(TUniConnection* connection);
  // The database the reader's statements run in (a query saved with the
  // database it was written for); empty: the logon's database.
  void SetDatabase(const std::string& database) { FDatabase = database; }
  // The zone TIMESTAMP values are given in: a fixed offset ("+00:00");
  // empty: the session's own text. A base table without generated columns
  // is read in a session of that zone (nothing of the user's is evaluated
  // there). A query, a view and any other table are evaluated in the user's
  // own zone (the server's default), as the client has them; with restate,
  // the values of their TIMESTAMP columns are restated in the zone
  // (TTimestampInstants): one that names no single instant (an hour the
  // user's zone repeats) is given as the server reads it and counted
  // (TakeValueLosses); without, they come as the session shows them, and
  // GetInstantZone tells the rules that read them. Rows read otherwise (a
  // sample kept) are not given again.
  void SetTimeZone(const std::string& zone, bool restate = true);
  // One line per column whose TIMESTAMP values named no single instant since
  // the last call; the counts then start again.
  std::vector<std::string> TakeValueLosses() override;
  const std::string& GetDatabase() const { return FDatabase; }

  // TIMESTAMP columns are instants, JSON columns (MySQL's type, MariaDB's
  // "json" format) JSON documents.
  TColumnKind GetColumnKind(int index) override;
  // A column of a base table that the server generates (VIRTUAL, PERSISTENT
  // or STORED), by where the server says the result's column comes from;
  // the server is asked once per opening, on a session of its own.
  bool IsGeneratedColumn(int index) override;
  // The rules of the zone the TIMESTAMP values come in: the zone set by
  // SetTimeZone where the session is in it or its values are restated (an
  // offset: no lookup), else the session's own.
  std::shared_ptr<const TTimeZoneRules> GetInstantZone() override;
  // The zone of a session of the logon's own (the server's default), read
  // once on a session of its own.
  std::shared_ptr<const TTimeZoneRules> GetSessionZone() override;
  bool InstantsInSessionZone() override { return FSessionTimeZone.empty() && !FRestates; }

  // The columns of the reader's statement as the server describes it when it
  // prepares it on the reader's own connection (DescribeResultColumns): the
  // statement is not run. False when the server tells them only once the
  // statement runs (a CALL, a DELETE ... RETURNING). A text of several
  // statements and the server's refusal of the statement (bad SQL, a missing
  // table) raise, with nothing run; Cancel gives the wait up.
  bool DescribeColumns(TResultColumns& columns);
  // Raises the reader's error for an SQL text of more than one statement:
  // the text is one statement, sent once.
  static void CheckOneStatement(const std::string& sql);
  // A field's value as the reader gives it (LOB unloading apart): the
  // server's text, bytes of every binary type as hexadecimal digits, empty
  // for a null.
  static void AssignValueText(std::string& out, const TField& field);

  TUniConnection* GetConnection() const { return FConnection; }
  TUniQuery* GetQuery() const { return FQuery.get(); }

private:
  class TTableCounter;

  void CloseQuery();
  // Raises once the rows were read to their end when the statement returned
  // further result sets (a procedure's): they were read past, not exported.
  void CheckLaterResultSets() const;
  // Takes the result of the table count when it has arrived (or waits for it).
  void TakeCount(bool wait);
  // Counts the table now, over the logon's connection.
  void CountNow();
  void PrepareOwnConnection();
  void NewQuery();
  void FillColumnNames();
  // The value texts and the text fields of the rows just opened.
  void TakeFields();
  const std::string& ValueText(int index, bool lobRule);
  // The LOB options send LOB values to files of their own.
  bool UnloadsLobs() const;
  void OnScriptError(TUniScript& sender, const EDatabaseError& error, const std::string& sql, TErrorAction& action);
  // The zone the own session is set to for the zone asked for, and whether
  // the TIMESTAMP columns are restated; asks the server what it needs.
  void ChooseSessionZone();
  // The source table is a base table without generated columns, as the
  // server lists it: no expression of it depends on the session's zone.
  bool IsPlainTable();
  // The value of a TIMESTAMP column restated in the zone asked for.
  void RestateTimestamp(size_t column, std::string& value);
  // One row of a lookup on a connection of its own in the user's zone.
  std::vector<std::string> LookUp(const std::string& sql);

  TUniConnection* FConnection = nullptr;
  std::unique_ptr<TUniConnection> FOwnConnection;
  std::string FDatabase;
  // The zone asked for, and the zone the own connection's session was set to.
  std::string FTimeZone;
  std::string FSessionTimeZone;
  // The rules read for the session's own zone (FUserZone), and the rules of
  // the zone on a new session of the logon's, set to the zone given (empty:
  // its own).
  std::shared_ptr<const TTimeZoneRules> FSessionZone;
  std::shared_ptr<const TTimeZoneRules> ReadZone(const std::string& zone);
  // A new session of the logon's in that zone (the server's own where the
  // zone is empty), cut off by Stop.
  std::unique_ptr<TUniConnection> OpenSessionIn(const std::string& zone);
  // TIMESTAMP columns are restated when asked for (a query or a view, a zone
  // asked for), from the user's zone named so by the server.
  bool FRestate = true;
  bool FRestates = false;
  std::string FUserZone;
  // The table whose kind was asked last ("schema\ntable"), and its kind.
  std::string FKindOf;
  bool FPlainTable = false;
  std::unique_ptr<TTimestampInstants> FInstants;
  std::unique_ptr<TUniConnection> FLookups;
  // Per column: restated; the values not stated exactly; the row last counted.
  std::vector<bool> FRestated;
  std::vector<int64_t> FUnstated;
  std::vector<int> FUnstatedRow;
  std::string FRestateScratch;
  std::unique_ptr<TUniQuery> FQuery;
  std::unique_ptr<TUniScript> FScript;
  std::unique_ptr<TDBHelper> FDBHelper;
  std::vector<std::string> FValues;
  // Per column, its name in the names of its values' files (LobFileNameParts).
  std::vector<std::string> FLobNames;
  // Per column, the row whose value was written to its file last (-1: none),
  // and that file's path.
  std::vector<int> FLobRows;
  std::vector<std::string> FLobPaths;
  // Per column, the field whose text is the value as it is (no bytes shown
  // as digits; a large object only while the LOB options keep it in place):
  // FilteredView views it. No field for the others.
  struct TTextField {
    const TField* Field = nullptr;
    bool Lob = false;
  };
  std::vector<TTextField> FTextFields;
  // Per column of the open result: generated by the server; asked once.
  std::vector<bool> FGenerated;
  bool FGeneratedKnown = false;
  std::unique_ptr<TTableCounter> FCounter;
  // The SQL text that the open query runs, and the rows a sample keeps.
  std::string FOpenSql;
  int FKeepRows = 0;
  bool FSampleOpensRun = false;
  // The count statement of a table that is counted when asked.
  std::string FCountSql;
  // Set by Cancel (the own connection's connect gives up on it); cleared by Open.
  std::atomic<bool> FCancelled{false};
  // The server's id of the own connection (what Cancel's KILL QUERY names); 0 while none is open.
  std::atomic<unsigned long> FServerThreadId{0};
};
