/*
 * Runs the Create Table dialog: column and index grids, or a read-only SQL view of them, filled
 * from a field list or an existing TTableInfo and turned back into a TTableInfo for the creator.
 * SetTableCreator fits the grids and type modes to what the creator supports, SetDictionary fills
 * the schemas, and LoadFieldList or ShowTableInfo fill the rows while remembering each column's
 * type for auto-detect. OK validates the grids, then CreateTable hands a fresh definition to the
 * creator, runs it on a worker and shows the result. FBusy keeps the dialog open until that
 * finishes, and FCreated holds the outcome.
 */
#include "ui/forms/query/UCreateTableDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "database/UDBDictionary.h"
#include "database/USqlCreator.h"
#include "database/UTableCreator.h"
#include "database/UTableInfo.h"
#include "foundation/forms/UBackgroundWork.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/USyntaxEdit.h"
#include "platform/rtl/StrUtils.h"
#include "ui/forms/query/USqlMessageForm.h"

namespace {

// Each caption is also the menu item that switches to that view; the button shows the name of the
// view on screen.
const char* const kViewSql = "View SQL";
const char* const kViewForm = "View Form";
// Both the index-type list items and the kind values written to and read from TTableInfo.
const char* const kUnique = "UNIQUE";
const char* const kNonUnique = "NON_UNIQUE";

QToolButton* SmallButton(QWidget* parent, const char* name, const char* text, const char* hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(text);
  button->setToolTip(hint);
  button->setAutoRaise(true);
  return button;
}

// Flag text stored in TTableInfo; BoolText reads it back.
std::string BoolFlag(bool value) { return value ? "-1" : "0"; }

// True only when the text parses as a boolean and that boolean is true; empty or unparsable text
// gives false.
bool BoolText(const std::string& text) {
  bool value = false;
  return TryStrToBool(text, value) && value;
}

// Rows in messages are 1-based: row 0 reads "1".
std::string RowText(int row) { return std::to_string(row + 1); }

}  // namespace

