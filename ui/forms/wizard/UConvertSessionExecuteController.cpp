#include "ui/forms/wizard/UConvertSessionExecuteController.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/forms/UBackgroundWork.h"
#include "foundation/forms/UPrompts.h"
#include "platform/db/ServerWait.h"
#include "ui/forms/wizard/UConvertUIPackage.h"
#include "ui/forms/wizard/UProgressConvertOutputer.h"

namespace {
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator(
      "TConvertSessionExecuteController", [](const TCreatorArgs&) { return new TConvertSessionExecuteController; });
  TConvertSessionObjectFactory::RegisterCreator("TNItemConvertSessionExecuteController", [](const TCreatorArgs&) {
    return new TNItemConvertSessionExecuteController;
  });
  return true;
}();

// A logon that no longer answers and cannot reconnect says why in a message box.
bool Answers(TDBObjectFactory* factory) {
  if (!factory || !factory->GetDBLogon()) return true;
  TDBLogon* logon = factory->GetDBLogon();
  if (!logon->OnShowMessage) logon->OnShowMessage = [](const std::string& text) { MessageDlg(text, mtError, mbOK); };
  return logon->CheckConnection();
}
}  // namespace

TConvertSessionExecuteController::TConvertSessionExecuteController()
    : FOutputer(std::make_unique<TProgressConvertOutputer>()), FExecutor(std::make_unique<TConvertSessionExecutor>()) {
  FExecutor->SetOutputer(FOutputer.get());
}

TConvertSessionExecuteController::~TConvertSessionExecuteController() = default;

void TConvertSessionExecuteController::InitUI() {
  auto* package = PartPackageAs<TConvertExecuteUIPackage>(FUIPackage);
  TOutputUIPackage* output = package->FOutputPackage.get();
  FOutputer->Bind(output->pbConvert, output->lblMessage, output->lblNotify, output->lblPercent, output->memOutput);
  // While a finished file is saved, Stop could change nothing: it is off.
  QPointer<QPushButton> stop = package->btnStop;
  FOutputer->OnSaving = [stop](bool saving) {
    if (!stop) return;
    stop->setEnabled(!saving);
    stop->repaint();
  };
}

void TConvertSessionExecuteController::SetSession(TTaskSession* session) {
  FSession = CheckedCast<TConvertSession>(session);
  FExecutor->SetSession(session);
}

bool TConvertSessionExecuteController::Execute() {
  if (!CheckConnections()) return false;
  return RunSession();
}

bool TConvertSessionExecuteController::CheckConnections() {
  bool ok = Answers(SourceDBObjectFactory);
  ok = Answers(TargetDBObjectFactory) && ok;
  return ok;
}

bool TConvertSessionExecuteController::RunSession() {
  FOutputer->SetLogFile(FSession->GetMiscOptions()->FLogFile);
  FOutputer->Reset();
  FOutputer->Output("Converting...");
  FRunning = true;
  struct TRunningFlag {
    TConvertSessionExecuteController& Owner;
    ~TRunningFlag() {
      Owner.FRunning = false;
      // The run has ended: the usual title comes back.
      if (Owner.FStopTitleWindow) Owner.FStopTitleWindow->setWindowTitle(Owner.FTitleBeforeStop);
      Owner.FStopTitleWindow = nullptr;
    }
  } running{*this};
  // The window never waits on the server: the statement's execution, its
  // rows and its count are waited for on workers while the page paints and
  // takes clicks (Stop, the close box); its time goes on meanwhile.
  TServerWaitScope waits([](const std::function<void()>& wait) { RunInBackground(wait); });
  QTimer clock;
  QObject::connect(&clock, &QTimer::timeout, [this] { FOutputer->Monitor()->ShowTime(); });
  clock.start(250);
  const bool result = FExecutor->Execute();
  // A save that failed ended no item: its notice goes with the run.
  FOutputer->EndSaving();
  return result;
}

void TConvertSessionExecuteController::Stop() {
  // Only a running export is stopped: a stop flag left set would end the
  // next run before its first item.
  if (!FRunning) return;
  FExecutor->Stop();
  auto* package = PartPackageAs<TConvertExecuteUIPackage>(FUIPackage);
  QWidget* window = package->FOutputPackage->memOutput ? package->FOutputPackage->memOutput->window() : nullptr;
  if (!window || FStopTitleWindow) return;
  FStopTitleWindow = window;
  FTitleBeforeStop = window->windowTitle();
  window->setWindowTitle("KestrixConvert Stop");
}

// --- many items ---

TNItemConvertSessionExecuteController::TNItemConvertSessionExecuteController() = default;
TNItemConvertSessionExecuteController::~TNItemConvertSessionExecuteController() = default;

void TNItemConvertSessionExecuteController::InitUI() {
  auto* package = PartPackageAs<TNItemConvertExecuteUIPackage>(FUIPackage);
  if (package->FBatchByGrid) {
    const TItemMapColumnConfig* columns = package->FGridPackage->FColumnConfig;
    auto grid = std::make_unique<TGridBatchOutputer>(
        columns ? columns->SourceItemColumn : -1, columns ? columns->ResultColumn : -1,
        columns ? columns->RowsColumn : -1, columns ? columns->DestColumn : -1);
    grid->Attach(package->FGridPackage->grdTables);
    FBatchOutputer = std::move(grid);
  } else {
    TProgressBatchOutputUIPackage* bar = package->FProgressPackage.get();
    auto progress = std::make_unique<TProgressBatchOutputer>();
    const std::string sourceType = FSession ? FSession->GetConvertTypeOptions()->SourceType : "TableSet";
    progress->Bind(bar->pbBatch, bar->lblBatchMessage, bar->lblBatchNotify, bar->lblBatchPercent,
                   TConvertSessionObjectFactory::GetItemKindWord(sourceType));
    FBatchOutputer = std::move(progress);
  }
  FExecutor->SetBatchOutputer(FBatchOutputer.get());
  TConvertSessionExecuteController::InitUI();
}
