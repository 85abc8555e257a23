#pragma once
// The "Map Items" page of the tables-to-files wizard: one row per chosen
// table (grdTables: include, table with a "..." button that shows its data,
// destination, fields, result, rows), with Select All and Select None. The
// page shows the table list: the item map hides what this product does not use.
#include "engine/forms/UWizardDlg.h"

class TItemMapDlg : public TWizardDlg {
  Q_OBJECT
public:
  explicit TItemMapDlg(QWidget* parent = nullptr);
};
