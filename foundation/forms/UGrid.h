#pragma once
// A grid of typed columns, addressed as the pages address them: by column
// index and row index, both from 0 ("column 0 include, column 1 source
// column ..."). Column kinds:
//   Text    a text cell, typed into unless the column is read-only;
//   Check   a check box;
//   Combo   a drop-down whose text may also be typed: the cell keeps what is
//           typed, an item only when it is picked from the list;
//   List    a drop-down list (only its items);
//   Button  a text with a small button ("...") at its right edge: a click on
//           the button fires ButtonClick(col, row);
//   Image   an icon from the grid's image list (SetImages) by index.
// Columns keep their width while hidden (SetColumnVisible), so a page can
// hand a hidden column's width to its neighbours.
//
//   auto* grid = new TGrid(page);
//   grid->setObjectName("grdFields");
//   grid->AddColumn(TGridColumnKind::Check, "clmInclude", "Include");
//   grid->AddColumn(TGridColumnKind::Text, "clmSourceColumn", "Source Column", true);
//   grid->SetRowCount(2);
//   grid->SetChecked(0, 1, true);
//   grid->SetCell(1, 1, "name");
//
// Changes made through these operations fire nothing; a user's edit fires
// CellEdited(col, row).
//
// Keys: the arrows move between cells; Tab in a cell's editor goes on to the
// next cell, and from the last cell (Shift+Tab: the first) on to the next
// control of the window, as Tab does outside an editor. A column is at least
// as wide as its header.
#include <QIcon>
#include <QTableWidget>

#include <string>
#include <vector>

enum class TGridColumnKind { Text, Check, Combo, List, Button, Image };

class TGrid : public QTableWidget {
  Q_OBJECT
public:
  explicit TGrid(QWidget* parent = nullptr);

  // Appends a column; answers its index. The name is the column's component
  // name ("clmInclude"); readOnly applies to text and combo columns.
  int AddColumn(TGridColumnKind kind, const std::string& name, const std::string& header, bool readOnly = false);
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  TGridColumnKind ColumnKind(int col) const;
  std::string ColumnName(int col) const;
  // The index of the column of that name; -1 when there is none.
  int ColumnByName(const std::string& name) const;
  std::string ColumnHeader(int col) const;
  void SetColumnHeader(int col, const std::string& header);
  bool ColumnVisible(int col) const;
  void SetColumnVisible(int col, bool visible);
  // The column's width in pixels, also while it is hidden.
  int ColWidth(int col) const;
  void SetColWidth(int col, int width);
  bool ColumnReadOnly(int col) const;
  void SetColumnReadOnly(int col, bool readOnly);
  // The items of a combo or list column.
  std::vector<std::string> ColumnItems(int col) const;
  void SetColumnItems(int col, const std::vector<std::string>& items);
  // The caption of a button column's buttons ("..." by default).
  void SetButtonCaption(int col, const std::string& caption);
  // The images of image columns.
  void SetImages(const std::vector<QIcon>& images);

  int RowCount() const { return rowCount(); }
  // New rows have empty texts, unchecked boxes and no image.
  void SetRowCount(int rows);
  // Appends a row; answers its index.
  int AddRow();
  // Inserts an empty row before the row (at the end when row is the row
  // count); answers its index.
  int InsertRow(int row);
  void DeleteRow(int row);
  void ClearRows() { SetRowCount(0); }

  std::string Cell(int col, int row) const;
  void SetCell(int col, int row, const std::string& text);
  bool Checked(int col, int row) const;
  void SetChecked(int col, int row, bool checked);
  void SetAllChecked(int col, bool checked);
  int ImageIndex(int col, int row) const;
  void SetImageIndex(int col, int row, int index);

  // The selected (current) row; -1 when none.
  int SelectedRow() const;
  void SelectRow(int row);

  // The button of a button cell, in the viewport's coordinates.
  QRect ButtonRect(int col, int row) const;

signals:
  void ButtonClick(int col, int row);
  void CellEdited(int col, int row);

protected:
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
  friend class TGridDelegate;
  struct TColumn {
    TGridColumnKind Kind = TGridColumnKind::Text;
    std::string Name;
    bool ReadOnly = false;
    bool Visible = true;
    int Width = 100;
    std::vector<std::string> Items;
    std::string ButtonCaption = "...";
  };
  const TColumn& Col(int col) const;
  TColumn& Col(int col);
  QTableWidgetItem* Item(int col, int row) const;
  void InitItem(int col, int row);
  void ApplyFlags(int col);

  std::vector<TColumn> FColumns;
  std::vector<QIcon> FImages;
  bool FFilling = false;
};
