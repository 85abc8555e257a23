/*
 * Builds the destination pages of the XML, JSON, HTML and SQL-script formats, and registers each
 * page class under its class name with TConvertSessionObjectFactory so that a page can be created
 * from a stored name. Each constructor takes its work area from TWizardDlg::BuildPageFrame and
 * fills one grid layout row by row. StartPage puts the file or folder row on top and sets the
 * running row index. A format builder then adds its own rows, and FinishPage closes with the
 * encoding row, the map switch on folder pages and the column map. The one-file and folder
 * variants of a format share one builder that branches on the folder flag.
 */
#include "ui/forms/USaveFileDlgs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <vector>

#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/forms/UFileEdits.h"
#include "ui/forms/USaveTxtDlg.h"
#include "ui/forms/UWizardPageUtil.h"

namespace {
// The creator ignores its factory arguments and returns a fresh T made with new.
template <class T>
void Register(const char* name) {
  TConvertSessionObjectFactory::RegisterCreator(name, [](const TCreatorArgs&) { return new T; });
}

// Runs every registration when this file's statics are initialised; the flag only exists so the
// lambda runs once.
const bool kRegistered = [] {
  Register<TSaveXmlDlg>("TSaveXmlDlg");
  Register<TSaveXmlSetDlg>("TSaveXmlSetDlg");
  Register<TSaveJsonDlg>("TSaveJsonDlg");
  Register<TSaveJsonSetDlg>("TSaveJsonSetDlg");
  Register<TSaveHtmlDlg>("TSaveHtmlDlg");
  Register<TSaveFileSetDlg>("TSaveFileSetDlg");
  Register<TSaveSqlDlg>("TSaveSqlDlg");
  Register<TSaveSqlSetDlg>("TSaveSqlSetDlg");
  return true;
}();

// Item lists of the choice boxes; each page's NewCombo default is one of these items.
const std::vector<std::string> kNodeTypes = {"Child Element", "Attribute"};
const std::vector<std::string> kJsonFormats = {"Array With Name", "Array Without Name", "MongoDB Export Format",
                                               "JSON Lines", "One By One"};
const std::vector<std::string> kDBTypes = {"Access", "DB2", "DBF", "MySQL", "Oracle", "PostgreSQL", "SQL Server",
                                           "SQLite"};

// The object name lets other code find the edit by name.
QLineEdit* NewEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  return edit;
}

// The work area's layout with the file row (a one-file page) or the folder
// row (a folder page) on top; answers the next row.
QGridLayout* StartPage(QWidget* work, bool folder, const char* ext, const char* filter, int& row) {
  auto* layout = new QGridLayout(work);
  if (folder) {
    // AddFolderRow answers the next free row itself.
    row = AddFolderRow(work, layout, 0);
  } else {
    AddRow(layout, 0, NewLabel(work, "lblDataFile", "Filename:"), NewDataFileEdit(work, ext, filter));
    // Column 1 holds the edits and takes the spare width.
    layout->setColumnStretch(1, 1);
    row = 1;
  }
  return layout;
}

// The encoding row, the map switch on folder pages, and the column map.
void FinishPage(QWidget* work, QGridLayout* layout, int row, bool folder, bool withIsNumeric) {
  // row++ moves the switch and the map below the encoding row.
  AddRow(layout, row++, NewLabel(work, "lblEncoding", "Encoding:"), NewEncodingCombo(work));
  // AddMapColumnsSwitch answers the row after the switch; a one-file page puts the map right after
  // the encoding row.
  if (folder) row = AddMapColumnsSwitch(work, layout, row);
  AddColumnMap(work, layout, row, withIsNumeric);
}

