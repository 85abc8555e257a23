#pragma once
// The program's main window ("MainForm"): the child windows as tabs over an
// MDI area, the tree of database objects on the left, the toolbar and the
// menus. From here the user logs on and off, starts the four export kinds,
// reopens saved sessions, opens query windows and SQL files, creates batch
// files, and reaches scheduling, the log, help and the update check.
//
// Two states: logged off (at creation) and logged on. On the first show the
// logon dialog opens; after a successful logon the start-task dialog follows
// (once, as the "NotShowLaunch" setting allows). Actions that open windows of
// other forms libraries (wizards, query windows, task list, log viewer, batch
// dialog) are enabled only while those windows are registered (see
// foundation/forms/UFormRegistry.h).
//
// Keys: the menus have accelerators (Alt+F ...), F10 opens the File menu,
// F1 the help, Ctrl+Q exits, Ctrl+F4 closes the query window shown. The
// status bar shows the hints and, at its right, the connection. Logoff and
// Exit close the query windows first, which ask about changed text; Cancel
// keeps the logon and the program. A query window whose statement runs stops
// it first: the Logoff or Exit is carried out once the statement has ended
// and the window is gone (the window thread waits for nothing meanwhile). The
// window's own connection (the tree's, the dictionary's), once the server
// ended it, is opened anew when it is next needed; the failure that found it
// is said in a message (see TKxApplication). The window opens on most of the screen,
// later where and as large as it was left. A dialog that is open when the
// window first shows (the update notice) is answered before the logon.
#include <QMainWindow>

#include <future>
#include <memory>
#include <string>
#include <thread>

class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QStatusBar;
class QTabBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class TConvertTypeOptions;
class TDBConvertFormManager;
class TDBDictionary;
class TDBFacade;
class TDBObjectFactory;
class TDBObjectView;
class TDialogFactory;
class TSelectDestFileTypeDlg;
class TWorkspace;

class TMainForm : public QMainWindow {
  Q_OBJECT
public:
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Makes the program's main window (installed with SetMainFormCreator).
  static std::unique_ptr<QWidget> Create();
  // What putting the user's schedule right said once the window was first
  // shown (see PutScheduleRightAtStart); not valid before.
  const std::shared_future<std::string>& ScheduleCheck() const { return FScheduleCheck; }

  // --- actions and their handlers ---
  QAction* actLogon;
  QAction* actLogoff;
  QAction* actTableToFile;
  QAction* actTablesToFile;
  QAction* actTablesToFiles;
  QAction* actQueryToFile;
  QAction* actTableToFileSession;
  QAction* actTablesToFileSession;
  QAction* actTablesToFilesSession;
  QAction* actQueryToFileSession;
  QAction* actQuery;
  QAction* actOpenSql;
  QAction* actCreateBatchFile;
  QAction* actExit;
  QAction* actViewTableData;
  QAction* actWindowArrange;
  QAction* actWindowCascade;
  QAction* actWindowClose;
  QAction* actWindowMinimizeAll;
  QAction* actWindowTileHorizontal;
  QAction* actWindowTileVertical;

  void actLogonExecute();
  void actLogoffExecute();
  void actTableToFileExecute();
  void actTablesToFileExecute();
  void actTablesToFilesExecute();
  void actQueryToFileExecute();
  void actTableToFileSessionExecute();
  void actTablesToFileSessionExecute();
  void actTablesToFilesSessionExecute();
  void actQueryToFileSessionExecute();
  void actQueryExecute();
  void actOpenSqlExecute();
  void actCreateBatchFileExecute();
  void actExitExecute();
  void actViewTableDataExecute();
  void DatabaseInformation1Click();
  void ScheduledTasks1Click();
  void ShowLog1Click();
  void btnTaskListClick();
  void About1Click();
  void mniCheckUpdate1Click();
  void Content1Click();
  void OpenExceptionFile1Click();
  void Home1Click();
  void SupportEmail1Click();

  // Starts the export of a conversion type ("TableToSelectFile", ...): asks
  // for the format, then runs the wizard.
  void StartExport(const std::string& convertType);
  // Open a saved session of that kind in its wizard.
  void OpenTableSession(const std::string& sessionFile);
  void OpenSimilarTablesSession(const std::string& sessionFile);
  void OpenQuerySession(const std::string& sessionFile);
  void OpenAllTablesSession(const std::string& sessionFile);
  void OpenSession(const std::string& sessionFile, TConvertTypeOptions& options);

