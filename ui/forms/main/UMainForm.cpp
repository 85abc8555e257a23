/*
 * Builds and runs the program's main window: its actions, menus, tool bar, the tree panel beside
 * the MDI area with its tabs, and the status bar, then the helper objects that do the work. The
 * facade and the object view follow logon and logoff; the form manager's pager holds the query
 * windows; exports and sessions hand a type-options object to the registered convert wizard.
 * Logoff and exit close the children first. When some children need a moment to close, FAfterClose
 * remembers the command and ChildrenClosed resumes it on the pager's signal. The first show starts
 * a schedule check on a thread, then the logon.
 */
#include "ui/forms/main/UMainForm.h"

#include <future>

#include "platform/taskscheduler/TaskRunner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "database/UDBObjectFactory.h"
#include "engine/UBatchFileCreator.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/ULogonBatchFileCreator.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/UFileUtil.h"
#include "foundation/URegUtil.h"
#include "foundation/UWebUtil.h"
#include "foundation/forms/UFormRegistry.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UHyperLink.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"
#include "ui/UDBConvertApp.h"
#include "ui/UKestrix.h"
#include "ui/forms/dialogs/UDBInfoDlg.h"
#include "ui/forms/dialogs/UProgramIcon.h"
#include "ui/forms/dialogs/USelectDestFileTypeDlg.h"
#include "ui/forms/dialogs/USessionSaveDlg.h"
#include "ui/forms/main/UDBConvertFormManager.h"
#include "ui/forms/main/UDBFacade.h"
#include "ui/forms/main/UDBObjectView.h"
#include "ui/forms/main/UDialogFactory.h"
#include "ui/forms/main/UMDIPager.h"
#include "ui/forms/main/UWorkspace.h"

