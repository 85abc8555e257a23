/*
 * Keeps lists of cell rectangles and edits them as cells are deleted, copied, moved or shifted.
 * TBaseCellAreas97 holds the areas and gives each an Id from a running counter. TCellAreas97
 * treats its list as a free set: it splits a cut area with PiecesAround and merges a placed
 * rectangle into an edge-adjacent area. TSolidCellAreas97 lets no area be split and throws before
 * changing anything, and TSelectedAreas also tracks the active cell.
 */
#include "spreadsheet/BIFF_CellAreas.h"

#include <algorithm>
#include <climits>

#include "spreadsheet/BIFF_Utils.h"

namespace {

// The pieces of A left when R (which intersects A in I) is cut out: the rows
// above, the rows below, then the columns left and right within I's rows.
std::vector<TXLSCellArea> PiecesAround(const TXLSCellArea& A, const TXLSCellArea& I) {
  std::vector<TXLSCellArea> out;
  if (I.Row1 > A.Row1) out.push_back({A.Row1, I.Row1 - 1, A.Col1, A.Col2});
  if (I.Row2 < A.Row2) out.push_back({I.Row2 + 1, A.Row2, A.Col1, A.Col2});
  if (I.Col1 > A.Col1) out.push_back({I.Row1, I.Row2, A.Col1, I.Col1 - 1});
  if (I.Col2 < A.Col2) out.push_back({I.Row1, I.Row2, I.Col2 + 1, A.Col2});
  return out;
}

// Callers drop the area when this returns false.
bool Offset(TXLSCellArea& R, int ADCol, int ADRow) {
  R.Col1 += ADCol;
  R.Col2 += ADCol;
  R.Row1 += ADRow;
  R.Row2 += ADRow;
  return ClampAreaToBIFF8(R.Col1, R.Row1, R.Col2, R.Row2);
}

bool Contains(const TXLSCellArea& Outer, const TXLSCellArea& Inner) {
  return Inner.Col1 >= Outer.Col1 && Inner.Col2 <= Outer.Col2 && Inner.Row1 >= Outer.Row1 && Inner.Row2 <= Outer.Row2;
}

[[noreturn]] void MergedCellError() { throw Exception("Can not change part of a merged cell"); }

}  // namespace

bool IntersectAreas(const TXLSCellArea& A, const TXLSCellArea& B, TXLSCellArea& AResult) {
  AResult.Col1 = std::max(A.Col1, B.Col1);
  AResult.Row1 = std::max(A.Row1, B.Row1);
  AResult.Col2 = std::min(A.Col2, B.Col2);
  AResult.Row2 = std::min(A.Row2, B.Row2);
  // AResult is filled even when the areas miss, and then ends below its start.
  return AResult.Col2 >= AResult.Col1 && AResult.Row2 >= AResult.Row1;
}

// ---------------------------------------------------------------------------
// TBaseCellAreas97

void TBaseCellAreas97::CopyCells(const TXLSCellArea&, int, int) {}

TCellArea97* TBaseCellAreas97::AddRef8(const TBIFFRef8& ARef) {
  return AddArea(ARef.Col1, ARef.Row1, ARef.Col2, ARef.Row2);
}

TCellArea97* TBaseCellAreas97::AddArea(int ACol1, int ARow1, int ACol2, int ARow2) {
  auto a = CreateArea();
  a->Col1 = ACol1;
  a->Row1 = ARow1;
  a->Col2 = ACol2;
  a->Row2 = ARow2;
  a->Id = FCounter++;
  FItems.push_back(std::move(a));
  return FItems.back().get();
}

bool TBaseCellAreas97::Intersects(const TXLSCellArea& AArea) const {
  TXLSCellArea i;
  for (const auto& a : FItems)
    if (IntersectAreas(a->Rect(), AArea, i)) return true;
  return false;
}

