/*
 * Provides the source dictionary lookup, a replaceable hook that runs SQL in a query window, and
 * combo setters that block signals. It also has builders that lay the controls shared by file
 * destination pages into a QGridLayout. StartFilePage places the file or folder row on top and
 * hands back the next free row through its reference argument. FinishFilePage then adds the
 * encoding row, the folder-only map switch and the column map from that row. The controls get
 * fixed object names, so code that looks them up by name depends on these strings.
 */
#include "engine/forms/UWizardPageUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "database/UDBObjectFactory.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UGrid.h"

TDBDictionary* SourceDictionary() {
  // Both the factory and its dictionary must exist; if either is missing, that counts as not
  // logged on.
  if (!SourceDBObjectFactory || !SourceDBObjectFactory->GetDBDictionary()) throw Exception("Please logon first.");
  return SourceDBObjectFactory->GetDBDictionary();
}

namespace {
std::function<void(const std::string&)>& RunSqlProc() {
  // As a function-local static, the hook exists on first use and is shared program-wide; an empty
  // function means no query window was installed.
  static std::function<void(const std::string&)> proc;
  return proc;
}
}  // namespace

void SetRunSqlProc(std::function<void(const std::string& sql)> proc) { RunSqlProc() = std::move(proc); }

void RunSqlInQueryWindow(const std::string& sql) {
  // Without an installed proc, the call does nothing.
  if (RunSqlProc()) RunSqlProc()(sql);
}

void SetComboItems(QComboBox* combo, const std::vector<std::string>& items, const std::string& text) {
  // The blocker silences the combo's signals until return, so handlers registered on it see
  // nothing of this fill.
  QSignalBlocker block(combo);
  combo->clear();
  for (const auto& item : items) combo->addItem(QStr(item));
  // findText gives -1 for text not in the list, and index -1 selects nothing; for example, items
  // {"a","b"} with text "B" select nothing, because the match is case-sensitive.
  combo->setCurrentIndex(combo->findText(QStr(text), Qt::MatchExactly | Qt::MatchCaseSensitive));
  // An editable box with no match still shows the text.
  if (combo->isEditable() && combo->currentIndex() < 0) combo->setEditText(QStr(text));
}

