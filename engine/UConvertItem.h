#pragma once
// One conversion item of a session: the option models of the item that is
// current, its reader and writer prepared for the record loop, the rows
// window, the column-count check, and the rejected-rows file.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/UBlobUnloadOptions.h"
#include "engine/UBadFileCreator.h"
#include "engine/UDestItemInfo.h"
#include "platform/rtl/Classes.h"

class TSourceOptions;
class TDestOptions;
class TConvertRowsSelectOptions;
class TConvertMiscOptions;
class TDataReader;
class TDataWriter;
class TPartRowDataReader;
class TBlobUnloadOptions;

class TConvertItem {
public:
  TConvertItem();
  ~TConvertItem();
  TConvertItem(const TConvertItem&) = delete;
  TConvertItem& operator=(const TConvertItem&) = delete;

  // Source and destination prepared, reader (with its rows window) and
  // writer taken, the writer told the source structure and, in a run of
  // several items, the source sample. Called before the reader is opened.
  void Prepare();
  // Right after the reader was opened: the bad file takes the reader, the
  // rows window is checked against the real total, the column counts are
  // compared.
  void DoAfterDataReaderOpen();
  // The misc options' ErrorsToAllow.
  int GetErrorsToAllow() const;
  // The destination's IsValidDest.
  bool CanConvert() const;

  TDataReader* GetDataReader() const { return FDataReader; }
  // The source's reader gives up what it waits for (its sample, its
  // statement, its rows); callable while the item is prepared or run.
  void CancelSourceRead();
  TDataWriter* GetDataWriter() const { return FDataWriter; }
  TBadFileCreator* GetBadFileCreator() const { return FBadFileCreator.get(); }
  TDestOptions* GetDestOptions() const { return FDestOptions; }

  // The destination columns of the selected columns, in selection order,
  // where the session's "Fields" lists an entry for each column of the
  // source as it stood when the session was saved (an older session's
  // field map) while its selection takes fewer. Each selected column takes
  // the entry of its own column: the one at the number "Columns" gave it
  // beside its name, wherever the column stands now; in a session that
  // gives no names, the one at the column's position, the source as the
  // map lists it. An entry that can not be tied to its column refuses the
  // session (raised, naming it): a number past the map, names without their
  // numbers, a map of another count of columns than the source has. False,
  // and items untouched, where the destination columns are one per selected
  // column already (or none), or the source's columns are unknown. The
  // source's selection is resolved (PrepareConvert or ResolveSelectedColumnNames).
  static bool ItemsOfSelectedColumns(TSourceOptions& source, const TDestOptions& dest,
                                     std::vector<TDestItemInfo>& items, std::string* told = nullptr);
  // The refusal of ItemsOfSelectedColumns for the source's columns as last
  // read (a window asks before anything runs); empty when the entries are
  // tied to the columns, or none need to be. The source's selection is left
  // as it was.
  static std::string UntiedFieldsText(TSourceOptions& source, const TDestOptions& dest);

  // The current item's models (not owned).
  TSourceOptions* FSourceOptions = nullptr;
  TDestOptions* FDestOptions = nullptr;
  TConvertRowsSelectOptions* FRowsSelectOptions = nullptr;
  TConvertMiscOptions* FMiscOptions = nullptr;
  bool FMultiItem = false;
  // In a run of several items, the folder the item's large objects go to
  // under the chosen root (its name told apart from the other items').
  std::string FLobFolderName;
  // The large-object files the run made (shared by its items); a run starts
  // it anew.
  std::shared_ptr<TLobFileRun> FLobRun;
  // The reader of the run: the source's, or the rows window over it (not owned).
  TDataReader* FDataReader = nullptr;
  // The writer of the run, owned by the destination options.
  TDataWriter* FDataWriter = nullptr;
  std::unique_ptr<TBadFileCreator> FBadFileCreator;
  // Runs the writer's CheckTarget for Prepare: the converter of the run
  // sets it to tell its status when the check reads an existing target, to
  // let a window's thread go on meanwhile, and to stop there after a Stop.
  // Unset, the check simply runs.
  std::function<void(TDataWriter& writer)> OnCheckTarget;

private:
  void CheckTarget();
  // The source's columns as they stand: a selected column the source lacks,
  // and destination columns ("Fields") that do not fit the selection, refuse
  // the item; "Fields" of every column give the selected ones theirs.
  void CheckColumns(bool opensTarget);
  // The target is an SQL script whose statements name the source's columns.
  bool NamesSourceColumns() const;
  // Such a script refuses columns it could not name (repeated, without a
  // name), before the item's rows are read.
  void CheckColumnNames(bool opensTarget, const TStringList& names);
  void ConfigDataReaderWithConvertRowsSelectOptions();
  // Gives the database reader the destination's large-object options. In a
  // run of several items each item unloads into a folder of its own under
  // the chosen root, named after its source item.
  void ConfigLobOptions();
  void CheckSkipRows();
  void CheckColumnCount();
  void RefuseMissingSelectedColumn();
  bool MatchDestItemsToColumns();
  void LogDescriptions();

  // The rows window of the last Prepare; replaced by the next one.
  std::unique_ptr<TPartRowDataReader> FPartRowReader;
  // The large-object options of the current item of a many-item run.
  std::unique_ptr<TBlobUnloadOptions> FItemLobOptions;
};
