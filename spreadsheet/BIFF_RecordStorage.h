#pragma once
// Ordered lists of raw BIFF records: one for the workbook globals and one per
// worksheet. The reader fills them in file order; the writer walks them,
// writing unmodelled records back byte for byte, regenerating the records it
// knows and expanding placeholders into groups of records. Each regenerated
// record kind has a slot that keeps its place in the list, and the default
// lists are what a new workbook or sheet is written from.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TXLSStream;

// Placeholders: records with no data that stand for groups the writer builds.
constexpr uint16_t BIFF_PH_STYLES = 0x8001;        // FONT, FORMAT, XF, STYLE, PALETTE
constexpr uint16_t BIFF_PH_BOUNDSHEETS = 0x8002;   // BOUNDSHEET
constexpr uint16_t BIFF_PH_NAMES = 0x8003;         // SUPBOOK, EXTERNSHEET, NAME
constexpr uint16_t BIFF_PH_DRAWINGGROUP = 0x8004;  // MSODRAWINGGROUP
constexpr uint16_t BIFF_PH_SST = 0x8005;           // SST, EXTSST
constexpr uint16_t BIFF_PH_PAGEBREAKS = 0x8101;    // HORIZONTALPAGEBREAKS, VERTICALPAGEBREAKS
constexpr uint16_t BIFF_PH_HEADERFOOTER = 0x8102;  // HEADER, FOOTER
constexpr uint16_t BIFF_PH_MARGINS = 0x8103;       // LEFT/TOP/RIGHT/BOTTOMMARGIN
constexpr uint16_t BIFF_PH_COLINFO = 0x8104;       // COLINFO
constexpr uint16_t BIFF_PH_CELLS = 0x8105;         // ROW and cell records
constexpr uint16_t BIFF_PH_SHEETOBJECTS = 0x8106;  // drawings, notes, panes, selections, merged cells, ...

// Record ids the storages give slots to.
constexpr uint16_t BIFFRECID_BOF = 0x0809;
constexpr uint16_t BIFFRECID_EOF = 0x000A;
constexpr uint16_t BIFFRECID_WRITEACCESS = 0x005C;
constexpr uint16_t BIFFRECID_CODEPAGE = 0x0042;
constexpr uint16_t BIFFRECID_DSF = 0x0161;
constexpr uint16_t BIFFRECID_TABID = 0x013D;
constexpr uint16_t BIFFRECID_FNGROUPCOUNT = 0x009C;
constexpr uint16_t BIFFRECID_WINDOWPROTECT = 0x0019;
constexpr uint16_t BIFFRECID_PROTECT = 0x0012;
constexpr uint16_t BIFFRECID_PASSWORD = 0x0013;
constexpr uint16_t BIFFRECID_PROT4REV = 0x01AF;
constexpr uint16_t BIFFRECID_WINDOW1 = 0x003D;
constexpr uint16_t BIFFRECID_BACKUP = 0x0040;
constexpr uint16_t BIFFRECID_HIDEOBJ = 0x008D;
constexpr uint16_t BIFFRECID_DATEMODE = 0x0022;
constexpr uint16_t BIFFRECID_PRECISION = 0x000E;
constexpr uint16_t BIFFRECID_REFRESHALL = 0x01B7;
constexpr uint16_t BIFFRECID_BOOKBOOL = 0x00DA;
constexpr uint16_t BIFFRECID_COUNTRY = 0x008C;
constexpr uint16_t BIFFRECID_RECALCID = 0x01C1;
constexpr uint16_t BIFFRECID_CALCMODE = 0x000D;
constexpr uint16_t BIFFRECID_CALCCOUNT = 0x000C;
constexpr uint16_t BIFFRECID_REFMODE = 0x000F;
constexpr uint16_t BIFFRECID_ITERATION = 0x0011;
constexpr uint16_t BIFFRECID_DELTA = 0x0010;
constexpr uint16_t BIFFRECID_SAVERECALC = 0x005F;
constexpr uint16_t BIFFRECID_PRINTGRIDLINES = 0x002B;
constexpr uint16_t BIFFRECID_PRINTHEADERS = 0x002A;
constexpr uint16_t BIFFRECID_GRIDSET = 0x0082;
constexpr uint16_t BIFFRECID_GUTS = 0x0080;
constexpr uint16_t BIFFRECID_DEFAULTROWHEIGHT = 0x0225;
constexpr uint16_t BIFFRECID_WSBOOL = 0x0081;
constexpr uint16_t BIFFRECID_HCENTER = 0x0083;
constexpr uint16_t BIFFRECID_VCENTER = 0x0084;
constexpr uint16_t BIFFRECID_SETUP = 0x00A1;
constexpr uint16_t BIFFRECID_DEFCOLWIDTH = 0x0055;
constexpr uint16_t BIFFRECID_DIMENSIONS = 0x0200;
constexpr uint16_t BIFFRECID_WINDOW2 = 0x023E;

