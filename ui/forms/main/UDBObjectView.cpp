/*
 * Drives the object panel beside the main window: a schema combo, a three-level tree (the
 * database, the Tables and Views folders, and their objects) and five popup items placed above
 * whatever the menu already held. SetFactory fills the combo, builds the folders and reads the
 * objects. Clear empties everything and drops the factory, the dictionary and the executor. A
 * change of schema or of selected node is pushed into the dictionary as its current schema or
 * table. The menu items are enabled from the selected node and from which dialogs are registered.
 */
#include "ui/forms/main/UDBObjectView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>

#include "database/UDBObjectFactory.h"
#include "foundation/forms/UFormRegistry.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"

namespace {

constexpr const char* kTables = "Tables";
constexpr const char* kViews = "Views";

// Shows the wait cursor for as long as it lives, so a read that throws still restores the cursor.
class TWaitCursor {
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Depth below the top-level item: 0 for the database, 1 for the Tables or Views folder, 2 for a
// table or view; a null item gives 0.
int Level(const QTreeWidgetItem* item) {
  int level = 0;
  for (; item && item->parent(); item = item->parent()) ++level;
  return level;
}

}  // namespace

TDBObjectView::TDBObjectView(QTreeWidget* tree, QLabel* schemaLabel, QComboBox* schemaCombo, std::vector<QIcon> images,
                             QMenu* popupMenu, std::function<void()> onViewData)
    : FTree(tree),
      FSchemaLabel(schemaLabel),
      FSchemaCombo(schemaCombo),
      FImages(std::move(images)),
      FPopupMenu(popupMenu),
      FOnViewData(std::move(onViewData)) {
  // The combo stays disabled until FillSchemas finds a server database.
  FSchemaCombo->setEnabled(false);
  FTree->setHeaderHidden(true);
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(FTree, &QWidget::customContextMenuRequested, FTree,
                   [this](const QPoint& pos) { FPopupMenu->popup(FTree->viewport()->mapToGlobal(pos)); });
  QObject::connect(FTree, &QTreeWidget::currentItemChanged, FTree, [this] { NodeChanged(); });
  // A double click on a table or view shows its data; on the other nodes it only folds them.
  QObject::connect(FTree, &QTreeWidget::itemDoubleClicked, FTree, [this](QTreeWidgetItem* item) {
    if (Level(item) == 2 && FOnViewData) FOnViewData();
  });
  // FillSchemas and Clear block this signal while they refill the combo, so only the user's choice
  // reaches SchemaChanged.
  QObject::connect(FSchemaCombo, &QComboBox::currentIndexChanged, FSchemaCombo, [this] { SchemaChanged(); });
  BuildMenu();
  EnableMenu(false);
}

TDBObjectView::~TDBObjectView() = default;

void TDBObjectView::BuildMenu() {
  if (FMenuBuilt) return;
  struct TItem {
    const char* Name;
    const char* Caption;
    const char* Hint;
    std::function<void()> Handler;
  };
  const TItem items[5] = {
      // Accelerators apart from the export items below them (T, Q, F, M).
      {"mniRefresh", "&Refresh", "Refresh Object Tree", [this] { Refresh(); }},
      {"mniCreateTable", "&Create Table", "Create New Table", [this] { CreateTable(); }},
      {"mniDropTable", "&Drop Table", "Drop Table", [this] { DropTable(); }},
      {"mniViewTableStruct", "View Table &Struct", "View Table Struct", [this] { ViewTableStruct(); }},
      {"mniViewTableData", "&View Table Data", "View Table Data",
       [this] {
         if (FOnViewData) FOnViewData();
       }},
  };
  // The new items go above the first action already in the menu (the main window's export actions)
  // and keep their own order; in an empty menu they are appended.
  const QList<QAction*> existing = FPopupMenu->actions();
  QAction* before = existing.isEmpty() ? nullptr : existing.first();
  for (int i = 0; i < 5; ++i) {
    auto* action = new QAction(items[i].Caption, FPopupMenu);
    action->setObjectName(items[i].Name);
    action->setToolTip(items[i].Hint);
    action->setStatusTip(items[i].Hint);
    QObject::connect(action, &QAction::triggered, FPopupMenu, items[i].Handler);
    FPopupMenu->insertAction(before, action);
    // FItems keeps the order that the accessors and EnableMenu index by: 0 Refresh, 1 Create
    // Table, 2 Drop Table, 3 View Table Struct, 4 View Table Data.
    FItems[i] = action;
  }
  if (before) FPopupMenu->insertSeparator(before);
  FMenuBuilt = true;
}

void TDBObjectView::SetFactory(TDBObjectFactory* factory) {
  FFactory = factory;
  // The order matters: the dictionary must be set before FillSchemas, and BuildTree must run
  // before RefreshTree, which fills the folders it made.
  FDictionary = factory->GetDBDictionary();
  FExecutor = TDBObjectFactory::CreateSqlExecutor(factory->GetConnection());
  FillSchemas();
  BuildTree();
  RefreshTree();
  EnableMenu(true);
}

void TDBObjectView::FillSchemas() {
  const QSignalBlocker block(FSchemaCombo);
  FSchemaCombo->clear();
  const bool server = FDictionary->IsServerDatabase();
  FSchemaLabel->setVisible(server);
  FSchemaCombo->setVisible(server);
  if (!server) return;
  std::unique_ptr<TStringList> names = FDictionary->GetSchemaNames();
  for (int i = 0; i < names->Count(); ++i) FSchemaCombo->addItem(QStr((*names)[i]));
  // When the default schema is not among the names, findText gives -1 and no entry is selected.
  FSchemaCombo->setCurrentIndex(FSchemaCombo->findText(QStr(FDictionary->GetDefaultSchema())));
  FSchemaCombo->setEnabled(true);
  FDictionary->SetCurrentSchema(GetSchema());
}

void TDBObjectView::BuildTree() {
  const QSignalBlocker block(FTree);
  FTree->clear();
  // An index past the images given falls back to an empty icon, so a list shorter than five is
  // accepted.
  auto icon = [this](int i) { return i < static_cast<int>(FImages.size()) ? FImages[i] : QIcon(); };
  auto* root = new QTreeWidgetItem(FTree, QStringList(QStr(FDictionary->GetDatabaseName())));
  root->setIcon(0, icon(0));
  auto* tables = new QTreeWidgetItem(root, QStringList(kTables));
  tables->setIcon(0, icon(1));
  tables->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  auto* views = new QTreeWidgetItem(root, QStringList(kViews));
  views->setIcon(0, icon(2));
  views->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

QTreeWidgetItem* TDBObjectView::FindChildNode(const char* text) const {
  QTreeWidgetItem* root = FTree->topLevelItem(0);
  if (!root) return nullptr;
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i)->text(0) == text) return root->child(i);
  return nullptr;
}

