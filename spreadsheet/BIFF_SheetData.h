#pragma once
// The BIFF side of each sheet of an XLS workbook: its record lists, name,
// kind, hidden state and the options kept only in BIFF records, beside the
// model's worksheet of the same index.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "spreadsheet/BIFF_CellAreas.h"
#include "spreadsheet/BIFF_RecordStorage.h"
#include "spreadsheet/WbUtils.h"

// A set of up to 32 enumeration values (bit n = value n).
template <typename E>
class TBIFFSet {
public:
  constexpr TBIFFSet() = default;
  constexpr TBIFFSet(std::initializer_list<E> AValues) {
    for (E v : AValues) Include(v);
  }
  static constexpr TBIFFSet FromBits(uint32_t ABits) {
    TBIFFSet s;
    s.FBits = ABits;
    return s;
  }
  constexpr bool Contains(E AValue) const { return (FBits >> unsigned(AValue)) & 1u; }
  constexpr void Include(E AValue) { FBits |= 1u << unsigned(AValue); }
  constexpr void Exclude(E AValue) { FBits &= ~(1u << unsigned(AValue)); }
  constexpr uint32_t Bits() const { return FBits; }
  bool operator==(const TBIFFSet&) const = default;

private:
  uint32_t FBits = 0;
};

enum TSheetOption : uint8_t {
  soGridlines,
  soRowColHeadings,
  soProtected,
  soR1C1Mode,
  soIteration,
  soShowFormulas,
  soFrozenPanes,
  soShowZeros
};
using TSheetOptions = TBIFFSet<TSheetOption>;

enum TWorkspaceOption : uint8_t {
  woShowAutoBreaks,
  woApplyStyles,
  woRowSumsBelow,
  woColSumsRight,
  woFitToPage,
  woOutlineSymbols
};
using TWorkspaceOptions = TBIFFSet<TWorkspaceOption>;

enum THiddenState : uint8_t { hsVisible, hsHidden, hsVeryHidden };

enum TSheetProtection : uint8_t {
  spEditObjects,
  spEditScenarios,
  spEditCellFormatting,
  spEditColumnFormatting,
  spEditRowFormatting,
  spInsertColumns,
  spInsertRows,
  spInsertHyperlinks,
  spDeleteColumns,
  spDeleteRows,
  spSelectLockedCells,
  spSortCellRange,
  spEditAutoFileters,
  spEditPivotTables,
  spSelectUnlockedCells
};
using TSheetProtections = TBIFFSet<TSheetProtection>;

struct TWbSheetProtection;
// The model's protection flags (true: protection locks it) as the options of
// a SHEETPROTECTION record, one bit per TSheetProtection (set: the user may).
uint16_t SheetProtectionBits(const TWbSheetProtection& AProtection);
// The model takes the options of the record's bits that only the record holds
// (from formatting cells on); objects and scenarios have records of their own.
void SetSheetProtectionOptions(TWbSheetProtection& AProtection, uint16_t ABits);

enum TCellEdge : uint8_t { ceLeft, ceTop, ceRight, ceBottom };
using TCellEdges = TBIFFSet<TCellEdge>;

enum TPaneType : uint8_t { ptNone, ptFrozen, ptSplit };

class TPane : public TObject {
public:
  void Clear();
  TPaneType PaneType = ptNone;
  int SplitColX = 0;
  int SplitRowY = 0;
  int TopRow = 0;
  int LeftCol = 0;
  int ActivePane = 3;
  // SELECTION records of the pane.
  TBaseRecordStorage Selections;
};

class TSheets;

// A named item of the sheet collection.
class TBasicSheet : public TObject {
public:
  int GetIndex() const;
  const std::string& GetName() const { return FName; }
  // Raises "Sheet name \"<name>\" allready exists" when another sheet has the
  // name in any letter case.
  void SetName(const std::string& AName);
  int ID() const { return FID; }
  TSheets* Collection() const { return FCollection; }

protected:
  friend class TSheets;
  TSheets* FCollection = nullptr;
  int FID = 0;
  std::string FName;
};

// The FORMULA records of a sheet read from a file whose tokens its cells
// keep, each with the STRING record after it when it has one, as read, by
// cell: the writer writes a formula as read while the model still gives that
// record (so its option flags and the field after them stay).
class TBIFFReadFormulas {
public:
  void Add(int ARow, int ACol, std::string_view AFormula, std::string_view AString);
  // The bodies of the records of the cell (the last the file gave it), false
  // when it gave none.
  bool Find(int ARow, int ACol, std::string_view& AFormula, std::string_view& AString) const;
  void Clear();

private:
  // Each cell's records: the formula's length (u16) and body, the string's
  // length (u16, 0 for none) and body.
  std::string FData;
  // (row << 8 | column, where in FData), sorted by cell when FSorted.
  mutable std::vector<std::pair<uint32_t, uint32_t>> FIndex;
  mutable bool FSorted = true;
};

class TSheet : public TBasicSheet {
public:
  TSheet(TSheets* ACollection, int AID);
  ~TSheet() override;

