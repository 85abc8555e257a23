#pragma once
// The read-only data grid of the program: a QTableView over the rows of one
// SQL text that loads them as it scrolls.
//
// The rows are read by a worker thread (TQueryWorker) on a connection of the
// grid's own, a clone of the connection it is given (a logon through an SSH
// tunnel is reached through the same local port), so the window's thread
// never waits on the server and other windows go on running statements on
// their connections while the grid holds its result open. Rows arrive
// FetchRows (50) at a time as the view scrolls to the last row fetched;
// Ctrl+End (and the navigator's "Last record") fetches the rest in the
// background and then goes to the last row, while the window keeps
// answering. After rows arrive the columns grow to fit what is shown (up to
// the width LimitColumnWidths gives). The rows are kept packed: one copy of
// each text and four bytes a cell.
//
// How to use it:
//   auto* grid = new TPanDBGrid(parent);
//   grid->setObjectName("SqlGrid");
//   grid->OpenQuery(factory->GetConnection(), sql, countRecords);   // returns at once
//   connect(grid->Model(), &TQueryResultModel::Opened, ...);        // the columns and first rows are there
//   connect(grid->Model(), &TQueryResultModel::Failed, ...);        // the statement failed (its message)
//   grid->RecordCount();         // the number of rows when counting was asked and worked, else -1
//   grid->LimitColumnWidths(200);
//   grid->CopyToClipboard();     // copies what the user selected (below)
//   grid->CloseQuery();          // ends the stream at once and frees the grid's connection
// A worker of the caller's (statements of a query window) is shown with
// Model()->Run(worker): the grid owns it from then on. The grid's model
// answers the texts: FieldName(col), CellText(row, col).
//
// What the user selects: a click on a column title selects the column, on a
// row number (left) the row, on a cell the cell, on the corner button (top
// left) everything; Ctrl+A selects everything too. Ctrl+C, or CopyToClipboard,
// puts on the clipboard, as plain text:
//   column: the title, CR LF, then every row's value followed by CR LF;
//   row:    the current row's values joined by TAB, no line end;
//   cell:   the current row's value of the selected column;
//   all:    the titles joined by TAB + CR LF, then every row's values joined by
//           TAB + CR LF.
// Copying a column or everything fetches the rest of the rows first (in the
// background; the copy is made when they are there). Nothing is copied while
// there is no row or nothing is selected. Binary values are shown and copied
// as hexadecimal digits (two a byte), NULL as the empty text.
//
// Editing (SetEditing, the query window's grid): a result whose rows come
// from one table with a key (see TResultTable) takes edits once all its rows
// are there: a cell is typed over (any key, F2 or a double click opens its
// editor) or pasted into (PasteText, Ctrl+V: the selected cell); the edited
// row is written when it is posted (PostEdit, or the current row moving to
// another row) by the grid's worker on its own connection, and PostEnded
// tells how it went; the row then shows what the server holds (read back by
// its key), so it can be edited again. CancelEdit, or Esc, drops the edits.
// A cell that cannot be edited says why (EditRefused) when it is typed or
// pasted into. A key typed into the grid never moves its current cell (no
// search by what it spells). A cell whose text holds line breaks is not
// edited in place: what is typed into it is not taken, and the grid says so
// (Paste replaces its text whole). Keys typed (or a paste) while the rest of the rows is still
// to come are held for the cell they were typed in, every one of them: the
// grid reads the rest itself, says so (EditNotice), and once the table is
// known plays them into that cell in order, as its editor takes them (F2 and
// text open it, Home, End, Left, Right, Backspace, Delete and a paste act in
// its text, Return commits, Esc drops the editor's text). A key that would
// take the edit to another cell or row (Tab, Up, Down, Page Up, Page Down; a
// move of the grid while the editor is closed) is not played: the keys stop
// there, the editor stays open with what they typed, and that key and those
// after it are dropped (EditNotice names it). None is taken when the cells
// turn out read-only (why: EditRefused) or another cell is chosen first.
//
// When a post finds that the server rolled back the user's transaction it
// went into (or ended the session), the rows are read again by their keys
// beside the session and shown as the server holds them; a row no key finds
// any more stays, read-only, struck out.
#include <QAbstractTableModel>
#include <QTableView>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/FieldType.h"

