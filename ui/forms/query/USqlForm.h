#pragma once
// The query window ("Query"), a tab of the main window: the user types or
// loads SQL, runs it (F8 or F5: the selection when there is one, else the
// whole text) and looks at the outcome.
//
// A text that starts with SELECT or PRAGMA and holds one statement opens as a
// query whose rows stream into the grid (first rows at once, more as
// the grid scrolls); the status bar reads "<n> record(s)  <s> second(s)": the
// rows fetched, "> <n>" while more are coming, and the seconds the statement
// and the fetching of those rows took (not the waits for the grid to ask for
// more). Anything else runs as a script: the statements one after another,
// split as the command line's sql= run splits them. Every statement is sent
// once, exactly as written (no count query beside it). The message panel then
// counts the affected rows as they grow ("Executing... 2000 Affected",
// updated at every thousand) and ends with "<n> Affected" and "<s> seconds. "
// (a query that was stopped or failed has no "Affected" line);
// when the last statement returns rows they fill the grid instead. A failing
// statement stops the script; its message, its line in the editor and which
// statement it was with how many were not run ("Statement 3 of 5 failed: the
// 2 statements after it were not run.") are shown in red and the editor's
// cursor goes to that line. The warnings each statement left are listed after
// its outcome (a grid's statement's in the status bar, once its rows are all
// read), read as `mariadb --show-warnings` reads them. A run whose statements
// create, drop, rename or alter objects fires OnObjectsChanged. Seconds are written with "." whatever
// the locale.
//
// The statements and the fetching run on a worker thread (TQueryWorker): Run
// returns at once and the window, and the program's menus, keep answering
// while the server works. Stop ("Stop Execute") ends the statement running on
// the server within a moment (KILL QUERY over a second connection) and runs
// no further one ("Execution stopped."), or ends the fetching of rows, which
// keeps the rows fetched so far.
//
// Text the user changed (not the statement View Data puts there, not a file
// as loaded) is asked about when the visible window closes: "Save changes to
// "<file or caption>"?" Yes saves it (the save dialog, starting at its file),
// No lets it go, Cancel keeps the window open. Open Sql File asks the same
// before another file replaces the text (Cancel: no file is opened). A
// window closed while its statements run stops them and closes once they
// have ended, without asking again (ClosePending meanwhile), so the main
// window's Logoff and Exit go on then.
//
// The grid takes edits where the result allows (see TPanDBGrid, Editing): a
// cell typed over, or "Paste" ("Paste To Grid", Ctrl+V: the clipboard's
// plain text into the selected cell; none selected: nothing), and the
// navigator's Edit, Post and Cancel. Why a cell cannot be edited, a posted
// row written (and what the server holds otherwise than typed), why a posted
// row was not written (also in a message box) and what became of keys typed
// while the rows were read show in the status bar's second panel
// (EditMessage). An edited row not posted is asked about before a run or the
// window's close would drop it (so also before the main window's Logoff and
// Exit): Yes posts it, and the run or close follows once it is written (not
// when it fails: the window says why and stays); No discards it; Cancel goes
// back to it. A run or close also waits for rows being posted.
//
// Before running, DEFINE lines and "&&name" macros are applied (see
// TDefinedValuesParser); a macro left undefined is asked for ("Set Value"),
// and Cancel there runs nothing of the text and says so.
// The statements run on the window's session (TQuerySession), opened by the
// first run from the logon's settings (a tunnel's port included) and kept
// from run to run; the window's own look at a result's table runs on a
// connection beside it, never between the user's statements. A post that
// finds the transaction rolled back by the server, or the session ended, says
// so, and the grid shows its rows as the server holds them. The text that
// runs is logged at debug level with password literals masked.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Utf.h"
#include "ui/forms/main/UDBConvertFormManager.h"
#include "ui/forms/main/UMDIPager.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QStatusBar;
class QToolBar;
class QToolButton;
class TDBObjectFactory;
class TDefinedValuesParser;
struct TRunReport;
struct TQuerySession;
class TPanDBGrid;
class TSqlMruList;
class TSyntaxEdit;
class TQueryWorker;
class TTextViewerForm;

// "Statement 3 of 5 failed: the 2 statements after it were not run."
std::string FailedStatementText(int statement, int count);

class TSqlForm : public QWidget, public IQueryWindow, public IClosingChild {
  Q_OBJECT
public:
  explicit TSqlForm(QWidget* parent = nullptr);
  ~TSqlForm() override;

  // The database the window runs on (not owned).
  void SetDBObjectFactory(TDBObjectFactory* factory) override;
  // The file's text into the editor, exactly as the file holds it; a save
  // writes it back in the file's encoding (UTF-8, with its mark where the
  // file had one, UTF-16 or Windows-1252), so unchanged text keeps its bytes.
  // A file that can not be read, or that the editor cannot show whole (a NUL
  // byte, bytes that are no text), raises EFOpenError saying why and leaves
  // the editor as it was. A file whose bytes are no UTF-8 opens read as
  // Windows-1252 only when the user answers Yes to the question that says so
  // (the byte and its line, and how its UTF-8 characters would show);
  // No raises EAbort and leaves the editor as it was.
  void LoadSqlFile(const std::string& fileName) override;
  void SetSql(const std::string& sql) override;
  // The "Run" action: starts the statements and returns.
  void Run() override;
  // The "Stop Execute" action.
  void Stop();
  // Changed text ("Save changes to ...?" Yes, No, Cancel): true when the
  // window may close (saved, or the user lets the text go).
  bool QuerySaveChanges();
  // The file the text was loaded from or saved to; empty for a new text.
  const std::string& FileName() const { return FFileName; }
  // Fired after a run whose statements create, drop, rename or alter objects.
  std::function<void()> OnObjectsChanged;
  void SetOnObjectsChanged(std::function<void()> event) override { OnObjectsChanged = std::move(event); }
  // True while statements run (until their outcome is shown).
  bool Running() const { return FRunning; }
  // The window was closed while its statements ran: it closes when they have stopped.
  bool ClosePending() const override { return FCloseRequested && (FRunning || FAfterPosts == TAfterPosts::Close); }
  // True while the grid holds rows not fetched yet.
  bool Fetching() const;

