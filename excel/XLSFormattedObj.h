#pragma once
// An object whose cell format can be changed: the base of the cell, row and
// column objects of a worksheet, and the cell object itself.
#include <cstdint>

#include "platform/rtl/SysUtils.h"
#include "spreadsheet/WbDataStyleSheet.h"
#include "spreadsheet/XLSCellMMU.h"

class TXLSFormattedObj : public TObject {
public:
  explicit TXLSFormattedObj(TWbDataStyleSheet* AStyleSheet) : FStyleSheet(AStyleSheet) {}

  TWbDataStyleSheet* StyleSheet() const { return FStyleSheet; }
  // The XF the object has now (null: the default XF 0).
  TWbXF* XF() const { return FXF; }
  int XFIndex() const { return FXF ? FXF->Index : 0; }
  // Gives the object another XF.
  void SetXF(TWbXF* AXF) {
    FXF = AXF;
    Apply();
  }

protected:
  // Puts the current XF on the object.
  virtual void Apply() = 0;

  TWbDataStyleSheet* FStyleSheet;
  TWbXF* FXF = nullptr;
};

// One cell of a sheet's cell store.
class TXLSCell : public TXLSFormattedObj {
public:
  TXLSCell(TWbDataStyleSheet* AStyleSheet, TXLSCellMMU* ACells) : TXLSFormattedObj(AStyleSheet), FCells(ACells) {}

  // Positions the object on a cell; its XF becomes the cell's.
  void Locate(int ACol, int ARow);
  int Col() const { return FCol; }
  int Row() const { return FRow; }
  bool Exists() const { return FCell.Assigned(); }

protected:
  // Sets the XF of the located cell when the cell exists.
  void Apply() override;

private:
  TXLSCellMMU* FCells;
  int FCol = 0;
  int FRow = 0;
  TXLSCellItem FCell;
};
