/*
 * Registers the SQL destination pages with the session object factory and builds both from one
 * routine over the shared file-page helpers. Each page gets a database type combo that defaults to
 * MySQL. Only the single-file page adds the table name, the convert mode (Insert, Update or
 * Upsert) and the update key.
 */
#include "ui/forms/wizard/USaveSqlDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <string>
#include <vector>

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/forms/UWizardPageUtil.h"

namespace {
template <class T>
void Register(const char* name) {
  TConvertSessionObjectFactory::RegisterCreator(name, [](const TCreatorArgs&) { return new T; });
}

const bool kRegistered = [] {
  Register<TSaveSqlDlg>("TSaveSqlDlg");
  Register<TSaveSqlSetDlg>("TSaveSqlSetDlg");
  return true;
}();

const std::vector<std::string> kDBTypes = {"Access", "DB2",        "DBF",        "MySQL",
                                           "Oracle", "PostgreSQL", "SQL Server", "SQLite"};

void BuildSql(QWidget* work, bool folder) {
  int row = 0;
  QGridLayout* layout = StartFilePage(work, folder, "sql", "SQL files (*.sql)|*.sql", row);
  AddRow(layout, row++, NewLabel(work, "lblDBType", "DB Type:"), NewCombo(work, "cbbDBType", kDBTypes, "MySQL"));
  // The folder page skips these rows, so its row count goes straight from the DB type to
  // FinishFilePage.
  if (!folder) {
    AddRow(layout, row++, NewLabel(work, "lblTable", "Table Name:"), NewEdit(work, "edtTable"));
    AddRow(layout, row++, NewLabel(work, "lblMode", "Convert Mode: "),
           NewCombo(work, "cbbMode", {"Insert", "Update", "Upsert"}, "Insert"));
    // The key row holds both a free-text edit and an empty combo; the combo starts hidden, so the
    // edit is what shows.
    auto* key = NewEdit(work, "edtUpdateKey");
    auto* keyList = NewCombo(work, "cbbUpdateKey", {}, "");
    keyList->hide();
    AddRow(layout, row++, NewLabel(work, "lblUpdateKey", "Update Key:"), key, keyList);
  }
  FinishFilePage(work, layout, row, folder, true);
}
}  // namespace

TSaveSqlDlg::TSaveSqlDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveSqlDlg");
  BuildSql(BuildPageFrame(), false);
}

TSaveSqlSetDlg::TSaveSqlSetDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SaveSqlSetDlg");
  BuildSql(BuildPageFrame(), true);
}
