/*
 * Maps a sheet's model-facing settings onto the BIFF records that hold them. Options, workspace
 * options, zoom and default column width are bit fields or words inside WINDOW2, WSBOOL and
 * DEFCOLWIDTH slot records of the sheet's record storage, so getters read and setters write those
 * records. TSheets owns the sheets and gives each an ID from a counter that only grows;
 * InsertSheet and DeleteSheet notify a listener through callbacks. TBIFFReadFormulas packs
 * FORMULA/STRING bodies into one string and sorts its cell index lazily, on the first Find after
 * an out-of-order Add.
 */
#include "spreadsheet/BIFF_SheetData.h"

#include <algorithm>
#include <iterator>

#include "platform/rtl/StrUtils.h"
#include "spreadsheet/BIFF_Utils.h"
#include "spreadsheet/WbDataWorksheet.h"

namespace {

// The model's flags in the order of the record's bits.
constexpr bool TWbSheetProtection::*kProtectionFlags[] = {&TWbSheetProtection::Objects,
                                                          &TWbSheetProtection::Scenarios,
                                                          &TWbSheetProtection::FormatCells,
                                                          &TWbSheetProtection::FormatColumns,
                                                          &TWbSheetProtection::FormatRows,
                                                          &TWbSheetProtection::InsertColumns,
                                                          &TWbSheetProtection::InsertRows,
                                                          &TWbSheetProtection::InsertHyperlinks,
                                                          &TWbSheetProtection::DeleteColumns,
                                                          &TWbSheetProtection::DeleteRows,
                                                          &TWbSheetProtection::SelectLockedCells,
                                                          &TWbSheetProtection::Sort,
                                                          &TWbSheetProtection::AutoFilter,
                                                          &TWbSheetProtection::PivotTables,
                                                          &TWbSheetProtection::SelectUnlockedCells};
// Bit i of a SHEETPROTECTION record maps to entry i, so the table needs exactly one member pointer
// per TSheetProtection value.
static_assert(std::size(kProtectionFlags) == spSelectUnlockedCells + 1);

// WINDOW2 flag bits of the sheet options.
struct TOptionBit {
  TSheetOption Option;
  uint16_t Bit;
};
// soProtected, soR1C1Mode and soIteration have no WINDOW2 bit here, so Options never reports them
// and SetOptions drops them.
constexpr TOptionBit kWindow2Bits[] = {
    {soShowFormulas, 0x01}, {soGridlines, 0x02}, {soRowColHeadings, 0x04}, {soFrozenPanes, 0x08}, {soShowZeros, 0x10}};

struct TWorkspaceBit {
  TWorkspaceOption Option;
  uint16_t Bit;
};
// SetWorkspaceOptions builds the word from zero, so any WSBOOL bit not listed here is cleared when
// the options are set.
constexpr TWorkspaceBit kWsBoolBits[] = {{woShowAutoBreaks, 0x0001}, {woApplyStyles, 0x0020},
                                         {woRowSumsBelow, 0x0040},   {woColSumsRight, 0x0080},
                                         {woFitToPage, 0x0100},      {woOutlineSymbols, 0x0400}};

// WINDOW2 fields: flags at 0, page-break preview zoom at 10, normal zoom at 12.
constexpr int kW2PreviewZoom = 10;
constexpr int kW2Zoom = 12;

}  // namespace

void TPane::Clear() {
  PaneType = ptNone;
  SplitColX = SplitRowY = TopRow = LeftCol = 0;
  ActivePane = 3;
  Selections.Clear();
}

// ---------------------------------------------------------------------------
// TBasicSheet

int TBasicSheet::GetIndex() const { return FCollection ? FCollection->IndexOf(static_cast<const TSheet*>(this)) : -1; }