  void Clear();
  // Raises "Object is not TSheet" for any other source.
  void Assign(const TObject* ASource);
  std::string GetDisplayName() const { return FName; }
  // The used area from the stored DIMENSIONS (files up to BIFF8).
  void AfterRead(TExcelVersion AVersion);

  TSheetOptions Options() const;
  void SetOptions(TSheetOptions AValue);
  TWorkspaceOptions WorkspaceOptions() const;
  void SetWorkspaceOptions(TWorkspaceOptions AValue);
  int DefaultColWidth() const { return FRecords.DEFCOLWIDTH(); }
  void SetDefaultColWidth(int AValue) { FRecords.SetDEFCOLWIDTH(uint16_t(AValue)); }
  int Zoom() const;
  void SetZoom(int AValue);
  int ZoomPreview() const;
  void SetZoomPreview(int AValue);

  TRecordStorageSheet& Records() { return FRecords; }
  TBaseRecordStorage& Records2() { return FRecords2; }
  // The body of the sheet's CODENAME record (its name in the macro project),
  // empty when it has none.
  std::string CodeName() const;
  // Gives a sheet that was not read the CODENAME of the sheet whose place it
  // takes, so that the macro project's module of that sheet stays tied to it.
  void SetCodeName(std::string_view ABody);
  // Records of the sheet kept as read and written back in the places the
  // format gives them: the auto-filter (FILTERMODE, AUTOFILTERINFO,
  // AUTOFILTER ...) after DEFCOLWIDTH, the conditional formats (CONDFMT, CF
  // and their Excel 2007 forms) after the merged cells, the validations (DVAL,
  // DV) after the hyperlinks. Each with its CONTINUE records.
  TBaseRecordStorage& AutoFilter() { return FAutoFilter; }
  TBaseRecordStorage& ConditionalFormats() { return FConditionalFormats; }
  TBaseRecordStorage& Validations() { return FValidations; }
  TMergedCells& MergedCells() { return FMergedCells; }
  TCellAreas97& CellAreas() { return FCellAreas; }
  TSelectedAreas& SelectedAreas() { return FSelectedAreas; }
  TPane& Pane() { return FPane; }

  uint8_t SheetType = 0;  // BOUNDSHEET kind byte; 0 worksheet
  THiddenState Hidden = hsVisible;
  bool IsRead = false;
  // The sheet's position among the sheets of the file it was read from; -1
  // for a sheet the file did not have.
  int StoredSheetPos = -1;
  int TabColor = 64;
  // The margin records (left 1, right 2, top 4, bottom 8) a sheet read from a
  // file had, which it is written with again; -1 for any other sheet.
  int MarginsRead = -1;
  // The model's protection options as they were read with the
  // SHEETPROTECTION record (SheetProtectionBits).
  TSheetProtections Protection = TSheetProtections::FromBits(0x7FFF);
  // The body of the SHEETPROTECTION record as read (empty when the sheet had
  // none): written again with the options the model changed since.
  std::string SheetProtectionBody;
  // Used area from DIMENSIONS.
  int FirstRow = 0, LastRow = 0, FirstCol = 0, LastCol = 0;
  // The records that complete formulas of a read file which refer to a shared
  // formula, an array formula or a data table (SHRFMLA, ARRAY, TABLE, each
  // with its CONTINUE records), as they came: id, length and data of each.
  // Keyed by the cell whose formula they follow (row << 16 | column).
  std::map<uint32_t, std::string> FormulaGroups;
  TBIFFReadFormulas ReadFormulas;

private:
  TRecordStorageSheet FRecords;
  TBaseRecordStorage FRecords2;
  TBaseRecordStorage FAutoFilter;
  TBaseRecordStorage FConditionalFormats;
  TBaseRecordStorage FValidations;
  TMergedCells FMergedCells;
  TCellAreas97 FCellAreas;
  TSelectedAreas FSelectedAreas;
  TPane FPane;
};

class TSheets : public TObject {
public:
  TSheets() = default;
  TSheets(const TSheets&) = delete;
  TSheets& operator=(const TSheets&) = delete;

  int Count() const { return int(FItems.size()); }
  TSheet* GetSheet(int AIndex) const { return FItems.at(std::size_t(AIndex)).get(); }
  TSheet* operator[](int AIndex) const { return GetSheet(AIndex); }
  int IndexOf(const TSheet* ASheet) const;

  TSheet* AddSheet(uint8_t AKind = 0);
  TSheet* InsertSheet(int AIndex);
  void DeleteSheet(int AIndex, bool AKeepOne);
  void Clear();
  void ClearToOne();
  TSheet* FindByName(const std::string& AName) const;

  // Told about inserted and deleted sheets (the formula handler).
  std::function<void(int AIndex)> OnSheetInserted;
  std::function<void(int AIndex)> OnSheetDeleted;

private:
  std::vector<std::unique_ptr<TSheet>> FItems;
  int FNextID = 0;
};