TCreateTableDlg::TCreateTableDlg(QWidget* parent)
    : QDialog(parent), FSqlMessageForm(std::make_unique<TSqlMessageForm>(this)) {
  setObjectName("CreateTableDlg");
  setWindowTitle("Create Table");

  lblSchema = new QLabel("Schema", this);
  lblSchema->setObjectName("lblSchema");
  cbbSchema = new QComboBox(this);
  cbbSchema->setObjectName("cbbSchema");
  cbbSchema->setMinimumWidth(160);
  lbl1 = new QLabel("Table Name", this);
  lbl1->setObjectName("lbl1");
  edtTableName = new QLineEdit(this);
  edtTableName->setObjectName("edtTableName");
  edtTableName->setMinimumWidth(200);
  lblFieldTypeMode = new QLabel("Field Type ", this);
  lblFieldTypeMode->setObjectName("lblFieldTypeMode");
  cbbFieldTypeMode = new QComboBox(this);
  cbbFieldTypeMode->setObjectName("cbbFieldTypeMode");
  // Item 0 is the auto-detect choice here and after every SetTableCreator; ApplyFieldTypeMode
  // treats index 0 as restoring each column's remembered type.
  cbbFieldTypeMode->addItem(AutoDetect);
  cbbFieldTypeMode->setMinimumWidth(140);

  pnlDesign = new QWidget(this);
  pnlDesign->setObjectName("pnlDesign");
  pcTable = new QTabWidget(pnlDesign);
  pcTable->setObjectName("pcTable");
  tsColumns = new QWidget(pcTable);
  tsColumns->setObjectName("tsColumns");
  tsIndexes = new QWidget(pcTable);
  tsIndexes->setObjectName("tsIndexes");
  pcTable->addTab(tsColumns, "Columns");
  pcTable->addTab(tsIndexes, "Indexes");

  grdColumns = new TGrid(tsColumns);
  grdColumns->setObjectName("grdColumns");
  grdColumns->AddColumn(TGridColumnKind::Text, "clmFieldName", "Field Name");
  grdColumns->AddColumn(TGridColumnKind::Combo, "clmDataType", "Data Type");
  grdColumns->AddColumn(TGridColumnKind::Text, "clmDefaultValue", "Default ");
  grdColumns->AddColumn(TGridColumnKind::Check, "clmNotNull", "Not Null");
  grdColumns->AddColumn(TGridColumnKind::Check, "clmPK", "Primary Key");
  grdColumns->AddColumn(TGridColumnKind::Check, "clmAutoInc", "Auto Increament");
  grdColumns->SetColWidth(clmFieldName, 160);
  grdColumns->SetColWidth(clmDataType, 140);
  btnInsertColumn = SmallButton(tsColumns, "btnInsertColumn", "+", "Insert Column");
  btnDeleteColumn = SmallButton(tsColumns, "btnDeleteColumn", "-", "Delete Column");
  auto* columnButtons = new QVBoxLayout;
  columnButtons->addWidget(btnInsertColumn);
  columnButtons->addWidget(btnDeleteColumn);
  columnButtons->addStretch();
  auto* columnsLayout = new QHBoxLayout(tsColumns);
  columnsLayout->addWidget(grdColumns, 1);
  columnsLayout->addLayout(columnButtons);

  grdIndexes = new TGrid(tsIndexes);
  grdIndexes->setObjectName("grdIndexes");
  grdIndexes->AddColumn(TGridColumnKind::Text, "clmIndexName", "Index Name");
  grdIndexes->AddColumn(TGridColumnKind::Text, "clmColumns", "Columns");
  grdIndexes->AddColumn(TGridColumnKind::List, "clmIndexType", "Index Type");
  grdIndexes->SetColumnItems(clmIndexType, {kUnique, kNonUnique});
  grdIndexes->SetColWidth(clmIndexName, 160);
  grdIndexes->SetColWidth(clmColumns, 260);
  btnInsertIndex = SmallButton(tsIndexes, "btnInsertIndex", "+", "Insert Column");
  btnDeleteIndex = SmallButton(tsIndexes, "btnDeleteIndex", "-", "Delete Column");
  auto* indexButtons = new QVBoxLayout;
  indexButtons->addWidget(btnInsertIndex);
  indexButtons->addWidget(btnDeleteIndex);
  indexButtons->addStretch();
  auto* indexesLayout = new QHBoxLayout(tsIndexes);
  indexesLayout->addWidget(grdIndexes, 1);
  indexesLayout->addLayout(indexButtons);

  auto* designLayout = new QVBoxLayout(pnlDesign);
  designLayout->setContentsMargins(0, 0, 0, 0);
  designLayout->addWidget(pcTable);

  pnlSql = new QWidget(this);
  pnlSql->setObjectName("pnlSql");
  synSql = new TSyntaxEdit(pnlSql);
  synSql->setObjectName("synSql");
  synSql->SetHighlighter(THighlighter::SQL);
  synSql->setReadOnly(true);
  auto* sqlLayout = new QVBoxLayout(pnlSql);
  sqlLayout->setContentsMargins(0, 0, 0, 0);
  sqlLayout->addWidget(synSql);
  // The dialog opens on the form view; SqlShown tests this panel's hidden state.
  pnlSql->hide();

  btnChangeView = new QToolButton(this);
  btnChangeView->setObjectName("btnChangeView");
  btnChangeView->setText(kViewForm);
  // Clicking the button toggles the view; its arrow opens the menu to pick one.
  btnChangeView->setPopupMode(QToolButton::MenuButtonPopup);
  btnChangeView->setToolButtonStyle(Qt::ToolButtonTextOnly);
  pmChangeView = new QMenu(btnChangeView);
  pmChangeView->setObjectName("pmChangeView");
  pmChangeView->addAction(kViewSql, this, [this] { ShowSql(); });
  pmChangeView->addAction(kViewForm, this, [this] { ShowForm(); });
  btnChangeView->setMenu(pmChangeView);
  connect(btnChangeView, &QToolButton::clicked, this, [this] { SqlShown() ? ShowForm() : ShowSql(); });
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");

  auto* top = new QGridLayout;
  top->addWidget(lblSchema, 0, 0);
  top->addWidget(cbbSchema, 0, 1);
  top->addWidget(lbl1, 0, 2);
  top->addWidget(edtTableName, 0, 3);
  top->addWidget(lblFieldTypeMode, 0, 4);
  top->addWidget(cbbFieldTypeMode, 0, 5);
  top->setColumnStretch(3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnChangeView);
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(pnlDesign, 1);
  layout->addWidget(pnlSql, 1);
  layout->addLayout(buttons);
  resize(760, 480);
  setSizeGripEnabled(false);

  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(btnInsertColumn, &QToolButton::clicked, this, [this] { InsertColumn(); });
  connect(btnDeleteColumn, &QToolButton::clicked, this, [this] { DeleteColumn(); });
  connect(btnInsertIndex, &QToolButton::clicked, this, [this] { InsertIndex(); });
  connect(btnDeleteIndex, &QToolButton::clicked, this, [this] { DeleteIndex(); });
  connect(grdColumns, &TGrid::CellEdited, this, [this](int col, int row) { ColumnEdited(col, row); });
  // Changing the mode rewrites the type of every row.
  connect(cbbFieldTypeMode, &QComboBox::currentIndexChanged, this, [this] { ApplyFieldTypeMode(); });
}

