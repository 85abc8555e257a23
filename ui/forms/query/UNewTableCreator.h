#pragma once
// "Create Table" of the object tree: designs and creates a new table of the
// factory's database through the create-table dialog.
//
//   TNewTableCreator creator(factory);
//   if (creator.Execute()) tree->Refresh();
#include <string>

class QWidget;
class TDBObjectFactory;

class TNewTableCreator {
public:
  explicit TNewTableCreator(TDBObjectFactory* factory, QWidget* parent = nullptr)
      : FFactory(factory), FParent(parent) {}

  // True when a table was created.
  bool Execute();
  // The name in the dialog when it closed.
  const std::string& GetTableName() const { return FTableName; }

private:
  TDBObjectFactory* FFactory;
  QWidget* FParent;
  std::string FTableName;
};
