/*
 * Keeps lists of rectangular cell areas and of reference cells, and edits them when a block of
 * cells is deleted, cut to, moved, copied or shifted. TBaseCellAreas owns TCellArea objects made
 * by CreateArea and provides text input, text output and lookups. TCellAreas lets areas overlap
 * and splits an area into up to four pieces when part of it is removed; TSolidCellAreas keeps
 * areas apart and throws Exception rather than cut through one. The helpers work on TXLSCellArea
 * copies from AsRect, and edits add new areas only after their scan finishes.
 */
#include "spreadsheet/XLSCellAreas.h"

#include <algorithm>

namespace {

// Braced initialisers here follow TXLSCellArea's field order Row1, Row2, Col1, Col2. The
// intersection is always written to out: rows 0..4 cols 0..2 with rows 3..9 cols 1..5 give rows
// 3..4 cols 1..2. Disjoint areas give reversed bounds and false.
bool Overlap(const TXLSCellArea& a, const TXLSCellArea& b, TXLSCellArea* out = nullptr) {
  TXLSCellArea i{std::max(a.Row1, b.Row1), std::min(a.Row2, b.Row2), std::max(a.Col1, b.Col1),
                 std::min(a.Col2, b.Col2)};
  if (out) *out = i;
  return i.Row1 <= i.Row2 && i.Col1 <= i.Col2;
}

bool Contains(const TXLSCellArea& outer, const TXLSCellArea& inner) {
  return inner.Col1 >= outer.Col1 && inner.Col2 <= outer.Col2 && inner.Row1 >= outer.Row1 && inner.Row2 <= outer.Row2;
}

// The pieces of A outside R (R overlaps A): above, below, left, right.
std::vector<TXLSCellArea> Split(const TXLSCellArea& a, const TXLSCellArea& r) {
  // Above and below take the full width, while left and right take only the shared rows, so the
  // pieces never overlap. Rows 0..9 cols 0..9 less rows 3..4 cols 2..5 give rows 0..2 and rows
  // 5..9 at full width, then rows 3..4 with cols 0..1 and cols 6..9.
  std::vector<TXLSCellArea> out;
  if (r.Row1 > a.Row1) out.push_back({a.Row1, r.Row1 - 1, a.Col1, a.Col2});
  if (r.Row2 < a.Row2) out.push_back({r.Row2 + 1, a.Row2, a.Col1, a.Col2});
  int32_t top = std::max(a.Row1, r.Row1), bottom = std::min(a.Row2, r.Row2);
  if (r.Col1 > a.Col1) out.push_back({top, bottom, a.Col1, r.Col1 - 1});
  if (r.Col2 < a.Col2) out.push_back({top, bottom, r.Col2 + 1, a.Col2});
  return out;
}

TXLSCellArea Offset(TXLSCellArea a, int dc, int dr) {
  a.Col1 += dc;
  a.Col2 += dc;
  a.Row1 += dr;
  a.Row2 += dr;
  return a;
}

// False when the moved area falls off the sheet; otherwise clamped to it.
bool Clamp(TXLSCellArea& a) {
  // Expects Col1 <= Col2 and Row1 <= Row2. An area with any part on the sheet is kept and its
  // overhang cut off.
  if (a.Col1 > XLS_MAXCOL || a.Row1 > XLS_MAXROW || a.Col2 < 0 || a.Row2 < 0) return false;
  a.Col1 = std::max(a.Col1, 0);
  a.Row1 = std::max(a.Row1, 0);
  a.Col2 = std::min(a.Col2, XLS_MAXCOL);
  a.Row2 = std::min(a.Row2, XLS_MAXROW);
  return true;
}

}  // namespace

// A single cell prints as "B3", and anything larger as "B3:D5".
std::string TCellArea::AsText() const {
  if (GetCol1() == GetCol2() && GetRow1() == GetRow2()) return ColRowToRefStr(GetCol1(), GetRow1());
  return ColRowToAreaStr(GetCol1(), GetRow1(), GetCol2(), GetRow2());
}

// Every Add goes through here, and FItems takes ownership of the result.
TCellArea* TBaseCellAreas::CreateArea() { return new TCellAreaImpl; }

void TBaseCellAreas::CopyCells(const TXLSCellArea&, int, int) {}

TCellArea* TBaseCellAreas::Add() {
  FItems.emplace_back(CreateArea());
  return FItems.back().get();
}

