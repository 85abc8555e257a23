#pragma once
// The table list of the many-table source page: a grid whose column 0 ticks
// a table and column 1 names it, with "Select All" and "Select None", over a
// TSourceItemsOptions (SelectedItems). Ticking reports nothing.
//   TSourceItemsUIPackage   grdTableList (or grdCollectionList), btnSelectAll, btnSelectNone
//   TSourceItemsView        the rows; "Please select items."
//   TSourceItemsController  SelectedItems to and from the page
#include <string>
#include <vector>

#include "engine/forms/UDataConvertController.h"
#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UPartUIPackage.h"

class QPushButton;
class TGrid;
class TSourceItemsOptions;
class TStringList;

class TSourceItemsUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  TGrid* grdItems = nullptr;
  QPushButton* btnSelectAll = nullptr;
  QPushButton* btnSelectNone = nullptr;
};

class TSourceItemsView : public TDataConvertView {
public:
  explicit TSourceItemsView(TSourceItemsUIPackage* package);
  bool Validate() override;
  // One row per name, every row ticked.
  void ShowItems(const TStringList& names);
  // Ticks exactly the rows whose name is in the list.
  void SetSelection(const TStringList& names);
  // The names of the ticked rows, in row order.
  std::vector<std::string> GetSelection() const;
  void SelectAll();
  void SelectNone();

private:
  TSourceItemsUIPackage* FPackage;
};

class TSourceItemsController : public TDataConvertController {
public:
  void SaveOptions() override;
  void LoadOptions() override;
  void InitUI() override;
  void SetOptions(TDataConvertModel* options) override;
  TSourceItemsView* View() const { return static_cast<TSourceItemsView*>(FView.get()); }

  TSourceItemsOptions* FItemsOptions = nullptr;
};
