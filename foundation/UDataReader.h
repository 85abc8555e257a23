#pragma once
// A source of rows. The record loop opens it, and while HasNext is true reads
// each column's value and calls Next.
//
// Value texts are returned by reference: a reference stays valid until the
// reader moves (Next, GotoIndex, Open, Close) and may be overwritten by the
// next call for the same column.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TTimeZoneRules;

class TDataReader : public TObject {
public:
  // The current row index (1 after Open, plus 1 per Next).
  virtual int GetRecordIndex();
  // " Row " + the current row index (used in error messages).
  virtual std::string GetPositionText();
  virtual int GetState();
  // "DataReader class " + the class name + CR LF + " Desc: " + GetDescription.
  virtual std::string GetLogInfo();
  virtual void Open() = 0;
  virtual void Close() = 0;
  // Open again; the base calls Open.
  virtual void Reopen();
  // Opens for a preview of the first rows; the base ignores the count and calls Open.
  virtual void OpenFirst(int rowCount);
  // Moves forward to the 1-based row index.
  virtual void GotoIndex(int index) = 0;
  // True while the current row exists.
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual std::string GetFieldName(int index) = 0;
  // The value of the 0-based column as text.
  virtual const std::string& GetFieldValue(int index) = 0;
  // The value prepared for writing; the base returns GetFieldValue.
  virtual const std::string& FilteredValue(int index);
  // The value prepared for writing as a view of the reader's own bytes; it
  // stays valid as a FilteredValue reference does. A reader that holds the
  // row's bytes already gives them without a copy; the base views
  // FilteredValue.
  virtual std::string_view FilteredView(int index);
  // True when the 0-based column of the current row holds no value (SQL
  // NULL); its value text is then empty. The base has no such values.
  virtual bool IsFieldNull(int index);
  // Rows the reader will deliver.
  virtual int GetRecordCount() = 0;
  virtual int GetFieldCount() = 0;
  virtual bool IsRecordCountUnknown();
  // "From Table: ...", "From Query: ...", "From File: ...".
  virtual std::string GetDescription() = 0;
  // The file that receives rejected rows.
  virtual std::string GetBadFileName() = 0;
  // What the source tells of a column's values beyond their texts, once the
  // reader is open: instants (TIMESTAMP values, each shown on the clock of
  // GetInstantZone), or JSON documents. Plain in the base.
  enum TColumnKind { ckPlain, ckInstant, ckJson };
  virtual TColumnKind GetColumnKind(int index) {
    (void)index;
    return ckPlain;
  }
  // The column, once the reader is open, is one its source generates from
  // other columns (a generated column of a table): a copy of the table takes
  // no value for it. False in the base.
  virtual bool IsGeneratedColumn(int index) {
    (void)index;
    return false;
  }
  // The rules of the zone whose clock the instants are shown on, and of the
  // zone the source's own sessions show them in (the two differ when the
  // reader took its instants in UTC); taken from the source when first asked
  // for. Null in the base: no instants.
  virtual std::shared_ptr<const TTimeZoneRules> GetInstantZone() { return nullptr; }
  virtual std::shared_ptr<const TTimeZoneRules> GetSessionZone() { return nullptr; }
  // True when the two zones above are one (asking nothing of the source).
  virtual bool InstantsInSessionZone() { return true; }
  // Gives up what the reader waits for at its source (a statement running on
  // a server, which then ends): a read that waits returns soon, failing or
  // at an end. Callable from any thread, also while another one runs Open or
  // Next. The base has nothing to give up.
  virtual void Cancel() {}
  // What the reader could not give exactly since the last call (values its
  // source's text does not name alone), a line per column; the counts then
  // start again. The base loses nothing.
  virtual std::vector<std::string> TakeValueLosses() { return {}; }

protected:
  int FState = 0;
  int FRecordIndex = 0;
};
