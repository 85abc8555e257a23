#pragma once
// Writes the workbook model as an Office Open XML spreadsheet package: the
// element objects of one SpreadsheetML document are filled from the model part
// by part and saved into the package's parts. Rows, cells, columns, shared
// strings, merged cells, hyperlinks, comments and defined names are pulled one
// at a time into reusable element objects by write events.
//
// One file per package part: XLSWriteXLSX.cpp holds the order of the parts and
// the application properties; XLSWriteXLSXStyles.cpp the styles part,
// XLSWriteXLSXSheet.cpp the worksheet parts with their rows and cells,
// XLSWriteXLSXStrings.cpp the shared strings, XLSWriteXLSXWorkbook.cpp the
// workbook part, and XLSWriteXLSXParts.cpp the parts only a read workbook has
// (chart sheets, comments and their drawing, tables, pivot tables and caches,
// external links).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "spreadsheet/WbUtils.h"

class TStream;
class TCompressionStream;
class TWbManager;
class TWbDataWorksheet;
class TWbDefinedName;
class TWbTable;
class TXLSCellMMU;
class TOPCItem;
class TOxDOMNode;
class TOXDocXLSX;
class TCT_Comments;
class TCT_SheetData;
class TCT_Row;
class TCT_Cell;
class TCT_Col;
class TCT_Comment;
class TCT_Rst;
class TCT_MergeCell;
class TCT_Hyperlink;
class TCT_DefinedNames;
class TCT_DefinedName;

// What the formula engine offers the writer: formula text from compiled tokens.
class TXLSFormulaHandler : public TObject {
public:
  // The text of a cell's compiled formula (without "=").
  virtual std::string TokensToText(TXLSCellMMU& ACells, int ASheetIndex, int ACol, int ARow, const uint8_t* ATokens,
                                   int ALength) = 0;
  // The definition of a defined name as formula text.
  virtual std::string DefinedNameToText(const TWbDefinedName& AName) = 0;
};

// Rows and shared strings made before the save (a streamed new workbook): a
// sheet that has rows here gets its dimension and sheetData rows from here
// (the model sheet holds no cells), and the shared-strings part lists these
// strings instead of the model's.
class TXLSXStreamedContent {
public:
  virtual ~TXLSXStreamedContent() = default;
  virtual bool HasRows(const std::string& ASheetName) const = 0;
  virtual TXLSCellArea Dimension(const std::string& ASheetName) const = 0;
  // Appends the sheet's rows, already deflated, to the part being written.
  virtual void AppendRows(const std::string& ASheetName, TCompressionStream& ATarget) = 0;
  virtual int StringCount() const = 0;
  virtual void RewindStrings() = 0;
  virtual void NextString(std::string& AText) = 0;
};

// The sheets of a read workbook that are gone from it since: the sheets as
// they stood when it was read, in order, and which of them are gone; and the
// tables that went with the sheets they stood on (also with a sheet that was
// replaced, whose name stays).
struct TRemovedSheets {
  std::vector<std::string> Order;
  std::vector<bool> Gone;
  std::vector<std::string> Tables;
  // The defined names whose definition referred to such a sheet or table.
  std::vector<std::string> ChangedNames;
  bool Empty() const;
  // Looks names up through a table from now on (Order and Tables set).
  void BuildIndex();
  // The position of the sheet in Order, letter case ignored; -1 when absent.
  int IndexOf(std::string_view AName) const;
  // Whether a table of that name is gone, letter case ignored.
  bool TableGone(std::string_view AName) const;

private:
  std::unordered_map<std::string, int> FIndex;  // upper-cased name -> position
  std::unordered_map<std::string, int> FTableIndex;
};

// The formula text with each reference into a sheet that is gone (a cell, a
// range, whole columns or rows, a name of that sheet) made #REF!. A range over
// several sheets ("First:Last!A1") keeps the sheets of it that remain, and is
// #REF! only when none remains. So is a structured reference to a table that
// is gone ("TData[amount]", "TData[[#All],[id]]", the table's name alone).
// Texts in quotes and references into other workbooks stay as they are.
std::string DropRemovedSheetReferences(const std::string& AFormula, const TRemovedSheets& ARemoved);
// Whether the formula names one of the changed names.
bool UsesChangedName(const std::string& AFormula, const TRemovedSheets& ARemoved);
// The same for every formula of a part's XML: a worksheet's cell formulas (a
// rewritten cell loses its result: its value and type, and so do the other
// cells of its shared or array formula) and the formulas of its conditional
// formats and validations; with AChart, a chart's series references, whose
// cached values go. Answers whether anything changed; the XML is otherwise
// left byte for byte.
bool DropRemovedSheetReferencesInXml(std::string& AXml, const TRemovedSheets& ARemoved, bool AChart);
// Every cell formula of a worksheet's XML loses its result (its value and
// type, and so do the other cells of its array formula or data table); the
// XML is otherwise left byte for byte. Answers whether anything changed.
bool DropFormulaResultsInXml(std::string& AXml);

class TXLSWriteXLSX : public TObject {
public:
  TXLSWriteXLSX(TWbManager* AManager, TXLSFormulaHandler* AFormulaHandler);
  ~TXLSWriteXLSX() override;
  TXLSWriteXLSX(const TXLSWriteXLSX&) = delete;
  TXLSWriteXLSX& operator=(const TXLSWriteXLSX&) = delete;

  // Writes the whole package into the stream.
  void SaveToStream(TStream& AStream);

