#include "ui/forms/wizard/UConvertWizard.h"

#include <QTimer>

#include "engine/UConvertSession.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDestSetOptions.h"
#include "engine/UFileDestOptions.h"
#include "engine/USourceOptions.h"
#include "engine/USourceSetOptions.h"
#include "engine/UTableSourceOptions.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/ULog.h"
#include "foundation/forms/UFormRegistry.h"
#include "foundation/forms/UPrompts.h"
#include "ui/forms/wizard/UConvertDlg.h"
#include "ui/forms/wizard/UConvertSessionExecuteController.h"
#include "ui/forms/wizard/UConvertSessionViewConfiguration.h"
#include "ui/forms/wizard/UConvertUIPackage.h"
#include "ui/forms/wizard/UDestSetController.h"
#include "ui/forms/wizard/UFieldMapController.h"
#include "ui/forms/wizard/UItemMapController.h"
#include "ui/forms/wizard/UOpenUrlDlg.h"
#include "ui/forms/wizard/UProgressConvertOutputer.h"
#include "ui/forms/wizard/USourceSetController.h"
#include "ui/forms/wizard/UWizardHost.h"

namespace {
template <class T>
TObject* NewWizard(const TCreatorArgs& a) {
  auto* wizard = new T(a.TypeOptions);
  try {
    wizard->AfterConstruction();
  } catch (...) {
    delete wizard;
    throw;
  }
  return wizard;
}

const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator("T1To1Wizard", NewWizard<T1To1Wizard>);
  TConvertSessionObjectFactory::RegisterCreator("TNTo1Wizard", NewWizard<TNTo1Wizard>);
  TConvertSessionObjectFactory::RegisterCreator("TNToNWizard", NewWizard<TNToNWizard>);
  // The main window's exports and saved sessions open here.
  TFormRegistry::RegisterDialog(kConvertWizardClass, [](const TDialogArgs& args) {
    std::unique_ptr<TConvertWizard> wizard = CurrentFactory().NewWizard<TConvertWizard>(args.TypeOptions);
    if (args.FileName.empty())
      wizard->Execute();
    else
      wizard->LoadSessionFile(args.FileName);
    return true;
  });
  return true;
}();
}  // namespace

// --- frame ---

TConvertWizard::TConvertWizard(TConvertTypeOptions* typeOptions)
    : FTypeOptions(typeOptions), FHost(std::make_unique<TWizardHost>()) {
  CurrentConvertTypeOptions = typeOptions;
  FHost->OnCloseRequest = [this] { HostCloseRequest(); };
}

TConvertWizard::~TConvertWizard() {
  // The controllers (and their views) go before the pages they watch.
  FViewConfiguration.reset();
  FSession.reset();
  FUIPackage.reset();
  FPages.clear();
  FHost.reset();
}

void TConvertWizard::AfterConstruction() {
  TConvertSessionObjectFactory& factory = CurrentFactory();
  CreatePages();
  FUIPackage = factory.NewUIPackage<TConvertUIPackage>(FTypeOptions);
  AfterCreateUIPackage();
  BindUIPackages();
  FSession = TConvertSessionObjectFactory::Checked<TConvertSession>(
      std::unique_ptr<TObject>(factory.NewSessionByType(FTypeOptions).release()));
  AfterCreateSession();
  FViewConfiguration = factory.NewViewConfiguration<TConvertSessionViewConfiguration>(FSession.get(), FUIPackage.get());
  FillPageTitles();
  ApplySteps();
}

void TConvertWizard::CreatePages() {
  CreateSourcePages();
  FTargetPage = NewPage(FTypeOptions->DestType, FTypeOptions->IsNToN() ? "DestSet" : "Dest");
  CreateMiddlePages();
  FSummaryPage = CheckedCast<TSummaryDlg>(NewPage(FTypeOptions->DestType, "Summary"));
  FConvertPage = CheckedCast<TConvertDlg>(NewPage(FTypeOptions->SourceType, "Convert"));

  FTargetPage->OnNext = [this](TWizardDlg* sender) { Guard([&] { TargetNext(sender); }); };
  FSummaryPage->OnNext = [this](TWizardDlg* sender) { SummaryNext(sender); };
  for (auto& page : FPages) {
    page->OnBack = [this](TWizardDlg* sender) { PageBack(sender); };
    page->OnWizardClose = [this](TWizardDlg* sender, TCloseAction& action) { CloseAllPages(sender, action); };
  }
  FConvertPage->OnStop = [this](TWizardDlg*) { StopConvert(); };
  FConvertPage->OnSaveSession = [this](TWizardDlg*) { Guard([&] { FViewConfiguration->SaveSession(); }); };
  FConvertPage->OnCanClose = [this](TWizardDlg*, bool& canClose) { canClose = FViewConfiguration->CloseQuery(); };
  FConvertPage->OnView = [this](TWizardDlg*) { Guard([&] { FViewConfiguration->View(); }); };
}

