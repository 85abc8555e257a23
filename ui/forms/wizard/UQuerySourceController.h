#pragma once
// The query source of a page ("Query_Origin"): the query part over a
// TQuerySourceOptions. "Show Data" has the model show the query's first rows
// (its Preview: a query that only reads, read where the server refuses every
// change); the page's editor, Show Data, Back and Next take nothing while the
// rows are read, Cancel stops the read. Any other change of the source (the
// page's Next) has the model describe the query's columns without running it.
#include <memory>

#include "ui/forms/wizard/USourceQueryController.h"
#include "ui/forms/wizard/USourceSetController.h"

class TQuerySourceOptions;

class TQuerySourceUIPackage : public TSourceUIPackage {
public:
  TQuerySourceUIPackage();
  ~TQuerySourceUIPackage() override;
  void InitUI(QWidget* owner) override;
  std::unique_ptr<TSourceQueryUIPackage> FQueryPackage;
};

class TQuerySourceController : public TSourceController {
public:
  TQuerySourceController();
  ~TQuerySourceController() override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  // A query is never an item of a set.
  void SetItemName(const std::string& name) override;
  TSourceQueryController* GetQueryController() const { return FQueryController.get(); }

private:
  TQuerySourceOptions* FQuerySourceOptions = nullptr;
  std::unique_ptr<TSourceQueryController> FQueryController;
};
