#pragma once
// Base of the source option models: where the rows of one conversion item come
// from and which of its columns are converted. It keeps the column selection,
// reads the source's column names and a sample of up to 10 rows, builds the
// source's table structure and sets up the reader of the run.
#include <memory>
#include <string>
#include <vector>

#include "database/UTableStruct.h"
#include "engine/UDBTableStruct.h"
#include "engine/UPartColumnDataReaderAdapter.h"
#include "foundation/UDataConvertModel.h"
#include "foundation/UDataReader.h"
#include "foundation/UDataWriter.h"
#include "platform/rtl/Classes.h"

class TSourceOptions : public TDataConvertModel {
public:
  // The rows of a sample, at most.
  static constexpr int kSampleRowCount = 10;

  TSourceOptions();
  ~TSourceOptions() override;

  // "Columns" (selected indexes + 1 joined by "|"), "SelectedColumnNames", "MapColumns".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  // Reads the column names and up to 10 sample rows from the source.
  void Refresh() override;
  // Refresh unless a sample was taken: a window showing the columns of a
  // session opened from its file (which reads no sample outside a window run).
  void EnsureSample() {
    if (!FSampleTaken) Refresh();
  }
  bool SampleTaken() const { return FSampleTaken; }
  // The rows a user asks to see (Show Data): the sample as Refresh reads it,
  // unless the source says otherwise (a query's, see there). Sets
  // FRowsNotShown when no rows could be shown, and why.
  virtual void Preview() { Refresh(); }
  // Ends a Refresh or Preview running on another thread; they raise then.
  // Nothing in the base (its reads end by themselves).
  virtual void StopRead() {}
  // False while the source's columns are known only once the run reads them
  // (a query the server can not describe beforehand): OriginColumnCount is 0
  // then, and the column selection is the run's to make.
  bool ColumnsKnown() const { return FColumnsKnown; }
  std::string GetLogInfo() override;

  virtual std::unique_ptr<TTableStruct> CreateTableStruct();
  // The reader of the run: the data reader itself when every column is
  // selected, else a column-subset reader over it (owned by the model).
  virtual TDataReader* DataReader();
  virtual std::unique_ptr<TDataReader> CreateDataReader() = 0;
  // Sets the reader up for the conversion.
  virtual void ConfigDataReader() = 0;
  // Sets the reader up for the sample; the base calls ConfigDataReader.
  virtual void ConfigSampleReader();
  // The structure's column names := the selected names.
  virtual void ApplyColumnsToTableStruct();
  // The names of the selected columns in selection order.
  virtual TStringList GetSelectedColumnNames();
  // Empties the selection when an index lies beyond the last origin column.
  virtual void CheckSelectedColumns();
  virtual bool IsValidSource() { return true; }
  // Why a window can not show the source as the session file gives it (the
  // page's list does not offer it); empty when it can. Known once the file
  // was read for a window.
  virtual std::string NotShownText() { return {}; }
  virtual void BeforePrepareConvert() {}
  // Raises when the source is not there to be read (a table that does not
  // exist), reading none of its rows; nothing in the base.
  virtual void CheckSourceThere() {}
  // Position of the name among the origin columns, found as the server
  // finds a column (exactly that name first, else one that differs in letter
  // case only); -1 when absent.
  virtual int IndexOfOriginColumn(const std::string& name);
  virtual void RefreshTableStruct();
  // The table the rows come from, for a writer that names its target after
  // it; empty for a source of no table (a query).
  virtual std::string SourceTableName() { return {}; }
  virtual std::string GetSourceDescription() = 0;
  virtual std::string GetSourceName() = 0;
  virtual void SetSourceName(const std::string& name) = 0;
  virtual void SetParam(const std::string& name, const std::string& value) = 0;
  virtual std::string GetParam(const std::string& name) = 0;

