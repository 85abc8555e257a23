#pragma once
// The item-map part of a wizard: the grid of items (grdTables) with its
// column indexes and its select buttons; the null part of the one-file wizards.
#include <memory>

#include "engine/forms/UPartUIPackage.h"

class QPushButton;
class TGrid;

// The column indexes of the item-map grid (set by the item-map controller):
// -1 where the grid has no such column.
class TItemMapColumnConfig {
public:
  int SourceItemColumn = -1;
  int ResultColumn = -1;
  int RowsColumn = -1;
  int DestColumn = -1;
};

class TItemMapUIPackage : public TPartUIPackage {
public:
  TItemMapUIPackage();
  ~TItemMapUIPackage() override;
  void InitUI(QWidget* owner) override;
  TGrid* grdTables = nullptr;
  QPushButton* btnSelectAll = nullptr;
  QPushButton* btnSelectNone = nullptr;
  std::unique_ptr<TItemMapColumnConfig> FColumnConfig;
};

// The item map of the one-file wizards: binds nothing.
class TNullItemMapUIPackage : public TItemMapUIPackage {
public:
  void InitUI(QWidget*) override {}
};
