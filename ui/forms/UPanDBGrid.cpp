/*
 * Implements the streamed result grid. TQueryResultModel owns a cloned connection and a
 * forward-only query, and keeps the cell texts read so far in one flat vector. When the view calls
 * fetchMore, it adds FetchRows more rows. TDBGridSelectOptions records the last column, row, cell
 * or all selection and builds the clipboard text from the model. TPanDBGrid routes header, cell,
 * corner-button and key actions to those options. It clears the selection before every open,
 * attach or close, so a stale mode never points into another result.
 */
#include "ui/forms/UPanDBGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>

#include "foundation/UStringUtil.h"
#include "platform/db/Uni.h"

namespace {

// Only these types are turned into hexadecimal text when read. Every other type keeps the field's
// own string text.
bool IsBinary(TFieldType type) { return type == ftBytes || type == ftVarBytes || type == ftBlob; }

// Columns of these types are right-aligned in data() through TextAlignmentRole.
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
    case ftSingle:
      return true;
    default:
      return false;
  }
}

// Returned by reference for cells out of range, so CellText can hand back a reference without
// touching FCells.
const std::string kEmpty;

}  // namespace

// ------------------------------------------------------------ TQueryResultModel

TQueryResultModel::TQueryResultModel(QObject* parent) : QAbstractTableModel(parent) {}

TQueryResultModel::~TQueryResultModel() { Release(); }

// Drops the query and the connection without telling the views; Close wraps this call in a model
// reset. A stream still running is aborted rather than read to its end.
void TQueryResultModel::Release() {
  if (FQuery) {
    // Reading the rest of a large result would keep the window waiting: cut it off.
    if (FQuery->IsStreaming()) FQuery->Abort();
    else FQuery->Close();
  }
  // The query is freed before the connection it was created on.
  FQuery.reset();
  FConnection.reset();
}

// Back to the closed state: no fields, no rows and a count of -1. The reset signals let views drop
// their indexes before the vectors are emptied.
void TQueryResultModel::Close() {
  beginResetModel();
  Release();
  FNames.clear();
  FTypes.clear();
  FCells.clear();
  FRows = 0;
  FRecordCount = -1;
  endResetModel();
}

// Close runs first, so a null source or a failing Open leaves the model closed. If the clone or
// the query fails to open, the local unique_ptrs free them as the exception leaves this function.
void TQueryResultModel::Open(TUniConnection* source, const std::string& sql, bool countRecords) {
  Close();
  if (!source) throw EDatabaseError("Connection is not defined");
  auto connection = source->Clone();
  connection->Open();
  auto query = std::make_unique<TUniQuery>(connection.get());
  query->SQL = sql;
  // A forward-only query with FetchAll turned off reads rows as Next advances instead of loading
  // the whole result at open.
  query->UniDirectional = true;
  query->TrimFixedChar = false;
  query->FetchRows = FetchRows;
  query->QueryRecCount = countRecords;
  query->SpecificOptions.SetValue("FetchAll", "False");
  query->Open();
  Attach(std::move(connection), std::move(query));
}

void TQueryResultModel::Attach(std::unique_ptr<TUniConnection> connection, std::unique_ptr<TUniQuery> query) {
  // Close runs its own complete reset, so the reset started below only covers the new result.
  Close();
  beginResetModel();
  FConnection = std::move(connection);
  FQuery = std::move(query);
  FRecordCount = -1;
  // A count is asked for only when the caller requested one or the query is buffered. If the count
  // fails, RecordCount stays -1.
  if (FQuery->QueryRecCount || !FQuery->UniDirectional) {
    try {
      FRecordCount = FQuery->RecordCount();
    } catch (const std::exception&) {
      FRecordCount = -1;  // no count: the rows are shown without one
    }
  }
  ReadFields();
  // A statement with no fields reads no rows. This also keeps the division below from running with
  // zero fields.
  if (FieldCount() > 0) {
    ReadRows(FetchRows, FCells);
    // FCells holds the rows back to back. For example, 3 fields and 150 cells give 50 rows.
    FRows = static_cast<int>(FCells.size() / FNames.size());
  }
  endResetModel();
}

void TQueryResultModel::ReadFields() {
  for (int i = 0; i < FQuery->FieldCount(); ++i) {
    FNames.push_back(FQuery->Fields(i).FieldName());
    FTypes.push_back(FQuery->Fields(i).DataType());
  }
}

