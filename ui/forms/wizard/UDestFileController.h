#pragma once
// The file part of a destination page: the file name (edtDataFile, absent on
// pages without a file) and the text encoding (cbbEncoding), over a
// TDestFileOptions.
//   TDestFileUIPackage   edtDataFile (optional), cbbEncoding
//   TDestFileView        proposes a file name from an item; checks that the
//                        file can be created ("Can not create data file ...")
//   TDestFileController  DestFile and Encoding to and from the page
#include <string>

#include "engine/forms/UDataConvertController.h"
#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UPartUIPackage.h"

class QComboBox;
class TDestFileOptions;
class TFileNameEdit;

class TDestFileUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  TFileNameEdit* edtDataFile = nullptr;
  QComboBox* cbbEncoding = nullptr;
};

class TDestFileView : public TDataConvertView {
public:
  explicit TDestFileView(TDestFileUIPackage* package);
  // Named, and existing or creatable (probed without creating anything).
  bool Validate() override;
  std::string GetFileName() const;
  void SetFileName(const std::string& fileName);
  std::string GetEncoding() const;
  void SetEncoding(const std::string& encoding);
  // The item's name made a file name ("*", "\", "/", "|" become "_", double
  // quotes dropped, lower case) with the edit's default extension, in the
  // current file's folder (the documents folder when there is none).
  void ProposeFileName(const std::string& itemName);

private:
  TDestFileUIPackage* FPackage;
};

class TDestFileController : public TDataConvertController {
public:
  void SaveOptions() override;
  void LoadOptions() override;
  // The view; an empty DestFile takes the page's file name.
  void InitUI() override;
  void SetOptions(TDataConvertModel* options) override;
  void ProposeFileName(const std::string& itemName);
  TDestFileView* View() const { return static_cast<TDestFileView*>(FView.get()); }

  TDestFileOptions* FDestFileOptions = nullptr;
};
