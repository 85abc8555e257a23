#pragma once
// One saved export: its conversion type, its six option models and the
// convert item that runs them one item at a time. All models keep their keys
// in one section of the session file.
#include <memory>
#include <string>
#include <vector>

#include "foundation/UTaskSession.h"

class TConvertTypeOptions;
class TDataConvertModel;
class TSourceSetOptions;
class TDestSetOptions;
class TItemMapOptions;
class TConvertRowsSelectOptions;
class TConvertMiscOptions;
class TConvertItem;

class TConvertSession : public TTaskSession {
public:
  // The models are made for a copy of the conversion type (the session owns
  // its copy): source set, destination set and item map through the
  // current session object factory, then rows select and misc.
  explicit TConvertSession(const TConvertTypeOptions& typeOptions);
  ~TConvertSession() override;

  // Writes the session file (mode 0600): the session's own file (IsOwnFile),
  // while it is a session file of this kind, takes every model's keys beside
  // what else it holds (SaveToIni's text: comments, other keys, a logon
  // section a batch file added); any other file, another session's included,
  // is replaced whole by a new session file. An existing file is kept as
  // "<file>.bak" once the new one is in place, but where that backup holds
  // a file that an earlier save of this session replaced whole
  // (KeepsBackupOf): the backup stays and the file at the name goes without
  // one; a backup of a file so replaced is kept in turn. Then the file becomes
  // the session's and enters the recent-files list. A save that fails (the
  // file cannot be replaced, the backup cannot be made) raises and leaves the
  // file, an older backup and the session's own file name as they were.
  void SaveAs(const std::string& fileName) override;
  // As the base, and the file holds other bytes than the save would write.
  bool BacksUpAt(const std::string& fileName) override;
  // A text file that holds the session's section.
  bool IsSessionFile(const std::string& fileName) override;
  // Recent-files entry; the file's bytes remembered (ChangedOnDisk); every
  // model loads its keys and refreshes; a missing ConvertType becomes the one
  // registered for the file's extension. A file with a NUL byte in a value
  // (NulValueProblem), or of no one encoding (EncodingProblem), raises before
  // anything loads.
  void Open(const std::string& fileName) override;
  // Equal number of models, each SameAs its counterpart.
  bool SameAs(TTaskSession* other) override;
  // Every model writes its keys into the section (section "Convert" when none).
  void SaveToIni(const std::string& fileName) override;
  // The same, and `written` receives the text that the file then holds.
  void SaveToIni(const std::string& fileName, std::string& written);
  // The text a save would write now (every model's keys), written nowhere.
  std::string GetSettingsText();
  bool IsEmpty() override;
  // A new session of the same conversion type, to be compared with this one
  // (IsModified): opening a file into it looks at no source.
  TTaskSession* CreateNew() override;
  // "From : " + source side + CR LF + "To : " + destination side.
  std::string GetDescription() override;

  int GetItemCount();
  // A run begins. Where the session's column selection holds for every item
  // (a set's), each item's columns are looked at first (its sample), and a
  // column the selection names that one of them lacks refuses the run before
  // any target is looked at, naming the key, the column and the table. The
  // selection is given to each item the run makes current, until EndRun.
  // Where the items are written into one file together, every item's source
  // is looked for first (a table that does not exist refuses the run before
  // any row is read). Where the items are to give the same columns and the
  // session names none, the first item's columns are every item's (see
  // TNItemSourceSetOptions::TakeFirstItemColumns).
  void BeginRun();
  // The item whose sample BeginRun was reading when it failed; -1 when it
  // failed otherwise (or did not).
  int ItemReadAtBeginRun() const { return FItemReadAtBeginRun; }
  // True when the items are written into one target together (similar
  // tables into one file): an item that fails fails the whole target.
  bool ItemsShareTarget();
  void EndRun();
  // Makes item i current: item map, log of the options, convert item filled.
  void ConfigOne(int index);
  bool CanConvertItem();
  // The file each item writes (date macros expanded; empty for an item that
  // writes no file), known from the session alone: nothing is asked of the
  // server and no source is read, so it can be had before the logon. Several
  // items into one file name that file each. The current item's destination
  // is left pointing at the last item.
  std::vector<std::string> GetItemTargetFiles();
  // The rejected-rows file of each item (TDBReader::BadFileNameOf its table;
  // a query's has no table name), known from the session alone as above.
  std::vector<std::string> GetItemBadFiles();
  void AfterConvertOne(int index);
  // The name of item i as the session names it (a table of a set), whether
  // or not the item was made current.
  std::string GetItemName(int index);
  // The current source item's name; the current destination's name.
  std::string GetSourceItemName();
  std::string GetDestItemName();
  // One debug line per model, secrets masked.
  void LogOptions();

  TConvertTypeOptions* GetConvertTypeOptions() const { return FConvertTypeOptions; }
  TSourceSetOptions* GetSourceSetOptions() const { return FSourceSetOptions; }
  TDestSetOptions* GetDestSetOptions() const { return FDestSetOptions; }
  TItemMapOptions* GetItemMapOptions() const { return FItemMapOptions; }
  TConvertRowsSelectOptions* GetRowsSelectOptions() const { return FRowsSelectOptions; }
  TConvertMiscOptions* GetMiscOptions() const { return FMiscOptions; }
  TConvertItem* GetConvertItem() const { return FConvertItem.get(); }
  const std::vector<std::unique_ptr<TDataConvertModel>>& GetModels() const { return FModels; }

  // The models, owned by FModels in this order.
  TConvertTypeOptions* FConvertTypeOptions = nullptr;
  TSourceSetOptions* FSourceSetOptions = nullptr;
  TDestSetOptions* FDestSetOptions = nullptr;
  TItemMapOptions* FItemMapOptions = nullptr;
  TConvertRowsSelectOptions* FRowsSelectOptions = nullptr;
  TConvertMiscOptions* FMiscOptions = nullptr;
  std::vector<std::unique_ptr<TDataConvertModel>> FModels;
  std::unique_ptr<TConvertItem> FConvertItem;
  // The folders of the items' large objects in a run of several items.
  std::vector<std::string> FLobFolderNames;

private:
  int FItemReadAtBeginRun = -1;
  const std::string& Section();
  void SaveModels(const std::string& fileName, std::string* written);
  // The bytes a save to the name writes; `merged` tells whether they are the
  // session's own file with the models' keys put in.
  std::string BytesFor(const std::string& fileName, bool& merged);
};