TCellArea* TBaseCellAreas::AddArea(int ACol1, int ARow1, int ACol2, int ARow2) {
  TCellArea* a = Add();
  a->SetCol1(ACol1);
  a->SetRow1(ARow1);
  a->SetCol2(ACol2);
  a->SetRow2(ARow2);
  return a;
}

// Text with no colon, or with a colon only in first place, is a single cell. Other text is an area
// parsed by AreaStrToColRows, so "B:D" and "3:5" add whole columns or rows. On a parse failure it
// returns nullptr and adds nothing.
TCellArea* TBaseCellAreas::AddText(const std::string& AText) {
  auto colon = AText.find(':');
  int c1, r1, c2, r2;
  if (colon == std::string::npos || colon == 0) {
    if (!RefStrToColRow(colon == 0 ? AText.substr(1) : AText, c1, r1)) return nullptr;
    return AddCell(c1, r1);
  }
  if (!AreaStrToColRows(AText, c1, r1, r2, c2)) return nullptr;
  return AddArea(c1, r1, c2, r2);
}

// A separator follows each area, and the trailing ones are trimmed afterwards.
std::string TBaseCellAreas::GetAsText() const {
  std::string s;
  for (const auto& a : FItems) {
    s += a->AsText();
    s += Separator;
  }
  while (!s.empty() && s.back() == Separator) s.pop_back();
  return s;
}

// Replaces the list. Pieces are split on single spaces; runs of spaces give empty pieces, which
// are skipped, and pieces that fail to parse are dropped silently.
void TBaseCellAreas::SetAsText(const std::string& AText) {
  Clear();
  size_t i = 0;
  while (i < AText.size()) {
    size_t j = AText.find(' ', i);
    if (j == std::string::npos) j = AText.size();
    if (j > i) AddText(AText.substr(i, j - i));
    i = j + 1;
  }
}

void TBaseCellAreas::Delete(int AIndex) { FItems.erase(FItems.begin() + AIndex); }

// Matches all four bounds exactly and returns -1 when nothing matches.
int TBaseCellAreas::IndexOf(int ACol1, int ARow1, int ACol2, int ARow2) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TCellArea* a = FItems[i].get();
    if (a->GetCol1() == ACol1 && a->GetRow1() == ARow1 && a->GetCol2() == ACol2 && a->GetRow2() == ARow2) return int(i);
  }
  return -1;
}

// Returns the first area holding the cell, in list order, or -1.
int TBaseCellAreas::AreaIndexOf(int ACol, int ARow) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TCellArea* a = FItems[i].get();
    if (ACol >= a->GetCol1() && ACol <= a->GetCol2() && ARow >= a->GetRow1() && ARow <= a->GetRow2()) return int(i);
  }
  return -1;
}

bool TBaseCellAreas::Intersects(int ACol1, int ARow1, int ACol2, int ARow2) const {
  TXLSCellArea r{ARow1, ARow2, ACol1, ACol2};
  for (const auto& a : FItems)
    if (Overlap(a->AsRect(), r)) return true;
  return false;
}

// ---- Areas that may overlap ----------------------------------------------------------

void TCellAreas::DeleteCells(const TXLSCellArea& R) {
  // Each overlapping area is removed and replaced by its pieces outside R. Erasing without
  // advancing i keeps the scan on the next item, and the pieces are added after the scan. Pieces
  // of two overlapping areas may overlap one another.
  std::vector<TXLSCellArea> pieces;
  for (size_t i = 0; i < FItems.size();) {
    TXLSCellArea a = FItems[i]->AsRect();
    if (Overlap(a, R)) {
      auto p = Split(a, R);
      pieces.insert(pieces.end(), p.begin(), p.end());
      FItems.erase(FItems.begin() + long(i));
    } else {
      ++i;
    }
  }
  for (const auto& p : pieces) AddRect(p);
}

// Cuts each area down to its part inside R and drops the areas outside it. Returns the last area
// kept, or nullptr when none is.
TCellArea* TCellAreas::IntersectCells(const TXLSCellArea& R) {
  TCellArea* last = nullptr;
  for (size_t i = 0; i < FItems.size();) {
    TXLSCellArea cut;
    if (Overlap(FItems[i]->AsRect(), R, &cut)) {
      FItems[i]->SetRect(cut);
      last = FItems[i].get();
      ++i;
    } else {
      FItems.erase(FItems.begin() + long(i));
    }
  }
  return last;
}