// Stops after count rows or at Eof, whichever comes first; a negative count reads to the end. Each
// row appends exactly FieldCount texts, so the flat layout stays aligned. A NULL binary value is
// not hex-encoded and takes the field's plain text.
void TQueryResultModel::ReadRows(int count, std::vector<std::string>& cells) {
  const int columns = FieldCount();
  for (int n = 0; (count < 0 || n < count) && !FQuery->Eof(); ++n) {
    for (int c = 0; c < columns; ++c) {
      const TField& field = FQuery->Fields(c);
      if (IsBinary(FTypes[c]) && !field.IsNull()) cells.push_back(BytesToHex(field.AsStringView()));
      else cells.emplace_back(field.AsStringView());
    }
    FQuery->Next();
  }
}

// New rows go into a separate vector first, so the insert range is known before FCells changes.
// For example, FRows 50 and 20 new rows give beginInsertRows(50, 69).
void TQueryResultModel::AppendRows(int count) {
  if (AllFetched() || FieldCount() == 0) return;
  std::vector<std::string> added;
  ReadRows(count, added);
  const int n = static_cast<int>(added.size() / FNames.size());
  // When nothing was read no insert signal is sent, since beginInsertRows needs first <= last.
  if (n == 0) return;
  beginInsertRows({}, FRows, FRows + n - 1);
  FCells.insert(FCells.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  FRows += n;
  endInsertRows();
}

// A closed model counts as fully fetched, so canFetchMore is false and AppendRows does nothing.
bool TQueryResultModel::AllFetched() const { return !FQuery || FQuery->Eof(); }

void TQueryResultModel::FetchAll() { AppendRows(-1); }

const std::string& TQueryResultModel::CellText(int row, int col) const {
  if (row < 0 || row >= FRows || col < 0 || col >= FieldCount()) return kEmpty;
  return FCells[static_cast<size_t>(row) * FNames.size() + col];
}

int TQueryResultModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRows; }

int TQueryResultModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FieldCount(); }

QVariant TQueryResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    const std::string& text = CellText(index.row(), index.column());
    // Only texts of 40 bytes or more get a tooltip, which holds the full cell text.
    if (role == Qt::ToolTipRole && text.size() < 40) return {};
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  }
  if (role == Qt::TextAlignmentRole && IsNumber(FTypes[index.column()]))
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

QVariant TQueryResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // Rows are numbered from 1 in the vertical header: row 0 shows 1.
  if (orientation == Qt::Vertical) return section + 1;  // the record number
  if (section < 0 || section >= FieldCount()) return {};
  return QString::fromStdString(FNames[section]);
}

Qt::ItemFlags TQueryResultModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Qt views call fetchMore while this is true, and each call adds FetchRows rows. Only the top
// level has rows.
bool TQueryResultModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !AllFetched(); }

void TQueryResultModel::fetchMore(const QModelIndex& parent) {
  if (!parent.isValid()) AppendRows(FetchRows);
}

// ------------------------------------------------------------ TDBGridSelectOptions

void TDBGridSelectOptions::Clear() {
  Mode = smNone;
  SelectedColumn = -1;
  SelectedRow = -1;
}

