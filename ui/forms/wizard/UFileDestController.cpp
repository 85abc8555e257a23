/*
 * Registers factory creators for the file destination package and controller, each built from the
 * creator's type text. The package pairs a file-part package with a format-specific export package
 * from the factory, and the controller owns the matching sub-controllers and hands each its half
 * of the TFileDestOptions. Changes in the file part push the destination file name to the export
 * controller, while the export part's changes become view changes. SetOptions must run before
 * DestFileChanged, SourceChanged or View, since they read FFileDestOptions.
 */
#include "ui/forms/wizard/UFileDestController.h"

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDestFileOptions.h"
#include "engine/UFileDestOptions.h"
#include "engine/UFileSourceOptions.h"
#include "foundation/forms/UHyperLink.h"
#include "foundation/forms/UPrompts.h"
#include "platform/rtl/StrUtils.h"
#include "ui/forms/dialogs/UFileViewerForm.h"

namespace {
// The lambda runs once, when this flag is initialized; the flag only holds its result.
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator(
      "TFileDestUIPackage", [](const TCreatorArgs& a) { return new TFileDestUIPackage(a.TypeText); });
  TConvertSessionObjectFactory::RegisterCreator(
      "TFileDestController", [](const TCreatorArgs& a) { return new TFileDestController(a.TypeText); });
  return true;
}();
}  // namespace

TFileDestUIPackage::TFileDestUIPackage(const std::string& destType)
    : FFilePackage(std::make_unique<TDestFileUIPackage>()),
      FExportPackage(CurrentFactory().NewFileExportUIPackage(destType)) {}
TFileDestUIPackage::~TFileDestUIPackage() = default;

void TFileDestUIPackage::InitUI(QWidget* owner) {
  FFilePackage->InitUI(owner);
  FExportPackage->InitUI(owner);
}

TFileDestController::TFileDestController(const std::string& destType)
    : FDestType(destType),
      FDestFileController(std::make_unique<TDestFileController>()),
      FExportController(CurrentFactory().NewFileExportController<TFileExportController>(destType)) {
  // Both callbacks capture this, and the sub-controllers they sit on are owned here, so they are
  // destroyed with this controller.
  FDestFileController->FOnChange = [this](QObject*) { DestFileChanged(); };
  FExportController->FOnChange = [this](QObject* sender) { DoViewChange(sender); };
  AddSubController(FDestFileController.get());
  AddSubController(FExportController.get());
}

TFileDestController::~TFileDestController() = default;

void TFileDestController::SetOptions(TDataConvertModel* options) {
  TDestController::SetOptions(options);
  // CheckedCast ties this controller to TFileDestOptions; its two parts feed the sub-controllers
  // next.
  FFileDestOptions = CheckedCast<TFileDestOptions>(options);
  FDestFileController->SetOptions(FFileDestOptions->FDestFileOptions.get());
  FExportController->SetOptions(FFileDestOptions->FExportOptions.get());
}

void TFileDestController::InitUIForSubControllers() {
  auto* package = PartPackageAs<TFileDestUIPackage>(FUIPackage);
  FDestFileController->Init(package->FFilePackage.get());
  FExportController->Init(package->FExportPackage.get());
  FDestFileController->ProposeFileName("query");
}

void TFileDestController::DestFileChanged() {
  FExportController->SetDestFileName(FFileDestOptions->FDestFileOptions->FDestFile);
}

void TFileDestController::SourceChanged() {
  if (!FSourceOptions) return;
  // Many items into one file take the source's default destination name; otherwise the item's own
  // name.
  FDestFileController->ProposeFileName(FFileDestOptions->FManyIntoOne ? FSourceOptions->FDefaultDestName
                                                                      : FSourceOptions->FItemName);
  // A proposal equal to the file being read is replaced: item "orders*" gives "orders__1".
  if (auto* fileSource = dynamic_cast<TFileSourceOptions*>(FSourceOptions))
    if (FFileDestOptions->GetDestFile() == fileSource->FSourceFile)
      FDestFileController->ProposeFileName(ReplaceAll(FSourceOptions->FItemName, "*", "_") + "_1");
  // Handed over after any second proposal, so the format part sees the final name.
  FExportController->SetDestFileName(FFileDestOptions->GetDestFile());
  FExportController->SourceChanged(FSourceOptions);
}

void TFileDestController::View() {
  const std::string file = FFileDestOptions->GetDestFile();
  if (FDestType == "Excel" || FDestType == "Html")
    THyperLink::OpenUrl(file);  // says so, with the path, when no program takes it
  else
    TFileViewerForm::ShowFile(file);
}
