#pragma once
// Helpers of the wizards' pages and page parts: the source database's
// dictionary, combo boxes set the way the pages set them (silently, as a
// program and not a user), and the builders of the controls several page
// forms share (file edit, folder row, encoding box, the column map, buttons,
// the start and finish of a file format's destination page), for the
// program's wizard pages and the formats' own pages alike.
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TDBDictionary;
class TFileNameEdit;
class TGrid;

// The data dictionary of the logged-on source database; without a logon
// raises "Please logon first.".
TDBDictionary* SourceDictionary();

// Opens a query window that runs the statement (the main window installs
// it); nothing happens without one.
void SetRunSqlProc(std::function<void(const std::string& sql)> proc);
void RunSqlInQueryWindow(const std::string& sql);

// Replaces the items and selects the item equal to the text (none when it is
// not among them), without reporting a change.
void SetComboItems(QComboBox* combo, const std::vector<std::string>& items, const std::string& text = "");
// Selects the item equal to the text (case-sensitive), without reporting a
// change; an editable box takes any text. False when a list box has no such item.
bool SetComboText(QComboBox* combo, const std::string& text);
std::string ComboText(const QComboBox* combo);
std::vector<std::string> ComboItems(const QComboBox* combo);

// --- builders of page forms ---
QLabel* NewLabel(QWidget* parent, const char* name, const char* caption);
QPushButton* NewButton(QWidget* parent, const char* name, const char* caption);
QLineEdit* NewEdit(QWidget* parent, const char* name);
QComboBox* NewCombo(QWidget* parent, const char* name, const std::vector<std::string>& items, const std::string& text,
                    bool editable = false);
// edtDataFile: a file-name edit for saving with its default extension and filter.
TFileNameEdit* NewDataFileEdit(QWidget* parent, const std::string& defaultExt, const std::string& filter);
// cbbEncoding: "ANSI", "UTF-8" (chosen: the system's text encoding), "UTF-8 +
// BOM", "Unicode".
QComboBox* NewEncodingCombo(QWidget* parent);
// The column map: grdFields with clmInclude, clmSourceColumn, clmDestColumn,
// clmDataFormat, clmNullIf and, when asked, clmIsNumeric; btnSelectAll and
// btnSelectNone; below the grid the hidden lblMissingColumn. Added to the
// layout from the row given (three rows), across its columns.
TGrid* AddColumnMap(QWidget* parent, QGridLayout* layout, int row, bool withIsNumeric);
// A row of the form's grid layout: a caption and its control (and an extra one).
void AddRow(QGridLayout* layout, int row, QWidget* caption, QWidget* control, QWidget* extra = nullptr);
// The folder row of the tables-to-files pages (edtDataFolder) and the
// "Map Columns For Similar Files" switch (cbMapColumns) below the given row.
int AddFolderRow(QWidget* work, QGridLayout* layout, int row);
int AddMapColumnsSwitch(QWidget* work, QGridLayout* layout, int row);
// The work area's layout of a file format's destination page with the file
// row (a one-file page: edtDataFile with the extension and filter) or the
// folder row (a folder page) on top; row answers the next row.
QGridLayout* StartFilePage(QWidget* work, bool folder, const char* ext, const char* filter, int& row);
// The encoding row, the map switch on folder pages, and the column map.
void FinishFilePage(QWidget* work, QGridLayout* layout, int row, bool folder, bool withIsNumeric);
