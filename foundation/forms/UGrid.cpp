/*
 * Shows a grid of typed columns on a QTableWidget. TGrid keeps a TColumn beside each widget
 * column, and TGridDelegate reads it to build combo editors, draw a push button at the right of
 * Button cells and turn clicks on that button into ButtonClick. Each cell gets an item when its
 * column or row is created, and the column flags are applied again after rows change. FFilling is
 * raised around every change made from code, so CellEdited reports only the user's edits.
 */
#include "foundation/forms/UGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace {
// Width in pixels of the button at the right of a Button cell; the cell's text is painted in the
// rest.
constexpr int kButtonWidth = 22;

QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// Editors of combo and list columns, the drawing and the clicks of button columns.
class TGridDelegate : public QStyledItemDelegate {
public:
  explicit TGridDelegate(TGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& c = FGrid->Col(index.column());
    // Combo columns get an editable combo box; List columns get a fixed one that offers only the
    // items.
    if (c.Kind == TGridColumnKind::Combo || c.Kind == TGridColumnKind::List) {
      auto* combo = new QComboBox(parent);
      combo->setEditable(c.Kind == TGridColumnKind::Combo);
      for (const auto& item : c.Items) combo->addItem(Q(item));
      if (combo->isEditable()) {
        // The cell keeps exactly what is typed: no item completes the text
        // (an item of other letter case neither), one is taken only when
        // picked from the list.
        combo->setCompleter(nullptr);
        combo->setInsertPolicy(QComboBox::NoInsert);
      }
      return combo;
    }
    // Check, Button and Image columns open no editor; a check box toggles through its item's
    // checkable flag.
    if (c.Kind != TGridColumnKind::Text) return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      const QString text = index.data(Qt::EditRole).toString();
      // findText matches exactly and case-sensitively; without a match an editable combo shows the
      // stored text, while a List combo stays on its first item (empty with no items), and that
      // item is what a commit saves.
      const int i = combo->findText(text);
      if (i >= 0)
        combo->setCurrentIndex(i);
      else if (combo->isEditable())
        combo->setEditText(text);
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // currentText is written for both kinds, so an editable combo saves typed text even when it
      // matches no item.
      model->setData(index, combo->currentText(), Qt::EditRole);
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto& c = FGrid->Col(index.column());
    if (c.Kind != TGridColumnKind::Button) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem textOption = option;
    // The text is painted in the cell minus the button's width, so it does not run under the
    // button.
    textOption.rect.setRight(option.rect.right() - kButtonWidth);
    QStyledItemDelegate::paint(painter, textOption, index);
    QStyleOptionButton button;
    button.rect = ButtonRectIn(option.rect);
    button.text = Q(c.ButtonCaption);
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    QApplication::style()->drawControl(QStyle::CE_PushButton, &button, painter);
  }

  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
    const auto& c = FGrid->Col(index.column());
    // Only a left release inside the button rectangle emits ButtonClick and is consumed; other
    // clicks in the cell select and edit as usual.
    if (c.Kind == TGridColumnKind::Button && event->type() == QEvent::MouseButtonRelease) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && ButtonRectIn(option.rect).contains(mouse->position().toPoint())) {
        emit FGrid->ButtonClick(index.column(), index.row());
        return true;
      }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  }

  static QRect ButtonRectIn(const QRect& cell) {
    // Example: a cell whose right edge is 219 and height 24 gets a button from 198 to 218 (21
    // wide, 22 high), leaving one pixel at the right, top and bottom.
    return QRect(cell.right() - kButtonWidth + 1, cell.top() + 1, kButtonWidth - 1, cell.height() - 2);
  }

private:
  TGrid* FGrid;
};

TGrid::TGrid(QWidget* parent) : QTableWidget(parent) {
  setItemDelegate(new TGridDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // CurrentChanged opens the editor as soon as a cell becomes current, and AnyKeyPressed starts
  // editing on typing.
  setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  verticalHeader()->hide();
  horizontalHeader()->setHighlightSections(false);
  setTabKeyNavigation(false);  // Tab leaves the grid; the arrows move inside
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
    // Widths are stored only for visible columns with a positive size, so neither a zero size nor
    // a hidden column touches the width that SetColumnVisible and SetColWidth use.
    if (col < ColumnCount() && FColumns[col].Visible && size > 0) FColumns[col].Width = size;
  });
  connect(this, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // A user's edit or check toggle is reported; changes made while FFilling is raised (text,
    // checks, images, flags set from code) are not.
    if (!FFilling) emit CellEdited(item->column(), item->row());
  });
}

