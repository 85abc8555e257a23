#pragma once
// The programming interface over the in-memory workbook: the workbook with
// its list of worksheet objects (one per model sheet), and the worksheet that
// reads and writes cells by column and row. Rows and columns are 0-based.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "excel/XLSColumn.h"
#include "excel/XLSFormattedObj.h"
#include "excel/XLSRow.h"
#include "platform/rtl/Classes.h"
#include "spreadsheet/WbManager.h"

class TXLSWorkbook;
class TBIFF5;

// A cell value as GetAsVariant answers it: the integer 0 for no cell.
using TXLSVariant = std::variant<int, bool, double, std::string>;

class TXLSWorksheet : public TIndexObject {
public:
  TXLSWorksheet(TXLSWorkbook* AWorkbook, TWbDataWorksheet* ASheet, int AValue);
  ~TXLSWorksheet() override;

  // The model sheet, the selected areas, the columns or rows object.
  TObject* RequestObject(const std::type_info& AClass) override;

  std::string GetName() const { return FSheet->Name; }
  // Cut to 31 characters; a name another sheet has (letter case ignored)
  // gives warning 3003 and leaves the name unchanged.
  void SetName(const std::string& AName);

  // Last row and column of the dimension as stored (not recomputed).
  int GetLastRow() const { return FCells->LastRow; }
  int GetLastCol() const { return FCells->LastCol; }
  // Recomputes the dimension from the cells; blank cells are ignored.
  void CalcDimensions();
  // The last row that holds a cell other than a blank (below 0 when none
  // does); the stored dimension stays as it is.
  int LastValueRow();
  // True when no row holds a cell (a blank one with a format counts as one).
  bool IsEmpty();

  // A sheet read with its part kept is then written with its sheetData from
  // the cells (TWbDataWorksheet::NoteCellsChanged).
  void SetAsString(int ACol, int ARow, const std::string& AValue);
  void SetAsFloat(int ACol, int ARow, double AValue);
  std::string GetAsString(int ACol, int ARow) const;
  TXLSVariant GetAsVariant(int ACol, int ARow) const;
  // The value as its number format shows it (the program's fixed date and
  // number settings): dates of formats 14, 20 and 22 in their default forms,
  // other formats with a code through the mask renderer.
  std::string GetAsFmtString(int ACol, int ARow) const;
  // Raises "Cell is missing/is of wrong type" unless the cell holds a formula.
  std::string GetAsFormula(int ACol, int ARow) const;

  TXLSWorkbook* Workbook() const { return FWorkbook; }
  TWbDataWorksheet* Sheet() const { return FSheet; }
  TXLSCellMMU* Cells() const { return FCells; }
  TXLSRows* Rows() const { return FRows.get(); }
  TXLSColumns* Columns() const { return FColumns.get(); }
  TXLSCell* Cell() const { return FCell.get(); }
  TCellAreas* SelectedAreas() const { return FSelectedAreas.get(); }
  int Value() const { return FValue; }

private:
  // The XF a new cell takes: the column's, else the row's, else 0.
  uint16_t StyleFor(int ACol, int ARow) const;

  int FValue;
  TXLSWorkbook* FWorkbook;
  TWbDataWorksheet* FSheet;
  TXLSCellMMU* FCells;
  std::unique_ptr<TXLSCell> FCell;
  std::unique_ptr<TXLSRows> FRows;
  std::unique_ptr<TXLSColumns> FColumns;
  std::unique_ptr<TCellAreas> FSelectedAreas;
};

class TXLSWorksheets : public TIndexObjectList {
public:
  TXLSWorksheet* GetItems(int AIndex) const { return static_cast<TXLSWorksheet*>(TIndexObjectList::GetItems(AIndex)); }
};

class TXLSWorkbook : public TComponent {
public:
  explicit TXLSWorkbook(TComponent* AOwner = nullptr);
  ~TXLSWorkbook() override;

  // Copies a picture of the XLS side into a sheet's drawing; false here.
  virtual bool CopyBiffPicture(int ASheetIndex, TObject* ADrawing);

  int GetCount() const { return FSheets->Count(); }
  // Raises the list-index error for an index out of range.
  TXLSWorksheet* GetItems(int AIndex) const { return FSheets->GetItems(AIndex); }
  // The first sheet whose name equals the text, letter case ignored; null when none.
  TXLSWorksheet* FindSheet(const std::string& AName) const;
  // Appends a sheet with a unique default name.
  TXLSWorksheet* AddSheet();
  // Inserts count new sheets at the index; nothing for a negative index or a count below 1.
  void InsertSheets(int AIndex, int ACount);
  // Deletes count sheets from the index; nothing for an index out of range or a count below 1.
  void DeleteSheets(int AIndex, int ACount);
  // "Sheet" + n, the first name free; raises "Can not create unique worksheet name".
  std::string GetUniqueSheetName() const;

  TWbManager* Manager() const { return FManager; }
  uint8_t DefaultPaperSize() const { return FDefaultPaperSize; }
  bool FormulasAsText() const { return FFormulasAsText; }
  void SetFormulasAsText(bool v) { FFormulasAsText = v; }
  // The XLS side of the workbook; null for an XLSX workbook.
  TBIFF5* BIFF() const { return FBIFF.get(); }

protected:
  // Set-up once the model root has created its parts.
  void SetupWorkbook(TWbManager* AManager);
  // Empties the sheet list and drops the XLS side.
  void ClearWorkbook();
  // One worksheet object per model sheet, in model order.
  void AfterRead();
  // Recomputes every sheet's dimension before a write.
  void PrepareForSaving();
  void RecalcDimensions();
  void PrepareFormulas();

  std::unique_ptr<TXLSWorksheets> FSheets;
  int FValue = 0;
  TWbManager* FManager = nullptr;
  std::string FSheetPrefix = "Sheet";
  std::unique_ptr<TBIFF5> FBIFF;
  uint8_t FDefaultPaperSize = 9;
  bool FFormulasAsText = false;
  bool FFormulasPrepared = false;
};
