/*
 * Wraps one modal run of an owned TCreateTableDlg: Execute pushes the dictionary, the helper's
 * table name and a copy of its typed columns into the dialog, loads the grids, shows it and
 * returns whether a table was created.
 */
#include "ui/forms/query/UCreateTableCommand.h"

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "ui/forms/query/UCreateTableDlg.h"
#include "ui/forms/query/UTableCreateHelper.h"

TCreateTableCommand::TCreateTableCommand(QWidget* parent) : FDialog(std::make_unique<TCreateTableDlg>(parent)) {}

TCreateTableCommand::~TCreateTableCommand() = default;

void TCreateTableCommand::SetTableCreator(TTableCreator* creator) {
  FTableCreator = creator;
  FDialog->SetTableCreator(creator);
}

bool TCreateTableCommand::Execute() {
  FDialog->SetDictionary(FDictionary);
  // Set the creator first, since the dialog formats this name through it.
  FDialog->SetTableName(FHelper ? FHelper->TableName : std::string());
  FColumns.Clear();
  if (FHelper) FColumns.Assign(FHelper->TypedColumns);
  FDialog->SetFieldList(&FColumns);
  FDialog->LoadFieldList();
  CenterOnWindow(FDialog.get(), FDialog->parentWidget());
  ExecModal(*FDialog);
  return FDialog->Created();
}