  // What the window shows, for the people and tests that look.
  std::string InfoText() const;
  bool InfoIsRed() const { return FInfoRed; }
  std::string StatusText() const;
  std::string EditMessage() const;
  bool GridShown() const;
  int64_t AffectedTotal() const { return FTotal; }
  TSyntaxEdit* Editor() const { return edtSql; }
  TPanDBGrid* Grid() const { return SqlGrid; }
  TSqlMruList* MruList() const { return FMruList; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void BuildActions();
  void UpdateActions();
  void actRunSqlExecute();
  void actClearExecute();
  void tbLoadClick();
  void tbSaveClick();
  // The save dialog (starting at the window's file), then the file; false
  // when the user cancelled or the file could not be written.
  bool SaveSqlFile();
  void actCopyGridExecute();
  void GridFontClick();
  void SqlGridCellClick(int row, int col);

  // The text to run: the selection, else everything; remembers the editor
  // line the text starts on.
  std::string GetSqlText();
  // Hands the text to a worker, as one query or as a script.
  void Execute(const std::string& sql);
  // The text with its macros replaced; a macro whose prompt was cancelled
  // ends the asking and is named in cancelled (the text is then not to run).
  std::string ApplyMacros(const std::string& sql, std::string& cancelled);
  void RunFinished(const TRunReport& report);
  // What the info panel says of the statement a stop cut, or came after.
  std::vector<std::string> StoppedStatementText(const TRunReport& report) const;
  // The result sets that are not shown.
  static std::string ResultSetsNote(int sets, bool gridShown);
  // "3 warnings:", then each warning read, then "(n more not shown)".
  static std::vector<std::string> WarningLines(int64_t count, const std::vector<std::string>& warnings);
  void QueryError(const std::string& message);
  // scriptLine: the line within the text that ran (from 1), 0 when unknown.
  void ScriptError(const std::string& message, int scriptLine, int statement, int count);

  void ShowGrid();
  void ShowInfo();
  void SetInfo(const std::string& text, bool red);
  void AppendInfo(const std::string& line);
  void DeleteFirstInfoLine();
  void ShowRunStatus();
  void ShowEditMessage(const std::string& text, bool red);

  // What waits for the grid's posts to end.
  enum class TAfterPosts { None, Run, Close };
  enum class TEditAnswer { None, Post, Discard, Cancel };
  // An open cell editor's text goes into the grid's row; an edited row not
  // posted is asked about (None: there is none).
  TEditAnswer AskAboutEdit();
  // Posts or discards as answered; true when no post is still to end, else
  // then follows once the posts are written (FAfterPosts).
  bool SettleEdit(TEditAnswer answer, TAfterPosts then);
  void PostsEnded(bool failed);
  std::string Seconds(uint64_t milliseconds) const;

  QToolBar* tbLeft;
  QAction* tbLoad;
  QAction* tbSave;
  QAction* actClear;
  QAction* actRunSql;
  QAction* actPause;
  QAction* btnWrap;
  QAction* actCopyGrid;
  QAction* actPasteGrid;
  TSyntaxEdit* edtSql;
  QMenu* pmEdit;
  QStackedWidget* FPanels;
  QWidget* pnlGrid;
  QToolBar* dbnvgr1;
  TPanDBGrid* SqlGrid;
  QMenu* pmGrid;
  QWidget* pnlInfo;
  QPlainTextEdit* memInfo;
  QStatusBar* SqlStatusBar;
  QLabel* FStatusPanel;
  QLabel* FEditPanel;

  TDBObjectFactory* FFactory = nullptr;
  std::string FFileName;
  // The encoding the file was read in, which a save writes again.
  TTextEncodingKind FFileEncoding = TTextEncodingKind::Utf8;
  std::string FRanSql;      // the text of the last run
  std::string FScriptText;  // the SQL the macros work on
  // The window's session with the server, kept from run to run.
  std::shared_ptr<TQuerySession> FSession;
  // The run in progress commits or rolls back the session's transaction before the window closes.
  bool FEndingTransaction = false;
  // Closing: a transaction open on the session is committed or rolled back
  // first (on the worker), or the close is abandoned; false while that runs.
  bool SettleTransaction();
  // The file the editor's text was read from or saved to (a link's own
  // file), and its bytes then.
  std::string FDiskFile;
  std::string FDiskBytes;
  static std::string DiskFileOf(const std::string& fileName);
  std::unique_ptr<TDefinedValuesParser> FParser;
  TSqlMruList* FMruList;
  TTextViewerForm* FTextViewer;
  QPointer<TQueryWorker> FWorker;  // the worker of the statements running now (the grid owns it)
  bool FRunning = false;
  bool FRanQuery = false;  // the run is one query (its outcome is rows, never affected rows)
  bool FCloseRequested = false;
  TAfterPosts FAfterPosts = TAfterPosts::None;
  bool FPostFailed = false;  // a post that FAfterPosts waits for failed
  bool FInfoRed = false;
  int FFirstLine = 1;   // editor line (from 1) of the text that runs
  int64_t FTotal = 0;   // rows affected by the current run
  uint64_t FStart = 0;  // tick count at the start of the run
  double FElapsed = 0;  // milliseconds the statements of the last run took
};
