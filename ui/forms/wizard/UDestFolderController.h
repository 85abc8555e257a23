#pragma once
// The folder part of the tables-to-files destination pages: the folder
// (edtDataFolder) and the text encoding (cbbEncoding), over a TDestFolderOptions.
//   TDestFolderUIPackage   edtDataFolder, cbbEncoding
//   TDestFolderView        starts at <documents>/export_tables (made when missing)
//   TDestFolderController  DestFolder and Encoding to and from the page
#include <string>

#include "engine/forms/UDataConvertController.h"
#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UPartUIPackage.h"
#include "ui/forms/wizard/UDestSetController.h"

class QComboBox;
class TDestFolderOptions;
class TDirectoryEdit;
class TFolderContainOptions;

class TDestFolderUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  TDirectoryEdit* edtDataFolder = nullptr;
  QComboBox* cbbEncoding = nullptr;
};

class TDestFolderView : public TDataConvertView {
public:
  explicit TDestFolderView(TDestFolderUIPackage* package);
  std::string GetFolder() const;
  void SetFolder(const std::string& folder);
  std::string GetEncoding() const;
  void SetEncoding(const std::string& encoding);

private:
  TDestFolderUIPackage* FPackage;
};

class TDestFolderController : public TDestController {
public:
  void SaveOptions() override;
  void LoadOptions() override;
  void InitUI() override;
  void SetOptions(TDataConvertModel* options) override;
  // A folder has no single output to show.
  void View() override {}
  TDestFolderView* GetFolderView() const { return static_cast<TDestFolderView*>(FView.get()); }

  TDestFolderOptions* FDestFolderOptions = nullptr;
};

// The container of the text-like formats: the folder part and the format's
// part, over a TFolderContainOptions. Edits here reach the models when the
// pages are saved (Next, Convert, Save Session).
class TFolderContainUIPackage : public TPartUIPackage {
public:
  explicit TFolderContainUIPackage(const std::string& itemDestType);
  ~TFolderContainUIPackage() override;
  // The folder part first, then the format's part.
  void InitUI(QWidget* owner) override;
  std::unique_ptr<TDestFolderUIPackage> FFolderPackage;
  std::unique_ptr<TPartUIPackage> FExportPackage;
};

class TFolderContainController : public TDestSetContainController {
public:
  explicit TFolderContainController(const std::string& itemDestType);
  ~TFolderContainController() override;
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  // The format part derives its names from the item.
  void SourceItemsChanged(TSourceOptions* sourceOptions) override;
  TDestFolderController* GetFolderController() const { return FFolderController.get(); }
  TFileExportController* GetExportController() const { return FExportController.get(); }

private:
  std::unique_ptr<TDestFolderController> FFolderController;
  std::unique_ptr<TFileExportController> FExportController;
};
