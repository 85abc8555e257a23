#pragma once
#include <sys/stat.h>
// The Excel row sink: the policy of writing an export's rows into a workbook.
// A header row of column names tops each sheet, each record becomes one row
// (numbers as numeric cells, everything else as text), and a new sheet is
// started when the records-per-sheet limit is reached. The workbook
// operations themselves are left to a subclass.
#include <string>
#include <vector>

#include "engine/UFileWriter.h"

// True when the extension (from the last dot, letter case ignored) is
// ".xlsx", ".xlsb" or ".xlsm".
bool IsXlsxFileName(const std::string& fileName);

// Raises for a target whose name asks for a workbook kind that is not
// written: an Excel binary workbook (".xlsb").
void CheckExcelTargetKind(const std::string& fileName);

// Rows a sheet holds, header included: 1,048,576 for XLSX, 65,536 for XLS.
int MaxSheetRows(const std::string& fileName);
// The same by the format: XLSX (true) or XLS.
constexpr int MaxSheetRowsOf(bool xlsx) { return xlsx ? 1048576 : 65536; }
// Records a sheet takes at most under the records-per-sheet setting (0: as
// many as the format holds): the header row and at least one record.
constexpr int SheetRecordLimit(int setting, bool xlsx) {
  return setting <= 0 || setting > MaxSheetRowsOf(xlsx) ? MaxSheetRowsOf(xlsx) : (setting < 2 ? 2 : setting);
}
// Columns a sheet holds: 16,384 for XLSX, 256 for XLS.
constexpr int MaxSheetColsOf(bool xlsx) { return xlsx ? 16384 : 256; }
// Sheets an XLS workbook holds: the sheet-tab record lists every sheet in one
// record of at most 8,224 bytes.
constexpr int MaxXlsSheets = 4112;
// The longest text a cell holds, in UTF-16 code units.
constexpr int MaxCellTextLength = 32767;
// The longest name a sheet has, in UTF-16 code units.
constexpr int MaxSheetNameLength = 31;

// One value of a record as it becomes a cell: a number, or a text.
struct TExcelCellValue {
  int Col = 0;
  bool IsNumber = false;
  double Number = 0;
  std::string Text;
};

class TExcelWriter : public TFileWriter {
public:
  TExcelWriter();
  ~TExcelWriter() override;

  // The checks of TFileWriter; then what the target holds now decides whether
  // the run writes a new workbook (none there, or "ReplaceExistFile") or goes
  // on from the existing one. A file that takes the name later (another
  // program's: the writer holds the target against other runs) changes
  // nothing of that: it is kept as the backup when the new workbook takes its
  // place. A file an earlier item of the same run wrote is the
  // run's own: the run goes on from it whatever "ReplaceExistFile" says, and
  // keeps no backup of it.
  void CheckTarget() override;
  // The target when the check would go on from the existing workbook (as
  // CheckTarget decides now); empty for a new workbook.
  std::string TargetToRead() const override;
  // Opens the workbook (taking the target from other writers) and selects the
  // first sheet: the new or existing one that CheckTarget decided on (without
  // a check, what the target holds now decides). The format and its limits
  // are the content's when the target exists, the name's otherwise.
  void BeforeWork() override;
  // Takes the source's columns; when they are more than a sheet of the
  // target's format holds (the name's format for a new workbook, the content's
  // for an existing one, as far as its first bytes tell), refuses them before
  // the source is read.
  void InitBySourceTableStruct(TTableStruct* tableStruct) override;
  // Writes the workbook; raises when a row given could not be placed, or when
  // an earlier failure of the sheets left the run unable to go on.
  void AfterWork() override;
  void BeginRecord() override;
  // Checks and keeps the value; the record's cells reach the sheet only in
  // Write, so a record that fails part way leaves no cells behind.
  void SetValue(int index, const std::string& text) override;
  // A null leaves its cell out.
  void SetNullValue(int index) override;
  // Puts the record's cells into the sheet (starting the next sheet first
  // when the current one is full).
  void Write() override;
  // Per column, the values whose bytes that are no UTF-8 (which no cell
  // holds) were written as "?", and the names that had such bytes; the
  // counts then start again.
  std::vector<std::string> TakeTextLosses() override;

  // Characters a sheet name cannot hold become "_"; the base is cut to the
  // 31 characters a sheet name has at most. Letter case and blanks stay as
  // given.
  void SetSheetName(const std::string& name);
  void SetRecordLimit(int count) { FRecordLimit = count; }
  void SetSaveType(const std::string& text) { FSaveType = text; }
  // A target that exists when CheckTarget looks (or BeforeWork, without a
  // check) is kept as "<target>.bak" once the new workbook is complete, and
  // stays in place until then (a failed or stopped run leaves it as it was).
  // With replaceExistingFile the new workbook starts empty; otherwise it
  // starts from the existing one. The one look decides both, so a file that
  // appears before it is kept like any other target.
  void BackupTargetFile(bool replaceExistingFile);

