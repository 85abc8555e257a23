/*
 * Shows the account a task will run under and lets an administrator switch to the system account.
 * The dialog is built with the current user's name, read-only, and with the logged-off text from
 * LoggedOffRunText. EditTaskAccount presets the check box from the caller's name and password,
 * runs the dialog modally and writes the answer back. ckbUseSystemClick keeps the user-name field
 * and its label greyed out whenever the system account is chosen.
 */
#include "scheduler/forms/AccountDetails.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"
#include "scheduler/forms/saFormUtil.h"
#include "scheduler/saTask.h"

TfrmTaskAccount::TfrmTaskAccount(TTaskScheduler* scheduler, QWidget* parent) : QDialog(parent) {
  setObjectName("frmTaskAccount");
  setWindowTitle("Task Account Details");
  auto* lblUserName = new QLabel("&User name:", this);
  lblUserName->setObjectName("lblUserName");
  edUserName = new QLineEdit(QStr(scheduler->Environment()->System->UserName()), this);
  edUserName->setObjectName("edUserName");
  edUserName->setReadOnly(true);
  lblUserName->setBuddy(edUserName);
  ckbUseSystem = new QCheckBox("Use SYSTEM &account (admin rights required!)", this);
  ckbUseSystem->setObjectName("ckbUseSystem");
  // Only an administrator can tick the system account; for anyone else the box stays unchecked and
  // greyed out.
  ckbUseSystem->setEnabled(UserIsAdmin());
  lblLoggedOff = new QLabel(QStr(LoggedOffRunText(scheduler)), this);
  lblLoggedOff->setObjectName("lblLoggedOff");
  lblLoggedOff->setWordWrap(true);
  // The text can be selected and copied but not edited.
  lblLoggedOff->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  auto* btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Each toggle, by the user or by setChecked, updates the user-name controls.
  connect(ckbUseSystem, &QCheckBox::toggled, this, [this] { ckbUseSystemClick(); });

  auto* grid = new QGridLayout();
  grid->addWidget(lblUserName, 0, 0);
  grid->addWidget(edUserName, 0, 1);
  grid->addWidget(lblLoggedOff, 1, 0, 1, 2);
  grid->addWidget(ckbUseSystem, 2, 0, 1, 2);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // The dialog is kept at least 458 pixels wide so that the wrapped logged-off text stays
  // readable.
  setMinimumWidth(458);
  SetFixedDialogFrame(this);
  CenterOnScreen(this);
}

void TfrmTaskAccount::ckbUseSystemClick() {
  edUserName->setEnabled(!ckbUseSystem->isChecked());
  // The label is found by its object name, so the "lblUserName" name set in the constructor must
  // stay the same.
  findChild<QLabel*>("lblUserName")->setEnabled(!ckbUseSystem->isChecked());
}

bool EditTaskAccount(TTaskScheduler* scheduler, std::string& userName, std::string& password) {
  TfrmTaskAccount form(scheduler);
  // Only an administrator can choose the system account, so only for one it may start chosen.
  form.ckbUseSystem->setChecked(form.ckbUseSystem->isEnabled() &&
                                ((userName.empty() && password.empty()) || LowerCase(userName) == "system"));
  // setChecked emits no toggled signal when the state does not change, so this call brings the
  // user-name controls into line in every case.
  form.ckbUseSystemClick();
  if (ExecModal(form) != QDialog::Accepted) return false;
  // The name field is read-only and holds the current user, so a non-system answer is always that
  // user.
  userName = form.ckbUseSystem->isChecked() ? "" : StdStr(form.edUserName->text());
  // The password is always emptied on OK, whatever the caller passed in.
  password.clear();
  return true;
}
