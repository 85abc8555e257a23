#pragma once
// The cell store of one worksheet: per row a run-length encoded vector of
// typed cells in a compact byte form, grouped in blocks of 256 rows.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/WbDataSST.h"
#include "spreadsheet/WbDataStyleSheet.h"
#include "spreadsheet/WbUtils.h"

// Value codes of the store (low 5 bits of a code byte).
constexpr uint8_t xcBlank = 1;
constexpr uint8_t xcInt8 = 2;
constexpr uint8_t xcInt16 = 3;
constexpr uint8_t xcInt32 = 4;
constexpr uint8_t xcHundredths = 5;
constexpr uint8_t xcTenThousandths = 6;
constexpr uint8_t xcSingle = 7;
constexpr uint8_t xcDouble = 8;
constexpr uint8_t xcSST16 = 9;
constexpr uint8_t xcSST32 = 10;
constexpr uint8_t xcBoolean = 11;
constexpr uint8_t xcError = 12;
constexpr uint8_t xcFormulaFloat = 20;
constexpr uint8_t xcFormulaString = 21;
constexpr uint8_t xcFormulaBoolean = 22;
constexpr uint8_t xcFormulaError = 23;
constexpr uint8_t XLS_CODE_MASK = 0x1F;
constexpr uint8_t XLS_CODE_XF = 0x40;
constexpr uint8_t XLS_CODE_VAR = 0x80;

// One block of 256 rows: all row vectors in one buffer.
struct TXLSMMUBlock {
  int32_t Size = 0;         // bytes in use
  int32_t Capacity = 0;     // bytes allocated (grows geometrically)
  uint8_t* Data = nullptr;  // null while the block holds no row
  std::array<int32_t, 256> RowOffsets;
  TXLSMMUBlock() { RowOffsets.fill(-1); }
};

// The 6 attribute bytes of a row.
struct TXLSRowAttributes {
  uint8_t Options = 0;  // 1 hidden, 2 custom height, 4 collapsed, 8 thick top, 16 thick bottom, 32 phonetic
  uint16_t XF = 0;
  uint8_t OutlineLevel = 0;
  uint16_t Height = 300;  // twentieths of a point; 0xFFFF none
  static TXLSRowAttributes Read(const uint8_t* AAttrs);
  void Write(uint8_t* AAttrs) const;
};

// A located cell: its code byte and its value (behind the XF index; for a
// formula the flags byte). Valid until the next write to the store.
struct TXLSCellItem {
  uint8_t Code = 0;
  uint8_t* Data = nullptr;
  bool Assigned() const { return Data != nullptr; }
};

enum TXLSCellFormulaType : uint8_t {
  xcftNormal,
  xcftArray,
  xcftDataTable,
  xcftArrayChild,
  xcftArrayChild97,
  xcftDataTableChild
};

// The scratch form of one formula cell.
class TXLSFormulaHelper {
public:
  TXLSFormulaHelper() { Clear(); }
  void Clear();

  int32_t Col = -1;
  int32_t Row = -1;
  uint16_t XF = 0;
  std::string Formula;  // source text
  TXLSCellType CellType = xctFloatFormula;
  TXLSCellFormulaType FormulaType = xcftNormal;
  uint8_t Options = 0;  // flags bits 5 (kept from the entry's flags byte)

  void SetFloat(double v);
  void SetString(const std::string& v);
  void SetBoolean(bool v);
  void SetError(uint8_t v);  // 0 raises "Invalid error value"
  double GetFloat() const { return FResult; }
  const std::string& GetString() const { return FStrResult; }
  bool GetBoolean() const;
  uint8_t GetErrorValue() const;
  std::string GetErrorText() const;

  // Compiled tokens: a copy owned by the record, a copy prefixed by byte 255,
  // a copy prefixed by 254 and a u16 extra length, or a buffer not owned.
  void SetTokensCopy(const uint8_t* ATokens, int ALength);
  void SetTokensCopy255(const uint8_t* ATokens, int ALength);
  void SetTokensCopy254(const uint8_t* ATokens, int ALength, uint16_t AExtra);
  void SetTokens(const uint8_t* ATokens, int ALength);
  const uint8_t* Tokens() const { return FTokens; }
  int TokensLength() const { return FTokensLen; }
  bool IsCompiled() const { return FTokensLen > 0; }

