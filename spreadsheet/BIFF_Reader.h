#pragma once
// Reads an Excel 97-2003 workbook (and, in part, Excel 5 and older files) in
// one pass over its record stream: each record is taken into the workbook
// model, kept in the container's record lists for the writer, or both.
//
// Every record is read inside one guard: a failure, including data shorter
// than a field that a record needs, is raised as "Error on reading record #
// <n>, <id> Offs: <position>" followed by a carriage return and the cause.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "spreadsheet/BIFF_Stream.h"
#include "spreadsheet/WbUtils.h"

class TBIFF5;
class TBaseRecordStorage;
struct TBIFFChartSheet;
class TRecordStorage;
class TRecordStorageDefault;
class TSheet;
struct TRecordData;
class TWbManager;
class TWbDataWorksheet;
class TWbFont;
class TWbDefinedName;

class TWbPageSetup;
struct TWbPageMargins;
class TWbHyperlink;

// The page setup of a SETUP record, its header and footer margins among them
// (a body shorter than the record's 34 bytes raises).
void ReadBIFFSetup(std::string_view ABody, TWbPageSetup& ASetup, TWbPageMargins& AMargins);

// What an HLINK record (and the body of the HLINKTOOLTIP after it, empty when
// there is none) says of a hyperlink: its area, kind, display text, address,
// location and tooltip.
void ReadBIFFHyperlink(std::string_view ABody, std::string_view ATooltip, TWbHyperlink& ALink);

class TXLSReadBIFF : public TObject {
public:
  explicit TXLSReadBIFF(TBIFF5* AContainer);
  ~TXLSReadBIFF() override;
  TXLSReadBIFF(const TXLSReadBIFF&) = delete;
  TXLSReadBIFF& operator=(const TXLSReadBIFF&) = delete;

  // Reads the file named by the container's file name, or AStream when given.
  void ReadStream(TStream* AStream);

private:
  struct TSheetName {
    std::string Name;
    uint8_t Hidden = 0;
  };

  void ReadRecords();
  void KeepReadStyles();
  void ReadOldVersion();
  void Dispatch();
  void ReadData();
  void DoBOF();
  void DoEOF(bool& AStop);
  void SkipSubstream();
  void KeepSubstream();
  // Keeps the record among the sheet's drawings, objects and notes: after the
  // cells and before WINDOW2, in file order.
  void KeepObject();
  TRecordData* AddObjectRecord(uint16_t AId, std::string_view ABody);
  // Keeps the record in one of the sheet's holders (auto-filter, conditional
  // formats, validations); out of a BIFF8 sheet it is dropped.
  void KeepIn(TBaseRecordStorage& (TSheet::*AHolder)());
  // Keeps the record in the sheet's list as read, never regenerated.
  void KeepVerbatim();
  TSheet* BIFFSheet() const;
  // Whether the record is the empty stand-in (id 0xFFFF) that LibreOffice
  // writes among a sheet's conditional formats for a format BIFF8 cannot hold
  // (a colour scale, a data bar, an icon set).
  bool IsConditionalFormatStandIn() const;
  // The chart sheet (an index into the container's chart sheets) at a place
  // among the file's sheets, or -1.
  int ChartSheetAt(int APosition) const;
  void KeepChartSheet(TBIFFChartSheet& AChart);
  void MapWindowTabs();
  bool AtLastSheet() const;

  void DoGlobals(uint16_t AId);
  void DoFont();
  void DoFormat();
  void DoXF();
  void DoOldXF();
  void DoPalette();
  void DoBoundSheet();
  void DoSST();
  void DoName();
  void DoLinkRecord();
  std::string ReadContinues(bool AJoin);
  void DoWindow1();
  void DoWriteAccess();
  void DoWindow2();
  void DoSetup();
  void DoDimensions();
  void DoHeaderFooter();
  void DoPageBreaks();
  void DoColInfo();
  void DoRow();
  void DoPane();
  void DoSelection();
  void DoMergedCells();
  void DoHLink();
  void DoFormula();
  bool KeepFormulaGroup(int ARow, int ACol, std::string_view ATokens);
  void DoCell();
  void SkipRecordsWhile(std::initializer_list<uint16_t> AIds);

  // Cells of the current sheet, or of the direct-read event.
  void CellBlank(int ACol, int ARow, int AXF);
  void CellFloat(int ACol, int ARow, int AXF, double AValue);
  void CellText(int ACol, int ARow, int AXF, const std::string& AText);
  void CellSST(int ACol, int ARow, int AXF, uint32_t AIndex);
  void CellBool(int ACol, int ARow, int AXF, bool AValue);
  void CellError(int ACol, int ARow, int AXF, uint8_t AValue);

  TWbDataWorksheet* Sheet();
  uint16_t ModelXF(int ABIFFXF) const;
  TWbFont* ModelFont(int ABIFFFont) const;
  bool FromBiff5() const { return FVersion >= xvExcel50; }
  bool IsBiff8() const { return FVersion >= xvExcel97; }
  void Slot();
  void Placeholder(uint16_t AId);

  TBIFF5* FContainer;
  TWbManager* FManager;
  TXLSStream FStream;
  TExcelVersion FVersion = xvNone;
  std::string FBuffer;
  std::string_view FBody;
  TBIFFHeader FHeader;
  int64_t FRecordPos = 0;
  bool FStore = false;
  bool FLastDropped = false;
  TRecordStorageDefault* FCurrentList = nullptr;
  // Where the next object record of the sheet goes in its list: the place of
  // WINDOW2 once that record stands in the list, -1 before.
  int FObjectsAt = -1;
  // Where the last record went, for the CONTINUE records that follow it.
  bool FLastObject = false;
  TBaseRecordStorage* FLastHolder = nullptr;
  int FCurrentSheet = -1;
  int FBOFCount = -1;
  bool FInSheet = false;
  bool FSkipUserViews = false;
  bool FStop = false;
  std::vector<TSheetName> FSheetNames;
  std::vector<int> FModelSheetOf;           // by BOUNDSHEET: the model worksheet, -1 for a sheet not kept
  std::vector<TWbDefinedName*> FGoneNames;  // names of sheets not kept
  TWbDataWorksheet* FSheet = nullptr;
  std::vector<TWbFont*> FFontMap;        // BIFF font index -> model font
  std::vector<int> FSSTMap;              // string index of the file -> model string
  int FXFCount = 0;                      // XF records read
  std::vector<std::string> FOldFormats;  // FORMAT codes of files below BIFF5, in file order
  bool FOldFormatsRegistered = false;
  std::vector<int> FOldFormatMap;
  int FLastPercent = -1;
};