const TGrid::TColumn& TGrid::Col(int col) const {
  // Every column accessor goes through Col, so a bad index raises EListError instead of reading
  // past FColumns.
  if (col < 0 || col >= ColumnCount()) throw EListError("Grid column index out of bounds (" + IntToStr(col) + ")");
  return FColumns[col];
}

TGrid::TColumn& TGrid::Col(int col) { return const_cast<TColumn&>(static_cast<const TGrid*>(this)->Col(col)); }

QTableWidgetItem* TGrid::Item(int col, int row) const {
  Col(col);
  if (row < 0 || row >= rowCount()) throw EListError("Grid row index out of bounds (" + IntToStr(row) + ")");
  return item(row, col);
}

void TGrid::InitItem(int col, int row) {
  auto* it = new QTableWidgetItem();
  // Check cells start unchecked so that the check box is drawn at all; an item with no check state
  // shows none.
  if (FColumns[col].Kind == TGridColumnKind::Check) it->setCheckState(Qt::Unchecked);
  setItem(row, col, it);
}

void TGrid::ApplyFlags(int col) {
  const auto& c = FColumns[col];
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  switch (c.Kind) {
    case TGridColumnKind::Text:
    case TGridColumnKind::Combo:
      if (!c.ReadOnly) flags |= Qt::ItemIsEditable;
      break;
    // List cells stay editable even when read-only is set: ReadOnly affects only Text and Combo
    // columns.
    case TGridColumnKind::List: flags |= Qt::ItemIsEditable; break;
    case TGridColumnKind::Check: flags |= Qt::ItemIsUserCheckable; break;
    case TGridColumnKind::Button:
    case TGridColumnKind::Image: break;
  }
  // The previous flag value is restored rather than cleared, so a caller that has FFilling raised
  // keeps it raised.
  const bool filling = FFilling;
  FFilling = true;
  for (int row = 0; row < rowCount(); ++row)
    if (auto* it = item(row, col)) it->setFlags(flags);
  FFilling = filling;
}

int TGrid::AddColumn(TGridColumnKind kind, const std::string& name, const std::string& header, bool readOnly) {
  TColumn c;
  c.Kind = kind;
  c.Name = name;
  c.ReadOnly = readOnly;
  // Check and Image columns start 60 pixels wide and others 120, widened to fit the header: a
  // header 130 pixels wide makes a Check column 146.
  c.Width = kind == TGridColumnKind::Check || kind == TGridColumnKind::Image ? 60 : 120;
  // The whole header shows ("Primary Key" beside a check box).
  c.Width = std::max(c.Width, horizontalHeader()->fontMetrics().horizontalAdvance(Q(header)) + 16);
  FColumns.push_back(c);
  const int col = ColumnCount() - 1;
  FFilling = true;
  setColumnCount(ColumnCount());
  setHorizontalHeaderItem(col, new QTableWidgetItem(Q(header)));
  // Existing rows get items for the new column, so Cell and Checked never meet a null item.
  for (int row = 0; row < rowCount(); ++row) InitItem(col, row);
  FFilling = false;
  ApplyFlags(col);
  setColumnWidth(col, c.Width);
  return col;
}

TGridColumnKind TGrid::ColumnKind(int col) const { return Col(col).Kind; }
std::string TGrid::ColumnName(int col) const { return Col(col).Name; }

int TGrid::ColumnByName(const std::string& name) const {
  for (int i = 0; i < ColumnCount(); ++i)
    if (FColumns[i].Name == name) return i;
  return -1;
}

std::string TGrid::ColumnHeader(int col) const {
  Col(col);
  return horizontalHeaderItem(col)->text().toStdString();
}

void TGrid::SetColumnHeader(int col, const std::string& header) {
  Col(col);
  horizontalHeaderItem(col)->setText(Q(header));
}

bool TGrid::ColumnVisible(int col) const { return Col(col).Visible; }

void TGrid::SetColumnVisible(int col, bool visible) {
  auto& c = Col(col);
  c.Visible = visible;
  setColumnHidden(col, !visible);
  if (visible) setColumnWidth(col, c.Width);
}

int TGrid::ColWidth(int col) const { return Col(col).Width; }

void TGrid::SetColWidth(int col, int width) {
  auto& c = Col(col);
  c.Width = width;
  // A hidden column only records the width; it is applied when the column is shown.
  if (c.Visible) setColumnWidth(col, width);
}

bool TGrid::ColumnReadOnly(int col) const { return Col(col).ReadOnly; }

void TGrid::SetColumnReadOnly(int col, bool readOnly) {
  Col(col).ReadOnly = readOnly;
  ApplyFlags(col);
}

