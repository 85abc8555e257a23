/*
 * Wires a create-table command to the factory's dictionary, to a new table creator for the
 * factory's provider using its SQL executor, and to a helper with an empty table name, then runs
 * the command.
 */
#include "ui/forms/query/UNewTableCreator.h"

#include <QApplication>

#include "database/UDBObjectFactory.h"
#include "database/UTableCreator.h"
#include "ui/forms/query/UCreateTableCommand.h"
#include "ui/forms/query/UCreateTableDlg.h"
#include "ui/forms/query/UTableCreateHelper.h"

bool TNewTableCreator::Execute() {
  TCreateTableCommand command(FParent ? FParent : QApplication::activeWindow());
  TTableCreateHelper helper;
  command.SetDictionary(FFactory->GetDBDictionary());
  command.SetTableCreateHelper(&helper);
  std::unique_ptr<TTableCreator> creator = TDBObjectFactory::CreateTableCreator(FFactory->GetProviderName());
  creator->SetSqlExecutor(FFactory->GetSqlExecutor());
  command.SetTableCreator(creator.get());
  helper.TableName.clear();
  const bool created = command.Execute();
  // This is read even when nothing was created, so the caller sees the name the dialog last held.
  FTableName = command.Dialog()->GetTableName();
  return created;
}