// The BOF records of the BIFF versions (2, 3, 4, 5 and 8). Only these start a
// substream: other ids whose low byte is 0x09 (a chart's MARKERFORMAT, 0x1009)
// are ordinary records.
constexpr bool IsBIFFBOF(uint16_t AId) { return AId == 0x0009 || AId == 0x0209 || AId == 0x0409 || AId == 0x0809; }

// One stored record: id, body length and body (Data.size() == Length).
struct TRecordData {
  uint16_t RecId = 0;
  uint16_t Length = 0;
  std::string Data;
  // Written as stored whatever its id, never regenerated as a record of the
  // sheet: a record of an embedded substream (a chart of a sheet), or a
  // sheet's protection record as read.
  bool Verbatim = false;
  // A record of the default list (a new sheet's, or one the file lacked),
  // not one read from a file.
  bool IsDefault = false;
  std::string_view Body() const { return Data; }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(Data.data()); }
};
using PRecordData = TRecordData*;

// Owning list of records; entries may be empty (null) in default lists.
class TBaseRecordStorage : public TObject {
public:
  TBaseRecordStorage() = default;
  ~TBaseRecordStorage() override = default;
  TBaseRecordStorage(const TBaseRecordStorage&) = delete;
  TBaseRecordStorage& operator=(const TBaseRecordStorage&) = delete;

  virtual void Clear() { FItems.clear(); }
  // Writes every record in order.
  virtual void WriteAll(TXLSStream& AStream);

  // AHeader: id in the low 16 bits, body length in the high 16 bits.
  TRecordData* AddRecord(uint32_t AHeader, const void* ABody);
  TRecordData* AddRecordBody(uint16_t AId, std::string_view ABody);
  int IndexOfId(uint16_t AId) const;
  int Count() const { return int(FItems.size()); }
  TRecordData* Items(int AIndex) const { return FItems.at(std::size_t(AIndex)).get(); }
  void SetItems(int AIndex, std::unique_ptr<TRecordData> ARecord);
  std::unique_ptr<TRecordData> Extract(int AIndex);
  // Takes the record out and leaves its entry empty.
  std::unique_ptr<TRecordData> Take(int AIndex);
  void Delete(int AIndex);
  void Insert(int AIndex, std::unique_ptr<TRecordData> ARecord);
  TRecordData* Add(std::unique_ptr<TRecordData> ARecord);
  void WriteRecord(int AIndex, TXLSStream& AStream) const;
  int TotalSize() const;
  void UpdateRecord(int AIndex, int ALength, const void* ABody);
  void CopyTo(TBaseRecordStorage& AOther) const;

protected:
  std::vector<std::unique_ptr<TRecordData>> FItems;
};

class TRecordStorage : public TBaseRecordStorage {
public:
  virtual void SetDefaultRecords() = 0;
  // 0 for the workbook globals, -1 for a sheet.
  virtual int StorageKind() const = 0;
  virtual void StoreRecord(uint32_t AHeader, const void* ABody) = 0;
  virtual void AddPlaceholder(uint16_t AId) = 0;
};

class TRecordStorageDefault : public TRecordStorage {
public:
  void Clear() override;
  virtual void SetRecordRef(TRecordData* ARecord) = 0;

