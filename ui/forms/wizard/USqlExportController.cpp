/*
 * Ties the SQL-script page controls to a TSqlExportOptions. The package looks up the controls;
 * only cbbDBType is required, so every other control may be null and is checked before each use.
 * The view wraps the controls with getters and setters that fall back to stored fields when a
 * control is absent, and it keeps the mode list and the key controls in step with the database
 * type and the mode. The controller copies the options into the view with events off, copies them
 * back on save, and renames the target table when the source changes.
 */
#include "ui/forms/wizard/USqlExportController.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "database/UDBType.h"
#include "engine/USourceOptions.h"
#include "engine/USqlExportOptions.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"

KX_REGISTER_CLASS(USqlExportUIPackage, TSqlExportUIPackage);
KX_REGISTER_CLASS(USqlExportController, TSqlExportController);

namespace {
// Warns, moves focus to the offending control when there is one, and returns false so that
// Validate can end with `return Refuse(...)`.
bool Refuse(const char* text, QWidget* control) {
  MessageDlg(text, mtWarning, mbOK);
  if (control) control->setFocus();
  return false;
}

// Only these two modes write by key, compared in any letter case; "Insert" and "Replace" need no
// key.
bool IsKeyMode(const std::string& mode) { return SameText(mode, "update") || SameText(mode, "upsert"); }
}  // namespace

void TSqlExportUIPackage::InitUI(QWidget* owner) {
  // Only the database type is required; a missing control raises here, while the rest stay null on
  // pages without them.
  cbbDBType = FindControlOrRaise<QComboBox>(owner, "cbbDBType");
  edtTable = FindControl<QLineEdit>(owner, "edtTable");
  cbbMode = FindControl<QComboBox>(owner, "cbbMode");
  lblUpdateKey = FindControl<QLabel>(owner, "lblUpdateKey");
  edtUpdateKey = FindControl<QLineEdit>(owner, "edtUpdateKey");
  cbbUpdateKey = FindControl<QComboBox>(owner, "cbbUpdateKey");
  grdFields = FindControl<TGrid>(owner, "grdFields");
}

TSqlExportView::TSqlExportView(TSqlExportUIPackage* package) : FPackage(package) {
  // The key is picked from a list only when the grid's third column, which holds the destination
  // names read by FillKeyList and Validate, exists and cannot be edited.
  FKeyFromList = package->grdFields && package->grdFields->ColumnCount() > 2 && package->grdFields->ColumnReadOnly(2);
  // A type change first adds or drops "Upsert" (and may hide the key controls) and only then
  // reports the change.
  RegisterControlEvent(package->cbbDBType, "OnChange", [this](QObject* sender) {
    UpdateUpsertItem();
    DoChange(sender);
  });
  if (package->edtTable) RegisterControlEvent(package->edtTable, "OnChange");
  if (package->cbbMode)
    RegisterControlEvent(package->cbbMode, "OnChange", [this](QObject* sender) {
      UpdateKeyVisibility();
      DoChange(sender);
    });
  if (package->edtUpdateKey) RegisterControlEvent(package->edtUpdateKey, "OnChange");
  if (package->cbbUpdateKey) RegisterControlEvent(package->cbbUpdateKey, "OnChange");
  // Sets the key controls to match the mode already on the page.
  UpdateKeyVisibility();
}

std::string TSqlExportView::GetDBType() const { return ComboText(FPackage->cbbDBType); }