void TDBObjectView::FillObjects(const char* nodeText, int image, const std::vector<std::string>& names) {
  QTreeWidgetItem* node = FindChildNode(nodeText);
  if (!node) return;
  qDeleteAll(node->takeChildren());
  const QIcon icon = image < static_cast<int>(FImages.size()) ? FImages[image] : QIcon();
  for (const std::string& name : names) {
    auto* item = new QTreeWidgetItem(node, QStringList(QStr(name)));
    item->setIcon(0, icon);
  }
}

void TDBObjectView::RefreshTree() {
  if (!FDictionary) return;
  TWaitCursor wait;
  // Read first, so a failing read leaves the tree as it was.
  const std::string schema = GetSchema();
  const std::vector<std::string> tables = FDictionary->GetTableNames(schema)->ToVector();
  const std::vector<std::string> views = FDictionary->GetViewNames(schema)->ToVector();
  const QSignalBlocker block(FTree);
  FillObjects(kTables, 3, tables);
  FillObjects(kViews, 4, views);
  FTree->expandAll();
  FTree->scrollToTop();
  // Called by hand because the tree's signals were blocked while the current item may have been
  // removed; this sets the table items and the dictionary's current table again.
  NodeChanged();
}

void TDBObjectView::Refresh() { RefreshTree(); }

