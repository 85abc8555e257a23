/*
 * Wraps a QTableWidget as a grid addressed column first, where every cell inside the grid holds an
 * item, so SetCells can write to any cell in range. StyleCell gives a cell the heading look
 * (button background, not selectable) when it lies in the first FFixedCols columns or FFixedRows
 * rows. Cells are styled as the counts grow, and all of them again when a fixed count changes.
 */
#include "foundation/forms/UStringGrid.h"

#include <QHeaderView>

TStringGrid::TStringGrid(QWidget* parent) : QTableWidget(parent) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);  // Tab leaves the grid; the arrows move inside
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  // A row is the font's line height plus 6 pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setDefaultSectionSize(64);
  SetColCount(2);
  SetRowCount(2);
}

void TStringGrid::StyleCell(int col, int row) {
  // QTableWidget takes row first, this class column first.
  QTableWidgetItem* it = item(row, col);
  if (!it) {
    it = new QTableWidgetItem();
    setItem(row, col, it);
  }
  const bool fixed = col < FFixedCols || row < FFixedRows;
  // Fixed cells lose ItemIsSelectable; no cell is editable, because of NoEditTriggers.
  it->setFlags(fixed ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  it->setBackground(fixed ? palette().button() : QBrush());
}

void TStringGrid::SetColCount(int cols) {
  const int old = columnCount();
  // Counts below 1 become 1; only the columns from the old count on are new and need items.
  setColumnCount(cols < 1 ? 1 : cols);
  for (int col = old; col < columnCount(); ++col)
    for (int row = 0; row < rowCount(); ++row) StyleCell(col, row);
}

void TStringGrid::SetRowCount(int rows) {
  const int old = rowCount();
  // As for columns: at least 1 row, and only new rows get items.
  setRowCount(rows < 1 ? 1 : rows);
  for (int row = old; row < rowCount(); ++row)
    for (int col = 0; col < columnCount(); ++col) StyleCell(col, row);
}

void TStringGrid::SetFixedCols(int cols) {
  FFixedCols = cols < 0 ? 0 : cols;
  for (int col = 0; col < columnCount(); ++col)
    for (int row = 0; row < rowCount(); ++row) StyleCell(col, row);
}

void TStringGrid::SetFixedRows(int rows) {
  FFixedRows = rows < 0 ? 0 : rows;
  for (int col = 0; col < columnCount(); ++col)
    for (int row = 0; row < rowCount(); ++row) StyleCell(col, row);
}

std::string TStringGrid::Cells(int col, int row) const {
  const QTableWidgetItem* it = item(row, col);
  return it ? it->text().toStdString() : std::string();
}

void TStringGrid::SetCells(int col, int row, const std::string& text) {
  if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount()) return;
  // The range check is enough because every cell in range was given an item when the counts grew.
  item(row, col)->setText(QString::fromStdString(text));
}

int TStringGrid::FontSize() const {
  const int points = font().pointSize();
  // A font set in pixels has pointSize -1; 16 pixels then give 16 * 3 / 4 = 12 points.
  return points > 0 ? points : font().pixelSize() * 3 / 4;
}

void TStringGrid::SelectColumn(int col) {
  if (col < 0 || col >= columnCount() || rowCount() <= FFixedRows) return;
  clearSelection();
  // From the first non-fixed row to the last row; nothing happens when every row is fixed.
  setRangeSelected(QTableWidgetSelectionRange(FFixedRows, col, rowCount() - 1, col), true);
}