namespace {

const std::string kCaption = TKestrix::ProductName;
constexpr const char* kSupportMail = "support@quorvell.example";

// The caption carries its menu accelerator ("E&xit"); hints are the caption without it.
QAction* NewAction(QObject* owner, const char* name, const char* caption, const QIcon& icon = {}) {
  // The action belongs to the owner, which frees it; the caller keeps only a plain pointer.
  auto* action = new QAction(icon, caption, owner);
  action->setObjectName(name);
  const QString hint = QString(caption).remove('&');
  action->setToolTip(hint);
  action->setStatusTip(hint);
  return action;
}

// A menu item of its own (not an action of the action list).
QAction* NewMenuItem(QMenu* menu, const char* name, const char* caption) {
  // Added straight to the menu, which owns it; this is used for items that the tool bar and the
  // other menus do not share.
  QAction* item = menu->addAction(caption);
  item->setObjectName(name);
  return item;
}

// Where the window's place and size are kept between runs.
const char kPlacementKey[] = "Software\\Quorvell\\Kestrix\\MainForm";

QToolButton* NewToolButton(QToolBar* bar, const char* name) {
  // The button is parented to the bar and added to it as a widget, with its text under its icon.
  auto* button = new QToolButton(bar);
  button->setObjectName(name);
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  bar->addWidget(button);
  return button;
}

// Lays the child windows out in rows (horizontally) or columns (vertically).
void TileWindows(QMdiArea* area, bool horizontally) {
  QList<QMdiSubWindow*> windows;
  // Minimised or hidden windows keep their place; only the others share the viewport.
  for (QMdiSubWindow* w : area->subWindowList())
    if (!w->isMinimized() && w->isVisible()) windows << w;
  if (windows.isEmpty()) return;
  const QRect r = area->viewport()->rect();
  const int n = static_cast<int>(windows.size());
  for (int i = 0; i < n; ++i) {
    // showNormal comes first so that a maximised child can be resized by setGeometry.
    windows[i]->showNormal();
    // Example: three windows tiled horizontally in a viewport 300 pixels high get tops at 0, 100
    // and 200, each 100 high; integer division can leave a few pixels unused at the end.
    if (horizontally)
      windows[i]->setGeometry(0, r.height() * i / n, r.width(), r.height() / n);
    else
      windows[i]->setGeometry(r.width() * i / n, 0, r.width() / n, r.height());
  }
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  // Closing only hides the window; it is destroyed by whoever owns it, such as the unique_ptr that
  // Create returns.
  setAttribute(Qt::WA_DeleteOnClose, false);
  FormCreate();
}

TMainForm::~TMainForm() {
  FormDestroy();
  // A crontab being written is never cut off by the program's end.
  if (FScheduleThread.joinable()) FScheduleThread.join();
}

std::unique_ptr<QWidget> TMainForm::Create() { return std::make_unique<TMainForm>(); }

std::string TMainForm::HomePage() { return GetWebServiceUrl(); }

std::string TMainForm::SupportMail() { return kSupportMail; }

// ------------------------------------------------------------ creation

void TMainForm::CreateActions() {
  QStyle* s = style();
  // Logon and Logoff carry standard style icons, which their tool buttons show through
  // setDefaultAction.
  actLogon = NewAction(this, "actLogon", "&Logon", s->standardIcon(QStyle::SP_DialogYesButton));
  actLogoff = NewAction(this, "actLogoff", "Log&off", s->standardIcon(QStyle::SP_DialogNoButton));
  actTableToFile = NewAction(this, "actTableToFile", "Export &Table To File");
  actTablesToFile = NewAction(this, "actTablesToFile", "Export Si&milar Tables To File");
  actTablesToFiles = NewAction(this, "actTablesToFiles", "Export Tables To &Files");
  actQueryToFile = NewAction(this, "actQueryToFile", "Export &Query To File");
  actTableToFileSession = NewAction(this, "actTableToFileSession", "Export &Table To File Session");
  actTablesToFileSession = NewAction(this, "actTablesToFileSession", "Export Si&milar Tables To File Session");
  actTablesToFilesSession = NewAction(this, "actTablesToFilesSession", "Export Tables To &Files Session");
  actQueryToFileSession = NewAction(this, "actQueryToFileSession", "Export &Query To File Session");
  actQuery = NewAction(this, "actQuery", "&Sql Query", s->standardIcon(QStyle::SP_FileDialogContentsView));
  actOpenSql = NewAction(this, "actOpenSql", "&Open Sql File");
  actCreateBatchFile = NewAction(this, "actCreateBatchFile", "Create &Batch File");
  actExit = NewAction(this, "actExit", "E&xit");
  actViewTableData = NewAction(this, "actViewTableData", "&View Table Data");
  actWindowArrange = NewAction(this, "WindowArrange1", "&Arrange");
  actWindowCascade = NewAction(this, "WindowCascade1", "&Cascade");
  actWindowClose = NewAction(this, "WindowClose1", "C&lose");
  actWindowMinimizeAll = NewAction(this, "WindowMinimizeAll1", "&Minimize All");
  actWindowTileHorizontal = NewAction(this, "WindowTileHorizontal1", "Tile &Horizontally");
  actWindowTileVertical = NewAction(this, "WindowTileVertical1", "Tile &Vertically");

  // Keys of the desktop's conventions; the menus show them beside the items.
  actExit->setShortcut(QKeySequence::Quit);
  actWindowClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));

  connect(actLogon, &QAction::triggered, this, &TMainForm::actLogonExecute);
  connect(actLogoff, &QAction::triggered, this, &TMainForm::actLogoffExecute);
  connect(actTableToFile, &QAction::triggered, this, &TMainForm::actTableToFileExecute);
  connect(actTablesToFile, &QAction::triggered, this, &TMainForm::actTablesToFileExecute);
  connect(actTablesToFiles, &QAction::triggered, this, &TMainForm::actTablesToFilesExecute);
  connect(actQueryToFile, &QAction::triggered, this, &TMainForm::actQueryToFileExecute);
  connect(actTableToFileSession, &QAction::triggered, this, &TMainForm::actTableToFileSessionExecute);
  connect(actTablesToFileSession, &QAction::triggered, this, &TMainForm::actTablesToFileSessionExecute);
  connect(actTablesToFilesSession, &QAction::triggered, this, &TMainForm::actTablesToFilesSessionExecute);
  connect(actQueryToFileSession, &QAction::triggered, this, &TMainForm::actQueryToFileSessionExecute);
  connect(actQuery, &QAction::triggered, this, &TMainForm::actQueryExecute);
  connect(actOpenSql, &QAction::triggered, this, &TMainForm::actOpenSqlExecute);
  connect(actCreateBatchFile, &QAction::triggered, this, &TMainForm::actCreateBatchFileExecute);
  connect(actExit, &QAction::triggered, this, &TMainForm::actExitExecute);
  connect(actViewTableData, &QAction::triggered, this, &TMainForm::actViewTableDataExecute);
}

