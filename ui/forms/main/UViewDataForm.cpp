/*
 * Builds the View Data dialog: a navigation toolbar, the grid with a Copy menu, a record-count
 * label and Close. OpenData closes any earlier rows and asks the grid to open the SQL on the
 * factory's connection. The model's Opened and Failed signals later fill the count and widths or
 * record the error. ShowData runs OpenData, the modal loop and the closing of the rows in that
 * order, then raises any recorded failure; FSql keeps the last text for Refresh.
 */
#include "ui/forms/main/UViewDataForm.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "platform/db/DB.h"
#include "ui/forms/main/UPanDBGrid.h"

namespace {
// Cap handed to LimitColumnWidths each time the rows open.
constexpr int kMaxColumnWidth = 200;
}

TViewDataForm::TViewDataForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ViewDataForm");
  setWindowTitle("View Data");
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  grdData = new TPanDBGrid(this);
  grdData->setObjectName("grdData");
  dbnvgr1 = new QToolBar(this);
  dbnvgr1->setObjectName("dbnvgr1");
  // Adds one toolbar action with a standard icon and the hint as both text and tooltip, and ties
  // its trigger to the given callable.
  auto button = [&](const char* name, const char* hint, QStyle::StandardPixmap icon, auto action) {
    QAction* a = dbnvgr1->addAction(style()->standardIcon(icon), hint);
    a->setObjectName(name);
    a->setToolTip(hint);
    connect(a, &QAction::triggered, this, action);
  };
  button("nbFirst", "First record", QStyle::SP_MediaSkipBackward, [this] {
    // There is nothing to select before any row is fetched.
    if (grdData->Model()->FetchedCount() == 0) return;
    grdData->selectRow(0);
    grdData->scrollToTop();
  });
  button("nbPrior", "Prior record", QStyle::SP_MediaSeekBackward, [this] {
    const int row = grdData->CurrentRow();
    if (row > 0) grdData->selectRow(row - 1);
  });
  button("nbNext", "Next record", QStyle::SP_MediaSeekForward, [this] {
    // At the edge of the fetched rows one more batch is pulled first: with 100 rows fetched and
    // row 99 current, fetchMore runs and row 100 is selected only if the count grew; otherwise the
    // selection stays.
    const int row = grdData->CurrentRow();
    if (row + 1 >= grdData->Model()->FetchedCount() && grdData->Model()->canFetchMore({}))
      grdData->Model()->fetchMore({});
    if (row + 1 < grdData->Model()->FetchedCount()) grdData->selectRow(row + 1);
  });
  button("nbLast", "Last record", QStyle::SP_MediaSkipForward, [this] { grdData->GoToLast(); });
  button("nbRefresh", "Refresh data", QStyle::SP_BrowserReload, [this] {
    // Before the first OpenData FSql is empty and Refresh does nothing.
    if (!FSql.empty()) OpenData(FSql);
  });
  txtCount = new QLabel(this);
  txtCount->setObjectName("txtCount");
  txtCount->setFrameShape(QFrame::Panel);
  txtCount->setFrameShadow(QFrame::Sunken);
  txtCount->setMinimumWidth(120);
  btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnClose");
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

  auto* pmGrid = new QMenu(this);
  pmGrid->setObjectName("pmGrid");
  QAction* copy = pmGrid->addAction("Copy");
  copy->setObjectName("actCopyGrid");
  copy->setToolTip("Copy From Grid");
  connect(copy, &QAction::triggered, grdData, &TPanDBGrid::CopyToClipboard);
  grdData->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grdData, &QWidget::customContextMenuRequested, this,
          [this, pmGrid](const QPoint& pos) { pmGrid->popup(grdData->viewport()->mapToGlobal(pos)); });

  auto* top = new QHBoxLayout();
  top->addWidget(dbnvgr1);
  top->addStretch();
  top->addWidget(txtCount);
  auto* bottom = new QHBoxLayout();
  bottom->addStretch();
  bottom->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(grdData, 1);
  layout->addLayout(bottom);
  resize(760, 520);

  // The rows come from a worker: the count and the widths when they are there.
  connect(grdData->Model(), &TQueryResultModel::Opened, this, [this] {
    ShowRecordCount();
    grdData->LimitColumnWidths(kMaxColumnWidth);
  });
  connect(grdData->Model(), &TQueryResultModel::Failed, this, [this](const QString& message) {
    // The message is kept for ShowData to raise after the modal run; only a window already on
    // screen is rejected.
    FError = StdStr(message);
    if (isVisible()) reject();
  });
}

TViewDataForm::~TViewDataForm() = default;

void TViewDataForm::OpenData(const std::string& sql) {
  if (!FFactory) throw Exception("TViewDataForm: no database object factory");
  FSql = sql;
  // Clearing the last error and count and closing the old rows keeps a reopen from showing stale
  // results.
  FError.clear();
  txtCount->clear();
  grdData->CloseQuery();
  TUniConnection* connection = FFactory->GetConnection();
  // A count is requested only when the dictionary says this SQL allows one.
  const bool count = FFactory->GetDBDictionary()->CanGetRecordCount(sql);
  grdData->OpenQuery(connection, sql, count);
}

void TViewDataForm::ShowRecordCount() {
  txtCount->clear();
  // A negative count leaves the label blank; 1500 shows as "1500 Records".
  if (grdData->RecordCount() >= 0) txtCount->setText(QString::number(grdData->RecordCount()) + " Records");
}

bool TViewDataForm::ShowData(const std::string& sql) {
  OpenData(sql);
  CenterOnWindow(this, parentWidget());
  ExecModal(*this);
  // The rows are closed before a recorded failure is thrown, so the error does not skip the
  // closing.
  grdData->CloseQuery();
  if (!FError.empty()) throw EDatabaseError(FError);
  return true;
}