  int SelectedColumnCount() const { return FSelectedColumns.Count(); }
  int OriginColumnCount() const { return FOriginColumnNames.Count(); }
  bool IsColumnSelected(int originIndex) const { return IndexOfSelectedColumn(originIndex) >= 0; }
  int IndexOfSelectedColumn(int originIndex) const;
  void ClearSelectedColumns();
  void AddSelectedColumn(int originIndex, const std::string& name);
  void SelectAllColumns();
  // Rebuilds the indexes from the kept names (-1 for a name no longer present).
  void ResolveSelectedColumnNames();
  // The origin columns a page ticks, given in the page's (source) order, in
  // the order of the selection held when they are the very columns it
  // selects (by its names where it keeps them, else by "Columns"): a
  // selection that orders its columns otherwise keeps its order while the
  // ticks stay as it made them. Other ticks come back as given, and so do
  // the ticks of one item whose selection was made for another source.
  std::vector<int> InSelectionOrder(const std::vector<int>& ticked);
  void ClearSelectionUnlessMapped();
  // column=field type name of the structure.
  std::unique_ptr<TStringList> GetFieldTypeNames();
  // Before a run: hook, sample, selection check (all columns when none is
  // left), structure, reader. An unattended run takes the sample just read for
  // the same source (the set of a many-table run reads it when it points the
  // source at the item) instead of reading it again; a windowed run reads it
  // anew, since the user may have waited since.
  void PrepareConvert();
  // Before PrepareConvert, for a source whose rows come from a statement of
  // the user's that runs once (a query): its columns as the server describes
  // the statement without running it, and the session's selection held to
  // them and resolved as PrepareConvert resolves it, so that a column it
  // lacks (MissingSelectedColumn), and the item's other checks of the
  // columns (destColumns: the number of destination columns, "Fields"),
  // refuse the item before the statement is sent. A selection or destination
  // columns that a statement the server can not describe leaves unchecked
  // are refused too. True when the columns were looked at; false when
  // nothing needs them (a table, whose sample runs no user's statement, or a
  // query without a selection or destination columns). namesNeeded: the
  // target names the columns by their names, which are then looked at too.
  virtual bool DescribeBeforeRun(int destColumns, bool namesNeeded) {
    (void)destColumns;
    (void)namesNeeded;
    return false;
  }
  bool AllColumnsSelected();
  void ClearSample();
  // The sample's rows as the run's reader gives them: the selected columns, in
  // the selection's order (an empty text for a column the sample lacks).
  TSampleRows SelectedSampleRows() const;

  // A column that the session's selection names and the source lacks, as the
  // last PrepareConvert found it: the key that gives it ("Columns",
  // "SelectedColumnNames" or an older key: the key that decides the selection,
  // the names where the session gives both), the value as the
  // key gives it (a column number from 1, or a name), the source ("the table
  // \"t\"") and how many columns it has. Key is empty when every selected
  // column is there, and for a one-item selection made for another source (a
  // window's whose table was changed), which PrepareConvert replaces by every
  // column as before. A set's selection is the session's for every item.
  // The run's names taken from the first item of a set (see
  // TNItemSourceSetOptions::TakeFirstItemColumns): that item as messages name
  // it (empty when the session names the columns itself), and whether they
  // are all of its columns (else those "Columns" numbers there), so that an
  // item may have no other column.
  struct TNamesFrom {
    std::string Source;
    bool Whole = false;
  };
  // Unknown: the source's columns are known only once its statement runs (a
  // query the server can not describe), so no selection can be held to them;
  // Value and Columns are empty then.
  struct TMissingColumn {
    std::string Key;
    std::string Value;
    std::string Source;
    int Columns = 0;
    TNamesFrom NamesFrom;
    // The column is one the source has and the names lack.
    bool Extra = false;
    bool Unknown = false;
  };
  const TMissingColumn& MissingSelectedColumn() const { return FMissingColumn; }
  // The same look without a run: the selection held against the columns as
  // the source last read them (the sample of a table, the description of a
  // query). A window asks it before anything runs. While the columns are
  // unknown (a query the server can not describe) a selection can not be
  // held to them: that is told (Unknown), and refuses the run as a missing
  // column does.
  const TMissingColumn& FindMissingSelectedColumn();
  // Looks again (FMissingColumn) with the columns the last sample read gave,
  // and raises the refusal when a selected column is missing.
  void RefuseMissingSelectedColumn();
  // The refusal's text: "The session's "<key>" names column <n>|the column
  // "<name>", which <source> does not have (it has <n> columns)."; for
  // unknown columns that the key's selection (or, key "Fields", destination
  // columns) can not be checked and so is not run; empty when nothing is
  // missing.
  static std::string MissingColumnText(const TMissingColumn& missing);
  // Where the session gives both keys and its "Columns" selects other columns
  // than its names (other ones, in another order, or one the source lacks):
  // a text naming both, for the log; the names decide. Empty otherwise, and
  // for an item of a set (whose "Columns" numbers its first table). Set by
  // the last PrepareConvert.
  const std::string& ColumnsDisagreement() const { return FColumnsDisagreement; }
  // The refusal of destination columns ("Fields", destColumns of them) that
  // can not be held to the source's columns, which are known only once its
  // statement runs; empty while the columns are known, and without any.
  std::string UncheckedFieldsText(int destColumns);