void TMainForm::CreateMenus() {
  // menuBar() creates the bar on its first call, and the window owns it.
  MainMenu = menuBar();
  MainMenu->setObjectName("MainMenu");
  File1 = MainMenu->addMenu("&File");
  File1->setObjectName("File1");
  File1->addAction(actTableToFile);
  File1->addAction(actQueryToFile);
  File1->addAction(actTablesToFiles);
  File1->addAction(actTablesToFile);
  File1->addSeparator();
  File1->addAction(actQuery);
  File1->addAction(actOpenSql);
  File1->addSeparator();
  // The session actions follow the same order as the export actions above them.
  OpenSession1 = File1->addMenu("Open S&ession");
  OpenSession1->setObjectName("OpenSession1");
  OpenSession1->addAction(actTableToFileSession);
  OpenSession1->addAction(actQueryToFileSession);
  OpenSession1->addAction(actTablesToFilesSession);
  OpenSession1->addAction(actTablesToFileSession);
  File1->addSeparator();
  File1->addAction(actExit);

  Database1 = MainMenu->addMenu("&Database");
  Database1->setObjectName("Database1");
  Database1->addAction(actLogon);
  Database1->addAction(actLogoff);
  Database1->addSeparator();
  DatabaseInformation1 = NewMenuItem(Database1, "DatabaseInformation1", "Database &Information");
  connect(DatabaseInformation1, &QAction::triggered, this, &TMainForm::DatabaseInformation1Click);

  Tools1 = MainMenu->addMenu("&Tools");
  Tools1->setObjectName("Tools1");
  Tools1->addAction(actCreateBatchFile);
  ScheduledTasks1 = NewMenuItem(Tools1, "ScheduledTasks1", "&Scheduled Tasks");
  connect(ScheduledTasks1, &QAction::triggered, this, &TMainForm::ScheduledTasks1Click);

  Window1 = MainMenu->addMenu("&Window");
  Window1->setObjectName("Window1");
  for (QAction* a : {actWindowArrange, actWindowCascade, actWindowClose, actWindowMinimizeAll, actWindowTileHorizontal,
                     actWindowTileVertical})
    Window1->addAction(a);

  Help1 = MainMenu->addMenu("&Help");
  Help1->setObjectName("Help1");
  Content1 = NewMenuItem(Help1, "Content1", "&Content");
  Content1->setShortcut(QKeySequence::HelpContents);
  Help1->addSeparator();
  ShowLog1 = NewMenuItem(Help1, "ShowLog1", "Show &Log");
  OpenExceptionFile1 = NewMenuItem(Help1, "OpenExceptionFile1", "Open &Exception File");
  Help1->addSeparator();
  Home1 = NewMenuItem(Help1, "Home1", "&Homepage");
  SupportEmail1 = NewMenuItem(Help1, "SupportEmail1", "Support E&mail");
  Help1->addSeparator();
  mniCheckUpdate1 = NewMenuItem(Help1, "mniCheckUpdate1", "Check &Update");
  About1 = NewMenuItem(Help1, "About1", "&About");
  connect(Content1, &QAction::triggered, this, &TMainForm::Content1Click);
  connect(ShowLog1, &QAction::triggered, this, &TMainForm::ShowLog1Click);
  connect(OpenExceptionFile1, &QAction::triggered, this, &TMainForm::OpenExceptionFile1Click);
  connect(Home1, &QAction::triggered, this, &TMainForm::Home1Click);
  connect(SupportEmail1, &QAction::triggered, this, &TMainForm::SupportEmail1Click);
  connect(mniCheckUpdate1, &QAction::triggered, this, &TMainForm::mniCheckUpdate1Click);
  connect(About1, &QAction::triggered, this, &TMainForm::About1Click);

  // F10 opens the first menu, as on the desktops that give it that key.
  auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  menuKey->setObjectName("F10MenuKey");
  connect(menuKey, &QShortcut::activated, this, [this] {
    MainMenu->setFocus(Qt::MenuBarFocusReason);
    MainMenu->setActiveAction(File1->menuAction());
  });

  pmExport = new QMenu(this);
  pmExport->setObjectName("pmExport");
  pmTree = new QMenu(this);
  pmTree->setObjectName("pmTree");
  // The same four export actions serve the Export button's menu and the tree's popup, where
  // TDBObjectView places its own items above them.
  for (QAction* a : {actTableToFile, actQueryToFile, actTablesToFiles, actTablesToFile}) {
    pmExport->addAction(a);
    pmTree->addAction(a);
  }
  pmSession = new QMenu(this);
  pmSession->setObjectName("pmSession");
  for (QAction* a : {actTableToFileSession, actQueryToFileSession, actTablesToFilesSession, actTablesToFileSession})
    pmSession->addAction(a);
  // pmSql gets no items here; it becomes the query button's drop-down.
  pmSql = new QMenu(this);
  pmSql->setObjectName("pmSql");
}