TCreateTableDlg::~TCreateTableDlg() = default;

void TCreateTableDlg::SetTableCreator(TTableCreator* creator) {
  FTableCreator = creator;
  if (!creator) return;
  std::vector<std::string> types(creator->GetFieldTypes().begin(), creator->GetFieldTypes().end());
  grdColumns->SetColumnItems(clmDataType, types);
  // Unsupported columns and the Indexes tab are only hidden: MakeTableInfo still reads their cells
  // and rows.
  grdColumns->SetColumnVisible(clmAutoInc, creator->SupportsAutoIncrement());
  grdColumns->SetColumnVisible(clmDefaultValue, creator->SupportsDefaultValue());
  grdColumns->SetColumnVisible(clmNotNull, creator->SupportsNotNull());
  pcTable->setTabVisible(pcTable->indexOf(tsIndexes), creator->SupportsIndexes());
  // Blocked so rebuilding the list does not fire ApplyFieldTypeMode and overwrite the type cells.
  const QSignalBlocker block(cbbFieldTypeMode);
  cbbFieldTypeMode->clear();
  cbbFieldTypeMode->addItem(AutoDetect);
  for (const std::string& mode : creator->GetFieldTypeModes()) cbbFieldTypeMode->addItem(QStr(mode));
}

void TCreateTableDlg::SetDictionary(TDBDictionary* dictionary) {
  // The schema choice is shown only for server databases, but the list is filled for any
  // dictionary and MakeTableInfo reads its text either way.
  const bool server = dictionary && dictionary->IsServerDatabase();
  lblSchema->setVisible(server);
  cbbSchema->setVisible(server);
  cbbSchema->clear();
  if (!dictionary) return;
  const std::unique_ptr<TStringList> schemas = dictionary->GetSchemaNames();
  for (const std::string& schema : *schemas) cbbSchema->addItem(QStr(schema));
  const std::string current = dictionary->GetCurrentSchema();
  // The current schema is preferred, the default one when current is empty; a name not in the list
  // leaves the selection unchanged.
  SelectSchema(current.empty() ? dictionary->GetDefaultSchema() : current);
}

void TCreateTableDlg::SelectSchema(const std::string& name) {
  const int index = cbbSchema->findText(QStr(name));
  // findText matches exactly and case-sensitively by default, so a differently cased name selects
  // nothing.
  if (index >= 0) cbbSchema->setCurrentIndex(index);
}

void TCreateTableDlg::SetTableName(const std::string& name) {
  // Formatted through the creator when one is set, so the creator must be set before the name.
  edtTableName->setText(QStr(FTableCreator ? FTableCreator->FormatTableName(name) : name));
}

