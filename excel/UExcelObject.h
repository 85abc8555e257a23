#pragma once
// The small reader behind the Excel page: the sheets of an existing workbook
// with their row counts and header texts, sheets without rows left out. It
// also offers cells by 1-based row and column, which the program does not use.
#include <map>
#include <memory>
#include <string>

#include "excel/XLSSheetData.h"
#include "platform/rtl/Classes.h"

class TExcelObject : public TObject {
public:
  TExcelObject();
  ~TExcelObject() override;
  TExcelObject(const TExcelObject&) = delete;
  TExcelObject& operator=(const TExcelObject&) = delete;

  // Reads the workbook and lists its sheets that hold at least one row.
  void Open(const std::string& AFileName);

  virtual void LoadWorkbook() = 0;
  virtual bool IsSheetEmpty(int AIndex) = 0;
  virtual void LoadSheetNames() = 0;
  virtual void AfterLoadSheetNames() {}
  virtual int GetRowCount(int AIndex) = 0;
  // The texts of the sheet's first row; the caller owns the list.
  virtual TStringList* GetColumnNames(int AIndex) = 0;
  virtual void SetActiveSheet(int AIndex) = 0;
  virtual void BeforeReadCells() = 0;
  virtual void AfterReadCells() = 0;
  virtual TXLSVariant GetCellValue(int ARow, int ACol) = 0;
  virtual std::string GetCellText(int ARow, int ACol) = 0;
  virtual std::string GetCellDisplayText(int ARow, int ACol) = 0;

  const std::string& FileName() const { return FFileName; }
  TStringList& SheetNames() { return FSheetNames; }
  int TotalRows() const { return FTotalRows; }
  // 0 for a name that is not listed.
  int RowCount(const std::string& ASheetName) const;
  // Null for a name that is not listed.
  const TStringList* HeaderColumns(const std::string& ASheetName) const;

protected:
  std::string FFileName;
  int FActiveSheet = 0;
  TStringList FSheetNames;
  int FTotalRows = 0;
  std::map<std::string, int> FRowCounts;
  std::map<std::string, std::unique_ptr<TStringList>> FHeaderColumns;

private:
  void Analyse();
};
