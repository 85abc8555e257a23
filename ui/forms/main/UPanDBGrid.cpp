/*
 * Shows query results in a Qt table view: a table model takes the rows that a query worker
 * delivers in batches and keeps each batch's text in one buffer, with a pointer per row and an end
 * offset per cell. Edits to one row are held until the row is left or posted, then handed to the
 * worker. Its answers rewrite cells, mark rows that could not be read back or are gone, and after
 * a rolled-back transaction ask for every keyed row again. The view adds selection modes for
 * copying, widens columns as rows arrive, and holds keys typed while editability is pending,
 * replaying them once the rest of the rows is read.
 */
#include "ui/forms/main/UPanDBGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <limits>

#include "database/UResultRowWriter.h"
#include "foundation/UStringUtil.h"
#include "platform/db/Uni.h"
#include "ui/forms/main/UQueryWorker.h"

namespace {

// True for the numeric field types listed; data() right-aligns the columns of these types.
bool IsNumber(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftFMTBcd:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case ftExtended:
    case ftSingle: return true;
    default: return false;
  }
}

}  // namespace

// ------------------------------------------------------------ TQueryResultModel

TQueryResultModel::TQueryResultModel(QObject* parent) : QAbstractTableModel(parent) {}

// Dropping the worker in the body removes its callbacks, which capture this, before the model's
// other members are destroyed.
TQueryResultModel::~TQueryResultModel() { Release(); }

void TQueryResultModel::Release() {
  // The worker stops, cuts off what is left of the stream and ends its thread.
  FWorker.reset();
}

// Brings the model back to the empty state that Open and Run start from: -1 marks an unknown
// record count and no row being edited. The reset brackets let attached views drop their indexes.
// FEditing is left as it is, so editing mode carries over to the next query.
void TQueryResultModel::Close() {
  beginResetModel();
  Release();
  FNames.clear();
  FTypes.clear();
  FTexts.clear();
  FRowData.clear();
  FCellEnds.clear();
  FTable.reset();
  FNulls.clear();
  FWritten.clear();
  FUnread.clear();
  FGone.clear();
  FRereadRows.clear();
  FLostSeen = 0;
  FEditRow = -1;
  FEdits.clear();
  FPosting.clear();
  FRows = 0;
  FRecordCount = -1;
  FOpened = false;
  FEnded = false;
  FStopped = false;
  FFetchPending = false;
  FFetchMs = 0;
  endResetModel();
}

// The old result is cleared even when the connection is missing and the call throws. Only the
// message of a failure is passed on; the three numbers are ignored.
void TQueryResultModel::Open(TUniConnection* source, const std::string& sql, bool countRecords) {
  Close();
  if (!source) throw EDatabaseError("Connection is not defined");
  auto worker = std::make_unique<TQueryWorker>(*source);
  worker->Job.SQL = sql;
  worker->Job.CountRecords = countRecords;
  worker->OnFailed = [this](const std::string& message, int, int, int) {
    emit Failed(QString::fromStdString(message));
  };
  Run(std::move(worker));
}

// Close destroys any previous worker before the new one is taken, so no old callback reaches the
// new result. Every callback is set before Start, and the first batch asks for FetchRows rows.
void TQueryResultModel::Run(std::unique_ptr<TQueryWorker> worker) {
  Close();
  FWorker = std::move(worker);
  FWorker->Job.FirstRows = FetchRows;
  FWorker->OnOpened = [this](TResultInfo& info) { TakeOpened(info); };
  FWorker->OnRows = [this](TRowBatch& rows) {
    FFetchPending = false;
    // After StopFetch, FEnded is already set, so batches still in flight are dropped.
    if (FEnded) return;
    FFetchMs += rows.ReadMs;
    AppendRows(rows);
  };
  FWorker->OnFetchEnded = [this](bool stopped, const std::string& message) {
    EndFetch(stopped);
    if (!message.empty()) emit FetchFailed(QString::fromStdString(message));
  };
  // The editing callbacks are hooked only when editing is on at the time of Run; turning editing
  // on later does not add them to a running worker.
  if (FEditing) {
    FWorker->Job.Editing = true;
    FWorker->OnTableFound = [this](std::shared_ptr<const TResultTable> table) {
      FTable = std::move(table);
      emit EditStateChanged();
    };
    FWorker->OnPosted = [this](const TRowPost& post) { TakePosted(post); };
    FWorker->OnRowsReread = [this](std::vector<TKeyedRow>& rows, const std::string& error) { TakeReread(rows, error); };
  }
  FWorker->Start();
}

// A full reset because the columns themselves change; the first rows then arrive as an insertion,
// like every later batch.
void TQueryResultModel::TakeOpened(TResultInfo& info) {
  beginResetModel();
  FNames = std::move(info.Names);
  FTypes = std::move(info.Types);
  // The count is held as an int, so a larger one is clamped: 5,000,000,000 becomes 2,147,483,647.
  FRecordCount = info.RecordCount > INT32_MAX ? INT32_MAX : static_cast<int>(info.RecordCount);
  FTable = std::move(info.Table);
  FOpened = true;
  FEnded = info.AllFetched;
  endResetModel();
  AppendRows(info.FirstRows);
  emit Opened();
  if (FEnded) emit FetchEnded();
}

