#pragma once
// The table source of a page ("Table_Origin"): a schema part and a table
// part over a TTableSourceOptions. The table list follows the schema; a
// chosen table names the item and refreshes the source's sample.
//   TTableSourceUIPackage   the schema and the table packages; in the
//                           many-table wizards the item is fixed by the set
//   TTableSourceController  the schema and the table controllers
#include <memory>
#include <string>

#include "ui/forms/wizard/USourceSchemaController.h"
#include "ui/forms/wizard/USourceSetController.h"
#include "ui/forms/wizard/USourceTableController.h"

class TTableSourceOptions;

class TTableSourceUIPackage : public TSourceUIPackage {
public:
  TTableSourceUIPackage();
  ~TTableSourceUIPackage() override;
  void InitUI(QWidget* owner) override;
  std::unique_ptr<TSourceSchemaUIPackage> FSchemaPackage;
  std::unique_ptr<TSourceTableUIPackage> FTablePackage;
};

class TTableSourceController : public TSourceController {
public:
  TTableSourceController();
  ~TTableSourceController() override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  // The item names become the table's, the table is chosen on the page.
  void SetItemName(const std::string& name) override;
  // The chosen table names the item; then the change is reported (the
  // model reads its sample first).
  virtual void TableChanged(QObject* sender);
  TSourceSchemaController* GetSchemaController() const { return FSchemaController.get(); }
  TSourceTableController* GetTableController() const { return FTableController.get(); }

private:
  void SchemaChanged();
  void SetItemNames(const std::string& name);

  TTableSourceOptions* FTableSourceOptions = nullptr;
  std::unique_ptr<TSourceSchemaController> FSchemaController;
  std::unique_ptr<TSourceTableController> FTableController;
};
