/*
 * Base of the page controllers: Init builds the view and sends its changes through DoViewChange,
 * which saves the page into the model and then refreshes the model and calls FOnChange. A source
 * model reads its rows through RunInBackground. Meanwhile three namespace variables record how
 * many reads run, which source reads and whether the read was stopped, so that StopSourceRead can
 * halt it and the read then ends without telling the owner. Session load and save walk the
 * sub-controllers in opposite orders.
 */
#include "engine/forms/UDataConvertController.h"

#include "engine/USourceOptions.h"
#include "foundation/UDataConvertModel.h"
#include "foundation/ULog.h"
#include "foundation/forms/UBackgroundWork.h"

namespace {
// The number of reads in progress, nested ones included.
int gSourceReads = 0;
// The source whose read runs (window's thread only), and whether it was stopped.
TSourceOptions* gReadSource = nullptr;
bool gReadStopped = false;
}  // namespace

TDataConvertController::~TDataConvertController() = default;

bool TDataConvertController::SourceReadRunning() { return gSourceReads > 0; }

void TDataConvertController::StopSourceRead() {
  // With no read running the stop flag stays unset, so a later read is not ended early.
  if (gSourceReads == 0) return;
  gReadStopped = true;
  if (gReadSource) gReadSource->StopRead();
}

void TDataConvertController::InitUIForSubControllers() {
  if (!FSubControllers.empty()) throw Exception("Should inherited InitUIForSubControllers for " + ClassName());
}

void TDataConvertController::Init(TUIPackage* package) {
  FUIPackage = package;
  InitUI();
  // FView belongs to this controller, so the captured this outlives the callback.
  if (FView) FView->FOnChange = [this](QObject* sender) { DoViewChange(sender); };
  InitUIForSubControllers();
}

void TDataConvertController::DoChange(QObject* sender) { ReadSourceAndNotify(sender, false); }

std::string TDataConvertController::ShowSourceData(QObject* sender) {
  // Empty both when the read was stopped and when the source shows its rows.
  if (!ReadSourceAndNotify(sender, true)) return {};
  auto* source = dynamic_cast<TSourceOptions*>(FOptions);
  return source ? source->FRowsNotShown : std::string();
}

bool TDataConvertController::ReadSourceAndNotify(QObject* sender, bool preview) {
  if (!FOnChange) return false;
  auto* source = dynamic_cast<TSourceOptions*>(FOptions);
  if (source) {
    // A source reads its columns and sample rows from the server: on a
    // worker, the window repainting meanwhile. The clicks wait for the rows,
    // except while rows the user asked to see are read: Cancel stops those.
    struct TRead {
      // Keeps the outer read's source and stop flag and puts them back on exit, so that a nested
      // read does not leave the outer one pointing at its own source, and so that the count also
      // drops when the read throws.
      explicit TRead(TSourceOptions* s) : Outer(gReadSource), OuterStopped(gReadStopped) {
        ++gSourceReads;
        gReadSource = s;
        gReadStopped = false;
      }
      ~TRead() {
        --gSourceReads;
        gReadSource = Outer;
        gReadStopped = OuterStopped;
      }
      TSourceOptions* Outer;
      bool OuterStopped;
    } running(source);
    try {
      if (preview)
        RunInBackground([source] { source->Preview(); }, true);
      else
        RunInBackground([source] { source->Refresh(); }, false);
    } catch (const std::exception&) {
      // An exception after a stop is taken as that stop's result and swallowed; any other is
      // passed on.
      if (gReadStopped) return false;
      throw;
    }
    if (gReadStopped) return false;
  } else if (FOptions) {
    FOptions->Refresh();
  }
  FOnChange(sender);
  return true;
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
    // The original message reaches only the log; the caller sees the generic text.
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
  // No sender: the change comes from a save, not from a control.
  DoChange(nullptr);
}
