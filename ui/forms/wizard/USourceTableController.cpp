/*
 * Ties the source-table combo and an optional "show data" button to TSourceTableOptions. The view
 * keeps its own schema and show-views flag and rebuilds the table list from the dictionary
 * whenever either one changes. On creation it preselects the dictionary's current table.
 * LoadOptions sets the schema, then the flag, then the table, with events disabled. SchemaChanged
 * lets the schema part's options drive the list.
 */
#include "ui/forms/wizard/USourceTableController.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "database/UDBDictionary.h"
#include "engine/USourceSchemaOptions.h"
#include "engine/USourceTableOptions.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/Classes.h"

void TSourceTableUIPackage::InitUI(QWidget* owner) {
  lblSourceTable = FindControlOrRaise<QLabel>(owner, "lblSourceTable");
  cbbSourceTable = FindControlOrRaise<QComboBox>(owner, "cbbSourceTable");
  btnShowSourceTableData = FindControl<QPushButton>(owner, "btnShowSourceTableData");
}

TSourceTableView::TSourceTableView(TSourceTableUIPackage* package, TDBDictionary* dictionary)
    : FPackage(package), FDictionary(dictionary) {
  RegisterControlEvent(package->cbbSourceTable, "OnChange");
  if (package->btnShowSourceTableData)
    QObject::connect(package->btnShowSourceTableData, &QPushButton::clicked, package->btnShowSourceTableData,
                     [this] { ShowTableData(); });
  FillTableList();
  // The table selected in the object tree (its context menu's Export) is
  // the one a new export starts with; a session loaded later sets its own.
  const std::string current = FDictionary->GetCurrentTable();
  // Preselects only when nothing is chosen yet, the dictionary has a current table, the list shows
  // the dictionary's current schema, and the name matches exactly, including case. If the list
  // shows schema "sales" while the current schema is "hr", nothing is preselected.
  if (GetTable().empty() && !current.empty() && FSchema == FDictionary->GetCurrentSchema())
    if (FPackage->cbbSourceTable->findText(QStr(current), Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
      SetComboText(FPackage->cbbSourceTable, current);
}

void TSourceTableView::FillTableList() {
  // The earlier choice is passed back to SetComboItems, so a refill can keep it.
  const std::string chosen = GetTable();
  // An empty schema falls back to the current schema, then to the default one; SetSchema("")
  // therefore lists the current schema.
  if (FSchema.empty()) FSchema = FDictionary->GetCurrentSchema();
  if (FSchema.empty()) FSchema = FDictionary->GetDefaultSchema();
  std::vector<std::string> items = FDictionary->GetTableNames(FSchema)->ToVector();
  if (FShowViews) {
    // The list is held here: a loop over the list behind a returned pointer
    // would outlive it.
    const std::unique_ptr<TStringList> views = FDictionary->GetViewNames(FSchema);
    // Views follow all tables in the list.
    for (const auto& view : *views) items.push_back(view);
  }
  SetComboItems(FPackage->cbbSourceTable, items, chosen);
}

void TSourceTableView::SetSchema(const std::string& schema) {
  // An unchanged schema does not reload the list from the dictionary; the same holds for
  // SetShowViews.
  if (schema == FSchema) return;
  FSchema = schema;
  FillTableList();
}

void TSourceTableView::SetShowViews(bool value) {
  if (value == FShowViews) return;
  FShowViews = value;
  FillTableList();
}

void TSourceTableView::SelectTable(const std::string& name) {
  // Unlike TSourceSchemaView::SelectSchema, this has no early return for an empty name.
  if (!SetComboText(FPackage->cbbSourceTable, name))
    MessageDlg("Source DB Table: \"" + name + "\" not exists.", mtWarning, mbOK);
}

bool TSourceTableView::Validate() {
  if (GetTable().empty()) {
    MessageDlg("choice or input table name", mtWarning, mbOK);
    FPackage->cbbSourceTable->setFocus();
    return false;
  }
  return true;
}

void TSourceTableView::ShowTableData() {
  // Does nothing when no table is chosen.
  if (GetTable().empty()) return;
  // The table of the schema the list shows, whatever database the connection is on.
  RunSqlInQueryWindow(FDictionary->GetSelectAllSql(FSchema, GetTable()));
}

std::string TSourceTableView::GetTable() const { return ComboText(FPackage->cbbSourceTable); }

void TSourceTableController::InitUI() {
  auto* package = PartPackageAs<TSourceTableUIPackage>(FUIPackage);
  FView = std::make_unique<TSourceTableView>(package, SourceDictionary());
}

void TSourceTableController::SetOptions(TDataConvertModel* options) {
  TDataConvertController::SetOptions(options);
  FTableOptions = CheckedCast<TSourceTableOptions>(options);
}

void TSourceTableController::SaveOptions() {
  if (!View()) return;
  FTableOptions->FTable = View()->GetTable();
  // The flag is read from the view's field, which holds the value from the last SetShowViews, not
  // from a control on this part.
  FTableOptions->FShowViews = View()->FShowViews;
}

void TSourceTableController::LoadOptions() {
  if (!View()) return;
  View()->DisableEvents();
  // The list is rebuilt for the stored schema and flag before the table is selected, so the stored
  // table can be found in it.
  View()->SetSchema(FTableOptions->FSchema);
  View()->SetShowViews(FTableOptions->FShowViews);
  View()->SelectTable(FTableOptions->FTable);
  View()->EnableEvents();
}

void TSourceTableController::SchemaChanged(TSourceSchemaOptions* schemaOptions) {
  if (!View()) return;
  // Events are not disabled here, unlike in LoadOptions. A refill keeps the chosen table when the
  // new list still holds it.
  View()->SetSchema(schemaOptions->FSchema);
  View()->SetShowViews(schemaOptions->FShowViews);
}

void TSourceTableController::SelectTable(const std::string& name) {
  if (View()) View()->SelectTable(name);
}