class QToolBar;
struct TKeyedRow;
struct TResultTable;
struct TRowPost;
class TUniConnection;
class TPanDBGrid;
class TQueryWorker;
struct TResultInfo;
struct TRowBatch;

// The rows of one result, fetched into memory as they are asked for.
class TQueryResultModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TQueryResultModel(QObject* parent = nullptr);
  ~TQueryResultModel() override;

  // Rows read from the stream per fetch.
  int FetchRows = 50;
  // Results opened from now on take edits where their table allows.
  void SetEditing(bool on) { FEditing = on; }
  bool Editing() const { return FEditing; }

  // Closes what is open and runs the SQL as one streamed query on a worker
  // with a clone of the source connection; countRecords asks for the number
  // of rows too (a count query beside it; when it fails the result simply has
  // no count). Opened follows with the first rows, or Failed.
  void Open(TUniConnection* source, const std::string& sql, bool countRecords);
  // Closes what is open, takes the worker (set up, not started), hooks its
  // rows and starts it.
  void Run(std::unique_ptr<TQueryWorker> worker);
  // Ends the result: its worker stops and an unfinished stream is cut off.
  void Close();
  // A result is shown (its columns are known).
  bool Active() const { return FOpened; }
  TQueryWorker* Worker() const { return FWorker.get(); }

  // The count taken at open; -1 when it was not asked for or failed.
  int RecordCount() const { return FRecordCount; }
  int FetchedCount() const { return FRows; }
  // True when no more rows will come (all read, stopped, failed, or nothing open).
  bool AllFetched() const { return !FOpened || FEnded; }
  // True when the rows ended by Stop (or a failure) before the last one.
  bool Stopped() const { return FStopped; }
  // The milliseconds the worker spent reading the rows after the first ones
  // (the waits for the grid's next request not counted).
  uint64_t FetchMilliseconds() const { return FFetchMs; }
  // Asks for every row that is left; they arrive in the background.
  void FetchAll();
  // Ends an unfinished stream at once; the rows fetched so far stay and can
  // still be selected and copied.
  void StopFetch();

  int FieldCount() const { return static_cast<int>(FNames.size()); }
  const std::string& FieldName(int col) const { return FNames.at(col); }
  TFieldType FieldType(int col) const { return FTypes.at(col); }
  // The text of a fetched cell, as shown; empty outside the rows fetched.
  std::string CellText(int row, int col) const { return std::string(CellView(row, col)); }
  std::string_view CellView(int row, int col) const;
  // The fetched cell was read as NULL (and not written since).
  bool CellIsNull(int row, int col) const;

  // Editing: why the cell cannot be edited now, in one sentence; empty when it can.
  std::string EditRefusal(int row, int col) const;
  // The row that holds edits not posted; -1 when none.
  int EditedRow() const { return FEditRow; }
  // The cell holds an edit not posted.
  bool CellEdited(int row, int col) const { return row == FEditRow && FEdits.count(col) > 0; }
  // Rows are posted and their outcome has not come yet.
  bool Posting() const { return !FPosting.empty(); }
  // Writes the edited row in the background (PostEnded answers).
  void PostRow();
  // Drops the edits not posted: the row shows its values again.
  void CancelEdit();
  // The result's table, once known; null before, and for a grid that does not edit.
  const TResultTable* Table() const { return FTable.get(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

signals:
  // The columns and the first rows are there.
  void Opened();
  // The statement of Open failed (nothing is open then).
  void Failed(const QString& message);
  // More rows were added.
  void RowsArrived();
  // No more rows come (AllFetched is now true).
  void FetchEnded();
  // The server failed while the rest of the rows was read (the rows read stay).
  void FetchFailed(const QString& message);
  // Editing: the table became known, a row was edited, posted or cancelled.
  void EditStateChanged();
  // The rows were read again after a post lost the user's transaction: gone
  // rows are no longer on the server; error: why they could not be read.
  void RowsReread(int gone, const QString& error);
  // A posted row was written (error empty; note: what the server holds
  // otherwise than typed, or that the row could not be read back) or not
  // (error: why; the row shows its values as read again).
  void PostEnded(const QString& error, const QString& note);

private:
  void TakeOpened(TResultInfo& info);
  void AppendRows(TRowBatch& batch);
  void EndFetch(bool stopped);
  void Release();
  void TakePosted(const TRowPost& post);
  // Asks the worker for every row by its key (as shown, and as read where a
  // post changed it), as the server holds them now.
  void RereadRows();
  void TakeReread(std::vector<TKeyedRow>& rows, const std::string& error);
  // The cell's text and NULL flag from now on.
  void WriteCell(int row, int col, const std::string& text, bool null);
  // The cell's text as read.
  std::string_view ReadView(size_t cell, int row, int col) const;
  // The text shown for a cell when it is not the one read: its edit, or
  // one being posted; null otherwise.
  const std::string* EditText(int row, int col) const;

  struct TPosting {
    int Row;
    std::map<int, std::string> Changes;
  };
  std::unique_ptr<TQueryWorker> FWorker;
  bool FEditing = false;
  std::shared_ptr<const TResultTable> FTable;
  std::vector<bool> FNulls;                  // each fetched cell: NULL (as read, or as written)
  std::map<size_t, std::string> FWritten;    // cells whose text was written since they were read
  std::set<int> FUnread;                     // rows written and not read back
  std::set<int> FGone;                       // rows the server no longer holds (found when read again)
  std::deque<std::vector<int>> FRereadRows;  // each reread asked for: the row of each of its keys
  int FLostSeen = 0;                         // posts answered that lost the user's transaction
  int FEditRow = -1;
  std::map<int, std::string> FEdits;  // the edited row's changed cells
  std::deque<TPosting> FPosting;      // rows posted and not answered yet
  std::vector<std::string> FNames;
  std::vector<TFieldType> FTypes;
  std::vector<std::vector<char>> FTexts;  // the texts of each batch of rows
  std::vector<const char*> FRowData;      // each row's first byte
  std::vector<uint32_t> FCellEnds;        // each cell's end, counted from its row's start
  int FRows = 0;
  int FRecordCount = -1;
  bool FOpened = false;
  bool FEnded = false;
  bool FStopped = false;
  bool FFetchPending = false;
  uint64_t FFetchMs = 0;
};

// What the user selected and the copy of it. Mode: 0 none, 1 column, 2 row,
// 3 cell, 4 all; the selected column and row are -1 when the mode does not use
// them.
class TDBGridSelectOptions {
public:
  enum TMode { smNone = 0, smColumn = 1, smRow = 2, smCell = 3, smAll = 4 };
  explicit TDBGridSelectOptions(TPanDBGrid* grid) : FGrid(grid) {}

  TMode Mode = smNone;
  int SelectedColumn = -1;
  int SelectedRow = -1;

  void SelectColumn(int col);
  void SelectRow(int row);
  void SelectCell(int col, int row);
  void SelectAll();
  void Clear();
  // The text a copy places on the clipboard; empty when nothing would be copied.
  std::string CopyText();
  // Places CopyText on the clipboard; does nothing when it is empty.
  void Copy();

private:
  TPanDBGrid* FGrid;
};

// The navigator of a grid: a tool bar with "First record", "Prior record",
// "Next record" and "Last record" (nbFirst, nbPrior, nbNext, nbLast); Next
// fetches more rows when the last fetched one is current, Last fetches all.
// An editing grid's has "Edit record", "Post edit" and "Cancel edit" too
// (nbEdit, nbPost, nbCancel).
QToolBar* CreateDBNavigator(TPanDBGrid* grid, QWidget* parent, bool editing = false);

class TPanDBGrid : public QTableView {
  Q_OBJECT
public:
  explicit TPanDBGrid(QWidget* parent = nullptr);
  ~TPanDBGrid() override;
  using QTableView::edit;

  TQueryResultModel* Model() const { return FModel; }
  TDBGridSelectOptions& SelectOptions() { return FSelectOptions; }

  // See TQueryResultModel::Open; the columns are sized to their texts when
  // the first rows are there.
  void OpenQuery(TUniConnection* source, const std::string& sql, bool countRecords);
  void CloseQuery();
  bool Active() const { return FModel->Active(); }
  int RecordCount() const { return FModel->RecordCount(); }
  // Every column wider than maxWidth pixels becomes maxWidth wide; columns
  // refitted later stay within it.
  void LimitColumnWidths(int maxWidth);
  // The row of the current cell; -1 when there is none.
  int CurrentRow() const;
  // Fetches every row (in the background) and then makes the last one current.
  void GoToLast();
  // Copies the selection (TDBGridSelectOptions::Copy), once the rows it needs are there.
  void CopyToClipboard();

  // Editing (see above).
  void SetEditing(bool on);
  // The text into the selected cell (no cell selected: nothing).
  void PasteText(const std::string& text);
  // Opens the current cell's editor, or says why it cannot be edited.
  void StartEdit();
  void PostEdit();
  void CancelEdit();
  // The open cell editor's text goes into the model (a pending edit); the editor closes.
  void CommitEditor() { CloseOpenEditor(true); }
  // Does nothing: a key typed into the grid never moves its current cell to
  // a row whose text starts with it.
  void keyboardSearch(const QString& search) override;

signals:
  // A cell typed or pasted into cannot be edited: why.
  void EditRefused(const QString& reason);
  // What became of keys typed while the rest of the rows was read.
  void EditNotice(const QString& text);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  // While held keys are played, no key moves the current cell.
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
  void ResetSelection();
  void MoveToLast();
  // Says why the cell cannot be edited (and asks for the rows still to
  // come); false when it can.
  bool RefuseEdit(const QModelIndex& index);
  // The cell's text holds line breaks, which the one-line editor cannot hold:
  // it is not edited in place (what is typed into it is not taken; Paste
  // replaces it whole).
  bool HoldsLineBreaks(const QModelIndex& index) const;
  // The open cell editor's text into the model (commit) or dropped; the editor closes.
  void CloseOpenEditor(bool commit);
  // Keys typed while the rest of the rows is read (see above): true when the
  // key was held.
  bool HoldKey(QKeyEvent* event);
  // Whether keys typed into the cell are to be held: its table is still being looked for.
  bool HoldsFor(const QModelIndex& cell) const;
  void StartHolding(const QModelIndex& cell);
  // The table became known: what was held goes into its cell, or is dropped.
  void ReleaseHeldKeys();
  void DropHeldKeys(const std::string& why);
  // Widens the columns to what the rows shown need (never narrower, at most
  // the width limit).
  void RefitColumns();
  void ScheduleRefit();
  TQueryResultModel* FModel;
  TDBGridSelectOptions FSelectOptions;
  int FMaxColumnWidth = 0;
  bool FGoToLast = false;
  bool FCopyPending = false;
  bool FRefitPending = false;
  // Keys held while the rest of the rows is read, for the cell: each as it
  // was pressed (a paste: its text), played in order once the table is known.
  struct THeldKey {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    QString Text;
    bool Paste;
  };
  QPersistentModelIndex FHeldCell;
  std::vector<THeldKey> FHeldKeys;
  bool FPlaying = false;  // held keys are being played into their cell
};
