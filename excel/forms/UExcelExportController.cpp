#include "excel/forms/UExcelExportController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>

#include "engine/USourceOptions.h"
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

// Workbooks of the 2007 formats hold a million rows a sheet; the others 65,536.
bool IsXlsxFamily(const std::string& fileName) {
  const std::string ext = ExtractFileExt(fileName);
  return ext == ".xlsx" || ext == ".xlsb";
}
}  // namespace

void TExcelExportUIPackage::InitUI(QWidget* owner) {
  chkNewFile = FindControlOrRaise<QCheckBox>(owner, "chkNewFile");
  cbbSheetName = FindControlOrRaise<QComboBox>(owner, "cbbSheetName");
  btnNewSheet = FindControlOrRaise<QPushButton>(owner, "btnNewSheet");
  edtRecordsPerSheet = FindControlOrRaise<QSpinBox>(owner, "edtRecordsPerSheet");
  if (FindComponentByName(owner, "rgSaveType")) rgSaveType = FindControlOrRaise<TRadioGroup>(owner, "rgSaveType");
}

// --- view ---

TExcelExportView::TExcelExportView(TExcelExportUIPackage* package)
    : FPackage(package), FExcelObject(std::make_unique<TNativeExcelObject>()) {
  RegisterControlEvent(package->chkNewFile, "OnClick");
  RegisterControlEvent(package->cbbSheetName, "OnChange");
  if (package->rgSaveType) RegisterControlEvent(package->rgSaveType, "OnClick");
  QObject::connect(package->btnNewSheet, &QPushButton::clicked, package->btnNewSheet, [this] { NewSheetClick(); });
  // Not a registered event: values set while a session loads are checked too.
  QObject::connect(package->edtRecordsPerSheet, &QSpinBox::valueChanged, package->edtRecordsPerSheet,
                   [this] { CheckRecordLimit(); });
  package->chkNewFile->setChecked(true);
}

TExcelExportView::~TExcelExportView() = default;

bool TExcelExportView::Validate() {
  if (GetSheetName().empty()) {
    MessageDlg("choice or input sheet name", mtWarning, mbOK);
    FPackage->cbbSheetName->setFocus();
    return false;
  }
  return true;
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
    // A new workbook has no sheets to offer; the sheet named so far stays.
    SetComboItems(FPackage->cbbSheetName, {}, GetSheetName());
    return;
  }
  SetComboItems(FPackage->cbbSheetName, ReadSheetNames(fileName));
  if (GetSheetName().empty()) SetSheetName("Data");
}

std::vector<std::string> TExcelExportView::ReadSheetNames(const std::string& fileName) {
  // The page hears of the file name at every keystroke and twice when the
  // source changes: a workbook is read again only when it has changed.
  std::error_code error;
  const auto stamp = std::filesystem::last_write_time(fileName, error);
  const std::int64_t size = FileSize(fileName);
  if (fileName == FReadFileName && stamp == FReadStamp && size == FReadSize) return FReadSheets;
  FReadFileName = fileName;
  FReadStamp = stamp;
  FReadSize = size;
  FReadSheets.clear();
  try {
    FExcelObject = std::make_unique<TNativeExcelObject>();
    FExcelObject->Open(fileName);
    for (int i = 0; i < FExcelObject->SheetNames().Count(); ++i) FReadSheets.push_back(FExcelObject->SheetNames()[i]);
  } catch (const std::exception& e) {
    // Not a workbook (or not readable): nothing to offer, and the run will
    // say what is wrong with the file if it is kept.
    TLog::Global()->Debug(e.what());
  }
  return FReadSheets;
}

void TExcelExportView::SetSheetName(const std::string& name) {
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
