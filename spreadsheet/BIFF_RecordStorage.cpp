/*
 * Keeps a workbook's records as ordered lists that are written back out as they stand. The base
 * storage owns the records and writes each as a 4-byte header (id, then length) followed by its
 * body, skipping entries that have been emptied. The default storage also holds a template of
 * default records in output order. As records are read, StoreKnownRecord moves each default that
 * comes before a read record into the live list and replaces the matching one. A map from id to
 * record then lets later reads, lookups and word edits reach it. The globals and sheet storages
 * supply the template and the ids that get a slot, with zero-length placeholders marking where
 * other record groups belong.
 */
#include "spreadsheet/BIFF_RecordStorage.h"

#include <cstring>

#include "platform/rtl/Utf.h"
#include "spreadsheet/BIFF_Stream.h"
#include "spreadsheet/BIFF_Utils.h"

namespace {

// The length is cut to 16 bits. With no body the record is ALength zero bytes, which is how
// fixed-size defaults such as GUTS (8) and DIMENSIONS (14) start out.
std::unique_ptr<TRecordData> MakeRecord(uint16_t AId, int ALength, const void* ABody) {
  auto r = std::make_unique<TRecordData>();
  r->RecId = AId;
  r->Length = uint16_t(ALength);
  if (ABody)
    r->Data.assign(static_cast<const char*>(ABody), std::size_t(ALength));
  else
    r->Data.assign(std::size_t(ALength), '\0');
  return r;
}

// Builds a 16-byte BOF body (four 16-bit fields, then two 32-bit ones) whose second field is the
// substream type: 0x0005 for the globals and 0x0010 for a sheet, as the callers below pass.
std::string BofBody(uint16_t AType) {
  std::string b;
  PutU16(b, 0x0600);
  PutU16(b, AType);
  PutU16(b, 6319);
  PutU16(b, 1997);
  PutU32(b, 0x000080C9);
  PutU32(b, 0x00000106);
  return b;
}

std::string Words(std::initializer_list<uint16_t> AValues) {
  std::string b;
  for (uint16_t v : AValues) PutU16(b, v);
  return b;
}

// Ids that own a slot in the globals list, in the same order SetDefaultRecords adds them, so the
// list always comes out in this order.
constexpr uint16_t kGlobalSlots[] = {
    BIFFRECID_BOF,          BIFFRECID_WRITEACCESS,   BIFFRECID_CODEPAGE,   BIFFRECID_DSF,       BIFFRECID_TABID,
    BIFFRECID_FNGROUPCOUNT, BIFFRECID_WINDOWPROTECT, BIFFRECID_PROTECT,    BIFFRECID_PASSWORD,  BIFFRECID_PROT4REV,
    BIFFRECID_WINDOW1,      BIFFRECID_BACKUP,        BIFFRECID_HIDEOBJ,    BIFFRECID_DATEMODE,  BIFFRECID_PRECISION,
    BIFFRECID_REFRESHALL,   BIFFRECID_BOOKBOOL,      BIFF_PH_STYLES,       BIFF_PH_BOUNDSHEETS, BIFFRECID_COUNTRY,
    BIFFRECID_RECALCID,     BIFF_PH_NAMES,           BIFF_PH_DRAWINGGROUP, BIFF_PH_SST,         BIFFRECID_EOF};

// Sheet counterpart of kGlobalSlots, matching the order of TRecordStorageSheet::SetDefaultRecords.
constexpr uint16_t kSheetSlots[] = {
    BIFFRECID_BOF,          BIFFRECID_CALCMODE,   BIFFRECID_CALCCOUNT,  BIFFRECID_REFMODE,
    BIFFRECID_ITERATION,    BIFFRECID_DELTA,      BIFFRECID_SAVERECALC, BIFFRECID_PRINTGRIDLINES,
    BIFFRECID_PRINTHEADERS, BIFFRECID_GRIDSET,    BIFFRECID_GUTS,       BIFFRECID_DEFAULTROWHEIGHT,
    BIFFRECID_WSBOOL,       BIFF_PH_PAGEBREAKS,   BIFF_PH_HEADERFOOTER, BIFF_PH_MARGINS,
    BIFFRECID_HCENTER,      BIFFRECID_VCENTER,    BIFFRECID_SETUP,      BIFFRECID_PROTECT,
    BIFFRECID_DEFCOLWIDTH,  BIFFRECID_DIMENSIONS, BIFF_PH_COLINFO,      BIFF_PH_CELLS,
    BIFFRECID_WINDOW2,      BIFF_PH_SHEETOBJECTS, BIFFRECID_EOF};

template <std::size_t N>
bool InTable(const uint16_t (&ATable)[N], uint16_t AId) {
  for (uint16_t id : ATable)
    if (id == AId) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// TBaseRecordStorage

void TBaseRecordStorage::WriteAll(TXLSStream& AStream) {
  // Null entries are those left behind by Take and are never written.
  for (int i = 0; i < Count(); ++i)
    if (FItems[std::size_t(i)]) WriteRecord(i, AStream);
}

TRecordData* TBaseRecordStorage::AddRecord(uint32_t AHeader, const void* ABody) {
  // The header packs the id in its low 16 bits and the length in its high 16. For example,
  // 0x00020042 gives id 0x0042 with a 2-byte body.
  return Add(MakeRecord(uint16_t(AHeader & 0xFFFF), int(AHeader >> 16), ABody));
}

TRecordData* TBaseRecordStorage::AddRecordBody(uint16_t AId, std::string_view ABody) {
  return Add(MakeRecord(AId, int(ABody.size()), ABody.data()));
}

int TBaseRecordStorage::IndexOfId(uint16_t AId) const {
  // Returns the first non-null entry with the id, so defaults already taken out no longer match.
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] && FItems[i]->RecId == AId) return int(i);
  return -1;
}

