#pragma once
// The folder part of the folder-of-workbooks page, over a
// TExcelFolderContainOptions:
//   TExcelFolderContainUIPackage   edtDataFolder, cbbEncoding, rgFileType,
//                                  edtRecordsPerSheet
//   TExcelFolderContainView        starts at <documents>/export_tables (made
//                                  when missing); the file type sets its
//                                  records per sheet; the count is kept within
//                                  what the file type holds
//   TExcelFolderContainController  folder, file type and records per sheet to
//                                  and from the page
#include <string>

#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UFileExportController.h"
#include "engine/forms/UPartUIPackage.h"

class QComboBox;
class QSpinBox;
class TDirectoryEdit;
class TExcelFolderContainOptions;
class TRadioGroup;

class TExcelFolderContainUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  TDirectoryEdit* edtDataFolder = nullptr;
  // On the page, but no setting of a workbook.
  QComboBox* cbbEncoding = nullptr;
  TRadioGroup* rgFileType = nullptr;
  QSpinBox* edtRecordsPerSheet = nullptr;
};

class TExcelFolderContainView : public TDataConvertView {
public:
  explicit TExcelFolderContainView(TExcelFolderContainUIPackage* package);
  // "Please choice data file folder." or "Directory "<folder>" not exists.".
  bool Validate() override;
  std::string GetDestFolder() const;
  void SetDestFolder(const std::string& folder);
  // The caption of the chosen file type.
  std::string GetFileType() const;
  // The first file type, then the one of that caption when offered; its
  // records per sheet follow.
  void SetFileType(const std::string& fileType);
  int GetRecordLimit() const;
  // Set, then kept within what the file type holds.
  void SetRecordLimit(int value);

private:
  // "Xls (Excel)" 65,536 records per sheet, "Xlsx (Excel 2007)" 1,048,576.
  void ApplyFileTypeLimit();
  void CheckRecordLimit();

  TExcelFolderContainUIPackage* FPackage;
};

class TExcelFolderContainController : public TDestSetContainController {
public:
  void SetOptions(TDataConvertModel* options) override;
  // The view; a model already attached takes the page's starting folder.
  void InitUI() override;
  void LoadOptions() override;
  void SaveOptions() override;
  TExcelFolderContainView* View() const { return static_cast<TExcelFolderContainView*>(FView.get()); }

  TExcelFolderContainOptions* FExcelFolderOptions = nullptr;
};