void TSqlExportView::SetDBType(const std::string& type) {
  QComboBox* box = FPackage->cbbDBType;
  std::string item = type;
  // An exact, case-sensitive match is used as is. Otherwise any offered item with the same
  // provider type replaces it, and the last such item wins. An empty type skips the search.
  if (box->findText(QStr(type), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
    for (const auto& offered : ComboItems(box))
      if (!type.empty() && ProviderNameToDBType(offered) == ProviderNameToDBType(type)) item = offered;
  // The Upsert item is refreshed only when SetComboText reports success.
  if (SetComboText(box, item)) UpdateUpsertItem();
}

std::string TSqlExportView::GetTableName() const {
  // A page without the table edit keeps the stored name.
  return FPackage->edtTable ? StdStr(FPackage->edtTable->text()) : FTableName;
}

void TSqlExportView::SetTableName(const std::string& name) {
  FTableName = name;
  if (!FPackage->edtTable) return;
  FPackage->edtTable->setText(QStr(name));
  // Emptying the list makes FillKeyList read the grid again, because it only fills an empty list.
  if (FKeyFromList && FPackage->cbbUpdateKey) FPackage->cbbUpdateKey->clear();
  SetMode("Insert");
}

// Without a mode combo the stored mode is returned, which is "insert" until something is set.
std::string TSqlExportView::GetMode() const { return FPackage->cbbMode ? ComboText(FPackage->cbbMode) : FMode; }

void TSqlExportView::SetMode(const std::string& mode) {
  FMode = mode;
  QComboBox* modes = FPackage->cbbMode;
  if (!modes) return;
  // The mode the session runs, in the list's spelling: one without a mode
  // runs Replace, which the list then offers too. A mode the writer does
  // not know (refused when the session opens) shows none.
  std::string shown = mode;
  try {
    // WriteModeOf may throw for an unknown mode; the raw text then stays and matches no item.
    shown = TSqlExportOptions::WriteModeOf(mode);
  } catch (const std::exception&) {
  }
  // "Replace" is appended only when missing, and the current selection is kept while the items are
  // replaced.
  if (shown == "Replace" && modes->findText("Replace", Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
    std::vector<std::string> items = ComboItems(modes);
    items.push_back("Replace");
    SetComboItems(modes, items, GetMode());
  }
  if (SetComboText(modes, shown)) UpdateKeyVisibility();
}

std::string TSqlExportView::GetUpdateKey() const {
  // The key is read from the list, then from the edit, then from the stored value.
  if (FKeyFromList && FPackage->cbbUpdateKey) return ComboText(FPackage->cbbUpdateKey);
  if (FPackage->edtUpdateKey) return StdStr(FPackage->edtUpdateKey->text());
  return FUpdateKey;
}

void TSqlExportView::SetUpdateKey(const std::string& key) {
  FUpdateKey = key;
  if (FKeyFromList && FPackage->cbbUpdateKey) {
    // The list is filled before the key is chosen so the key can be found among its items.
    FillKeyList();
    SetComboText(FPackage->cbbUpdateKey, key);
  } else if (FPackage->edtUpdateKey) {
    FPackage->edtUpdateKey->setText(QStr(key));
  }
}

void TSqlExportView::UpdateUpsertItem() {
  QComboBox* modes = FPackage->cbbMode;
  if (!modes) return;
  const int upsert = modes->findText("Upsert", Qt::MatchExactly | Qt::MatchCaseSensitive);
  // Access and DBF lose "Upsert" while the current mode stays selected, and every key control is
  // hidden. Other types get "Upsert" appended at the end when it is missing.
  if (SameText(GetDBType(), "access") || SameText(GetDBType(), "dbf")) {
    if (upsert >= 0) {
      const std::string mode = GetMode();
      std::vector<std::string> items = ComboItems(modes);
      items.erase(items.begin() + upsert);
      SetComboItems(modes, items, mode);
    }
    for (QWidget* w : {static_cast<QWidget*>(FPackage->lblUpdateKey), static_cast<QWidget*>(FPackage->edtUpdateKey),
                       static_cast<QWidget*>(FPackage->cbbUpdateKey)})
      if (w) w->hide();
  } else if (upsert < 0) {
    std::vector<std::string> items = ComboItems(modes);
    items.push_back("Upsert");
    SetComboItems(modes, items, GetMode());
  }
}

void TSqlExportView::UpdateKeyVisibility() {
  const bool key = IsKeyMode(GetMode());
  if (FPackage->lblUpdateKey) FPackage->lblUpdateKey->setVisible(key);
  if (!key) {
    if (FPackage->edtUpdateKey) FPackage->edtUpdateKey->hide();
    if (FPackage->cbbUpdateKey) FPackage->cbbUpdateKey->hide();
    return;
  }
  // A list key is filled on demand from the grid; otherwise the edit shows.
  if (FKeyFromList && FPackage->cbbUpdateKey) {
    FillKeyList();
    FPackage->cbbUpdateKey->show();
  } else if (FPackage->edtUpdateKey) {
    FPackage->edtUpdateKey->show();
  }
}

void TSqlExportView::FillKeyList() {
  // The list is filled once, while it is empty and a grid exists, from column 2 of each row.
  if (!FPackage->cbbUpdateKey || FPackage->cbbUpdateKey->count() > 0 || !FPackage->grdFields) return;
  std::vector<std::string> names;
  for (int row = 0; row < FPackage->grdFields->RowCount(); ++row) names.push_back(FPackage->grdFields->Cell(2, row));
  SetComboItems(FPackage->cbbUpdateKey, names);
}

bool TSqlExportView::Validate() {
  // Checks run in order: database type, table name (only with a table edit), then the key (only
  // with a mode combo in a key mode).
  if (GetDBType().empty()) return Refuse("Choice DB Type", FPackage->cbbDBType);
  if (FPackage->edtTable && GetTableName().empty()) return Refuse("Input Table Name", FPackage->edtTable);
  if (!FPackage->cbbMode || !IsKeyMode(GetMode())) return true;
  const std::string key = GetUpdateKey();
  if (FKeyFromList && key.empty()) return Refuse("Choice Update Key", FPackage->cbbUpdateKey);
  if (key.empty()) return Refuse("Input Update Key", FPackage->edtUpdateKey);
  // The key must equal, case-sensitively, the destination name of a row ticked in column 0. For
  // example, with "id" ticked and "name" unticked, a key of "name" is refused.
  if (FPackage->grdFields)
    for (int row = 0; row < FPackage->grdFields->RowCount(); ++row)
      if (FPackage->grdFields->Checked(0, row) && FPackage->grdFields->Cell(2, row) == key) return true;
  return Refuse("The update key Must in selected Destination Columns",
                FKeyFromList ? static_cast<QWidget*>(FPackage->cbbUpdateKey) : FPackage->edtUpdateKey);
}

void TSqlExportController::SetOptions(TDataConvertModel* options) {
  TFileExportController::SetOptions(options);
  FSqlOptions = CheckedCast<TSqlExportOptions>(options);
}

void TSqlExportController::InitUI() {
  // Makes the view over this part's package, then runs the file-export base setup.
  FView = std::make_unique<TSqlExportView>(PartPackageAs<TSqlExportUIPackage>(FUIPackage));
  TFileExportController::InitUI();
}

void TSqlExportController::LoadOptions() {
  if (!View()) return;
  // Events are off so the setters report no changes. The table name goes before the mode and the
  // key because SetTableName resets the mode to "Insert" and empties the key list.
  View()->DisableEvents();
  View()->SetDBType(FSqlOptions->FDestDBType);
  View()->SetTableName(FSqlOptions->FDestTable);
  View()->SetMode(FSqlOptions->FDestMode);
  View()->SetUpdateKey(FSqlOptions->FDestUpdateKey);
  View()->EnableEvents();
}

void TSqlExportController::SaveOptions() {
  if (!View()) return;
  // The database type goes through its setter; the other values are assigned directly.
  FSqlOptions->SetDestDBType(View()->GetDBType());
  FSqlOptions->FDestTable = View()->GetTableName();
  FSqlOptions->FDestMode = View()->GetMode();
  FSqlOptions->FDestUpdateKey = View()->GetUpdateKey();
}

void TSqlExportController::SourceChanged(TSourceOptions* sourceOptions) {
  // The view's rename also resets the mode to "Insert". The options take the name even when there
  // is no view.
  if (View()) View()->SetTableName(sourceOptions->FItemName);
  FSqlOptions->FDestTable = sourceOptions->FItemName;
}
