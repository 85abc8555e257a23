#include "excel/forms/UExcelExportController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>

#include "engine/USourceOptions.h"
#include "engine/forms/UWizardDlg.h"
#include "engine/forms/UWizardPageUtil.h"
#include "excel/UExcelExportOptions.h"
#include "excel/UNativeExcelObject.h"
#include "foundation/ULog.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/URadioGroup.h"
#include "platform/rtl/ClassRegistry.h"
#include "platform/rtl/StrUtils.h"

KX_REGISTER_CLASS(UExcelExportUIPackage, TExcelExportUIPackage);
KX_REGISTER_CLASS(UExcelExportController, TExcelExportController);

namespace {
constexpr int kXlsMaxRecords = 65536;
constexpr int kXlsxMaxRecords = 1048576;

// A read that ends within this time lists the sheets at once: the page
// shows no reading state for a small workbook.
constexpr std::chrono::milliseconds kReadShownAfter{150};

// Workbooks of the 2007 formats hold a million rows a sheet; the others 65,536.
bool IsXlsxFamily(const std::string& fileName) {
  const std::string ext = ExtractFileExt(fileName);
  return ext == ".xlsx" || ext == ".xlsb";
}
}  // namespace

struct TSheetNamesRead {
  std::string FileName;
  std::filesystem::file_time_type Stamp;
  std::int64_t Size = -1;
  std::mutex Lock;
  std::condition_variable Ended;
  // Set by the worker under the lock.
  bool Done = false;
  std::vector<std::string> Sheets;
  std::string Error;
  // Where the end is told, on the window's thread; null once nobody waits.
  QObject* Receiver = nullptr;
  std::function<void(const std::shared_ptr<TSheetNamesRead>&)> Deliver;
};

namespace {
// On a worker: the workbook is read whole (its sheets with rows are what
// the page offers), then the end is told to whoever still waits.
void ReadOnWorker(const std::shared_ptr<TSheetNamesRead>& read) {
  std::vector<std::string> sheets;
  std::string error;
  try {
    sheets = TNativeExcelObject::ReadSheetNames(read->FileName);
  } catch (const std::exception& e) {
    error = e.what();
    if (error.empty()) error = "Can not read \"" + read->FileName + "\"";
  }
  std::lock_guard<std::mutex> lock(read->Lock);
  read->Sheets = std::move(sheets);
  read->Error = std::move(error);
  read->Done = true;
  read->Ended.notify_all();
  if (read->Receiver)
    QMetaObject::invokeMethod(
        read->Receiver, [read] { read->Deliver(read); }, Qt::QueuedConnection);
}
}  // namespace

void TExcelExportUIPackage::InitUI(QWidget* owner) {
  chkNewFile = FindControlOrRaise<QCheckBox>(owner, "chkNewFile");
  cbbSheetName = FindControlOrRaise<QComboBox>(owner, "cbbSheetName");
  btnNewSheet = FindControlOrRaise<QPushButton>(owner, "btnNewSheet");
  edtRecordsPerSheet = FindControlOrRaise<QSpinBox>(owner, "edtRecordsPerSheet");
  if (FindComponentByName(owner, "rgSaveType")) rgSaveType = FindControlOrRaise<TRadioGroup>(owner, "rgSaveType");
  if (FindComponentByName(owner, "lblReading")) lblReading = FindControlOrRaise<QLabel>(owner, "lblReading");
  if (FindComponentByName(owner, "pbReading")) pbReading = FindControlOrRaise<QProgressBar>(owner, "pbReading");
  if (FindComponentByName(owner, "lblReadError")) lblReadError = FindControlOrRaise<QLabel>(owner, "lblReadError");
}

// --- view ---

TExcelExportView::TExcelExportView(TExcelExportUIPackage* package)
    : FPackage(package), FReadReceiver(std::make_unique<QObject>()) {
  RegisterControlEvent(package->chkNewFile, "OnClick");
  RegisterControlEvent(package->cbbSheetName, "OnChange");
  if (package->rgSaveType) RegisterControlEvent(package->rgSaveType, "OnClick");
  QObject::connect(package->btnNewSheet, &QPushButton::clicked, package->btnNewSheet, [this] { NewSheetClick(); });
  // Not a registered event: values set while a session loads are checked too.
  QObject::connect(package->edtRecordsPerSheet, &QSpinBox::valueChanged, package->edtRecordsPerSheet,
                   [this] { CheckRecordLimit(); });
  package->chkNewFile->setChecked(true);
}

TExcelExportView::~TExcelExportView() {
  // The page may be gone already: only the worker is let go here.
  if (!FReading) return;
  std::lock_guard<std::mutex> lock(FReading->Lock);
  FReading->Receiver = nullptr;
}

bool TExcelExportView::Validate() {
  if (IsReading()) {
    MessageDlg("The workbook is still being read: its sheets are listed when the read ends.", mtInformation, mbOK);
    return false;
  }
  if (GetSheetName().empty()) {
    MessageDlg("choice or input sheet name", mtWarning, mbOK);
    FPackage->cbbSheetName->setFocus();
    return false;
  }
  // A file that is no workbook can be replaced (it is kept as its backup),
  // not added to.
  if (NamedFileUnreadable() && !GetReplaceExistFile()) {
    MessageDlg(FReadError, mtWarning, mbOK);
    return false;
  }
  return true;
}

