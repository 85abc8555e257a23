/*
 * Each package's InitUI resolves its controls by object name in the owner widget.
 * TConvertExecuteUIPackage owns an output sub-package and fills it before its own View and Stop
 * buttons. TNItemConvertExecuteUIPackage owns both a grid and a progress sub-package but
 * initializes only one of them, chosen by whether the owner has a control named grdTables; the one
 * not chosen keeps null pointers.
 */
#include "ui/forms/wizard/UConvertExecuteUIPackage.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UGrid.h"

void TOutputUIPackage::InitUI(QWidget* owner) {
  pbConvert = FindControlOrRaise<QProgressBar>(owner, "pbConvert");
  lblMessage = FindControlOrRaise<QLabel>(owner, "lblMessage");
  lblNotify = FindControlOrRaise<QLabel>(owner, "lblNotify");
  lblPercent = FindControlOrRaise<QLabel>(owner, "lblPercent");
  memOutput = FindControlOrRaise<QPlainTextEdit>(owner, "memOutput");
}

TConvertExecuteUIPackage::TConvertExecuteUIPackage() : FOutputPackage(std::make_unique<TOutputUIPackage>()) {}
TConvertExecuteUIPackage::~TConvertExecuteUIPackage() = default;

void TConvertExecuteUIPackage::InitUI(QWidget* owner) {
  FOutputPackage->InitUI(owner);
  btnView = FindControlOrRaise<QPushButton>(owner, "btnView");
  // An empty FViewCaption leaves the form's own button text in place.
  if (!FViewCaption.empty()) btnView->setText(QStr(FViewCaption));
  btnStop = FindControlOrRaise<QPushButton>(owner, "btnStop");
}

void TGridBatchOutputUIPackage::InitUI(QWidget* owner) { grdTables = FindControlOrRaise<TGrid>(owner, "grdTables"); }

void TProgressBatchOutputUIPackage::InitUI(QWidget* owner) {
  pbBatch = FindControlOrRaise<QProgressBar>(owner, "pbBatch");
  lblBatchMessage = FindControlOrRaise<QLabel>(owner, "lblBatchMessage");
  lblBatchNotify = FindControlOrRaise<QLabel>(owner, "lblBatchNotify");
  lblBatchPercent = FindControlOrRaise<QLabel>(owner, "lblBatchPercent");
}

TNItemConvertExecuteUIPackage::TNItemConvertExecuteUIPackage()
    : FGridPackage(std::make_unique<TGridBatchOutputUIPackage>()),
      FProgressPackage(std::make_unique<TProgressBatchOutputUIPackage>()) {}
TNItemConvertExecuteUIPackage::~TNItemConvertExecuteUIPackage() = default;

void TNItemConvertExecuteUIPackage::InitUI(QWidget* owner) {
  TConvertExecuteUIPackage::InitUI(owner);
  // FindComponentByName is used as a probe, and its result decides FBatchByGrid, which the run
  // page's controller reads to pick between the grid outputer and the progress-bar outputer.
  FBatchByGrid = FindComponentByName(owner, "grdTables") != nullptr;
  if (FBatchByGrid)
    FGridPackage->InitUI(owner);
  else
    FProgressPackage->InitUI(owner);
}
