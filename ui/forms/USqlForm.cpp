#include "ui/forms/USqlForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <cctype>
#include <cstring>
#include <functional>

#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBType.h"
#include "database/UUniSqlExecutor.h"
#include "foundation/ULog.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/USyntaxEdit.h"
#include "platform/db/Uni.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "ui/forms/UDefinedValuesParser.h"
#include "ui/forms/UPanDBGrid.h"
#include "ui/forms/USqlMruList.h"
#include "ui/forms/UTextViewerForm.h"

namespace {

const char* const kSqlFilter = "Sql file (*.sql)|*.sql";
// The widest a result column is left after a query opens.
constexpr int kMaxColumnWidth = 200;
// The window stays alive during a long script: pending messages are taken at
// every thousandth affected row, and at least this often.
constexpr uint64_t kPumpIntervalMs = 100;

// rfind starting at position 0 can only match there, so this is a prefix test.
bool StartsWithText(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// Whether a script holds a statement that creates, drops or renames objects
// the object tree lists.
bool ChangesObjects(const std::string& sql) {
  // Each statement is trimmed and lower-cased. A key word counts only when whitespace follows it:
  // "drop table t" matches, while "dropped" and a bare "drop" do not.
  for (const TSqlStatement& statement : SplitSqlStatements(sql)) {
    const std::string head = LowerCase(Trim(statement.SQL));
    for (const char* word : {"create", "drop", "rename", "alter"})
      if (StartsWithText(head, word) && head.size() > std::strlen(word) &&
          std::isspace(static_cast<unsigned char>(head[std::strlen(word)])))
        return true;
  }
  return false;
}

// Restores the editor's cursor and the window's actions however the run ends.
class TRunGuard {
public:
  // The destructor clears the flag and calls done even when the run throws, so the cursor and the
  // actions always come back.
  TRunGuard(bool& running, std::function<void()> done) : FRunning(running), FDone(std::move(done)) { FRunning = true; }
  ~TRunGuard() {
    FRunning = false;
    FDone();
  }

private:
  // Refers to the form's FRunning, so the guard must not outlive the form.
  bool& FRunning;
  std::function<void()> FDone;
};

}  // namespace

TSqlForm::TSqlForm(QWidget* parent) : QWidget(parent) {
  setObjectName("SqlForm");
  setWindowTitle("Query");
  // The window is deleted once a close is accepted; a close ignored in closeEvent keeps it alive.
  setAttribute(Qt::WA_DeleteOnClose);

  edtSql = new TSyntaxEdit(this);
  edtSql->setObjectName("edtSql");
  edtSql->SetHighlighter(THighlighter::SQL);

  pnlGrid = new QWidget(this);
  pnlGrid->setObjectName("pnlGrid");
  SqlGrid = new TPanDBGrid(pnlGrid);
  SqlGrid->setObjectName("SqlGrid");
  dbnvgr1 = CreateDBNavigator(SqlGrid, pnlGrid);
  dbnvgr1->setObjectName("dbnvgr1");
  auto* gridLayout = new QVBoxLayout(pnlGrid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  gridLayout->setSpacing(0);
  gridLayout->addWidget(dbnvgr1);
  gridLayout->addWidget(SqlGrid, 1);

  pnlInfo = new QWidget(this);
  pnlInfo->setObjectName("pnlInfo");
  memInfo = new QPlainTextEdit(pnlInfo);
  memInfo->setObjectName("memInfo");
  memInfo->setReadOnly(true);
  memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* infoLayout = new QVBoxLayout(pnlInfo);
  infoLayout->setContentsMargins(0, 0, 0, 0);
  infoLayout->addWidget(memInfo);

  FPanels = new QStackedWidget(this);
  FPanels->addWidget(pnlGrid);
  FPanels->addWidget(pnlInfo);
  // The info panel is shown first; a run switches to the grid only when a query opened.
  FPanels->setCurrentWidget(pnlInfo);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("Splitter1");
  splitter->addWidget(edtSql);
  splitter->addWidget(FPanels);
  // Of the extra height, the editor gets 2 parts and the result panels 3.
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);

  SqlStatusBar = new QStatusBar(this);
  SqlStatusBar->setObjectName("SqlStatusBar");
  SqlStatusBar->setSizeGripEnabled(false);
  FStatusPanel = new QLabel(SqlStatusBar);
  FStatusPanel->setObjectName("SqlStatusPanel");
  FStatusPanel->setMinimumWidth(50);
  SqlStatusBar->addWidget(FStatusPanel, 1);

  tbLeft = new QToolBar(this);
  tbLeft->setObjectName("tbLeft");
  tbLeft->setOrientation(Qt::Vertical);
  // BuildActions needs edtSql, SqlGrid and tbLeft already made, and ends in UpdateActions, which
  // reads FRunning and the grid.
  BuildActions();

  auto* right = new QVBoxLayout;
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  right->addWidget(splitter, 1);
  right->addWidget(SqlStatusBar);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tbLeft);
  layout->addLayout(right, 1);

