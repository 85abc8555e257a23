#pragma once
// The item-map part of a wizard. Only the tables-to-files wizard has a map
// page ("Map Items", a grid with one row per chosen table); the one-file
// wizards get the empty TNullItemMapController.
//   TItemMapController                       base: SourceChanged, DestChanged, RefreshAfterConvert
//   TNullItemMapController                   does nothing
//   TNToNItemMapController                   the map page: a source column, a destination
//                                            column and a fields column controller
//   TItemMapSourceColumnView                 the grid's include and source columns,
//                                            Select All / Select None
//   TTableItemMapSourceColumnView            tables: "..." shows a table's data; every
//                                            listed table is converted (no include column)
//   TItemMapSourceColumnController           the rows to and from the map's options
//   TTableItemMapSourceColumnController      the tables of the source set
//   TItemMapDestColumnController             base of the destination column
//   TFileItemMapDestColumnController         one file per table: hides the destination
//                                            and fields columns as asked
//   TNullItemMapFiledsConfigColumnController does nothing
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/forms/UDataConvertController.h"
#include "engine/forms/UDataConvertView.h"

class TConvertTypeOptions;
class TItemMapSourceColumnOptions;
class TItemMapUIPackage;
class TNToNItemMapOptions;
class TStringList;

class TItemMapController : public TDataConvertController {
public:
  virtual void SourceChanged() = 0;
  virtual void DestChanged() = 0;
  // After a run: the rows show their results.
  virtual void RefreshAfterConvert() = 0;
};

class TNullItemMapController : public TItemMapController {
public:
  void SourceChanged() override {}
  void DestChanged() override {}
  void RefreshAfterConvert() override {}
};

// Grid columns of the map page.
enum TItemMapColumn { imcInclude = 0, imcSource = 1, imcDest = 2, imcFields = 3, imcResult = 4, imcRows = 5 };

class TItemMapSourceColumnView : public TDataConvertView {
public:
  explicit TItemMapSourceColumnView(TItemMapUIPackage* package);
  // "please select items" when no row is included.
  bool Validate() override;
  // One included row per name.
  void FillItems(const TStringList& names);
  // An empty grid is filled; otherwise a row is included when its name is listed.
  void SetSelectedItems(const TStringList& names);
  // The names of the included rows, in grid order.
  std::vector<std::string> GetSelectedItems() const;
  // Called once the view is made.
  virtual void InitControls() = 0;

protected:
  TItemMapUIPackage* FPackage;
};

class TTableItemMapSourceColumnView : public TItemMapSourceColumnView {
public:
  using TItemMapSourceColumnView::TItemMapSourceColumnView;
  void InitControls() override;
  // View Data of the selected row's table.
  void ShowTableData();
  // The statement that shows a table's rows (set by the controller).
  std::function<std::string(const std::string& table)> FSelectAllSql;

private:
  void HideSelection();
};

class TItemMapSourceColumnController : public TDataConvertController {
public:
  // Keeps the map's options (a TNToNItemMapOptions) and their source column.
  void SetOptions(TDataConvertModel* options) override;
  void SaveOptions() override;
  void LoadOptions() override;
  virtual void AfterSetOptions() {}
  // The source set's items become the rows.
  virtual void SourceChanged();
  TItemMapSourceColumnView* View() const { return static_cast<TItemMapSourceColumnView*>(FView.get()); }

  TNToNItemMapOptions* FItemMapOptions = nullptr;
  TItemMapSourceColumnOptions* FSourceColumnOptions = nullptr;
};

class TTableItemMapSourceColumnController : public TItemMapSourceColumnController {
public:
  void InitUI() override;
};

class TItemMapDestColumnController : public TDataConvertController {
public:
  void SetOptions(TDataConvertModel* options) override;
  virtual void SourceChanged() {}
  virtual void DestChanged() {}
  virtual void RefreshAfterConvert() = 0;

  TNToNItemMapOptions* FItemMapOptions = nullptr;
  bool FHideDestColumn = false;
  bool FHideFieldsColumn = false;
  int SourceColumn = imcSource;
  int DestColumn = imcDest;
  int FieldsColumn = imcFields;
  int ResultColumn = imcResult;
  int RowsColumn = imcRows;
};

class TFileItemMapDestColumnView : public TDataConvertView {
public:
  explicit TFileItemMapDestColumnView(TItemMapUIPackage* package) : FPackage(package) {}
  // The column goes; half its width to each of its two neighbours.
  void HideDestColumn();
  void HideFieldsColumn();

private:
  void HideColumn(int col, int left, int right);
  TItemMapUIPackage* FPackage;
};

class TFileItemMapDestColumnController : public TItemMapDestColumnController {
public:
  TFileItemMapDestColumnController(bool hideDestColumn, bool hideFieldsColumn);
  void InitUI() override;
  void RefreshAfterConvert() override {}
};

class TNullItemMapFiledsConfigColumnController : public TDataConvertController {};

class TNToNItemMapController : public TItemMapController {
public:
  explicit TNToNItemMapController(TConvertTypeOptions* typeOptions);
  ~TNToNItemMapController() override;
  // Keeps the options (a TNToNItemMapOptions); each column gets them too.
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  void SourceChanged() override;
  void DestChanged() override;
  void RefreshAfterConvert() override;
  TItemMapSourceColumnController* GetSourceColumnController() const { return FSourceColumn.get(); }

private:
  TNToNItemMapOptions* FItemMapOptions = nullptr;
  std::unique_ptr<TItemMapSourceColumnController> FSourceColumn;
  std::unique_ptr<TItemMapDestColumnController> FDestColumn;
  std::unique_ptr<TDataConvertController> FFieldsColumn;
};
