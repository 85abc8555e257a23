#pragma once
// The columns of a worksheet as format objects over the sheet's column
// ranges: one reusable column object positioned on the column asked for.
#include <functional>
#include <memory>

#include "excel/XLSFormattedObj.h"
#include "spreadsheet/WbDataWorksheet.h"

class TXLSColumns;

class TXLSColumn : public TXLSFormattedObj {
public:
  TXLSColumn(TXLSColumns* AOwner, TWbDataStyleSheet* AStyleSheet) : TXLSFormattedObj(AStyleSheet), FOwner(AOwner) {}
  int Index() const { return FIndex; }
  // The column range that holds the column; null when none does.
  TWbColumn* Range() const { return FRange; }

protected:
  // Gives the column a range of its own with the new XF.
  void Apply() override;

private:
  friend class TXLSColumns;
  TXLSColumns* FOwner;
  int FIndex = 0;
  TWbColumn* FRange = nullptr;
};

class TXLSColumns : public TObject {
public:
  // Called with the first and last column of a range whose format changed.
  using TColumnsChangedEvent = std::function<void(int AFirstCol, int ALastCol)>;

  TXLSColumns(TWbColumns* AColumns, TWbDataStyleSheet* AStyleSheet);
  ~TXLSColumns() override;

  // The column object positioned on a column, with the XF of the range that
  // holds it (XF 0 when none).
  TXLSColumn* GetItems(int ACol);
  // Position of the range holding the column (binary search over ranges
  // sorted by first column), or -1.
  int FindRange(int ACol) const;

  TColumnsChangedEvent OnChange;

private:
  friend class TXLSColumn;
  void SetColumnXF(TXLSColumn* AColumn);

  TWbColumns* FColumns;
  TWbDataStyleSheet* FStyleSheet;
  std::unique_ptr<TXLSColumn> FColumn;
};