std::string TCreateTableDlg::GetTableName() const { return StdStr(edtTableName->text()); }

// Adds one column row and returns its index. The name is formatted, then renamed with
// NextNumberedName until it is not in used (case-sensitive, and growing with each call); an empty
// type takes the creator's default. The pair is remembered under the final name so auto-detect can
// find it by the grid cell.
int TCreateTableDlg::AddColumnRow(const std::string& name, const std::string& type, TStringList& used) {
  std::string column = FTableCreator ? FTableCreator->FormatFieldName(name) : name;
  // Without a creator, 255 bounds the renamed name's length.
  const int maxLength = FTableCreator ? FTableCreator->GetMaxFieldNameLength() : 255;
  while (used.IndexOf(column) >= 0) column = NextNumberedName(column, maxLength, 4);
  used.Add(column);
  const std::string columnType = type.empty() && FTableCreator ? FTableCreator->GetDefaultFieldType() : type;
  FRememberedTypes.Add(column + "=" + columnType);
  const int row = grdColumns->AddRow();
  grdColumns->SetCell(clmFieldName, row, column);
  grdColumns->SetCell(clmDataType, row, columnType);
  return row;
}

void TCreateTableDlg::ResetFieldTypeMode() {
  const QSignalBlocker block(cbbFieldTypeMode);
  // Back to auto-detect without firing ApplyFieldTypeMode, since the types just written are the
  // remembered ones; the Columns tab is brought forward.
  cbbFieldTypeMode->setCurrentIndex(0);
  pcTable->setCurrentWidget(tsColumns);
}

void TCreateTableDlg::LoadFieldList() {
  grdColumns->ClearRows();
  grdIndexes->ClearRows();
  FRememberedTypes.Clear();
  TStringList used;
  // Case-sensitive, so "ID" and "id" both stay as given and only exact repeats get renamed.
  used.SetCaseSensitive(true);
  // Each entry is "name=type" or a bare name: "price=decimal" gives column price of type decimal,
  // "note" gives column note with the creator's default type.
  if (FFieldList)
    for (int i = 0; i < FFieldList->Count(); ++i)
      AddColumnRow(FFieldList->Names(i).empty() ? (*FFieldList)[i] : FFieldList->Names(i),
                   FFieldList->Names(i).empty() ? std::string() : FFieldList->ValueFromIndex(i), used);
  ResetFieldTypeMode();
}

// Fills the form from an existing definition. Per-column values are looked up by the name as given
// in info, while the row may hold the creator-formatted or renamed name.
void TCreateTableDlg::ShowTableInfo(const TTableInfo& info) {
  SelectSchema(info.Schema);
  SetTableName(info.TableName);
  grdColumns->ClearRows();
  grdIndexes->ClearRows();
  FRememberedTypes.Clear();
  TStringList used;
  used.SetCaseSensitive(true);
  for (const std::string& column : info.ColumnNames) {
    const int row = AddColumnRow(column, info.ColumnTypes.Values(column), used);
    grdColumns->SetCell(clmDefaultValue, row, info.DefaultValues.Values(column));
    grdColumns->SetChecked(clmNotNull, row, BoolText(info.NotNullFlags.Values(column)));
    grdColumns->SetChecked(clmPK, row, BoolText(info.PrimaryKeyFlags.Values(column)));
    grdColumns->SetChecked(clmAutoInc, row, BoolText(info.AutoIncrementFlags.Values(column)));
  }
  for (int i = 0; i < info.IndexColumns.Count(); ++i) {
    const std::string index = info.IndexColumns.Names(i);
    const std::string columns = info.IndexColumns.ValueFromIndex(i);
    const int row = grdIndexes->AddRow();
    grdIndexes->SetCell(clmIndexName, row, index);
    // Case-converted by the creator when one is set.
    grdIndexes->SetCell(clmColumns, row, FTableCreator ? FTableCreator->ConvertNameCase(columns) : columns);
    // Any kind other than UNIQUE, in any letter case, is shown as NON_UNIQUE.
    grdIndexes->SetCell(clmIndexType, row, SameText(info.IndexKinds.Values(index), kUnique) ? kUnique : kNonUnique);
  }
  ResetFieldTypeMode();
}