// In a batch, Text holds every cell of every row back to back, RowStarts gives each row's offset
// into Text, and CellEnds gives each cell's end relative to its row's start. For example, a row
// "abcde" with cells "ab" and "cde" has cell ends 2 and 5. Nothing is inserted for an empty batch
// or before the columns are known.
void TQueryResultModel::AppendRows(TRowBatch& batch) {
  const int n = batch.RowCount();
  if (n == 0 || FieldCount() == 0) return;
  beginInsertRows({}, FRows, FRows + n - 1);
  FTexts.push_back(std::move(batch.Text));
  static const char kNoText = 0;
  // An empty Text still gives each row a valid pointer, so zero-length cells can be read from it.
  const char* base = FTexts.back().empty() ? &kNoText : FTexts.back().data();
  FRowData.reserve(FRowData.size() + static_cast<size_t>(n));
  for (uint32_t start : batch.RowStarts) FRowData.push_back(base + start);
  FCellEnds.insert(FCellEnds.end(), batch.CellEnds.begin(), batch.CellEnds.end());
  FNulls.insert(FNulls.end(), batch.Nulls.begin(), batch.Nulls.end());
  FRows += n;
  endInsertRows();
  emit RowsArrived();
}

// Only the first call counts: later calls, such as the worker's own end after StopFetch, emit
// nothing and leave FStopped as it was.
void TQueryResultModel::EndFetch(bool stopped) {
  FFetchPending = false;
  if (FEnded) return;
  FEnded = true;
  FStopped = stopped;
  emit FetchEnded();
}

void TQueryResultModel::FetchAll() {
  if (AllFetched() || !FWorker) return;
  // The pending flag keeps canFetchMore from asking the worker again while the request runs.
  FFetchPending = true;
  FWorker->FetchAll();
}

void TQueryResultModel::StopFetch() {
  if (!FWorker) return;
  FWorker->Stop();
  // Done at once for the window: rows the worker still sends are left out.
  EndFetch(true);
}

// Cells are numbered row by row: with 3 columns, row 2, column 1 is cell 7. A text written back by
// a post or a reread overrides the batch text, and an index out of range gives an empty view. The
// view points into the model's own storage.
std::string_view TQueryResultModel::CellView(int row, int col) const {
  if (row < 0 || row >= FRows || col < 0 || col >= FieldCount()) return {};
  const size_t cell = static_cast<size_t>(row) * FNames.size() + static_cast<size_t>(col);
  if (!FWritten.empty())
    if (auto written = FWritten.find(cell); written != FWritten.end()) return written->second;
  return ReadView(cell, row, col);
}

std::string_view TQueryResultModel::ReadView(size_t cell, int row, int col) const {
  // Callers pass a cell in range, as nothing is checked here; a row's first cell starts at offset
  // 0 and every other cell at the end of the one before it.
  const uint32_t start = col == 0 ? 0 : FCellEnds[cell - 1];
  return std::string_view(FRowData[static_cast<size_t>(row)] + start, FCellEnds[cell] - start);
}

bool TQueryResultModel::CellIsNull(int row, int col) const {
  if (row < 0 || row >= FRows || col < 0 || col >= FieldCount()) return false;
  const size_t cell = static_cast<size_t>(row) * FNames.size() + static_cast<size_t>(col);
  // Cells past the end of FNulls count as not null.
  return cell < FNulls.size() && FNulls[cell];
}

void TQueryResultModel::WriteCell(int row, int col, const std::string& text, bool null) {
  const size_t cell = static_cast<size_t>(row) * FNames.size() + static_cast<size_t>(col);
  // A text equal to the one read removes the override, so FWritten holds only cells that differ
  // from the batch.
  if (text == ReadView(cell, row, col))
    FWritten.erase(cell);
  else
    FWritten[cell] = text;
  if (cell < FNulls.size()) FNulls[cell] = null;
}

// ------------------------------------------------------------ editing

std::string TQueryResultModel::EditRefusal(int row, int col) const {
  // Returns an empty string when the cell can be edited; otherwise it returns the sentence shown
  // to the user, from the first check that fails, in this order.
  if (!FEditing || !FOpened) return "The grid's cells cannot be edited.";
  if (row < 0 || row >= FRows || col < 0 || col >= FieldCount()) return "There is no cell to edit.";
  if (!FTable) return "The result's cells cannot be edited.";
  if (std::string why = FTable->CellReason(col); !why.empty()) return why;
  if (FTable->Pending) return "The rest of the rows is being read; the cells can be edited once it is there.";
  for (const TPosting& posting : FPosting)
    if (posting.Row == row) return "The row is being written; it can be edited again once it is.";
  // Checking emptiness first spares a lookup in the common case of no marked rows; the same holds
  // for FGone.
  if (!FUnread.empty() && FUnread.count(row))
    return "The row was written but could not be read back; run the statement again to edit it.";
  if (!FGone.empty() && FGone.count(row))
    return "The row is no longer on the server (the transaction the server rolled back had made it, or it was "
           "deleted since), so it cannot be edited.";
  return {};
}

// The pending edits of the row being edited come first, then the changes of posts still waiting
// for the worker; nullptr means the cell shows its read or written text.
const std::string* TQueryResultModel::EditText(int row, int col) const {
  if (row == FEditRow)
    if (auto edit = FEdits.find(col); edit != FEdits.end()) return &edit->second;
  for (const TPosting& posting : FPosting)
    if (posting.Row == row)
      if (auto change = posting.Changes.find(col); change != posting.Changes.end()) return &change->second;
  return nullptr;
}