  // Range of an array or table formula.
  bool HasRange = false;
  uint16_t RangeCol1 = 0, RangeCol2 = 0;
  int32_t RangeRow1 = 0, RangeRow2 = 0;
  void SetRefText(const std::string& AText);
  std::string GetRefText() const;

  // Anchor of a child formula.
  uint16_t AnchorCol = 0;
  int32_t AnchorRow = 0;

  // Data-table inputs (column 0xFFFF = none).
  bool IsDataTable = false;
  uint8_t DataTableOptions = 0;
  uint16_t R1Col = 0xFFFF, R2Col = 0xFFFF;
  int32_t R1Row = 0, R2Row = 0;
  void SetR1Text(const std::string& AText);
  void SetR2Text(const std::string& AText);
  std::string GetR1Text() const;
  std::string GetR2Text() const;

  // Bytes of the formula entry after its u16 length.
  int EntryLength(bool AWithXF) const;

private:
  double FResult = 0;  // its first byte holds the boolean or error result
  std::string FStrResult;
  const uint8_t* FTokens = nullptr;
  int FTokensLen = -1;
  std::vector<uint8_t> FOwnTokens;
  friend class TXLSCellMMU;
};

class TXLSCellMMU : public TObject {
public:
  TXLSCellMMU(int AOwnerIndex, TWbDataStyleSheet* AStyleSheet, TWbDataSST* ASST);
  ~TXLSCellMMU() override;
  TXLSCellMMU(const TXLSCellMMU&) = delete;
  TXLSCellMMU& operator=(const TXLSCellMMU&) = delete;

  void Clear();

  // Low-level writes: overwrite the cell without looking at it; count the XF.
  void StoreBlank(int ACol, int ARow, uint16_t AXF);
  void StoreBoolean(int ACol, int ARow, bool AValue, uint16_t AXF);
  void StoreError(int ACol, int ARow, uint8_t AValue, uint16_t AXF);
  void StoreFloat(int ACol, int ARow, double AValue, uint16_t AXF);
  void StoreString(int ACol, int ARow, const std::string& AText, uint16_t AXF);
  void StoreSSTIndex(int ACol, int ARow, int AIndex, uint16_t AXF);
  void StoreFormulaCell();
  void SetFormulaTokens(int ACol, int ARow, const uint8_t* ATokens, int ALength);

  // Value-keeping writes: an existing cell keeps its own XF.
  void SetFloat(int ACol, int ARow, uint16_t AXF, double AValue);
  void SetString(int ACol, int ARow, uint16_t AXF, const std::string& AText);
  void SetCellXF(int ACol, int ARow, uint16_t AXF, TXLSCellItem ACell);
  uint8_t* SetRowXF(int ARow, uint16_t AXF);
  // Removes a cell: its string reference and XF use are released. A row left
  // without cells and with default attributes is removed as well.
  void DeleteCell(int ACol, int ARow);

  // Reads.
  bool FindCell(int ACol, int ARow, TXLSCellItem& ACell) const;
  uint16_t GetCellXF(const TXLSCellItem& ACell) const;
  double GetFloat(const TXLSCellItem& ACell) const;
  bool GetBoolean(const TXLSCellItem& ACell) const;
  uint8_t GetError(const TXLSCellItem& ACell) const;
  int GetSSTIndex(const TXLSCellItem& ACell) const;
  std::string GetStringCell(const TXLSCellItem& ACell) const;
  double GetFormulaFloat(const TXLSCellItem& ACell) const;
  std::string GetFormulaString(const TXLSCellItem& ACell) const;
  bool GetFormulaBoolean(const TXLSCellItem& ACell) const;
  uint8_t GetFormulaError(const TXLSCellItem& ACell) const;
  std::string GetFormulaText(const TXLSCellItem& ACell) const;
  void GetFormulaTokens(const TXLSCellItem& ACell, const uint8_t*& ATokens, int& ALength) const;
  bool IsFormulaCompiled(const TXLSCellItem& ACell) const;
  uint8_t* GetRowAttributes(int ARow) const;
  static TXLSCellType CellTypeOf(uint8_t ACode);
  // The cell type of a located cell (xctNone when not assigned).
  static TXLSCellType CellType(const TXLSCellItem& ACell) {
    return ACell.Assigned() ? CellTypeOf(ACell.Code) : xctNone;
  }