TWizardDlg* TConvertWizard::NewPage(const std::string& type, const std::string& kind) {
  std::unique_ptr<TObject> page = CurrentFactory().NewDlg(type, kind);
  return AppendPage(TConvertSessionObjectFactory::Checked<TWizardDlg>(std::move(page)));
}

TWizardDlg* TConvertWizard::AppendPage(std::unique_ptr<TWizardDlg> page) {
  TWizardDlg* raw = page.get();
  FHost->AddPage(raw);
  FPages.push_back(std::move(page));
  return raw;
}

void TConvertWizard::ApplySteps() {
  for (size_t i = 0; i < FPages.size(); ++i) FPages[i]->SetSteps(FStepTitles, static_cast<int>(i));
}

int TConvertWizard::Execute() {
  ShowPage(FPages.front().get());
  QTimer::singleShot(0, FHost.get(), [this] { Guard([&] { ShowPreselectedSource(); }); });
  return ExecModal(*FHost);
}

void TConvertWizard::ShowPreselectedSource() {
  // A sample being read already (the user picked a source meanwhile) is not
  // read from a second place: the look waits until it has arrived.
  if (TDataConvertController::SourceReadRunning()) {
    QTimer::singleShot(20, FHost.get(), [this] { Guard([&] { ShowPreselectedSource(); }); });
    return;
  }
  ShowPreselectedSourceNow();
}

void TConvertWizard::LoadSessionFile(const std::string& fileName) {
  TLog::Global()->Debug("Load session file: " + fileName);
  std::string refused = FTypeOptions->OtherSessionKindText(fileName);
  if (refused.empty()) refused = FViewConfiguration->LoadSession(fileName);
  if (!refused.empty()) {
    TLog::Global()->Warn(refused);
    MessageDlg(refused, mtWarning, mbOK);
    return;
  }
  StartFromSession();
}

void TConvertWizard::StartFromSession() {
  FSummaryPage->ShowSummary(FSession.get());
  ShowPage(FSummaryPage);
  // A selection the source can not give is told as soon as the wizard shows.
  QTimer::singleShot(0, FHost.get(), [this] { SelectedColumnsFit(); });
  ExecModal(*FHost);
}

bool TConvertWizard::SelectedColumnsFit() {
  const std::string missing = FViewConfiguration->MissingSelectedColumnText();
  if (missing.empty()) return true;
  TLog::Global()->Warn(missing);
  MessageDlg(missing + "\r\n" + kChooseColumns, mtWarning, mbOK);
  return false;
}

bool TConvertWizard::IsRunning() const {
  return FViewConfiguration && FViewConfiguration->FExecuteController->IsRunning();
}

void TConvertWizard::ShowPage(TWizardDlg* page) { FHost->ShowPage(page); }

void TConvertWizard::Guard(const std::function<void()>& step) {
  try {
    step();
  } catch (const Exception& e) {
    ShowErrorMessage(e.Message());
  }
}

// --- navigation ---

void TConvertWizard::PageBack(TWizardDlg* sender) {
  for (size_t i = 1; i < FPages.size(); ++i)
    if (FPages[i].get() == sender) {
      ShowPage(FPages[i - 1].get());
      return;
    }
}