void TDBObjectView::SchemaChanged() {
  // The top node takes the schema's name in place of the database name.
  if (QTreeWidgetItem* root = FTree->topLevelItem(0)) root->setText(0, FSchemaCombo->currentText());
  RefreshTree();
  // The dictionary learns the new schema only after the tree has been read with it; if the read
  // throws, the dictionary keeps the old schema.
  FDictionary->SetCurrentSchema(GetSchema());
}

void TDBObjectView::NodeChanged() {
  // A view or a folder yields an empty name, so only a table under Tables enables Drop Table and
  // View Table Struct.
  const bool table = !GetSelectedTable().empty();
  FItems[2]->setEnabled(FFactory && table);
  FItems[3]->setEnabled(FFactory && table && TFormRegistry::IsDialogRegistered(kCreateTableDlgClass));
  if (FDictionary) FDictionary->SetCurrentTable(GetSelectedTable());
}

void TDBObjectView::EnableMenu(bool enabled) {
  FItems[0]->setEnabled(enabled);
  // Create Table needs its creator dialog to be registered as well as a database.
  FItems[1]->setEnabled(enabled && TFormRegistry::IsDialogRegistered(kNewTableCreatorClass));
  FItems[4]->setEnabled(enabled);
  if (enabled) {
    NodeChanged();
  } else {
    FItems[2]->setEnabled(false);
    FItems[3]->setEnabled(false);
  }
}

// Both controls are emptied with their signals blocked, so neither SchemaChanged nor NodeChanged
// runs against the factory being dropped.
void TDBObjectView::Clear() {
  {
    const QSignalBlocker block(FSchemaCombo);
    FSchemaCombo->clear();
    FSchemaCombo->setEnabled(false);
  }
  {
    const QSignalBlocker block(FTree);
    FTree->clear();
  }
  FFactory = nullptr;
  FDictionary = nullptr;
  FExecutor.reset();
  EnableMenu(false);
}

std::string TDBObjectView::GetSchema() const { return StdStr(FSchemaCombo->currentText()); }

std::string TDBObjectView::GetSelectedObject() const {
  const QTreeWidgetItem* item = FTree->currentItem();
  return item && Level(item) == 2 ? StdStr(item->text(0)) : "";
}

std::string TDBObjectView::GetSelectedTable() const {
  const QTreeWidgetItem* item = FTree->currentItem();
  // Example: a node "orders" under "Tables" gives "orders"; the same name under "Views" gives an
  // empty string.
  return item && Level(item) == 2 && item->parent()->text(0) == kTables ? StdStr(item->text(0)) : "";
}

void TDBObjectView::CreateTable() {
  if (!FFactory) return;
  TDialogArgs args;
  args.Owner = FTree->window();
  args.DBObjectFactory = FFactory;
  TFormRegistry::ExecuteDialog(kNewTableCreatorClass, args);
  Refresh();
}

void TDBObjectView::DropTable() {
  const std::string table = GetSelectedTable();
  if (table.empty()) {
    ShowMessage("Please select a table.");
    return;
  }
  // Return keeps the table: dropping takes a deliberate OK.
  if (MessageDlg("Drop table " + table + "?", mtConfirmation, mbOK | mbCancel, mbCancel) != mrOk) return;
  // The dictionary builds the statement from the schema and the table; the tree is refreshed only
  // when Execute returns without throwing.
  FExecutor->Execute(FDictionary->GetDropTableSql(GetSchema(), table));
  Refresh();
}

void TDBObjectView::ViewTableStruct() {
  const std::string table = GetSelectedTable();
  if (table.empty()) {
    ShowMessage("Please select a table.");
    return;
  }
  TDialogArgs args;
  args.Owner = FTree->window();
  args.DBObjectFactory = FFactory;
  args.Schema = GetSchema();
  args.Table = table;
  TFormRegistry::ExecuteDialog(kCreateTableDlgClass, args);
}