bool TQueryResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Edits go only through EditRole and only into cells EditRefusal allows.
  if (role != Qt::EditRole || !index.isValid() || !EditRefusal(index.row(), index.column()).empty()) return false;
  const int row = index.row(), col = index.column();
  // Editing a cell in another row posts the row that was being edited first, so only one row
  // collects edits at a time.
  if (FEditRow >= 0 && FEditRow != row) PostRow();
  const std::string text = value.toString().toStdString();
  // The text as it was (a NULL left empty too) is no change.
  if (text == CellView(row, col))
    FEdits.erase(col);
  else
    FEdits[col] = text;
  // When the edits come back to the texts as they were, no row counts as edited any more.
  FEditRow = FEdits.empty() ? -1 : row;
  emit dataChanged(index, index);
  emit EditStateChanged();
  return true;
}

// The worker gets every current value and null flag of the row plus the changed columns with their
// new texts. With no worker or no editable table, the edits are dropped instead.
void TQueryResultModel::PostRow() {
  if (FEditRow < 0) return;
  if (!FWorker || !FTable || !FTable->Editable()) {
    CancelEdit();
    return;
  }
  TRowEdit edit;
  for (int c = 0; c < FieldCount(); ++c) {
    edit.Values.push_back(CellText(FEditRow, c));
    edit.Nulls.push_back(CellIsNull(FEditRow, c));
  }
  for (const auto& [col, text] : FEdits) edit.Changes.emplace_back(col, text);
  // The row shows its edits until the worker answers.
  FPosting.push_back({FEditRow, std::move(FEdits)});
  FEdits.clear();
  FEditRow = -1;
  // The count of rolled-back transactions seen so far goes along with the row.
  FWorker->PostRow(std::move(edit), FLostSeen);
  emit EditStateChanged();
}

// A post read back writes the server's values, a post written but not read back writes the typed
// text and bars the row, and a failed post writes nothing, so the row shows its earlier text again
// once the posting is removed.
void TQueryResultModel::TakePosted(const TRowPost& post) {
  if (FPosting.empty()) return;
  const TPosting posting = std::move(FPosting.front());
  FPosting.pop_front();
  if (post.ReadBack()) {
    // The row as the server now holds it.
    for (int c = 0; c < FieldCount() && static_cast<size_t>(c) < post.Values.size(); ++c)
      WriteCell(posting.Row, c, post.Values[static_cast<size_t>(c)], post.Nulls[static_cast<size_t>(c)]);
  } else if (post.Written()) {
    // Written as typed, but what the server holds is not known: no further edit.
    for (const auto& [col, text] : posting.Changes) WriteCell(posting.Row, col, text, false);
    FUnread.insert(posting.Row);
  }
  std::string error = post.Error;
  if (post.SessionEnded) {
    // Nothing is written without the session: the rows stay as they are shown.
    if (FTable && FTable->Editable()) {
      // The table is shared and const, so a copy carries the new reason and replaces it.
      auto table = std::make_shared<TResultTable>(*FTable);
      table->ReadOnlyReason =
          "The server ended this window's session, so the cells cannot be edited: run the statement again to edit "
          "its rows.";
      FTable = std::move(table);
    }
    error = JoinSentences(error, SessionEndedText(post.TransactionLost));
  } else if (post.TransactionLost) {
    error = JoinSentences(error, kTransactionRolledBackText);
  }
  emit dataChanged(index(posting.Row, 0), index(posting.Row, FieldCount() - 1));
  // Counted before the reread, so later posts carry the new count.
  if (post.TransactionLost) {
    // What the grid showed was read in the transaction the server rolled back.
    ++FLostSeen;
    RereadRows();
  }
  emit EditStateChanged();
  emit PostEnded(QString::fromStdString(error), QString::fromStdString(post.Note));
}

// Every row is asked for by its shown key, which includes texts written back. When a post changed
// a key column, the key as first read is asked for too. For example, if row 4 shows key "12" but
// was read with "10", both keys go out and rows holds 4 twice. The row list is queued for
// TakeReread.
void TQueryResultModel::RereadRows() {
  if (!FWorker || !FTable || FTable->Key.empty()) return;
  std::vector<std::vector<std::string>> keys;
  std::vector<int> rows;
  keys.reserve(static_cast<size_t>(FRows));
  rows.reserve(static_cast<size_t>(FRows));
  for (int r = 0; r < FRows; ++r) {
    std::vector<std::string> shown, read;
    bool differs = false;
    for (int col : FTable->Key) {
      const size_t cell = static_cast<size_t>(r) * FNames.size() + static_cast<size_t>(col);
      shown.push_back(CellText(r, col));
      read.emplace_back(ReadView(cell, r, col));
      differs = differs || shown.back() != read.back();
    }
    keys.push_back(std::move(shown));
    rows.push_back(r);
    // A key a post changed in the transaction: the row may hold the one it was read with.
    if (differs) {
      keys.push_back(std::move(read));
      rows.push_back(r);
    }
  }
  FRereadRows.push_back(std::move(rows));
  FWorker->RereadRows(std::move(keys));
}

