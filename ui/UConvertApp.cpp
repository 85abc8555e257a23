/*
 * Holds the one conversion application object in a file-level pointer: the constructor claims it,
 * the destructor releases it, and GetConvertApp hands it out. Setup that needs the subclass's
 * overrides runs afterwards in AfterConstruction, because virtual calls made from a constructor
 * would not reach them.
 */
#include "ui/UConvertApp.h"

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/ULogonBatchFileCreator.h"
#include "foundation/UExceptionStat.h"

namespace {
TConvertApp* gConvertApp = nullptr;
}

TConvertApp::TConvertApp() {
  if (gConvertApp) throw EAbort("Operation aborted");
  gConvertApp = this;
}

TConvertApp::~TConvertApp() {
  FSessionObjectFactory.reset();
  FBatchFileCreator.reset();
  if (gConvertApp == this) gConvertApp = nullptr;
}

void TConvertApp::AfterConstruction() {
  try {
    FSessionObjectFactory = CreateSessionObjectFactory();
    CreateDBObjectFactories();
    // Set only after CreateDBObjectFactories returns, so a failure there leaves it unset.
    CurrentSessionObjectFactory = FSessionObjectFactory.get();
    FBatchFileCreator = std::make_unique<TLogonBatchFileCreator>();
    FBatchFileCreator->SetSourceLogonOption(GetSourceLogonOption());
    FBatchFileCreator->SetTargetLogonOption(GetTargetLogonOption());
  } catch (const std::exception& e) {
    ShowExceptionReport(e.what());
    throw;
  }
}

int TConvertApp::Run() {
  const int code = TApp::Run();
  return FGUIRun ? FGUIResult : code;
}

TConvertApp* GetConvertApp() {
  if (!gConvertApp) throw Exception("TConvertApp not create.");
  return gConvertApp;
}