void TCreateTableDlg::ApplyFieldTypeMode() {
  const std::string mode = StdStr(cbbFieldTypeMode->currentText());
  // Index 0 (auto-detect) or -1 (empty list) restores each row's remembered type, looked up by its
  // current name, so a row added or renamed by hand finds no entry; any other choice writes the
  // mode's text into every row.
  const bool autoDetect = cbbFieldTypeMode->currentIndex() <= 0;
  for (int row = 0; row < grdColumns->RowCount(); ++row) {
    const std::string type = autoDetect ? FRememberedTypes.Values(grdColumns->Cell(clmFieldName, row)) : mode;
    grdColumns->SetCell(clmDataType, row, type);
  }
}

void TCreateTableDlg::ColumnEdited(int col, int row) {
  // Clearing Not Null also clears Primary Key and Auto Increment on that row; checking those does
  // not set Not Null.
  if (col == clmNotNull && !grdColumns->Checked(clmNotNull, row)) {
    grdColumns->SetChecked(clmPK, row, false);
    grdColumns->SetChecked(clmAutoInc, row, false);
  }
}

namespace {

// Inserts after the selected row, or at the top when none is selected or the grid is empty: with 3
// rows and row 1 selected the new row goes to 2, and it is then selected.
void InsertRowIn(TGrid* grid) {
  int row = grid->SelectedRow();
  // A selection past the end is clamped to the last row.
  if (row >= grid->RowCount()) row = grid->RowCount() - 1;
  const int at = grid->RowCount() == 0 ? 0 : (row < 0 ? 0 : row + 1);
  grid->InsertRow(at);
  grid->SelectRow(at);
}

// False when no row is selected.
bool DeleteRowIn(TGrid* grid) {
  // An empty grid is not an error, so no message is shown.
  if (grid->RowCount() == 0) return true;
  int row = grid->SelectedRow();
  if (row >= grid->RowCount()) row = grid->RowCount() - 1;
  if (row < 0) return false;
  grid->DeleteRow(row);
  return true;
}

}  // namespace

void TCreateTableDlg::InsertColumn() { InsertRowIn(grdColumns); }
void TCreateTableDlg::InsertIndex() { InsertRowIn(grdIndexes); }

void TCreateTableDlg::DeleteColumn() {
  if (!DeleteRowIn(grdColumns)) ShowMessage("Please select the COLUMN you want to delete.");
}

void TCreateTableDlg::DeleteIndex() {
  if (!DeleteRowIn(grdIndexes)) ShowMessage("Please select the INDEX you want to delete.");
}

// Brings the tab forward and makes the cell current and scrolled into view, so the message that
// follows points at it.
void TCreateTableDlg::FocusCell(TGrid* grid, QWidget* tab, int col, int row) {
  pcTable->setCurrentWidget(tab);
  grid->setFocus();
  grid->setCurrentCell(row, col);
  grid->scrollToItem(grid->item(row, col));
}

// Shows the text and returns false, so Validate can return it directly.
bool TCreateTableDlg::Fail(const std::string& text) {
  ShowMessage(text);
  return false;
}

