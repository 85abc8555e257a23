#pragma once
// A grid of text cells addressed as Cells(col, row), both from 0, where the
// first FixedRows rows and FixedCols columns are headings (grey, never
// selected or edited): the source page's sample grid writes the column names
// into row 0 and the row numbers into column 0.
//
//   auto* grid = new TStringGrid(page);
//   grid->setObjectName("grdData");
//   grid->SetColCount(3);
//   grid->SetRowCount(2);
//   grid->SetCells(1, 0, "id");   // heading of the first data column
//   grid->SetCells(0, 1, "1");    // number of the first data row
//   grid->SetColWidths(1, grid->FontSize() * 2);
#include <QTableWidget>

#include <string>

class TStringGrid : public QTableWidget {
  Q_OBJECT
public:
  // Two columns and two rows, one fixed row and one fixed column.
  explicit TStringGrid(QWidget* parent = nullptr);

  int ColCount() const { return columnCount(); }
  void SetColCount(int cols);
  int RowCount() const { return rowCount(); }
  void SetRowCount(int rows);
  int FixedCols() const { return FFixedCols; }
  void SetFixedCols(int cols);
  int FixedRows() const { return FFixedRows; }
  void SetFixedRows(int rows);

  // Empty for a cell outside the grid.
  std::string Cells(int col, int row) const;
  // Ignored for a cell outside the grid.
  void SetCells(int col, int row, const std::string& text);
  int ColWidths(int col) const { return columnWidth(col); }
  void SetColWidths(int col, int width) { setColumnWidth(col, width); }
  // The font's size in points, the measure the pages multiply text lengths by.
  int FontSize() const;
  // Selects every cell of a column below the fixed rows.
  void SelectColumn(int col);

private:
  void StyleCell(int col, int row);
  int FFixedCols = 1;
  int FFixedRows = 1;
};