bool TExcelExportView::NamedFileUnreadable() const {
  if (FReadError.empty() || FDestFileName != FReadFileName) return false;
  std::error_code error;
  return std::filesystem::last_write_time(FDestFileName, error) == FReadStamp && FileSize(FDestFileName) == FReadSize;
}

void TExcelExportView::NewSheetClick() {
  std::string name;
  if (!InputQuery("New Sheet", "Sheet Name", name) || name.empty()) return;
  FPackage->cbbSheetName->addItem(QStr(name));
  FPackage->cbbSheetName->setCurrentIndex(FPackage->cbbSheetName->count() - 1);
}

void TExcelExportView::CheckRecordLimit() {
  QSpinBox* edit = FPackage->edtRecordsPerSheet;
  if (!IsXlsxFamily(FDestFileName) && edit->value() > kXlsMaxRecords) {
    MessageDlg("xls file sheet max records 65536.", mtWarning, mbOK);
    edit->setValue(kXlsMaxRecords);
  } else if (edit->value() > kXlsxMaxRecords) {
    MessageDlg("xlsx file sheet max records 1048576.", mtWarning, mbOK);
    edit->setValue(kXlsxMaxRecords);
  }
}

void TExcelExportView::SetDestFileName(const std::string& fileName) {
  FDestFileName = fileName;
  FPackage->edtRecordsPerSheet->setValue(IsXlsxFamily(fileName) ? kXlsxMaxRecords : kXlsMaxRecords);
  const bool exists = !Trim(fileName).empty() && FileExists(fileName);
  FPackage->chkNewFile->setEnabled(exists);
  if (!exists) {
    DropRead();
    ShowReadError({});
    // A new workbook has no sheets to offer; the sheet named so far stays.
    SetComboItems(FPackage->cbbSheetName, {}, GetSheetName());
    return;
  }
  ReadSheetNames(fileName);
}

void TExcelExportView::ReadSheetNames(const std::string& fileName) {
  // The page hears of the file name at every keystroke and twice when the
  // source changes: a workbook is read again only when it has changed.
  std::error_code error;
  const auto stamp = std::filesystem::last_write_time(fileName, error);
  const std::int64_t size = FileSize(fileName);
  if (FReading && FReading->FileName == fileName && FReading->Stamp == stamp && FReading->Size == size) return;
  DropRead();
  if (fileName == FReadFileName && stamp == FReadStamp && size == FReadSize) {
    ListReadSheets();
    return;
  }
  ShowReadError({});
  auto read = std::make_shared<TSheetNamesRead>();
  read->FileName = fileName;
  read->Stamp = stamp;
  read->Size = size;
  read->Receiver = FReadReceiver.get();
  read->Deliver = [this](const std::shared_ptr<TSheetNamesRead>& ended) { ShowSheetNames(ended); };
  FReading = read;
  FSheetNamedDuringRead = false;
  // Not the window's thread: a large workbook takes seconds to read.
  QThreadPool::globalInstance()->start([read] { ReadOnWorker(read); });
  bool done = false;
  {
    std::unique_lock<std::mutex> lock(read->Lock);
    done = read->Ended.wait_for(lock, kReadShownAfter, [&] { return read->Done; });
  }
  if (done)
    ShowSheetNames(read);
  else
    ShowReading(true);
}

void TExcelExportView::ShowSheetNames(const std::shared_ptr<TSheetNamesRead>& read) {
  // A read that was dropped (another file named since) changes nothing.
  if (read != FReading) return;
  {
    std::lock_guard<std::mutex> lock(read->Lock);
    read->Receiver = nullptr;
  }
  FReading.reset();
  ShowReading(false);
  FReadFileName = read->FileName;
  FReadStamp = read->Stamp;
  FReadSize = read->Size;
  FReadSheets = read->Sheets;
  FReadError = read->Error;
  if (!FReadError.empty()) TLog::Global()->Info(FReadError);
  // A sheet named while the read lasted is in the combo's text already (the
  // list was empty meanwhile).
  const bool named = FSheetNamedDuringRead;
  FSheetNamedDuringRead = false;
  if (named && FReadError.empty()) {
    SetComboItems(FPackage->cbbSheetName, FReadSheets);
    SetSheetName(FSheetAfterRead);
    ShowReadError({});
    return;
  }
  ListReadSheets();
}

void TExcelExportView::ListReadSheets() {
  ShowReadError(FReadError);
  if (!FReadError.empty()) {
    // Not a workbook (or not readable): nothing to offer, and the sheet the
    // user named stays what it was.
    SetComboItems(FPackage->cbbSheetName, {}, GetSheetName());
    return;
  }
  SetComboItems(FPackage->cbbSheetName, FReadSheets);
  if (GetSheetName().empty()) SetSheetName("Data");
}

