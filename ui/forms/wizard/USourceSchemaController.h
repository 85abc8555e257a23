#pragma once
// The schema part of the source pages: the schema combo (cbbSourceSchema)
// with its label and the "Show Views" box, over a TSourceSchemaOptions.
//   TSourceSchemaUIPackage  lblSourceSchema, cbbSourceSchema, chkShowViews
//   TSourceSchemaView       fills the schemas; hides the choice for databases
//                           without schemas; "choice or input schema name"
//   TSourceSchemaController SourceSchema and ShowViews to and from the page
// A change of the schema or of "Show Views" is reported at once (the part
// registers nothing for suspension), so the table list follows.
#include <string>

#include "engine/forms/UDataConvertController.h"
#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UPartUIPackage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class TDBDictionary;
class TSourceSchemaOptions;

class TSourceSchemaUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  QLabel* lblSourceSchema = nullptr;
  QComboBox* cbbSourceSchema = nullptr;
  QCheckBox* chkShowViews = nullptr;
};

class TSourceSchemaView : public TDataConvertView {
public:
  TSourceSchemaView(TSourceSchemaUIPackage* package, TDBDictionary* dictionary);
  // A listed schema must be chosen: "choice or input schema name".
  bool Validate() override;
  // Selects the schema; a name not listed shows
  // "Source DB Schema: "<name>" not exists." and leaves no selection.
  void SelectSchema(const std::string& name);
  std::string GetSchema() const;
  bool GetShowViews() const;
  void SetShowViews(bool value);

private:
  void HideSchemaChoice();
  void FillSchemas();

  TSourceSchemaUIPackage* FPackage;
  TDBDictionary* FDictionary;
};

class TSourceSchemaController : public TDataConvertController {
public:
  void SaveOptions() override;
  void LoadOptions() override;
  void InitUI() override;
  void SetOptions(TDataConvertModel* options) override;
  TSourceSchemaView* View() const { return static_cast<TSourceSchemaView*>(FView.get()); }

  TSourceSchemaOptions* FSchemaOptions = nullptr;
};