std::vector<std::string> TGrid::ColumnItems(int col) const { return Col(col).Items; }
void TGrid::SetColumnItems(int col, const std::vector<std::string>& items) { Col(col).Items = items; }
void TGrid::SetButtonCaption(int col, const std::string& caption) { Col(col).ButtonCaption = caption; }
void TGrid::SetImages(const std::vector<QIcon>& images) { FImages = images; }

void TGrid::SetRowCount(int rows) {
  if (rows < 0) rows = 0;
  const int old = rowCount();
  FFilling = true;
  setRowCount(rows);
  // Only the added rows get fresh items; existing cells keep their contents, and rows past the new
  // count are dropped.
  for (int row = old; row < rows; ++row)
    for (int col = 0; col < ColumnCount(); ++col) InitItem(col, row);
  FFilling = false;
  for (int col = 0; col < ColumnCount(); ++col) ApplyFlags(col);
}

int TGrid::AddRow() {
  SetRowCount(rowCount() + 1);
  return rowCount() - 1;
}

int TGrid::InsertRow(int row) {
  if (row < 0 || row > rowCount()) throw EListError("Grid row index out of bounds (" + IntToStr(row) + ")");
  FFilling = true;
  insertRow(row);
  for (int col = 0; col < ColumnCount(); ++col) InitItem(col, row);
  FFilling = false;
  for (int col = 0; col < ColumnCount(); ++col) ApplyFlags(col);
  return row;
}

void TGrid::DeleteRow(int row) {
  if (row < 0 || row >= rowCount()) throw EListError("Grid row index out of bounds (" + IntToStr(row) + ")");
  removeRow(row);
}

std::string TGrid::Cell(int col, int row) const { return Item(col, row)->text().toStdString(); }

void TGrid::SetCell(int col, int row, const std::string& text) {
  auto* it = Item(col, row);
  FFilling = true;
  it->setText(Q(text));
  FFilling = false;
}

bool TGrid::Checked(int col, int row) const { return Item(col, row)->checkState() == Qt::Checked; }

void TGrid::SetChecked(int col, int row, bool checked) {
  auto* it = Item(col, row);
  FFilling = true;
  it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  FFilling = false;
}

void TGrid::SetAllChecked(int col, bool checked) {
  for (int row = 0; row < rowCount(); ++row) SetChecked(col, row, checked);
}

int TGrid::ImageIndex(int col, int row) const {
  const QVariant v = Item(col, row)->data(Qt::UserRole);
  // A cell never given an image answers -1.
  return v.isValid() ? v.toInt() : -1;
}

void TGrid::SetImageIndex(int col, int row, int index) {
  auto* it = Item(col, row);
  FFilling = true;
  it->setData(Qt::UserRole, index);
  // An index outside the image list is still stored but shows no icon; a later SetImages does not
  // change icons already set.
  it->setIcon(index >= 0 && index < static_cast<int>(FImages.size()) ? FImages[index] : QIcon());
  FFilling = false;
}

int TGrid::SelectedRow() const { return currentRow(); }

void TGrid::SelectRow(int row) {
  // A row out of range, -1 included, clears the current cell and the selection.
  if (row < 0 || row >= rowCount()) {
    setCurrentItem(nullptr);
    clearSelection();
    return;
  }
  // Selecting from code opens no editor.
  const auto triggers = editTriggers();
  // Without this, the CurrentChanged trigger would open column 0's editor when the row becomes
  // current.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  setEditTriggers(triggers);
}

QRect TGrid::ButtonRect(int col, int row) const {
  Item(col, row);
  // Uses the delegate's own rectangle, so it matches where the button is drawn and where its
  // clicks are taken.
  return TGridDelegate::ButtonRectIn(visualItemRect(item(row, col)));
}

void TGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  const bool next = hint == QAbstractItemDelegate::EditNextItem;
  if (next || hint == QAbstractItemDelegate::EditPreviousItem) {
    // Tab goes from cell to cell until it would come round again: then on
    // to the window's next (or previous) control.
    const QModelIndex from = currentIndex();
    const QModelIndex to = moveCursor(next ? MoveNext : MovePrevious, Qt::NoModifier);
    // Example with 2 rows and 3 columns, editing row 1, column 2: MoveNext gives row 0 (or an
    // invalid index), which is before the start, so it counts as a wrap.
    const bool wraps = !to.isValid() ||
                       (next ? (to.row() < from.row() || (to.row() == from.row() && to.column() <= from.column()))
                             : (to.row() > from.row() || (to.row() == from.row() && to.column() >= from.column())));
    if (wraps) {
      // NoHint closes the editor without moving the current cell; focus then goes to the next or
      // previous widget in the window's tab order.
      QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
      QWidget::focusNextPrevChild(next);
      return;
    }
  }
  QTableWidget::closeEditor(editor, hint);
}