void TConvertWizard::TargetNext(TWizardDlg*) {
  if (!FViewConfiguration->FDestSetController->Check()) return;
  if (!FViewConfiguration->FFieldMapController->Check()) return;
  // What the target page shows, also what it proposed itself (the sheet
  // named after the table), is what the summary and the run take; so are
  // the columns it ticks where the session named one the source lacks.
  FViewConfiguration->FDestSetController->SaveSessionOptions();
  FViewConfiguration->FFieldMapController->TakeShownSelection();
  FViewConfiguration->FFieldMapController->SaveAndNotify();
  FSummaryPage->ShowSummary(FSession.get());
  ShowPage(FSummaryPage);
}

void TConvertWizard::SummaryNext(TWizardDlg*) {
  // Nothing runs with columns the user did not choose: not the session's
  // selection less the column the source lacks.
  if (!SelectedColumnsFit()) return;
  ShowPage(FConvertPage);
  Convert();
}

void TConvertWizard::Convert() {
  std::string error;
  try {
    FViewConfiguration->SaveAll();
    FConvertPage->BeginConvert();
    FViewConfiguration->Execute();
  } catch (const std::exception& e) {
    error = e.what();
  }
  // Whatever happened, the page's buttons come back.
  FConvertPage->EndConvert();
  try {
    FViewConfiguration->FItemMapController->RefreshAfterConvert();
  } catch (const std::exception& e) {
    if (error.empty()) error = e.what();
  }
  if (!error.empty()) {
    TLog::Global()->Error("Convert: " + error);
    try {
      FViewConfiguration->FExecuteController->GetOutputer()->Output(error);
    } catch (const std::exception&) {
      // The memo has the line; the log file is what failed.
    }
    MessageDlg(error, mtError, mbOK);
  }
  if (FCloseAfterRun) {
    FCloseAfterRun = false;
    TCloseAction action = caHide;
    CloseAllPages(FConvertPage, action);
  }
}

void TConvertWizard::StopConvert() { FViewConfiguration->Stop(); }

void TConvertWizard::CloseAllPages(TWizardDlg* sender, TCloseAction& action) {
  if (FClosing) return;
  // Rows the source page reads for the user (Show Data) are given up.
  TDataConvertController::StopSourceRead();
  if (IsRunning()) {
    // The run is stopped first; the wizard closes when it has ended.
    action = caNone;
    FCloseAfterRun = true;
    StopConvert();
    return;
  }
  FClosing = true;
  for (auto& page : FPages)
    if (page.get() != sender) page->close();
  FClosing = false;
  FHost->Finish();
}

void TConvertWizard::HostCloseRequest() {
  if (IsRunning()) {
    // The close box stops nothing without asking: No lets the export go on.
    if (FCloseAfterRun) return;  // already stopping, to close afterwards
    if (MessageDlg(kStopRunningExport, mtConfirmation, mbYes | mbNo, mbNo) != mrYes) return;
    if (!IsRunning()) {
      // The export ended while the question was open: the wizard simply closes.
      HostCloseRequest();
      return;
    }
    FCloseAfterRun = true;
    StopConvert();
    return;
  }
  TWizardDlg* page = FHost->CurrentPage();
  if (page)
    page->close();
  else
    FHost->Finish();
}

// --- one to one ---

void T1To1Wizard::CreateSourcePages() {
  const bool url = FTypeOptions->SourceStoreType == "Url";
  if (url) {
    auto page = std::make_unique<TOpenUrlDlg>();
    page->FItemType = FTypeOptions->SourceType;
    page->HideBackButton();
    FUrlPage = page.get();
    AppendPage(std::move(page));
    FUrlPage->OnNext = [this](TWizardDlg* sender) { Guard([&] { UrlNext(sender); }); };
  }
  FSourcePage = NewPage(FTypeOptions->SourceType, "Source");
  if (!url) FSourcePage->HideBackButton();
  FSourcePage->OnNext = [this](TWizardDlg* sender) { Guard([&] { SourceNext(sender); }); };
}

void T1To1Wizard::FillPageTitles() {
  if (FUrlPage) {
    FStepTitles.Add("Url=Open Url");
    FStepTitles.Add("Source=Config Source");
  } else {
    FStepTitles.Add("Source=Open Source");
  }
  FStepTitles.Add("Target=Set Target");
  FStepTitles.Add("Summary=Summary");
  FStepTitles.Add("Convert=Convert Data");
}

