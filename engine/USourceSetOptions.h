#pragma once
// The source side of a session: how many items it converts, and the one source
// model that is pointed at item i before that item runs.
#include <memory>
#include <string>

#include "engine/USourceOptions.h"
#include "engine/USourceSetChoiceOptions.h"

class TSourceSetOptions : public TDataConvertModel {
public:
  // The source model of the type comes from the session object factory.
  explicit TSourceSetOptions(const std::string& sourceType);
  ~TSourceSetOptions() override;

  // The names of the items a run converted without failure; nothing in the base.
  virtual void SetConvertedItems(const TStringList& items) { (void)items; }
  // Makes item i current in the source options.
  virtual void ConfigItemSource(int index) = 0;
  virtual int GetItemCount() = 0;
  // The source side's summary (after "From : ").
  virtual std::string GetSetDescription(int index) = 0;
  // A run begins: true when the session's column selection is to be held to
  // every item, which it then gives to each item the run points the source
  // at, until EndRun. False in the base (one item, held to it when it runs).
  // destItems: the destination names the selected columns ("Fields").
  virtual bool BeginRun(bool destItems) {
    (void)destItems;
    return false;
  }
  // With the source at the run's first item, after its selection was held to
  // it: where the run's items must give the same columns and the session
  // names none (see TNItemSourceSetOptions), the first item's columns become
  // the run's by their names. Nothing in the base.
  virtual void TakeFirstItemColumns() {}
  virtual void EndRun() {}
  // Looks for the source of every item (CheckSourceThere) without reading a
  // row, and raises the first failure; the source stays at its current item.
  // Nothing in the base.
  virtual void CheckItemSources() {}

  std::string FSourceType;
  std::unique_ptr<TSourceOptions> FSourceOptions;
  // A window's session looks at its source (sample, columns) when it loads
  // a file; a copy made only to be compared with a session does not.
  bool FSampleOnLoad = true;
};

// One item: a table or a query.
class T1ItemSourceSetOptions : public TSourceSetOptions {
public:
  using TSourceSetOptions::TSourceSetOptions;
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The source's keys, then its sample is read.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  void ConfigItemSource(int) override {}
  int GetItemCount() override { return 1; }
  std::string GetSetDescription(int) override { return FSourceOptions->GetSourceDescription(); }
};

// Many items: similar tables into one file ("SetTypeNTo1") or tables to files
// ("SetTypeNToN").
class TNItemSourceSetOptions : public TSourceSetOptions {
public:
  TNItemSourceSetOptions(const std::string& itemType, const std::string& setType);
  ~TNItemSourceSetOptions() override;
  // The choice's keys, then the source options' keys.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The choice; the source options (tables to files: only when the file holds
  // "MapColumns="); then the source points at the first item and reads its sample.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  void Refresh() override { FChoiceOptions->Refresh(); }
  void SetConvertedItems(const TStringList& items) override { FChoiceOptions->SetConvertedItems(items); }
  // The choice configures the source; during a run the source gets the
  // session's selection again (an earlier item's run fills it in for its own
  // table); tables to files without a column map clears the selection; then
  // the sample is read.
  void ConfigItemSource(int index) override;
  // Similar tables into one file apply the session's selection to every
  // table, and so do tables to files with a column map: it is kept for the
  // run (no selection too), and true is answered when there is one, or when
  // the run takes the first table's columns (below).
  bool BeginRun(bool destItems) override;
  // Where the session names no columns, each table's values go under its
  // own columns' names only when all tables give the file the same columns:
  // those of the first table, by name, wherever they stand in each (all of
  // them, or those "Columns" numbers there). So it is for similar tables
  // into one file, and for tables to files whose column map selects columns
  // by number or renames them ("Fields"). Without any selection a later
  // table must have no other columns either.
  void TakeFirstItemColumns() override;
  // The session's selection again, as the run found it (each item's run
  // resolves it for its own table).
  void EndRun() override;
  void CheckItemSources() override;
  int GetItemCount() override { return FChoiceOptions->GetChoiceCount(); }
  std::string GetSetDescription(int) override { return FChoiceOptions->GetChoiceDescription(); }
  TStringList* GetItems() { return FChoiceOptions->GetChoiceItems(); }
  int IndexOfItem(const std::string& name) { return FChoiceOptions->IndexOfItem(name); }
  std::string GetDestItemName(const std::string& name) { return FChoiceOptions->GetDestItemName(name); }

  std::string FSetType;
  std::unique_ptr<TSourceSetChoiceOptions> FChoiceOptions;

private:
  // True when the source's column selection is part of the session: similar
  // tables into one file, and tables to files with a column map.
  bool SelectionInSession() const;

  std::unique_ptr<TSourceOptions::TSelection> FRunSelection;
  // The selection as the session gave it, put back by EndRun.
  std::unique_ptr<TSourceOptions::TSelection> FSessionSelection;
  bool FFirstItemColumns = false;
};