TXLSCellArea TBaseCellAreas97::BoundingBox() const {
  // Starts inverted, so an empty list gives a box whose Row1 and Col1 of INT_MAX exceed its Row2
  // and Col2 of 0.
  TXLSCellArea box{INT_MAX, 0, INT_MAX, 0};
  for (const auto& a : FItems) {
    box.Row1 = std::min(box.Row1, a->Row1);
    box.Col1 = std::min(box.Col1, a->Col1);
    box.Row2 = std::max(box.Row2, a->Row2);
    box.Col2 = std::max(box.Col2, a->Col2);
  }
  return box;
}

void TBaseCellAreas97::Normalize() {
  for (auto& a : FItems) {
    if (a->Col2 < a->Col1) std::swap(a->Col1, a->Col2);
    if (a->Row2 < a->Row1) std::swap(a->Row1, a->Row2);
  }
}

void TBaseCellAreas97::AssignAreas(const TBaseCellAreas97& ASource) {
  // Without this check, Clear would empty the source before it is copied.
  if (&ASource == this) return;
  Clear();
  for (const auto& a : ASource.FItems) AddArea(a->Col1, a->Row1, a->Col2, a->Row2);
}

// ---------------------------------------------------------------------------
// TCellAreas97

void TCellAreas97::DeleteCells(const TXLSCellArea& AArea) {
  std::vector<TXLSCellArea> keep;
  bool changed = false;
  for (const auto& a : FItems) {
    TXLSCellArea i;
    if (!IntersectAreas(a->Rect(), AArea, i)) {
      keep.push_back(a->Rect());
      continue;
    }
    changed = true;
    for (const auto& p : PiecesAround(a->Rect(), i)) keep.push_back(p);
  }
  // Untouched areas keep their order; the list is rebuilt only when some area was cut.
  if (!changed) return;
  Clear();
  for (const auto& r : keep) AddRect(r);
}

void TCellAreas97::IntersectCells(const TXLSCellArea& AArea) {
  // Walking backwards lets Delete remove an item without shifting those still to visit.
  for (int i = Count() - 1; i >= 0; --i) {
    TXLSCellArea r;
    if (IntersectAreas(Items(i)->Rect(), AArea, r))
      Items(i)->SetRect(r);
    else
      Delete(i);
  }
}

void TCellAreas97::Move(int ADCol, int ADRow) {
  for (int i = Count() - 1; i >= 0; --i) {
    TXLSCellArea r = Items(i)->Rect();
    if (Offset(r, ADCol, ADRow))
      Items(i)->SetRect(r);
    else
      Delete(i);
  }
}

void TCellAreas97::PlaceArea(const TXLSCellArea& T) {
  for (const auto& a : FItems) {
    TXLSCellArea r = a->Rect();
    // A rectangle already inside an area adds nothing. One with the same columns whose rows
    // overlap or touch stretches that area (rows 0-4 with T rows 5-7 gives rows 0-7), and likewise
    // for same rows. Only the first match grows, and the result is not merged further.
    if (Contains(r, T)) return;
    bool sameCols = r.Col1 == T.Col1 && r.Col2 == T.Col2;
    bool sameRows = r.Row1 == T.Row1 && r.Row2 == T.Row2;
    if (sameCols && T.Row1 <= r.Row2 + 1 && T.Row2 + 1 >= r.Row1) {
      a->Row1 = std::min(r.Row1, T.Row1);
      a->Row2 = std::max(r.Row2, T.Row2);
      return;
    }
    if (sameRows && T.Col1 <= r.Col2 + 1 && T.Col2 + 1 >= r.Col1) {
      a->Col1 = std::min(r.Col1, T.Col1);
      a->Col2 = std::max(r.Col2, T.Col2);
      return;
    }
  }
  // T is cut out of every area first, so the list holds no overlap.
  DeleteCells(T);
  AddRect(T);
}

void TCellAreas97::CopyCells(const TXLSCellArea& ASource, int ADCol, int ADRow) {
  // Targets are gathered first because PlaceArea changes FItems, which this loop walks.
  std::vector<TXLSCellArea> targets;
  for (const auto& a : FItems) {
    TXLSCellArea i;
    if (IntersectAreas(a->Rect(), ASource, i) && Offset(i, ADCol, ADRow)) targets.push_back(i);
  }
  for (const auto& t : targets) PlaceArea(t);
}

