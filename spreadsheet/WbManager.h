/*
 * Declares the manager together with a wrapper for the document times over the core-properties
 * tree and the event cell that the direct read and write events receive. The owned parts come into
 * being only in CreateData; until then their accessors return null and Palette dereferences a null
 * style sheet. The event cell carries a position, a rectangular area, the last position reported
 * as moved, and one typed value. Callers hook in through the std::function events and Clock.
 */
#pragma once
// The root of the workbook model: owns the package data, style sheet, shared
// strings, workbook and worksheets, and carries the settings every reader and
// writer of a workbook needs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "spreadsheet/WbDataSST.h"
#include "spreadsheet/WbDataStyleSheet.h"
#include "spreadsheet/WbDataWorkbook.h"
#include "spreadsheet/WbDataWorksheet.h"
#include "spreadsheet/WbFileData.h"
#include "spreadsheet/WbUtils.h"
#include "spreadsheet/XLSUtils.h"

class TOxSimpleDOM;

// Creation and modification times kept in the core properties of the package.
class TWbDocProps : public TObject {
public:
  // The tree is not owned and must outlive this object; the manager destroys this object before
  // the file data. With a null tree, GetCreated returns 0 and the setters do nothing.
  explicit TWbDocProps(TOxSimpleDOM* ACoreProps) : FCoreProps(ACoreProps) {}
  // Days since 1899-12-30; 0 when the node is missing or its text does not parse.
  double GetCreated() const;
  // Both setters only overwrite nodes that already exist, writing UTC text to whole seconds.
  void SetCreated(double AValue);
  void SetModified(double AValue);
  // True by default; while it is true, BeforeWrite stamps both times.
  bool UpdateTimes() const { return FUpdateTimes; }
  void SetUpdateTimes(bool v) { FUpdateTimes = v; }

private:
  void SetNode(const char* APath, double AValue);
  TOxSimpleDOM* FCoreProps;
  bool FUpdateTimes = true;
};

// The cell handed to the direct read and write events.
class TXLSEventCell : public TObject {
public:
  // The area bounds are inclusive. The default covers rows 0..65535 and columns 0..255.
  TXLSEventCell(int AFirstRow = 0, int ALastRow = 65535, int AFirstCol = 0, int ALastCol = 255);

  void Reset();
  void ClearValue();
  // FireWriteCell returns without firing unless this holds; setting Flag2 suppresses it even for a
  // moved cell.
  bool IsAssigned() const { return FMoved && !FFlag2; }

  TXLSCellType GetCellType() const { return FCellType; }
  bool GetAsBoolean() const { return FBoolean; }
  TWbCellError GetAsError() const { return FError; }
  double GetAsFloat() const { return FNumber; }
  const std::string& GetAsString() const { return FText; }
  const std::string& GetFormula() const { return FFormula; }
  bool IsFormula() const { return FIsFormula; }
  // The token list is not owned, and ClearValue only forgets the pointer.
  const std::vector<uint8_t>* GetTokens() const { return FTokens; }
  void SetTokens(const std::vector<uint8_t>* v) { FTokens = v; }

  // Each setter picks the plain or formula cell type from whether SetFormula ran first.
  void SetAsBoolean(bool AValue);
  void SetAsError(TWbCellError AValue);
  void SetAsFloat(double AValue);
  void SetAsString(const std::string& AValue);
  void SetFormula(const std::string& AValue);
  void SetCol(int AValue) { FCol = AValue; }
  void SetRow(int AValue) { FRow = AValue; }
  // False (and nothing changed) when the text is not an A1 reference.
  bool SetRef(const std::string& ARef);

  int Col() const { return FCol; }
  int Row() const { return FRow; }
  // Both are -1 after Reset until EventCellMoved records a move.
  int LastWrittenCol() const { return FLastCol; }
  int LastWrittenRow() const { return FLastRow; }
  // EventCellMoved and FireWriteCell each overwrite this on every call.
  bool Moved() const { return FMoved; }
  void SetMoved(bool v) { FMoved = v; }
  void SetFlag2(bool v) { FFlag2 = v; }
  void SetLastWritten(int ACol, int ARow) {
    FLastCol = ACol;
    FLastRow = ARow;
  }
  int AreaFirstRow() const { return FAreaRow1; }
  int AreaLastRow() const { return FAreaRow2; }
  int AreaFirstCol() const { return FAreaCol1; }
  int AreaLastCol() const { return FAreaCol2; }

private:
  int FLastCol = -1;
  int FLastRow = -1;
  bool FMoved = false;
  bool FFlag2 = false;
  // -1 so that the first column step of FireWriteCell reaches column 0 of the default area.
  int FCol = -1;
  int FRow = 0;
  int FAreaRow1, FAreaRow2, FAreaCol1, FAreaCol2;
  TXLSCellType FCellType = xctNone;
  bool FBoolean = false;
  TWbCellError FError{};
  double FNumber = 0;
  std::string FText;
  std::string FFormula;
  bool FIsFormula = false;
  const std::vector<uint8_t>* FTokens = nullptr;
};

using TCellReadWriteEvent = std::function<void(TXLSEventCell* ACell)>;
using TWbNotifyEvent = std::function<void(TObject* ASender)>;

class TWbManager : public TObject {
public:
  // Reads paper size and decimal separator from the user's locale. The class factory and error
  // manager are kept but not owned.
  TWbManager(TXLSClassFactory* AClassFactory, TXLSErrorManager* AErrors);
  ~TWbManager() override;
  TWbManager(const TWbManager&) = delete;
  TWbManager& operator=(const TWbManager&) = delete;

