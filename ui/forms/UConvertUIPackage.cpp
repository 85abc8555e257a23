/*
 * Registers the convert UI package classes with the session object factory during static
 * initialization and binds each package to named controls found on an owner widget. A
 * TConvertUIPackage builds its part packages in AfterConstruction, which its creator calls right
 * after construction, and a later InitUI lets every part look up its controls. The batch package
 * then links the grid part to the item map's column config. Controls are looked up by object name,
 * and only the batch layout choice checks whether a control exists.
 */
#include "ui/forms/UConvertUIPackage.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>

#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UGrid.h"

namespace {

// Only the package types built from type options go through here; AfterConstruction runs before
// the creator returns, so the parts exist before InitUI.
template <class T>
T* NewPackage(const TCreatorArgs& a) {
  auto* package = new T(a.TypeOptions);
  package->AfterConstruction();
  return package;
}

// The lambda runs once during this unit's static initialization, so these creators are registered
// whenever this unit is linked.
const bool kRegistered = [] {
  using F = TConvertSessionObjectFactory;
  F::RegisterCreator("TConvertUIPackage", NewPackage<TConvertUIPackage>);
  F::RegisterCreator("TBatchConvertUIPackage", NewPackage<TBatchConvertUIPackage>);
  // The remaining classes take no type options and need no second construction step.
  F::RegisterCreator("TPartUIPackage", [](const TCreatorArgs&) { return new TPartUIPackage; });
  F::RegisterCreator("TConvertExecuteUIPackage", [](const TCreatorArgs&) { return new TConvertExecuteUIPackage; });
  F::RegisterCreator("TNItemConvertExecuteUIPackage",
                     [](const TCreatorArgs&) { return new TNItemConvertExecuteUIPackage; });
  F::RegisterCreator("TItemMapUIPackage", [](const TCreatorArgs&) { return new TItemMapUIPackage; });
  F::RegisterCreator("TNullItemMapUIPackage", [](const TCreatorArgs&) { return new TNullItemMapUIPackage; });
  return true;
}();

}  // namespace

void TConvertRowsSelectUIPackage::InitUI(QWidget* owner) {
  cbbConvertRows = FindControlOrRaise<QComboBox>(owner, "cbbConvertRows");
  edtConvertRows = FindControlOrRaise<QSpinBox>(owner, "edtConvertRows");
  edtSkipRows = FindControlOrRaise<QSpinBox>(owner, "edtSkipRows");
  lblSkipRows = FindControlOrRaise<QLabel>(owner, "lblSkipRows");
}

void TConvertMiscUIPackage::InitUI(QWidget* owner) {
  edtErrorsToAllow = FindControlOrRaise<QSpinBox>(owner, "edtErrorsToAllow");
  edtLogFile = FindControlOrRaise<TFileNameEdit>(owner, "edtLogFile");
}

void TOutputUIPackage::InitUI(QWidget* owner) {
  pbConvert = FindControlOrRaise<QProgressBar>(owner, "pbConvert");
  lblMessage = FindControlOrRaise<QLabel>(owner, "lblMessage");
  lblNotify = FindControlOrRaise<QLabel>(owner, "lblNotify");
  lblPercent = FindControlOrRaise<QLabel>(owner, "lblPercent");
  memOutput = FindControlOrRaise<QPlainTextEdit>(owner, "memOutput");
}

// The output part is owned here, and InitUI binds it before btnView is looked up.
TConvertExecuteUIPackage::TConvertExecuteUIPackage() : FOutputPackage(std::make_unique<TOutputUIPackage>()) {}
TConvertExecuteUIPackage::~TConvertExecuteUIPackage() = default;

void TConvertExecuteUIPackage::InitUI(QWidget* owner) {
  FOutputPackage->InitUI(owner);
  btnView = FindControlOrRaise<QPushButton>(owner, "btnView");
  // An empty FViewCaption keeps the form's own button text.
  if (!FViewCaption.empty()) btnView->setText(QStr(FViewCaption));
}

void TGridBatchOutputUIPackage::InitUI(QWidget* owner) { grdTables = FindControlOrRaise<TGrid>(owner, "grdTables"); }

