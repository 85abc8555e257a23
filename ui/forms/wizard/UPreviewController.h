#pragma once
// The preview part of the summary page: the source's sample rows under the
// destination column names (grdPreview). Only a destination of type "Table"
// has one; every file export gets the empty TNullPreviewController.
#include "engine/forms/UDataConvertController.h"
#include "engine/forms/UPartUIPackage.h"

class TDestOptions;
class TSourceOptions;
class TStringGrid;

class TPreviewController : public TDataConvertController {
public:
  void SetSourceOptions(TSourceOptions* sourceOptions) { FSourceOptions = sourceOptions; }
  void SetDestOptions(TDestOptions* destOptions) { FDestOptions = destOptions; }
  virtual void SelectColumn(int index) = 0;
  virtual void SourceChanged() = 0;
  virtual void FieldMapChanged() = 0;

  TSourceOptions* FSourceOptions = nullptr;
  TDestOptions* FDestOptions = nullptr;
};

class TNullPreviewController : public TPreviewController {
public:
  void SelectColumn(int) override {}
  void SourceChanged() override {}
  void FieldMapChanged() override {}
};

class TGridPreviewUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  TStringGrid* grdPreview = nullptr;
};

class TGridPreviewController : public TPreviewController {
public:
  void InitUI() override;
  void LoadOptions() override;
  // The whole column becomes the selection and is scrolled into view.
  void SelectColumn(int index) override;
  void SourceChanged() override;
  void FieldMapChanged() override;
  // The sample rows, one grid row each.
  void FillRows();
  // The destination names over their source columns.
  void FillHeaders();
  // Columns that are not exported are 0 pixels wide.
  void HideUnselectedColumns();
  TStringGrid* Grid() const { return FGrid; }

private:
  void FitColumn(int col, const std::string& text);
  void ResetGrid();
  TStringGrid* FGrid = nullptr;
};
