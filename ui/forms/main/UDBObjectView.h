#pragma once
// The tree of database objects on the left of the main window: a schema combo
// above a tree of the database, its tables and its views, and the tree's
// popup menu ("Refresh", "Create Table", "Drop Table", "View Table Struct",
// "View Table Data" above the main window's export actions). The schema
// chosen here becomes the data dictionary's current schema, the table chosen
// its current table.
//
// Names reach SQL only through the dialect's quoting (the dictionary's
// GetDropTableSql and GetSelectAllSql). "Create Table" and "View Table Struct"
// open the create-table dialog of another forms library (UFormRegistry.h)
// and stay disabled until it is registered.
#include <QIcon>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TDBDictionary;
class TDBObjectFactory;
class TUniSqlExecutor;

class TDBObjectView {
public:
  // The main window's controls (none owned) and its "View Table Data" handler.
  TDBObjectView(QTreeWidget* tree, QLabel* schemaLabel, QComboBox* schemaCombo, std::vector<QIcon> images,
                QMenu* popupMenu, std::function<void()> onViewData);
  ~TDBObjectView();

  // After a logon: schemas, tree and menu of the factory's database (not owned).
  void SetFactory(TDBObjectFactory* factory);
  // After a logoff: empty combo and tree, menu disabled.
  void Clear();
  // Reads the tables and views of the schema again.
  void Refresh();

  std::string GetSchema() const;
  // The selected table; empty when another node is selected.
  std::string GetSelectedTable() const;
  // The selected table or view; empty when another node is selected.
  std::string GetSelectedObject() const;

  // The menu items: "Refresh", "Create Table", "Drop Table", "View Table Struct", "View Table Data".
  QAction* RefreshItem() const { return FItems[0]; }
  QAction* CreateTableItem() const { return FItems[1]; }
  QAction* DropTableItem() const { return FItems[2]; }
  QAction* ViewTableStructItem() const { return FItems[3]; }
  QAction* ViewTableDataItem() const { return FItems[4]; }

  // Handlers of the menu items.
  void CreateTable();
  void DropTable();
  void ViewTableStruct();

private:
  void FillSchemas();
  void BuildTree();
  void BuildMenu();
  void RefreshTree();
  void FillObjects(const char* nodeText, int image, const std::vector<std::string>& names);
  void SchemaChanged();
  void NodeChanged();
  void EnableMenu(bool enabled);
  QTreeWidgetItem* FindChildNode(const char* text) const;

  QTreeWidget* FTree;
  QLabel* FSchemaLabel;
  QComboBox* FSchemaCombo;
  std::vector<QIcon> FImages;
  QMenu* FPopupMenu;
  std::function<void()> FOnViewData;
  TDBObjectFactory* FFactory = nullptr;
  TDBDictionary* FDictionary = nullptr;
  std::unique_ptr<TUniSqlExecutor> FExecutor;
  QAction* FItems[5] = {};
  bool FMenuBuilt = false;
};