void T1To1Wizard::BindUIPackages() {
  FUIPackage->FSourceAreaPackage->InitUI(FSourcePage);
  FUIPackage->FDestAreaPackage->InitUI(FTargetPage);
  FUIPackage->FFieldMapPackage->InitUI(FTargetPage);
  FUIPackage->FRowsSelectPackage->InitUI(FSummaryPage);
  FUIPackage->FMiscPackage->InitUI(FSummaryPage);
  FUIPackage->FPreviewPackage->InitUI(FSummaryPage);
  FUIPackage->FExecutePackage->InitUI(FConvertPage);
}

void T1To1Wizard::UrlNext(TWizardDlg*) {
  if (!FUrlPage->CanGoNext()) return;
  ShowPage(FSourcePage);
  FViewConfiguration->FSourceSetController->SetItemName(FUrlPage->GetSaveToFileName());
  FSession->GetSourceSetOptions()->FSourceOptions->SetParam("Url", FUrlPage->GetUrl());
}

void T1To1Wizard::ShowPreselectedSourceNow() {
  if (FUrlPage || FHost->CurrentPage() != FSourcePage) return;
  auto* table = dynamic_cast<TTableSourceOptions*>(FSession->GetSourceSetOptions()->FSourceOptions.get());
  if (!table || !FViewConfiguration->SourceChangedSinceNotified() || table->GetSourceTable().empty()) return;
  // As if the user had picked the table: its rows fill the page's grid.
  FViewConfiguration->FSourceSetController->RefreshSource();
}

void T1To1Wizard::SourceNext(TWizardDlg*) {
  TSourceSetController* source = FViewConfiguration->FSourceSetController;
  if (!source->Check()) return;
  // A source whose page changed without telling (a query typed without
  // "Show Data") is read now, so the target page gets its columns.
  if (FViewConfiguration->SourceChangedSinceNotified()) source->RefreshSource();
  ShowPage(FTargetPage);
}

void T1To1Wizard::StartFromSession() {
  if (!FUrlPage) {
    TConvertWizard::StartFromSession();
    return;
  }
  TSourceOptions* source = FSession->GetSourceSetOptions()->FSourceOptions.get();
  FUrlPage->SetUrl(source->GetParam("Url"));
  FUrlPage->SetSaveToFileName(source->GetParam("DataFile"));
  ShowPage(FUrlPage);
  ExecModal(*FHost);
}

// --- many to one ---

void TNTo1Wizard::CreateSourcePages() {
  FSourceSetPage = NewPage(FTypeOptions->SourceType, "SourceSet");
  FSourceSetPage->OnNext = [this](TWizardDlg* sender) { Guard([&] { SourceSetNext(sender); }); };
  FHasItemPage = TConvertSessionObjectFactory::IsFileType(GetSetItemType(FTypeOptions->SourceType));
  if (FHasItemPage) {
    FItemPage = NewPage(FTypeOptions->SourceType, "SourceFirst");
    FItemPage->OnNext = [this](TWizardDlg* sender) { Guard([&] { SourceFirstNext(sender); }); };
  }
}

void TNTo1Wizard::FillPageTitles() {
  FStepTitles.Add("Open Source=Open Source Set");
  if (FHasItemPage) FStepTitles.Add("Source Config=Config Source");
  FStepTitles.Add("Target=Set Target");
  FStepTitles.Add("Summary=Summary");
  FStepTitles.Add("Convert=Convert Data");
}

void TNTo1Wizard::BindUIPackages() {
  auto* source = CheckedCast<TNItemSourceSetUIPackage>(FUIPackage->FSourceAreaPackage.get());
  source->FChoicePackage->InitUI(FSourceSetPage);
  if (FHasItemPage && source->FSinglePackage) source->FSinglePackage->InitUI(FItemPage);
  FUIPackage->FDestAreaPackage->InitUI(FTargetPage);
  FUIPackage->FFieldMapPackage->InitUI(FTargetPage);
  FUIPackage->FMiscPackage->InitUI(FSummaryPage);
  FUIPackage->FRowsSelectPackage->InitUI(FSummaryPage);
  FUIPackage->FPreviewPackage->InitUI(FSummaryPage);
  FUIPackage->FExecutePackage->InitUI(FConvertPage);
}