// Each answer pairs with the key at the same place; the first key found for a row writes it and a
// second is skipped. A failed reread changes nothing and reports no rows gone.
void TQueryResultModel::TakeReread(std::vector<TKeyedRow>& rows, const std::string& error) {
  if (FRereadRows.empty()) return;
  const std::vector<int> rowOf = std::move(FRereadRows.front());
  FRereadRows.pop_front();
  if (!error.empty()) {
    emit RowsReread(0, QString::fromStdString(error));
    return;
  }
  std::vector<bool> found(static_cast<size_t>(FRows), false);
  for (size_t k = 0; k < rows.size() && k < rowOf.size(); ++k) {
    const int r = rowOf[k];
    if (!rows[k].Found || r < 0 || r >= FRows || found[static_cast<size_t>(r)]) continue;
    found[static_cast<size_t>(r)] = true;
    for (int c = 0; c < FieldCount() && static_cast<size_t>(c) < rows[k].Values.size(); ++c)
      WriteCell(r, c, rows[k].Values[static_cast<size_t>(c)], rows[k].Nulls[static_cast<size_t>(c)]);
    FUnread.erase(r);
    FGone.erase(r);
  }
  // Every row that no key found is marked gone and shown struck out.
  int gone = 0;
  for (int r = 0; r < FRows; ++r)
    if (!found[static_cast<size_t>(r)]) {
      FGone.insert(r);
      ++gone;
    }
  if (FRows > 0) emit dataChanged(index(0, 0), index(FRows - 1, FieldCount() - 1));
  emit EditStateChanged();
  emit RowsReread(gone, QString());
}

// Only the unposted edits of the row go; posts already handed to the worker keep their place.
void TQueryResultModel::CancelEdit() {
  if (FEditRow < 0) return;
  const int row = FEditRow;
  FEdits.clear();
  FEditRow = -1;
  emit dataChanged(index(row, 0), index(row, FieldCount() - 1));
  emit EditStateChanged();
}

int TQueryResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRows; }

int TQueryResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FieldCount(); }

QVariant TQueryResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::EditRole) {
    // The edit lookups are skipped when no edit or post is outstanding.
    const std::string* edited = FEditRow >= 0 || !FPosting.empty() ? EditText(index.row(), index.column()) : nullptr;
    const std::string_view text = edited ? std::string_view(*edited) : CellView(index.row(), index.column());
    // Short texts get no tooltip: only a text of 40 characters or more shows one.
    if (role == Qt::ToolTipRole && text.size() < 40) return {};
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  }
  if (role == Qt::TextAlignmentRole && IsNumber(FTypes[index.column()]))
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role == Qt::FontRole && !FGone.empty() && FGone.count(index.row())) {
    // A row the server no longer holds.
    QFont font;
    font.setStrikeOut(true);
    return font;
  }
  return {};
}

QVariant TQueryResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // One-based, so the first row shows 1.
  if (orientation == Qt::Vertical) return section + 1;  // the record number
  if (section < 0 || section >= FieldCount()) return {};
  return QString::fromStdString(FNames[section]);
}

Qt::ItemFlags TQueryResultModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // A cell is editable only while EditRefusal has nothing against it, so the view opens no editor
  // on other cells.
  if (FEditing && EditRefusal(index.row(), index.column()).empty()) flags |= Qt::ItemIsEditable;
  return flags;
}

bool TQueryResultModel::canFetchMore(const QModelIndex& parent) const {
  // False while a request runs, so scrolling does not stack requests.
  return !parent.isValid() && !AllFetched() && !FFetchPending;
}

void TQueryResultModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent) || !FWorker) return;
  FFetchPending = true;
  // Each request asks for FetchRows more rows.
  FWorker->Fetch(FetchRows);
}

// ------------------------------------------------------------ TDBGridSelectOptions

void TDBGridSelectOptions::Clear() {
  Mode = smNone;
  SelectedColumn = -1;
  SelectedRow = -1;
}

void TDBGridSelectOptions::SelectColumn(int col) {
  // Each selection call does nothing while the grid is not active, and sets the fields that do not
  // apply to -1.
  if (!FGrid->Active()) return;
  Mode = smColumn;
  SelectedColumn = col;
  SelectedRow = -1;
}

void TDBGridSelectOptions::SelectRow(int row) {
  if (!FGrid->Active()) return;
  Mode = smRow;
  SelectedColumn = -1;
  SelectedRow = row;
}

void TDBGridSelectOptions::SelectCell(int col, int row) {
  if (!FGrid->Active()) return;
  Mode = smCell;
  SelectedColumn = col;
  SelectedRow = row;
}

void TDBGridSelectOptions::SelectAll() {
  if (!FGrid->Active()) return;
  Mode = smAll;
  SelectedColumn = -1;
  SelectedRow = -1;
}

// Only fetched rows are copied, with read or written texts rather than pending edits. A column
// gives its name and then one cell per line; a row gives the current row's cells split by tabs,
// with no header and no line end. A cell gives its text only, and everything gives a tab-separated
// header followed by every row, each ending in CRLF. Row and cell copies use the current row, or
// row 0 when none is current.
std::string TDBGridSelectOptions::CopyText() {
  TQueryResultModel& m = *FGrid->Model();
  if (!m.Active() || m.FetchedCount() == 0) return {};
  const int current = FGrid->CurrentRow() >= 0 ? FGrid->CurrentRow() : 0;
  const int columns = m.FieldCount();
  std::string text;
  switch (Mode) {
    case smColumn: {
      if (SelectedColumn < 0 || SelectedColumn >= columns) return {};
      text = m.FieldName(SelectedColumn) + "\r\n";
      for (int r = 0; r < m.FetchedCount(); ++r) {
        text += m.CellView(r, SelectedColumn);
        text += "\r\n";
      }
      return text;
    }
    case smRow:
      for (int c = 0; c < columns; ++c) {
        if (c) text += '\t';
        text += m.CellView(current, c);
      }
      return text;
    case smCell:
      if (SelectedColumn < 0 || SelectedColumn >= columns) return {};
      return m.CellText(current, SelectedColumn);
    case smAll:
      for (int c = 0; c < columns; ++c) {
        if (c) text += '\t';
        text += m.FieldName(c);
      }
      text += "\r\n";
      for (int r = 0; r < m.FetchedCount(); ++r) {
        for (int c = 0; c < columns; ++c) {
          if (c) text += '\t';
          text += m.CellView(r, c);
        }
        text += "\r\n";
      }
      return text;
    case smNone: break;
  }
  return {};
}