void TExcelExportView::ShowReadError(const std::string& error) {
  QLabel* label = FPackage->lblReadError;
  if (!label) return;
  label->setText(QStr(error));
  label->setVisible(!error.empty());
}

void TExcelExportView::DropRead() {
  if (!FReading) return;
  {
    std::lock_guard<std::mutex> lock(FReading->Lock);
    FReading->Receiver = nullptr;
  }
  FReading.reset();
  FSheetNamedDuringRead = false;
  ShowReading(false);
}

void TExcelExportView::ShowReading(bool reading) {
  if (FPackage->lblReading) {
    FPackage->lblReading->setText(
        reading ? QStr("Reading the sheets of \"" + ExtractFileName(FReading->FileName) + "\"...") : QString());
    FPackage->lblReading->setVisible(reading);
  }
  if (FPackage->pbReading) {
    // No maximum: a busy bar.
    FPackage->pbReading->setRange(0, 0);
    FPackage->pbReading->setVisible(reading);
  }
  if (!reading) {
    for (const auto& widget : FHeldDuringRead)
      if (widget) widget->setEnabled(true);
    FHeldDuringRead.clear();
    return;
  }
  // The sheets listed so far are another file's; the name typed stays.
  SetComboItems(FPackage->cbbSheetName, {}, GetSheetName());
  // What the list decides waits for it: Next, the sheet and a new sheet.
  std::vector<QWidget*> held = {FPackage->cbbSheetName, FPackage->btnNewSheet};
  QWidget* page = FPackage->cbbSheetName;
  while (page && !qobject_cast<TWizardDlg*>(page)) page = page->parentWidget();
  if (auto* wizardPage = qobject_cast<TWizardDlg*>(page)) held.push_back(wizardPage->Button("btnNext"));
  for (QWidget* widget : held) {
    if (!widget || !widget->isEnabled()) continue;
    widget->setEnabled(false);
    FHeldDuringRead.emplace_back(widget);
  }
}

void TExcelExportView::SetSheetName(const std::string& name) {
  if (FReading) {
    // The list is not there yet: the name is chosen from it when it comes.
    FSheetAfterRead = name;
    FSheetNamedDuringRead = true;
  }
  QComboBox* combo = FPackage->cbbSheetName;
  if (combo->count() == 0) {
    SetComboText(combo, name);
    return;
  }
  if (!SetComboText(combo, name) || combo->currentIndex() < 0) SetComboText(combo, StdStr(combo->itemText(0)));
}

std::string TExcelExportView::GetSheetName() const { return ComboText(FPackage->cbbSheetName); }

std::vector<std::string> TExcelExportView::GetSheetNames() const { return ComboItems(FPackage->cbbSheetName); }

bool TExcelExportView::GetReplaceExistFile() const { return FPackage->chkNewFile->isChecked(); }
void TExcelExportView::SetReplaceExistFile(bool value) { FPackage->chkNewFile->setChecked(value); }

int TExcelExportView::GetRecordLimit() const { return FPackage->edtRecordsPerSheet->value(); }
void TExcelExportView::SetRecordLimit(int value) { FPackage->edtRecordsPerSheet->setValue(value); }

std::string TExcelExportView::GetSaveType() const {
  return FPackage->rgSaveType ? FPackage->rgSaveType->ItemText() : "Replace";
}

void TExcelExportView::SetSaveType(const std::string& saveType) {
  if (!FPackage->rgSaveType) return;
  const std::vector<std::string> items = FPackage->rgSaveType->Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == saveType) FPackage->rgSaveType->SetItemIndex(static_cast<int>(i));
}

// --- controller ---

void TExcelExportController::SetOptions(TDataConvertModel* options) {
  TFileExportController::SetOptions(options);
  FExcelOptions = CheckedCast<TExcelExportOptions>(options);
}

void TExcelExportController::InitUI() {
  FView = std::make_unique<TExcelExportView>(PartPackageAs<TExcelExportUIPackage>(FUIPackage));
}

void TExcelExportController::LoadOptions() {
  if (!View()) return;
  View()->DisableEvents();
  View()->SetDestFileName(FExcelOptions->FDestFile);
  View()->SetReplaceExistFile(FExcelOptions->FReplaceExistFile);
  View()->SetSheetName(FExcelOptions->FSheetName);
  View()->SetRecordLimit(FExcelOptions->FRecordLimit);
  View()->SetSaveType(FExcelOptions->FSaveType);
  View()->EnableEvents();
}

void TExcelExportController::SaveOptions() {
  if (!View()) return;
  FExcelOptions->FReplaceExistFile = View()->GetReplaceExistFile();
  FExcelOptions->FSheetName = View()->GetSheetName();
  FExcelOptions->FRecordLimit = View()->GetRecordLimit();
  FExcelOptions->FSaveType = View()->GetSaveType();
}

void TExcelExportController::SetDestFileName(const std::string& fileName) {
  if (View()) View()->SetDestFileName(fileName);
}

void TExcelExportController::SourceChanged(TSourceOptions* sourceOptions) {
  if (View()) View()->SetSheetName(sourceOptions->FItemName);
}
