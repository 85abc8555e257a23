#pragma once
// The workbook reader over the workbook component: XLS and XLSX files alike.
#include <memory>

#include "excel/UExcelObject.h"

class TXLSSpreadsheet;

class TNativeExcelObject : public TExcelObject {
public:
  TNativeExcelObject();
  ~TNativeExcelObject() override;

  // Raises "Can not read file "<name>" as Excel file: <message>".
  void LoadWorkbook() override;
  bool IsSheetEmpty(int AIndex) override;
  void LoadSheetNames() override;
  int GetRowCount(int AIndex) override;
  TStringList* GetColumnNames(int AIndex) override;
  void SetActiveSheet(int AIndex) override { FActiveSheet = AIndex; }
  void BeforeReadCells() override {}
  void AfterReadCells() override {}
  TXLSVariant GetCellValue(int ARow, int ACol) override;
  std::string GetCellText(int ARow, int ACol) override;
  std::string GetCellDisplayText(int ARow, int ACol) override;

  TXLSSpreadsheet* Workbook() const { return FWorkbook.get(); }

private:
  std::unique_ptr<TXLSSpreadsheet> FWorkbook;
};