void TDBGridSelectOptions::Copy() {
  // Nothing is copied with no selection mode or no fetched rows, so the clipboard keeps what it
  // held.
  if (Mode == smNone || !FGrid->Model()->Active() || FGrid->Model()->FetchedCount() == 0) return;
  QApplication::clipboard()->setText(QString::fromStdString(CopyText()));
}

// ------------------------------------------------------------ TPanDBGrid

namespace {

// The cells' editor holds a text of any length (a line editor's own limit
// is 32,767 characters, and it would cut a longer text).
class TCellDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // The limit is raised on line editors only; other editors are returned unchanged.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setMaxLength(std::numeric_limits<int>::max());
    return editor;
  }
};

}  // namespace

// No edit trigger is set until SetEditing turns editing on. Rows keep a fixed height of the font's
// height plus 6 pixels.
TPanDBGrid::TPanDBGrid(QWidget* parent)
    : QTableView(parent), FModel(new TQueryResultModel(this)), FSelectOptions(this) {
  setModel(FModel);
  setItemDelegate(new TCellDelegate(this));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setAlternatingRowColors(true);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setMinimumWidth(30);
  verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(true);
  // A header click moves the current cell to that column, in the current row or row 0, and selects
  // the whole column.
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
    FSelectOptions.SelectColumn(col);
    if (FModel->FetchedCount() > 0) setCurrentIndex(FModel->index(CurrentRow() < 0 ? 0 : CurrentRow(), col));
    selectColumn(col);
  });
  // The current column is kept, or column 0 is used, when a row header is clicked.
  connect(verticalHeader(), &QHeaderView::sectionClicked, this, [this](int row) {
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(FModel->index(row, col));
    FSelectOptions.SelectRow(row);
    selectRow(row);
  });
  connect(this, &QTableView::clicked, this,
          [this](const QModelIndex& index) { FSelectOptions.SelectCell(index.column(), index.row()); });
  // The corner button selects everything.
  if (auto* corner = findChild<QAbstractButton*>()) {
    // The button's own connection to the view is removed, so the click goes only to the lambda
    // below and sets the select-all mode too.
    corner->disconnect(this);
    connect(corner, &QAbstractButton::clicked, this, [this] {
      FSelectOptions.SelectAll();
      selectAll();
    });
  }
  // Columns are sized to the contents once at open, then capped by any width limit set before.
  connect(FModel, &TQueryResultModel::Opened, this, [this] {
    resizeColumnsToContents();
    if (FMaxColumnWidth > 0) LimitColumnWidths(FMaxColumnWidth);
  });
  connect(FModel, &TQueryResultModel::RowsArrived, this, [this] { ScheduleRefit(); });
  // An edited or written cell widens its column as arriving rows do.
  connect(FModel, &QAbstractItemModel::dataChanged, this, [this] { ScheduleRefit(); });
  // Keys held while the rows were read go into their cell once the table is known.
  connect(FModel, &TQueryResultModel::EditStateChanged, this, [this] {
    if (FHeldCell.isValid() && FModel->Table() && !FModel->Table()->Pending) ReleaseHeldKeys();
  });
  // A reset leaves the held cell's index without meaning, so held keys are dropped silently.
  connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    FHeldCell = QPersistentModelIndex();
    FHeldKeys.clear();
  });
  // Actions deferred until all rows are read run here; a stopped fetch also ends here, so they run
  // on the rows fetched so far.
  connect(FModel, &TQueryResultModel::FetchEnded, this, [this] {
    if (FGoToLast) {
      FGoToLast = false;
      MoveToLast();
    }
    if (FCopyPending) {
      FCopyPending = false;
      CopyToClipboard();
    }
  });
}

TPanDBGrid::~TPanDBGrid() = default;

void TPanDBGrid::ResetSelection() {
  FSelectOptions.Clear();
  clearSelection();
}

void TPanDBGrid::OpenQuery(TUniConnection* source, const std::string& sql, bool countRecords) {
  // Closing first clears the deferred go-to-last and copy.
  CloseQuery();
  FModel->Open(source, sql, countRecords);
}

void TPanDBGrid::CloseQuery() {
  ResetSelection();
  FGoToLast = false;
  FCopyPending = false;
  FModel->Close();
}

// The limit is stored, so later opens and refits keep to it; columns already narrower stay as they
// are.
void TPanDBGrid::LimitColumnWidths(int maxWidth) {
  FMaxColumnWidth = maxWidth;
  for (int c = 0; c < FModel->columnCount(); ++c)
    if (columnWidth(c) > maxWidth) setColumnWidth(c, maxWidth);
}

// Many arriving batches or changed cells in one turn of the event loop lead to a single refit.
void TPanDBGrid::ScheduleRefit() {
  if (FRefitPending) return;
  FRefitPending = true;
  // After the view has laid out the new rows.
  QTimer::singleShot(0, this, [this] {
    FRefitPending = false;
    RefitColumns();
  });
}

