#pragma once
// One run of the "Create Table" dialog: the dialog gets the dictionary's
// schemas, the helper's table name and columns, and the creator, and is shown
// modally; the answer is whether the table was created.
#include <memory>

#include "platform/rtl/Classes.h"

class QWidget;
class TCreateTableDlg;
class TDBDictionary;
class TTableCreateHelper;
class TTableCreator;

class TCreateTableCommand {
public:
  explicit TCreateTableCommand(QWidget* parent = nullptr);
  ~TCreateTableCommand();

  void SetDictionary(TDBDictionary* dictionary) { FDictionary = dictionary; }
  void SetTableCreateHelper(TTableCreateHelper* helper) { FHelper = helper; }
  // Hands the creator (not owned) to the dialog.
  void SetTableCreator(TTableCreator* creator);
  bool Execute();
  TCreateTableDlg* Dialog() const { return FDialog.get(); }

private:
  std::unique_ptr<TCreateTableDlg> FDialog;
  TStringList FColumns;
  TDBDictionary* FDictionary = nullptr;
  TTableCreator* FTableCreator = nullptr;
  TTableCreateHelper* FHelper = nullptr;
};