void BuildXml(QWidget* work, bool folder) {
  int row = 0;
  QGridLayout* layout = StartPage(work, folder, "xml", "XML files (*.xml)|*.xml", row);
  // Root and record names are asked only for a one-file page.
  if (!folder) {
    AddRow(layout, row++, NewLabel(work, "lblRootName", "Root Name:"), NewEdit(work, "edtRootName"));
    AddRow(layout, row++, NewLabel(work, "lblRecordName", "Record Name:"), NewEdit(work, "edtRecordName"));
  }
  AddRow(layout, row++, NewLabel(work, "lblFieldNodeType", "Node Type:"),
         NewCombo(work, "cbbFieldNodeType", kNodeTypes, "Child Element"));
  // The folder flag doubles as withIsNumeric, so only the XML folder page gets that column-map
  // option, while JSON and SQL pages always get it.
  FinishPage(work, layout, row, folder, folder);
}

void BuildJson(QWidget* work, bool folder) {
  int row = 0;
  QGridLayout* layout = StartPage(work, folder, "json", "Json files (*.json)|*.json", row);
  AddRow(layout, row++, NewLabel(work, "lblJsonFormat", "JSON Format:"),
         NewCombo(work, "cbbJsonFormat", kJsonFormats, "Array With Name"));
  QLineEdit* array = NewEdit(work, "edtArrayName");
  // On a folder page the array-name edit is still made, but it is disabled and hidden, with an
  // empty label. One-file rows: 0 file, 1 format, 2 array name, 3 encoding, 4 map.
  AddRow(layout, row++, NewLabel(work, "lblArrayName", folder ? "" : "Array Name:"), array);
  if (folder) {
    array->setEnabled(false);
    array->hide();
  }
  FinishPage(work, layout, row, folder, true);
}

void BuildSql(QWidget* work, bool folder) {
  int row = 0;
  QGridLayout* layout = StartPage(work, folder, "sql", "SQL files (*.sql)|*.sql", row);
  AddRow(layout, row++, NewLabel(work, "lblDBType", "DB Type:"), NewCombo(work, "cbbDBType", kDBTypes, "MySQL"));
  if (!folder) {
    AddRow(layout, row++, NewLabel(work, "lblTable", "Table Name:"), NewEdit(work, "edtTable"));
    AddRow(layout, row++, NewLabel(work, "lblMode", "Convert Mode: "),
           NewCombo(work, "cbbMode", {"Insert", "Update", "Upsert"}, "Insert"));
    auto* key = NewEdit(work, "edtUpdateKey");
    // The key list starts hidden and shares the Update Key row with the edit.
    auto* keyList = NewCombo(work, "cbbUpdateKey", {}, "");
    keyList->hide();
    AddRow(layout, row++, NewLabel(work, "lblUpdateKey", "Update Key:"), key, keyList);
  }
  FinishPage(work, layout, row, folder, true);
}
}  // namespace

TSaveXmlDlg::TSaveXmlDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveXmlDlg");
  BuildXml(BuildPageFrame(), false);
}

TSaveXmlSetDlg::TSaveXmlSetDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveXmlSetDlg");
  BuildXml(BuildPageFrame(), true);
}

TSaveJsonDlg::TSaveJsonDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveJsonDlg");
  BuildJson(BuildPageFrame(), false);
}

TSaveJsonSetDlg::TSaveJsonSetDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveJsonSetDlg");
  BuildJson(BuildPageFrame(), true);
}

// The HTML one-file page has no format rows: file, encoding, then a column map without
// withIsNumeric.
TSaveHtmlDlg::TSaveHtmlDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveHtmlDlg");
  QWidget* work = BuildPageFrame();
  int row = 0;
  QGridLayout* layout = StartPage(work, false, "html", "Html file (*.html)|*.html", row);
  FinishPage(work, layout, row, false, false);
}

// The general folder page has no extension or filter of its own: folder row, encoding, map switch,
// and a column map with withIsNumeric.
TSaveFileSetDlg::TSaveFileSetDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveFileSetDlg");
  QWidget* work = BuildPageFrame();
  int row = 0;
  QGridLayout* layout = StartPage(work, true, "", "", row);
  FinishPage(work, layout, row, true, true);
}

TSaveSqlDlg::TSaveSqlDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveSqlDlg");
  BuildSql(BuildPageFrame(), false);
}

TSaveSqlSetDlg::TSaveSqlSetDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveSqlSetDlg");
  BuildSql(BuildPageFrame(), true);
}