  const std::string& GetSheetName() const { return FCurSheetName; }
  int GetRecordLimit() const { return FRecordLimit; }
  const std::string& GetSaveType() const { return FSaveType; }

  // A sheet name as the workbook formats take it: characters Excel forbids
  // (: \ / ? * [ ] and control characters) and an apostrophe at either end
  // become "_"; an empty name becomes "Data".
  static std::string CleanSheetName(const std::string& name);
  // The name of rollover sheet n: the base, cut so that "_" + n still fits
  // into 31 characters, + "_" + n.
  static std::string RolloverSheetName(const std::string& base, int counter);
  // The number of the sheet that follows sheet n of the base (1: the sheet
  // the base itself names). A number whose name is the base's own (a base of
  // 31 characters ending in "_" and that number) is passed over, so that no
  // sheet of a run takes the name of another; raises when no number is left.
  static int NextRolloverCounter(const std::string& base, int counter);

protected:
  virtual void AppendToSheet() = 0;
  virtual void DeleteSheet() = 0;
  virtual void AddSheet() = 0;
  virtual void DeleteAllSheets() {}
  // A replace's end: the rollover sheets "<base>_<n>" that follow the last
  // sheet the run filled, which an earlier run left, are removed (see
  // TDirectExcelWriter).
  virtual void DeleteLaterRolloverSheets() {}
  virtual void SelectSheet() = 0;
  virtual void WriteCell(const TExcelCellValue& cell) = 0;
  // Removes a cell of the current row (undoes a record that failed while
  // its cells were being stored).
  virtual void RemoveCell(int col) = 0;
  virtual void EndRow() = 0;
  // Holds the target against other writers from BeforeWork on, where the
  // check did not (its folder was not there yet, or there was no check):
  // true when it does so now, and what the target holds is looked at again.
  virtual bool HoldTarget() { return false; }
  // The folder the target is held in, opened when the writer took it
  // (AT_FDCWD while none is held); TargetName names the target in it. What
  // the writer looks at, reads and writes is named so.
  virtual int TargetFolderHandle() const;
  std::string TargetName() const;
  // Whether the target is a regular file, named so (a link at its name is no
  // file the writer reads).
  bool TargetIsFile() const;
  virtual void OpenWorkbook() = 0;
  virtual void SaveWorkbook() = 0;
  // The format of the open workbook: XLSX (true) or XLS, by its content when
  // it was read from the target.
  virtual bool WorkbookIsXlsx() const = 0;

  // "Field count is more then Xls file max column count 256, ..." for XLS.
  void CheckColumnCount(bool xlsx);
  // Raises the failure that stopped the sheets of this run, if any.
  void CheckNotFailed() const;
  // A name's text for a cell: bytes that are no UTF-8 as "?", counted.
  std::string NameCellText(const std::string& name);
  // The rollover of a full sheet: the next "<base>_<n>" sheet with its
  // header, placed right after the sheet it continues.
  void StartNextSheet();
  // The log's line for a sheet name that had to change to be one (see
  // SetSheetName), saying to what; empty when the name was taken as given.
  std::string SheetNameChangeText() const;

  std::string FBaseSheetName;
  // The name SetSheetName was given.
  std::string FAskedSheetName;
  int FSheetCounter = 1;
  std::string FCurSheetName;
  // While a rollover adds its sheet: the full sheet that it continues.
  std::string FContinuedSheetName;
  int FRecordLimit = 0;
  std::string FSaveType;
  bool FNewFile = true;
  // FNewFile was decided by CheckTarget for the next BeforeWork.
  bool FNewFileDecided = false;
  // What CheckTarget found at the target's name (lstat; zero for nothing):
  // every later open of the name must find that very file.
  struct stat FCheckedFile {};
  // BackupTargetFile was called; FBackupTarget: the look at the target found
  // one to keep.
  bool FBackupAsked = false;
  bool FBackupTarget = false;
  bool FReplaceExistingFile = false;
  bool FRolloverPending = false;
  bool FFieldTypesKnown = false;
  int FRowCounter = 0;
  // XLSX or XLS, as the workbook opened in BeforeWork is.
  bool FXlsx = true;
  // A sheet operation that failed in the middle of the run (a rollover that
  // could not start its sheet): no further row is taken, and the workbook is
  // not written.
  std::string FFailure;

private:
  // What the target holds now decides: none there, or "ReplaceExistFile"
  // with a file that is not the run's own, gives a new workbook.
  bool TargetGivesNewFile(bool* keep = nullptr) const;
  // The value as a number (columns whose type is a number type) or a text.
  void PrepareCell(int index, const std::string& text, TExcelCellValue& cell);
  void DiscardRecord() { FPendingCount = 0; }
  void DiscardIfNewRecord(int index);

  std::vector<TExcelCellValue> FPending;
  int FPendingCount = 0;
  // Per column, the values that held bytes that are no UTF-8; such bytes of names.
  std::vector<int64_t> FInvalidValues;
  int64_t FInvalidOtherChars = 0;
};
