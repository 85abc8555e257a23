#pragma once
// The packages of the run page: the progress and output of the item being
// converted, the View button, and on the many-item pages the result grid or
// a second progress bar.
#include <memory>
#include <string>

#include "engine/forms/UPartUIPackage.h"
#include "ui/forms/wizard/UItemMapUIPackage.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TGrid;

class TOutputUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  QProgressBar* pbConvert = nullptr;
  QLabel* lblMessage = nullptr;
  QLabel* lblNotify = nullptr;
  QLabel* lblPercent = nullptr;
  QPlainTextEdit* memOutput = nullptr;
};

class TConvertExecuteUIPackage : public TPartUIPackage {
public:
  TConvertExecuteUIPackage();
  ~TConvertExecuteUIPackage() override;
  // The output controls first, then btnView (which shows FViewCaption when
  // set) and btnStop.
  void InitUI(QWidget* owner) override;
  std::unique_ptr<TOutputUIPackage> FOutputPackage;
  QPushButton* btnView = nullptr;
  QPushButton* btnStop = nullptr;
  // "View Last" in the tables-to-files wizard.
  std::string FViewCaption;
};

class TGridBatchOutputUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  TGrid* grdTables = nullptr;
  // The item-map part's columns (not owned).
  TItemMapColumnConfig* FColumnConfig = nullptr;
};

class TProgressBatchOutputUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  QProgressBar* pbBatch = nullptr;
  QLabel* lblBatchMessage = nullptr;
  QLabel* lblBatchNotify = nullptr;
  QLabel* lblBatchPercent = nullptr;
};

// The run page of the many-item wizards: a result grid (grdTables) when the
// page has one, else a second progress bar.
class TNItemConvertExecuteUIPackage : public TConvertExecuteUIPackage {
public:
  TNItemConvertExecuteUIPackage();
  ~TNItemConvertExecuteUIPackage() override;
  void InitUI(QWidget* owner) override;
  std::unique_ptr<TGridBatchOutputUIPackage> FGridPackage;
  std::unique_ptr<TProgressBatchOutputUIPackage> FProgressPackage;
  bool FBatchByGrid = false;
};