// All areas shift together. An area pushed wholly off the sheet is removed, and one pushed partly
// off is clipped.
void TCellAreas::Move(int ADCol, int ADRow) {
  for (size_t i = 0; i < FItems.size();) {
    TXLSCellArea a = Offset(FItems[i]->AsRect(), ADCol, ADRow);
    if (Clamp(a)) {
      FItems[i]->SetRect(a);
      ++i;
    } else {
      FItems.erase(FItems.begin() + long(i));
    }
  }
}

// Adds R unless an area already covers it. An area with the same columns whose rows overlap or
// touch R is stretched instead: rows 0..4 and R rows 5..7, both in cols 0..2, become rows 0..7.
// The same applies to equal rows with touching columns. Otherwise R's cells are first cut from the
// other areas.
void TCellAreas::AddNoDup(TXLSCellArea R) {
  for (auto& item : FItems) {
    TXLSCellArea a = item->AsRect();
    if (Contains(a, R)) return;
    if (a.Col1 == R.Col1 && a.Col2 == R.Col2 && R.Row1 <= a.Row2 + 1 && R.Row2 >= a.Row1 - 1) {
      item->SetRow1(std::min(a.Row1, R.Row1));
      item->SetRow2(std::max(a.Row2, R.Row2));
      return;
    }
    if (a.Row1 == R.Row1 && a.Row2 == R.Row2 && R.Col1 <= a.Col2 + 1 && R.Col2 >= a.Col1 - 1) {
      item->SetCol1(std::min(a.Col1, R.Col1));
      item->SetCol2(std::max(a.Col2, R.Col2));
      return;
    }
  }
  DeleteCells(R);
  AddRect(R);
}

// Copies only the parts of areas inside S, offset and clipped to the sheet. They are collected
// first because AddNoDup changes FItems.
void TCellAreas::CopyCells(const TXLSCellArea& S, int ADCol, int ADRow) {
  std::vector<TXLSCellArea> copies;
  for (const auto& item : FItems) {
    TXLSCellArea cut;
    if (!Overlap(item->AsRect(), S, &cut)) continue;
    cut = Offset(cut, ADCol, ADRow);
    if (Clamp(cut)) copies.push_back(cut);
  }
  for (const auto& c : copies) AddNoDup(c);
}

// Parts of areas inside B move by the offset, while their outside pieces stay. The pieces are
// added first, so AddNoDup can then merge the moved parts with them or carve them out.
void TCellAreas::ShiftCells(const TXLSCellArea& B, int ADCol, int ADRow) {
  std::vector<TXLSCellArea> moved, pieces;
  for (size_t i = 0; i < FItems.size();) {
    TXLSCellArea a = FItems[i]->AsRect(), cut;
    if (Overlap(a, B, &cut)) {
      auto p = Split(a, B);
      pieces.insert(pieces.end(), p.begin(), p.end());
      cut = Offset(cut, ADCol, ADRow);
      if (Clamp(cut)) moved.push_back(cut);
      FItems.erase(FItems.begin() + long(i));
    } else {
      ++i;
    }
  }
  for (const auto& p : pieces) AddRect(p);
  for (const auto& m : moved) AddNoDup(m);
}

// ---- Areas that never overlap ---------------------------------------------------------

void TSolidCellAreas::CopyCells(const TXLSCellArea& S, int ADCol, int ADRow) {
  // A zero offset would copy areas onto themselves, so nothing happens. Only areas lying wholly
  // inside S are copied, and a copy that leaves the sheet is skipped rather than clipped.
  if (ADCol == 0 && ADRow == 0) return;
  CopyOverlapped = false;
  std::vector<TXLSCellArea> copies;
  for (const auto& item : FItems) {
    TXLSCellArea a = item->AsRect();
    if (!Contains(S, a)) continue;
    TXLSCellArea m = Offset(a, ADCol, ADRow);
    if (CheckArea(m.Col1, m.Row1, m.Col2, m.Row2)) copies.push_back(m);
  }
  // All or nothing: if any copy meets an existing area, CopyOverlapped is set and no copy is
  // added. Copies cannot meet each other, because their sources did not.
  for (const auto& c : copies)
    if (Intersects(c.Col1, c.Row1, c.Col2, c.Row2)) {
      CopyOverlapped = true;
      return;
    }
  for (const auto& c : copies) AddRect(c);
}

