#pragma once
// The BIFF8 writer: walks the record lists of the BIFF container in their
// stored order, writes the records that the model does not describe back as
// they are, regenerates the ones it knows from the model and expands the
// placeholders into their record groups.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "spreadsheet/WbUtils.h"

class TBIFF5;
struct TBIFFChartTab;
class TWbDefinedName;
class TWbManager;
class TWbDataWorksheet;
class TWbHyperlink;
class TXLSStream;
class TSheet;
class TBaseRecordStorage;
struct TWbColor;

// One entry of the BOUNDSHEET list.
struct TBoundsheetData {
  int Kind = 0;  // 0 worksheet, 1 chart, 2 macro module, 3 macro sheet
  int Index = 0;
  std::string Name;
  int Hidden = 0;          // 0 visible, 1 hidden, 2 very hidden
  int64_t OffsetPos = -1;  // stream position of the record's sheet-offset field
};

class TBoundsheetList : public TObject {
public:
  TBoundsheetData* Add() {
    FItems.push_back(std::make_unique<TBoundsheetData>());
    return FItems.back().get();
  }
  int Count() const { return int(FItems.size()); }
  TBoundsheetData* GetItems(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TBoundsheetData>> FItems;
};

class TXLSWriteBIFF : public TObject {
public:
  explicit TXLSWriteBIFF(TBIFF5* AContainer);
  ~TXLSWriteBIFF() override;

  // Writes the workbook to the target stream, or to the container's file name
  // when the target is null.
  void WriteStream(TStream* ATarget);

  // Styles placeholder.
  void WriteFonts();
  void WriteFormats();
  void WriteStyles();
  void WritePalette();
  uint16_t ColorIndexOf(const TWbColor& AColor);
  // Model XF 0 is the BIFF default cell XF 15; model XF k is BIFF XF k - 1.
  static uint16_t MapXF(int AModelXF) { return uint16_t(AModelXF <= 0 ? 15 : AModelXF - 1); }

  // Rows-and-cells placeholder.
  void WriteRows();
  void WriteCells();
  // The RK form of a number, when it packs without loss.
  static bool EncodeRK(double AValue, uint32_t& ARK);
  void AddBlank(int ACol, int ARow, uint16_t AXF);
  void FlushBlanks();
  void AddRK(int ACol, int ARow, uint16_t AXF, uint32_t ARK);
  void FlushRKs();
  void WriteString(const std::string& AText);

  // Cells of the last written workbook that lie outside 256 columns and
  // 65,536 rows and were therefore not written.
  int64_t SkippedCells() const { return FSkippedCells; }

private:
  struct TRKEntry {
    uint16_t XF;
    uint32_t RK;
  };

  void WriteGlobalRecord(TBaseRecordStorage& AList, int AIndex);
  void WriteSheetRecord(TBaseRecordStorage& AList, int AIndex);
  void WriteStored(TBaseRecordStorage& AList, int AIndex);
  // Writes every record of a list kept as read.
  void WriteKept(TBaseRecordStorage& AList);
  void WriteWord(uint16_t AId, uint16_t AValue);
  void WriteBody(uint16_t AId, int ALength);  // the scratch buffer as a record body
  // The scratch buffer, with room for a body of that many bytes.
  uint8_t* Body(std::size_t ALength);

  void WriteTabId();
  void WritePivotSourceRange(TBaseRecordStorage& AList, int AIndex);
  void DropRefreshOfRemovedPivotSources();
  bool FileSheetRemoved(const std::string& AName) const;
  void WriteWindow1();
  void WriteWriteAccess();
  void WriteBoundsheets();
  void WriteNames();
  void WriteName(const TWbDefinedName& AName);
  void WriteSST();

  void WriteSheet(int AIndex);
  void PatchSheetOffset(const TBoundsheetData& ASheet);
  void WriteChartSheet(const TBoundsheetData& ASheet);
  int FileTab(int AModelTab, const TBIFFChartTab& AChart) const;
  // Whether the sheet (its index among the worksheets) is the one the
  // workbook window opens on.
  bool IsActiveSheet(int ASheet) const;
  static bool KeptHyperlink(const TWbHyperlink& ALink);
  void MapRemovedReferences();
  bool RefersToRemovedSheet(const uint8_t* ATokens, int ALength, uint8_t* AMarked = nullptr) const;
  bool GroupRefersToRemovedSheet(const std::string& AGroup, std::string* AMarked = nullptr) const;
  void WriteDimensions();
  void WriteWindow2();
  void WriteSetup();
  void WriteGuts();
  void WriteWsBool();
  void WriteDefaultRowHeight();
  void WriteSheetPassword();
  void WritePageBreaks();
  void WriteHeaderFooter();
  void WriteMargins();
  void WriteColInfo();
  void WriteSheetFeatures();
  void WriteSelection();
  void WritePane();
  void WriteMergedCells();
  void WriteHyperlinks();

  void WriteNumber(int ACol, int ARow, uint16_t AXF, double AValue);
  void WriteFormula(int ACol, int ARow, uint16_t AXF);

  TBIFF5* FContainer;
  TWbManager* FManager;
  TExcelVersion FVersion;
  std::vector<uint8_t> FBuf;
  std::unique_ptr<TXLSStream> FStream;
  int FSheetIndex = -1;
  // How deep the sheet's records being written lie in substreams embedded in
  // it (charts); 0 for the sheet's own records.
  int FEmbeddedDepth = 0;
  TWbDataWorksheet* FSheet = nullptr;
  TSheet* FBIFFSheet = nullptr;
  TBoundsheetList FBoundsheets;
  bool FNamesWritten = false;
  // By worksheet: its place among all sheets written (chart sheets between).
  std::vector<int> FFileTab;
  // By sheet of the read file: its place in the file written, or gone.
  std::vector<int> FNewPosition;
  // By sheet reference of the link table, by defined name: whether it refers
  // to a sheet this save removes.
  std::vector<bool> FRemovedRefs, FRemovedNames;
  bool FAnyRemoved = false;
  int64_t FSkippedCells = 0;

  std::array<TRKEntry, 256> FRKCache{};
  int FRKCount = 0;
  int FRKRow = -1, FRKCol1 = -1, FRKCol2 = -1;
  std::array<uint16_t, 256> FBlankCache{};
  int FBlankCount = 0;
  int FBlankRow = -1, FBlankCol1 = -1, FBlankCol2 = -1;
};