// Ignored while the grid has no open result, so the earlier mode stays.
void TDBGridSelectOptions::SelectColumn(int col) {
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

// Row and cell copies use the current row, or row 0 when there is no current cell, not
// SelectedRow. Column and all copies fetch the rest of the rows first. For example, fields a and b
// with rows (1,x) and (2,y) copied as all give "a\tb\r\n1\tx\r\n2\ty\r\n".
std::string TDBGridSelectOptions::CopyText() {
  TQueryResultModel& m = *FGrid->Model();
  if (!m.Active() || m.FetchedCount() == 0) return {};
  const int current = FGrid->CurrentRow() >= 0 ? FGrid->CurrentRow() : 0;
  const int columns = m.FieldCount();
  std::string text;
  switch (Mode) {
    case smColumn: {
      // A column outside the current fields gives an empty copy instead of an out-of-range read.
      if (SelectedColumn < 0 || SelectedColumn >= columns) return {};
      m.FetchAll();
      text = m.FieldName(SelectedColumn) + "\r\n";
      for (int r = 0; r < m.FetchedCount(); ++r) text += m.CellText(r, SelectedColumn) + "\r\n";
      return text;
    }
    case smRow:
      for (int c = 0; c < columns; ++c) {
        if (c) text += '\t';
        text += m.CellText(current, c);
      }
      return text;
    case smCell:
      if (SelectedColumn < 0 || SelectedColumn >= columns) return {};
      return m.CellText(current, SelectedColumn);
    case smAll:
      m.FetchAll();
      for (int c = 0; c < columns; ++c) {
        if (c) text += '\t';
        text += m.FieldName(c);
      }
      text += "\r\n";
      for (int r = 0; r < m.FetchedCount(); ++r) {
        for (int c = 0; c < columns; ++c) {
          if (c) text += '\t';
          text += m.CellText(r, c);
        }
        text += "\r\n";
      }
      return text;
    case smNone:
      break;
  }
  return {};
}

void TDBGridSelectOptions::Copy() {
  // The checks are made again here, so an empty result or an empty selection leaves the clipboard
  // untouched.
  if (Mode == smNone || !FGrid->Model()->Active() || FGrid->Model()->FetchedCount() == 0) return;
  QApplication::clipboard()->setText(QString::fromStdString(CopyText()));
}

// ------------------------------------------------------------ TPanDBGrid

TPanDBGrid::TPanDBGrid(QWidget* parent)
    : QTableView(parent), FModel(new TQueryResultModel(this)), FSelectOptions(this) {
  setModel(FModel);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setAlternatingRowColors(true);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows have a fixed height of the font height plus 6 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setMinimumWidth(30);
  verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(true);
  // The column becomes current on the current row, or row 0, before selectColumn runs, because
  // moving the current cell can replace the selection.
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) {
    FSelectOptions.SelectColumn(col);
    if (FModel->FetchedCount() > 0) setCurrentIndex(FModel->index(CurrentRow() < 0 ? 0 : CurrentRow(), col));
    selectColumn(col);
  });
  connect(verticalHeader(), &QHeaderView::sectionClicked, this, [this](int row) {
    // The current column is kept; row 0's column 0 is used when there is no current cell.
    const int col = currentIndex().isValid() ? currentIndex().column() : 0;
    setCurrentIndex(FModel->index(row, col));
    FSelectOptions.SelectRow(row);
    selectRow(row);
  });
  connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
    FSelectOptions.SelectCell(index.column(), index.row());
  });
  // The corner button selects everything.
  if (auto* corner = findChild<QAbstractButton*>()) {
    // The button's own connection to the view is removed, so a click selects all only through the
    // handler below and its mode.
    corner->disconnect(this);
    connect(corner, &QAbstractButton::clicked, this, [this] {
      FSelectOptions.SelectAll();
      selectAll();
    });
  }
}

TPanDBGrid::~TPanDBGrid() = default;

// Clears both the recorded mode and the view's highlight, so the two agree.
void TPanDBGrid::ResetSelection() {
  FSelectOptions.Clear();
  clearSelection();
}

void TPanDBGrid::OpenQuery(TUniConnection* source, const std::string& sql, bool countRecords) {
  ResetSelection();
  FModel->Open(source, sql, countRecords);
  // Column widths are measured on the rows fetched so far.
  resizeColumnsToContents();
}

void TPanDBGrid::AttachQuery(std::unique_ptr<TUniConnection> connection, std::unique_ptr<TUniQuery> query) {
  ResetSelection();
  FModel->Attach(std::move(connection), std::move(query));
  resizeColumnsToContents();
}

void TPanDBGrid::CloseQuery() {
  ResetSelection();
  FModel->Close();
}

// Only narrows columns; a column already narrower than maxWidth keeps its width.
void TPanDBGrid::LimitColumnWidths(int maxWidth) {
  for (int c = 0; c < FModel->columnCount(); ++c)
    if (columnWidth(c) > maxWidth) setColumnWidth(c, maxWidth);
}

int TPanDBGrid::CurrentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

void TPanDBGrid::GoToLast() {
  // Reads every remaining row first, which can take long on a large result.
  FModel->FetchAll();
  if (FModel->FetchedCount() == 0) return;
  const int col = currentIndex().isValid() ? currentIndex().column() : 0;
  const QModelIndex last = FModel->index(FModel->FetchedCount() - 1, col);
  setCurrentIndex(last);
  scrollTo(last, QAbstractItemView::PositionAtBottom);
  // A cell selection moves to the last row, so a copy afterwards takes the new current row.
  if (FSelectOptions.Mode == TDBGridSelectOptions::smCell) FSelectOptions.SelectCell(col, last.row());
}

void TPanDBGrid::CopyToClipboard() {
  // The wait cursor is restored on both paths, including when the copy throws, before the
  // exception is passed on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    FSelectOptions.Copy();
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
}

void TPanDBGrid::keyPressEvent(QKeyEvent* event) {
  // Copy, select-all and end-of-document keys are handled here and never reach QTableView.
  if (event->matches(QKeySequence::Copy)) {
    CopyToClipboard();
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