// An area inside R is removed. An area that R trims from one side shrinks to the one piece left,
// so rows 0..4 in col 0 with R rows 3..9 cols 0..5 becomes rows 0..2. Splitting an area into two
// or more pieces throws.
void TSolidCellAreas::DeleteCells(const TXLSCellArea& R) {
  // Check first so that a refused delete changes nothing.
  for (const auto& item : FItems) {
    TXLSCellArea a = item->AsRect();
    if (Overlap(a, R) && !Contains(R, a) && Split(a, R).size() > 1)
      throw Exception("Can not change part of a merged cell");
  }
  for (size_t i = 0; i < FItems.size();) {
    TXLSCellArea a = FItems[i]->AsRect();
    if (!Overlap(a, R)) {
      ++i;
    } else if (Contains(R, a)) {
      FItems.erase(FItems.begin() + long(i));
    } else {
      FItems[i]->SetRect(Split(a, R)[0]);
      ++i;
    }
  }
}

// Instead of cutting areas down, widens R to the bounding box of R and every area it overlaps. It
// removes those areas, then adds and returns the box as one area; with no overlap, R itself is
// added.
TCellArea* TSolidCellAreas::IntersectCells(const TXLSCellArea& R) {
  TXLSCellArea merged = R;
  bool any = false;
  for (size_t i = 0; i < FItems.size();) {
    TXLSCellArea a = FItems[i]->AsRect();
    if (Overlap(a, R)) {
      any = true;
      merged.Col1 = std::min(merged.Col1, a.Col1);
      merged.Row1 = std::min(merged.Row1, a.Row1);
      merged.Col2 = std::max(merged.Col2, a.Col2);
      merged.Row2 = std::max(merged.Row2, a.Row2);
      FItems.erase(FItems.begin() + long(i));
    } else {
      ++i;
    }
  }
  (void)any;
  return AddRect(merged);
}

void TSolidCellAreas::Move(int, int) { throw Exception("TSolidCellAreas.Move not implemented"); }

// Throws Exception when a corner of B lies strictly inside an area. Otherwise left and right edges
// within B's column span move by ADCol, and top and bottom edges within its row span move by
// ADRow. B cols 5..16383 with ADCol -3 turns cols 6..8 into cols 3..5.
void TSolidCellAreas::ShiftCells(const TXLSCellArea& B, int ADCol, int ADRow) {
  const int32_t c1 = B.Col1, c2 = B.Col2, r1 = B.Row1, r2 = B.Row2;
  const int32_t corners[4][2] = {{c1, r1}, {c2, r1}, {c1, r2}, {c2, r2}};
  for (const auto& item : FItems) {
    TXLSCellArea a = item->AsRect();
    for (const auto& k : corners)
      if (k[0] > a.Col1 && k[0] < a.Col2 && k[1] > a.Row1 && k[1] < a.Row2)
        throw Exception("Can not change part of a merged cell");
  }
  for (size_t i = 0; i < FItems.size();) {
    TXLSCellArea a = FItems[i]->AsRect(), n = a;
    if (a.Col1 >= c1 && a.Col1 <= c2) n.Col1 += ADCol;
    if (a.Row1 >= r1 && a.Row1 <= r2) n.Row1 += ADRow;
    // A right or bottom edge that equals B's start plus the offset, and does not pass B's end,
    // also moves.
    if ((a.Col2 >= c1 && a.Col2 <= c2) || (a.Col2 == c1 + ADCol && a.Col2 <= c2)) n.Col2 += ADCol;
    if ((a.Row2 >= r1 && a.Row2 <= r2) || (a.Row2 == r1 + ADRow && a.Row2 <= r2)) n.Row2 += ADRow;
    // An area whose edges cross after the move is removed.
    if (n.Col2 < n.Col1 || n.Row2 < n.Row1) {
      FItems.erase(FItems.begin() + long(i));
    } else {
      FItems[i]->SetRect(n);
      ++i;
    }
  }
}

// ---- Cell references ------------------------------------------------------------------------

bool TCellRef::SetAsText(const std::string& AText) { return RefStrToColRow(AText, Col, Row); }

TCellRef* TCellRefs::Add() {
  FItems.push_back(std::make_unique<TCellRef>());
  return FItems.back().get();
}

// The new reference stays in the list even when the text does not parse; RefStrToColRow then
// leaves its Col and Row as they were created.
TCellRef* TCellRefs::AddText(const std::string& AText) {
  TCellRef* r = Add();
  r->SetAsText(AText);
  return r;
}
