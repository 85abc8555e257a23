/*
 * Lays out the rename dialog: the current name as a label and the new name in a line edit, in a
 * two-column grid, above right-aligned OK and Cancel buttons. Each button only records the answer
 * in Accepted and closes the dialog; reading edtNewName and applying it is left to the caller.
 */
#include "ui/forms/dialogs/UTabRenameDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/forms/UFormUtil.h"

TTabRenameDlg::TTabRenameDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TabRenameDlg");
  setWindowTitle("Rename Tab Name");
  auto* Label1 = new QLabel("Current Tab name: ", this);
  Label1->setObjectName("Label1");
  lblCurrentName = new QLabel(this);
  lblCurrentName->setObjectName("lblCurrentName");
  auto* Label2 = new QLabel("New Tab name: ", this);
  Label2->setObjectName("Label2");
  edtNewName = new QLineEdit(this);
  edtNewName->setObjectName("edtNewName");
  edtNewName->setMinimumWidth(220);
  OKBtn = new QPushButton("OK", this);
  OKBtn->setObjectName("OKBtn");
  // As the default button, OK is pressed by Enter in the edit.
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  connect(OKBtn, &QPushButton::clicked, this, &TTabRenameDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TTabRenameDlg::CancelBtnClick);

  auto* grid = new QGridLayout();
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(lblCurrentName, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(edtNewName, 1, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  SetFixedDialogFrame(this);
}

void TTabRenameDlg::OKBtnClick() {
  Accepted = true;
  accept();
}

void TTabRenameDlg::CancelBtnClick() {
  // Cleared here as well, so a Cancel after an earlier OK on the same dialog reads as no.
  Accepted = false;
  reject();
}