// Stops at the first problem and focuses its cell, checking the table name, then that a column
// exists, then each column row, then each index row. Creator checks run only when a creator is
// set. Trimmed names are compared case-sensitively for duplicates and reported with both 1-based
// rows: "id" on rows 0 and 2 gives "at row 1 and row 3".
bool TCreateTableDlg::Validate() {
  TTableCreator* creator = FTableCreator;
  const std::string table = Trim(GetTableName());
  if (table.empty()) {
    edtTableName->setFocus();
    return Fail("Please input Table Name");
  }
  if (creator) {
    const std::string error = creator->CheckTableName(table);
    if (!error.empty()) {
      edtTableName->setFocus();
      return Fail(error);
    }
  }
  if (grdColumns->RowCount() == 0) {
    pcTable->setCurrentWidget(tsColumns);
    grdColumns->setFocus();
    return Fail("No Field, Please add");
  }
  for (int row = 0; row < grdColumns->RowCount(); ++row) {
    const std::string name = Trim(grdColumns->Cell(clmFieldName, row));
    const std::string type = Trim(grdColumns->Cell(clmDataType, row));
    if (name.empty()) {
      FocusCell(grdColumns, tsColumns, clmFieldName, row);
      return Fail("Please input Field Name, Row: " + RowText(row));
    }
    if (creator) {
      const std::string error = creator->CheckFieldName(name);
      if (!error.empty()) {
        FocusCell(grdColumns, tsColumns, clmFieldName, row);
        return Fail(error + " Row: " + RowText(row));
      }
    }
    if (type.empty()) {
      FocusCell(grdColumns, tsColumns, clmDataType, row);
      return Fail("Please select Data Type, Row: " + RowText(row));
    }
    if (creator) {
      // A typed type must be a type, not more SQL.
      const std::string error = creator->CheckFieldType(type);
      if (!error.empty()) {
        FocusCell(grdColumns, tsColumns, clmDataType, row);
        return Fail(error + " Row: " + RowText(row));
      }
      // A type in the creator's LOB type list cannot carry a primary key.
      if (creator->GetLobFieldTypes().IndexOf(type) >= 0 && grdColumns->Checked(clmPK, row)) {
        pcTable->setCurrentWidget(tsColumns);
        FocusCell(grdColumns, tsColumns, clmPK, row);
        return Fail("can not set primary key to data type " + type);
      }
    }
    for (int earlier = 0; earlier < row; ++earlier) {
      if (Trim(grdColumns->Cell(clmFieldName, earlier)) == name) {
        FocusCell(grdColumns, tsColumns, clmFieldName, row);
        return Fail("Duplicate column name \"" + name + "\" at row " + RowText(earlier) + " and row " + RowText(row));
      }
    }
  }
  for (int row = 0; row < grdIndexes->RowCount(); ++row) {
    const std::string name = Trim(grdIndexes->Cell(clmIndexName, row));
    if (name.empty()) {
      FocusCell(grdIndexes, tsIndexes, clmIndexName, row);
      return Fail("Please input Index Name, Row: " + RowText(row));
    }
    if (creator) {
      const std::string error = creator->CheckIndexName(name);
      if (!error.empty()) {
        FocusCell(grdIndexes, tsIndexes, clmIndexName, row);
        return Fail(error + " Row: " + RowText(row));
      }
    }
    // Only emptiness is checked; the listed columns are not matched against the column grid.
    if (Trim(grdIndexes->Cell(clmColumns, row)).empty()) {
      FocusCell(grdIndexes, tsIndexes, clmColumns, row);
      return Fail("Please input Columns, Row: " + RowText(row));
    }
    for (int earlier = 0; earlier < row; ++earlier) {
      if (Trim(grdIndexes->Cell(clmIndexName, earlier)) == name) {
        FocusCell(grdIndexes, tsIndexes, clmIndexName, row);
        return Fail("Duplicate index name \"" + name + "\" at row " + RowText(earlier) + " and row " + RowText(row));
      }
    }
  }
  return true;
}

