#pragma once
// The settings of the one-workbook page, over a TExcelExportOptions:
//   TExcelExportUIPackage   chkNewFile, cbbSheetName, btnNewSheet,
//                           edtRecordsPerSheet, and rgSaveType when the page
//                           has one
//   TExcelExportView        offers the sheets of an existing target workbook,
//                           adds a typed sheet ("New Sheet"), keeps the
//                           records per sheet within what the file type holds
//   TExcelExportController  the four settings to and from the page; the sheet
//                           is named after the source item
#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UFileExportController.h"
#include "engine/forms/UPartUIPackage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QObject;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TExcelExportOptions;
class TRadioGroup;

class TExcelExportUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  QCheckBox* chkNewFile = nullptr;
  QComboBox* cbbSheetName = nullptr;
  QPushButton* btnNewSheet = nullptr;
  // Null on a page without a save type.
  TRadioGroup* rgSaveType = nullptr;
  QSpinBox* edtRecordsPerSheet = nullptr;
  // The notice and busy bar shown while a workbook is read; null on a page
  // without them.
  QLabel* lblReading = nullptr;
  QProgressBar* pbReading = nullptr;
  // Why an existing file named on the page can not be read as a workbook;
  // null on a page without it.
  QLabel* lblReadError = nullptr;
};

// One reading of a workbook's sheets on a worker; shared by the view and the
// worker, so that a view gone (the wizard closed) or moved on (another file
// named) leaves the worker nothing to touch.
struct TSheetNamesRead;

class TExcelExportView : public TDataConvertView {
public:
  explicit TExcelExportView(TExcelExportUIPackage* package);
  ~TExcelExportView() override;
  // "choice or input sheet name" when no sheet is named; the reader's
  // message when the named file, as it is, can not be read as a workbook and
  // is to be changed rather than replaced (which the run would refuse).
  bool Validate() override;
  // The records per sheet become the file type's maximum; "Replace Existing
  // File" is enabled when the file exists; the sheet list becomes the sheets
  // with rows of an existing workbook ("Data", else the first, chosen when
  // none is). A file that cannot be read as a workbook lists no sheet, keeps
  // the sheet name, and the page shows the reader's message ("Can not read
  // file ... as Excel file: ..."). For a file that does not exist the list is
  // emptied and the sheet name kept.
  //
  // The workbook is read on a worker: a small one is listed before this
  // returns; while a large one is read the window goes on painting, the page
  // says that it reads the workbook, Next and the sheet controls are off,
  // and the list comes when the read ends. Another file named meanwhile, or
  // the page closed, leaves that read's result unused.
  void SetDestFileName(const std::string& fileName);
  // True while a workbook named on the page is being read.
  bool IsReading() const { return FReading != nullptr; }
  // The listed sheet of that name, else the first listed one; the name
  // itself when nothing is listed.
  void SetSheetName(const std::string& name);
  std::string GetSheetName() const;
  bool GetReplaceExistFile() const;
  void SetReplaceExistFile(bool value);
  int GetRecordLimit() const;
  void SetRecordLimit(int value);
  // The chosen save type; "Replace" on a page without the choice.
  std::string GetSaveType() const;
  // Chooses the save type of that text when the page offers it.
  void SetSaveType(const std::string& saveType);
  std::vector<std::string> GetSheetNames() const;

private:
  void NewSheetClick();
  // Over 65,536 records for a file other than .xlsx/.xlsb, or over
  // 1,048,576 for any: says so and sets the maximum.
  void CheckRecordLimit();

  // Starts reading the sheets with rows of the workbook, unless the same
  // file as it was is listed already or being read; waits a moment for it.
  void ReadSheetNames(const std::string& fileName);
  // The list of the read that ended: the sheets (none when the file could
  // not be read), the sheet named meanwhile or else "Data" chosen.
  void ShowSheetNames(const std::shared_ptr<TSheetNamesRead>& read);
  // The sheets of the workbook read last into the list, or, when it could
  // not be read, no list, the sheet name kept and the reader's message shown.
  void ListReadSheets();
  // The reader's message on the page; none hides it.
  void ShowReadError(const std::string& error);
  // True when the file named is the one read last, unchanged, and the read failed.
  bool NamedFileUnreadable() const;
  // The page's reading state: notice, busy bar, Next and the sheet controls.
  void ShowReading(bool reading);
  // A read under way is no longer waited for.
  void DropRead();

  TExcelExportUIPackage* FPackage;
  std::string FDestFileName;
  // The workbook read last, as it was then, and its sheets.
  std::string FReadFileName;
  std::filesystem::file_time_type FReadStamp;
  std::int64_t FReadSize = -1;
  std::vector<std::string> FReadSheets;
  // Why that workbook could not be read (empty when it was).
  std::string FReadError;
  // The read under way, and the sheet named while it lasts (SetSheetName).
  std::shared_ptr<TSheetNamesRead> FReading;
  std::string FSheetAfterRead;
  bool FSheetNamedDuringRead = false;
  // The receiver of the worker's "done": with the view it goes, and a done
  // still on its way with it.
  std::unique_ptr<QObject> FReadReceiver;
  // What the reading state turned off, to be turned on again.
  std::vector<QPointer<QWidget>> FHeldDuringRead;
};

class TExcelExportController : public TFileExportController {
public:
  void SetOptions(TDataConvertModel* options) override;
  void InitUI() override;
  void LoadOptions() override;
  void SaveOptions() override;
  void SetDestFileName(const std::string& fileName) override;
  // The sheet is named after the source item.
  void SourceChanged(TSourceOptions* sourceOptions) override;
  TExcelExportView* View() const { return static_cast<TExcelExportView*>(FView.get()); }

  TExcelExportOptions* FExcelOptions = nullptr;
};
