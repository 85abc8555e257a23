#pragma once
// The UI packages of a wizard: the composite package that holds the eight
// page parts (source area, destination area, item map, field map, preview,
// rows select, execute, miscellaneous). The part packages that have no page
// of their own are in the units it includes. Each part package finds its
// controls on the page form it is bound to, by component name; a missing
// control raises "Can not find '<name>' in '<page>'".
#include <memory>

#include "engine/forms/UPartUIPackage.h"
#include "ui/forms/wizard/UConvertExecuteUIPackage.h"
#include "ui/forms/wizard/UConvertRowsSelectUIPackage.h"
#include "ui/forms/wizard/UItemMapUIPackage.h"
#include "ui/forms/wizard/USourceUIPackage.h"

class TConvertTypeOptions;

// The composite package of a wizard, made with the conversion type.
class TConvertUIPackage : public TUIPackage {
public:
  explicit TConvertUIPackage(TConvertTypeOptions* typeOptions);
  ~TConvertUIPackage() override;
  // Creates the eight parts through the session object factory.
  virtual void AfterConstruction();
  // Binds all eight parts to one page.
  void InitUI(QWidget* owner) override;

  std::unique_ptr<TPartUIPackage> FSourceAreaPackage;
  std::unique_ptr<TPartUIPackage> FDestAreaPackage;
  std::unique_ptr<TPartUIPackage> FItemMapPackage;
  std::unique_ptr<TPartUIPackage> FFieldMapPackage;
  std::unique_ptr<TPartUIPackage> FPreviewPackage;
  std::unique_ptr<TConvertRowsSelectUIPackage> FRowsSelectPackage;
  std::unique_ptr<TConvertMiscUIPackage> FMiscPackage;
  std::unique_ptr<TConvertExecuteUIPackage> FExecutePackage;
  TConvertTypeOptions* FTypeOptions = nullptr;
};

// The composite of the tables-to-files wizard: the run page's result grid
// takes the item-map part's columns.
class TBatchConvertUIPackage : public TConvertUIPackage {
public:
  using TConvertUIPackage::TConvertUIPackage;
  void AfterConstruction() override;
};