  // Replaces the stored list by copies of the default list.
  void ApplyDefaults();
  void StoreKnownRecord(uint16_t AId, int ALength, const void* ABody);
  void AddDefault(uint16_t AId, int ALength, const void* ABody = nullptr);
  void AddDefaultWord(uint16_t AId, uint16_t AValue);
  TBaseRecordStorage& Defaults() { return FDefaults; }

  // The record of a slot: the stored one, else the default still waiting in
  // the default list; null when neither exists.
  TRecordData* SlotRecord(uint16_t AId) const;
  // A u16 value at a byte offset of a slot's record (0 when it is missing).
  uint16_t SlotWord(uint16_t AId, int AOffset = 0) const;
  // Whether the record of a slot stands in the stored list yet (read, or
  // moved there from the default list before a later slot).
  bool InList(uint16_t AId) const;
  void SetSlotWord(uint16_t AId, uint16_t AValue, int AOffset = 0);

protected:
  virtual bool HasSlot(uint16_t AId) const = 0;
  void SetSlot(TRecordData* ARecord);
  TBaseRecordStorage FDefaults;
  std::map<uint16_t, TRecordData*> FSlots;
};

class TRecordStorageGlobals : public TRecordStorageDefault {
public:
  TRecordStorageGlobals() { SetDefaultRecords(); }
  void SetDefaultRecords() override;
  int StorageKind() const override { return 0; }
  void StoreRecord(uint32_t AHeader, const void* ABody) override;
  void AddPlaceholder(uint16_t AId) override;
  void SetRecordRef(TRecordData* ARecord) override;
  // Fills the WRITEACCESS body: count, 0, flag 1, up to 52 UTF-16 characters,
  // spaces, and "5246" with a zero byte at bytes 107 to 111.
  void SetWriteAccessName(const std::string& AName);

  TRecordData* BOF() const { return SlotRecord(BIFFRECID_BOF); }
  TRecordData* WINDOW1() const { return SlotRecord(BIFFRECID_WINDOW1); }
  TRecordData* COUNTRY() const { return SlotRecord(BIFFRECID_COUNTRY); }
  TRecordData* RECALCID() const { return SlotRecord(BIFFRECID_RECALCID); }

protected:
  bool HasSlot(uint16_t AId) const override;
};

class TRecordStorageSheet : public TRecordStorageDefault {
public:
  TRecordStorageSheet() { SetDefaultRecords(); }
  void SetDefaultRecords() override;
  int StorageKind() const override { return -1; }
  void StoreRecord(uint32_t AHeader, const void* ABody) override;
  void AddPlaceholder(uint16_t AId) override;
  void SetRecordRef(TRecordData* ARecord) override;

  TRecordData* BOF() const { return SlotRecord(BIFFRECID_BOF); }
  TRecordData* GUTS() const { return SlotRecord(BIFFRECID_GUTS); }
  TRecordData* DEFAULTROWHEIGHT() const { return SlotRecord(BIFFRECID_DEFAULTROWHEIGHT); }
  TRecordData* SETUP() const { return SlotRecord(BIFFRECID_SETUP); }
  TRecordData* DIMENSIONS() const { return SlotRecord(BIFFRECID_DIMENSIONS); }
  TRecordData* WINDOW2() const { return SlotRecord(BIFFRECID_WINDOW2); }
  double DELTA() const;
  uint16_t WSBOOL() const { return SlotWord(BIFFRECID_WSBOOL); }
  void SetWSBOOL(uint16_t AValue) { SetSlotWord(BIFFRECID_WSBOOL, AValue); }
  uint16_t DEFCOLWIDTH() const { return SlotWord(BIFFRECID_DEFCOLWIDTH); }
  void SetDEFCOLWIDTH(uint16_t AValue) { SetSlotWord(BIFFRECID_DEFCOLWIDTH, AValue); }
  uint16_t PROTECT() const { return SlotWord(BIFFRECID_PROTECT); }
  void SetPROTECT(uint16_t AValue) { SetSlotWord(BIFFRECID_PROTECT, AValue); }

protected:
  bool HasSlot(uint16_t AId) const override;
};