void TMainForm::CreateToolBar() {
  // A fixed tool bar: setMovable(false) keeps it from being dragged off its edge.
  tlbMain = addToolBar("Main");
  tlbMain->setObjectName("tlbMain");
  tlbMain->setMovable(false);
  QStyle* s = style();
  btnLogon = NewToolButton(tlbMain, "btnLogon");
  // Buttons with a default action take its text, icon, hint and enabled state; Export, Sessions
  // and Task have none, so SetLoggedOnState enables them itself.
  btnLogon->setDefaultAction(actLogon);
  btnLogoff = NewToolButton(tlbMain, "btnLogoff");
  btnLogoff->setDefaultAction(actLogoff);
  tlbMain->addSeparator();
  btnExport = NewToolButton(tlbMain, "btnExport");
  btnExport->setText("Export");
  btnExport->setToolTip("Export");
  btnExport->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
  btnExport->setMenu(pmExport);
  // InstantPopup opens the menu on any click, while the query button (MenuButtonPopup) runs
  // actQuery and opens its menu only from the arrow.
  btnExport->setPopupMode(QToolButton::InstantPopup);
  btnSessions = NewToolButton(tlbMain, "btnSessions");
  btnSessions->setText("Sessions");
  btnSessions->setToolTip("Open Session");
  btnSessions->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
  btnSessions->setMenu(pmSession);
  btnSessions->setPopupMode(QToolButton::InstantPopup);
  btnQuery = NewToolButton(tlbMain, "btnQuery");
  btnQuery->setDefaultAction(actQuery);
  btnQuery->setMenu(pmSql);
  btnQuery->setPopupMode(QToolButton::MenuButtonPopup);
  tlbMain->addSeparator();
  btnTaskList = NewToolButton(tlbMain, "btnTaskList");
  btnTaskList->setText("Task");
  btnTaskList->setToolTip("Select Task");
  btnTaskList->setIcon(s->standardIcon(QStyle::SP_FileDialogStart));
  // The Task button opens the start-task dialog on demand, apart from the single showing at
  // start-up.
  connect(btnTaskList, &QToolButton::clicked, this, &TMainForm::btnTaskListClick);
}

void TMainForm::CreateClientArea() {
  auto* splitter = new QSplitter(this);
  splitter->setObjectName("splMain");
  pnlBg = new QWidget(splitter);
  pnlBg->setObjectName("pnlBg");
  lblSchema = new QLabel("Schema", pnlBg);
  lblSchema->setObjectName("lblSchema");
  cbbSchema = new QComboBox(pnlBg);
  cbbSchema->setObjectName("cbbSchema");
  cbbSchema->setEditable(false);
  // The combo stays disabled until TDBObjectView finds a server database.
  cbbSchema->setEnabled(false);
  tvDB = new QTreeWidget(pnlBg);
  tvDB->setObjectName("tvDB");
  auto* left = new QVBoxLayout(pnlBg);
  left->setContentsMargins(2, 2, 2, 2);
  auto* schemaRow = new QHBoxLayout();
  schemaRow->addWidget(lblSchema);
  schemaRow->addWidget(cbbSchema, 1);
  left->addLayout(schemaRow);
  left->addWidget(tvDB, 1);

  auto* right = new QWidget(splitter);
  right->setObjectName("pnlChild");
  // The tab bar only shows the pages; TMDIPager keeps it in step with the MDI area and hides it
  // while no child is open.
  pgcChild = new QTabBar(right);
  pgcChild->setObjectName("pgcChild");
  pgcChild->setExpanding(false);
  pgcChild->setDocumentMode(true);
  mdiChild = new QMdiArea(right);
  mdiChild->setObjectName("mdiChild");
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(0);
  rightLayout->addWidget(pgcChild);
  rightLayout->addWidget(mdiChild, 1);
  splitter->addWidget(pnlBg);
  splitter->addWidget(right);
  // Only the right side grows with the window; 240 and 760 are the starting widths of the two
  // sides.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({240, 760});
  // The splitter becomes the central widget, so the window owns it and every control inside it.
  setCentralWidget(splitter);
  // Activating or closing a child updates whether the Window menu's items are enabled.
  connect(mdiChild, &QMdiArea::subWindowActivated, this, [this] { UpdateWindowActions(); });
  connect(actWindowArrange, &QAction::triggered, this, [this] {
    for (QMdiSubWindow* w : mdiChild->subWindowList())
      if (w->isMinimized()) w->showMinimized();
  });
  // Cascade and Close go straight to QMdiArea's own slots.
  connect(actWindowCascade, &QAction::triggered, mdiChild, &QMdiArea::cascadeSubWindows);
  connect(actWindowClose, &QAction::triggered, mdiChild, &QMdiArea::closeActiveSubWindow);
  connect(actWindowMinimizeAll, &QAction::triggered, this, [this] {
    for (QMdiSubWindow* w : mdiChild->subWindowList()) w->showMinimized();
  });
  // Tiling goes through TileWindows, which lays the windows out in equal rows or columns.
  connect(actWindowTileHorizontal, &QAction::triggered, this, [this] { TileWindows(mdiChild, true); });
  connect(actWindowTileVertical, &QAction::triggered, this, [this] { TileWindows(mdiChild, false); });
}

void TMainForm::CreateStatusBar() {
  // The hints of the menu items and buttons, and the connection.
  StatusBar1 = statusBar();
  StatusBar1->setObjectName("StatusBar1");
  pnlConnection = new QLabel("Not Logged On", StatusBar1);
  pnlConnection->setObjectName("pnlConnection");
  // A permanent widget stays at the right of the bar while hints use the rest of it.
  StatusBar1->addPermanentWidget(pnlConnection);
}

