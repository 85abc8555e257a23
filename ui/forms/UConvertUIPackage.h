#pragma once
// The UI packages of a wizard: the composite package that holds the eight
// page parts (source area, destination area, item map, field map, preview,
// rows select, execute, miscellaneous), and the part packages that have no
// page of their own. Each part package finds its controls on the page form
// it is bound to, by component name; a missing control raises
// "Can not find '<name>' in '<page>'".
#include <memory>
#include <string>

#include "engine/forms/UPartUIPackage.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TConvertTypeOptions;
class TFileNameEdit;
class TGrid;

// A source part; its set type ("SetType1To1" unless a many-item source area
// sets another) tells a page whether its item is fixed by the set.
class TSourceUIPackage : public TPartUIPackage {
public:
  std::string FSetType = "SetType1To1";
};

// The column indexes of the item-map grid (set by the item-map controller):
// -1 where the grid has no such column.
class TItemMapColumnConfig {
public:
  int SourceItemColumn = -1;
  int ResultColumn = -1;
  int RowsColumn = -1;
  int DestColumn = -1;
};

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
  // The output controls first, then btnView (which shows FViewCaption when set).
  void InitUI(QWidget* owner) override;
  std::unique_ptr<TOutputUIPackage> FOutputPackage;
  QPushButton* btnView = nullptr;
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

// The composite package of a wizard, made with the conversion type.
class TConvertUIPackage : public TUIPackage {
public:
  explicit TConvertUIPackage(TConvertTypeOptions* typeOptions);
  ~TConvertUIPackage() override;
  // Creates the eight parts through the session object factory.
  virtual void AfterConstruction();
  // Binds all eight parts to one page.
  void InitUI(QWidget* owner) override;

  std::unique_ptr<TPartUIPackage> FSourceAreaPackage;
  std::unique_ptr<TPartUIPackage> FDestAreaPackage;
  std::unique_ptr<TPartUIPackage> FItemMapPackage;
  std::unique_ptr<TPartUIPackage> FFieldMapPackage;
  std::unique_ptr<TPartUIPackage> FPreviewPackage;
  std::unique_ptr<TConvertRowsSelectUIPackage> FRowsSelectPackage;
  std::unique_ptr<TConvertMiscUIPackage> FMiscPackage;
  std::unique_ptr<TConvertExecuteUIPackage> FExecutePackage;
  TConvertTypeOptions* FTypeOptions = nullptr;
};

// The composite of the tables-to-files wizard: the run page's result grid
// takes the item-map part's columns.
class TBatchConvertUIPackage : public TConvertUIPackage {
public:
  using TConvertUIPackage::TConvertUIPackage;
  void AfterConstruction() override;
};