// Rebuilds the definition from the grids on each call. Each per-column list holds name=value pairs
// keyed by the trimmed name, flags as "-1" or "0"; the schema is the combo's text even when it is
// hidden.
std::unique_ptr<TTableInfo> TCreateTableDlg::MakeTableInfo() const {
  auto info = std::make_unique<TTableInfo>();
  info->Schema = StdStr(cbbSchema->currentText());
  info->TableName = Trim(GetTableName());
  for (int row = 0; row < grdColumns->RowCount(); ++row) {
    const std::string name = Trim(grdColumns->Cell(clmFieldName, row));
    info->ColumnNames.Add(name);
    info->ColumnTypes.Add(name + "=" + Trim(grdColumns->Cell(clmDataType, row)));
    info->NotNullFlags.Add(name + "=" + BoolFlag(grdColumns->Checked(clmNotNull, row)));
    info->PrimaryKeyFlags.Add(name + "=" + BoolFlag(grdColumns->Checked(clmPK, row)));
    info->AutoIncrementFlags.Add(name + "=" + BoolFlag(grdColumns->Checked(clmAutoInc, row)));
    info->DefaultValues.Add(name + "=" + Trim(grdColumns->Cell(clmDefaultValue, row)));
  }
  for (int row = 0; row < grdIndexes->RowCount(); ++row) {
    const std::string name = Trim(grdIndexes->Cell(clmIndexName, row));
    info->IndexColumns.Add(name + "=" + Trim(grdIndexes->Cell(clmColumns, row)));
    // Anything but the exact UNIQUE text is stored as NON_UNIQUE.
    info->IndexKinds.Add(name + "=" + (grdIndexes->Cell(clmIndexType, row) == kUnique ? kUnique : kNonUnique));
  }
  return info;
}

// isHidden rather than isVisible, so the answer holds even before the dialog itself is shown.
bool TCreateTableDlg::SqlShown() const { return !pnlSql->isHidden(); }

void TCreateTableDlg::ShowSql() {
  // Without a creator the view does not change.
  if (!FTableCreator) return;
  // The definition is kept in FTableInfo because the creator is handed only its address; the grids
  // are not validated first.
  FTableInfo = MakeTableInfo();
  FTableCreator->SetTableInfo(FTableInfo.get());
  try {
    FTableCreator->BuildSql();
  } catch (const Exception& e) {
    // A type that is no type: the statements can not be built.
    MessageDlg(e.what(), mtError, mbOK);
    // On a build error the form view stays.
    return;
  }
  synSql->SetText(FTableCreator->GetSqlText());
  btnChangeView->setText(kViewSql);
  pnlDesign->hide();
  pnlSql->show();
}

void TCreateTableDlg::ShowForm() {
  btnChangeView->setText(kViewForm);
  pnlSql->hide();
  pnlDesign->show();
}

// Requires FTableCreator. Builds a fresh definition as ShowSql does, runs the creation on a worker
// with the dialog disabled and FBusy set, then shows the outcome and the SQL text modally and
// returns whether creation succeeded.
bool TCreateTableDlg::CreateTable() {
  FTableInfo = MakeTableInfo();
  FTableCreator->SetTableInfo(FTableInfo.get());
  // The statements wait on the server: they run on a worker while the dialog
  // keeps repainting, and nothing in it can be used (or closed) meanwhile.
  bool created = false;
  FBusy = true;
  setEnabled(false);
  try {
    RunInBackground([&] { created = FTableCreator->CreateTable(); });
  } catch (...) {
    // An exception from the work re-enables the dialog and clears FBusy before passing on, so the
    // dialog can still be closed.
    setEnabled(true);
    FBusy = false;
    throw;
  }
  setEnabled(true);
  FBusy = false;
  FSqlMessageForm->SetMessage(created ? "Table created." : "Table create failed.", false);
  FSqlMessageForm->SetSql(FTableCreator->GetSqlText());
  CenterOnWindow(FSqlMessageForm.get(), this);
  ExecModal(*FSqlMessageForm);
  return created;
}

void TCreateTableDlg::OKBtnClick() {
  // In view mode OK only closes the dialog; nothing is validated or created.
  if (FViewMode) {
    accept();
    return;
  }
  // Reset first so a failed check or creation leaves FCreated false; the dialog then stays open
  // for edits.
  FCreated = false;
  if (!Validate()) return;
  FCreated = CreateTable();
  if (FCreated) accept();
}

void TCreateTableDlg::reject() {
  // Escape, the window's close button and Cancel all reach here, so none closes the dialog while
  // the statements run.
  if (FBusy) return;  // the statements are still running
  QDialog::reject();
}

void TCreateTableDlg::CancelBtnClick() {
  // Clears any earlier success so a reused dialog does not report an earlier run's table.
  FCreated = false;
  reject();
}