  TWbManager* Manager() const { return FManager; }
  TXLSFormulaHandler* FormulaHandler() const { return FFormulaHandler; }
  // Not owned; null writes every cell and string from the model.
  void SetStreamedContent(TXLSXStreamedContent* AContent) { FStreamed = AContent; }
  TOXDocXLSX* Document() const { return FDocument.get(); }
  TWbDataWorksheet* CurrentSheet() const { return FCurrentSheet; }
  TOPCItem* CurrentSheetItem() const { return FCurrentSheetItem; }
  // The sheets of the workbook read that are gone from it; null when none is.
  const TRemovedSheets* RemovedSheets() const { return FRemoved.Gone.empty() ? nullptr : &FRemoved; }
  // The workbook was read: its formulas are written without their results.
  bool DropsFormulaResults() const { return FDropFormulaResults; }

private:
  TWbManager* FManager;
  TXLSFormulaHandler* FFormulaHandler;
  TXLSXStreamedContent* FStreamed = nullptr;
  TWbDataWorksheet* FCurrentSheet = nullptr;
  TOPCItem* FCurrentSheetItem = nullptr;
  int FTotal = 0;
  int FIndex = 0;
  int FMergedCellIndex = 0;
  int FHyperlinkIndex = 0;
  std::unique_ptr<TOXDocXLSX> FDocument;
  TRemovedSheets FRemoved;
  bool FDropFormulaResults = false;
  // Finds the sheets of the workbook read that are gone, and the tables gone
  // with them, and turns what refers to them into #REF!: defined names, the
  // parts of sheets kept whole and kept charts (the cells of read sheets
  // follow as they are written).
  void PrepareRemovedSheets();
  // The names of the tables that stood on the sheets read and stand in the
  // workbook no more.
  std::vector<std::string> RemovedTables() const;
  // A read workbook is marked to work out its formulas when it is next
  // opened, and its formulas lose the results it kept: those of the sheets
  // kept whole here, the others' as their cells are written.
  void PrepareFormulaResults();

  void WriteDocPropsApp();
  // The extended properties of the workbook read, with the application and the
  // lists of sheets made to fit the sheets written.
  void UpdateKeptDocPropsApp(TOxDOMNode* AProps);
  void WriteStyles();
  void WriteWorksheet(TWbDataWorksheet* ASheet, int AIndex);
  // A worksheet read with its part kept whose cells changed: its sheetData
  // from the cells, its dimension anew, the rest of its part as read, with
  // its kept parts under their Ids.
  void WriteFramedWorksheet(TWbDataWorksheet* ASheet, int AIndex);
  // The worksheet element around the streamed rows of the sheet.
  void WriteStreamedWorksheet(TWbDataWorksheet* ASheet, TStream* AStream);
  void WriteSST();
  void WriteConnections();
  void WriteWorkbook();
  void SetNamespaces(bool ARelationships);

  // The parts only a read workbook has.
  void WriteChartsheet(TWbDataWorksheet* ASheet, int AIndex);
  // A dialog sheet read from a file, or a worksheet kept whole: its part as
  // it was, with its kept parts (and its pivot tables, whose caches are
  // numbered anew).
  void WriteKeptSheet(TWbDataWorksheet* ASheet, int AIndex);
  std::string WriteVmlDrawing(TOPCItem* ASheetItem, int AIndex);
  std::string WriteTable(TWbTable& ATable, TOPCItem* ASheetItem);
  void WritePivotTables(TWbDataWorksheet* ASheet);
  void WritePivotCaches();
  void WriteExternalLinks();

  void WriteMergeCellEvent(TCT_MergeCell* AMergeCell, bool& AMore);
  void WriteHyperlinkEvent(TCT_Hyperlink* AHyperlink, bool& AMore);
  void WriteSiEvent(TCT_Rst* ASi, bool& AMore);
  void WriteDefinedNamesEvent(TCT_DefinedNames* ANames, bool& AMore);
  void WriteDefinedNameEvent(TCT_DefinedName* AName, bool& AMore);
};

// Feeds the sheetData, cols and comments events of one sheet.
class TXLSWriteSheetData : public TObject {
public:
  TXLSWriteSheetData(TXLSWriteXLSX* AWriter, TCT_Comments* AComments, TCT_SheetData* ASheetData,
                     TWbDataWorksheet* ASheet);
  void SetupEvents();
  // The rows are written from the one after that row on (after SetupEvents).
  void StartAfterRow(int ARow);
  // The comments part of the sheet (comments come only from a read workbook).
  void WriteComments(TOXDocXLSX* ADocument, TOPCItem* ASheetItem, int AIndex);

private:
  TXLSWriteXLSX* FWriter;
  TWbManager* FManager;
  TWbDataWorksheet* FSheet;
  TCT_SheetData* FSheetData;
  TCT_Comments* FComments;
  int FColIndex = 0;
  int FCommentIndex = 0;
  TXLSCellMMU* FCells;
  std::vector<int> FAuthorIds;  // the written author of each comment

  void WriteRowEvent(TCT_Row* ARow, bool& AMore);
  void WriteCellEvent(TCT_Cell* ACell, bool& AMore);
  void WriteDirectRowEvent(TCT_Row* ARow, bool& AMore);
  void WriteDirectCellEvent(TCT_Cell* ACell, bool& AMore);
  void WriteColEvent(TCT_Col* ACol, bool& AMore);
  void WriteCommentEvent(TCT_Comment* AComment, bool& AMore);
  friend class TXLSWriteXLSX;
};