void TMainForm::FormCreate() {
  // The order matters: the menus and the tool bar use the actions, and the client area wires the
  // Window actions and makes the tree, the tab bar and the MDI area that the helpers below need.
  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateClientArea();
  CreateStatusBar();

  FDialogFactory = std::make_unique<TDialogFactory>(this);
  FDBFacade = std::make_unique<TDBFacade>();
  // With a null factory the facade reports not connected and its Logon throws.
  FDBFactory = SourceDBObjectFactory;
  FDBFacade->SetFactory(FDBFactory);
  // The window's own connection (the tree, the dictionary, the dialogs): one
  // the server ended is opened anew when it is next needed.
  if (FDBFactory && FDBFactory->GetConnection()) FDBFactory->GetConnection()->ReopenWhenLost = true;
  // The pager's ClosingEnded is connected queued below, so ChildrenClosed runs only after the
  // destroyed handler that emitted it has returned.
  FFormManager = std::make_unique<TDBConvertFormManager>(this, mdiChild, pgcChild);
  // A Logoff or Exit that waited for query windows to stop goes on once they are gone.
  connect(
      FFormManager->GetPager(), &TMDIPager::ClosingEnded, this, [this] { ChildrenClosed(); }, Qt::QueuedConnection);
  // A query window that stays open after all (its row could not be posted) ends the Logoff or Exit.
  connect(FFormManager->GetPager(), &TMDIPager::ClosingAbandoned, this, [this] { FAfterClose = TAfterClose::None; });
  // A table made or dropped in a query window shows in the tree at once,
  // once the window has shown its run (a failing read of the tree is said on
  // its own, never in the middle of the window's).
  FFormManager->OnObjectsChanged = [this] {
    // IsLoggedOn is checked when the timer fires, because a logoff may come in between.
    QTimer::singleShot(0, this, [this] {
      if (IsLoggedOn()) FObjectView->Refresh();
    });
  };
  // The workspace is given the form manager, so it is made after it.
  FWorkspace = std::make_unique<TWorkspace>(FFormManager.get());
  const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
  // The five icons come in the order TDBObjectView uses them: the database, the tables folder, the
  // views folder, a table and a view.
  FObjectView = std::make_unique<TDBObjectView>(
      tvDB, lblSchema, cbbSchema,
      std::vector<QIcon>{style()->standardIcon(QStyle::SP_DriveNetIcon), folder, folder,
                         style()->standardIcon(QStyle::SP_FileIcon), style()->standardIcon(QStyle::SP_FileLinkIcon)},
      pmTree, [this] { actViewTableDataExecute(); });
  About1->setText(QStr(std::string("&About ") + TKestrix::ProductName));
  setWindowTitle(QStr(kCaption));
  // Kept for the life of the window, so every export reuses one destination-type dialog.
  FSelectDestFileTypeDlg = std::make_unique<TSelectDestFileTypeDlg>(this);

  // SetLoggedOnState(false) also sets the first state of the tool buttons and the Window actions,
  // all of which exist by now.
  SetLoggedOnState(false);
  TFormRegistry::ExtendMainForm(*this);
  setWindowIcon(ProgramIcon());
  RestorePlacement();
}

void TMainForm::RestorePlacement() {
  const QRect screen = this->screen()->availableGeometry();
  // A missing or non-numeric entry reads as 0, which sends the window to the first-run size.
  const int width = StrToIntDef(RegReadString(kPlacementKey, "Width"), 0);
  const int height = StrToIntDef(RegReadString(kPlacementKey, "Height"), 0);
  // Left and Top fall back to the screen's corner, and width and height are capped at the screen's
  // size.
  if (width > 0 && height > 0) {
    // The size of the last run, kept on the screen as it is now.
    QRect r(StrToIntDef(RegReadString(kPlacementKey, "Left"), screen.left()),
            StrToIntDef(RegReadString(kPlacementKey, "Top"), screen.top()), std::min(width, screen.width()),
            std::min(height, screen.height()));
    // A rectangle that is not wholly inside the available area is centred on it, and its size is
    // kept.
    if (!screen.contains(r)) r.moveCenter(screen.center());
    setGeometry(r);
    // The geometry is set first, so the size the window returns to from maximised is the saved
    // one.
    if (StrToBoolDef(RegReadString(kPlacementKey, "Maximized"), false)) setWindowState(Qt::WindowMaximized);
    return;
  }
  // The first run: most of the screen.
  resize(std::max(std::min(1000, screen.width()), screen.width() * 17 / 20),
         std::max(std::min(680, screen.height()), screen.height() * 17 / 20));
  // The size set above is the larger of 17/20 of the screen and 1000x680 capped at the screen.
  // Example: 1920x1080 gives 1632x918. On 1024x768, 870x652 is smaller than 1000x680, so 1000x680
  // is used.
  CenterOnScreen(this);
}

