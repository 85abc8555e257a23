#pragma once
// The Excel writer over the workbook component: the workbook of the target
// file, written once at the end of the run; a new one is XLS or XLSX by the
// file name, an existing one keeps the format of its content. A new workbook
// streams its rows as they arrive (into a spool file, XLSX rows deflated, XLS
// rows as cell records; the shared strings in a table that spills to a file
// past its budget); the workbook model then holds the sheets without cells and
// writes the workbook around the streamed rows.
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "excel/UExcelWriter.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TargetLock.h"

class TXLSSpreadsheet;
class TXLSWorksheet;
class TXLSXRowStream;
class TWbDefinedName;
struct TWbSheetPr;

class TDirectExcelWriter : public TExcelWriter {
public:
  TDirectExcelWriter();
  ~TDirectExcelWriter() override;

  // The target name is set and the target can be created; another writer or
  // program that holds the target is refused ("I/O error 32"). From here the
  // target is held (its name too, also while no file has it) until the new
  // workbook has taken its place or the run lets it go. An existing
  // workbook that the run goes on from is read: one that cannot be read, and
  // a sheet that cannot take the rows (a chart or dialog sheet, no room for
  // another sheet of an XLS workbook, also for the rollover of a full sheet
  // that an append starts with), are refused. BeforeWork goes on with the
  // workbook read here unless the file changed since.
  void CheckTarget() override;
  // Drops the workbook that CheckTarget read, and lets the target go, when
  // the run ends before BeforeWork took them.
  void ReleaseCheckedTarget() override;
  // The read of the existing workbook that CheckTarget runs raises at its next
  // row or shared string (XLSX; an XLS workbook is read to its end).
  void CancelCheck() override { FCheckCancelled = true; }
  // The workbook between BeforeWork and AfterWork; null otherwise.
  TXLSSpreadsheet* Workbook() const { return FWorkbook.get(); }
  // Drops the workbook unwritten; the target stays as it was.
  bool AbandonWork() override;
  // Whether a new XLSX workbook streams its rows (the default) or keeps every
  // cell in the model until the save.
  void SetStreamNewWorkbooks(bool AValue) { FStreamNewWorkbooks = AValue; }
  // Deflate threads of the streamed rows; negative takes the default.
  void SetDeflateThreads(int ACount) { FDeflateThreads = ACount; }
  // Bytes of the streamed shared strings kept in memory before they spill to
  // a file (TXLSXStringTable::DefaultMemoryBudget unless set).
  void SetStringMemoryBudget(std::size_t ABytes) { FStringBudget = ABytes; }
  // The streamed rows between BeforeWork and AfterWork; null on the model path.
  TXLSXRowStream* RowStream() const { return FRows.get(); }
  // One line per sheet that the written workbook no longer has (the rollover
  // sheets a replace removed), naming the backup that still holds it.
  std::vector<std::string> TakeNotices() override;

protected:
  void AppendToSheet() override;
  void DeleteSheet() override;
  void AddSheet() override;
  void DeleteAllSheets() override;
  // Removes the worksheets "<base>_<n+1>", "<base>_<n+2>" ... after the last
  // sheet "<base>_<n>" the run filled, as long as they follow one another: the
  // first number that names no sheet, or names a chart or dialog sheet, ends
  // them (such a sheet and any after it stay). Names that belonged to a removed
  // sheet go with it; the link table of an XLS workbook refers to it no more.
  // A view that showed a removed sheet shows the last sheet the run filled.
  void DeleteLaterRolloverSheets() override;
  void SelectSheet() override;
  void WriteCell(const TExcelCellValue& cell) override;
  void RemoveCell(int col) override;
  void EndRow() override;
  bool HoldTarget() override;
  int TargetFolderHandle() const override;
  void OpenWorkbook() override;
  void SaveWorkbook() override;
  bool WorkbookIsXlsx() const override;

