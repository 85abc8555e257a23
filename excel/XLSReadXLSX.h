#pragma once
// Reads an Office Open XML spreadsheet package into the workbook model. Each part
// is parsed into the element objects of a SpreadsheetML document and copied into
// the model; rows, cells, columns, shared strings, comments, defined names,
// merged cells and hyperlinks arrive one at a time through read events, so a
// sheet never exists as element objects all at once. Parts the model keeps as
// plain trees (connections, pivot tables and caches, query tables, the comments'
// drawing) become such trees; every part nothing opens stays in the package data
// and is written back.
//
// Every file is taken as untrusted: indexes into the style and string lists,
// cell positions and counts are checked against what the model holds, and a
// damaged part raises an exception that names what is wrong.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ooxml/XLSPackageZIP.h"
#include "platform/rtl/Classes.h"
#include "spreadsheet/WbManager.h"

class TOXDocXLSX;
class TCT_Cell;
class TCT_Row;
class TCT_Col;
class TCT_MergeCell;
class TCT_Hyperlink;
class TCT_Rst;
class TCT_Comment;
class TCT_DefinedName;
class TCT_PivotCache;
class TWbFont;

// The text of a formula whose relative references are moved by a number of
// columns and rows (as a shared formula reads at a cell away from its master):
// A1, $A1, A$1, ranges, whole columns and rows, sheet-qualified references;
// texts in quotes, sheet names and structured references stay as they are. A
// reference moved off the sheet becomes #REF!.
std::string ShiftFormulaText(const std::string& AFormula, int ADCol, int ADRow);

// A worksheet part read through on its way to the parser, which keeps what
// stands before its sheetData element and after it (TWbKeptSheetFrame). The
// bytes are searched as they come, however they are cut: the first start tag
// named sheetData (with any prefix), then the first end tag of that name.
class TSheetFrameCapture : public TXLSReadThroughStream {
public:
  explicit TSheetFrameCapture(TStream& ASource) : TXLSReadThroughStream(ASource) {}

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;

  // The frame of the part read through; false when it has none that can be
  // told (no sheetData, or its prefix not declared before it). Once only.
  bool Frame(TWbKeptSheetFrame& AFrame);

private:
  enum TState { sHead, sBody, sTail, sDone };
  void Take(const char* AData, size_t ACount);
  void FindStart();
  // AAt: where the bytes stand in the part.
  void FindEnd(const char* AData, size_t ACount, std::int64_t AAt);

  TState FState = sHead;
  std::string FHead, FTail, FCarry, FClose, FPrefix, FNamespace, FOpen;
  size_t FFrom = 0;
  std::int64_t FRowsFrom = -1, FRowsTo = -1;
};

// The shared-strings part read through on its way to the parser, which keeps
// the markup of every si element that holds runs or phonetic parts, as read
// (TWbDataSST::TKeptMarkup): the table holds their text and fonts, not every
// property of their runs. The bytes are followed as they come, however they
// are cut: tags, comments, CDATA sections and processing instructions; only
// the markup kept and the item being read are held. An item under a prefix
// loses it: the part is written with the main namespace as its default.
class TSharedStringsCapture : public TXLSReadThroughStream {
public:
  explicit TSharedStringsCapture(TStream& ASource) : TXLSReadThroughStream(ASource) {}

  std::int64_t Read(void* ABuffer, std::int64_t ACount) override;

  // The markup kept, each entry under the index of its si among the si
  // elements of the part; false when the part could not be followed (a
  // document type, a root in another default namespace), which keeps none.
  // ACount gets the number of si elements. Once only.
  bool Take(TWbDataSST::TKeptMarkup& AMarkup, int& ACount);

private:
  void Scan();
  void Tag(size_t AFrom, size_t ATo);

  std::string FBuf;
  size_t FPos = 0;                     // where the scan goes on in FBuf
  size_t FItemAt = std::string::npos;  // the start of the si being read in FBuf
  int FDepth = 0;
  int FItems = 0;
  bool FRich = false;
  bool FFailed = false;
  std::string FPrefix;        // of the si being read ("" when none)
  std::vector<size_t> FCuts;  // where that prefix stands in its tags, from the si's start
  TWbDataSST::TKeptMarkup FKept;
};

