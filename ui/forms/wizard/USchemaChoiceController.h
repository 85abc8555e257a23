#pragma once
// The choice of the many-table wizards' "Open Source Set" page: a schema
// and the tables ticked in it, over a TSchemaChoiceOptions. A new schema
// lists its tables, every one ticked.
#include <memory>

#include "ui/forms/wizard/USourceItemsController.h"
#include "ui/forms/wizard/USourceSchemaController.h"

class TSchemaChoiceOptions;

class TSchemaChoiceUIPackage : public TPartUIPackage {
public:
  TSchemaChoiceUIPackage();
  ~TSchemaChoiceUIPackage() override;
  void InitUI(QWidget* owner) override;
  std::unique_ptr<TSourceSchemaUIPackage> FSchemaPackage;
  std::unique_ptr<TSourceItemsUIPackage> FItemsPackage;
};

class TSchemaChoiceController : public TDataConvertController {
public:
  TSchemaChoiceController();
  ~TSchemaChoiceController() override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  // The tables of the model's schema (a session opened may name another
  // schema than the one listed so far), before they are ticked as it chose.
  void LoadOptions() override { ShowItemList(); }
  // The schema's tables (and views), every one ticked.
  void SchemaChanged();
  // Once bound and given its model: the choice's table list, every one ticked.
  void ShowItemList();
  TSourceSchemaController* GetSchemaController() const { return FSchemaController.get(); }
  TSourceItemsController* GetItemsController() const { return FItemsController.get(); }

private:
  TSchemaChoiceOptions* FChoiceOptions = nullptr;
  std::unique_ptr<TSourceSchemaController> FSchemaController;
  std::unique_ptr<TSourceItemsController> FItemsController;
};
