/*
 * Ties the schema combo and the "Show Views" box to TSourceSchemaOptions. The view is built with
 * the source dictionary, lists its schemas at once and hides the schema choice for databases that
 * are not server databases. Every text change of the combo and every toggle of the box goes
 * straight to DoChange. The controller copies the schema and the flag between the view and the
 * options.
 */
#include "ui/forms/wizard/USourceSchemaController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "database/UDBDictionary.h"
#include "engine/USourceSchemaOptions.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/Classes.h"

void TSourceSchemaUIPackage::InitUI(QWidget* owner) {
  lblSourceSchema = FindControlOrRaise<QLabel>(owner, "lblSourceSchema");
  cbbSourceSchema = FindControlOrRaise<QComboBox>(owner, "cbbSourceSchema");
  chkShowViews = FindControlOrRaise<QCheckBox>(owner, "chkShowViews");
}

TSourceSchemaView::TSourceSchemaView(TSourceSchemaUIPackage* package, TDBDictionary* dictionary)
    : FPackage(package), FDictionary(dictionary) {
  // The signals are connected before FillSchemas, so any text change the filling makes also goes
  // through DoChange.
  QObject::connect(package->cbbSourceSchema, &QComboBox::currentTextChanged, package->cbbSourceSchema,
                   [this] { DoChange(FPackage->cbbSourceSchema); });
  QObject::connect(package->chkShowViews, &QCheckBox::toggled, package->chkShowViews,
                   [this] { DoChange(FPackage->chkShowViews); });
  if (!FDictionary->IsServerDatabase()) HideSchemaChoice();
  FillSchemas();
}

void TSourceSchemaView::HideSchemaChoice() {
  FPackage->lblSourceSchema->hide();
  FPackage->cbbSourceSchema->hide();
  // The check box moves to the hidden combo's x position on its own row and takes the combo's
  // place.
  FPackage->chkShowViews->move(FPackage->cbbSourceSchema->pos().x(), FPackage->chkShowViews->pos().y());
}

void TSourceSchemaView::FillSchemas() {
  const std::unique_ptr<TStringList> names = FDictionary->GetSchemaNames();
  // Preselects the dictionary's current schema, or its default schema when there is no current
  // one.
  std::string current = FDictionary->GetCurrentSchema();
  if (current.empty()) current = FDictionary->GetDefaultSchema();
  SetComboItems(FPackage->cbbSourceSchema, names->ToVector(), current);
}

void TSourceSchemaView::SelectSchema(const std::string& name) {
  // An empty name leaves the filled selection as it is, without a warning.
  if (name.empty()) return;
  if (!SetComboText(FPackage->cbbSourceSchema, name))
    MessageDlg("Source DB Schema: \"" + name + "\" not exists.", mtWarning, mbOK);
}

bool TSourceSchemaView::Validate() {
  // A combo with no schemas at all passes; only a combo that has entries but empty text fails.
  if (FPackage->cbbSourceSchema->count() > 0 && ComboText(FPackage->cbbSourceSchema).empty()) {
    MessageDlg("choice or input schema name", mtWarning, mbOK);
    FPackage->cbbSourceSchema->setFocus();
    return false;
  }
  return true;
}

std::string TSourceSchemaView::GetSchema() const { return ComboText(FPackage->cbbSourceSchema); }
bool TSourceSchemaView::GetShowViews() const { return FPackage->chkShowViews->isChecked(); }
void TSourceSchemaView::SetShowViews(bool value) { FPackage->chkShowViews->setChecked(value); }

void TSourceSchemaController::InitUI() {
  auto* package = PartPackageAs<TSourceSchemaUIPackage>(FUIPackage);
  FView = std::make_unique<TSourceSchemaView>(package, SourceDictionary());
}

void TSourceSchemaController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FSchemaOptions = CheckedCast<TSourceSchemaOptions>(options);
}

void TSourceSchemaController::SaveOptions() {
  if (!View()) return;
  FSchemaOptions->FSchema = View()->GetSchema();
  FSchemaOptions->FShowViews = View()->GetShowViews();
}

void TSourceSchemaController::LoadOptions() {
  if (!View()) return;
  // Events are not disabled here, so a change made while loading reaches the DoChange handlers
  // like a user's change.
  View()->SelectSchema(FSchemaOptions->FSchema);
  View()->SetShowViews(FSchemaOptions->FShowViews);
}