void TCellAreas97::ShiftCells(const TXLSCellArea& AArea, int ADRow, int ADCol) {
  // The parameters come row first, but Offset takes the column first. Moved parts are taken before
  // DeleteCells empties the source area.
  std::vector<TXLSCellArea> moved;
  for (const auto& a : FItems) {
    TXLSCellArea i;
    if (IntersectAreas(a->Rect(), AArea, i) && Offset(i, ADCol, ADRow)) moved.push_back(i);
  }
  DeleteCells(AArea);
  for (const auto& t : moved) PlaceArea(t);
}

// ---------------------------------------------------------------------------
// TSolidCellAreas97

void TSolidCellAreas97::DeleteCells(const TXLSCellArea& AArea) {
  // Checked first, so that nothing changes when a merged cell would be cut.
  std::vector<std::pair<int, std::vector<TXLSCellArea>>> changes;
  for (int n = 0; n < Count(); ++n) {
    TXLSCellArea i;
    if (!IntersectAreas(Items(n)->Rect(), AArea, i)) continue;
    auto pieces = PiecesAround(Items(n)->Rect(), i);
    // More than one piece means the cut would split the area: for rows 0-9, a cut of rows 3-4
    // across all its columns leaves two.
    if (pieces.size() > 1) MergedCellError();
    changes.emplace_back(n, pieces);
  }
  // Applied in reverse so each Delete leaves pending indices valid; an empty piece list means the
  // cut covered the whole area.
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    if (it->second.empty())
      Delete(it->first);
    else
      Items(it->first)->SetRect(it->second.front());
  }
}

void TSolidCellAreas97::Move(int, int) { throw Exception("TSolidCellAreas.Move not implemented"); }

void TSolidCellAreas97::ShiftCells(const TXLSCellArea& AArea, int ADRow, int ADCol) {
  const int corners[4][2] = {
      {AArea.Col1, AArea.Row1}, {AArea.Col2, AArea.Row1}, {AArea.Col1, AArea.Row2}, {AArea.Col2, AArea.Row2}};
  // A corner strictly inside an area, not on its edge, would split it.
  for (const auto& a : FItems)
    for (const auto& c : corners)
      if (c[0] > a->Col1 && c[0] < a->Col2 && c[1] > a->Row1 && c[1] < a->Row2) MergedCellError();
  auto within = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  // Each edge lying in the shifted area moves with it, and an area turned inside out is deleted.
  for (int n = Count() - 1; n >= 0; --n) {
    TCellArea97* a = Items(n);
    if (within(a->Col1, AArea.Col1, AArea.Col2)) a->Col1 += ADCol;
    if (within(a->Col2, AArea.Col1, AArea.Col2)) a->Col2 += ADCol;
    if (within(a->Row1, AArea.Row1, AArea.Row2)) a->Row1 += ADRow;
    if (within(a->Row2, AArea.Row1, AArea.Row2)) a->Row2 += ADRow;
    if (a->Col2 < a->Col1 || a->Row2 < a->Row1) Delete(n);
  }
}

// ---------------------------------------------------------------------------
// TSelectedAreas

TCellArea97* TSelectedAreas::AddCell(int ACol, int ARow) {
  ActiveCol = ACol;
  ActiveRow = ARow;
  return TBaseCellAreas97::AddArea(ACol, ARow, ACol, ARow);
}

void TSelectedAreas::Move(int ACol, int ARow) {
  while (Count() > 1) Delete(Count() - 1);
  if (Count() == 0)
    TBaseCellAreas97::AddArea(ACol, ARow, ACol, ARow);
  else
    Items(0)->SetRect({ARow, ARow, ACol, ACol});
  ActiveCol = ACol;
  ActiveRow = ARow;
}