  // --- controls ---
  QMenuBar* MainMenu;
  QMenu* File1;
  QMenu* OpenSession1;
  QMenu* Database1;
  QMenu* Tools1;
  QMenu* Window1;
  QMenu* Help1;
  QAction* DatabaseInformation1;
  QAction* ScheduledTasks1;
  QAction* Content1;
  QAction* ShowLog1;
  QAction* OpenExceptionFile1;
  QAction* Home1;
  QAction* SupportEmail1;
  QAction* mniCheckUpdate1;
  QAction* About1;
  QToolBar* tlbMain;
  QToolButton* btnLogon;
  QToolButton* btnLogoff;
  QToolButton* btnExport;
  QToolButton* btnSessions;
  QToolButton* btnQuery;
  QToolButton* btnTaskList;
  QMenu* pmExport;
  QMenu* pmSession;
  QMenu* pmSql;
  QMenu* pmTree;
  QWidget* pnlBg;
  QLabel* lblSchema;
  QComboBox* cbbSchema;
  QTreeWidget* tvDB;
  QTabBar* pgcChild;
  QMdiArea* mdiChild;
  // The hints of the item under the mouse; at its right the connection.
  QStatusBar* StatusBar1;
  QLabel* pnlConnection;

  TDialogFactory* GetDialogFactory() const { return FDialogFactory.get(); }
  TDBFacade* GetDBFacade() const { return FDBFacade.get(); }
  TDBConvertFormManager* GetFormManager() const { return FFormManager.get(); }
  TWorkspace* GetWorkspace() const { return FWorkspace.get(); }
  TDBObjectView* GetObjectView() const { return FObjectView.get(); }
  TSelectDestFileTypeDlg* GetSelectDestFileTypeDlg() const { return FSelectDestFileTypeDlg.get(); }
  // The data dictionary of the connection (null while logged off).
  TDBDictionary* GetDBDictionary() const { return FDBDictionary; }
  bool IsLoggedOn() const;

  // The maker's pages, opened with the desktop.
  static std::string HomePage();
  static std::string SupportMail();

protected:
  void showEvent(QShowEvent* event) override;
  // Closes the query windows (asking about changed text) and keeps the
  // window's place and size for the next run.
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void FormShow();
  void FormDestroy();
  // The place and size of the last run (registry "Software\\Quorvell\\Kestrix\\MainForm"),
  // else most of the screen.
  void RestorePlacement();
  void SavePlacement();
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateClientArea();
  void CreateStatusBar();
  // The enabled sets of the two states; windows of other libraries only when registered.
  void SetLoggedOnState(bool loggedOn);
  void UpdateWindowActions();
  bool ChooseSessionFile(const char* extension, const char* filter, std::string& fileName);
  // What waits for the query windows that are still stopping their statements.
  enum class TAfterClose { None, Logoff, Exit };
  // Closes the child windows for a Logoff or an Exit: true when all are gone.
  // When some are still stopping their statements, the command is kept and
  // carried out once they have closed; when the user cancelled, it is dropped.
  bool CloseChildrenFor(TAfterClose command);
  void ChildrenClosed();

  std::unique_ptr<TDialogFactory> FDialogFactory;
  std::unique_ptr<TDBFacade> FDBFacade;
  TDBObjectFactory* FDBFactory = nullptr;
  std::unique_ptr<TDBConvertFormManager> FFormManager;
  std::unique_ptr<TWorkspace> FWorkspace;
  std::unique_ptr<TDBObjectView> FObjectView;
  std::unique_ptr<TSelectDestFileTypeDlg> FSelectDestFileTypeDlg;
  TDBDictionary* FDBDictionary = nullptr;
  bool FShown = false;
  std::shared_future<std::string> FScheduleCheck;
  std::thread FScheduleThread;
  // A logon is asking or connecting: its dialog runs events of its own
  // meanwhile, so a second one is not started from them.
  bool FLoggingOn = false;
  TAfterClose FAfterClose = TAfterClose::None;
};
