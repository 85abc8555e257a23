/*
 * Runs the windowed mode through a process-wide procedure installed from outside, or else prints
 * command-line usage with exit code 1, and supplies this line's session factory and empty target
 * type.
 */
#include "ui/UPlexorin.h"

#include <cstdio>

#include "engine/UCmdLineProcessor.h"
#include "ui/UPlexorinSessionObjectFactory.h"

namespace {

TRunGUIProc& RunGUIProc() {
  static auto* proc = new TRunGUIProc();
  return *proc;
}

}  // namespace

void SetRunGUIProc(TRunGUIProc proc) { RunGUIProc() = std::move(proc); }

void TPlexorin::RunGUI() {
  auto& run = RunGUIProc();
  if (run) {
    FGUIResult = run();
    return;
  }
  std::fputs((CmdLineUsage(FAppName) + "\n").c_str(), stderr);
  FGUIResult = 1;
}

std::unique_ptr<TConvertSessionObjectFactory> TPlexorin::CreateSessionObjectFactory() {
  return TConvertSessionObjectFactory::Create<TPlexorinSessionObjectFactory>();
}

void TPlexorin::InitTargetDBType() { FTargetDBType.clear(); }
