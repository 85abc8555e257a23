#pragma once
// Tables to files: one target per item, named after the item.
#include <memory>

#include "engine/UItemMapDestColumnOptions.h"
#include "engine/UItemMapOptions.h"
#include "engine/UItemMapSourceColumnOptions.h"

class TConvertTypeOptions;

class TNToNItemMapOptions : public TItemMapOptions {
public:
  // The two column models come from the session object factory.
  explicit TNToNItemMapOptions(TConvertTypeOptions* typeOptions);
  ~TNToNItemMapOptions() override;

  // The column models' keys: the rows come from "SelectedItems"; the
  // destination columns of a column map are "Fields".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // Equal rows in order, and equal destination columns.
  bool SameAs(TDataConvertModel* other) override;
  void SetSourceSetOptions(TSourceSetOptions* set) override;
  void SetDestSetOptions(TDestSetOptions* set) override;
  // The number of selected rows.
  int GetItemCount() override;
  void ConfigItem(int index) override;
  void ConfigItemSource(int index) override;
  // The destination name of item i, as ConfigItem gives it, from the session
  // alone (the source is not touched). A name the destination column cannot
  // take stays as it is; with logErrors the reason is logged.
  std::string GetItemDestName(int index, bool logErrors = false);
  void AfterConvertItem(int index) override;
  // The position of the i-th selected row; raises
  // "TNToNItemMapOptions.GetOriginIndex(<i>)" beyond the selected rows.
  int GetOriginIndex(int index);
  void SetItemDestName(TItemMapItem* row, const std::string& name) { row->DestName = name; }

  TItemMapItems FItems;
  std::unique_ptr<TItemMapSourceColumnOptions> FSourceColumnOptions;
  std::unique_ptr<TItemMapDestColumnOptions> FDestColumnOptions;
};