// Columns only widen here: one that is wide enough, or that the user has already widened, is left
// alone, and hidden columns are skipped.
void TPanDBGrid::RefitColumns() {
  for (int c = 0; c < FModel->columnCount(); ++c) {
    if (isColumnHidden(c)) continue;
    int wanted = std::max(sizeHintForColumn(c), horizontalHeader()->sectionSizeHint(c));
    if (FMaxColumnWidth > 0) wanted = std::min(wanted, FMaxColumnWidth);
    if (wanted > columnWidth(c)) setColumnWidth(c, wanted);
  }
}

int TPanDBGrid::CurrentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void TPanDBGrid::GoToLast() {
  // Until every row is read, the move waits for FetchEnded.
  if (!FModel->AllFetched()) {
    FGoToLast = true;
    FModel->FetchAll();
    return;
  }
  MoveToLast();
}

// The current column is kept, and a cell selection follows the new current cell.
void TPanDBGrid::MoveToLast() {
  if (FModel->FetchedCount() == 0) return;
  const int col = currentIndex().isValid() ? currentIndex().column() : 0;
  const QModelIndex last = FModel->index(FModel->FetchedCount() - 1, col);
  setCurrentIndex(last);
  scrollTo(last, QAbstractItemView::PositionAtBottom);
  if (FSelectOptions.Mode == TDBGridSelectOptions::smCell) FSelectOptions.SelectCell(col, last.row());
  RefitColumns();
}

// A column or full copy needs every row, so it waits for the rest; a row or cell copy is made at
// once.
void TPanDBGrid::CopyToClipboard() {
  const auto mode = FSelectOptions.Mode;
  const bool allRows = mode == TDBGridSelectOptions::smColumn || mode == TDBGridSelectOptions::smAll;
  if (allRows && !FModel->AllFetched() && FModel->FetchedCount() > 0) {
    // The rest of the rows first; the copy is made when they are there.
    FCopyPending = true;
    FModel->FetchAll();
    return;
  }
  FSelectOptions.Copy();
}

void TPanDBGrid::SetEditing(bool on) {
  FModel->SetEditing(on);
  // Typing, a double click or the edit key opens a cell's editor only while editing is on.
  setEditTriggers(on ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                           QAbstractItemView::EditKeyPressed
                     : QAbstractItemView::NoEditTriggers);
}

// Returns true and signals the reason when the cell cannot be edited. A pending table also starts
// reading the rest of the rows.
bool TPanDBGrid::RefuseEdit(const QModelIndex& index) {
  const std::string why = FModel->EditRefusal(index.row(), index.column());
  if (why.empty()) return false;
  // The rows still to come are asked for: the cells can be edited once they are there.
  if (FModel->Table() && FModel->Table()->Pending && !FModel->AllFetched()) FModel->FetchAll();
  emit EditRefused(QString::fromStdString(why));
  return true;
}

void TPanDBGrid::PasteText(const std::string& text) {
  // Pasting works only in cell selection mode, on the current row's selected column, and replaces
  // the cell's whole text.
  if (!FModel->Editing() || FSelectOptions.Mode != TDBGridSelectOptions::smCell) return;
  const QModelIndex cell = FModel->index(CurrentRow(), FSelectOptions.SelectedColumn);
  if (!cell.isValid()) return;
  // While keys are held, a paste is held with them, but only for the held cell. Pasting at a cell
  // that can be held starts holding.
  if (FHeldCell.isValid() || HoldsFor(cell)) {
    if (!FHeldCell.isValid()) StartHolding(cell);
    if (FHeldCell == cell) FHeldKeys.push_back({0, Qt::NoModifier, QString::fromStdString(text), true});
    return;
  }
  if (RefuseEdit(cell)) return;
  FModel->setData(cell, QString::fromStdString(text), Qt::EditRole);
}

bool TPanDBGrid::HoldsFor(const QModelIndex& cell) const {
  const TResultTable* table = FModel->Table();
  // A cell is held for when its column has no reason against editing and the table is still
  // pending; the other refusals are checked again when the keys are played.
  return cell.isValid() && table && table->Pending && table->CellReason(cell.column()).empty();
}

void TPanDBGrid::StartHolding(const QModelIndex& cell) {
  FHeldCell = cell;
  FHeldKeys.clear();
  // The rest of the rows is read now, not when the view scrolls to it.
  FModel->FetchAll();
  emit EditNotice("The rest of the rows is being read; what is typed goes into the cell once it is there.");
}

namespace {

// A key that types its text (not a shortcut).
bool IsTyping(const QString& text, Qt::KeyboardModifiers modifiers) {
  // Shift is allowed, so capitals and shifted symbols count as typing.
  return !text.isEmpty() && text.at(0).isPrint() &&
         !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool IsTyping(const QKeyEvent* event) { return IsTyping(event->text(), event->modifiers()); }

// Why a cell whose text holds line breaks takes no typed key.
const char* const kLineBreaksText =
    "the text of the cell holds line breaks, which the cell's editor cannot hold, so it is not edited in place; "
    "Paste replaces it whole.";

// Modifier keys alone are never held: their state travels with the key they modify.
bool IsModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
         key == Qt::Key_AltGr || key == Qt::Key_CapsLock || key == Qt::Key_NumLock;
}

// A key that takes the current cell elsewhere: from an open cell editor
// (which keeps Home, End, Left and Right for its text), or from the grid.
bool LeavesCell(int key, Qt::KeyboardModifiers modifiers, bool editorOpen) {
  // With the editor open, Home and End move its caret and only Ctrl+Home or Ctrl+End leave; Left
  // and Right leave only when no editor is open.
  switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    case Qt::Key_Home:
    case Qt::Key_End: return !editorOpen || (modifiers & Qt::ControlModifier);
    case Qt::Key_Left:
    case Qt::Key_Right: return !editorOpen;
    default: return false;
  }
}

}  // namespace