void TMainForm::SavePlacement() {
  // normalGeometry keeps the unmaximised rectangle, so a maximised window saves the size it
  // returns to.
  const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
  RegWriteString(kPlacementKey, "Left", std::to_string(r.left()));
  RegWriteString(kPlacementKey, "Top", std::to_string(r.top()));
  RegWriteString(kPlacementKey, "Width", std::to_string(r.width()));
  RegWriteString(kPlacementKey, "Height", std::to_string(r.height()));
  RegWriteString(kPlacementKey, "Maximized", isMaximized() ? "-1" : "0");
}

bool TMainForm::CloseChildrenFor(TAfterClose command) {
  // Closed clears any pending command and lets the caller go on; Closing stores the command for
  // ChildrenClosed and stops the caller for now; Refused clears the command and stops.
  switch (FFormManager->GetPager()->CloseEveryChild()) {
    case TMDIPager::TCloseOutcome::Closed: FAfterClose = TAfterClose::None; return true;
    case TMDIPager::TCloseOutcome::Closing: FAfterClose = command; return false;
    case TMDIPager::TCloseOutcome::Refused: break;
  }
  FAfterClose = TAfterClose::None;
  return false;
}

void TMainForm::ChildrenClosed() {
  // exchange clears the command before acting, so the Logoff or close it starts, which calls
  // CloseChildrenFor again, begins with no stale command.
  const TAfterClose command = std::exchange(FAfterClose, TAfterClose::None);
  if (command == TAfterClose::Logoff)
    actLogoffExecute();
  else if (command == TAfterClose::Exit)
    close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // The query windows ask about changed text first; Cancel keeps the program.
  if (FFormManager && !CloseChildrenFor(TAfterClose::Exit)) {
    // When children are still closing, this close waits; ChildrenClosed calls close() again once
    // the last of them is gone.
    event->ignore();
    return;
  }
  SavePlacement();
  QMainWindow::closeEvent(event);
}

void TMainForm::FormDestroy() {
  // The children first: their tabs and connections go while the managers still
  // exist. Hidden, they ask nothing: the user was asked when the window closed.
  hide();
  if (FFormManager) FFormManager->CloseAll();
  FSelectDestFileTypeDlg.reset();
  FObjectView.reset();
  FDialogFactory.reset();
  FFormManager.reset();
  FWorkspace.reset();
  FDBFacade.reset();
}

// ------------------------------------------------------------ states

bool TMainForm::IsLoggedOn() const { return FDBFacade && FDBFacade->IsConnected(); }

void TMainForm::SetLoggedOnState(bool on) {
  // Exports need the convert wizard to be registered, and queries need a query window that can be
  // opened; both are checked on each call.
  const bool wizards = TFormRegistry::IsDialogRegistered(kConvertWizardClass);
  const bool queries = TDBConvertFormManager::CanOpenQueryWindow();
  // Logon and Logoff are never enabled together.
  actLogon->setEnabled(!on);
  actLogoff->setEnabled(on);
  for (QAction* a : {actTableToFile, actTablesToFile, actTablesToFiles, actQueryToFile, actTableToFileSession,
                     actTablesToFileSession, actTablesToFilesSession, actQueryToFileSession})
    a->setEnabled(on && wizards);
  actQuery->setEnabled(on && queries);
  actOpenSql->setEnabled(on && queries);
  actCreateBatchFile->setEnabled(on && HasShowBatchFileDialogProc());
  btnExport->setEnabled(on);
  btnSessions->setEnabled(on);
  btnTaskList->setEnabled(on);
  OpenSession1->setEnabled(on);
  actViewTableData->setEnabled(false);
  // These two depend only on what is registered, not on the logon.
  ScheduledTasks1->setEnabled(TConvertFormManager::CanShowTaskList());
  ShowLog1->setEnabled(TConvertFormManager::CanShowLog());
  UpdateWindowActions();
}

