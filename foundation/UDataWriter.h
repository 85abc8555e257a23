#pragma once
// A sink of rows. The record loop calls BeforeWork, then per row BeginRecord,
// SetValue for every column and Write, and at the end AfterWork.
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TDataReader;
class TStringList;
class TTableStruct;

// Sample rows of a source: up to 10 rows, each a list of value texts in
// source-column order.
using TSampleRows = std::vector<std::vector<std::string>>;

class TDataWriter : public TObject {
public:
  // The destination column names (owned by the writer).
  virtual TStringList* GetFieldNames() = 0;
  // Checks, before any row of the source is read, that the target can be
  // written; raises a message that names the target and the reason. Leaves
  // nothing behind. Nothing in the base.
  virtual void CheckTarget() {}
  // Lets go of what CheckTarget kept for BeforeWork (a target it read), when
  // the run ends before BeforeWork took it; nothing in the base.
  virtual void ReleaseCheckedTarget() {}
  // The existing file that CheckTarget will read to go on from it (a
  // workbook the rows are added to), asked before the check so that a window
  // can say what it waits on; empty when the check reads no target (the base).
  virtual std::string TargetToRead() const { return {}; }
  // Gives up a CheckTarget that another thread runs (the read of an existing
  // target): the check raises soon after. Only this may be called meanwhile.
  // Nothing in the base.
  virtual void CancelCheck() {}
  // Checks, with the target and before the source's statement is sent, that
  // the writer can take the rows of the source under the name it gives
  // (tableName: the source's table; empty for a query, which names none);
  // raises why not. Nothing in the base.
  virtual void CheckSourceTable(const std::string& tableName) { (void)tableName; }
  // Opens the target before the first row; nothing in the base.
  virtual void BeforeWork() {}
  // Finishes and closes the target after the last row; nothing in the base.
  virtual void AfterWork() {}
  // Ends a run that was stopped before its end, in place of AfterWork. A
  // writer that can drop what it wrote does so, leaves the target as it was
  // and answers true. The base finishes the target (AfterWork) and answers
  // false: rows a database table already took cannot be taken back.
  virtual bool AbandonWork() {
    AfterWork();
    return false;
  }
  // Starts a new output row; nothing in the base.
  virtual void BeginRecord() {}
  // Sets one value (0-based column) of the current row; nothing in the base.
  virtual void SetValue(int index, const std::string& text) {
    (void)index;
    (void)text;
  }
  // True when the writer takes its values as views (SetValueView), so the
  // record loop hands it the reader's bytes without copying them first.
  // False in the base.
  virtual bool TakesValueViews() { return false; }
  // Sets one value from a view that stays valid until the call returns; the
  // base copies it and calls SetValue.
  virtual void SetValueView(int index, std::string_view text) { SetValue(index, std::string(text)); }
  // Sets a column of the current row that holds no value (SQL NULL). The
  // base writes it as the empty text; formats that can tell a null from an
  // empty text override it.
  virtual void SetNullValue(int index);
  // Emits the current row; nothing in the base.
  virtual void Write() {}
  // Lines that say which text of the values written since the last call the
  // target could not hold (characters its text encoding has not), one per
  // column; the counts then start again. None in the base.
  virtual std::vector<std::string> TakeTextLosses() { return {}; }
  // Lines for the run's log that tell what a completed target lost beside
  // what the run wrote (sheets it removed); the list then starts again. None
  // in the base.
  virtual std::vector<std::string> TakeNotices() { return {}; }
  // Takes what the open reader tells of its columns (GetColumnKind, by the
  // columns' places, and the zones of its instants) before the first record
  // of an item. Nothing in the base.
  virtual void TakeSourceColumns(TDataReader& reader) { (void)reader; }
  // True when the writer states the instants of TIMESTAMP values (in UTC):
  // a source whose statement no zone changes otherwise then gives them in
  // UTC, which names every instant once. False in the base.
  virtual bool StatesInstants() { return false; }
  // "To File: <name>" in the file writers; empty in the base.
  virtual std::string GetDescription() { return {}; }
  virtual bool NeedInitBySourceTableStruct() { return true; }
  // Takes names and types from the source structure; nothing in the base.
  virtual void InitBySourceTableStruct(TTableStruct* tableStruct) { (void)tableStruct; }
  // A later item of a shared target begins (the writer stays open): each
  // column's kind is taken anew from what this item gave (InitBySourceTableStruct,
  // ReadSourceSample), so that its values are written as its own types say;
  // the columns' names and places stay. Nothing in the base.
  virtual void TakeItemColumns() {}
  virtual bool NeedReadSourceSample() { return false; }
  // Inspects sample rows (date and number formats); nothing in the base.
  virtual void ReadSourceSample(const TSampleRows& sample) { (void)sample; }

  // "DataWriter class " + the class name + CR LF + " Desc: " + GetDescription.
  std::string GetLogInfo();
  // The number of names in GetFieldNames.
  int GetWriteColumnCount();
};