// Holding starts only on a typing key or F2 at a cell HoldsFor accepts. From then on every key is
// taken, even the arrows, until the keys are played or dropped.
bool TPanDBGrid::HoldKey(QKeyEvent* event) {
  const int key = event->key();
  if (!FHeldCell.isValid()) {
    if (!(IsTyping(event) || key == Qt::Key_F2) || !HoldsFor(currentIndex())) return false;
    StartHolding(currentIndex());
  }
  // Every key is for the cell's editor, to come: none moves the grid meanwhile.
  if (!IsModifierKey(key)) FHeldKeys.push_back({key, event->modifiers(), event->text(), false});
  return true;
}

QModelIndex TPanDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  // While held keys are played, the view's cursor moves are suppressed, so a key sent to
  // keyPressEvent cannot change the current cell.
  if (FPlaying) return currentIndex();
  return QTableView::moveCursor(cursorAction, modifiers);
}

void TPanDBGrid::ReleaseHeldKeys() {
  const QModelIndex cell = FHeldCell;
  // The held state is cleared before playing, so a key replayed through keyPressEvent is not held
  // again by HoldKey.
  const std::vector<THeldKey> keys = std::move(FHeldKeys);
  FHeldCell = QPersistentModelIndex();
  FHeldKeys.clear();
  if (!cell.isValid()) return;
  // The table is no longer pending, but another reason, such as a post or a gone row, may now
  // refuse the cell.
  if (const std::string why = FModel->EditRefusal(cell.row(), cell.column()); !why.empty()) {
    emit EditRefused(QString::fromStdString(JoinSentences(why, "The keys typed were not taken.")));
    return;
  }
  // Played as they were pressed: into the grid, or into the editor they
  // opened; the first that would leave the cell ends them.
  auto openEditor = [&]() -> QWidget* {
    return state() == QAbstractItemView::EditingState ? indexWidget(cell) : nullptr;
  };
  QString stoppedAt;
  // Keys the cell could not take in place (its text holds line breaks): those
  // after them are not played either, as they typed on from there; a paste
  // still replaces the text.
  bool refused = false, pasted = false;
  FPlaying = true;
  for (const THeldKey& held : keys) {
    QWidget* editor = openEditor();
    if (held.Paste) {
      // Into the editor's text where it is open, else over the cell's text.
      if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->insert(held.Text);
      else
        FModel->setData(cell, held.Text, Qt::EditRole);
      pasted = true;
      continue;
    }
    if (refused) continue;
    // With no editor open, a typing key or F2 on text with line breaks would be refused by edit(),
    // so this key and every later non-paste key are skipped.
    if (!editor && (IsTyping(held.Text, held.Modifiers) || held.Key == Qt::Key_F2) && HoldsLineBreaks(cell)) {
      refused = true;
      continue;
    }
    if (LeavesCell(held.Key, held.Modifiers, editor != nullptr)) {
      // The key's name for the notice, such as "Ctrl+Home" in the platform's own spelling.
      stoppedAt = QKeySequence(held.Key | held.Modifiers).toString(QKeySequence::NativeText);
      break;
    }
    // Without an editor, the grid's own key handling opens one through the AnyKeyPressed trigger
    // and gives it the key.
    QKeyEvent event(QEvent::KeyPress, held.Key, held.Modifiers, held.Text);
    if (editor)
      QCoreApplication::sendEvent(editor, &event);
    else
      keyPressEvent(&event);
    if (currentIndex() != cell) break;  // nothing moves it while playing; a guard all the same
  }
  FPlaying = false;
  if (refused) {
    emit EditNotice(
        QString("The rest of the rows was read; ") +
        (pasted ? "the paste went into the cell, the keys typed did not: " : "what was typed was not taken: ") +
        kLineBreaksText);
    return;
  }
  // The keys may have left the cell as it was (an Esc dropping the editor's text).
  if (!openEditor() && !FModel->CellEdited(cell.row(), cell.column())) {
    emit EditNotice(
        "The rest of the rows was read; the keys typed were played into the cell, which they left as it "
        "was.");
    return;
  }
  if (stoppedAt.isEmpty()) {
    emit EditNotice("The rest of the rows was read; what was typed went into the cell.");
    return;
  }
  emit EditNotice("The rest of the rows was read; what was typed went into the cell up to " + stoppedAt +
                  ", which would have left the cell: that key and those after it were not taken.");
}

void TPanDBGrid::DropHeldKeys(const std::string& why) {
  FHeldCell = QPersistentModelIndex();
  FHeldKeys.clear();
  emit EditNotice(QString::fromStdString(why));
}

bool TPanDBGrid::HoldsLineBreaks(const QModelIndex& index) const {
  // EditRole includes pending edits, so a typed line break counts too.
  const QString text = FModel->data(index, Qt::EditRole).toString();
  return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

bool TPanDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  // A text with line breaks does not go into the one-line editor, which
  // would not hold it whole; Paste still replaces it. A key typed into it is
  // not taken (and moves nothing, see keyboardSearch).
  if (FModel->Editing() && index.isValid() && (editTriggers() & trigger) &&
      FModel->EditRefusal(index.row(), index.column()).empty() && HoldsLineBreaks(index)) {
    const QString why = kLineBreaksText;
    emit EditRefused(trigger == AnyKeyPressed ? "What was typed was not taken: " + why
                                              : why.at(0).toUpper() + why.mid(1));
    return false;
  }
  return QTableView::edit(index, trigger, event);
}