  // The parser works on FScriptLines, which ApplyMacros fills before each run; the "\n" break
  // decides how its lines are joined back.
  FParser = std::make_unique<TDefinedValuesParser>(&FScriptLines);
  FScriptLines.LineBreak = "\n";
  FMruList = new TSqlMruList(this);
  FTextViewer = new TTextViewerForm(this);

  connect(SqlGrid, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { SqlGridCellClick(index.row(), index.column()); });
  resize(800, 600);
}

TSqlForm::~TSqlForm() = default;

void TSqlForm::BuildActions() {
  auto action = [this](const char* name, const char* caption, const char* hint, QStyle::StandardPixmap icon) {
    auto* a = new QAction(style()->standardIcon(icon), caption, this);
    a->setObjectName(name);
    a->setToolTip(hint);
    // Run's F8 and F5 fire only while focus is inside this window, so several query windows do not
    // clash.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    return a;
  };
  tbLoad = action("tbLoad", "Open", "Open Sql File", QStyle::SP_DialogOpenButton);
  tbSave = action("tbSave", "Save", "Save Sql", QStyle::SP_DialogSaveButton);
  actClear = action("actClear", "Clear", "Clear Text", QStyle::SP_DialogResetButton);
  actRunSql = action("actRunSql", "Run", "Execute", QStyle::SP_MediaPlay);
  actRunSql->setShortcuts({QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F5)});
  actRunSql->setToolTip("Execute (F8, F5)");
  actPause = action("actPause", "Stop Execute", "Stop Fetch", QStyle::SP_MediaStop);
  btnWrap = action("btnWrap", "Word Wrap", "Word Wrap", QStyle::SP_ArrowForward);
  btnWrap->setCheckable(true);
  for (QAction* a : {tbLoad, tbSave, actClear, actRunSql, actPause, btnWrap}) tbLeft->addAction(a);
  // The tool bar's buttons answer to the component names of the form.
  const std::pair<QAction*, const char*> buttons[] = {{tbLoad, "tbLoad"}, {tbSave, "tbSave"}, {actClear, "tbClear"},
                                                      {actRunSql, "tbRun"}, {actPause, "tbBreak"}, {btnWrap, "btnWrap"}};
  // widgetForAction answers the tool button that addAction made for the action.
  for (const auto& [a, name] : buttons) tbLeft->widgetForAction(a)->setObjectName(name);

  connect(tbLoad, &QAction::triggered, this, [this] { tbLoadClick(); });
  connect(tbSave, &QAction::triggered, this, [this] { tbSaveClick(); });
  connect(actClear, &QAction::triggered, this, [this] { actClearExecute(); });
  connect(actRunSql, &QAction::triggered, this, [this] { actRunSqlExecute(); });
  connect(actPause, &QAction::triggered, this, [this] { Stop(); });
  connect(btnWrap, &QAction::toggled, this, [this](bool on) { edtSql->SetWordWrap(on); });

  pmEdit = new QMenu(this);
  pmEdit->setObjectName("pmEdit");
  // The editor answers these keys itself; the menu shows them.
  pmEdit->addAction("Cu&t", edtSql, &QsciScintilla::cut)->setShortcut(QKeySequence::Cut);
  pmEdit->addAction("&Copy", edtSql, &QsciScintilla::copy)->setShortcut(QKeySequence::Copy);
  pmEdit->addAction("&Paste", edtSql, &QsciScintilla::paste)->setShortcut(QKeySequence::Paste);
  pmEdit->addAction("&Undo", edtSql, &QsciScintilla::undo)->setShortcut(QKeySequence::Undo);
  pmEdit->addAction("Select &All", edtSql, [this] { edtSql->selectAll(); })->setShortcut(QKeySequence::SelectAll);
  // Widget-only context keeps the menu's copies of the keys from also firing in the editor.
  for (QAction* a : pmEdit->actions()) a->setShortcutContext(Qt::WidgetShortcut);
  edtSql->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(edtSql, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmEdit->popup(edtSql->mapToGlobal(at)); });

  actCopyGrid = new QAction("&Copy", this);
  actCopyGrid->setObjectName("actCopyGrid");
  actCopyGrid->setToolTip("Copy From Grid");
  // The grid copies on this key itself; the menu shows it.
  actCopyGrid->setShortcut(QKeySequence::Copy);
  actCopyGrid->setShortcutContext(Qt::WidgetShortcut);
  actPasteGrid = new QAction("&Paste", this);
  actPasteGrid->setObjectName("actPasteGrid");
  actPasteGrid->setToolTip("Paste To Grid");
  actPasteGrid->setEnabled(false);  // the result grid is read-only
  pmGrid = new QMenu(this);
  pmGrid->setObjectName("pmGrid");
  pmGrid->addAction("&Font", this, [this] { GridFontClick(); });
  pmGrid->addAction(actCopyGrid);
  pmGrid->addAction(actPasteGrid);
  connect(actCopyGrid, &QAction::triggered, this, [this] { actCopyGridExecute(); });
  SqlGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(SqlGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmGrid->popup(SqlGrid->viewport()->mapToGlobal(at)); });
  UpdateActions();
}