void TBaseRecordStorage::SetItems(int AIndex, std::unique_ptr<TRecordData> ARecord) {
  FItems.at(std::size_t(AIndex)) = std::move(ARecord);
}

// Removes the entry and shifts every later index down by one, unlike Take.
std::unique_ptr<TRecordData> TBaseRecordStorage::Extract(int AIndex) {
  auto r = std::move(FItems.at(std::size_t(AIndex)));
  FItems.erase(FItems.begin() + AIndex);
  return r;
}

// Leaves a null in place so the indices of the remaining entries stay fixed, which the loop in
// StoreKnownRecord depends on.
std::unique_ptr<TRecordData> TBaseRecordStorage::Take(int AIndex) { return std::move(FItems.at(std::size_t(AIndex))); }

void TBaseRecordStorage::Delete(int AIndex) { Extract(AIndex); }

void TBaseRecordStorage::Insert(int AIndex, std::unique_ptr<TRecordData> ARecord) {
  // An index equal to Count() appends.
  if (AIndex < 0 || AIndex > Count()) throw EListError("List index out of bounds (" + IntToStr(AIndex) + ")");
  FItems.insert(FItems.begin() + AIndex, std::move(ARecord));
}

TRecordData* TBaseRecordStorage::Add(std::unique_ptr<TRecordData> ARecord) {
  FItems.push_back(std::move(ARecord));
  return FItems.back().get();
}

void TBaseRecordStorage::WriteRecord(int AIndex, TXLSStream& AStream) const {
  const TRecordData* r = Items(AIndex);
  uint8_t h[4] = {uint8_t(r->RecId & 0xFF), uint8_t(r->RecId >> 8), uint8_t(r->Length & 0xFF), uint8_t(r->Length >> 8)};
  AStream.Write(h, 4);
  AStream.Write(r->Data.data(), r->Length);
}

// Adds 4 header bytes per record. For example, records of 2 and 0 bytes give 6 + 4 = 10.
int TBaseRecordStorage::TotalSize() const {
  int total = 0;
  for (const auto& r : FItems)
    if (r) total += r->Length + 4;
  return total;
}

void TBaseRecordStorage::UpdateRecord(int AIndex, int ALength, const void* ABody) {
  TRecordData* r = Items(AIndex);
  r->Length = uint16_t(ALength);
  if (ABody)
    r->Data.assign(static_cast<const char*>(ABody), std::size_t(ALength));
  else
    r->Data.assign(std::size_t(ALength), '\0');
}

// Appends deep copies to AOther, dropping null entries.
void TBaseRecordStorage::CopyTo(TBaseRecordStorage& AOther) const {
  for (const auto& r : FItems)
    if (r) AOther.Add(std::make_unique<TRecordData>(*r));
}

// ---------------------------------------------------------------------------
// TRecordStorageDefault

void TRecordStorageDefault::Clear() {
  TRecordStorage::Clear();
  FDefaults.Clear();
  FSlots.clear();
}

