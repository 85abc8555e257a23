#pragma once
// The XLS side of a workbook: beside the workbook model it holds what only the
// file format needs (the workbook-globals record list, the BIFF sheets, the
// STYLE records, the streams of the compound file that are not the record
// stream) and runs the BIFF8 reader and writer.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "spreadsheet/BIFF_LinkTable.h"
#include "spreadsheet/WbUtils.h"

class TWbManager;
class TRecordStorageGlobals;
class TSheets;
class TSheet;
class TExtraObjects;
class TXLSStream;

// An XF or FONT record of a read file, and the record the model gave for it
// once the file was read: while the model gives the same, the record is
// written as read.
struct TBIFFReadRecord {
  std::string Record;
  std::string Built;
};

// The STYLE bodies of a read file, each a copy of the record's data.
class TStyles : public TObject {
public:
  void Add(const void* AData, int ALength) {
    const auto* p = static_cast<const char*>(AData);
    FItems.emplace_back(p, p + ALength);
  }
  int Count() const { return int(FItems.size()); }
  const std::string& GetItems(int AIndex) const { return FItems.at(size_t(AIndex)); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::string> FItems;
};

// Rows and shared strings of a new workbook written before the save (as a
// spool of cell records and a table of texts): the writer takes them instead
// of the cells of the sheets they name and instead of the model's shared strings.
class TBIFFStreamedContent {
public:
  virtual ~TBIFFStreamedContent() = default;
  virtual bool HasRows(const std::string& ASheetName) const = 0;
  // The used area of the sheet's streamed cells.
  virtual TXLSCellArea Dimension(const std::string& ASheetName) const = 0;
  // The sheet's ROW records, then its cell records, as the workbook's writer
  // writes them for the same cells.
  virtual void WriteBiffRows(const std::string& ASheetName, TXLSStream& AStream) = 0;
  virtual int StringCount() const = 0;
  virtual void RewindStrings() = 0;
  // The next text in index order, in the stored form of the XLS model.
  virtual void NextStoredString(std::string& AKey) = 0;
};

// A chart sheet of a read file, kept whole: its substream record for record
// as read (BOF to EOF), written again among the sheets before the sheet that
// followed it in the file.
struct TBIFFChartSheet {
  std::string Name;
  uint8_t Hidden = 0;       // 0 visible, 1 hidden, 2 very hidden
  int StoredSheetPos = -1;  // its index among all sheets of the file
  std::vector<std::pair<uint16_t, std::string>> Records;
};

// A chart sheet (an index into the chart sheets) that the workbook window
// names, and the worksheet index the book view holds for it instead; -1 when
// the window names a worksheet.
struct TBIFFChartTab {
  int Chart = -1;
  int ModelTab = -1;
};

using TPasswordEvent = std::function<void(TObject* ASender, std::string& APassword)>;
using TBIFFProgressEvent = std::function<void(TObject* ASender, int APercent)>;

class TBIFF5 : public TObject {
public:
  explicit TBIFF5(TWbManager* AManager);
  ~TBIFF5() override;
  TBIFF5(const TBIFF5&) = delete;
  TBIFF5& operator=(const TBIFF5&) = delete;

  void Clear();
  void SetVersion(TExcelVersion AVersion);
  void SetFilename(const std::string& AName) { FFilename = AName; }

  // Reads the file named by Filename, or the stream when one is given.
  void LoadFromFile();
  void LoadFromStream(TStream* AStream);
  // Writes the file named by Filename (a temporary file renamed over it, so a
  // failure leaves an existing file as it was), or into the stream.
  void SaveToFile();
  void SaveToStream(TStream* AStream);

  TSheet* GetSheet(int AIndex) const;
  void SetPreserveMacros(bool AValue) { FMacros = AValue; }
  void SetFileSharing(const void* AData, int ALength);
  const std::string& FileSharing() const { return FFileSharing; }

