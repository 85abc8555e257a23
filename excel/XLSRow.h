#pragma once
// The rows of a worksheet as format objects: one reusable row object that is
// positioned on the row asked for.
#include <memory>

#include "excel/XLSFormattedObj.h"

class TXLSRows;

class TXLSRow : public TXLSFormattedObj {
public:
  TXLSRow(TXLSRows* AOwner, TWbDataStyleSheet* AStyleSheet) : TXLSFormattedObj(AStyleSheet), FOwner(AOwner) {}
  int Index() const { return FIndex; }

protected:
  // Sets the row's XF in the cell store.
  void Apply() override;

private:
  friend class TXLSRows;
  TXLSRows* FOwner;
  int FIndex = 0;
};

class TXLSRows : public TObject {
public:
  TXLSRows(TXLSCellMMU* ACells, TWbDataStyleSheet* AStyleSheet);
  ~TXLSRows() override;

  // The row object positioned on a row; its XF is the row's stored XF (XF 0
  // for a row that is not stored).
  TXLSRow* GetItems(int ARow);
  TXLSCellMMU* Cells() const { return FCells; }

private:
  TXLSCellMMU* FCells;
  TWbDataStyleSheet* FStyleSheet;
  std::unique_ptr<TXLSRow> FRow;
};