// Names compare in upper case, so a change that only alters letter case returns early and keeps
// the old spelling.
void TBasicSheet::SetName(const std::string& AName) {
  std::string upper = UpperText(AName);
  if (upper == UpperText(FName)) return;
  if (FCollection)
    for (int i = 0; i < FCollection->Count(); ++i) {
      TSheet* other = FCollection->GetSheet(i);
      if (other != this && UpperText(other->GetName()) == upper)
        throw Exception("Sheet name \"" + AName + "\" allready exists");
    }
  FName = AName;
}

// ---------------------------------------------------------------------------
// TSheet

TSheet::TSheet(TSheets* ACollection, int AID) {
  FCollection = ACollection;
  FID = AID;
  // Set directly, without SetName's duplicate check. IDs are never reused, so after deletions the
  // third sheet may be named "Sheet5".
  FName = "Sheet" + IntToStr(AID + 1);
  FSelectedAreas.AddCell(0, 0);
}

TSheet::~TSheet() = default;

namespace {
constexpr uint16_t kCodeNameId = 0x01BA;
}

std::string TSheet::CodeName() const {
  const int at = FRecords.IndexOfId(kCodeNameId);
  return at < 0 ? std::string() : FRecords.Items(at)->Data;
}

// Only a sheet that was not read and receives a non-empty body gets a record. Setting IsRead makes
// any later call return at the guard.
void TSheet::SetCodeName(std::string_view ABody) {
  if (ABody.empty() || IsRead) return;
  // Copies the default list into the stored list, so the record is inserted among real entries.
  FRecords.ApplyDefaults();
  IsRead = true;
  // Where a sheet keeps it: after its window and feature records, before EOF.
  auto record = std::make_unique<TRecordData>();
  record->RecId = kCodeNameId;
  record->Length = uint16_t(ABody.size());
  record->Data = std::string(ABody);
  FRecords.Insert(FRecords.Count() - 1, std::move(record));
}

void TSheet::Clear() {
  TabColor = 64;
  MarginsRead = -1;
  // 0x7FFF sets all 15 TSheetProtection bits.
  Protection = TSheetProtections::FromBits(0x7FFF);
  SheetProtectionBody.clear();
  FRecords.SetDefaultRecords();
  FRecords2.Clear();
  FAutoFilter.Clear();
  FConditionalFormats.Clear();
  FValidations.Clear();
  IsRead = false;
  StoredSheetPos = -1;
  FMergedCells.Clear();
  FCellAreas.Clear();
  FSelectedAreas.Clear();
  FSelectedAreas.AddCell(0, 0);
  FPane.Clear();
  FirstRow = LastRow = FirstCol = LastCol = 0;
  FormulaGroups.clear();
  ReadFormulas.Clear();
}

// Copies only column width, options, protection, zoom, type, hidden state and merged cells. Name,
// pane, code name and the other record lists stay as they are.
void TSheet::Assign(const TObject* ASource) {
  const auto* src = dynamic_cast<const TSheet*>(ASource);
  if (!src) throw Exception("Object is not TSheet");
  if (src == this) return;
  SetDefaultColWidth(src->DefaultColWidth());
  SetOptions(src->Options());
  SetWorkspaceOptions(src->WorkspaceOptions());
  Protection = src->Protection;
  SetZoom(src->Zoom());
  SetZoomPreview(src->ZoomPreview());
  SheetType = src->SheetType;
  Hidden = src->Hidden;
  FMergedCells.AssignAreas(src->FMergedCells);
}

// Reads the BIFF8 DIMENSIONS layout: first row (u32) at 0, row after the last (u32) at 4, first
// column at 8, column after the last at 10. Shorter bodies leave the used area unchanged.
void TSheet::AfterRead(TExcelVersion AVersion) {
  if (AVersion > xvExcel97) return;
  TRecordData* dim = FRecords.DIMENSIONS();
  if (!dim || dim->Length < 14) return;
  TBIFFBodyReader r(dim->Body());
  uint32_t rowLimit = r.U32(4);
  uint16_t colLimit = r.U16(10);
  FirstRow = int(std::min<uint32_t>(r.U32(0), 0x7FFFFFFF));
  FirstCol = r.U16(8);
  LastCol = colLimit == 0 ? 0 : colLimit - 1;
  // A limit of 0 (an empty sheet) gives 0; a limit of 10 gives row 9. A value above 0x7FFFFFFF
  // turns negative in int32_t and also gives 0.
  LastRow = int32_t(rowLimit) <= 0 ? 0 : int(rowLimit) - 1;
}