// A later record with the same id replaces the earlier one in the map.
void TRecordStorageDefault::SetSlot(TRecordData* ARecord) { FSlots[ARecord->RecId] = ARecord; }

// Rebuilds the live list as copies of every default still held, in template order. The template
// itself is kept, and SetRecordRef decides which copies get a slot.
void TRecordStorageDefault::ApplyDefaults() {
  TBaseRecordStorage::Clear();
  FSlots.clear();
  for (int i = 0; i < FDefaults.Count(); ++i)
    if (TRecordData* d = FDefaults.Items(i)) SetRecordRef(Add(std::make_unique<TRecordData>(*d)));
}

// A record whose slot already exists is overwritten in place. Its length must equal the slot
// record's length, or this throws. With a null body the old bytes stay.
void TRecordStorageDefault::StoreKnownRecord(uint16_t AId, int ALength, const void* ABody) {
  auto slot = FSlots.find(AId);
  if (slot != FSlots.end() && slot->second) {
    TRecordData* r = slot->second;
    if (r->Length != ALength) throw Exception(Format("Size missmatch on default record %.4X", {AId}));
    if (ABody && ALength > 0) std::memcpy(r->Data.data(), ABody, std::size_t(ALength));
    r->IsDefault = false;
    return;
  }
  // Otherwise the id must still be among the pending defaults. Every pending default up to and
  // including it moves into the list in order, and the matching one is swapped for the read
  // record. For example, reading CODEPAGE right after BOF also moves the default WRITEACCESS that
  // sits between them.
  int at = FDefaults.IndexOfId(AId);
  if (at < 0) throw Exception(Format("Excpected default record %.4X not found.", {AId}));
  for (int i = 0; i <= at; ++i) {
    if (!FDefaults.Items(i)) continue;  // moved before
    std::unique_ptr<TRecordData> r = FDefaults.Take(i);
    // Replaces the default at index at with the record as read.
    if (i == at) r = MakeRecord(AId, ALength, ABody);
    SetRecordRef(Add(std::move(r)));
  }
}

void TRecordStorageDefault::AddDefault(uint16_t AId, int ALength, const void* ABody) {
  FDefaults.Add(MakeRecord(AId, ALength, ABody))->IsDefault = true;
}

// The word is stored low byte first.
void TRecordStorageDefault::AddDefaultWord(uint16_t AId, uint16_t AValue) {
  uint8_t b[2] = {uint8_t(AValue & 0xFF), uint8_t(AValue >> 8)};
  AddDefault(AId, 2, b);
}

// A slotted record takes precedence; otherwise the default is still pending in the template;
// otherwise nullptr.
TRecordData* TRecordStorageDefault::SlotRecord(uint16_t AId) const {
  auto slot = FSlots.find(AId);
  if (slot != FSlots.end() && slot->second) return slot->second;
  int at = FDefaults.IndexOfId(AId);
  return at < 0 ? nullptr : FDefaults.Items(at);
}

// Reads a 16-bit word, low byte first, and returns 0 when the record is missing or the word does
// not fit. For example, offset 1 of a 2-byte record gives 0 because 1 + 2 > 2.
uint16_t TRecordStorageDefault::SlotWord(uint16_t AId, int AOffset) const {
  TRecordData* r = SlotRecord(AId);
  if (!r || AOffset < 0 || AOffset + 2 > r->Length) return 0;
  return uint16_t(uint8_t(r->Data[std::size_t(AOffset)]) | (uint8_t(r->Data[std::size_t(AOffset) + 1]) << 8));
}

// True only for records already in the list. Defaults still in the template do not count.
bool TRecordStorageDefault::InList(uint16_t AId) const {
  auto slot = FSlots.find(AId);
  return slot != FSlots.end() && slot->second;
}

// May change a default that is still pending. A missing record or an offset out of range is
// ignored without error.
void TRecordStorageDefault::SetSlotWord(uint16_t AId, uint16_t AValue, int AOffset) {
  TRecordData* r = SlotRecord(AId);
  if (!r || AOffset < 0 || AOffset + 2 > r->Length) return;
  r->Data[std::size_t(AOffset)] = char(AValue & 0xFF);
  r->Data[std::size_t(AOffset) + 1] = char(AValue >> 8);
}

// ---------------------------------------------------------------------------
// TRecordStorageGlobals