void TSqlForm::UpdateActions() {
  // Run, Open and Clear are off during a run; Stop stays on after the run while the grid still has
  // rows to fetch.
  actRunSql->setEnabled(!FRunning);
  actPause->setEnabled(FRunning || Fetching());
  tbLoad->setEnabled(!FRunning);
  actClear->setEnabled(!FRunning);
}

// True while an open query still has unfetched rows.
bool TSqlForm::Fetching() const { return SqlGrid->Active() && !SqlGrid->Model()->AllFetched(); }

// ------------------------------------------------------------ opening

void TSqlForm::SetDBObjectFactory(TDBObjectFactory* factory) { FFactory = factory; }

void TSqlForm::LoadSqlFile(const std::string& fileName) {
  edtSql->LoadFromFile(fileName);
  FFileName = fileName;
  // A freshly loaded file counts as unchanged, so closing does not ask about it.
  edtSql->setModified(false);
}

void TSqlForm::SetSql(const std::string& sql) {
  edtSql->SetText(sql);
  edtSql->setModified(false);  // a statement made by the program, not typed
}

void TSqlForm::Run() { actRunSqlExecute(); }

void TSqlForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  edtSql->setFocus();
}

// True when the window may close: no change, only whitespace, No, or a successful save. Cancel, or
// a cancelled or failed save, keeps it open; without a file name the window title is used.
bool TSqlForm::QuerySaveChanges() {
  if (!edtSql->isModified() || Trim(edtSql->Text()).empty()) return true;
  const std::string name = FFileName.empty() ? Trim(StdStr(windowTitle())) : FFileName;
  switch (MessageDlg("Save changes to \"" + name + "\"?", mtConfirmation, mbYes | mbNo | mbCancel)) {
    case mrYes:
      return SaveSqlFile();
    case mrCancel:
      return false;
    default:
      return true;  // No: the text goes with the window
  }
}

void TSqlForm::closeEvent(QCloseEvent* event) {
  // Changed text is asked about while the user can still see its window.
  if (isVisible() && !QuerySaveChanges()) {
    event->ignore();
    return;
  }
  if (FRunning) {
    // The script stops before its next statement; the window closes then.
    FCloseRequested = true;
    if (FScript) FScript->BreakExec();
    event->ignore();
    return;
  }
  // Any open result query is closed before the window goes.
  SqlGrid->CloseQuery();
  QWidget::closeEvent(event);
}

// ------------------------------------------------------------ running

