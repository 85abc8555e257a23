#pragma once
// The settings of the XML pages, over a TXmlExportOptions: the field node
// type (cbbFieldNodeType) and, on the one-file page, the root and record
// names (edtRootName, edtRecordName; a page without them keeps the names).
#include <string>

#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UFileExportController.h"
#include "engine/forms/UPartUIPackage.h"

class QComboBox;
class QLineEdit;
class TXmlExportOptions;

class TXmlExportUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  QComboBox* cbbFieldNodeType = nullptr;
  QLineEdit* edtRootName = nullptr;
  QLineEdit* edtRecordName = nullptr;
};

class TXmlExportView : public TDataConvertView {
public:
  explicit TXmlExportView(TXmlExportUIPackage* package);
  // "Choice Node Type", "Input Root Name", "Input Record Name".
  bool Validate() override;
  std::string GetNodeType() const;
  // A type not offered: "Can not set Node Type to "<type>"." and nothing changes.
  void SetNodeType(const std::string& type);
  std::string GetRootName() const;
  void SetRootName(const std::string& name);
  std::string GetRecordName() const;
  void SetRecordName(const std::string& name);

private:
  TXmlExportUIPackage* FPackage;
  std::string FRootName, FRecordName;
};

class TXmlExportController : public TFileExportController {
public:
  void SetOptions(TDataConvertModel* options) override;
  void InitUI() override;
  void LoadOptions() override;
  void SaveOptions() override;
  // Root and record names derived from the source item.
  void SourceChanged(TSourceOptions* sourceOptions) override;
  TXmlExportView* View() const { return static_cast<TXmlExportView*>(FView.get()); }

  TXmlExportOptions* FXmlOptions = nullptr;
};
