#pragma once
// The table part of the source pages: the table combo (cbbSourceTable) of
// one schema, with its views when "Show Views" is ticked, over a
// TSourceTableOptions.
//   TSourceTableUIPackage   lblSourceTable, cbbSourceTable, btnShowSourceTableData (optional)
//   TSourceTableView        the list of the schema; "choice or input table name"
//   TSourceTableController  SourceTable to and from the page; follows the schema
#include <string>

#include "engine/forms/UDataConvertController.h"
#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UPartUIPackage.h"

class QComboBox;
class QLabel;
class QPushButton;
class TDBDictionary;
class TSourceSchemaOptions;
class TSourceTableOptions;

class TSourceTableUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  QLabel* lblSourceTable = nullptr;
  QComboBox* cbbSourceTable = nullptr;
  QPushButton* btnShowSourceTableData = nullptr;
};

class TSourceTableView : public TDataConvertView {
public:
  TSourceTableView(TSourceTableUIPackage* package, TDBDictionary* dictionary);
  bool Validate() override;
  // The tables (and views) of the schema; the chosen table stays chosen
  // while it is listed.
  void FillTableList();
  void SetSchema(const std::string& schema);
  void SetShowViews(bool value);
  // A name not listed (also the empty one) shows
  // "Source DB Table: "<name>" not exists." and leaves no selection.
  void SelectTable(const std::string& name);
  // A query window runs "select * from" the chosen table of the schema.
  void ShowTableData();
  std::string GetTable() const;

  std::string FSchema;
  bool FShowViews = false;

private:
  TSourceTableUIPackage* FPackage;
  TDBDictionary* FDictionary;
};

class TSourceTableController : public TDataConvertController {
public:
  void SaveOptions() override;
  void LoadOptions() override;
  void InitUI() override;
  void SetOptions(TDataConvertModel* options) override;
  // The table list follows the schema part.
  void SchemaChanged(TSourceSchemaOptions* schemaOptions);
  void SelectTable(const std::string& name);
  TSourceTableView* View() const { return static_cast<TSourceTableView*>(FView.get()); }

  TSourceTableOptions* FTableOptions = nullptr;
};
