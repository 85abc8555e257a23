/*
 * Keeps the one installed dialog procedure and calls it over freshly created batch options; while
 * none is installed, Execute and ExecuteForSession return before any options are built.
 */
#include "engine/UBatchFileCreator.h"

namespace {

TShowBatchFileDialogProc& ShowDialogProc() {
  // Allocated once and never deleted, so the procedure stays usable during static destruction.
  static auto* proc = new TShowBatchFileDialogProc();
  return *proc;
}

}  // namespace

void SetShowBatchFileDialogProc(TShowBatchFileDialogProc proc) { ShowDialogProc() = std::move(proc); }

bool HasShowBatchFileDialogProc() { return static_cast<bool>(ShowDialogProc()); }

void TBatchFileCreator::Execute() { ExecuteForSession(""); }

void TBatchFileCreator::ExecuteForSession(const std::string& sessionFile, TTaskSession* session) {
  auto& show = ShowDialogProc();
  if (!show) return;
  auto options = CreateBatchOptions();
  options->Session = session;
  show(*options, sessionFile);
}