bool SetComboText(QComboBox* combo, const std::string& text) {
  QSignalBlocker block(combo);
  const int index = combo->findText(QStr(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (combo->isEditable()) {
    if (index >= 0) combo->setCurrentIndex(index);
    // An editable box always takes the text, including one not among its items, so it answers
    // true.
    combo->setEditText(QStr(text));
    return true;
  }
  // A list box with no match ends with no selection instead of keeping the old one.
  combo->setCurrentIndex(index);
  return index >= 0;
}

std::string ComboText(const QComboBox* combo) { return StdStr(combo->currentText()); }

std::vector<std::string> ComboItems(const QComboBox* combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(StdStr(combo->itemText(i)));
  return items;
}

QLabel* NewLabel(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(caption, parent);
  // An empty name leaves the label without an object name.
  if (*name) label->setObjectName(name);
  return label;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  // autoDefault is off so that Enter does not press this button when it has focus in a dialog.
  button->setAutoDefault(false);
  return button;
}

QLineEdit* NewEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

QComboBox* NewCombo(QWidget* parent, const char* name, const std::vector<std::string>& items, const std::string& text,
                    bool editable) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setEditable(editable);
  SetComboItems(combo, items, text);
  return combo;
}

TFileNameEdit* NewDataFileEdit(QWidget* parent, const std::string& defaultExt, const std::string& filter) {
  auto* edit = new TFileNameEdit(parent);
  edit->setObjectName("edtDataFile");
  edit->SetDialogKind(TFileNameEdit::dkSave);
  edit->SetDefaultExt(defaultExt);
  edit->SetFilter(filter);
  return edit;
}

QComboBox* NewEncodingCombo(QWidget* parent) {
  return NewCombo(parent, "cbbEncoding", {"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode"}, "UTF-8");
}

TGrid* AddColumnMap(QWidget* parent, QGridLayout* layout, int row, bool withIsNumeric) {
  auto* caption = NewLabel(parent, "lblColumnsMap", "Columns Map");
  auto* grid = new TGrid(parent);
  grid->setObjectName("grdFields");
  grid->AddColumn(TGridColumnKind::Check, "clmInclude", "Include");
  grid->AddColumn(TGridColumnKind::Text, "clmSourceColumn", "Source Column", true);
  grid->AddColumn(TGridColumnKind::Text, "clmDestColumn", "Destination Column");
  grid->AddColumn(TGridColumnKind::Combo, "clmDataFormat", "Date Format");
  // AddColumn returns the column index, which is used to reach this column's header item.
  const int nullIf = grid->AddColumn(TGridColumnKind::Text, "clmNullIf", "NullIf");
  grid->horizontalHeaderItem(nullIf)->setToolTip(
      "The text that stands for NULL in this column. Only SQL scripts use it (they write null for it); every "
      "other format writes the text as it is.");
  if (withIsNumeric) grid->AddColumn(TGridColumnKind::Check, "clmIsNumeric", "IsNumeric");
  grid->SetColWidth(0, 50);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(caption);
  buttons->addStretch();
  buttons->addWidget(NewButton(parent, "btnSelectAll", "Select All"));
  buttons->addWidget(NewButton(parent, "btnSelectNone", "Select None"));
  // A layout with no columns yet counts as three wide, matching the caption, control and extra
  // columns that AddRow uses.
  layout->addLayout(buttons, row, 0, 1, layout->columnCount() > 0 ? layout->columnCount() : 3);
  const int columns = layout->columnCount() > 0 ? layout->columnCount() : 3;
  layout->addWidget(grid, row + 1, 0, 1, columns);
  // Only the grid row stretches, so extra height goes to the grid.
  layout->setRowStretch(row + 1, 1);
  // Below the grid, shown while a session's selection names a column the
  // source lacks.
  auto* missing = NewLabel(parent, "lblMissingColumn", "");
  missing->setWordWrap(true);
  missing->setStyleSheet("color: #a00000;");
  missing->hide();
  // The map takes rows row, row+1 and row+2; from row 2, the buttons sit on row 2, the grid on row
  // 3 and the message on row 4.
  layout->addWidget(missing, row + 2, 0, 1, columns);
  return grid;
}

void AddRow(QGridLayout* layout, int row, QWidget* caption, QWidget* control, QWidget* extra) {
  if (caption) layout->addWidget(caption, row, 0);
  // Without an extra control, the control spans columns 1 and 2, so rows with and without an extra
  // line up at their right edge.
  layout->addWidget(control, row, 1, 1, extra ? 1 : 2);
  if (extra) layout->addWidget(extra, row, 2);
}

int AddFolderRow(QWidget* work, QGridLayout* layout, int row) {
  auto* folder = new TDirectoryEdit(work);
  folder->setObjectName("edtDataFolder");
  AddRow(layout, row, NewLabel(work, "lblDataFolder", "Data Folder:"), folder);
  // Column 1, the controls' column, takes the spare width.
  layout->setColumnStretch(1, 1);
  return row + 1;
}

int AddMapColumnsSwitch(QWidget* work, QGridLayout* layout, int row) {
  auto* map = new QCheckBox("Map Columns For Similar Files", work);
  map->setObjectName("cbMapColumns");
  layout->addWidget(map, row, 0, 1, 3);
  return row + 1;
}

QGridLayout* StartFilePage(QWidget* work, bool folder, const char* ext, const char* filter, int& row) {
  auto* layout = new QGridLayout(work);
  // Both branches leave row at 1, the first row after the file or folder row.
  if (folder) {
    row = AddFolderRow(work, layout, 0);
  } else {
    AddRow(layout, 0, NewLabel(work, "lblDataFile", "Filename:"), NewDataFileEdit(work, ext, filter));
    layout->setColumnStretch(1, 1);
    row = 1;
  }
  return layout;
}

void FinishFilePage(QWidget* work, QGridLayout* layout, int row, bool folder, bool withIsNumeric) {
  // For example, a folder page started at row 1 puts encoding on row 1, the switch on row 2 and
  // the column map on rows 3 to 5.
  AddRow(layout, row++, NewLabel(work, "lblEncoding", "Encoding:"), NewEncodingCombo(work));
  if (folder) row = AddMapColumnsSwitch(work, layout, row);
  AddColumnMap(work, layout, row, withIsNumeric);
}