TSheetOptions TSheet::Options() const {
  // A missing WINDOW2 gives 0, so the set is empty.
  uint16_t flags = FRecords.SlotWord(BIFFRECID_WINDOW2);
  TSheetOptions o;
  for (const auto& b : kWindow2Bits)
    if (flags & b.Bit) o.Include(b.Option);
  return o;
}

void TSheet::SetOptions(TSheetOptions AValue) {
  // The whole flag word is rebuilt from this fixed base plus the mapped bits, replacing any other
  // WINDOW2 flags read from the file.
  uint16_t flags = 0x04A0;
  for (const auto& b : kWindow2Bits)
    if (AValue.Contains(b.Option)) flags |= b.Bit;
  FRecords.SetSlotWord(BIFFRECID_WINDOW2, flags);
}

TWorkspaceOptions TSheet::WorkspaceOptions() const {
  uint16_t flags = FRecords.WSBOOL();
  TWorkspaceOptions o;
  for (const auto& b : kWsBoolBits)
    if (flags & b.Bit) o.Include(b.Option);
  return o;
}

void TSheet::SetWorkspaceOptions(TWorkspaceOptions AValue) {
  uint16_t flags = 0;
  for (const auto& b : kWsBoolBits)
    if (AValue.Contains(b.Option)) flags |= b.Bit;
  FRecords.SetWSBOOL(flags);
}

// Zooms are u16 words at byte offsets of WINDOW2; they read 0 when the record is missing.
int TSheet::Zoom() const { return FRecords.SlotWord(BIFFRECID_WINDOW2, kW2Zoom); }
void TSheet::SetZoom(int AValue) { FRecords.SetSlotWord(BIFFRECID_WINDOW2, uint16_t(AValue), kW2Zoom); }
int TSheet::ZoomPreview() const { return FRecords.SlotWord(BIFFRECID_WINDOW2, kW2PreviewZoom); }
void TSheet::SetZoomPreview(int AValue) { FRecords.SetSlotWord(BIFFRECID_WINDOW2, uint16_t(AValue), kW2PreviewZoom); }

// ---------------------------------------------------------------------------
// TSheets

int TSheets::IndexOf(const TSheet* ASheet) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == ASheet) return int(i);
  return -1;
}

// Unlike InsertSheet, this does not call OnSheetInserted.
TSheet* TSheets::AddSheet(uint8_t AKind) {
  FItems.push_back(std::make_unique<TSheet>(this, FNextID++));
  FItems.back()->SheetType = AKind;
  return FItems.back().get();
}