void TSqlForm::actRunSqlExecute() {
  // A call that arrives during a run does nothing; pumped messages can let one in.
  if (FRunning) return;
  // Thrown before the guard exists, so FRunning is untouched.
  if (!FFactory) throw Exception("The query window is not bound to a database");
  // When the run ends, the guard sets the editor cursor back to the I-beam and updates the
  // actions.
  TRunGuard guard(FRunning, [this] {
    edtSql->viewport()->setCursor(Qt::IBeamCursor);
    UpdateActions();
  });
  // Run, Open and Clear turn off now that FRunning is true.
  UpdateActions();
  FElapsed = 0;
  FTotal = 0;
  FStart = GetTickCount64();
  FStatusPanel->clear();
  SetInfo("Executing...", false);
  SqlGrid->CloseQuery();
  Execute();
  // Removes the "Executing..." line above the run's messages, e.g. "Executing...\nerror" becomes
  // "error". If a script replaced the text with "Executing... 2000 Affected", that line goes
  // instead.
  DeleteFirstInfoLine();
  if (SqlGrid->Active()) {
    ShowGrid();
    SqlGrid->LimitColumnWidths(kMaxColumnWidth);
    ShowRunStatus();
  } else {
    // Milliseconds from GetTickCount64.
    FElapsed = static_cast<double>(GetTickCount64() - FStart);
    ShowInfo();
    // FTotal counts only the affected rows of statements that return no rows.
    AppendInfo(std::to_string(FTotal) + " Affected");
    AppendInfo(Seconds(static_cast<uint64_t>(FElapsed)) + " seconds. ");
  }
  // FRanSql holds the text before macros were applied.
  if (OnObjectsChanged && ChangesObjects(FRanSql)) OnObjectsChanged();
  // Queued so the close runs after this handler and the guard have returned, with FRunning false
  // again.
  if (FCloseRequested) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

std::string TSqlForm::GetSqlText() {
  if (edtSql->hasSelectedText()) {
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    edtSql->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    // getSelection counts lines from 0, while FFirstLine counts from 1. A selection starting at
    // index 4 gives 5, which ScriptError adds to the script's own line numbers.
    FFirstLine = lineFrom + 1;
    return edtSql->SelectedText();
  }
  FFirstLine = 1;
  return edtSql->Text();
}

void TSqlForm::SetRecordCountOption(const std::string& sql) {
  TDBDictionary* dictionary = FFactory->GetDBDictionary();
  // Without a dictionary no record count is taken.
  FCountRecords = dictionary ? dictionary->CanGetRecordCount(sql) : false;
}

void TSqlForm::Execute() {
  std::string sql = GetSqlText();
  FRanSql = sql;
  // Password literals are masked before the text goes to the log.
  TLog::Global()->Debug(TUniSqlExecutor::MaskPasswordLiterals(sql));
  edtSql->viewport()->setCursor(Qt::WaitCursor);
  // Keeps the current text but sets it back to black.
  SetInfo(InfoText(), false);
  ShowInfo();
  sql = ApplyMacros(sql);
  SetRecordCountOption(sql);
  // The lower-case copy only decides how the text runs; the text runs as written.
  const std::string head = LowerCase(Trim(sql));
  const bool query = StartsWithText(head, "select") || StartsWithText(head, "pragma");
  if (query && SplitSqlStatements(sql).size() == 1) ExecuteQuery(sql);
  else ExecuteScript(sql);
}

std::string TSqlForm::ApplyMacros(const std::string& sql) {
  FScriptLines.SetText(sql);
  FParser->ParseDefines();
  FParser->ReplaceDefinedMacros();
  const std::vector<std::string> names = FParser->GetMacroNames();
  // The user is asked for the value of each macro name found.
  for (const std::string& name : names) FParser->ReplaceMacro(name, FParser->AskValue(name));
  if (FParser->Values().Count() == 0 && names.empty()) return sql;  // nothing to replace: the text as it is
  std::string text = FScriptLines.Text();
  // The last character is dropped when the input did not end in "\n", so the joined lines keep the
  // input's ending.
  if (!text.empty() && (sql.empty() || sql.back() != '\n')) text.pop_back();
  return text;
}

void TSqlForm::ExecuteQuery(const std::string& sql) {
  const std::string lower = LowerCase(sql);
  bool count = FCountRecords && !StartsWithText(LowerCase(Trim(sql)), "pragma") && !ContainsStr(lower, " pivot");
  // "Invalid expression" is retried once with the same count setting, and thrown if it fails
  // again. A message starting with "23", or the count(*) type message, retries without the count.
  // Any other error goes red into the info panel and no grid opens.
  for (int attempt = 0;; ++attempt) {
    try {
      SqlGrid->OpenQuery(FFactory->GetConnection(), sql, count);
      // The count actually used is kept, so the status shows a record count only when one was
      // taken.
      FCountRecords = count;
      return;
    } catch (const EDatabaseError& e) {
      const std::string message = Trim(e.what());
      if (message == "Invalid expression" && attempt == 0) continue;  // once more; a second failure is the caller's
      if (count && (StartsWithText(message, "23") ||
                    StartsWithText(message, "Cannot access field 'count(*)' as type Integer"))) {
        count = false;  // without the record count
        continue;
      }
      if (message == "Invalid expression") throw;
      AppendInfo(message);
      FInfoRed = true;
      memInfo->setStyleSheet("color: red;");
      ShowInfo();
      return;
    }
  }
}

void TSqlForm::ExecuteScript(const std::string& sql) {
  // The script runs on a clone of the factory's connection; the clone goes to the grid if rows are
  // left open, and is freed here otherwise.
  std::unique_ptr<TUniConnection> connection = FFactory->GetConnection()->Clone();
  auto query = std::make_unique<TUniQuery>(connection.get());
  query->UniDirectional = true;
  query->TrimFixedChar = false;
  query->QueryRecCount = FCountRecords;
  TUniScript script(connection.get());
  script.DataSet = query.get();
  script.SQL = sql;
  script.AfterExecute = [this](TUniScript& s, const std::string&, int64_t rows, bool hasRows) {
    ScriptAfterExecute(s, rows, hasRows);
  };
  // The connection is captured by reference; OnError only runs inside script.Execute, before the
  // connection is moved away.
  script.OnError = [this, &connection](TUniScript& s, const EDatabaseError& error, const std::string&,
                                       TErrorAction& action) {
    ScriptError(s, error.Message());
    // The rest of the script is aborted and the clone reopened.
    action = eaAbort;
    ReopenConnection(*connection);
  };
  try {
    // If the clone cannot open, the failure is reported as a script error and nothing runs;
    // FScript stays null.
    connection->Open();
  } catch (const EDatabaseError& e) {
    ScriptError(script, e.Message());
    return;
  }
  // Lets Stop and closeEvent break the running script. It is reset on both paths so that it never
  // points at this local script after it is gone.
  FScript = &script;
  FLastPump = GetTickCount64();
  try {
    script.Execute();
  } catch (...) {
    FScript = nullptr;
    throw;
  }
  FScript = nullptr;
  if (script.Terminated()) AppendInfo("Execution stopped.");
  // The grid takes the query and its connection only when the last statement left rows open.
  if (query->Active()) SqlGrid->AttachQuery(std::move(connection), std::move(query));
}

void TSqlForm::ScriptAfterExecute(TUniScript&, int64_t rowsAffected, bool hasRows) {
  if (!hasRows && rowsAffected > 0) {
    const int64_t before = FTotal;
    FTotal += rowsAffected;
    // Shows progress and takes messages each time the total crosses a thousand, e.g. 950 + 100 =
    // 1050. Otherwise messages are taken once at least kPumpIntervalMs has passed since the last
    // time.
    if (FTotal / 1000 != before / 1000) {
      SetInfo("Executing... " + std::to_string(FTotal) + " Affected", FInfoRed);
      ProcessPendingMessages();
      return;
    }
  }
  if (GetTickCount64() - FLastPump >= kPumpIntervalMs) ProcessPendingMessages();
}

void TSqlForm::ProcessPendingMessages() {
  FLastPump = GetTickCount64();
  QApplication::processEvents();
}

void TSqlForm::ScriptError(TUniScript& script, const std::string& message) {
  // Maps the script's 1-based line to an editor line: CurrentLine 3 with FFirstLine 5 gives 7, and
  // the cursor moves to index 6. Zero means no known line.
  const int line = script.CurrentLine() > 0 ? FFirstLine + script.CurrentLine() - 1 : 0;
  AppendInfo(message);
  if (line > 0) {
    AppendInfo("Line: " + std::to_string(line));
    edtSql->setCursorPosition(line - 1, 0);
    edtSql->ensureLineVisible(line - 1);
  }
  if (script.CurrentStatement() > 0) AppendInfo(FailedStatementText(script.CurrentStatement(), script.StatementCount()));
  // A blank line separates one error's report from the next.
  AppendInfo("");
  FInfoRed = true;
  memInfo->setStyleSheet("color: red;");
}

void TSqlForm::Stop() {
  // During a run, only the script is broken; the run's end updates the actions.
  if (FRunning) {
    if (FScript) FScript->BreakExec();
    return;
  }
  if (Fetching()) {
    // Outside a run, Stop ends fetching and the status shows the rows fetched so far.
    SqlGrid->Model()->StopFetch();
    ShowRunStatus();
  }
  UpdateActions();
}

// ------------------------------------------------------------ panels and texts

void TSqlForm::ShowGrid() { FPanels->setCurrentWidget(pnlGrid); }
void TSqlForm::ShowInfo() { FPanels->setCurrentWidget(pnlInfo); }
bool TSqlForm::GridShown() const { return FPanels->currentWidget() == pnlGrid; }

std::string TSqlForm::InfoText() const { return StdStr(memInfo->toPlainText()); }
std::string TSqlForm::StatusText() const { return StdStr(FStatusPanel->text()); }

void TSqlForm::SetInfo(const std::string& text, bool red) {
  memInfo->setPlainText(QStr(text));
  FInfoRed = red;
  memInfo->setStyleSheet(red ? "color: red;" : "color: black;");
}

void TSqlForm::AppendInfo(const std::string& line) {
  const std::string text = InfoText();
  // A line is joined with "\n", with no leading break when the text was empty.
  memInfo->setPlainText(QStr(text.empty() ? line : text + "\n" + line));
  memInfo->moveCursor(QTextCursor::End);
}

void TSqlForm::DeleteFirstInfoLine() {
  const std::string text = InfoText();
  const size_t end = text.find('\n');
  // Text with no line break becomes empty.
  memInfo->setPlainText(QStr(end == std::string::npos ? std::string() : text.substr(end + 1)));
}

std::string TSqlForm::Seconds(uint64_t milliseconds) const {
  // 1500 ms gives FloatToStr(1.5).
  return FloatToStr(static_cast<double>(milliseconds) / 1000.0);
}

void TSqlForm::ShowRunStatus() {
  std::string text;
  // The record count is shown only when it was taken and the grid reports one of 0 or more.
  if (FCountRecords && SqlGrid->RecordCount() >= 0) text = std::to_string(SqlGrid->RecordCount()) + " record(s)  ";
  text += Seconds(GetTickCount64() - FStart) + " second(s)";
  FStatusPanel->setText(QStr(text));
}

// ------------------------------------------------------------ editor, files, grid

void TSqlForm::actClearExecute() { edtSql->clear(); }

void TSqlForm::tbLoadClick() {
  TFileDialogOptions options;
  options.Filter = kSqlFilter;
  options.DefaultExt = "sql";
  if (!PromptForOpenFile(options)) return;
  try {
    LoadSqlFile(options.FileName);
  } catch (const Exception& e) {
    MessageDlg(e.what(), mtError, mbOK);
    return;
  }
  FMruList->AddFile(options.FileName);
}

void TSqlForm::tbSaveClick() {
  // Empty text is not saved.
  if (edtSql->text().isEmpty()) return;
  SaveSqlFile();
}

bool TSqlForm::SaveSqlFile() {
  TFileDialogOptions options;
  options.Filter = kSqlFilter;
  options.DefaultExt = "sql";
  // The dialog starts from the current file name; FFileName changes only after the write succeeds.
  options.FileName = FFileName;
  if (!PromptForSaveFile(options)) return false;
  try {
    WriteFileAtomic(options.FileName, edtSql->Text());
  } catch (const Exception& e) {
    MessageDlg(e.what(), mtError, mbOK);
    return false;
  }
  FFileName = options.FileName;
  edtSql->setModified(false);
  FMruList->AddFile(options.FileName);
  ShowMessage("Sql File \"" + options.FileName + "\" Saved");
  return true;
}

void TSqlForm::actCopyGridExecute() { SqlGrid->CopyToClipboard(); }

void TSqlForm::GridFontClick() {
  QFontDialog dialog(SqlGrid->font(), this);
  dialog.setObjectName("GridFontDialog");
  if (ExecModal(dialog) == QDialog::Accepted) SqlGrid->setFont(dialog.selectedFont());
}

void TSqlForm::SqlGridCellClick(int row, int col) {
  TQueryResultModel* model = SqlGrid->Model();
  // Clicks outside the fields or the rows fetched so far are ignored.
  if (col < 0 || col >= model->FieldCount() || row < 0 || row >= model->FetchedCount()) return;
  // Only memo and variable-byte cells open in the text viewer.
  switch (model->FieldType(col)) {
    case ftMemo:
    case ftWideMemo:
    case ftVarBytes:  // shown as hexadecimal digits, two a byte
      FTextViewer->ShowText(model->CellText(row, col));
      break;
    default:
      break;
  }
}

// Example: 2 of 5 gives "the 3 statements after it were not run", 4 of 5 gives the singular, and 5
// of 5 ends with a full stop.
std::string FailedStatementText(int statement, int count) {
  std::string text = "Statement " + std::to_string(statement) + " of " + std::to_string(count) + " failed";
  const int rest = count - statement;
  if (rest == 1) return text + ": the statement after it was not run.";
  if (rest > 1) return text + ": the " + std::to_string(rest) + " statements after it were not run.";
  return text + ".";
}