void TRecordStorageGlobals::SetDefaultRecords() {
  // Clear empties the slots, so the calls below that look records up find the pending defaults.
  Clear();
  std::string bof = BofBody(0x0005);
  AddDefault(BIFFRECID_BOF, int(bof.size()), bof.data());
  AddDefault(BIFFRECID_WRITEACCESS, 112);
  // Fills the 112 zero bytes just added; SlotRecord finds them among the defaults.
  SetWriteAccessName("");
  AddDefaultWord(BIFFRECID_CODEPAGE, 1200);
  AddDefaultWord(BIFFRECID_DSF, 0);
  AddDefault(BIFFRECID_TABID, 0);
  AddDefaultWord(BIFFRECID_FNGROUPCOUNT, 14);
  AddDefaultWord(BIFFRECID_WINDOWPROTECT, 0);
  AddDefaultWord(BIFFRECID_PROTECT, 0);
  AddDefaultWord(BIFFRECID_PASSWORD, 0);
  AddDefaultWord(BIFFRECID_PROT4REV, 0);
  std::string w1 = Words({100, 100, 10000, 7000, 0x0038, 0, 0, 1, 600});
  AddDefault(BIFFRECID_WINDOW1, int(w1.size()), w1.data());
  AddDefaultWord(BIFFRECID_BACKUP, 0);
  AddDefaultWord(BIFFRECID_HIDEOBJ, 0);
  AddDefaultWord(BIFFRECID_DATEMODE, 0);
  AddDefaultWord(BIFFRECID_PRECISION, 1);
  AddDefaultWord(BIFFRECID_REFRESHALL, 0);
  AddDefaultWord(BIFFRECID_BOOKBOOL, 0);
  AddDefault(BIFF_PH_STYLES, 0);
  AddDefault(BIFF_PH_BOUNDSHEETS, 0);
  std::string country = Words({1, 46});
  AddDefault(BIFFRECID_COUNTRY, int(country.size()), country.data());
  // The RECALCID body begins with the record's own id.
  std::string recalc = Words({BIFFRECID_RECALCID, 0});
  PutU32(recalc, 0x00FFFFFF);
  AddDefault(BIFFRECID_RECALCID, int(recalc.size()), recalc.data());
  AddDefault(BIFF_PH_NAMES, 0);
  AddDefault(BIFF_PH_DRAWINGGROUP, 0);
  AddDefault(BIFF_PH_SST, 0);
  AddDefault(BIFFRECID_EOF, 0);
}

bool TRecordStorageGlobals::HasSlot(uint16_t AId) const { return InTable(kGlobalSlots, AId); }

void TRecordStorageGlobals::StoreRecord(uint32_t AHeader, const void* ABody) {
  uint16_t id = uint16_t(AHeader & 0xFFFF);
  // BOF ids are stored under the id they carry, while the sheet version maps them to
  // BIFFRECID_BOF. Ids of 0x8000 and above, and ids outside the table, are dropped.
  if (IsBIFFBOF(id) || (id < 0x8000 && HasSlot(id))) StoreKnownRecord(id, int(AHeader >> 16), ABody);
}

void TRecordStorageGlobals::AddPlaceholder(uint16_t AId) {
  // Zero-length placeholders match the zero-length defaults in length, so they pass the size check
  // in StoreKnownRecord.
  if (AId >= BIFF_PH_STYLES && AId <= BIFF_PH_SST) StoreKnownRecord(AId, 0, nullptr);
}

void TRecordStorageGlobals::SetRecordRef(TRecordData* ARecord) {
  if (HasSlot(ARecord->RecId) || IsBIFFBOF(ARecord->RecId)) SetSlot(ARecord);
}

// Does nothing when there is no WRITEACCESS record. Byte 0 holds the character count, byte 2 is
// set to 1, the UTF-16LE text starts at offset 3, spaces fill the rest, and the last 5 bytes are
// fixed. At the 52-character cap the text takes 104 bytes and ends at offset 107, just before
// those 5 bytes.
void TRecordStorageGlobals::SetWriteAccessName(const std::string& AName) {
  TRecordData* r = SlotRecord(BIFFRECID_WRITEACCESS);
  if (!r) return;
  std::string body(112, ' ');
  std::string wide = Utf8ToUtf16LEBytes(Utf16Left(AName, 52));
  body[0] = char(wide.size() / 2);
  body[1] = 0;
  body[2] = 1;
  body.replace(3, wide.size(), wide);
  body.replace(107, 5, std::string("5246\0", 5));
  r->Length = 112;
  r->Data = body;
}

