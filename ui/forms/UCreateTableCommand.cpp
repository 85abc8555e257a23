/*
 * Runs the create-table dialog for one table. Execute gives the dialog the dictionary, the
 * helper's table name and a copy of the helper's typed columns, shows it modally and centred on
 * its parent, and returns whether a table was created.
 */
#include "ui/forms/UCreateTableCommand.h"

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "ui/forms/UCreateTableDlg.h"
#include "ui/forms/UTableCreateHelper.h"

TCreateTableCommand::TCreateTableCommand(QWidget* parent) : FDialog(std::make_unique<TCreateTableDlg>(parent)) {}

TCreateTableCommand::~TCreateTableCommand() = default;

void TCreateTableCommand::SetTableCreator(TTableCreator* creator) {
  FTableCreator = creator;
  FDialog->SetTableCreator(creator);
}

bool TCreateTableCommand::Execute() {
  FDialog->SetDictionary(FDictionary);
  FDialog->SetTableName(FHelper ? FHelper->TableName : std::string());
  // Cleared first, so columns from an earlier run are gone even when there is no helper to copy
  // from.
  FColumns.Clear();
  if (FHelper) FColumns.Assign(FHelper->TypedColumns);
  FDialog->SetFieldList(&FColumns);
  FDialog->LoadFieldList();
  CenterOnWindow(FDialog.get(), FDialog->parentWidget());
  ExecModal(*FDialog);
  return FDialog->Created();
}
