#pragma once
// The default source part of the one-table and query pages: the type's own
// part ("Table_Origin", "Query_Origin") with the page's sample grid (grdData,
// "Max show 10 records in this grid") filled whenever the source changes.
#include <memory>
#include <string>

#include "ui/forms/wizard/USourceSetController.h"

class TSourceOptions;
class TStringGrid;

// Shows the source's column names and sample rows in a grid.
class TSourceDataGridMapper {
public:
  void Fill();
  TStringGrid* FGrid = nullptr;
  TSourceOptions* FSourceOptions = nullptr;
};

class TShowDataSourceUIPackage : public TSourceUIPackage {
public:
  explicit TShowDataSourceUIPackage(const std::string& originType);
  ~TShowDataSourceUIPackage() override;
  // The origin part, then the optional grdData.
  void InitUI(QWidget* owner) override;

  std::unique_ptr<TSourceUIPackage> FOriginPackage;
  TStringGrid* grdData = nullptr;
};

class TShowDataSourceController : public TSourceController {
public:
  explicit TShowDataSourceController(const std::string& originType);
  ~TShowDataSourceController() override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  void SetSetType(const std::string& setType) override;
  void SetItemName(const std::string& name) override;
  void RefreshSource() override;
  TSourceController* GetOriginController() const { return FOriginController.get(); }
  TSourceDataGridMapper& GetMapper() { return FMapper; }

private:
  // The grid shows the new sample; then the change is reported.
  void SourceDataChanged(QObject* sender);

  std::unique_ptr<TSourceController> FOriginController;
  TSourceDataGridMapper FMapper;
};
