/*
 * Positions the one shared row object on a requested row, taking its XF from the stored row
 * attributes; Apply stores a changed XF back.
 */
#include "excel/XLSRow.h"

void TXLSRow::Apply() { FOwner->Cells()->SetRowXF(FIndex, uint16_t(XFIndex())); }

TXLSRows::TXLSRows(TXLSCellMMU* ACells, TWbDataStyleSheet* AStyleSheet)
    : FCells(ACells), FStyleSheet(AStyleSheet), FRow(std::make_unique<TXLSRow>(this, AStyleSheet)) {}

TXLSRows::~TXLSRows() = default;

TXLSRow* TXLSRows::GetItems(int ARow) {
  FRow->FIndex = ARow;
  FRow->FXF = nullptr;
  if (const uint8_t* attrs = FCells->GetRowAttributes(ARow)) {
    int xf = TXLSRowAttributes::Read(attrs).XF;
    // XF 0 or one past the list leaves FXF null.
    if (FStyleSheet && xf > 0 && xf < FStyleSheet->XFs().Count()) FRow->FXF = FStyleSheet->XFs().GetItems(xf);
  }
  return FRow.get();
}