TSheet* TSheets::InsertSheet(int AIndex) {
  if (AIndex < 0 || AIndex > Count()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  FItems.insert(FItems.begin() + AIndex, std::make_unique<TSheet>(this, FNextID++));
  if (OnSheetInserted) OnSheetInserted(AIndex);
  return FItems[std::size_t(AIndex)].get();
}

void TSheets::DeleteSheet(int AIndex, bool AKeepOne) {
  if (AIndex < 0 || AIndex >= Count()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  FItems.erase(FItems.begin() + AIndex);
  // When the last sheet goes and AKeepOne is set, a fresh sheet replaces it and OnSheetDeleted is
  // not called.
  if (FItems.empty() && AKeepOne)
    AddSheet(0);
  else if (OnSheetDeleted)
    OnSheetDeleted(AIndex);
}

// No notifications are sent.
void TSheets::Clear() {
  for (auto& s : FItems) s->Clear();
  FItems.clear();
}

void TSheets::ClearToOne() {
  Clear();
  AddSheet(0);
}

TSheet* TSheets::FindByName(const std::string& AName) const {
  // Case-insensitive; the first match wins.
  for (const auto& s : FItems)
    if (AnsiSameText(s->GetName(), AName)) return s.get();
  return nullptr;
}

// ---- TBIFFReadFormulas ---------------------------------------------------------

namespace {

void PutBody(std::string& AData, std::string_view ABody) {
  // Writes a little-endian u16 length before the body: 300 bytes gives 0x2C, 0x01. Bodies longer
  // than 65535 bytes are cut to 65535.
  const auto size = uint16_t(std::min<std::size_t>(ABody.size(), 0xFFFF));
  AData += char(size & 0xFF);
  AData += char(size >> 8);
  AData.append(ABody.substr(0, size));
}

// Expects AAt at an entry PutBody wrote. It advances past the body, so two calls read the formula
// and then the string.
std::string_view BodyAt(const std::string& AData, std::size_t& AAt) {
  const std::size_t size = uint8_t(AData[AAt]) | std::size_t(uint8_t(AData[AAt + 1])) << 8;
  const std::string_view body = std::string_view(AData).substr(AAt + 2, size);
  AAt += 2 + size;
  return body;
}

}  // namespace

void TBIFFReadFormulas::Add(int ARow, int ACol, std::string_view AFormula, std::string_view AString) {
  // Row 2, column 5 gives key 0x205; only the column's low byte is kept.
  const uint32_t cell = uint32_t(ARow) << 8 | uint32_t(ACol & 0xFF);
  // A key not above the last one, whether out of order or a duplicate, marks the index unsorted so
  // Find sorts it first.
  if (!FIndex.empty() && cell <= FIndex.back().first) FSorted = false;
  FIndex.emplace_back(cell, uint32_t(FData.size()));
  PutBody(FData, AFormula);
  PutBody(FData, AString);
}

bool TBIFFReadFormulas::Find(int ARow, int ACol, std::string_view& AFormula, std::string_view& AString) const {
  if (!FSorted) {
    // A cell the file gave twice keeps the last, as the cell store does.
    std::stable_sort(FIndex.begin(), FIndex.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // stable_sort keeps insertion order among equal keys, and unique on reverse iterators keeps
    // the last of each run, packed at the end. Keys [1, 2, 2'] become [_, 1, 2'], and the erase
    // drops the leading slot. The dropped entries' bytes remain in FData.
    const auto kept = std::unique(FIndex.rbegin(), FIndex.rend(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; });
    FIndex.erase(FIndex.begin(), kept.base());
    FSorted = true;
  }
  const uint32_t cell = uint32_t(ARow) << 8 | uint32_t(ACol & 0xFF);
  const auto it = std::lower_bound(FIndex.begin(), FIndex.end(), cell,
                                   [](const auto& entry, uint32_t key) { return entry.first < key; });
  if (it == FIndex.end() || it->first != cell) return false;
  std::size_t at = it->second;
  AFormula = BodyAt(FData, at);
  AString = BodyAt(FData, at);
  return true;
}

void TBIFFReadFormulas::Clear() {
  FData.clear();
  // Releases the buffers' memory; an empty index counts as sorted.
  FData.shrink_to_fit();
  FIndex.clear();
  FIndex.shrink_to_fit();
  FSorted = true;
}

uint16_t SheetProtectionBits(const TWbSheetProtection& AProtection) {
  uint16_t bits = 0;
  for (std::size_t i = 0; i < std::size(kProtectionFlags); ++i)
    if (!(AProtection.*kProtectionFlags[i])) bits |= uint16_t(1u << i);
  return bits;
}

void SetSheetProtectionOptions(TWbSheetProtection& AProtection, uint16_t ABits) {
  // Starts at spEditCellFormatting, leaving objects and scenarios untouched; a clear bit sets the
  // flag true.
  for (std::size_t i = spEditCellFormatting; i < std::size(kProtectionFlags); ++i)
    AProtection.*kProtectionFlags[i] = (ABits & (1u << i)) == 0;
}
