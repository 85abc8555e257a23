#pragma once
// The "Create Table" dialog: the user designs a table (schema, name, columns
// with type, default, not-null, primary key and auto-increment, indexes),
// looks at the statements it will run ("View SQL") and runs them (OK). What
// is valid, which types and column features exist, the statements and their
// execution belong to the table creator of the database (TTableCreator); the
// dialog collects, checks and shows.
//
// In view mode the dialog shows an existing table's structure (ShowTableInfo)
// and OK only closes it.
//
//   TCreateTableDlg dlg(parent);
//   dlg.SetTableCreator(creator.get());
//   dlg.SetDictionary(factory->GetDBDictionary());
//   dlg.SetTableName("");
//   dlg.SetFieldList(&columns);   // name=type lines, may be empty
//   dlg.LoadFieldList();
//   ExecModal(dlg);
//   if (dlg.Created()) ...
#include <QDialog>

#include <memory>
#include <string>

#include "platform/rtl/Classes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolButton;
class QPushButton;
class TDBDictionary;
class TGrid;
class TSqlMessageForm;
class TSyntaxEdit;
class TTableCreator;
class TTableInfo;

class TCreateTableDlg : public QDialog {
  Q_OBJECT
public:
  // Columns of the column grid and of the index grid.
  enum { clmFieldName, clmDataType, clmDefaultValue, clmNotNull, clmPK, clmAutoInc };
  enum { clmIndexName, clmColumns, clmIndexType };
  static constexpr const char* AutoDetect = "Auto Detect";

  explicit TCreateTableDlg(QWidget* parent = nullptr);
  ~TCreateTableDlg() override;

  // The creator (not owned) fills the type lists and decides which column
  // features and whether indexes are offered.
  void SetTableCreator(TTableCreator* creator);
  TTableCreator* GetTableCreator() const { return FTableCreator; }
  // The schema list of a server database, the current (else default) schema chosen.
  void SetDictionary(TDBDictionary* dictionary);
  // The name as the creator formats table names.
  void SetTableName(const std::string& name);
  std::string GetTableName() const;
  void SelectSchema(const std::string& name);
  // Lines name=type (not owned); LoadFieldList puts them into the grid.
  void SetFieldList(TStringList* list) { FFieldList = list; }
  void LoadFieldList();
  // An existing table's design, for view mode.
  void ShowTableInfo(const TTableInfo& info);
  void SetViewMode(bool viewMode = true) { FViewMode = viewMode; }
  bool ViewMode() const { return FViewMode; }
  // True after OK created the table.
  bool Created() const { return FCreated; }

  // Checks the design; the first fault is shown, its control focused.
  bool Validate();
  // The design as the creator takes it.
  std::unique_ptr<TTableInfo> MakeTableInfo() const;
  // The statements of the design in place of the form; ShowForm goes back.
  void ShowSql();
  void ShowForm();
  bool SqlShown() const;
  // Runs the design's statements and shows them with the outcome.
  bool CreateTable();

  TSqlMessageForm* SqlMessageForm() const { return FSqlMessageForm.get(); }
  TGrid* ColumnsGrid() const { return grdColumns; }
  TGrid* IndexesGrid() const { return grdIndexes; }

  void InsertColumn();
  void DeleteColumn();
  void InsertIndex();
  void DeleteIndex();
  void ApplyFieldTypeMode();

  void reject() override;

private:
  void OKBtnClick();
  void CancelBtnClick();
  void ColumnEdited(int col, int row);
  // Row index of a new row of the loaded or shown columns, name made unique.
  int AddColumnRow(const std::string& name, const std::string& type, TStringList& used);
  void ResetFieldTypeMode();
  void FocusCell(TGrid* grid, QWidget* tab, int col, int row);
  bool Fail(const std::string& text);

  QLabel* lblSchema;
  QComboBox* cbbSchema;
  QLabel* lbl1;
  QLineEdit* edtTableName;
  QLabel* lblFieldTypeMode;
  QComboBox* cbbFieldTypeMode;
  QWidget* pnlDesign;
  QTabWidget* pcTable;
  QWidget* tsColumns;
  QWidget* tsIndexes;
  TGrid* grdColumns;
  TGrid* grdIndexes;
  QToolButton* btnInsertColumn;
  QToolButton* btnDeleteColumn;
  QToolButton* btnInsertIndex;
  QToolButton* btnDeleteIndex;
  QWidget* pnlSql;
  TSyntaxEdit* synSql;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QToolButton* btnChangeView;
  QMenu* pmChangeView;

  TTableCreator* FTableCreator = nullptr;
  TStringList* FFieldList = nullptr;
  TStringList FRememberedTypes;
  std::unique_ptr<TTableInfo> FTableInfo;  // the design handed to the creator last
  std::unique_ptr<TSqlMessageForm> FSqlMessageForm;
  bool FViewMode = false;
  bool FCreated = false;
  bool FBusy = false;  // the statements run on a worker
};
