/*
 * Binds the folder-of-workbooks page's controls by object name and keeps the records-per-sheet
 * count tied to the chosen file type. The view proposes a folder under the documents folder when
 * it is built. It resets the count to the type's maximum whenever a file type is clicked or set,
 * and clamps a typed count with a warning. The controller creates the view and copies folder, file
 * type and count between the options and the page. Loading runs between DisableEvents and
 * EnableEvents.
 */
#include "excel/forms/UExcelFolderContainController.h"

#include <QComboBox>
#include <QSpinBox>

#include "excel/UExcelFolderContainOptions.h"
#include "foundation/UFileUtil.h"
#include "foundation/forms/UFileEdits.h"
#include "foundation/forms/UFormUtil.h"
#include "foundation/forms/UPrompts.h"
#include "foundation/forms/URadioGroup.h"
#include "platform/rtl/ClassRegistry.h"

KX_REGISTER_CLASS(UExcelFolderContainUIPackage, TExcelFolderContainUIPackage);
KX_REGISTER_CLASS(UExcelFolderContainController, TExcelFolderContainController);

namespace {
// The captions given to rgFileType; ApplyFileTypeLimit and CheckRecordLimit compare the chosen
// caption with these, so the items must match them exactly.
const char* const kXls = "Xls (Excel)";
const char* const kXlsx = "Xlsx (Excel 2007)";
}  // namespace

void TExcelFolderContainUIPackage::InitUI(QWidget* owner) {
  edtDataFolder = FindControlOrRaise<TDirectoryEdit>(owner, "edtDataFolder");
  cbbEncoding = FindControlOrRaise<QComboBox>(owner, "cbbEncoding");
  rgFileType = FindControlOrRaise<TRadioGroup>(owner, "rgFileType");
  edtRecordsPerSheet = FindControlOrRaise<QSpinBox>(owner, "edtRecordsPerSheet");
}

// --- view ---

TExcelFolderContainView::TExcelFolderContainView(TExcelFolderContainUIPackage* package) : FPackage(package) {
  package->rgFileType->SetItems({kXls, kXlsx});
  RegisterControlEvent(package->edtDataFolder, "OnChange");
  RegisterControlEvent(package->cbbEncoding, "OnChange");
  // The count is clamped before DoChange, so the change is reported with the count already within
  // the file type's limit.
  RegisterControlEvent(package->edtRecordsPerSheet, "OnChange", [this](QObject* sender) {
    CheckRecordLimit();
    DoChange(sender);
  });
  // Not a registered event: a file type set while a session loads sets its
  // records per sheet (SetFileType does so itself).
  QObject::connect(package->rgFileType, &TRadioGroup::OnClick, package->rgFileType, [this] {
    // Applied before DoChange, so whoever listens sees the new type together with its maximum
    // count.
    ApplyFileTypeLimit();
    DoChange(FPackage->rgFileType);
  });
  // Proposed in the documents folder, made there only when it is the user's own.
  const std::string folder = GetMyDocumentsFolder() + "/export_tables";
  ForceOwnFolder(folder);
  SetDestFolder(folder);
}

// The empty folder is checked before its existence; on either failure the warning is shown, focus
// goes to the folder edit for correction, and false is returned.
bool TExcelFolderContainView::Validate() {
  const std::string folder = GetDestFolder();
  std::string error;
  if (folder.empty())
    error = "Please choice data file folder.";
  else if (!DirectoryExists(folder))
    error = "Directory \"" + folder + "\" not exists.";
  if (error.empty()) return true;
  MessageDlg(error, mtWarning, mbOK);
  FPackage->edtDataFolder->setFocus();
  return false;
}

std::string TExcelFolderContainView::GetDestFolder() const { return FPackage->edtDataFolder->Directory(); }
void TExcelFolderContainView::SetDestFolder(const std::string& folder) {
  FPackage->edtDataFolder->SetDirectory(folder);
}

std::string TExcelFolderContainView::GetFileType() const { return FPackage->rgFileType->ItemText(); }

void TExcelFolderContainView::SetFileType(const std::string& fileType) {
  TRadioGroup* group = FPackage->rgFileType;
  // Index 0 first, so a caption that matches no item (an empty one from fresh options, say) falls
  // back to "Xls (Excel)"; a matching caption then overrides it.
  group->SetItemIndex(0);
  const std::vector<std::string> items = group->Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == fileType) group->SetItemIndex(static_cast<int>(i));
  // This overwrites the count, so a caller that wants a particular count must set it after the
  // file type, as LoadOptions does.
  ApplyFileTypeLimit();
}

int TExcelFolderContainView::GetRecordLimit() const { return FPackage->edtRecordsPerSheet->value(); }

void TExcelFolderContainView::SetRecordLimit(int value) {
  FPackage->edtRecordsPerSheet->setValue(value);
  // The value is checked against the chosen type only after it is set, so the file type must
  // already be in place.
  CheckRecordLimit();
}

void TExcelFolderContainView::ApplyFileTypeLimit() {
  const std::string fileType = GetFileType();
  // Only the two known captions change the count; any other caption leaves it as it is.
  if (fileType == kXls) FPackage->edtRecordsPerSheet->setValue(65536);
  if (fileType == kXlsx) FPackage->edtRecordsPerSheet->setValue(1048576);
}

void TExcelFolderContainView::CheckRecordLimit() {
  QSpinBox* edit = FPackage->edtRecordsPerSheet;
  // Any type other than Xlsx gets the 65,536 limit. With Xls chosen, 70,000 warns and becomes
  // 65,536; with Xlsx, 70,000 is kept and 2,000,000 becomes 1,048,576.
  if (GetFileType() != kXlsx && edit->value() > 65536) {
    MessageDlg("xls file sheet max records 65536.", mtWarning, mbOK);
    edit->setValue(65536);
  } else if (edit->value() > 1048576) {
    MessageDlg("xlsx file sheet max records 1048576.", mtWarning, mbOK);
    edit->setValue(1048576);
  }
}

// --- controller ---

void TExcelFolderContainController::SetOptions(TDataConvertModel* options) {
  // The base takes the model first; the typed pointer is what the load and save methods use.
  TDestSetContainController::SetOptions(options);
  FExcelFolderOptions = CheckedCast<TExcelFolderContainOptions>(options);
}

void TExcelFolderContainController::InitUI() {
  FView = std::make_unique<TExcelFolderContainView>(PartPackageAs<TExcelFolderContainUIPackage>(FUIPackage));
  // The view's constructor has already proposed the documents folder; copying it makes that folder
  // the model's value until LoadOptions overwrites it. This needs SetOptions to have run before
  // InitUI.
  if (FExcelFolderOptions) FExcelFolderOptions->FDestFolder = View()->GetDestFolder();
}

void TExcelFolderContainController::LoadOptions() {
  if (!View()) return;
  View()->DisableEvents();
  View()->SetDestFolder(FExcelFolderOptions->FDestFolder);
  // File type goes before the count because SetFileType resets the count to the type's maximum. A
  // saved Xlsx with 200,000 becomes 1,048,576, then 200,000 again, which is kept.
  View()->SetFileType(FExcelFolderOptions->FFileType);
  View()->SetRecordLimit(FExcelFolderOptions->FRecordLimit);
  View()->EnableEvents();
}

void TExcelFolderContainController::SaveOptions() {
  if (!View()) return;
  // Reads the page back as it stands; nothing happens when no view was made.
  FExcelFolderOptions->FDestFolder = View()->GetDestFolder();
  FExcelFolderOptions->FFileType = View()->GetFileType();
  FExcelFolderOptions->FRecordLimit = View()->GetRecordLimit();
}
