#include "excel/XLSFormattedObj.h"

void TXLSCell::Locate(int ACol, int ARow) {
  FCol = ACol;
  FRow = ARow;
  FCell = {};
  FXF = nullptr;
  if (!FCells->FindCell(ACol, ARow, FCell)) return;
  int xf = FCells->GetCellXF(FCell);
  if (FStyleSheet && xf > 0 && xf < FStyleSheet->XFs().Count()) FXF = FStyleSheet->XFs().GetItems(xf);
}

void TXLSCell::Apply() {
  // The store's cell may have moved since it was located.
  if (!FCells->FindCell(FCol, FRow, FCell)) return;
  FCells->SetCellXF(FCol, FRow, uint16_t(XFIndex()), FCell);
}
