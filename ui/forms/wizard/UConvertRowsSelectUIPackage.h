#pragma once
// The packages of the rows-select part (rows to convert and to skip) and of
// the miscellaneous part (errors to allow, log file).
#include "engine/forms/UPartUIPackage.h"

class QComboBox;
class QLabel;
class QSpinBox;
class TFileNameEdit;

class TConvertRowsSelectUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  QComboBox* cbbConvertRows = nullptr;
  QSpinBox* edtConvertRows = nullptr;
  QSpinBox* edtSkipRows = nullptr;
  QLabel* lblSkipRows = nullptr;
};

class TConvertMiscUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  QSpinBox* edtErrorsToAllow = nullptr;
  TFileNameEdit* edtLogFile = nullptr;
};
