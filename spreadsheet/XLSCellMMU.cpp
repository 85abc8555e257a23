#include "spreadsheet/XLSCellMMU.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/rtl/Utf.h"

namespace {

// Reads and writes go through memcpy, so values at unaligned offsets inside the buffers can be
// read; values keep host byte order.
inline uint16_t Rd16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline int32_t Rd32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Wr16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void Wr32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
inline double RdDouble(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void WrDouble(uint8_t* p, double v) { std::memcpy(p, &v, 8); }

// Bytes in each row vector header: cell count (2), offset of the last entry (4), row attributes
// (6).
constexpr int kHeader = 12;

// Gap bytes needed to skip n columns, one per 127 columns rounded up: 300 columns take 3 bytes, 0
// columns take none.
int GapBytes(int n) { return (n + 126) / 127; }

// Writes 0xFF for each full 127 columns and one 0x80|rest byte for the remainder, so 300 becomes
// FF FF AE (127 + 127 + 46); returns the byte after the gap.
uint8_t* WriteGap(uint8_t* p, int n) {
  while (n >= 127) {
    *p++ = 0xFF;
    n -= 127;
  }
  if (n > 0) *p++ = uint8_t(0x80 | n);
  return p;
}

std::u16string ToWide(const std::string& s) { return Utf8ToUtf16(s); }
void PutUtf8(std::string& out, uint32_t cp) { AppendUtf8(out, char32_t(cp)); }

// Joins a high surrogate followed by a low one into a single code point; an unpaired surrogate is
// passed through as its own value.
std::string FromWide(const uint8_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = Rd16(p + 2 * i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < n) {
      uint32_t lo = Rd16(p + 2 * i + 2);
      if (lo >= 0xDC00 && lo < 0xE000) {
        PutUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    PutUtf8(out, u);
  }
  return out;
}

// Each byte is taken as the code point of the same value.
std::string FromLatin1(const uint8_t* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) PutUtf8(out, p[i]);
  return out;
}

// Text lengths go into 16-bit count fields, so anything longer is refused.
void CheckTextLength(size_t n) {
  if (n > 0xFFFF) throw Exception("Formula text is too long");
}

}  // namespace

// ---- Row attributes ------------------------------------------------------------------

TXLSRowAttributes TXLSRowAttributes::Read(const uint8_t* a) {
  // Six bytes: options, 16-bit XF, outline level, 16-bit height.
  TXLSRowAttributes r;
  r.Options = a[0];
  r.XF = Rd16(a + 1);
  r.OutlineLevel = a[3];
  r.Height = Rd16(a + 4);
  return r;
}

void TXLSRowAttributes::Write(uint8_t* a) const {
  a[0] = Options;
  Wr16(a + 1, XF);
  a[3] = OutlineLevel;
  Wr16(a + 4, Height);
}

// ---- Formula record ----------------------------------------------------------------------

void TXLSFormulaHelper::Clear() {
  // Column and row -1 mark no cell; R1Col and R2Col set to 0xFFFF mean no data-table input
  // reference, which GetR1Text and GetR2Text turn into empty text.
  Col = Row = -1;
  XF = 0;
  Formula.clear();
  CellType = xctFloatFormula;
  FormulaType = xcftNormal;
  Options = 0;
  FResult = 0;
  FStrResult.clear();
  FTokens = nullptr;
  FTokensLen = -1;
  FOwnTokens.clear();
  HasRange = false;
  RangeCol1 = RangeCol2 = 0;
  RangeRow1 = RangeRow2 = 0;
  AnchorCol = 0;
  AnchorRow = 0;
  IsDataTable = false;
  DataTableOptions = 0;
  R1Col = R2Col = 0xFFFF;
  R1Row = R2Row = 0;
}

void TXLSFormulaHelper::SetFloat(double v) {
  FResult = v;
  CellType = xctFloatFormula;
}
void TXLSFormulaHelper::SetString(const std::string& v) {
  FStrResult = v;
  CellType = xctStringFormula;
}
void TXLSFormulaHelper::SetBoolean(bool v) {
  // Boolean and error results live in the first byte of FResult's storage with the rest zeroed;
  // GetBoolean and GetErrorValue read that byte back.
  FResult = 0;
  uint8_t b = v ? 1 : 0;
  std::memcpy(&FResult, &b, 1);
  CellType = xctBooleanFormula;
}
void TXLSFormulaHelper::SetError(uint8_t v) {
  // Zero is refused because GetError and GetFormulaError return 0 for cells that hold no error.
  if (v == 0) throw Exception("Invalid error value");
  FResult = 0;
  std::memcpy(&FResult, &v, 1);
  CellType = xctErrorFormula;
}
bool TXLSFormulaHelper::GetBoolean() const {
  uint8_t b;
  std::memcpy(&b, &FResult, 1);
  return b != 0;
}
uint8_t TXLSFormulaHelper::GetErrorValue() const {
  uint8_t b;
  std::memcpy(&b, &FResult, 1);
  return b;
}
std::string TXLSFormulaHelper::GetErrorText() const {
  static const char* const names[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
  // The low seven bits pick the name counting from 1: a value of 3 gives index 2, "#VALUE!";
  // anything outside 1..7 falls back to CellErrorToErrorText(0).
  int i = (GetErrorValue() & 0x7F) - 1;
  return i >= 0 && i < 7 ? names[i] : CellErrorToErrorText(0);
}

void TXLSFormulaHelper::SetTokensCopy(const uint8_t* ATokens, int ALength) {
  // An owned copy keeps the tokens valid even when the cell entry they came from is rewritten or
  // moved; a negative length copies nothing but is still kept as the length.
  FOwnTokens.assign(ATokens, ATokens + std::max(ALength, 0));
  FTokens = FOwnTokens.data();
  FTokensLen = ALength;
}
void TXLSFormulaHelper::SetTokensCopy255(const uint8_t* ATokens, int ALength) {
  // Owned copy prefixed by a 255 byte; the stored length counts the prefix, so 10 token bytes give
  // a length of 11.
  FOwnTokens.assign(1, 255);
  FOwnTokens.insert(FOwnTokens.end(), ATokens, ATokens + std::max(ALength, 0));
  FTokens = FOwnTokens.data();
  FTokensLen = int(FOwnTokens.size());
}
void TXLSFormulaHelper::SetTokensCopy254(const uint8_t* ATokens, int ALength, uint16_t AExtra) {
  // Prefix 254, then AExtra low byte and high byte, then the tokens: 10 token bytes give a length
  // of 13.
  FOwnTokens.assign(1, 254);
  FOwnTokens.push_back(uint8_t(AExtra & 0xFF));
  FOwnTokens.push_back(uint8_t(AExtra >> 8));
  FOwnTokens.insert(FOwnTokens.end(), ATokens, ATokens + std::max(ALength, 0));
  FTokens = FOwnTokens.data();
  FTokensLen = int(FOwnTokens.size());
}
void TXLSFormulaHelper::SetTokens(const uint8_t* ATokens, int ALength) {
  // Borrows the caller's buffer without copying; it has to stay valid until StoreFormulaCell has
  // written it into the store.
  FOwnTokens.clear();
  FTokens = ATokens;
  FTokensLen = ALength;
}

void TXLSFormulaHelper::SetRefText(const std::string& AText) {
  int c1, r1, c2, r2;
  // Empty or unreadable text just clears the range flag; nothing is thrown.
  if (AText.empty() || !AreaStrToColRows(AText, c1, r1, r2, c2)) {
    HasRange = false;
    return;
  }
  HasRange = true;
  RangeCol1 = uint16_t(c1);
  RangeRow1 = r1;
  RangeCol2 = uint16_t(c2);
  RangeRow2 = r2;
}

std::string TXLSFormulaHelper::GetRefText() const {
  if (!HasRange) return "";
  TXLSCellArea a;
  SetCellArea(a, RangeCol1, RangeRow1, RangeCol2, RangeRow2);
  return CellAreaToAreaStr(a);
}

void TXLSFormulaHelper::SetR1Text(const std::string& AText) {
  // An empty or unreadable reference leaves the first input unset (0xFFFF), yet the formula is
  // marked as a data table either way.
  int c, r;
  if (!AText.empty() && RefStrToColRow(AText, c, r)) {
    R1Col = uint16_t(c);
    R1Row = r;
  } else {
    R1Col = 0xFFFF;
  }
  IsDataTable = true;
}
void TXLSFormulaHelper::SetR2Text(const std::string& AText) {
  int c, r;
  if (!AText.empty() && RefStrToColRow(AText, c, r)) {
    R2Col = uint16_t(c);
    R2Row = r;
  } else {
    R2Col = 0xFFFF;
  }
}
std::string TXLSFormulaHelper::GetR1Text() const { return R1Col == 0xFFFF ? "" : ColRowToRefStr(R1Col, R1Row); }
std::string TXLSFormulaHelper::GetR2Text() const { return R2Col == 0xFFFF ? "" : ColRowToRefStr(R2Col, R2Row); }

namespace {

// True when every UTF-16 unit fits one byte, so the text can be stored one byte per unit.
bool AllNarrow(const std::u16string& w) {
  for (char16_t u : w)
    if (u > 255) return false;
  return true;
}

// Bytes of the cached result inside a formula entry: 8 for a double, a 2-byte count plus 2 per
// UTF-16 unit for a string ("Hi" takes 6), and 1 for a boolean or error.
int ResultBytes(TXLSCellType t, const std::string& s) {
  switch (t) {
    case xctFloatFormula: return 8;
    case xctStringFormula: {
      size_t n = ToWide(s).size();
      CheckTextLength(n);
      return 2 + int(n) * 2;
    }
    case xctBooleanFormula:
    case xctErrorFormula: return 1;
    default: throw Exception("Invalid formula cell type");
  }
}

// Bytes of the formula body. A data table takes 5 bytes plus two 6-byte cell references (17), a
// child takes 4 plus its 6-byte anchor (10); otherwise a 3-byte head (length and marker) plus the
// tokens, or the text at one byte per unit when narrow and two otherwise.
int BodyBytes(const TXLSFormulaHelper& f) {
  switch (f.FormulaType) {
    case xcftDataTable: return 17;
    case xcftArrayChild:
    case xcftArrayChild97:
    case xcftDataTableChild: return 10;
    default:
      if (f.IsCompiled()) return 3 + f.TokensLength();
      {
        std::u16string w = ToWide(f.Formula);
        CheckTextLength(w.size());
        return 3 + int(w.size()) * (AllNarrow(w) ? 1 : 2);
      }
  }
}

}  // namespace

// Has to agree byte for byte with what StoreFormulaCell writes, since AllocCell reserves exactly
// this much: flags, optional options byte, optional XF, result, body, 12 for a range, 13 for
// data-table inputs on a formula that is not itself the data table. A float formula with an XF and
// the narrow text "A1+1" takes 1+2+8+3+4 = 18.
int TXLSFormulaHelper::EntryLength(bool AWithXF) const {
  int n = 1 + (Options ? 1 : 0) + (AWithXF ? 2 : 0) + ResultBytes(CellType, FStrResult) + BodyBytes(*this);
  if (HasRange) n += 12;
  if (IsDataTable && FormulaType != xcftDataTable) n += 13;
  return n;
}

// ---- Cell store --------------------------------------------------------------------------------

TXLSCellMMU::TXLSCellMMU(int AOwnerIndex, TWbDataStyleSheet* AStyleSheet, TWbDataSST* ASST)
    : FOwnerIndex(AOwnerIndex), FStyleSheet(AStyleSheet), FSST(ASST) {
  // Value bytes per fixed code; the same code with the XF flag carries 2 more bytes for the XF
  // index, stored in front of the value.
  const int base[13] = {0, 0, 1, 2, 4, 4, 4, 4, 8, 2, 4, 1, 1};
  for (int c = 1; c <= 12; ++c) {
    FSizes[size_t(c)] = base[c];
    FSizes[size_t(c | XLS_CODE_XF)] = base[c] + 2;
  }
  // One empty block exists from the start, which SetCurrentRow relies on when it reads
  // FBlocks.back().
  FBlocks.resize(1);
}

TXLSCellMMU::~TXLSCellMMU() {
  // Buffers come from realloc, so free releases them.
  for (auto& b : FBlocks) std::free(b.Data);
}

void TXLSCellMMU::Clear() {
  for (auto& b : FBlocks) std::free(b.Data);
  FBlocks.clear();
  FBlocks.shrink_to_fit();
  // Back to a single empty block as after construction, with the used area reset to -1.
  FBlocks.resize(1);
  FirstRow = LastRow = FirstCol = LastCol = -1;
  FCurRow = -1;
  FCurRowAttrs = nullptr;
  FCurCell = {};
}

void TXLSCellMMU::CheckPos(int ACol, int ARow) const {
  if (ACol < 0 || ACol > XLS_MAXCOL || ARow < 0 || ARow > XLS_MAXROW)
    throw Exception("Cell outside the sheet: column " + std::to_string(ACol) + ", row " + std::to_string(ARow));
}

// Rows outside the sheet throw through CheckPos; otherwise the block list grows to cover the row.
// Returns whether the row still has no vector. Row 600 lives in block 2 at slot 88.
bool TXLSCellMMU::SelectRowBlock(int ARow) {
  if (ARow < 0 || ARow > XLS_MAXROW) CheckPos(0, ARow);
  size_t b = size_t(ARow) >> 8;
  if (b >= FBlocks.size()) FBlocks.resize(b + 1);
  return FBlocks[b].RowOffsets[size_t(ARow & 255)] < 0;
}

void TXLSCellMMU::CountNewRow(bool ANew) {
  // A new row vector carries default attributes whose XF use is counted here; DeleteCell releases
  // index 0 when it drops an empty default row.
  if (ANew && FStyleSheet) FStyleSheet->XFEditor().UseDefaultXF();
}

// Null for a negative row, a row past the last block, a row without a vector, or a block without a
// buffer.
uint8_t* TXLSCellMMU::VectorAt(int ARow) const {
  if (ARow < 0) return nullptr;
  size_t b = size_t(ARow) >> 8;
  if (b >= FBlocks.size()) return nullptr;
  const TXLSMMUBlock& blk = FBlocks[b];
  int32_t off = blk.RowOffsets[size_t(ARow & 255)];
  return off < 0 || !blk.Data ? nullptr : blk.Data + off;
}

// Entry sizes: 1 for a gap byte, 4 plus the stored payload length for a variable entry, else 2
// plus count times the code's value size, so a run of 3 values of 4 bytes takes 14.
int TXLSCellMMU::EntrySize(const uint8_t* e) const {
  if (e[0] & 0x80) return 1;
  if (e[1] & XLS_CODE_VAR) return 4 + Rd16(e + 2);
  return 2 + e[0] * FSizes[e[1]];
}

// A row without cells is only its header; otherwise the vector ends where its last entry ends,
// found through the stored last-entry offset.
int32_t TXLSCellMMU::VectorSize(const uint8_t* v) const {
  if (Rd16(v) == 0) return kHeader;
  int32_t leo = Rd32(v + 2);
  return leo + EntrySize(v + leo);
}

// New capacity is the largest of the need, twice the old capacity and 256, so repeated appends
// stay cheap; the sum is taken in 64 bits before checking the int32 limit.
void TXLSCellMMU::ReserveBlock(TXLSMMUBlock& b, int32_t ANeed) {
  int64_t need = int64_t(b.Size) + ANeed;
  if (need <= b.Capacity) return;
  int64_t cap = std::max<int64_t>({need, int64_t(b.Capacity) * 2, 256});
  if (cap > std::numeric_limits<int32_t>::max()) throw Exception("Cell store block too large");
  auto* p = static_cast<uint8_t*>(std::realloc(b.Data, size_t(cap)));
  if (!p) throw std::bad_alloc();
  b.Data = p;
  b.Capacity = int32_t(cap);
}

void TXLSCellMMU::InsertBytes(TXLSMMUBlock& b, int32_t AVectorOffset, int32_t AAt, int32_t ACount) {
  // Opens ACount bytes at AAt inside the vector at AVectorOffset. Any pointer into b.Data is stale
  // afterwards because realloc may move the buffer. Vectors stored later in the buffer shift up
  // and their offsets follow; rows without a vector hold -1 and are never touched.
  ReserveBlock(b, ACount);
  int32_t abs = AVectorOffset + AAt;
  // When the vector is the last one in the buffer there is nothing to move.
  if (abs < b.Size) {
    std::memmove(b.Data + abs + ACount, b.Data + abs, size_t(b.Size - abs));
    for (auto& o : b.RowOffsets)
      if (o > AVectorOffset) o += ACount;
  }
  b.Size += ACount;
}

namespace {
// Removes bytes of the vector at AVectorOffset; vectors behind it move down.
void RemoveBytes(TXLSMMUBlock& b, int32_t AVectorOffset, int32_t AAt, int32_t ACount) {
  // Counterpart of InsertBytes; the buffer keeps its capacity.
  int32_t abs = AVectorOffset + AAt;
  std::memmove(b.Data + abs, b.Data + abs + ACount, size_t(b.Size - abs - ACount));
  b.Size -= ACount;
  for (auto& o : b.RowOffsets)
    if (o > AVectorOffset) o -= ACount;
}
}  // namespace

// Returns where the caller writes the value: for a fixed code the XF index (when the code has the
// XF flag) then the value, for a variable code the AVarLength payload bytes. A column at or past
// the row's end is appended in place; a column inside the row rebuilds it.
uint8_t* TXLSCellMMU::AllocCell(int ACol, int ARow, uint8_t ACode, int AVarLength) {
  CheckPos(ACol, ARow);
  bool isNew = SelectRowBlock(ARow);
  CountNewRow(isNew);
  TXLSMMUBlock& b = FBlocks[size_t(ARow) >> 8];
  const size_t r = size_t(ARow & 255);
  const bool var = ACode & XLS_CODE_VAR;
  const int valSize = var ? AVarLength : FSizes[ACode];
  const int cellBytes = var ? 4 + AVarLength : 2 + valSize;
  // Each new entry starts with a count of 1; a variable entry also stores its payload length.
  auto writeHeader = [&](uint8_t* e) -> uint8_t* {
    e[0] = 1;
    e[1] = ACode;
    if (var) {
      Wr16(e + 2, uint16_t(AVarLength));
      return e + 4;
    }
    return e + 2;
  };

  // A new vector is appended at the end of the block buffer with count ACol+1 and the last entry
  // right after the leading gap; column 5 gets one gap byte 0x85 and then the entry.
  if (isNew) {
    int gaps = GapBytes(ACol);
    int32_t size = kHeader + gaps + cellBytes;
    ReserveBlock(b, size);
    int32_t off = b.Size;
    b.Size += size;
    b.RowOffsets[r] = off;
    uint8_t* v = b.Data + off;
    Wr16(v, uint16_t(ACol + 1));
    Wr32(v + 2, kHeader + gaps);
    TXLSRowAttributes().Write(v + 6);
    return writeHeader(WriteGap(v + kHeader, ACol));
  }

  int32_t off = b.RowOffsets[r];
  uint8_t* v = b.Data + off;
  int cc = Rd16(v);
  // The row exists only for its attributes, so the gap and the cell go straight after the header.
  if (cc == 0) {
    int gaps = GapBytes(ACol);
    InsertBytes(b, off, kHeader, gaps + cellBytes);
    // Reloaded because InsertBytes may have moved the buffer.
    v = b.Data + off;
    Wr16(v, uint16_t(ACol + 1));
    Wr32(v + 2, kHeader + gaps);
    return writeHeader(WriteGap(v + kHeader, ACol));
  }
  int32_t vsize = VectorSize(v);
  int32_t leo = Rd32(v + 2);
  // The cell is the next column. If the last entry is a fixed run of the same code with fewer than
  // 127 values, it grows by one value with no new header: the count at leo rises and the new
  // value's first byte is returned.
  if (ACol == cc) {
    const uint8_t* last = v + leo;
    if (!var && !(last[0] & 0x80) && last[1] == ACode && last[0] < 127) {
      InsertBytes(b, off, vsize, valSize);
      v = b.Data + off;
      v[leo] = uint8_t(v[leo] + 1);
      Wr16(v, uint16_t(ACol + 1));
      return v + vsize;
    }
    InsertBytes(b, off, vsize, cellBytes);
    v = b.Data + off;
    Wr32(v + 2, vsize);
    Wr16(v, uint16_t(ACol + 1));
    return writeHeader(v + vsize);
  }
  // Past the end: a gap covers the missing columns, e.g. count 3 and column 10 give a 7-column
  // gap, and the new entry becomes the last one.
  if (ACol > cc) {
    int gaps = GapBytes(ACol - cc);
    InsertBytes(b, off, vsize, gaps + cellBytes);
    v = b.Data + off;
    uint8_t* e = WriteGap(v + vsize, ACol - cc);
    Wr32(v + 2, vsize + gaps);
    Wr16(v, uint16_t(ACol + 1));
    return writeHeader(e);
  }
  // A column inside the row, empty or not, is rebuilt as a zero-filled slot, replacing any old
  // value.
  return RebuildRow(ACol, ARow, ACode, AVarLength, false);
}

// Decodes the row into one slot per column, changes one slot, encodes into FScratch and copies the
// result back. The scratch buffer is needed because the old vector is read while the new one is
// built and resizing the block could move it. Returns the new slot's bytes, or null when deleting.
uint8_t* TXLSCellMMU::RebuildRow(int ACol, int ARow, uint8_t ACode, int AVarLength, bool ADelete) {
  TXLSMMUBlock& b = FBlocks[size_t(ARow) >> 8];
  const int32_t off = b.RowOffsets[size_t(ARow & 255)];
  const uint8_t* v = b.Data + off;
  const int cc = Rd16(v);
  const int32_t oldSize = VectorSize(v);

  struct TSlot {
    uint8_t Code;  // 0 = empty
    int32_t Pos;   // offset in the old vector of the value (payload for variable entries); -1 new
    int32_t Len;
  };
  // Slots point into the old vector; Pos -1 marks the new slot, which is written as zeros.
  std::vector<TSlot> slots(size_t(cc), TSlot{0, -1, 0});
  int c = 0;
  int32_t p = kHeader;
  while (c < cc) {
    uint8_t h = v[p];
    if (h & 0x80) {
      c += h & 0x7F;
      ++p;
      continue;
    }
    uint8_t code = v[p + 1];
    if (code & XLS_CODE_VAR) {
      int len = Rd16(v + p + 2);
      slots[size_t(c)] = {code, p + 4, len};
      ++c;
      p += 4 + len;
    } else {
      int sz = FSizes[code];
      // A fixed run spreads into one slot per column, each covering its own XF bytes and value.
      for (int i = 0; i < h && c + i < cc; ++i) slots[size_t(c + i)] = {code, p + 2 + i * sz, sz};
      c += h;
      p += 2 + h * sz;
    }
  }
  int newCC = cc;
  // Deleting clears the slot and drops trailing empty slots, so the count again ends at the last
  // cell; deleting the only cell leaves a count of 0.
  if (ADelete) {
    if (ACol < cc) slots[size_t(ACol)] = {0, -1, 0};
    while (newCC > 0 && slots[size_t(newCC - 1)].Code == 0) --newCC;
  } else {
    // ACol is below cc here, so the slot exists.
    slots[size_t(ACol)] = {ACode, -1, (ACode & XLS_CODE_VAR) ? AVarLength : FSizes[ACode]};
  }

  // Header copied to keep the row attributes; count and last-entry offset are rewritten after
  // encoding.
  FScratch.resize(size_t(kHeader));
  std::memcpy(FScratch.data(), v, kHeader);
  int32_t lastEntry = kHeader, newPos = -1;
  int i = 0;
  while (i < newCC) {
    const TSlot& s = slots[size_t(i)];
    // A run of empty slots becomes gap bytes.
    if (s.Code == 0) {
      int n = 0;
      while (i + n < newCC && slots[size_t(i + n)].Code == 0) ++n;
      size_t at = FScratch.size();
      FScratch.resize(at + size_t(GapBytes(n)));
      WriteGap(FScratch.data() + at, n);
      i += n;
      continue;
    }
    // Only real entries, never gaps, move the last-entry offset.
    lastEntry = int32_t(FScratch.size());
    if (s.Code & XLS_CODE_VAR) {
      FScratch.push_back(1);
      FScratch.push_back(s.Code);
      FScratch.push_back(uint8_t(s.Len & 0xFF));
      FScratch.push_back(uint8_t(s.Len >> 8));
      if (s.Pos < 0) {
        newPos = int32_t(FScratch.size());
        FScratch.resize(FScratch.size() + size_t(s.Len), 0);
      } else {
        FScratch.insert(FScratch.end(), v + s.Pos, v + s.Pos + s.Len);
      }
      ++i;
      continue;
    }
    // Neighbouring slots of the same fixed code form one run of up to 127, so separate entries can
    // merge: filling the empty column between two runs of the same code joins all three into one.
    int m = 0;
    while (i + m < newCC && m < 127 && slots[size_t(i + m)].Code == s.Code) ++m;
    FScratch.push_back(uint8_t(m));
    FScratch.push_back(s.Code);
    for (int k = 0; k < m; ++k) {
      const TSlot& t = slots[size_t(i + k)];
      if (t.Pos < 0) {
        newPos = int32_t(FScratch.size());
        FScratch.resize(FScratch.size() + size_t(t.Len), 0);
      } else {
        FScratch.insert(FScratch.end(), v + t.Pos, v + t.Pos + t.Len);
      }
    }
    i += m;
  }
  Wr16(FScratch.data(), uint16_t(newCC));
  Wr32(FScratch.data() + 2, lastEntry);
  const int32_t newSize = int32_t(FScratch.size());
  // The vector changes size in place; later vectors in the block move and their offsets follow.
  if (newSize > oldSize)
    InsertBytes(b, off, oldSize, newSize - oldSize);
  else if (newSize < oldSize)
    RemoveBytes(b, off, newSize, oldSize - newSize);
  uint8_t* nv = b.Data + off;
  std::memcpy(nv, FScratch.data(), size_t(newSize));
  return newPos >= 0 ? nv + newPos : nullptr;
}

// Marks the row absent and then shifts the later vectors down over its bytes.
void TXLSCellMMU::RemoveVector(int ARow) {
  TXLSMMUBlock& b = FBlocks[size_t(ARow) >> 8];
  int32_t& slot = b.RowOffsets[size_t(ARow & 255)];
  int32_t off = slot;
  int32_t size = VectorSize(b.Data + off);
  slot = -1;
  RemoveBytes(b, off, 0, size);
}

// ---- Low-level writes -------------------------------------------------------------------------

void TXLSCellMMU::StoreBlank(int ACol, int ARow, uint16_t AXF) {
  // A blank always carries the XF flag, since its XF is all it holds. Each Store method counts one
  // use of its XF index, 0 included.
  uint8_t* p = AllocCell(ACol, ARow, xcBlank | XLS_CODE_XF, 0);
  Wr16(p, AXF);
  if (FStyleSheet) FStyleSheet->XFEditor().UseXFByIndex(AXF);
}

void TXLSCellMMU::StoreBoolean(int ACol, int ARow, bool AValue, uint16_t AXF) {
  // XF bytes are only written for a non-zero index; index 0 is implied by the code without the XF
  // flag.
  uint8_t* p = AllocCell(ACol, ARow, uint8_t(xcBoolean | (AXF ? XLS_CODE_XF : 0)), 0);
  if (AXF) {
    Wr16(p, AXF);
    p += 2;
  }
  *p = AValue ? 1 : 0;
  if (FStyleSheet) FStyleSheet->XFEditor().UseXFByIndex(AXF);
}

void TXLSCellMMU::StoreError(int ACol, int ARow, uint8_t AValue, uint16_t AXF) {
  uint8_t* p = AllocCell(ACol, ARow, uint8_t(xcError | (AXF ? XLS_CODE_XF : 0)), 0);
  if (AXF) {
    Wr16(p, AXF);
    p += 2;
  }
  *p = AValue;
  if (FStyleSheet) FStyleSheet->XFEditor().UseXFByIndex(AXF);
}

// Picks the smallest exact encoding: whole numbers by range as 8-, 16- or 32-bit integers (100,
// 1000, 100000), decimals as a scaled 32-bit integer when it divides back to exactly x (12.34 as
// 1234 hundredths, 1.2345 as 12345 ten-thousandths), else a double. Zero and values between -1 and
// 0 stay double.
uint8_t TXLSCellMMU::CompactFloat(double x, int64_t& AInt, double& ADouble) {
  AInt = 0;
  ADouble = x;
  if (!std::isfinite(x)) return xcDouble;
  double ip;
  double frac = std::modf(x, &ip);
  if (ip == 0 && frac < 1e-8) return xcDouble;  // 0, -0, (-1, 0) and tiny positives
  if (frac == 0) {
    if (x >= -128 && x <= 127) {
      AInt = int64_t(x);
      return xcInt8;
    }
    if (x >= -32768 && x <= 32767) {
      AInt = int64_t(x);
      return xcInt16;
    }
    if (x >= -2147483646.0 && x <= 2147483647.0) {
      AInt = int64_t(x);
      return xcInt32;
    }
    return xcDouble;
  }
  // Hundredths and ten-thousandths only when they decode to the very same number.
  if (x < -2147483646.0 || x > 2147483647.0) return xcDouble;
  // The exactness checks below decide; the product only proposes a candidate.
  int64_t d = int64_t(std::nearbyint(x * 10000.0));
  // For 1/3 the candidate 3333 divides back to 0.3333, not x, so it falls through to a double.
  if (d % 100 == 0) {
    int64_t h = d / 100;
    if (h >= -2147483646 && h <= 2147483647 && double(h) / 100.0 == x) {
      AInt = h;
      return xcHundredths;
    }
  }
  if (d >= -2147483647 && d <= 2147483647 && double(d) / 10000.0 == x) {
    AInt = d;
    return xcTenThousandths;
  }
  return xcDouble;
}

void TXLSCellMMU::WriteFloat(int ACol, int ARow, double AValue, uint16_t AXF) {
  int64_t iv;
  double dv;
  uint8_t code = CompactFloat(AValue, iv, dv);
  // Only the numeric codes are accepted, the ones the switch below knows how to write.
  if (code < xcInt8 || code > xcDouble) throw Exception("Invalid XLate");
  uint8_t* p = AllocCell(ACol, ARow, uint8_t(code | (AXF ? XLS_CODE_XF : 0)), 0);
  if (AXF) {
    Wr16(p, AXF);
    p += 2;
  }
  switch (code) {
    // Narrow integers keep their two's-complement low bytes, e.g. -5 as byte 0xFB; GetFloat
    // sign-extends them back.
    case xcInt8: *p = uint8_t(int8_t(iv)); break;
    case xcInt16: Wr16(p, uint16_t(int16_t(iv))); break;
    case xcInt32:
    case xcHundredths:
    case xcTenThousandths: Wr32(p, int32_t(iv)); break;
    default: WrDouble(p, dv); break;
  }
}

void TXLSCellMMU::StoreFloat(int ACol, int ARow, double AValue, uint16_t AXF) {
  WriteFloat(ACol, ARow, AValue, AXF);
  if (FStyleSheet) FStyleSheet->XFEditor().UseXFByIndex(AXF);
}

void TXLSCellMMU::StoreString(int ACol, int ARow, const std::string& AText, uint16_t AXF) {
  // The text goes into the shared string table and the cell stores its index; StoreSSTIndex takes
  // the reference.
  CheckPos(ACol, ARow);
  StoreSSTIndex(ACol, ARow, FSST->Add(AText), AXF);
}

void TXLSCellMMU::StoreSSTIndex(int ACol, int ARow, int AIndex, uint16_t AXF) {
  CheckPos(ACol, ARow);
  FSST->AddRef(AIndex);
  // Indexes above 65535 need the 32-bit code.
  uint8_t code = AIndex <= 65535 ? xcSST16 : xcSST32;
  uint8_t* p = AllocCell(ACol, ARow, uint8_t(code | (AXF ? XLS_CODE_XF : 0)), 0);
  if (AXF) {
    Wr16(p, AXF);
    p += 2;
  }
  if (code == xcSST16)
    Wr16(p, uint16_t(AIndex));
  else
    Wr32(p, AIndex);
  if (FStyleSheet) FStyleSheet->XFEditor().UseXFByIndex(AXF);
}

void TXLSCellMMU::StoreFormulaCell() {
  // Encodes FFormula as a variable entry at its cell, in the same order EntryLength counts.
  TXLSFormulaHelper& f = FFormula;
  uint8_t code;
  switch (f.CellType) {
    case xctFloatFormula: code = xcFormulaFloat; break;
    case xctStringFormula: code = xcFormulaString; break;
    case xctBooleanFormula: code = xcFormulaBoolean; break;
    case xctErrorFormula: code = xcFormulaError; break;
    default: throw Exception("Invalid formula cell type");
  }
  const bool withXF = f.XF != 0;
  const int len = f.EntryLength(withXF);
  if (len > 0xFFFF) throw Exception("Formula is too long");
  CheckPos(f.Col, f.Row);
  uint8_t* p = AllocCell(f.Col, f.Row, uint8_t(code | XLS_CODE_VAR | (withXF ? XLS_CODE_XF : 0)), len);
  // Flags byte: low 5 bits formula type, 0x20 options byte follows, 0x40 range follows, 0x80
  // data-table inputs follow; LoadFormula reads the same bits.
  uint8_t flags = uint8_t(f.FormulaType & 0x1F);
  if (f.Options) flags |= 0x20;
  if (f.HasRange) flags |= 0x40;
  const bool dtInputs = f.IsDataTable && f.FormulaType != xcftDataTable;
  if (dtInputs) flags |= 0x80;
  *p++ = flags;
  if (f.Options) *p++ = f.Options;
  if (withXF) {
    Wr16(p, f.XF);
    p += 2;
  }
  switch (code) {
    case xcFormulaFloat:
      WrDouble(p, f.FResult);
      p += 8;
      break;
    case xcFormulaString: {
      std::u16string w = ToWide(f.FStrResult);
      Wr16(p, uint16_t(w.size()));
      p += 2;
      for (char16_t u : w) {
        Wr16(p, u);
        p += 2;
      }
      break;
    }
    default: *p++ = f.GetErrorValue(); break;  // boolean and error share the first result byte
  }
  // A cell reference takes 6 bytes: 16-bit column, 32-bit row.
  auto putCell = [&](uint16_t col, int32_t row) {
    Wr16(p, col);
    Wr32(p + 2, row);
    p += 6;
  };
  // Each body starts with a 16-bit length and a marker byte: 255 for tokens and for data-table and
  // child bodies, 1 for text at one byte per unit, 0 for two bytes per unit.
  switch (f.FormulaType) {
    case xcftDataTable:
      Wr16(p, 14);
      p[2] = 255;
      p[3] = 186;
      p[4] = f.DataTableOptions;
      p += 5;
      putCell(f.R1Col, f.R1Row);
      putCell(f.R2Col, f.R2Row);
      break;
    case xcftArrayChild:
    case xcftArrayChild97:
    case xcftDataTableChild:
      Wr16(p, 7);
      p[2] = 255;
      p[3] = f.FormulaType == xcftArrayChild ? 184 : (f.FormulaType == xcftArrayChild97 ? 185 : 187);
      p += 4;
      putCell(f.AnchorCol, f.AnchorRow);
      break;
    default:
      if (f.IsCompiled()) {
        Wr16(p, uint16_t(f.FTokensLen));
        p[2] = 255;
        p += 3;
        std::memcpy(p, f.FTokens, size_t(f.FTokensLen));
        p += f.FTokensLen;
      } else {
        std::u16string w = ToWide(f.Formula);
        Wr16(p, uint16_t(w.size()));
        bool narrow = AllNarrow(w);
        p[2] = narrow ? 1 : 0;
        p += 3;
        for (char16_t u : w) {
          if (narrow) {
            *p++ = uint8_t(u);
          } else {
            Wr16(p, u);
            p += 2;
          }
        }
      }
  }
  // Range and data-table inputs trail the body, where LoadFormula finds them after skipping it.
  if (f.HasRange) {
    putCell(f.RangeCol1, f.RangeRow1);
    putCell(f.RangeCol2, f.RangeRow2);
  }
  if (dtInputs) {
    *p++ = f.DataTableOptions;
    putCell(f.R1Col, f.R1Row);
    putCell(f.R2Col, f.R2Row);
  }
  // Counts the use of the formula's XF, as the other Store methods do.
  if (FStyleSheet) FStyleSheet->XFEditor().UseXFByIndex(f.XF);
}

int TXLSCellMMU::ResultSize(uint8_t ACode, const uint8_t* AData) const {
  switch (ACode & XLS_CODE_MASK) {
    case xcFormulaFloat: return 8;
    case xcFormulaString: return 2 + 2 * Rd16(AData);
    case xcFormulaBoolean:
    case xcFormulaError: return 1;
    default: throw Exception("Invalid XLate code");
  }
}

namespace {
// Skips the flags byte, the options byte when 0x20 is set and the XF index when the code has the
// XF flag, landing on the cached result.
const uint8_t* ResultPtr(const TXLSCellItem& c) {
  const uint8_t* p = c.Data + 1;
  if (c.Data[0] & 0x20) ++p;
  if (c.Code & XLS_CODE_XF) p += 2;
  return p;
}
}  // namespace

const uint8_t* TXLSCellMMU::FormulaBody(const TXLSCellItem& ACell) const {
  // The body starts right after the cached result.
  if (!(ACell.Code & XLS_CODE_VAR)) throw Exception("Cell is not formula");
  const uint8_t* r = ResultPtr(ACell);
  return r + ResultSize(ACell.Code, r);
}

void TXLSCellMMU::LoadFormula(int ACol, int ARow, const TXLSCellItem& ACell) {
  // Decodes a formula entry into FFormula, replacing its previous contents; compiled tokens are
  // copied so the helper stays valid once the entry is rewritten.
  if (!(ACell.Code & XLS_CODE_VAR)) throw Exception("Cell is not formula");
  TXLSFormulaHelper& f = FFormula;
  f.Clear();
  f.Col = ACol;
  f.Row = ARow;
  f.XF = GetCellXF(ACell);
  uint8_t flags = ACell.Data[0];
  f.FormulaType = TXLSCellFormulaType(flags & 0x1F);
  f.Options = (flags & 0x20) ? ACell.Data[1] : 0;
  const uint8_t* r = ResultPtr(ACell);
  switch (ACell.Code & XLS_CODE_MASK) {
    case xcFormulaFloat: f.SetFloat(RdDouble(r)); break;
    case xcFormulaString: f.SetString(FromWide(r + 2, Rd16(r))); break;
    case xcFormulaBoolean: f.SetBoolean(*r != 0); break;
    case xcFormulaError:
      f.FResult = 0;
      std::memcpy(&f.FResult, r, 1);
      f.CellType = xctErrorFormula;
      break;
    default: throw Exception("Invalid XLate code");
  }
  const uint8_t* p = r + ResultSize(ACell.Code, r);
  auto getCell = [&](uint16_t& col, int32_t& row) {
    col = Rd16(p);
    row = Rd32(p + 2);
    p += 6;
  };
  // Length and marker are read here for all bodies; data-table and child bodies ignore them and
  // are skipped by their fixed sizes.
  uint16_t blen = Rd16(p);
  uint8_t marker = p[2];
  switch (f.FormulaType) {
    case xcftDataTable:
      f.IsDataTable = true;
      f.DataTableOptions = p[4];
      p += 5;
      getCell(f.R1Col, f.R1Row);
      getCell(f.R2Col, f.R2Row);
      break;
    case xcftArrayChild:
    case xcftArrayChild97:
    case xcftDataTableChild:
      p += 4;
      getCell(f.AnchorCol, f.AnchorRow);
      break;
    default:
      p += 3;
      if (marker == 255) {
        f.SetTokensCopy(p, blen);
        p += blen;
      } else if (marker == 1) {
        f.Formula = FromLatin1(p, blen);
        p += blen;
      } else if (marker == 0) {
        f.Formula = FromWide(p, blen);
        p += 2 * blen;
      } else {
        throw Exception("Invalid stored formula");
      }
  }
  if (flags & 0x40) {
    f.HasRange = true;
    getCell(f.RangeCol1, f.RangeRow1);
    getCell(f.RangeCol2, f.RangeRow2);
  }
  if (flags & 0x80) {
    f.IsDataTable = true;
    f.DataTableOptions = *p++;
    getCell(f.R1Col, f.R1Row);
    getCell(f.R2Col, f.R2Row);
  }
}

void TXLSCellMMU::SetFormulaTokens(int ACol, int ARow, const uint8_t* ATokens, int ALength) {
  // Tokens are borrowed, so ATokens only has to outlive this call. The XF is released first
  // because StoreFormulaCell counts it again, leaving its count unchanged.
  TXLSCellItem cell;
  if (!FindCell(ACol, ARow, cell)) throw Exception("Invalid formula");
  LoadFormula(ACol, ARow, cell);
  FFormula.SetTokens(ATokens, ALength);
  if (FStyleSheet) FStyleSheet->XFEditor().ReleaseXFByIndex(FFormula.XF);
  StoreFormulaCell();
}

// ---- Value-keeping writes ---------------------------------------------------------------------

void TXLSCellMMU::ReleaseCellValue(const TXLSCellItem& ACell) {
  // Only shared-string cells hold a reference to give back.
  uint8_t c = ACell.Code & XLS_CODE_MASK;
  if (c == xcSST16 || c == xcSST32) FSST->Release(GetSSTIndex(ACell));
}

void TXLSCellMMU::SetFloat(int ACol, int ARow, uint16_t AXF, double AValue) {
  // Sets a number while keeping the cell's style: a float formula just gets its cached result
  // overwritten in place, another formula is reloaded with a float result, which can change its
  // size, and a plain cell with a non-zero XF keeps that XF instead of AXF.
  CheckPos(ACol, ARow);
  TXLSCellItem cell;
  if (FindCell(ACol, ARow, cell)) {
    if (cell.Code & XLS_CODE_VAR) {
      if ((cell.Code & XLS_CODE_MASK) == xcFormulaFloat) {
        WrDouble(const_cast<uint8_t*>(ResultPtr(cell)), AValue);
        return;
      }
      LoadFormula(ACol, ARow, cell);
      FFormula.SetFloat(AValue);
      if (FStyleSheet) FStyleSheet->XFEditor().ReleaseXFByIndex(FFormula.XF);
      StoreFormulaCell();
      return;
    }
    uint16_t xf = GetCellXF(cell);
    if (xf != 0) {
      AXF = xf;
      // Released because StoreFloat counts this XF again.
      if (FStyleSheet) FStyleSheet->XFEditor().ReleaseXFByIndex(xf);
    }
    ReleaseCellValue(cell);
  }
  StoreFloat(ACol, ARow, AValue, AXF);
}

void TXLSCellMMU::SetString(int ACol, int ARow, uint16_t AXF, const std::string& AText) {
  CheckPos(ACol, ARow);
  TXLSCellItem cell;
  if (FindCell(ACol, ARow, cell)) {
    uint8_t c = cell.Code & XLS_CODE_MASK;
    if (c == xcSST16 || c == xcSST32) {
      int old = GetSSTIndex(cell);
      int idx = FSST->Add(AText);
      // The table returned the index the cell already holds, so nothing changes.
      if (idx == old) return;
      uint8_t newCode = idx <= 65535 ? xcSST16 : xcSST32;
      // Same index width: overwritten in place, taking the new reference before releasing the old
      // one.
      if (newCode == c) {
        FSST->AddRef(idx);
        if (c == xcSST16)
          Wr16(cell.Data, uint16_t(idx));
        else
          Wr32(cell.Data, idx);
        FSST->Release(old);
        return;
      }
      // The width changes (e.g. index 70000 replacing 100), so the cell is stored again under the
      // other code with its XF, which StoreSSTIndex counts again.
      uint16_t xf = GetCellXF(cell);
      if (FStyleSheet) FStyleSheet->XFEditor().ReleaseXFByIndex(xf);
      FSST->Release(old);
      StoreSSTIndex(ACol, ARow, idx, xf);
      return;
    }
    if (cell.Code & XLS_CODE_VAR) {
      if (c == xcFormulaString && GetFormulaString(cell) == AText) return;
      LoadFormula(ACol, ARow, cell);
      FFormula.SetString(AText);
      if (FStyleSheet) FStyleSheet->XFEditor().ReleaseXFByIndex(FFormula.XF);
      StoreFormulaCell();
      return;
    }
    uint16_t xf = GetCellXF(cell);
    if (xf != 0) {
      AXF = xf;
      if (FStyleSheet) FStyleSheet->XFEditor().ReleaseXFByIndex(xf);
    }
  }
  StoreString(ACol, ARow, AText, AXF);
}

void TXLSCellMMU::SetCellXF(int ACol, int ARow, uint16_t AXF, TXLSCellItem ACell) {
  // With old and new XF both non-zero the XF bytes exist and are overwritten in place; otherwise
  // the code's XF flag changes and the cell is stored again, its value read before the rewrite
  // moves bytes. Every path past the early returns releases the old XF once.
  if (!ACell.Assigned()) return;
  uint16_t old = GetCellXF(ACell);
  if (old == AXF) return;
  TWbXFEditor* ed = FStyleSheet ? &FStyleSheet->XFEditor() : nullptr;
  if (old != 0 && AXF != 0) {
    // For variable entries the XF follows the flags byte and the optional options byte; for fixed
    // entries it sits just before Data.
    if (ACell.Code & XLS_CODE_VAR)
      Wr16(ACell.Data + 1 + ((ACell.Data[0] & 0x20) ? 1 : 0), AXF);
    else
      Wr16(ACell.Data - 2, AXF);
    if (ed) ed->UseXFByIndex(AXF);
  } else {
    switch (CellTypeOf(ACell.Code)) {
      case xctBlank: StoreBlank(ACol, ARow, AXF); break;
      case xctBoolean: StoreBoolean(ACol, ARow, GetBoolean(ACell), AXF); break;
      case xctError: StoreError(ACol, ARow, GetError(ACell), AXF); break;
      case xctString: {
        int idx = GetSSTIndex(ACell);
        StoreSSTIndex(ACol, ARow, idx, AXF);
        FSST->Release(idx);  // the new reference replaces the old one
        break;
      }
      case xctFloat: StoreFloat(ACol, ARow, GetFloat(ACell), AXF); break;
      default:
        LoadFormula(ACol, ARow, ACell);
        FFormula.XF = AXF;
        StoreFormulaCell();
        break;
    }
  }
  if (ed) ed->ReleaseXFByIndex(old);
}

uint8_t* TXLSCellMMU::SetRowXF(int ARow, uint16_t AXF) {
  // Any previous row XF is released before the attributes are replaced.
  CheckPos(0, ARow);
  uint8_t* attrs = GetRowAttributes(ARow);
  if (attrs && FStyleSheet) FStyleSheet->XFEditor().ReleaseXFByIndex(TXLSRowAttributes::Read(attrs).XF);
  attrs = GetOrCreateRowAttributes(ARow);
  // Fresh default attributes with only the XF set, so the row's options, outline level and height
  // are reset.
  TXLSRowAttributes a;
  a.XF = AXF;
  a.Write(attrs);
  if (FStyleSheet) FStyleSheet->XFEditor().UseXFByIndex(AXF);
  return attrs;
}

uint8_t* TXLSCellMMU::GetOrCreateRowAttributes(int ARow) {
  // A missing row gets a header-only vector: count 0, last-entry offset at the header end.
  CheckPos(0, ARow);
  if (SelectRowBlock(ARow)) {
    TXLSMMUBlock& b = FBlocks[size_t(ARow) >> 8];
    ReserveBlock(b, kHeader);
    int32_t off = b.Size;
    b.Size += kHeader;
    b.RowOffsets[size_t(ARow & 255)] = off;
    uint8_t* v = b.Data + off;
    Wr16(v, 0);
    Wr32(v + 2, kHeader);
    TXLSRowAttributes().Write(v + 6);
  }
  return VectorAt(ARow) + 6;
}

void TXLSCellMMU::DeleteCell(int ACol, int ARow) {
  // Releases the value's string reference and its XF, then rebuilds the row without the column.
  TXLSCellItem cell;
  if (!FindCell(ACol, ARow, cell)) return;
  ReleaseCellValue(cell);
  if (FStyleSheet) FStyleSheet->XFEditor().ReleaseXFByIndex(GetCellXF(cell));
  RebuildRow(ACol, ARow, 0, 0, true);
  uint8_t* v = VectorAt(ARow);
  // A row left without cells is dropped only when its attributes equal the defaults, so formatted
  // rows stay.
  if (Rd16(v) == 0) {
    TXLSRowAttributes a = TXLSRowAttributes::Read(v + 6);
    TXLSRowAttributes d;
    if (a.Options == d.Options && a.XF == d.XF && a.OutlineLevel == d.OutlineLevel && a.Height == d.Height) {
      RemoveVector(ARow);
      if (FStyleSheet) FStyleSheet->XFEditor().ReleaseXFByIndex(0);
    }
  }
}

// ---- Reads ------------------------------------------------------------------------------------

bool TXLSCellMMU::FindCell(int ACol, int ARow, TXLSCellItem& ACell) const {
  // A column inside a gap is not found: with a 4-column gap before column 4, asking for column 2
  // moves c from 0 to 4 and the loop ends.
  ACell = {};
  uint8_t* v = VectorAt(ARow);
  if (!v || ACol < 0) return false;
  int cc = Rd16(v);
  if (ACol >= cc) return false;
  int c = 0;
  uint8_t* p = v + kHeader;
  while (c <= ACol) {
    uint8_t h = p[0];
    if (h & 0x80) {
      c += h & 0x7F;
      ++p;
      continue;
    }
    uint8_t code = p[1];
    if (code & XLS_CODE_VAR) {
      if (c == ACol) {
        ACell.Code = code;
        ACell.Data = p + 4;
        return true;
      }
      ++c;
      p += 4 + Rd16(p + 2);
      continue;
    }
    int sz = FSizes[code];
    if (ACol < c + h) {
      ACell.Code = code;
      // Data points past the XF bytes, which is why GetCellXF and SetCellXF read the XF at Data-2.
      ACell.Data = p + 2 + (ACol - c) * sz + ((code & XLS_CODE_XF) ? 2 : 0);
      return true;
    }
    c += h;
    p += 2 + h * sz;
  }
  return false;
}

uint16_t TXLSCellMMU::GetCellXF(const TXLSCellItem& ACell) const {
  // Cells without the XF flag use index 0.
  if (!ACell.Assigned() || !(ACell.Code & XLS_CODE_XF)) return 0;
  if (ACell.Code & XLS_CODE_VAR) return Rd16(ACell.Data + 1 + ((ACell.Data[0] & 0x20) ? 1 : 0));
  return Rd16(ACell.Data - 2);
}

double TXLSCellMMU::GetFloat(const TXLSCellItem& ACell) const {
  if (!ACell.Assigned()) return 0;
  const uint8_t* p = ACell.Data;
  switch (ACell.Code & XLS_CODE_MASK) {
    case xcInt8: return double(int8_t(p[0]));
    case xcInt16: return double(int16_t(Rd16(p)));
    case xcInt32: return double(Rd32(p));
    case xcHundredths: return double(Rd32(p)) / 100.0;
    case xcTenThousandths: return double(Rd32(p)) / 10000.0;
    case xcSingle: {
      float f;
      std::memcpy(&f, p, 4);
      return double(f);
    }
    case xcDouble: return RdDouble(p);
    case xcFormulaFloat: return (ACell.Code & XLS_CODE_VAR) ? RdDouble(ResultPtr(ACell)) : 0;
    default: return 0;
  }
}

bool TXLSCellMMU::GetBoolean(const TXLSCellItem& ACell) const {
  // Only a value byte of exactly 1 reads as true.
  return ACell.Assigned() && (ACell.Code & (XLS_CODE_MASK | XLS_CODE_VAR)) == xcBoolean && ACell.Data[0] == 1;
}

uint8_t TXLSCellMMU::GetError(const TXLSCellItem& ACell) const {
  return ACell.Assigned() && (ACell.Code & (XLS_CODE_MASK | XLS_CODE_VAR)) == xcError ? ACell.Data[0] : 0;
}

int TXLSCellMMU::GetSSTIndex(const TXLSCellItem& ACell) const {
  // -1 for variable entries and for codes that are not string indexes.
  if (!ACell.Assigned() || (ACell.Code & XLS_CODE_VAR)) return -1;
  switch (ACell.Code & XLS_CODE_MASK) {
    case xcSST16: return Rd16(ACell.Data);
    case xcSST32: return Rd32(ACell.Data);
    default: return -1;
  }
}

std::string TXLSCellMMU::GetStringCell(const TXLSCellItem& ACell) const {
  int idx = GetSSTIndex(ACell);
  return idx < 0 ? std::string() : FSST->GetItemText(idx);
}

double TXLSCellMMU::GetFormulaFloat(const TXLSCellItem& ACell) const {
  if (!ACell.Assigned() || !(ACell.Code & XLS_CODE_VAR) || (ACell.Code & XLS_CODE_MASK) != xcFormulaFloat) return 0;
  return RdDouble(ResultPtr(ACell));
}

std::string TXLSCellMMU::GetFormulaString(const TXLSCellItem& ACell) const {
  if (!ACell.Assigned() || !(ACell.Code & XLS_CODE_VAR) || (ACell.Code & XLS_CODE_MASK) != xcFormulaString) return "";
  const uint8_t* r = ResultPtr(ACell);
  return FromWide(r + 2, Rd16(r));
}

bool TXLSCellMMU::GetFormulaBoolean(const TXLSCellItem& ACell) const {
  if (!ACell.Assigned() || !(ACell.Code & XLS_CODE_VAR) || (ACell.Code & XLS_CODE_MASK) != xcFormulaBoolean)
    return false;
  return *ResultPtr(ACell) != 0;
}

uint8_t TXLSCellMMU::GetFormulaError(const TXLSCellItem& ACell) const {
  if (!ACell.Assigned() || !(ACell.Code & XLS_CODE_VAR) || (ACell.Code & XLS_CODE_MASK) != xcFormulaError) return 0;
  return *ResultPtr(ACell);
}

std::string TXLSCellMMU::GetFormulaText(const TXLSCellItem& ACell) const {
  const uint8_t* body = FormulaBody(ACell);
  uint16_t n = Rd16(body);
  switch (body[2]) {
    case 255: throw Exception("Formula is compiled");
    case 1: return FromLatin1(body + 3, n);
    case 0: return FromWide(body + 3, n);
    default: throw Exception("Invalid formula");
  }
}

void TXLSCellMMU::GetFormulaTokens(const TXLSCellItem& ACell, const uint8_t*& ATokens, int& ALength) const {
  const uint8_t* body = FormulaBody(ACell);
  if (body[2] != 255) throw Exception("Formula is not compiled");
  ALength = Rd16(body);
  ATokens = body + 3;
}

bool TXLSCellMMU::IsFormulaCompiled(const TXLSCellItem& ACell) const { return FormulaBody(ACell)[2] == 255; }

uint8_t* TXLSCellMMU::GetRowAttributes(int ARow) const {
  uint8_t* v = VectorAt(ARow);
  return v ? v + 6 : nullptr;
}

TXLSCellType TXLSCellMMU::CellTypeOf(uint8_t ACode) {
  switch (ACode & XLS_CODE_MASK) {
    case xcBlank: return xctBlank;
    case xcInt8:
    case xcInt16:
    case xcInt32:
    case xcHundredths:
    case xcTenThousandths:
    case xcSingle:
    case xcDouble: return xctFloat;
    case xcSST16:
    case xcSST32: return xctString;
    case xcBoolean: return xctBoolean;
    case xcError: return xctError;
    case xcFormulaFloat: return xctFloatFormula;
    case xcFormulaString: return xctStringFormula;
    case xcFormulaBoolean: return xctBooleanFormula;
    case xcFormulaError: return xctErrorFormula;
    default: throw Exception("Invalid XLate code");
  }
}

// ---- Used area and iteration ---------------------------------------------------------------

void TXLSCellMMU::CalcDimension() {
  // Rows with only attributes count for the row range; columns come only from rows with cells, the
  // first being the sum of the leading gap bytes and the last cc-1.
  int64_t fr = 2147483647, fc = 2147483647, lr = -2147483646, lc = -2147483646;
  for (size_t b = 0; b < FBlocks.size(); ++b) {
    const TXLSMMUBlock& blk = FBlocks[b];
    if (!blk.Data) continue;
    for (size_t r = 0; r < 256; ++r) {
      if (blk.RowOffsets[r] < 0) continue;
      int64_t row = int64_t(b) * 256 + int64_t(r);
      fr = std::min(fr, row);
      lr = std::max(lr, row);
      const uint8_t* v = blk.Data + blk.RowOffsets[r];
      int cc = Rd16(v);
      if (cc == 0) continue;
      int first = 0;
      const uint8_t* p = v + kHeader;
      while (*p & 0x80) first += *p++ & 0x7F;
      fc = std::min<int64_t>(fc, first);
      lc = std::max<int64_t>(lc, cc - 1);
    }
  }
  // When no row is found the start values remain and all four become 0; the same happens when rows
  // exist but none holds a cell.
  if (fc > 16384 || lc > 16384 || fr > 1048576 || lr > 1048576) {
    FirstRow = LastRow = FirstCol = LastCol = 0;
    return;
  }
  FirstRow = int32_t(fr);
  LastRow = int32_t(lr);
  FirstCol = int32_t(fc);
  LastCol = int32_t(lc);
}

void TXLSCellMMU::SetCurrentRow(int ARow) {
  // Puts the cursor on ARow without loading it; NextRow moves on to the next row after it that has
  // a vector.
  FCurRow = ARow;
  FCurRowAttrs = nullptr;
  FRowOffset = -1;
  FCurCell = {};
  const TXLSMMUBlock& last = FBlocks.back();
  // Iteration ends at the last row with a vector in the last block, or at the last row of the
  // block before it: with 2 blocks that is 2*256-257 = 255.
  FIterLastRow = int(FBlocks.size()) * 256 - 257;
  if (last.Data)
    for (int r = 255; r >= 0; --r)
      if (last.RowOffsets[size_t(r)] >= 0) {
        FIterLastRow = int(FBlocks.size() - 1) * 256 + r;
        break;
      }
}

bool TXLSCellMMU::NextRow() {
  // Walks rows up to FIterLastRow, loading the first one that has a vector and resetting the cell
  // cursor.
  while (FCurRow < FIterLastRow) {
    ++FCurRow;
    const TXLSMMUBlock& b = FBlocks[size_t(FCurRow) >> 8];
    if (!b.Data) {
      // A block without a buffer is skipped whole: |= 255 jumps to its last row and the next ++
      // lands on the next block.
      FCurRow |= 255;
      continue;
    }
    int32_t off = b.RowOffsets[size_t(FCurRow & 255)];
    if (off < 0) continue;
    FRowOffset = off;
    FCurRowAttrs = b.Data + off + 6;
    BeginCells();
    return true;
  }
  FCurRow = -1;
  FCurRowAttrs = nullptr;
  FRowOffset = -1;
  return false;
}

void TXLSCellMMU::BeginCells() {
  FCurCol = -1;
  FEntryPos = kHeader;
  FEntryCol = 0;
  FEntryItem = -1;
  FCurCell = {};
}

bool TXLSCellMMU::NextCell() {
  // Walks entries from FEntryPos; gap bytes only advance the column, and FEntryItem indexes the
  // value within a fixed run, so a run of 3 yields three cells before the next entry is read.
  if (FCurRow < 0 || FRowOffset < 0) return false;
  uint8_t* v = FBlocks[size_t(FCurRow) >> 8].Data + FRowOffset;
  const int cc = Rd16(v);
  for (;;) {
    if (FEntryCol >= cc) {
      FCurCell = {};
      return false;
    }
    uint8_t* e = v + FEntryPos;
    uint8_t h = e[0];
    if (h & 0x80) {
      FEntryCol += h & 0x7F;
      ++FEntryPos;
      continue;
    }
    uint8_t code = e[1];
    int count = (code & XLS_CODE_VAR) ? 1 : h;
    // Variable entries hold one cell each, whatever their count byte.
    if (FEntryItem + 1 < count) {
      ++FEntryItem;
      FCurCol = FEntryCol + FEntryItem;
      FCurCell.Code = code;
      if (code & XLS_CODE_VAR)
        FCurCell.Data = e + 4;
      else
        FCurCell.Data = e + 2 + FEntryItem * FSizes[code] + ((code & XLS_CODE_XF) ? 2 : 0);
      return true;
    }
    FEntryCol += count;
    FEntryPos += EntrySize(e);
    FEntryItem = -1;
  }
}

bool TXLSCellMMU::NextCellInRows() {
  // After SetCurrentRow(-1), repeated calls visit every cell row by row, since NextCell fails
  // until a row is loaded.
  while (!NextCell())
    if (!NextRow()) return false;
  return true;
}

bool TXLSCellMMU::SeekRow(int ARow) {
  // Lands on the first row with a vector at or after ARow; false leaves no current row.
  SetCurrentRow(ARow - 1);
  bool ok = NextRow();
  BeginCells();
  return ok;
}

void TXLSCellMMU::LoadCurrentFormula() { LoadFormula(FCurCol, FCurRow, FCurCell); }

void TXLSCellMMU::GetCurrentFormulaTokens(const uint8_t*& ATokens, int& ALength) const {
  GetFormulaTokens(FCurCell, ATokens, ALength);
}

size_t TXLSCellMMU::UsedBytes() const {
  // Counts the encoded bytes of all blocks, not their allocated capacity.
  size_t n = 0;
  for (const auto& b : FBlocks) n += size_t(b.Size);
  return n;
}

std::vector<uint8_t> TXLSCellMMU::RowVectorBytes(int ARow) const {
  // A copy of the row's encoded bytes, header included; empty when the row has no vector.
  const uint8_t* v = VectorAt(ARow);
  if (!v) return {};
  return std::vector<uint8_t>(v, v + VectorSize(v));
}
