#include "engine/forms/UDataConvertController.h"

#include "engine/USourceOptions.h"
#include "foundation/UDataConvertModel.h"
#include "foundation/ULog.h"
#include "foundation/forms/UBackgroundWork.h"

namespace {
int gSourceReads = 0;
}  // namespace

TDataConvertController::~TDataConvertController() = default;

bool TDataConvertController::SourceReadRunning() { return gSourceReads > 0; }

void TDataConvertController::InitUIForSubControllers() {
  if (!FSubControllers.empty()) throw Exception("Should inherited InitUIForSubControllers for " + ClassName());
}

void TDataConvertController::Init(TUIPackage* package) {
  FUIPackage = package;
  InitUI();
  if (FView) FView->FOnChange = [this](QObject* sender) { DoViewChange(sender); };
  InitUIForSubControllers();
}

void TDataConvertController::DoChange(QObject* sender) {
  if (!FOnChange) return;
  if (dynamic_cast<TSourceOptions*>(FOptions)) {
    // A source reads its columns and sample rows from the server: on a
    // worker, the window repainting meanwhile; the clicks wait for the rows.
    struct TCount {
      TCount() { ++gSourceReads; }
      ~TCount() { --gSourceReads; }
    } running;
    RunInBackground([this] { FOptions->Refresh(); }, false);
  } else if (FOptions) {
    FOptions->Refresh();
  }
  FOnChange(sender);
}

void TDataConvertController::DoViewChange(QObject* sender) {
  SaveOptions();
  DoChange(sender);
}

void TDataConvertController::LoadSessionOptions() {
  try {
    LoadOptions();
    for (auto* sub : FSubControllers) sub->LoadSessionOptions();
  } catch (const Exception& e) {
    TLog::Global()->Error("Class: " + ClassName() + ".LoadSessionOptions, " + e.Message());
    throw Exception("Can not load session");
  }
}

void TDataConvertController::SaveSessionOptions() {
  try {
    for (auto* sub : FSubControllers) sub->SaveSessionOptions();
    SaveOptions();
  } catch (const Exception& e) {
    TLog::Global()->Error("Class: " + ClassName() + ".SaveSessionOptions, " + e.Message());
    throw Exception("Can not save session");
  }
}

bool TDataConvertController::Check() {
  if (FView && !FView->Validate()) return false;
  if (!ValidateOptions()) return false;
  for (auto* sub : FSubControllers)
    if (!sub->Check()) return false;
  return true;
}

void TDataConvertController::SaveAndNotify() {
  SaveSessionOptions();
  DoChange(nullptr);
}