class TXLSReadXLSX : public TObject {
public:
  TXLSReadXLSX(TWbManager* AManager, TObject* AFormulaHandler);
  ~TXLSReadXLSX() override;
  TXLSReadXLSX(const TXLSReadXLSX&) = delete;
  TXLSReadXLSX& operator=(const TXLSReadXLSX&) = delete;

  // Reads the whole package; the model was cleared by the caller.
  void LoadFromStream(TStream& AStream);
  // With a filter, every worksheet keeps its part as it lay compressed, with
  // every part related to it (but its pivot tables, which are read, since the
  // pivot caches are written anew). Worksheets whose name the filter does not
  // take are not inflated: the model holds no cells of them, and they are
  // written back unchanged. Those it takes are read too, and keep the rest of
  // their part around the sheetData (TWbKeptSheetFrame): written whole while
  // their cells stay as read; once they changed, with their rows as read when
  // only rows below them changed, else with their sheetData from the model.
  // Without a filter every worksheet is read into the model.
  void SetSheetFilter(std::function<bool(const std::string&)> AFilter) { FSheetFilter = std::move(AFilter); }
  // Once the flag (not owned) is set, from any thread, the read raises at the
  // next row or shared string instead of going on.
  void SetCancelFlag(const std::atomic<bool>* AFlag) { FCancel = AFlag; }

  int64_t CellCount() const { return FCellCount; }
  int64_t RowCount() const { return FRowCount; }

private:
  struct TSharedFormula {
    bool Set = false;
    int32_t Col = 0, Row = 0;
    TXLSCellArea Area;
    std::string Text;
  };

  TWbManager* FManager;
  TObject* FFormulaHandler;
  std::function<bool(const std::string&)> FSheetFilter;
  const std::atomic<bool>* FCancel = nullptr;
  void CheckCancelled() const;
  TWbDataWorksheet* FSheet = nullptr;
  int FSheetIndex = -1;
  int64_t FCellCount = 0;
  int64_t FRowCount = 0;
  std::vector<TSharedFormula> FSharedFormulas;
  TCT_Row* FRowElement = nullptr;
  // The position of the row and cell being read (rows and cells may leave out r).
  int32_t FRow = -1;
  int32_t FLastRow = -1;
  int32_t FMostRow = -1;  // the last row of the sheet being read
  int32_t FCol = -1;
  int32_t FWarnings = 0;
  // The shared-strings part read ("" when the workbook has none).
  std::string FSSTPart;

  std::unique_ptr<TOXDocXLSX> NewDocument();
  // A cell's index into the shared strings that they do not hold.
  [[noreturn]] void SharedStringOutOfRange(const std::string& AIndex) const;
  void ReadStyles();
  void ReadSST();
  void ReadConnections();
  void ReadWorkbook();
  void ReadSheets();
  // AKeepPart: the sheet's part is kept (WholePart read), and so is what
  // surrounds its sheetData.
  void ReadWorksheet(const std::string& AId, bool AKeepPart);
  // The pivot tables of a worksheet kept whole.
  void ReadKeptPivotTables(const std::string& AId);
  // What sheets kept whole refer to by index stays where it is: every shared
  // string and every cell format read.
  void PinSharedStringsAndFormats();
  void ReadChartsheet(const std::string& AId);
  // A dialog sheet is kept whole, as its part lies compressed.
  void ReadDialogsheet(const std::string& AId);
  void ReadTable(const std::string& AId);
  void ReadVmlDrawing(const std::string& AId);
  void ReadPivotTables();
  void ReadComments(const std::string& ASheetId);
  void ReadPivotCache(TCT_PivotCache& AElement);
  void ReadExternalLink(const std::string& AId);

  // Events.
  void ReadRowEvent(TCT_Row* ARow);
  void ReadCellEvent(TCT_Cell* ACell);
  void ReadColEvent(TCT_Col* ACol);
  void ReadMergeCellEvent(TCT_MergeCell* AMergeCell);
  void ReadHyperlinkEvent(TCT_Hyperlink* AHyperlink);
  void ReadSiEvent(TCT_Rst* ASi);
  void ReadDefinedNameEvent(TCT_DefinedName* AName);
  void ReadCommentEvent(TCT_Comment* AComment);

  uint16_t CheckedXF(int32_t AIndex) const;
  TWbFont* RunFont(TWbFont& AFont);
  void StoreFormulaCell(TCT_Cell* ACell, int ACol, int ARow, uint16_t AXF);
};
