#pragma once
// The workbook reader over the workbook component: XLS and XLSX files alike.
#include <memory>
#include <string>
#include <vector>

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

  // The sheets with rows of the workbook in the file, read whole: the read
  // workbook is freed, and the memory it took given back to the system,
  // before this returns (also when the read fails). Raises as Open does.
  static std::vector<std::string> ReadSheetNames(const std::string& AFileName);

private:
  std::unique_ptr<TXLSSpreadsheet> FWorkbook;
};