void TNTo1Wizard::AfterCreateSession() {
  if (auto* dest = dynamic_cast<TFileDestOptions*>(FSession->GetDestSetOptions()->FDestOptions.get()))
    dest->FManyIntoOne = true;
}

void TNTo1Wizard::SourceSetNext(TWizardDlg*) {
  auto* source = CheckedCast<TNItemSourceSetController>(FViewConfiguration->FSourceSetController);
  // Tables into one file or into files: the tables the target page was made
  // for (a session's, or those of the last Next) keep the target, its header,
  // its columns and the map of items as the user left them; only another
  // choice proposes anew.
  const bool tables = !FItemPage;
  if (tables && !FAnnouncedChoice.empty() && FViewConfiguration->PagesSourceKey() == FAnnouncedChoice) {
    if (!source->Check()) return;
    ShowPage(FTargetPage);
    return;
  }
  source->SaveChoice();
  if (!source->Check()) return;
  FSession->GetSourceSetOptions()->ConfigItemSource(0);
  source->SaveAndNotify();
  if (tables) FAnnouncedChoice = FViewConfiguration->PagesSourceKey();
  ShowPage(FItemPage ? FItemPage : FTargetPage);
}

void TNTo1Wizard::StartFromSession() {
  if (!FItemPage) {
    try {
      FAnnouncedChoice = FViewConfiguration->PagesSourceKey();
    } catch (const std::exception&) {
      // The page logged its failure; its Next then proposes as for a new choice.
    }
  }
  TConvertWizard::StartFromSession();
}

void TNTo1Wizard::SourceFirstNext(TWizardDlg*) {
  if (!FViewConfiguration->FSourceSetController->Check()) return;
  ShowPage(FTargetPage);
}

// --- many to many ---

void TNToNWizard::CreateMiddlePages() {
  std::unique_ptr<TObject> page = TConvertSessionObjectFactory::CreateRegistered("TItemMapDlg", {});
  FMapPage = AppendPage(TConvertSessionObjectFactory::Checked<TWizardDlg>(std::move(page)));
  FMapPage->OnNext = [this](TWizardDlg* sender) { Guard([&] { MapNext(sender); }); };
}

void TNToNWizard::FillPageTitles() {
  FStepTitles.Add("Open Source=Open Source Set");
  if (FHasItemPage) FStepTitles.Add("Config Source=Config Source Set");
  FStepTitles.Add("Target=Set Target Set");
  FStepTitles.Add("Map=Map Items");
  FStepTitles.Add("Summary=Summary");
  FStepTitles.Add("Convert=Convert Data");
}

void TNToNWizard::BindUIPackages() {
  auto* source = CheckedCast<TNItemSourceSetUIPackage>(FUIPackage->FSourceAreaPackage.get());
  source->FChoicePackage->InitUI(FSourceSetPage);
  if (FHasItemPage && source->FSinglePackage) source->FSinglePackage->InitUI(FItemPage);
  FUIPackage->FDestAreaPackage->InitUI(FTargetPage);
  FUIPackage->FFieldMapPackage->InitUI(FTargetPage);
  FUIPackage->FItemMapPackage->InitUI(FMapPage);
  FUIPackage->FRowsSelectPackage->InitUI(FSummaryPage);
  FUIPackage->FMiscPackage->InitUI(FSummaryPage);
  FUIPackage->FExecutePackage->InitUI(FConvertPage);
}

void TNToNWizard::AfterCreateUIPackage() { FUIPackage->FExecutePackage->FViewCaption = "View Last"; }

void TNToNWizard::TargetNext(TWizardDlg*) {
  if (!FViewConfiguration->FDestSetController->Check()) return;
  if (!FViewConfiguration->FFieldMapController->Check()) return;
  // What the target page shows, also what it proposed itself (the sheet
  // named after the table), is what the summary and the run take.
  FViewConfiguration->FDestSetController->SaveSessionOptions();
  FViewConfiguration->FFieldMapController->TakeShownSelection();
  FViewConfiguration->FFieldMapController->SaveAndNotify();
  ShowPage(FMapPage);
}

void TNToNWizard::MapNext(TWizardDlg*) {
  if (!FViewConfiguration->FItemMapController->Check()) return;
  FSummaryPage->ShowSummary(FSession.get());
  ShowPage(FSummaryPage);
}
