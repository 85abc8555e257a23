#pragma once
// The settings of the JSON pages, over a TJsonExportOptions: the layout
// (cbbJsonFormat) and the array name (edtArrayName, shown only for "Array
// With Name" and only while enabled: the folder page keeps it hidden).
#include <string>

#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UFileExportController.h"
#include "engine/forms/UPartUIPackage.h"

class QComboBox;
class QLineEdit;
class TJsonExportOptions;

class TJsonExportUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  QComboBox* cbbJsonFormat = nullptr;
  QLineEdit* edtArrayName = nullptr;
};

class TJsonExportView : public TDataConvertView {
public:
  explicit TJsonExportView(TJsonExportUIPackage* package);
  // "Choice JSON Format".
  bool Validate() override;
  std::string GetFormat() const;
  // A format not offered changes nothing.
  void SetFormat(const std::string& format);
  std::string GetArrayName() const;
  void SetArrayName(const std::string& name);
  // The array name shows for "Array With Name" while it is enabled.
  void FormatChanged();

private:
  TJsonExportUIPackage* FPackage;
};

class TJsonExportController : public TFileExportController {
public:
  void SetOptions(TDataConvertModel* options) override;
  void InitUI() override;
  void LoadOptions() override;
  void SaveOptions() override;
  // The array is named after the source item.
  void SourceChanged(TSourceOptions* sourceOptions) override;
  TJsonExportView* View() const { return static_cast<TJsonExportView*>(FView.get()); }

  TJsonExportOptions* FJsonOptions = nullptr;
};
