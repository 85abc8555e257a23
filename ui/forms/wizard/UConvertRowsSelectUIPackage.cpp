/*
 * Resolves the controls of the rows-select and miscellaneous parts by object name in the owner
 * widget; the controllers read and write option values only through these pointers, which stay
 * null until InitUI runs.
 */
#include "ui/forms/wizard/UConvertRowsSelectUIPackage.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UFormUtil.h"

void TConvertRowsSelectUIPackage::InitUI(QWidget* owner) {
  cbbConvertRows = FindControlOrRaise<QComboBox>(owner, "cbbConvertRows");
  edtConvertRows = FindControlOrRaise<QSpinBox>(owner, "edtConvertRows");
  edtSkipRows = FindControlOrRaise<QSpinBox>(owner, "edtSkipRows");
  lblSkipRows = FindControlOrRaise<QLabel>(owner, "lblSkipRows");
}

void TConvertMiscUIPackage::InitUI(QWidget* owner) {
  edtErrorsToAllow = FindControlOrRaise<QSpinBox>(owner, "edtErrorsToAllow");
  edtLogFile = FindControlOrRaise<TFileNameEdit>(owner, "edtLogFile");
}