void TProgressBatchOutputUIPackage::InitUI(QWidget* owner) {
  pbBatch = FindControlOrRaise<QProgressBar>(owner, "pbBatch");
  lblBatchMessage = FindControlOrRaise<QLabel>(owner, "lblBatchMessage");
  lblBatchNotify = FindControlOrRaise<QLabel>(owner, "lblBatchNotify");
  lblBatchPercent = FindControlOrRaise<QLabel>(owner, "lblBatchPercent");
}

TNItemConvertExecuteUIPackage::TNItemConvertExecuteUIPackage()
    : FGridPackage(std::make_unique<TGridBatchOutputUIPackage>()),
      FProgressPackage(std::make_unique<TProgressBatchOutputUIPackage>()) {}
TNItemConvertExecuteUIPackage::~TNItemConvertExecuteUIPackage() = default;

void TNItemConvertExecuteUIPackage::InitUI(QWidget* owner) {
  TConvertExecuteUIPackage::InitUI(owner);
  // The grid's presence decides the batch layout: with grdTables the grid part is bound, otherwise
  // the progress part, so the other part's controls are never looked up.
  FBatchByGrid = FindComponentByName(owner, "grdTables") != nullptr;
  if (FBatchByGrid)
    FGridPackage->InitUI(owner);
  else
    FProgressPackage->InitUI(owner);
}

TItemMapUIPackage::TItemMapUIPackage() : FColumnConfig(std::make_unique<TItemMapColumnConfig>()) {}
TItemMapUIPackage::~TItemMapUIPackage() = default;

void TItemMapUIPackage::InitUI(QWidget* owner) {
  grdTables = FindControlOrRaise<TGrid>(owner, "grdTables");
  btnSelectAll = FindControlOrRaise<QPushButton>(owner, "btnSelectAll");
  btnSelectNone = FindControlOrRaise<QPushButton>(owner, "btnSelectNone");
}

TConvertUIPackage::TConvertUIPackage(TConvertTypeOptions* typeOptions) : FTypeOptions(typeOptions) {}
TConvertUIPackage::~TConvertUIPackage() = default;

void TConvertUIPackage::AfterConstruction() {
  TConvertSessionObjectFactory& factory = CurrentFactory();
  // CurrentFactory's New... methods choose each area part for these type options, while the
  // rows-select and misc parts are fixed classes. This must run before InitUI, which calls into
  // every part.
  FSourceAreaPackage = factory.NewSourceAreaUIPackage(FTypeOptions);
  FDestAreaPackage = factory.NewDestAreaUIPackage(FTypeOptions);
  FItemMapPackage = factory.NewItemMapUIPackage(FTypeOptions);
  FFieldMapPackage = factory.NewFieldMapUIPackage(FTypeOptions);
  FPreviewPackage = factory.NewPreviewUIPackage(FTypeOptions);
  FRowsSelectPackage = std::make_unique<TConvertRowsSelectUIPackage>();
  FExecutePackage = factory.NewExecuteUIPackage<TConvertExecuteUIPackage>(FTypeOptions);
  FMiscPackage = std::make_unique<TConvertMiscUIPackage>();
}

void TConvertUIPackage::InitUI(QWidget* owner) {
  // Every part gets the same owner, so all of their control names are looked up on one form.
  for (TPartUIPackage* part : {FSourceAreaPackage.get(), FDestAreaPackage.get(), FItemMapPackage.get(),
                               FFieldMapPackage.get(), FPreviewPackage.get(),
                               static_cast<TPartUIPackage*>(FRowsSelectPackage.get()),
                               static_cast<TPartUIPackage*>(FExecutePackage.get()),
                               static_cast<TPartUIPackage*>(FMiscPackage.get())})
    part->InitUI(owner);
}

void TBatchConvertUIPackage::AfterConstruction() {
  TConvertUIPackage::AfterConstruction();
  // CheckedCast requires the batch variants of the execute and item-map parts. The grid part gets
  // a non-owning pointer to the item map's column config, which the item map package owns.
  auto* execute = CheckedCast<TNItemConvertExecuteUIPackage>(FExecutePackage.get());
  execute->FGridPackage->FColumnConfig = CheckedCast<TItemMapUIPackage>(FItemMapPackage.get())->FColumnConfig.get();
}