  TWbManager* Manager() const { return FManager; }
  const std::string& Filename() const { return FFilename; }
  TExcelVersion Version() const { return FVersion; }
  TExcelVersion ReadVersion() const { return FReadVersion; }
  int BufferSize() const { return FBufferSize; }
  TRecordStorageGlobals& Records() { return *FRecords; }
  TSheets& Sheets() { return *FSheets; }
  TStyles& Styles() { return FStyles; }
  bool StylesAreDefaults() const { return FStylesAreDefaults; }
  void SetStylesAreDefaults(bool v) { FStylesAreDefaults = v; }
  TExtraObjects* ExtraObjects() const { return FExtraObjects.get(); }
  // SUPBOOK, EXTERNNAME, XCT, CRN and EXTERNSHEET of a read file.
  TBIFFLinkTable& LinkTable() { return FLinkTable; }
  bool Macros() const { return FMacros; }
  // Whether the records are those of the stored empty workbook, which every
  // new workbook starts from, rather than of a user's file.
  bool FromEmptyWorkbook() const { return FFromEmptyWorkbook; }
  void SetFromEmptyWorkbook(bool AValue) { FFromEmptyWorkbook = AValue; }
  bool ReadFlag() const { return FReadFlag; }
  void SetReadFlag(bool v) { FReadFlag = v; }
  const std::string& WritePassword() const { return FWritePassword; }
  void SetWritePassword(const std::string& v) { FWritePassword = v; }
  bool Aborted() const { return FAbort; }
  void Abort() { FAbort = true; }
  // Cells outside 256 columns and 65,536 rows that the last save left out.
  int64_t SkippedCells() const { return FSkippedCells; }
  // The sheets of a read file that hold no cells (chart sheets, macro
  // modules): their names and BOUNDSHEET kinds. Only the chart sheets of a
  // BIFF8 file are written again (ChartSheets).
  struct TDroppedSheet {
    std::string Name;
    uint8_t Kind = 0;
  };
  const std::vector<TDroppedSheet>& DroppedSheets() const { return FDroppedSheets; }
  void AddDroppedSheet(const std::string& AName, uint8_t AKind) { FDroppedSheets.push_back({AName, AKind}); }
  // The XF records of the read file, BIFF XF k at k; its FONT records in
  // file order.
  std::vector<TBIFFReadRecord>& ReadXFs() { return FReadXFs; }
  std::vector<TBIFFReadRecord>& ReadFonts() { return FReadFonts; }
  // The names of every sheet of the read file, by their place in it.
  const std::vector<std::string>& FileSheetNames() const { return FFileSheetNames; }
  void SetFileSheetNames(std::vector<std::string> ANames) { FFileSheetNames = std::move(ANames); }
  std::vector<TBIFFChartSheet>& ChartSheets() { return FChartSheets; }
  const std::vector<TBIFFChartSheet>& ChartSheets() const { return FChartSheets; }
  // The chart sheets the workbook window showed and whose tab it showed first.
  TBIFFChartTab ActiveChartTab, FirstChartTab;
  // Streamed rows and strings for the next save (not owned); null when none.
  TBIFFStreamedContent* StreamedContent() const { return FStreamed; }
  void SetStreamedContent(TBIFFStreamedContent* AContent) { FStreamed = AContent; }

  TPasswordEvent OnPassword;
  TBIFFProgressEvent OnProgress;
  std::function<void(TObject*)> OnAfterRead;

private:
  TWbManager* FManager;
  std::string FFilename;
  TExcelVersion FVersion = xvExcel97;
  TExcelVersion FReadVersion = xvNone;
  int FBufferSize = 8224;
  std::unique_ptr<TRecordStorageGlobals> FRecords;
  std::unique_ptr<TSheets> FSheets;
  TStyles FStyles;
  bool FStylesAreDefaults = true;
  std::unique_ptr<TExtraObjects> FExtraObjects;
  TBIFFLinkTable FLinkTable;
  bool FMacros = true;
  bool FFromEmptyWorkbook = false;
  bool FReadFlag = false;
  std::string FWritePassword;
  std::string FFileSharing;
  bool FAbort = false;
  int64_t FSkippedCells = 0;
  std::vector<TDroppedSheet> FDroppedSheets;
  std::vector<TBIFFChartSheet> FChartSheets;
  std::vector<std::string> FFileSheetNames;
  std::vector<TBIFFReadRecord> FReadXFs;
  std::vector<TBIFFReadRecord> FReadFonts;
  TBIFFStreamedContent* FStreamed = nullptr;
};