  // The selection as the session gives it (indexes and names), to be given
  // back to the source when a set points it at its next item.
  struct TSelection {
    TStringList Columns;
    TStringList Names;
    TNamesFrom NamesFrom;
    TStringList FileColumns;
    bool FileNamesOnly = false;
  };
  TSelection Selection() const {
    return {FSelectedColumns, FSelectedColumnNames, FNamesFrom, FFileColumns, FFileNamesOnly};
  }
  void RestoreSelection(const TSelection& selection);

  // Where the session file gave "Columns" beside the names of the selected
  // columns, one number for each name: the position (0-based) each selected
  // column had when the session was saved, in selection order, which ties
  // it to its entry of a field map that lists every column of the source as
  // it then stood. Empty where the file gave not both, and once the
  // selection is made anew.
  std::vector<int> SavedColumnPositions() const;
  // The session file named the selected columns without a number for each
  // (no "Columns", or not one number a name): the positions they had when
  // it was saved are not known.
  bool SavedWithoutPositions() const;
  // The key of the session file that gave the names ("SelectedColumnNames",
  // or an older key).
  const std::string& NamesKey() const { return FNamesKey; }

  // How messages name the source: "the table \"t\"", "the query's result".
  virtual std::string SourceInMessages() { return "the source"; }

  // "SetType1To1", "SetTypeNTo1" or "SetTypeNToN".
  std::string FSetType = "SetType1To1";
  std::string FItemName;
  std::string FDefaultDestName;
  bool FMapColumns = false;
  // Origin indexes (0-based, decimal text) in selection order.
  TStringList FSelectedColumns;
  TStringList FSelectedColumnNames;
  TStringList FOriginColumnNames;
  TSampleRows FSampleRows;
  // The names and field types of the columns as the sample read gave them.
  TFieldNamesAndTypes FSampleFields;
  // Why a Preview shows no rows (empty when it did, and after a Refresh).
  std::string FRowsNotShown;
  std::unique_ptr<TDataReader> FDataReader;
  std::unique_ptr<TTableStruct> FTableStruct;
  TPartColumnDataReaderAdapter FPartColumnAdapter;

protected:
  // Makes the structure and the reader; called by the constructor of each
  // concrete source (virtual calls do not reach a subclass from this constructor).
  void CreateParts();
  // Reads the column names and the sample rows; the reader is closed after
  // unless keepOpen (its rows are then read on by the run).
  void ReadSample(bool keepOpen);
  // True when the sample is read from the rows of the run itself (a source
  // that is not to be executed twice): PrepareConvert then always reads it,
  // and leaves the reader open for the run.
  virtual bool SampleOpensRun() { return false; }
  // What the selection is made for: the source as one text (its table, its
  // query), or empty for a source that does not say.
  virtual std::string SelectionSource() { return {}; }

  // The key whose values decide the selection at a run: the names when kept
  // (FNamesKey), else "Columns"; empty when nothing is selected.
  std::string SelectionKey();
  // True when the session names the selected columns: the source (each table
  // of a set) gives its own columns of those names, whatever "Columns" holds.
  bool NamesDecideSelection() const;
  // The selected names that the session file gave cut at "|", joined again
  // where the origin columns have a name that holds "|".
  void SpellNamesAsColumns();
  // True when "Columns" selects columns of the source that the names spell
  // (joined by "|": a name holding "|" comes back from the file in pieces).
  bool NamesAreTheSelectedColumns() const;
  // The selection from now on is made for the source as it stands.
  void SelectionMadeHere() { FSelectionSource = SelectionSource(); }
  // The part of PrepareConvert that follows the read of the columns: the
  // selection held to them (FindMissingSelectedColumn), resolved (all
  // columns when none is left), the structure and the reader set up.
  void SelectColumns();

  // The SQL text of the reader's last sample (empty for other readers).
  std::string FSampleSql;
  bool FSampleTaken = false;
  bool FColumnsKnown = true;
  // The key of the session file that gave FSelectedColumnNames.
  std::string FNamesKey = "SelectedColumnNames";
  // At the end of a load: the selection as the file gave it is kept for
  // SavedColumnPositions.
  void KeepFileSelection();

private:
  std::string FSelectionSource;
  TMissingColumn FMissingColumn;
  std::string FColumnsDisagreement;
  // "Columns" as the file gave it beside the names; the file gave names alone.
  TStringList FFileColumns;
  bool FFileNamesOnly = false;
  // The text of ColumnsDisagreement for the numbers the session gave.
  std::string ColumnsDisagreementText(const TStringList& numbers);
  TNamesFrom FNamesFrom;
};

// "Abstract Error" for operations a source does not implement.
[[noreturn]] void RaiseAbstractError();