void TMainForm::UpdateWindowActions() {
  const bool children = !mdiChild->subWindowList().isEmpty();
  for (QAction* a : {actWindowArrange, actWindowCascade, actWindowClose, actWindowMinimizeAll, actWindowTileHorizontal,
                     actWindowTileVertical})
    a->setEnabled(children);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show starts the schedule check and the logon; later shows only call the base
  // class.
  if (FShown) return;
  FShown = true;
  // The user's schedule is put right as the task list puts it right when it
  // opens, on a thread of its own: start-up never waits for it.
  std::promise<std::string> checked;
  FScheduleCheck = checked.get_future().share();
  // The thread takes its own task environment and the promise; a check that throws still fulfils
  // the promise, so the shared future never holds an exception.
  FScheduleThread = std::thread([env = TTaskEnvironment::Default(), checked = std::move(checked)]() mutable {
    try {
      checked.set_value(PutScheduleRightAtStart(*env));
    } catch (...) {
      checked.set_value("");
    }
  });
  // After the window is on the screen: the logon, then the start-task dialog.
  QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TMainForm::FormShow() {
  // A dialog that is already open (the update notice) is answered first.
  if (QApplication::activeModalWidget()) {
    // Example: an update notice that is open at start makes this retry every 200 ms until it
    // closes.
    QTimer::singleShot(200, this, [this] { FormShow(); });
    return;
  }
  if (FLoggingOn) return;  // the logon already running covers the start
  // A failed or cancelled logon leaves the facade disconnected, so the start-task dialog is
  // skipped.
  if (!FDBFacade->IsConnected()) actLogonExecute();
  if (FDBFacade->IsConnected()) FDialogFactory->ShowStartTaskOnStart();
}

void TMainForm::actLogonExecute() {
  // FLoggingOn stops a second logon while the dialog is open, for example one from FormShow's
  // timer.
  if (FLoggingOn) return;
  FLoggingOn = true;
  bool loggedOn = false;
  try {
    loggedOn = FDBFacade->Logon(this);
  } catch (...) {
    FLoggingOn = false;
    throw;
  }
  FLoggingOn = false;
  if (!loggedOn) return;
  // The dictionary and the tree are set only after a successful logon; both captions take the
  // dictionary's description of the connection.
  SetLoggedOnState(true);
  // FDBDictionary is null until this point, and actViewTableDataExecute checks it for null.
  FDBDictionary = FDBFactory->GetDBDictionary();
  FObjectView->SetFactory(FDBFactory);
  // Example: the title reads the product name, then " -- ", then the description of the
  // connection.
  setWindowTitle(QStr(kCaption + " -- " + FDBFacade->GetConnectionCaption()));
  pnlConnection->setText(QStr(FDBFacade->GetConnectionCaption()));
  // Focus goes to the tree so that the keyboard works on it at once.
  activateWindow();
  tvDB->setFocus();
}

void TMainForm::actLogoffExecute() {
  // The query windows go first, asking about changed text; Cancel keeps the logon.
  if (!CloseChildrenFor(TAfterClose::Logoff)) return;
  // If the connection will not close, the window stays logged on and keeps its tree and captions.
  if (!FDBFacade->Logoff()) return;
  SetLoggedOnState(false);
  // Clear drops the view's factory, dictionary and executor before the dictionary pointer here is
  // cleared.
  FObjectView->Clear();
  FDBDictionary = nullptr;
  setWindowTitle(QStr(kCaption + " -- Not Logged On"));
  pnlConnection->setText("Not Logged On");
  FFormManager->CloseAll();
  UpdateWindowActions();
}

// ------------------------------------------------------------ exports and sessions

void TMainForm::StartExport(const std::string& convertType) {
  // The convert type names the kind of export; the chosen destination type is written into the
  // options after the dialog.
  std::unique_ptr<TConvertTypeOptions> options = TConvertTypeOptions::CreateFromConvertType(convertType);
  // Reset before each showing, because the same dialog object is reused.
  FSelectDestFileTypeDlg->Accepted = false;
  CenterOnWindow(FSelectDestFileTypeDlg.get(), this);
  ExecModal(*FSelectDestFileTypeDlg);
  // Cancelling the destination dialog ends the export before the wizard opens.
  if (!FSelectDestFileTypeDlg->Accepted) return;
  options->DestType = FSelectDestFileTypeDlg->GetDestType();
  // Only the tables-to-files export appends "Set" to the destination type, so a type D becomes
  // DSet.
  if (convertType == "TableSetToSelectFileSet") options->DestType += "Set";
  TDialogArgs args;
  args.Owner = this;
  args.DBObjectFactory = FDBFactory;
  // options lives until the end of this method, so it outlives the ExecuteDialog call that
  // receives its address.
  args.TypeOptions = options.get();
  TFormRegistry::ExecuteDialog(kConvertWizardClass, args);
  raise();
  activateWindow();
}

void TMainForm::actTableToFileExecute() { StartExport("TableToSelectFile"); }
void TMainForm::actTablesToFileExecute() { StartExport("TableSetToSelectFile"); }
void TMainForm::actTablesToFilesExecute() { StartExport("TableSetToSelectFileSet"); }
void TMainForm::actQueryToFileExecute() { StartExport("QueryToSelectFile"); }

bool TMainForm::ChooseSessionFile(const char* extension, const char* filter, std::string& fileName) {
  TFileDialogOptions options;  // dlgOpenForm
  options.DefaultExt = extension;
  options.Filter = filter;
  // Where sessions are saved by name.
  if (DirectoryExists(SessionFolder())) options.InitialDir = SessionFolder();
  // A cancelled file dialog returns false and leaves fileName untouched.
  if (!PromptForOpenFile(options)) return false;
  fileName = options.FileName;
  return true;
}

void TMainForm::actTableToFileSessionExecute() {
  std::string file;
  // Each session action pairs a file extension and filter with the opener for that kind of
  // session.
  if (ChooseSessionFile("uld", "Export Table Session File (*.uld)|*.uld", file)) OpenTableSession(file);
}

void TMainForm::actTablesToFileSessionExecute() {
  std::string file;
  if (ChooseSessionFile("uls", "Export Similar Tables Session File (*.uls)|*.uls", file))
    OpenSimilarTablesSession(file);
}

void TMainForm::actTablesToFilesSessionExecute() {
  std::string file;
  if (ChooseSessionFile("ula", "Export All Tables Session File (*.ula)|*.ula", file)) OpenAllTablesSession(file);
}

void TMainForm::actQueryToFileSessionExecute() {
  std::string file;
  if (ChooseSessionFile("ulq", "Export Qeury Session File (*.ulq)|*.ulq", file)) OpenQuerySession(file);
}

namespace {
// Builds the options directly from the three types, because the destination type comes from the
// session file.
std::unique_ptr<TConvertTypeOptions> SessionTypeOptions(const char* convertType, const char* sourceType,
                                                        std::string destType) {
  auto options = std::make_unique<TConvertTypeOptions>();
  options->ConvertType = convertType;
  options->SourceType = sourceType;
  options->DestType = std::move(destType);
  return options;
}
}  // namespace

void TMainForm::OpenTableSession(const std::string& file) {
  // The destination type is read from the session file itself.
  auto options = SessionTypeOptions("TableToSelectFile", "Table", TConvertTypeOptions::ReadUnloadFileType(file));
  OpenSession(file, *options);
}

void TMainForm::OpenSimilarTablesSession(const std::string& file) {
  auto options = SessionTypeOptions("TableSetToSelectFile", "TableSet", TConvertTypeOptions::ReadUnloadFileType(file));
  OpenSession(file, *options);
}

void TMainForm::OpenQuerySession(const std::string& file) {
  auto options = SessionTypeOptions("QueryToSelectFile", "Query", TConvertTypeOptions::ReadUnloadFileType(file));
  OpenSession(file, *options);
}

void TMainForm::OpenAllTablesSession(const std::string& file) {
  std::string destType = TConvertTypeOptions::ReadUnloadFileType(file);
  // Adds "Set" unless the file's type already contains it, so a type saved either way gives the
  // set form.
  if (destType.find("Set") == std::string::npos) destType += "Set";
  auto options = SessionTypeOptions("TableSetToSelectFileSet", "TableSet", destType);
  OpenSession(file, *options);
}

// The options must outlive this call; each caller keeps its options alive for its whole scope.
void TMainForm::OpenSession(const std::string& sessionFile, TConvertTypeOptions& options) {
  TDialogArgs args;
  args.Owner = this;
  args.DBObjectFactory = FDBFactory;
  args.TypeOptions = &options;
  args.FileName = sessionFile;
  TFormRegistry::ExecuteDialog(kConvertWizardClass, args);
  raise();
  activateWindow();
}

// ------------------------------------------------------------ other handlers

void TMainForm::actQueryExecute() { FFormManager->NewQuery(); }

void TMainForm::actOpenSqlExecute() {
  TFileDialogOptions options;
  options.DefaultExt = "sql";
  options.Filter = "Sql File (*.sql)|*.sql";
  // Only a chosen file is opened; cancelling the dialog does nothing.
  if (PromptForOpenFile(options)) FFormManager->OpenSqlFile(options.FileName);
}

void TMainForm::actViewTableDataExecute() {
  // Tables and views both qualify; FDBDictionary is null before a logon and after a logoff.
  const std::string object = FObjectView->GetSelectedObject();
  if (object.empty() || !FDBDictionary) {
    ShowMessage("Please select a table or view.");
    return;
  }
  // The dictionary builds the select statement from the schema and the object name, and the form
  // manager is given it to run.
  FFormManager->RunSql(FDBDictionary->GetSelectAllSql(FObjectView->GetSchema(), object));
}

void TMainForm::actCreateBatchFileExecute() { GetDBConvertApp()->GetBatchFileCreator()->Execute(); }

void TMainForm::actExitExecute() { close(); }

void TMainForm::DatabaseInformation1Click() {
  TDBInfoDlg dialog(this);
  CenterOnWindow(&dialog, this);
  ExecModal(dialog);
}

void TMainForm::ScheduledTasks1Click() { FFormManager->ShowTaskList(); }
void TMainForm::ShowLog1Click() { FFormManager->ShowLog(); }
void TMainForm::btnTaskListClick() { FDialogFactory->ShowStartTask(); }
void TMainForm::About1Click() { FDialogFactory->ShowAbout(); }
void TMainForm::mniCheckUpdate1Click() { FDialogFactory->CheckUpdate(); }

void TMainForm::Content1Click() { OpenHelpPage("index.html"); }

void TMainForm::OpenExceptionFile1Click() { THyperLink::OpenUrl(GetExceptionLogFile(TKestrix::ProductName)); }

void TMainForm::Home1Click() { THyperLink::OpenUrl(HomePage()); }

// Opens the mail client through a mailto: link built from SupportMail.
void TMainForm::SupportEmail1Click() { THyperLink::OpenUrl("mailto:" + SupportMail()); }
