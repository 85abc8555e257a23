/*
 * Builds the three source pages in code and registers each one with the session object factory
 * under its class name. Each constructor asks TWizardDlg for the page frame and lays its controls
 * out on a grid. Every control gets an object name, which is how the controls are looked up later,
 * so renaming one breaks that lookup. Apart from the query editor's menu and word wrap, no signals
 * are connected here: the combos and grids are left empty and the buttons are left without
 * handlers.
 */
#include "ui/forms/wizard/UOpenTableDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/forms/UWizardPageUtil.h"
#include "foundation/forms/UGrid.h"
#include "foundation/forms/UStringGrid.h"
#include "foundation/forms/USyntaxEdit.h"

namespace {
const bool kRegistered = [] {
  using F = TConvertSessionObjectFactory;
  F::RegisterCreator("TOpenTableDlg", [](const TCreatorArgs&) { return new TOpenTableDlg; });
  F::RegisterCreator("TOpenQueryDlg", [](const TCreatorArgs&) { return new TOpenQueryDlg; });
  F::RegisterCreator("TSelectSourceDBSchemaDlg", [](const TCreatorArgs&) { return new TSelectSourceDBSchemaDlg; });
  return true;
}();

// A check box that carries the object name used to find it later.
QCheckBox* NewCheck(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  return box;
}

// The sample grid and its caption, at the row given.
void AddSampleGrid(QWidget* work, QGridLayout* layout, int row) {
  auto* grid = new TStringGrid(work);
  grid->setObjectName("grdData");
  // The grid spans all three columns. Giving its row a stretch of 1 lets it take the spare height,
  // while the caption stays fixed in row + 1 below it.
  layout->addWidget(grid, row, 0, 1, 3);
  layout->setRowStretch(row, 1);
  layout->addWidget(NewLabel(work, "lblMaxShow", "Max show 10 records in this grid"), row + 1, 0, 1, 3);
}
}  // namespace

TOpenTableDlg::TOpenTableDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("OpenTableDlg");
  QWidget* work = BuildPageFrame();
  auto* layout = new QGridLayout(work);
  // Row 0 holds the label, the schema combo, and the Show Views check box in the third column.
  AddRow(layout, 0, NewLabel(work, "lblSourceSchema", "Schema"), NewCombo(work, "cbbSourceSchema", {}, ""),
         NewCheck(work, "chkShowViews", "Show Views"));
  AddRow(layout, 1, NewLabel(work, "lblSourceTable", "Table"), NewCombo(work, "cbbSourceTable", {}, ""));
  // Only the combo column grows when the page is widened.
  layout->setColumnStretch(1, 1);
  AddSampleGrid(work, layout, 2);
}

TOpenQueryDlg::TOpenQueryDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("OpenQueryDlg");
  QWidget* work = BuildPageFrame();
  auto* layout = new QGridLayout(work);
  // The header row puts the Query label on the left, and the stretch pushes Word Wrap and Show
  // Data to the right.
  auto* top = new QHBoxLayout();
  top->addWidget(NewLabel(work, "lblQuery", "Query"));
  top->addStretch();
  auto* wrap = new QToolButton(work);
  wrap->setObjectName("btnWordWrap");
  wrap->setText("Word Wrap");
  // The button is checkable, so toggled carries its on/off state to the editor below.
  wrap->setCheckable(true);
  top->addWidget(wrap);
  top->addWidget(NewButton(work, "btnGetFields", "Show Data"));
  layout->addLayout(top, 0, 0, 1, 3);
  auto* sql = new TSyntaxEdit(work);
  sql->setObjectName("edtSql");
  sql->SetHighlighter(THighlighter::SQL);
  sql->SetTabChangesFocus(true);  // Tab goes on through the page
  // Cut, Copy, Paste and Select All on the editor's menu.
  sql->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu is built afresh on each request and lives on the stack; exec blocks until the menu
  // closes.
  connect(sql, &QWidget::customContextMenuRequested, sql, [sql](const QPoint& at) {
    QMenu menu(sql);
    menu.addAction("Cut", sql, &QsciScintilla::cut);
    menu.addAction("Copy", sql, &QsciScintilla::copy);
    menu.addAction("Paste", sql, &QsciScintilla::paste);
    // selectAll is called through a lambda so that it gets no argument from the action's triggered
    // signal and uses its default.
    menu.addAction("Select All", sql, [sql] { sql->selectAll(); });
    menu.exec(sql->mapToGlobal(at));
  });
  connect(wrap, &QToolButton::toggled, sql, [sql](bool on) { sql->SetWordWrap(on); });
  layout->addWidget(sql, 1, 0, 1, 3);
  // The editor's stretch of 2 against the grid's 1 gives the editor two thirds of the spare
  // height.
  layout->setRowStretch(1, 2);
  AddSampleGrid(work, layout, 2);
}

TSelectSourceDBSchemaDlg::TSelectSourceDBSchemaDlg(QWidget* parent) : TWizardDlg(parent) {
  setObjectName("SelectSourceDBSchemaDlg");
  QWidget* work = BuildPageFrame();
  // The button is deleted rather than hidden, so it is gone from the bottom bar entirely.
  delete Button("btnBack");  // the first page of its wizard
  auto* layout = new QGridLayout(work);
  AddRow(layout, 0, NewLabel(work, "lblSourceSchema", "Schema"), NewCombo(work, "cbbSourceSchema", {}, ""),
         NewCheck(work, "chkShowViews", "Show Views"));
  layout->setColumnStretch(1, 1);
  auto* grid = new TGrid(work);
  grid->setObjectName("grdTableList");
  // Column 0 is the include check box and column 1 is the table name; SetColWidth below uses these
  // indexes.
  grid->AddColumn(TGridColumnKind::Check, "clmSourceInclude", "Include");
  grid->AddColumn(TGridColumnKind::Text, "clmSourceTable", "Table", true);
  grid->SetColWidth(0, 60);
  grid->SetColWidth(1, 300);
  layout->addWidget(grid, 1, 0, 1, 3);
  layout->setRowStretch(1, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(NewButton(work, "btnSelectAll", "Select All"));
  buttons->addWidget(NewButton(work, "btnSelectNone", "Select None"));
  layout->addLayout(buttons, 2, 0, 1, 3);
}