  // Replaces every owned part with a new one, so it must run before reading or writing. Objects
  // handed out before a second call are no longer the manager's.
  void CreateData();
  // Empties the parts but keeps the objects, so pointers to them stay valid.
  void Clear();
  void BeginRead();
  void EndRead();
  void BeforeWrite();
  void SetVersion(TExcelVersion AVersion);

  void BeginProgress(TXLSProgressType AKind, int32_t ATotal);
  void ProgressStep(int32_t APosition);
  void EndProgress();

  void EventCellMoved();
  void FireReadCell();
  // See the implementation for the wrap at the row end: the call that passes the last column fires
  // nothing.
  void FireWriteCell(bool AFlag);

  // Excel paper code for a locale's paper dimensions in millimetres (0 when unknown).
  static uint8_t PaperSizeFromDims(int AWidthMM, int AHeightMM);
  // Array-column and list separators for a locale's decimal separator.
  static char ArrayColSeparatorFor(char ADecimal) { return ADecimal == ',' ? '\\' : ','; }
  // A comma decimal gives ';' for lists and '\' for array columns; any other decimal gives ',' for
  // both.
  static char ListSeparatorFor(char ADecimal) { return ADecimal == ',' ? ';' : ','; }

  TXLSErrorManager* Errors() const { return FErrors; }
  TExcelVersion Version() const { return FVersion; }
  const std::string& Filename() const { return FFilename; }
  void SetFilename(const std::string& v) { FFilename = v; }
  TWbFileData* FileData() const { return FFileData.get(); }
  TWbDataStyleSheet* StyleSheet() const { return FStyleSheet.get(); }
  TWbDataSST* SST() const { return FSST.get(); }
  TWbDataWorkbook* Workbook() const { return FWorkbook.get(); }
  TWbDataWorksheets* Worksheets() const { return FWorksheets.get(); }
  TObject* ExternalLinks() const { return FExternalLinks.get(); }
  TObject* GraphicManager() const { return FGraphicManager.get(); }
  TObject* DefinedNames() const { return FDefinedNames; }
  void SetDefinedNames(TObject* v) { FDefinedNames = v; }
  TObject* ExternalNames() const { return FExternalNames; }
  void SetExternalNames(TObject* v) { FExternalNames = v; }
  bool IsReading() const { return FReading; }
  char ArrayColSeparator() const { return FArrayColSep; }
  char ListSeparator() const { return FListSep; }
  void SetListSeparator(char v) { FListSep = v; }
  TXLSEventCell* EventCell() const { return FEventCell.get(); }
  bool DirectRead() const { return FDirectRead; }
  void SetDirectRead(bool v) { FDirectRead = v; }
  bool DirectWrite() const { return FDirectWrite; }
  void SetDirectWrite(bool v) { FDirectWrite = v; }
  uint8_t DefaultPaperSize() const { return FDefaultPaperSize; }
  void SetDefaultPaperSize(uint8_t v) { FDefaultPaperSize = v; }
  TXLSClassFactory* ClassFactory() const { return FClassFactory; }
  TXLSProgressType ProgressKind() const { return FProgressKind; }
  int32_t ProgressTotal() const { return FProgressTotal; }
  const std::string& DefaultSeriesName() const { return FDefaultSeriesName; }
  void SetDefaultSeriesName(const std::string& v) { FDefaultSeriesName = v; }
  TWbDocProps* DocProps() const { return FDocProps.get(); }
  // Requires CreateData first, since the style sheet is dereferenced without a check.
  TWbPalette& Palette() { return FStyleSheet->Palette(); }

  // The clock of the document times: the current UTC time as days since
  // 1899-12-30; the system clock when unset.
  std::function<double()> Clock;

  // Both receive the single shared event cell, whose fields change between calls.
  TCellReadWriteEvent OnReadCell;
  TCellReadWriteEvent OnWriteCell;
  // Fired with 0 at begin, position divided by total while working, and 1.0 at end.
  TXLSProgressEvent OnProgress;
  TWbNotifyEvent OnAfterRead;

private:
  TXLSErrorManager* FErrors;
  // Stays xvNone until SetVersion; CreateData applies whatever value is here to the new shared
  // strings.
  TExcelVersion FVersion = xvNone;
  std::string FFilename;
  std::unique_ptr<TWbFileData> FFileData;
  std::unique_ptr<TWbDataStyleSheet> FStyleSheet;
  std::unique_ptr<TWbDataSST> FSST;
  std::unique_ptr<TWbDataWorkbook> FWorkbook;
  std::unique_ptr<TWbDataWorksheets> FWorksheets;
  std::unique_ptr<TObject> FExternalLinks;
  std::unique_ptr<TObject> FGraphicManager;
  // Neither pointer is owned. Clear resets only FExternalNames.
  TObject* FDefinedNames = nullptr;
  TObject* FExternalNames = nullptr;
  bool FReading = false;
  char FArrayColSep = ',';
  char FListSep = ',';
  std::unique_ptr<TXLSEventCell> FEventCell;
  bool FDirectRead = false;
  bool FDirectWrite = false;
  // 0 when the locale gave no paper dimensions; otherwise the code from PaperSizeFromDims.
  uint8_t FDefaultPaperSize = 0;
  TXLSClassFactory* FClassFactory;
  TXLSProgressType FProgressKind = xptReadFile;
  int32_t FProgressTotal = 0;
  std::string FDefaultSeriesName;
  // Declared last and released explicitly before FFileData, whose core-properties tree it points
  // into.
  std::unique_ptr<TWbDocProps> FDocProps;
};
