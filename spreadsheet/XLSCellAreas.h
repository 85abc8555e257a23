#pragma once
// Rectangles of cells and lists of them with their A1 text form: areas that may
// overlap (selections, hyperlinks, validation ranges) and areas that never do
// (merged cells); single cell references.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "spreadsheet/WbUtils.h"

class TCellArea : public TObject {
public:
  virtual int32_t GetCol1() const = 0;
  virtual int32_t GetRow1() const = 0;
  virtual int32_t GetCol2() const = 0;
  virtual int32_t GetRow2() const = 0;
  virtual void SetCol1(int32_t AValue) = 0;
  virtual void SetRow1(int32_t AValue) = 0;
  virtual void SetCol2(int32_t AValue) = 0;
  virtual void SetRow2(int32_t AValue) = 0;

  TXLSCellArea AsRect() const { return {GetRow1(), GetRow2(), GetCol1(), GetCol2()}; }
  void SetRect(const TXLSCellArea& R) {
    SetCol1(R.Col1);
    SetRow1(R.Row1);
    SetCol2(R.Col2);
    SetRow2(R.Row2);
  }
  // A single reference when both corners are equal, else the A1:B2 form.
  std::string AsText() const;
};

class TCellAreaImpl : public TCellArea {
public:
  int32_t GetCol1() const override { return Col1; }
  int32_t GetRow1() const override { return Row1; }
  int32_t GetCol2() const override { return Col2; }
  int32_t GetRow2() const override { return Row2; }
  void SetCol1(int32_t v) override { Col1 = v; }
  void SetRow1(int32_t v) override { Row1 = v; }
  void SetCol2(int32_t v) override { Col2 = v; }
  void SetRow2(int32_t v) override { Row2 = v; }
  void SetCell(int32_t ACol, int32_t ARow) {
    Col1 = Col2 = ACol;
    Row1 = Row2 = ARow;
  }
  int32_t Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
};

class TBaseCellAreas : public TObject {
public:
  TBaseCellAreas() = default;
  virtual ~TBaseCellAreas() = default;

  virtual TCellArea* CreateArea();
  virtual void CopyCells(const TXLSCellArea& ASource, int ADCol, int ADRow);
  virtual void DeleteCells(const TXLSCellArea& AArea) = 0;
  virtual TCellArea* IntersectCells(const TXLSCellArea& AArea) = 0;
  virtual void Move(int ADCol, int ADRow) = 0;
  virtual void ShiftCells(const TXLSCellArea& ABand, int ADCol, int ADRow) = 0;

  TCellArea* Add();
  TCellArea* AddArea(int ACol1, int ARow1, int ACol2, int ARow2);
  TCellArea* AddCell(int ACol, int ARow) { return AddArea(ACol, ARow, ACol, ARow); }
  TCellArea* AddRect(const TXLSCellArea& R) { return AddArea(R.Col1, R.Row1, R.Col2, R.Row2); }
  // One A1 reference, or an area text (A1:B2, whole columns or rows, optional
  // sheet prefix). Null when the text is no reference.
  TCellArea* AddText(const std::string& AText);
  std::string GetAsText() const;
  void SetAsText(const std::string& AText);

  int Count() const { return int(FItems.size()); }
  TCellArea* GetItems(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
  void Delete(int AIndex);
  void Clear() { FItems.clear(); }
  int IndexOf(int ACol1, int ARow1, int ACol2, int ARow2) const;
  int AreaIndexOf(int ACol, int ARow) const;
  bool Intersects(int ACol1, int ARow1, int ACol2, int ARow2) const;

  char Separator = ' ';

protected:
  std::vector<std::unique_ptr<TCellArea>> FItems;
};

// Areas that may overlap.
class TCellAreas : public TBaseCellAreas {
public:
  void CopyCells(const TXLSCellArea& ASource, int ADCol, int ADRow) override;
  void DeleteCells(const TXLSCellArea& AArea) override;
  TCellArea* IntersectCells(const TXLSCellArea& AArea) override;
  void Move(int ADCol, int ADRow) override;
  void ShiftCells(const TXLSCellArea& ABand, int ADCol, int ADRow) override;
  TCellArea* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }

private:
  void AddNoDup(TXLSCellArea R);
};

// Areas that never overlap (merged cells).
class TSolidCellAreas : public TBaseCellAreas {
public:
  void CopyCells(const TXLSCellArea& ASource, int ADCol, int ADRow) override;
  void DeleteCells(const TXLSCellArea& AArea) override;
  // Merges: one area covering the rectangle and every area it overlaps.
  TCellArea* IntersectCells(const TXLSCellArea& AArea) override;
  void Move(int ADCol, int ADRow) override;
  void ShiftCells(const TXLSCellArea& ABand, int ADCol, int ADRow) override;
  // Set when CopyCells refused because a copy would overlap an existing area.
  bool CopyOverlapped = false;
};

class TCellRef : public TObject {
public:
  int32_t Col = 0;
  int32_t Row = 0;
  std::string GetAsText() const { return ColRowToRefStr(Col, Row); }
  bool SetAsText(const std::string& AText);
};

class TCellRefs : public TObject {
public:
  TCellRef* Add();
  TCellRef* AddText(const std::string& AText);
  int Count() const { return int(FItems.size()); }
  TCellRef* GetItems(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TCellRef>> FItems;
};

// A sheet item that owns areas and follows cell moves.
class TXLSMoveCopyItem : public TObject {
public:
  virtual bool Intersects(const TXLSCellArea& AArea) = 0;
  virtual void CopyCells(const TXLSCellArea& ASource, int ADCol, int ADRow) = 0;
  virtual void DeleteCells(const TXLSCellArea& AArea) = 0;
  virtual void IntersectCells(const TXLSCellArea& AArea) = 0;
  virtual void Move(int ADCol, int ADRow) = 0;
  virtual void ShiftCells(const TXLSCellArea& ABand, int ADCol, int ADRow) = 0;
  virtual void Assign(TXLSMoveCopyItem* AOther) = 0;
};

class TXLSMoveCopyList : public TObject {
public:
  virtual ~TXLSMoveCopyList() = default;
  virtual TXLSMoveCopyItem* Add() = 0;
  int Count() const { return int(FItems.size()); }
  TXLSMoveCopyItem* GetItems(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
  void Delete(int AIndex) { FItems.erase(FItems.begin() + AIndex); }
  virtual void Clear() { FItems.clear(); }

protected:
  TXLSMoveCopyItem* Append(TXLSMoveCopyItem* AItem) {
    FItems.emplace_back(AItem);
    return AItem;
  }
  std::vector<std::unique_ptr<TXLSMoveCopyItem>> FItems;
};