  // Selects the row's block (growing the block array); true when the row has no vector yet.
  bool SelectRowBlock(int ARow);
  // The attributes of a row, creating an attribute-only row (default attributes,
  // one use of XF 0) when it has none.
  uint8_t* GetOrCreateRowAttributes(int ARow);

  // Iteration, rows ascending and columns ascending within a row.
  void SetCurrentRow(int ARow);
  bool NextRow();
  void BeginCells();
  bool NextCell();
  bool NextCellInRows();
  bool SeekRow(int ARow);
  int CurrentRow() const { return FCurRow; }
  int CurrentCol() const { return FCurCol; }
  const TXLSCellItem& CurrentCell() const { return FCurCell; }
  uint8_t* CurrentRowAttributes() const { return FCurRowAttrs; }
  void LoadCurrentFormula();
  void GetCurrentFormulaTokens(const uint8_t*& ATokens, int& ALength) const;
  // Loads a formula cell into the formula record.
  void LoadFormula(int ACol, int ARow, const TXLSCellItem& ACell);
  TXLSFormulaHelper& Formula() { return FFormula; }

  // Used area (-1 until computed; 0, 0, 0, 0 for a store without cells).
  void CalcDimension();
  int32_t FirstRow = -1, LastRow = -1, FirstCol = -1, LastCol = -1;

  // Compact form of a number: the code (2-8) and the value to store. A code
  // other than 8 is used only when it decodes back to exactly the same number.
  static uint8_t CompactFloat(double AValue, int64_t& AInt, double& ADouble);
  static TXLSRowAttributes DefaultRowAttributes() { return {}; }

  // Diagnostics: bytes held by the row vectors, and the encoded bytes of a row.
  size_t UsedBytes() const;
  std::vector<uint8_t> RowVectorBytes(int ARow) const;

  TWbDataStyleSheet* StyleSheet() const { return FStyleSheet; }
  TWbDataSST* SST() const { return FSST; }

private:
  int FOwnerIndex;
  TWbDataStyleSheet* FStyleSheet;
  TWbDataSST* FSST;
  std::vector<TXLSMMUBlock> FBlocks;
  std::array<int, 256> FSizes{};  // bytes of one value by code byte (fixed codes)
  TXLSFormulaHelper FFormula;
  std::vector<uint8_t> FScratch;

  // Iteration state.
  int FCurRow = -1;
  int FCurCol = -1;
  int FIterLastRow = -1;
  uint8_t* FCurRowAttrs = nullptr;
  int32_t FRowOffset = -1;  // offset of the current row's vector in its block
  int32_t FEntryPos = 0;    // offset inside the vector of the current entry
  int FEntryCol = 0;        // column of the entry's first cell
  int FEntryItem = -1;      // cell index inside the current entry
  TXLSCellItem FCurCell;

  void CheckPos(int ACol, int ARow) const;
  uint8_t* AllocCell(int ACol, int ARow, uint8_t ACode, int AVarLength);
  void CountNewRow(bool ANew);
  uint8_t* VectorAt(int ARow) const;
  int32_t VectorSize(const uint8_t* AVector) const;
  int EntrySize(const uint8_t* AEntry) const;
  void InsertBytes(TXLSMMUBlock& ABlock, int32_t AVectorOffset, int32_t AAt, int32_t ACount);
  void ReserveBlock(TXLSMMUBlock& ABlock, int32_t ANeed);
  uint8_t* RebuildRow(int ACol, int ARow, uint8_t ACode, int AVarLength, bool ADelete);
  void RemoveVector(int ARow);
  void WriteFloat(int ACol, int ARow, double AValue, uint16_t AXF);
  int ResultSize(uint8_t ACode, const uint8_t* AData) const;
  const uint8_t* FormulaBody(const TXLSCellItem& ACell) const;
  void ReleaseCellValue(const TXLSCellItem& ACell);
};