void TPanDBGrid::keyboardSearch(const QString&) {
  // A typed key is text for a cell, never a search: the view's own search
  // would make the next row whose text starts with the key current, and the
  // keys after it would go into that row's cell.
}

void TPanDBGrid::StartEdit() {
  // The refusal says why the edit did not start.
  if (!FModel->Editing() || !currentIndex().isValid() || RefuseEdit(currentIndex())) return;
  setFocus();
  edit(currentIndex());
}

// Committing hands the editor's text to setData before closing, so the row's edits include it. The
// editor is found through the index widget or, failing that, through the focused widget inside the
// viewport.
void TPanDBGrid::CloseOpenEditor(bool commit) {
  if (state() != QAbstractItemView::EditingState) return;
  QWidget* editor = indexWidget(currentIndex());
  if (!editor) {
    // A delegate's editor is a child of the viewport holding the focus.
    QWidget* focus = QApplication::focusWidget();
    if (focus && viewport()->isAncestorOf(focus)) editor = focus;
  }
  if (!editor) return;
  if (commit) commitData(editor);
  closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TPanDBGrid::PostEdit() {
  // The editor is committed first, so its text is among the edits that are posted.
  CloseOpenEditor(true);
  FModel->PostRow();
}

void TPanDBGrid::CancelEdit() {
  // The editor is closed without committing, so its text is dropped along with the row's edits.
  CloseOpenEditor(false);
  FModel->CancelEdit();
}

void TPanDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (FHeldCell.isValid() && current != FHeldCell)
    DropHeldKeys("The keys typed were dropped: another cell was chosen before the rest of the rows was read.");
  // Moving to another row posts the row left, as a data set posts.
  if (previous.isValid() && current.row() != previous.row() && FModel->EditedRow() == previous.row()) FModel->PostRow();
}

// Copy works in every mode. With editing on, paste, held keys, Escape and refused typing are
// handled before the view; holding comes first, so an Escape typed while holding is held instead
// of cancelling.
void TPanDBGrid::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopyToClipboard();
    return;
  }
  if (FModel->Editing()) {
    if (event->matches(QKeySequence::Paste)) {
      PasteText(QApplication::clipboard()->text().toStdString());
      return;
    }
    if (HoldKey(event)) return;
    if (event->key() == Qt::Key_Escape && FModel->EditedRow() >= 0) {
      CancelEdit();
      return;
    }
    // A key that types into a cell that cannot be edited says why.
    if ((IsTyping(event) || event->key() == Qt::Key_F2) && currentIndex().isValid() && RefuseEdit(currentIndex()))
      return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    FSelectOptions.SelectAll();
    selectAll();
    return;
  }
  if (event->matches(QKeySequence::MoveToEndOfDocument)) {
    GoToLast();
    return;
  }
  QTableView::keyPressEvent(event);
  // Keys move the current cell: a selected cell follows it.
  if (FSelectOptions.Mode == TDBGridSelectOptions::smCell && currentIndex().isValid())
    FSelectOptions.SelectCell(currentIndex().column(), currentIndex().row());
}

// ------------------------------------------------------------ navigator

QToolBar* CreateDBNavigator(TPanDBGrid* grid, QWidget* parent, bool editing) {
  auto* bar = new QToolBar(parent);
  // Each action and its tool button get the same object name. The grid is the connection's
  // context, so the actions stop calling it once it is destroyed.
  auto button = [&](const char* name, const char* hint, QStyle::StandardPixmap icon, auto action) {
    QAction* a = bar->addAction(bar->style()->standardIcon(icon), hint);
    a->setObjectName(name);
    a->setToolTip(hint);
    if (QWidget* widget = bar->widgetForAction(a)) widget->setObjectName(name);
    QObject::connect(a, &QAction::triggered, grid, action);
  };
  button("nbFirst", "First record", QStyle::SP_MediaSkipBackward, [grid] {
    if (grid->Model()->FetchedCount() == 0) return;
    // Row 0 is selected and the view scrolled to the top; nothing happens with no rows.
    grid->selectRow(0);
    grid->scrollToTop();
  });
  button("nbPrior", "Prior record", QStyle::SP_MediaSeekBackward, [grid] {
    const int row = grid->CurrentRow();
    if (row > 0) grid->selectRow(row - 1);
  });
  button("nbNext", "Next record", QStyle::SP_MediaSeekForward, [grid] {
    TQueryResultModel* model = grid->Model();
    const int row = grid->CurrentRow();
    // At the last fetched row, more rows are asked for; the move happens only when a next row has
    // already been fetched.
    if (row + 1 >= model->FetchedCount() && model->canFetchMore({})) model->fetchMore({});
    if (row + 1 < model->FetchedCount()) grid->selectRow(row + 1);
  });
  button("nbLast", "Last record", QStyle::SP_MediaSkipForward, [grid] { grid->GoToLast(); });
  // The edit, post and cancel buttons are added only for an editing grid.
  if (editing) {
    bar->addSeparator();
    button("nbEdit", "Edit record", QStyle::SP_FileDialogDetailedView, [grid] { grid->StartEdit(); });
    button("nbPost", "Post edit", QStyle::SP_DialogApplyButton, [grid] { grid->PostEdit(); });
    button("nbCancel", "Cancel edit", QStyle::SP_DialogCancelButton, [grid] { grid->CancelEdit(); });
  }
  return bar;
}
