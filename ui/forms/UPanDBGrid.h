#pragma once
// The read-only data grid of the program: a QTableView over the rows of one
// SQL text that loads them as it scrolls.
//
// The rows are streamed from the server on a connection of the grid's own, a
// closed clone of the connection it is given (a logon through an SSH tunnel is
// reached through the same local port). So other windows go on running
// statements on their connections while the grid holds its result open. Rows
// arrive FetchRows (50) at a time as the view scrolls to the last row fetched;
// Ctrl+End fetches the rest and goes to the last row.
//
// How to use it:
//   auto* grid = new TPanDBGrid(parent);
//   grid->setObjectName("SqlGrid");
//   // Raises EDatabaseError when the statement fails (nothing stays open then).
//   grid->OpenQuery(factory->GetConnection(), sql, dictionary->CanGetRecordCount(sql));
//   grid->RecordCount();         // the number of rows when counting was asked and worked, else -1
//   grid->LimitColumnWidths(200);
//   grid->CopyToClipboard();     // copies what the user selected (below)
//   grid->CloseQuery();          // ends the stream at once and frees the grid's connection
// A query of the caller's, already open (streamed or buffered), is shown with
// AttachQuery(connection, query); the grid then owns both. The grid's model
// (Model()) answers the texts: FieldName(col), CellText(row, col).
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
// Copying a column or everything fetches the rest of the rows first. Nothing
// is copied while there is no row or nothing is selected. Binary values are
// shown and copied as hexadecimal digits (two a byte), NULL as the empty text.
#include <QAbstractTableModel>
#include <QTableView>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/FieldType.h"

class TUniConnection;
class TUniQuery;
class TPanDBGrid;

// The rows of one result, fetched into memory as they are asked for.
class TQueryResultModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TQueryResultModel(QObject* parent = nullptr);
  ~TQueryResultModel() override;

  // Rows read from the stream per fetch.
  int FetchRows = 50;

  // Closes what is open, clones the source connection, opens the clone and
  // runs the SQL as a streamed query; reads the first rows. countRecords asks
  // for the number of rows (a count query runs first; when it fails the
  // result simply has no count). Raises EDatabaseError when the statement
  // fails or returns no rows; the model is then closed.
  void Open(TUniConnection* source, const std::string& sql, bool countRecords);
  // Shows an open query on its connection (both owned from now on).
  void Attach(std::unique_ptr<TUniConnection> connection, std::unique_ptr<TUniQuery> query);
  // Ends the result: an unfinished stream is cut off by closing the connection.
  void Close();
  bool Active() const { return FQuery != nullptr; }

  // The count taken at open; -1 when it was not asked for or failed.
  int RecordCount() const { return FRecordCount; }
  int FetchedCount() const { return FRows; }
  bool AllFetched() const;
  // Reads every row that is left.
  void FetchAll();

  int FieldCount() const { return static_cast<int>(FNames.size()); }
  const std::string& FieldName(int col) const { return FNames.at(col); }
  TFieldType FieldType(int col) const { return FTypes.at(col); }
  // The text of a fetched cell, as shown.
  const std::string& CellText(int row, int col) const;
  // The grid's own connection (null when closed).
  TUniConnection* Connection() const { return FConnection.get(); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

private:
  void ReadFields();
  // Reads up to count rows (all when negative) from the query into cells.
  void ReadRows(int count, std::vector<std::string>& cells);
  // Reads up to count rows (all when negative) and tells the views.
  void AppendRows(int count);
  void Release();

  std::unique_ptr<TUniConnection> FConnection;
  std::unique_ptr<TUniQuery> FQuery;
  std::vector<std::string> FNames;
  std::vector<TFieldType> FTypes;
  std::vector<std::string> FCells;  // row after row
  int FRows = 0;
  int FRecordCount = -1;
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

class TPanDBGrid : public QTableView {
  Q_OBJECT
public:
  explicit TPanDBGrid(QWidget* parent = nullptr);
  ~TPanDBGrid() override;

  TQueryResultModel* Model() const { return FModel; }
  TDBGridSelectOptions& SelectOptions() { return FSelectOptions; }

  // See TQueryResultModel::Open; the columns are then sized to their texts.
  void OpenQuery(TUniConnection* source, const std::string& sql, bool countRecords);
  void AttachQuery(std::unique_ptr<TUniConnection> connection, std::unique_ptr<TUniQuery> query);
  void CloseQuery();
  bool Active() const { return FModel->Active(); }
  int RecordCount() const { return FModel->RecordCount(); }
  // Every column wider than maxWidth pixels becomes maxWidth wide.
  void LimitColumnWidths(int maxWidth);
  // The row of the current cell; -1 when there is none.
  int CurrentRow() const;
  // Fetches every row and makes the last one current.
  void GoToLast();
  // Copies the selection (TDBGridSelectOptions::Copy).
  void CopyToClipboard();

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void ResetSelection();
  TQueryResultModel* FModel;
  TDBGridSelectOptions FSelectOptions;
};
