#pragma once
// Lists of cell rectangles in BIFF8 coordinates (columns 0..255, rows
// 0..65,535): selections and general area lists, whose areas may overlap, and
// merged cells, whose areas never overlap and are never cut into pieces.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "spreadsheet/WbUtils.h"

class TCellArea97 : public TObject {
public:
  int Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
  // Serial number given by the owning list.
  int Id = 0;
  TXLSCellArea Rect() const { return {Row1, Row2, Col1, Col2}; }
  void SetRect(const TXLSCellArea& R) {
    Col1 = R.Col1;
    Row1 = R.Row1;
    Col2 = R.Col2;
    Row2 = R.Row2;
  }
};

class TSelectedArea : public TCellArea97 {};

// A BIFF8 area reference as stored in records: rows first, then columns.
struct TBIFFRef8 {
  uint16_t Row1 = 0, Row2 = 0, Col1 = 0, Col2 = 0;
};

// The intersection of two areas, and whether it is not empty.
bool IntersectAreas(const TXLSCellArea& A, const TXLSCellArea& B, TXLSCellArea& AResult);

class TBaseCellAreas97 : public TObject {
public:
  TBaseCellAreas97() = default;
  ~TBaseCellAreas97() override = default;
  TBaseCellAreas97(const TBaseCellAreas97&) = delete;
  TBaseCellAreas97& operator=(const TBaseCellAreas97&) = delete;

  // Copies the parts of the areas inside ASource to ASource moved by the offsets.
  virtual void CopyCells(const TXLSCellArea& ASource, int ADCol, int ADRow);
  virtual void DeleteCells(const TXLSCellArea& AArea) = 0;
  virtual void IntersectCells(const TXLSCellArea& AArea) = 0;
  virtual void Move(int ADCol, int ADRow) = 0;
  virtual void ShiftCells(const TXLSCellArea& AArea, int ADRow, int ADCol) = 0;

  int Count() const { return int(FItems.size()); }
  TCellArea97* Items(int AIndex) const { return FItems.at(std::size_t(AIndex)).get(); }
  void Delete(int AIndex) { FItems.erase(FItems.begin() + AIndex); }
  virtual void Clear() { FItems.clear(); }

  TCellArea97* AddRef8(const TBIFFRef8& ARef);
  TCellArea97* AddArea(int ACol1, int ARow1, int ACol2, int ARow2);
  TCellArea97* AddRect(const TXLSCellArea& R) { return AddArea(R.Col1, R.Row1, R.Col2, R.Row2); }
  bool Intersects(const TXLSCellArea& AArea) const;
  // Smallest first row and column, largest last ones; an empty list gives
  // first row and column 2,147,483,647 and last row and column 0.
  TXLSCellArea BoundingBox() const;
  void Normalize();
  void AssignAreas(const TBaseCellAreas97& ASource);

protected:
  virtual std::unique_ptr<TCellArea97> CreateArea() { return std::make_unique<TCellArea97>(); }
  std::vector<std::unique_ptr<TCellArea97>> FItems;
  int FCounter = 0;
};

// Areas that may overlap.
class TCellAreas97 : public TBaseCellAreas97 {
public:
  void CopyCells(const TXLSCellArea& ASource, int ADCol, int ADRow) override;
  void DeleteCells(const TXLSCellArea& AArea) override;
  void IntersectCells(const TXLSCellArea& AArea) override;
  void Move(int ADCol, int ADRow) override;
  void ShiftCells(const TXLSCellArea& AArea, int ADRow, int ADCol) override;

private:
  // Adds the area unless one holds it already or can grow to hold it.
  void PlaceArea(const TXLSCellArea& ATarget);
};

// Areas that never overlap and are never cut into several pieces.
class TSolidCellAreas97 : public TBaseCellAreas97 {
public:
  void DeleteCells(const TXLSCellArea& AArea) override;
  void IntersectCells(const TXLSCellArea&) override {}
  void Move(int ADCol, int ADRow) override;
  void ShiftCells(const TXLSCellArea& AArea, int ADRow, int ADCol) override;
};

// Merged cells of a sheet.
class TMergedCells : public TSolidCellAreas97 {};

// The areas of a selection and its active cell.
class TSelectedAreas : public TCellAreas97 {
public:
  TCellArea97* AddArea() { return TBaseCellAreas97::AddArea(0, 0, 0, 0); }
  using TBaseCellAreas97::AddArea;
  // A one-cell area that also becomes the active cell.
  TCellArea97* AddCell(int ACol, int ARow);
  // Keeps only the first area, as the one cell, which is the active cell.
  void Move(int ACol, int ARow) override;
  int ActiveCol = 0;
  int ActiveRow = 0;

protected:
  std::unique_ptr<TCellArea97> CreateArea() override { return std::make_unique<TSelectedArea>(); }
};