// ---------------------------------------------------------------------------
// TRecordStorageSheet

void TRecordStorageSheet::SetDefaultRecords() {
  Clear();
  std::string bof = BofBody(0x0010);
  AddDefault(BIFFRECID_BOF, int(bof.size()), bof.data());
  AddDefaultWord(BIFFRECID_CALCMODE, 1);
  AddDefaultWord(BIFFRECID_CALCCOUNT, 100);
  AddDefaultWord(BIFFRECID_REFMODE, 1);
  AddDefaultWord(BIFFRECID_ITERATION, 0);
  std::string delta;
  PutF64(delta, 0.001);
  AddDefault(BIFFRECID_DELTA, int(delta.size()), delta.data());
  AddDefaultWord(BIFFRECID_SAVERECALC, 1);
  AddDefaultWord(BIFFRECID_PRINTGRIDLINES, 0);
  AddDefaultWord(BIFFRECID_PRINTHEADERS, 0);
  AddDefaultWord(BIFFRECID_GRIDSET, 1);
  AddDefault(BIFFRECID_GUTS, 8);
  std::string drh = Words({0, 255});
  AddDefault(BIFFRECID_DEFAULTROWHEIGHT, int(drh.size()), drh.data());
  AddDefaultWord(BIFFRECID_WSBOOL, 0x04C1);
  AddDefault(BIFF_PH_PAGEBREAKS, 0);
  AddDefault(BIFF_PH_HEADERFOOTER, 0);
  AddDefault(BIFF_PH_MARGINS, 0);
  AddDefaultWord(BIFFRECID_HCENTER, 0);
  AddDefaultWord(BIFFRECID_VCENTER, 0);
  // Eight words (16 bytes), two doubles (16 bytes) and one word give the 34 bytes that
  // ReadBIFFSetup requires.
  std::string setup = Words({0, 100, 1, 1, 1, 0x06B6, 600, 600});
  PutF64(setup, 0.5);
  PutF64(setup, 0.5);
  PutU16(setup, 0);
  AddDefault(BIFFRECID_SETUP, int(setup.size()), setup.data());
  AddDefaultWord(BIFFRECID_PROTECT, 0);
  AddDefaultWord(BIFFRECID_DEFCOLWIDTH, 8);
  AddDefault(BIFFRECID_DIMENSIONS, 14);
  AddDefault(BIFF_PH_COLINFO, 0);
  AddDefault(BIFF_PH_CELLS, 0);
  // Three words, a 32-bit field, two words and another 32-bit field give an 18-byte body.
  std::string w2 = Words({0x04B6, 0, 0});
  PutU32(w2, 64);
  PutU16(w2, 0);
  PutU16(w2, 0);
  PutU32(w2, 0);
  AddDefault(BIFFRECID_WINDOW2, int(w2.size()), w2.data());
  AddDefault(BIFF_PH_SHEETOBJECTS, 0);
  AddDefault(BIFFRECID_EOF, 0);
}

bool TRecordStorageSheet::HasSlot(uint16_t AId) const { return InTable(kSheetSlots, AId); }

void TRecordStorageSheet::StoreRecord(uint32_t AHeader, const void* ABody) {
  uint16_t id = uint16_t(AHeader & 0xFFFF);
  // Any BOF id is folded into BIFFRECID_BOF, so whichever one the file uses lands in the single
  // BOF slot.
  if (IsBIFFBOF(id)) id = BIFFRECID_BOF;
  if (id < 0x8000 && HasSlot(id)) StoreKnownRecord(id, int(AHeader >> 16), ABody);
}

void TRecordStorageSheet::AddPlaceholder(uint16_t AId) {
  if (AId >= BIFF_PH_PAGEBREAKS && AId <= BIFF_PH_SHEETOBJECTS) StoreKnownRecord(AId, 0, nullptr);
}

void TRecordStorageSheet::SetRecordRef(TRecordData* ARecord) {
  // BOF is listed in kSheetSlots, so no separate BOF test is needed here.
  if (HasSlot(ARecord->RecId)) SetSlot(ARecord);
}

// Returns 0 when the record is missing or shorter than the 8 bytes of its double.
double TRecordStorageSheet::DELTA() const {
  TRecordData* r = SlotRecord(BIFFRECID_DELTA);
  if (!r || r->Length < 8) return 0;
  return TBIFFBodyReader(r->Body()).F64(0);
}
