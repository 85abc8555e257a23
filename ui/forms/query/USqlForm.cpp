/*
 * The query window: an SQL editor above a stack that shows either the result grid or an info text,
 * with a vertical tool bar and a status bar for run figures and edit messages. A run goes from
 * actRunSqlExecute through GetSqlText and ApplyMacros to Execute, which hands a TQueryWorker on
 * the window's single session to the grid's model. The worker's callbacks lead to QueryError,
 * ScriptError and RunFinished. Closing passes through unposted edits, unsaved text, running
 * statements and an open transaction, and each of these can hold the close and issue it again,
 * queued. Loading remembers the file's bytes so that a save can notice changes made by another
 * program.
 */
#include "ui/forms/query/USqlForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <utility>

#include "database/UDBObjectFactory.h"
#include "database/UDBType.h"
#include "database/UUniSqlExecutor.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/UStringUtil.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/USyntaxEdit.h"
#include "platform/db/Uni.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "ui/forms/dialogs/UTextViewerForm.h"
#include "ui/forms/main/UPanDBGrid.h"
#include "ui/forms/main/UQueryWorker.h"
#include "ui/forms/query/UDefinedValuesParser.h"
#include "ui/forms/query/USqlMruList.h"

namespace {

const char* const kSqlFilter = "Sql file (*.sql)|*.sql";
// Width limit passed to LimitColumnWidths when a run's rows are first shown in the grid.
constexpr int kMaxColumnWidth = 200;

// True only when text begins with head. An empty head matches any text.
bool StartsWithText(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// Whether a script holds a statement that creates, drops or renames objects
// the object tree lists.
bool ChangesObjects(const std::string& sql) {
  for (const TSqlStatement& statement : SplitSqlStatements(sql)) {
    const std::string head = LowerCase(Trim(statement.SQL));
    // The keyword must be followed by whitespace. "ALTER TABLE t", trimmed and lowered to "alter
    // table t", counts. A bare "drop" or a word such as "created" does not.
    for (const char* word : {"create", "drop", "rename", "alter"})
      if (StartsWithText(head, word) && head.size() > std::strlen(word) &&
          std::isspace(static_cast<unsigned char>(head[std::strlen(word)])))
        return true;
  }
  return false;
}

// The word-wrap button's picture: a line of text, and the next one turning
// back under it (the style has no picture of its own for it).
QIcon WordWrapIcon(const QColor& color) {
  // Drawn once in a 24-unit square and scaled to 16, 24 and 32 pixels. At 16 the scale is 2/3, so
  // the top line runs from about (2, 3.3) to (14, 3.3).
  QIcon icon;
  for (int size : {16, 24, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(3, 5), QPointF(21, 5));
    QPainterPath turn;
    turn.moveTo(3, 11);
    turn.lineTo(16, 11);
    turn.cubicTo(22, 11, 22, 18, 16, 18);
    turn.lineTo(10, 18);
    p.drawPath(turn);
    // These two short strokes form the arrowhead at the end of the line that turns back.
    p.drawLine(QPointF(10, 18), QPointF(13, 15));
    p.drawLine(QPointF(10, 18), QPointF(13, 21));
    p.drawLine(QPointF(3, 18), QPointF(6, 18));
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

TSqlForm::TSqlForm(QWidget* parent) : QWidget(parent) {
  setObjectName("SqlForm");
  setWindowTitle("Query");
  // The window is deleted once a close is accepted. This is why closeEvent ignores the event
  // whenever something must end first.
  setAttribute(Qt::WA_DeleteOnClose);

  edtSql = new TSyntaxEdit(this);
  edtSql->setObjectName("edtSql");
  edtSql->SetHighlighter(THighlighter::SQL);

  pnlGrid = new QWidget(this);
  pnlGrid->setObjectName("pnlGrid");
  SqlGrid = new TPanDBGrid(pnlGrid);
  SqlGrid->setObjectName("SqlGrid");
  // Result rows can be edited in the grid. Posts report back through the model's signals connected
  // below.
  SqlGrid->SetEditing(true);
  dbnvgr1 = CreateDBNavigator(SqlGrid, pnlGrid, true);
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
  // The info panel shows first. RunFinished switches to the grid when a run returns rows.
  FPanels->setCurrentWidget(pnlInfo);

  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName("Splitter1");
  splitter->addWidget(edtSql);
  splitter->addWidget(FPanels);
  // Extra height goes two parts to the editor and three parts to the panels.
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);

  SqlStatusBar = new QStatusBar(this);
  SqlStatusBar->setObjectName("SqlStatusBar");
  SqlStatusBar->setSizeGripEnabled(false);
  FStatusPanel = new QLabel(SqlStatusBar);
  FStatusPanel->setObjectName("SqlStatusPanel");
  FStatusPanel->setMinimumWidth(50);
  SqlStatusBar->addWidget(FStatusPanel, 1);
  FEditPanel = new QLabel(SqlStatusBar);
  FEditPanel->setObjectName("SqlEditPanel");
  // A long message never squeezes the run's panel: it is cut, and whole in its tip.
  FEditPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  SqlStatusBar->addWidget(FEditPanel, 3);

  tbLeft = new QToolBar(this);
  tbLeft->setObjectName("tbLeft");
  tbLeft->setOrientation(Qt::Vertical);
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

  // The parser edits FScriptText in place, so ApplyMacros copies the run's text there first.
  FParser = std::make_unique<TDefinedValuesParser>(&FScriptText);
  FMruList = new TSqlMruList(this);
  FTextViewer = new TTextViewerForm(this);

  connect(SqlGrid, &QAbstractItemView::clicked, this,
          [this](const QModelIndex& index) { SqlGridCellClick(index.row(), index.column()); });
  // Rows fetched in the background: the count in the status bar follows them.
  for (auto signal : {&TQueryResultModel::RowsArrived, &TQueryResultModel::FetchEnded})
    connect(SqlGrid->Model(), signal, this, [this] {
      // While a run is going, RunFinished writes the status, so rows arriving during the run do
      // not overwrite it.
      if (!FRunning && GridShown()) ShowRunStatus();
      UpdateActions();
    });
  connect(SqlGrid->Model(), &TQueryResultModel::FetchFailed, this,
          [this](const QString& message) { ShowEditMessage("Reading the rows failed: " + StdStr(message), true); });
  connect(SqlGrid, &TPanDBGrid::EditRefused, this, [this](const QString& why) { ShowEditMessage(StdStr(why), false); });
  connect(SqlGrid, &TPanDBGrid::EditNotice, this,
          [this](const QString& text) { ShowEditMessage(StdStr(text), false); });
  connect(SqlGrid->Model(), &TQueryResultModel::EditStateChanged, this, [this] {
    // A new edit starting clears the message left by the previous one.
    if (SqlGrid->Model()->EditedRow() >= 0) ShowEditMessage("", false);
  });
  // The rows read again after the server rolled back the transaction a post went into.
  connect(SqlGrid->Model(), &TQueryResultModel::RowsReread, this, [this](int gone, const QString& error) {
    // The message builds on what the panel already says. With no error and no vanished rows, the
    // panel stays as it is.
    std::string text = EditMessage();
    const auto add = [&](const std::string& line) { text = JoinSentences(text, line); };
    if (!error.isEmpty())
      add("The rows could not be read again (" + StdStr(error) +
          "): run the statement again to see them as the server holds them.");
    else if (gone > 0)
      add(std::to_string(gone) + (gone == 1 ? " row of the grid is" : " rows of the grid are") +
          " no longer on the server (struck out).");
    else
      return;
    ShowEditMessage(text, !error.isEmpty());
  });
  connect(SqlGrid->Model(), &TQueryResultModel::PostEnded, this, [this](const QString& error, const QString& note) {
    if (error.isEmpty()) {
      ShowEditMessage(note.isEmpty() ? "The row was written." : StdStr(note), false);
    } else {
      // Failures are collected over a series of posts. The flag is read and reset only when the
      // model has no post left.
      FPostFailed = true;
      ShowEditMessage(StdStr(error), true);
      MessageDlg(StdStr(error), mtError, mbOK);
    }
    if (!SqlGrid->Model()->Posting()) {
      const bool failed = std::exchange(FPostFailed, false);
      // A run or a close is waiting for the posts, and PostsEnded takes it up.
      if (FAfterPosts != TAfterPosts::None) PostsEnded(failed);
    }
  });
  resize(800, 600);
}

// Red marks failures. An empty text clears both the panel and its tip.
void TSqlForm::ShowEditMessage(const std::string& text, bool red) {
  FEditPanel->setText(QStr(text));
  FEditPanel->setToolTip(QStr(text));
  FEditPanel->setStyleSheet(red ? "color: red;" : "");
}

std::string TSqlForm::EditMessage() const { return StdStr(FEditPanel->text()); }

TSqlForm::~TSqlForm() {
  // The worker goes first: nothing it sends reaches a window half gone.
  SqlGrid->CloseQuery();
}

void TSqlForm::BuildActions() {
  // Each action is added to the form itself, with its shortcut limited to the form and its
  // children, so F8 in one query window never runs another window's text.
  auto action = [this](const char* name, const char* caption, const char* hint, QStyle::StandardPixmap icon) {
    auto* a = new QAction(style()->standardIcon(icon), caption, this);
    a->setObjectName(name);
    a->setToolTip(hint);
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
  // The standard arrow icon is replaced by the drawn picture, in the palette's button-text colour.
  btnWrap->setIcon(WordWrapIcon(palette().color(QPalette::ButtonText)));
  btnWrap->setCheckable(true);
  for (QAction* a : {tbLoad, tbSave, actClear, actRunSql, actPause, btnWrap}) tbLeft->addAction(a);
  // The tool bar's buttons answer to the component names of the form.
  const std::pair<QAction*, const char*> buttons[] = {{tbLoad, "tbLoad"},    {tbSave, "tbSave"},
                                                      {actClear, "tbClear"}, {actRunSql, "tbRun"},
                                                      {actPause, "tbBreak"}, {btnWrap, "btnWrap"}};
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
  // With WidgetShortcut, the menu's keys fire only while the menu has focus, so a key press goes
  // to the editor alone and does not act twice.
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
  // The grid pastes on this key itself; the menu shows it.
  actPasteGrid->setShortcut(QKeySequence::Paste);
  actPasteGrid->setShortcutContext(Qt::WidgetShortcut);
  pmGrid = new QMenu(this);
  pmGrid->setObjectName("pmGrid");
  pmGrid->addAction("&Font", this, [this] { GridFontClick(); });
  pmGrid->addAction(actCopyGrid);
  pmGrid->addAction(actPasteGrid);
  connect(actCopyGrid, &QAction::triggered, this, [this] { actCopyGridExecute(); });
  connect(actPasteGrid, &QAction::triggered, this,
          [this] { SqlGrid->PasteText(StdStr(QApplication::clipboard()->text())); });
  SqlGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(SqlGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmGrid->popup(SqlGrid->viewport()->mapToGlobal(at)); });
  // Sets the enabled states before any run.
  UpdateActions();
}

// Run, Open and Clear are off while statements run. Stop covers both a run and a background fetch.
// Pasting into the grid needs an idle window that shows an open result. Save stays enabled, so the
// text can be saved during a run.
void TSqlForm::UpdateActions() {
  actRunSql->setEnabled(!FRunning);
  actPause->setEnabled(FRunning || Fetching());
  tbLoad->setEnabled(!FRunning);
  actClear->setEnabled(!FRunning);
  actPasteGrid->setEnabled(!FRunning && GridShown() && SqlGrid->Active());
}

// An open result that is still missing rows; in this case Stop ends the fetch, not a run.
bool TSqlForm::Fetching() const { return SqlGrid->Active() && !SqlGrid->Model()->AllFetched(); }

// ------------------------------------------------------------ opening

void TSqlForm::SetDBObjectFactory(TDBObjectFactory* factory) { FFactory = factory; }

// Read errors reach the caller before the editor or any file field changes.
void TSqlForm::LoadSqlFile(const std::string& fileName) {
  // A file the editor cannot show whole is refused before the editor takes
  // anything of it: a save could otherwise cut it. Bytes that are no UTF-8
  // are read as Windows-1252 only when the user says so.
  const TEditableText read = ReadEditableTextFile(fileName, [](const std::string& question) {
    // No is the default button, so the default answer declines to read the bytes as Windows-1252.
    return MessageDlg(question, mtConfirmation, mbYes | mbNo, mbNo) == mrYes;
  });
  // The text as the file holds it, line ends included, so that a save gives
  // back its bytes; new lines get the file's line end.
  edtSql->SetText(read.Text);
  const size_t end = read.Text.find_first_of("\r\n");
  // The first line end sets the mode. In "a\r\nb" the CR at offset 1 is followed by LF, so the
  // mode is Windows. A lone CR gives Mac, and LF or no line end at all gives Unix.
  edtSql->setEolMode(end == std::string::npos || read.Text[end] == '\n' ? QsciScintilla::EolUnix
                     : read.Text.compare(end, 2, "\r\n") == 0           ? QsciScintilla::EolWindows
                                                                        : QsciScintilla::EolMac);
  FFileName = fileName;
  FFileEncoding = read.Encoding;
  // What the file holds now, to see at a save whether another program changed it.
  FDiskFile = DiskFileOf(fileName);
  FDiskBytes = ReadFileBytes(FDiskFile);
  // Cleared last, so the load itself is not treated as a change that QuerySaveChanges would ask
  // about.
  edtSql->setModified(false);
}

// canonical needs an existing path. For a new file, or any other failure, the name is kept as
// given.
std::string TSqlForm::DiskFileOf(const std::string& fileName) {
  // A link's file: saving writes there, as editors do, and the link stays.
  std::error_code error;
  const std::filesystem::path file = std::filesystem::canonical(fileName, error);
  return error ? fileName : file.string();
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

// Unchanged or blank text asks nothing. Yes returns the outcome of the save, so cancelling the
// save dialog also keeps the window open.
bool TSqlForm::QuerySaveChanges() {
  if (!edtSql->isModified() || Trim(edtSql->Text()).empty()) return true;
  // The question names the text by its file name, or by the window title when there is none.
  const std::string name = FFileName.empty() ? Trim(StdStr(windowTitle())) : FFileName;
  switch (MessageDlg("Save changes to \"" + name + "\"?", mtConfirmation, mbYes | mbNo | mbCancel)) {
    case mrYes: return SaveSqlFile();
    case mrCancel: return false;
    default: return true;  // No: the text goes with the window
  }
}

TSqlForm::TEditAnswer TSqlForm::AskAboutEdit() {
  // A cell still open in its editor is committed first, so typing that has not been ended counts
  // as an edit.
  SqlGrid->CommitEditor();
  const int row = SqlGrid->Model()->EditedRow();
  if (row < 0) return TEditAnswer::None;
  // Rows are shown 1-based, so EditedRow 0 reads "Row 1". Any answer other than Yes or No,
  // including closing the dialog, counts as Cancel.
  switch (MessageDlg("Row " + std::to_string(row + 1) +
                         " of the grid holds an edit that was not posted. Post it? Yes posts it, No discards it, "
                         "Cancel goes back to it.",
                     mtConfirmation, mbYes | mbNo | mbCancel)) {
    case mrYes: return TEditAnswer::Post;
    case mrNo: return TEditAnswer::Discard;
    default: return TEditAnswer::Cancel;
  }
}

// Returns true when nothing is left posting. Otherwise the post keeps running, the follow-up is
// stored for the PostEnded handler, and the caller must stop, because the action resumes from
// PostsEnded.
bool TSqlForm::SettleEdit(TEditAnswer answer, TAfterPosts then) {
  if (answer == TEditAnswer::Discard) SqlGrid->CancelEdit();
  if (answer == TEditAnswer::Post) SqlGrid->Model()->PostRow();
  if (!SqlGrid->Model()->Posting()) return true;
  FAfterPosts = then;
  return false;
}

void TSqlForm::PostsEnded(bool failed) {
  // Taken and cleared in one step, so the follow-up runs at most once.
  const TAfterPosts then = std::exchange(FAfterPosts, TAfterPosts::None);
  // After a failure, a waiting run does not start.
  if (failed) {
    // The window stays, saying why (the post's message); a Logoff or Exit waiting for it ends.
    if (then == TAfterPosts::Close) {
      FCloseRequested = false;
      if (auto abandoned = std::exchange(OnCloseAbandoned, nullptr)) abandoned();
    }
    return;
  }
  // Not within the worker's event: the run and the close free the worker.
  if (then == TAfterPosts::Run)
    QMetaObject::invokeMethod(
        this, [this] { actRunSqlExecute(); }, Qt::QueuedConnection);
  else if (then == TAfterPosts::Close)
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// The order matters: first the questions (asked once, and only for a visible window), then a close
// waiting on posts, then running statements, then an open transaction. Only after all of these is
// the query closed and the event accepted. A close deferred through FCloseRequested comes back
// queued from PostsEnded or RunFinished and skips the questions.
void TSqlForm::closeEvent(QCloseEvent* event) {
  // An edited row and changed text are asked about while the user can still
  // see its window, and once: the close that follows stopped statements or a
  // post asks nothing more.
  if (!FCloseRequested && isVisible()) {
    const TEditAnswer answer = AskAboutEdit();
    if (answer == TEditAnswer::Cancel || !QuerySaveChanges()) {
      event->ignore();
      return;
    }
    if (!SettleEdit(answer, TAfterPosts::Close)) {
      // The window closes once the row is written.
      FCloseRequested = true;
      event->ignore();
      return;
    }
  }
  // A post with a close waiting on it is still running, so this close is dropped and PostsEnded
  // issues the next one.
  if (FAfterPosts == TAfterPosts::Close) {
    event->ignore();
    return;
  }
  if (FRunning) {
    // The statements are stopped first; the window closes when they have ended.
    FCloseRequested = true;
    Stop();
    event->ignore();
    return;
  }
  // This may ask a question and start COMMIT or ROLLBACK, in which case the close comes back from
  // RunFinished.
  if (!SettleTransaction()) {
    event->ignore();
    return;
  }
  // Ends the result's query before the window and its grid go.
  SqlGrid->CloseQuery();
  QWidget::closeEvent(event);
}

bool TSqlForm::SettleTransaction() {
  // With no session, no open transaction or a hidden window there is nothing to settle, and the
  // close goes on.
  if (!FSession || !FSession->InTransaction || !isVisible()) return true;
  const int answer = MessageDlg(
      "This window holds a transaction that was not committed. Commit it? Yes commits it, No rolls it back, Cancel "
      "goes back to the window.",
      mtConfirmation, mbYes | mbNo | mbCancel);
  // Cancel or a dismissed dialog abandons the whole close and notifies a waiting Logoff or Exit
  // once.
  if (answer != mrYes && answer != mrNo) {
    FCloseRequested = false;
    if (auto abandoned = std::exchange(OnCloseAbandoned, nullptr)) abandoned();
    return false;
  }
  // Run on the session like any statement; the window closes once it has ended well.
  FCloseRequested = true;
  FEndingTransaction = true;
  // FEndingTransaction marks this run for RunFinished, which keeps the window open when the
  // statement fails (red info) or is stopped.
  FRanSql = answer == mrYes ? "COMMIT" : "ROLLBACK";
  FRanQuery = false;
  FStart = GetTickCount64();
  FTotal = 0;
  SetInfo("Executing...", false);
  ShowInfo();
  SqlGrid->CloseQuery();
  Execute(FRanSql);
  // Returns false even after Yes or No, because the close waits for the statement to end.
  return false;
}

// ------------------------------------------------------------ running

void TSqlForm::actRunSqlExecute() {
  // Ignored while a run is going or while a post holds a follow-up. Without a factory there is no
  // connection to run on.
  if (FRunning || FAfterPosts != TAfterPosts::None) return;
  if (!FFactory) throw Exception("The query window is not bound to a database");
  // The result goes: an edited row not posted is asked about first.
  if (const TEditAnswer answer = AskAboutEdit(); answer == TEditAnswer::Cancel || !SettleEdit(answer, TAfterPosts::Run))
    return;
  std::string sql = GetSqlText();
  FRanSql = sql;
  // The text is logged with password literals masked, before any macros are applied.
  TLog::Global()->Debug(TUniSqlExecutor::MaskPasswordLiterals(sql));
  FElapsed = 0;
  FTotal = 0;
  FStatusPanel->clear();
  SetInfo("Executing...", false);
  ShowInfo();
  // The previous result is closed before any macro values are asked for.
  SqlGrid->CloseQuery();
  ShowEditMessage("", false);
  // No second run while a macro's value is asked for.
  FRunning = true;
  UpdateActions();
  try {
    std::string cancelled;
    sql = ApplyMacros(sql, cancelled);
    if (!cancelled.empty()) {
      // No value for a macro: nothing of the text is sent.
      FRunning = false;
      UpdateActions();
      SetInfo("No value was given for \"" + cancelled + "\" (Cancel): nothing was run.", false);
      ShowInfo();
      return;
    }
    // Timing starts after the macro questions, so the time spent answering them is not counted.
    FStart = GetTickCount64();
    Execute(sql);
  } catch (...) {
    FRunning = false;
    UpdateActions();
    throw;
  }
}

std::string TSqlForm::GetSqlText() {
  // The editor's selection flag lags behind typing over a selection (it
  // still says "selected" once the typed text has replaced it): the selected
  // text itself decides.
  if (!edtSql->selectedText().isEmpty()) {
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    edtSql->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    FFirstLine = lineFrom + 1;
    return edtSql->SelectedText();
  }
  FFirstLine = 1;
  return edtSql->Text();
}

void TSqlForm::Execute(const std::string& sql) {
  // The lower-case copy only decides how the text runs; the text runs as written.
  const std::string head = LowerCase(Trim(sql));
  const bool query = (StartsWithText(head, "select") || StartsWithText(head, "pragma")) &&
                     SplitSqlStatements(sql).size() == 1;
  // The window's statements all run on its session.
  if (!FSession) FSession = std::make_shared<TQuerySession>(*FFactory->GetConnection());
  auto worker = std::make_unique<TQueryWorker>(FSession);
  worker->Job.SQL = sql;
  worker->Job.Script = !query;
  // Progress keeps the current FInfoRed, so an earlier red message keeps its colour.
  worker->OnProgress = [this](int64_t affected) {
    FTotal = affected;
    SetInfo("Executing... " + std::to_string(FTotal) + " Affected", FInfoRed);
  };
  // query is captured so that the error goes to the handler that matches how the text was run.
  worker->OnFailed = [this, query](const std::string& message, int line, int statement, int count) {
    if (query)
      QueryError(message);
    else
      ScriptError(message, line, statement, count);
  };
  worker->OnFinished = [this](const TRunReport& report) { RunFinished(report); };
  worker->OnLaterResultSets = [this](int sets) { ShowEditMessage(ResultSetsNote(sets, true), false); };
  // The grid's statement left warnings: said once its rows are all read.
  worker->OnWarnings = [this](int64_t count, const std::vector<std::string>& warnings) {
    std::string text = EditMessage();
    for (const std::string& line : WarningLines(count, warnings)) text = JoinSentences(text, line);
    ShowEditMessage(text, false);
  };
  // A raw pointer kept for Stop. The unique_ptr passes to the model below, and RunFinished clears
  // this pointer.
  FWorker = worker.get();
  FRanQuery = query;
  FRunning = true;
  edtSql->viewport()->setCursor(Qt::BusyCursor);
  UpdateActions();
  SqlGrid->Model()->Run(std::move(worker));
}

void TSqlForm::RunFinished(const TRunReport& report) {
  FRunning = false;
  FWorker = nullptr;
  FTotal = report.Affected;
  // Milliseconds since FStart, including the first rows. ShowRunStatus adds the fetch time on top.
  FElapsed = static_cast<double>(GetTickCount64() - FStart);
  edtSql->viewport()->setCursor(Qt::IBeamCursor);
  // Drops the "Executing..." line and keeps any error lines appended below it.
  DeleteFirstInfoLine();
  if (report.Stopped) {
    AppendInfo("Execution stopped.");
    for (const std::string& line : StoppedStatementText(report)) AppendInfo(line);
  }
  // What else the statements returned or left.
  std::vector<std::string> notes;
  if (report.NewSession)
    notes.push_back(
        "A new session with the server was opened for this run: the one before had ended, and what it held (an open "
        "transaction, variables, temporary tables, the current database) is gone.");
  if (report.SessionEnded) notes.push_back(SessionEndedText(report.TransactionLost));
  if (report.TransactionRolledBack)
    notes.push_back("The server rolled back the transaction open in this window: every change it held is gone.");
  if (!report.Stopped && report.UnshownResultSets > 0)
    notes.push_back(ResultSetsNote(report.UnshownResultSets, report.HasRows));
  for (const std::string& line : WarningLines(report.WarningCount, report.Warnings)) notes.push_back(line);
  // With rows and an open result, the grid, the status and the notes in the edit panel are shown.
  // Otherwise the info panel gets the count, the notes and the time.
  if (report.HasRows && SqlGrid->Active()) {
    ShowGrid();
    SqlGrid->LimitColumnWidths(kMaxColumnWidth);
    ShowRunStatus();
    std::string note;
    for (const std::string& line : notes) note = JoinSentences(note, line);
    ShowEditMessage(note, false);
  } else {
    ShowInfo();
    // A query changes no rows: stopped or failed, it has none to count.
    if (!FRanQuery) AppendInfo(std::to_string(FTotal) + " Affected");
    for (const std::string& line : notes) AppendInfo(line);
    AppendInfo(Seconds(static_cast<uint64_t>(FElapsed)) + " seconds. ");
  }
  UpdateActions();
  // This also runs for failed or stopped texts, since the check only reads the text that was run.
  if (OnObjectsChanged && ChangesObjects(FRanSql)) OnObjectsChanged();
  // Only the run started by SettleTransaction is judged here, and exchange clears the mark either
  // way.
  if (std::exchange(FEndingTransaction, false) && (FInfoRed || report.Stopped)) {
    // The commit or rollback failed: the window stays, saying why; a Logoff or Exit waiting for it ends.
    FCloseRequested = false;
    if (auto abandoned = std::exchange(OnCloseAbandoned, nullptr)) abandoned();
    return;
  }
  // Queued so that the close happens outside this callback.
  if (FCloseRequested) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

std::vector<std::string> TSqlForm::StoppedStatementText(const TRunReport& report) const {
  // A statement number of zero means no position is known, so nothing is said.
  if (report.StoppedStatement <= 0) return {};
  const int line = report.StoppedLine > 0 ? FFirstLine + report.StoppedLine - 1 : 0;
  const std::string which = "statement " + std::to_string(report.StoppedStatement) + " of " +
                            std::to_string(report.StatementCount) +
                            (line > 0 ? " (line " + std::to_string(line) + ")" : std::string());
  // Stopped between statements. After statement 3 of 5 the message adds that the statements after
  // it were not run; after 5 of 5 it ends with a period.
  if (!report.StoppedWithin) {
    const int rest = report.StatementCount - report.StoppedStatement;
    return {"It stopped after " + which + (rest > 0 ? ": the statements after it were not run." : ".")};
  }
  // The statement's first line, cut at 80 characters.
  std::string text = report.StoppedText.substr(0, report.StoppedText.find_first_of("\r\n"));
  if (text.size() > 80) {
    size_t cut = 80;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut) + "\u2026";
  } else if (text.size() < report.StoppedText.size()) {
    text += " \u2026";
  }
  return {"The stop cut " + which + ": " + text,
          "A table without transactions (MyISAM, Aria, MEMORY) keeps the rows that statement wrote before the stop; "
          "a table with transactions (InnoDB) keeps none of them."};
}

// count can be larger than the number of warnings listed. A count of 5 with 3 listed gives "5
// warnings:", the three warnings, and "(2 more not shown)".
std::vector<std::string> TSqlForm::WarningLines(int64_t count, const std::vector<std::string>& warnings) {
  if (count <= 0) return {};
  std::vector<std::string> lines{std::to_string(count) + (count == 1 ? " warning:" : " warnings:")};
  lines.insert(lines.end(), warnings.begin(), warnings.end());
  if (static_cast<int64_t>(warnings.size()) < count)
    lines.push_back("(" + std::to_string(count - static_cast<int64_t>(warnings.size())) + " more not shown)");
  return lines;
}

std::string TSqlForm::ResultSetsNote(int sets, bool gridShown) {
  // Example: 2 with the grid shown reads "The statements returned 2 result sets more than the grid
  // shows ...".
  const std::string count = sets == 1 ? "1 result set" : std::to_string(sets) + " result sets";
  return "The statements returned " + count + " more than " + (gridShown ? "the grid shows" : "is shown") +
         " (a procedure's further queries, or the rows of a statement before the last).";
}

std::string TSqlForm::ApplyMacros(const std::string& sql, std::string& cancelled) {
  // The parser works on FScriptText. The text is copied in, DEFINE values are applied, and each
  // macro still left is asked for in first-occurrence order. The first Cancel stops the questions,
  // puts the macro's name in cancelled and returns an empty text.
  cancelled.clear();
  FScriptText = sql;
  FParser->ParseDefines();
  FParser->ReplaceDefinedMacros();
  const std::vector<std::string> names = FParser->GetMacroNames();
  for (const std::string& name : names) {
    const std::optional<std::string> value = FParser->AskValue(name);
    if (!value) {
      cancelled = name;
      return std::string();
    }
    FParser->ReplaceMacro(name, *value);
  }
  // exchange hands back the result and empties FScriptText, so no run's text stays behind.
  return std::exchange(FScriptText, std::string());
}

void TSqlForm::QueryError(const std::string& message) {
  // Queries get the message alone, without line or statement numbers.
  AppendInfo(Trim(message));
  FInfoRed = true;
  memInfo->setStyleSheet("color: red;");
  ShowInfo();
}

void TSqlForm::ScriptError(const std::string& message, int scriptLine, int statement, int count) {
  const int line = scriptLine > 0 ? FFirstLine + scriptLine - 1 : 0;
  AppendInfo(message);
  if (line > 0) {
    AppendInfo("Line: " + std::to_string(line));
    edtSql->setCursorPosition(line - 1, 0);
    edtSql->ensureLineVisible(line - 1);
  }
  if (statement > 0) AppendInfo(FailedStatementText(statement, count));
  // A blank line closes the failure's block in the info text.
  AppendInfo("");
  FInfoRed = true;
  memInfo->setStyleSheet("color: red;");
}

void TSqlForm::Stop() {
  // A run is stopped through its worker, and RunFinished reports it as stopped. With no run, a
  // background fetch is ended instead.
  if (FRunning) {
    // The statement running on the server ends there; no further one starts.
    if (FWorker) FWorker->Stop();
    return;
  }
  // The rows fetched so far stay.
  if (Fetching()) SqlGrid->Model()->StopFetch();
  UpdateActions();
}

// ------------------------------------------------------------ panels and texts

void TSqlForm::ShowGrid() { FPanels->setCurrentWidget(pnlGrid); }
void TSqlForm::ShowInfo() { FPanels->setCurrentWidget(pnlInfo); }
bool TSqlForm::GridShown() const { return FPanels->currentWidget() == pnlGrid; }

std::string TSqlForm::InfoText() const { return StdStr(memInfo->toPlainText()); }
std::string TSqlForm::StatusText() const { return StdStr(FStatusPanel->text()); }

// FInfoRed is what RunFinished reads to tell whether a commit or rollback failed.
void TSqlForm::SetInfo(const std::string& text, bool red) {
  memInfo->setPlainText(QStr(text));
  FInfoRed = red;
  memInfo->setStyleSheet(red ? "color: red;" : "color: black;");
}

// Rewrites the whole text, adding a line break only when there was already text, and scrolls to
// the end.
void TSqlForm::AppendInfo(const std::string& line) {
  const std::string text = InfoText();
  memInfo->setPlainText(QStr(text.empty() ? line : text + "\n" + line));
  memInfo->moveCursor(QTextCursor::End);
}

// A single line leaves the text empty.
void TSqlForm::DeleteFirstInfoLine() {
  const std::string text = InfoText();
  const size_t end = text.find('\n');
  memInfo->setPlainText(QStr(end == std::string::npos ? std::string() : text.substr(end + 1)));
}

std::string TSqlForm::Seconds(uint64_t milliseconds) const {
  // 1500 milliseconds gives 1.5 before formatting.
  return FloatToStr(static_cast<double>(milliseconds) / 1000.0);
}

void TSqlForm::ShowRunStatus() {
  // The rows fetched; "> n" while more are coming. The seconds are those of
  // the statement and its first rows, and then of fetching the rows shown.
  TQueryResultModel* model = SqlGrid->Model();
  // 200 rows with more still coming, FElapsed 1200 and 300 fetch milliseconds give "> 200
  // record(s)  1.5 second(s)".
  std::string text = (model->AllFetched() ? "" : "> ") + std::to_string(model->FetchedCount()) + " record(s)  ";
  text += Seconds(static_cast<uint64_t>(FElapsed) + model->FetchMilliseconds()) + " second(s)";
  FStatusPanel->setText(QStr(text));
}

// ------------------------------------------------------------ editor, files, grid

void TSqlForm::actClearExecute() { edtSql->clear(); }

void TSqlForm::tbLoadClick() {
  // Changed text is asked about before another file replaces it, as at close.
  if (!QuerySaveChanges()) return;
  TFileDialogOptions options;
  options.Filter = kSqlFilter;
  options.DefaultExt = "sql";
  if (!PromptForOpenFile(options)) return;
  try {
    LoadSqlFile(options.FileName);
  } catch (const EAbort&) {
    return;  // the user chose not to open it
  } catch (const Exception& e) {
    MessageDlg(e.what(), mtError, mbOK);
    return;
  }
  // Only a file that loaded goes into the recent list.
  FMruList->AddFile(options.FileName);
}

void TSqlForm::tbSaveClick() {
  // An empty editor is not saved, and no dialog opens.
  if (edtSql->text().isEmpty()) return;
  SaveSqlFile();
}

bool TSqlForm::SaveSqlFile() {
  TFileDialogOptions options;
  options.Filter = kSqlFilter;
  options.DefaultExt = "sql";
  options.FileName = FFileName;
  if (!PromptForSaveFile(options)) return false;
  // Saving through a link writes the file it points to. FFileName keeps the name the user chose.
  const std::string target = DiskFileOf(options.FileName);
  try {
    // Any Exception from encoding, checking or writing is shown, and the save returns false with
    // the text still marked modified. The check compares the disk's bytes with those from the last
    // load or save.
    const std::string bytes = EditableTextBytes(edtSql->Text(), FFileEncoding);
    // The file this window read, changed on disk since by another program:
    // said before it is replaced.
    if (!FDiskFile.empty() && (target == FDiskFile || SameFile(target, FDiskFile)) && FileExists(target) &&
        ReadFileBytes(target) != FDiskBytes &&
        MessageDlg("\"" + options.FileName +
                       "\" was changed on disk since this window read it; saving replaces those changes with the "
                       "window's text. Save it?",
                   mtWarning, mbYes | mbNo, mbNo) != mrYes)
      return false;
    WriteFileAtomic(target, bytes);
    FDiskFile = target;
    // The written bytes become the baseline for the next save's check.
    FDiskBytes = bytes;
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
  // Clicks outside the fetched rows or the fields, such as a -1 from an invalid index, are
  // ignored.
  if (col < 0 || col >= model->FieldCount() || row < 0 || row >= model->FetchedCount()) return;
  // Only long text and byte columns open the viewer with the cell's full text. Other cells do
  // nothing.
  switch (model->FieldType(col)) {
    case ftMemo:
    case ftWideMemo:
    case ftVarBytes:  // shown as hexadecimal digits, two a byte
      FTextViewer->ShowText(model->CellText(row, col));
      break;
    default: break;
  }
}

// Example: 2 of 5 adds "the 3 statements after it were not run", 4 of 5 gets the singular
// sentence, and 5 of 5 ends with just a period.
std::string FailedStatementText(int statement, int count) {
  std::string text = "Statement " + std::to_string(statement) + " of " + std::to_string(count) + " failed";
  const int rest = count - statement;
  if (rest == 1) return text + ": the statement after it was not run.";
  if (rest > 1) return text + ": the " + std::to_string(rest) + " statements after it were not run.";
  return text + ".";
}