  // The sheets of an existing XLSX target whose cells a run reads: the one it
  // appends to and the sheets that one rolls over to ("<name>_2" ...), none
  // when it replaces one. Every other sheet goes into the new file as it was,
  // without being inflated (TXLSSpreadsheet::SetSheetFilter); whatever reads
  // the target before the run reads it the same way.
  std::function<bool(const std::string&)> SheetsToRead() const;
  void RefreshSheetNames();
  // Raises when the sheet of that name is a chart or dialog sheet, which holds
  // no rows.
  void CheckSheetTakesRows(const std::string& name) const;
  void CheckSheetTakesRows(const TXLSSpreadsheet& workbook, const std::string& name) const;
  // Raises when the workbook cannot take one more sheet (XLS).
  void CheckRoomForSheet(const TXLSSpreadsheet& workbook) const;
  // The sheets the first row of the run goes to, as far as they are known
  // before the source is read: see CheckTarget.
  void CheckSheetsTakeRows(TXLSSpreadsheet& workbook) const;
  // The row below every row the sheet holds.
  static int NextFreeRow(TXLSWorksheet& sheet);
  // A workbook object for the target, in the format its name gives.
  std::unique_ptr<TXLSSpreadsheet> NewWorkbook() const;
  // The target's workbook as it is read from the file; the read raises once
  // the flag is set (see CancelCheck).
  // Only that very file is read (`file`; st_ino 0 for whichever regular
  // file the name holds), never through a link (ETargetReplaced).
  std::unique_ptr<TXLSSpreadsheet> ReadWorkbook(const std::atomic<bool>* cancel, const struct stat& file) const;
  // The workbook CheckTarget read, when the file is still as it was then;
  // null otherwise.
  std::unique_ptr<TXLSSpreadsheet> TakeCheckedWorkbook();
  // Raises when a sheet the run wrote rows to is gone from the workbook or no
  // longer takes rows, so that no row given is lost without an error.
  void CheckRowsPlaced() const;
  void WriteHeaderRow();
  // Position of the name in the sheet-name list, letter case ignored; -1 when absent.
  int IndexOfSheetName(const std::string& name) const;

  std::unique_ptr<TXLSSpreadsheet> FWorkbook;
  // The workbook CheckTarget read, and the file's state when it did.
  std::unique_ptr<TXLSSpreadsheet> FCheckedWorkbook;
  std::atomic<bool> FCheckCancelled{false};
  struct stat FCheckedState {};
  std::string FCheckedSheets;  // the sheet name the check read the workbook for
  // The file the open workbook was read from, as it was then (zero for a new one).
  struct stat FReadState {};
  TStringList FSheetNames;
  int FCurSheetIndex = -1;
  // Where DeleteSheet took the sheet of the current name from; -1 when none.
  int FDeletedSheetIndex = -1;
  // What of the workbook's view belonged to that sheet: per book view whether
  // it was the active and the first visible tab, and whether its tab was
  // selected. The sheet that replaces it takes them over.
  std::vector<std::pair<bool, bool>> FDeletedSheetViews;
  bool FDeletedTabSelected = false;
  // The deleted sheet's visibility (visible, hidden, very hidden), which the
  // sheet that replaces it keeps.
  uint8_t FDeletedSheetState = 0;
  // The deleted sheet's position in the file it was read from (-1 when none)
  // and the names that belonged to it: the sheet that replaces it takes them
  // over, so that formulas and names that referred to it refer to the new one.
  int FDeletedSheetFilePos = -1;
  std::string FDeletedSheetCodeName;  // the replaced XLS sheet's CODENAME body
  std::vector<TWbDefinedName*> FDeletedSheetNames;
  // The deleted sheet's own properties (code name, tab colour ...) of an XLSX
  // workbook, which the sheet that replaces it keeps.
  std::unique_ptr<TWbSheetPr> FDeletedSheetPr;
  // The deleted sheet's id, which the sheet of its name that replaces it keeps,
  // so that custom views name it still.
  int32_t FDeletedSheetId = 0;
  TXLSWorksheet* FCurSheet = nullptr;
  std::unique_ptr<TXLSXRowStream> FRows;
  bool FStreamNewWorkbooks = true;
  int FDeflateThreads = -1;
  std::size_t FStringBudget = std::size_t(32) << 20;
  // The target, held from its check (or the opening of the workbook) until
  // the workbook is written or dropped.
  TTargetLock FLock;
  // The sheets the run writes rows to.
  std::vector<std::string> FRowSheets;
  // The sheets of the workbook read that the run removed, and the lines that
  // say so once the workbook is written.
  std::vector<std::string> FRemovedSheets;
  std::vector<std::string> FNotices;
};
