#include "engine/UConvertSessionExecutor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "database/UDBLogon.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBType.h"
#include "engine/UBadFileCreator.h"
#include "engine/UBatchOutputer.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertOutputer.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDestSetOptions.h"
#include "engine/UFileDestOptions.h"
#include "engine/UGridDataConverter.h"
#include "engine/UProgramFiles.h"
#include "engine/UQuerySourceOptions.h"
#include "engine/USourceOptions.h"
#include "engine/USourceSetOptions.h"
#include "engine/UTableSourceOptions.h"
#include "foundation/UApp.h"
#include "foundation/UConvertTypeOptions.h"
#include "foundation/UDBReader.h"
#include "foundation/UExceptionStat.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/URttiUtil.h"
#include "foundation/USecretMask.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/MemoryRelease.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"

namespace {
const bool kRegistered = [] {
  TConvertSessionObjectFactory::RegisterCreator("TConvertSessionExecutor",
                                                [](const TCreatorArgs&) { return new TConvertSessionExecutor; });
  return true;
}();

// The sentences that say the SSH tunnels of the run's logons stopped
// answering: a statement that fails on a connection the tunnel closed then
// names the reason, not only the lost connection.
std::vector<std::string> TunnelStalls() {
  std::vector<std::string> stalls;
  for (TDBObjectFactory* factory : {SourceDBObjectFactory, TargetDBObjectFactory}) {
    TDBLogon* logon = factory ? factory->GetDBLogon() : nullptr;
    const std::string stall = logon && logon->GetTunnel() ? logon->GetTunnel()->StallMessage() : "";
    if (!stall.empty() && std::find(stalls.begin(), stalls.end(), stall) == stalls.end()) stalls.push_back(stall);
  }
  return stalls;
}
}  // namespace

TConvertSessionExecutor::TConvertSessionExecutor() : FConverter(std::make_unique<TGridDataConverter>()) {}

TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TTaskSession* session) {
  TSessionExecutor::SetSession(session);
  FSession = CheckedCast<TConvertSession>(session);
  FConverter->SetItem(FSession ? FSession->GetConvertItem() : nullptr);
}

void TConvertSessionExecutor::Output(const std::string& text) {
  if (FOutputer) FOutputer->Output(text);
  TLog::Global()->Debug(text);
}

void TConvertSessionExecutor::Stop() {
  // A second Stop of the same run adds nothing to the output.
  const bool first = !FStopped;
  FStopped = true;
  FConverter->Stop();
  if (first && FOutputer) FOutputer->Output("Stopped");
}

bool TConvertSessionExecutor::Execute() {
  if (TApp::IsGUI() && FSession) DumpRecentSession();
  // The items of the run add their rejected rows to a file an earlier one made.
  TBadFileRun badFiles;
  bool result = false;
  try {
    if (!FSession) throw Exception("TConvertSessionExecutor.Execute: no session");
    FItemCount = FSession->GetItemCount();
    if (FBatchOutputer) {
      FBatchOutputer->Clear();
      FBatchOutputer->StartItems(FItemCount);
    }
    FConvertOutputer = CheckedCast<TConvertOutputer>(FOutputer);
    if (!FConvertOutputer) throw Exception("TConvertSessionExecutor.Execute: no outputer");
    CheckLogIsNotSessionTarget();
    FConvertOutputer->SetStatus(FConverter->GetStatus());
    FConvertOutputer->Connect();
    Convert();
    result = true;
  } catch (const std::exception& e) {
    if (FOutputer) {
      FOutputer->Output(e.what());
      for (const auto& stall : TunnelStalls()) FOutputer->Output(stall);
    }
    TLog::Global()->Error(std::string("In TConvertSessionExecutor.Execute, ") + e.what());
  }
  TExceptionStat::Report("Convert Has Exception.");
  // What the run's targets, readers and workers took and freed goes back to
  // the system: a program that runs again and again (the window) keeps only
  // what it holds.
  ReleaseFreeMemory();
  return result;
}

void TConvertSessionExecutor::DumpRecentSession() {
  std::string name;
  try {
    name = GetAppDataSubFolder("Kestrix") + "recent." + FSession->GetDefaultExt();
  } catch (const Exception& e) {
    // No folder of the user's own to keep it in (another user's home): no copy.
    TLog::Global()->Debug(std::string("No template session file is kept: ") + e.what());
    return;
  }
  // Never written through a link, nor over anything but a regular file of the user's own.
  std::string error;
  if (struct stat st; ::lstat(name.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode))
      error = NotRegularFileText(FileKindName(st.st_mode));
    else if (const std::string owner = OtherUsersFileText(name); !owner.empty())
      error = owner;
  }
  if (error.empty()) error = TryCreateFile(name);
  if (!error.empty()) {
    TLog::Global()->Debug("Cannot create template session file \"" + name + "\": " + error);
    return;
  }
  try {
    // The copy may hold what the session holds: it is made for the user alone.
    // Its mode is set on the file opened (never through a link), and the
    // copy written over it whole keeps that mode.
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened;
    if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid()) {
      const int code = fd < 0 ? errno : EPERM;
      if (fd >= 0) ::close(fd);
      TLog::Global()->Debug("Cannot create template session file \"" + name + "\": " + SysErrorMessage(code));
      return;
    }
    if ((opened.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
    ::close(fd);
    std::string written;
    FSession->SaveToIni(name, written);
    TLog::Global()->Debug(MaskSecrets(written));
  } catch (const std::exception& e) {
    TLog::Global()->Debug(std::string("Cannot dump session file: ") + e.what());
  }
}

void TConvertSessionExecutor::Convert() {
  const std::string word = GetSetItemKindWord(FSession->GetConvertTypeOptions()->SourceType);
  FTotalRecords = 0;
  TStringList& failed = FFailedItems;
  TStringList& succeeded = FSucceededItems;
  failed.Clear();
  succeeded.Clear();
  int attempted = 0;
  TConvertStatus* status = FConverter->GetStatus();
  Output("Start Convert");
  // A column of the run's selection that one of its items lacks refuses the
  // run before any item is made current (a target looked at).
  struct TRunScope {
    TConvertSession* Session;
    ~TRunScope() { Session->EndRun(); }
  } scope{FSession};
  try {
    FSession->BeginRun();
  } catch (const std::exception& e) {
    if (FConvertOutputer) FConvertOutputer->OutputBreak("Convert Failed", 0);
    HandleItemError(e, "ConvertSession.BeginRun", false);
    // A table of one file that could not be read fails the file, as it does
    // once the file is being written (which it is not yet).
    if (const int item = FSession->ItemReadAtBeginRun(); item >= 0 && FSession->ItemsShareTarget())
      DropSharedTarget(word, FSession->GetItemName(item));
    Output("End Convert");
    if (FBatchOutputer) FBatchOutputer->FinishItems(0);
    return;
  }
  // Items written into one file together: one that fails fails the file,
  // which is then not written, and the items after it are not run.
  const bool oneTarget = FSession->ItemsShareTarget();
  int next = 0;
  for (; next < FItemCount && !FStopped && StopSignal() == 0; ++next) {
    const int i = next;
    ++attempted;
    try {
      FSession->ConfigOne(i);
      CheckLogIsNotTarget();
    } catch (const std::exception& e) {
      if (FConvertOutputer) FConvertOutputer->OutputBreak("Convert Failed", 0);
      HandleItemError(e, "ConvertSession.ConfigOne(" + std::to_string(i) + ")");
      failed.Add("Item on index: " + std::to_string(i));
      if (oneTarget) {
        DropSharedTarget(word, FSession->GetItemName(i));
        break;
      }
      continue;
    }
    const std::string label = FSession->GetConvertItem()->FSourceOptions->GetSourceDescription();
    if (!FSession->CanConvertItem()) {
      // No destination of this system refuses an item; one that did would be
      // reported failed without a run.
      ReportItemStatus("Failed");
      failed.Add(label);
      if (oneTarget) {
        DropSharedTarget(word, FSession->GetItemName(i));
        break;
      }
      continue;
    }
    // The item's rows: none until its rows start (an item that fails before
    // that is not told the rows of the one before).
    status->FDoneRows = 0;
    try {
      FConverter->Execute();
    } catch (const std::exception& e) {
      const std::string reason = FConverter->GetStep().empty() ? std::string(e.what()) : FConverter->GetStep();
      TLog::Global()->Debug(Format("MaybeExceptReason: %s , DataIndex: %d. ", {reason, FConverter->GetLoopCount()}));
      // The item's time and counts end here, not when the run's report is closed.
      if (FConvertOutputer)
        FConvertOutputer->OutputBreak(FConverter->IsStopped() && StopSignal() == 0 ? "Stopped" : "Convert Failed",
                                      status->FDoneRows);
      // A signal breaks off what waited on the server: that is the reason, not the broken connection.
      if (StopSignal() != 0) {
        HandleItemError(Exception(FConverter->StoppedText()), "GridDataConverter.Execute");
      } else if (FConverter->IsStopped()) {
        // Stop ended the item's statement on the server before its rows came:
        // a stopped item, its target not touched.
        TLog::Global()->Debug(std::string("Stopped: ") + e.what());
        Output(kStoppedTargetKept);
        ReportItemStatus("Partly");
      } else {
        HandleItemError(e, "GridDataConverter.Execute");
        if (oneTarget) {
          FTotalRecords -= FConverter->TakeDiscardedRows();
          failed.Add(label);
          DropSharedTarget(word, FSession->GetItemName(i));
          break;
        }
      }
      FTotalRecords -= FConverter->TakeDiscardedRows();
      failed.Add(label);
      continue;
    }
    try {
      FSession->AfterConvertOne(i);
    } catch (const std::exception& e) {
      TLog::Global()->Debug(Format("ConvertSession.AfterConvertOne(%d): ", {i}) + e.what());
    }
    // Rows of a target that was dropped were not written: they are not counted.
    FTotalRecords += status->FDoneRows - FConverter->TakeDiscardedRows();
    if (FConverter->IsStopped() || status->FErrorCount > 0 || status->FTextLosses > 0) {
      failed.Add(label);
      ReportItemStatus("Partly");
    } else {
      succeeded.Add(label);
      ReportItemStatus("Success");
    }
  }
  // Items a stop request left unconverted make the run fail.
  if (StopSignal() != 0 && next < FItemCount)
    TLog::Global()->Error("Stopped by " + StopSignalName() + ": " + std::to_string(FItemCount - next) +
                          " item(s) were not converted.");
  const bool stopped = FStopped;
  FStopped = false;
  // A file shared by several items that its last item did not close (the
  // run was stopped before it) is dropped.
  try {
    FConverter->CloseSharedTarget(stopped);
  } catch (const std::exception& e) {
    HandleItemError(e, "GridDataConverter.CloseSharedTarget", false);
  }
  FTotalRecords -= FConverter->TakeDiscardedRows();
  Output("Total Convert Records: " + std::to_string(FTotalRecords));
  Output("End Convert");
  if (FItemCount > 1) {
    Output("Total " + std::to_string(FItemCount) + " " + word);
    Output("Converted " + std::to_string(attempted) + " " + word);
    Output("Succeeded " + std::to_string(attempted - failed.Count()) + " " + word);
    Output("Failed (partly) " + std::to_string(failed.Count()) + " " + word);
    if (failed.Count() > 0) {
      Output("Failed (partly) " + word + ":");
      for (const auto& label : failed) Output(label);
    }
  }
  if (FBatchOutputer) FBatchOutputer->FinishItems(FTotalRecords);
  FSession->GetSourceSetOptions()->SetConvertedItems(succeeded);
}

void TConvertSessionExecutor::DropSharedTarget(const std::string& word, const std::string& item) {
  bool kept = false;
  try {
    kept = FConverter->DropSharedTarget();
  } catch (const std::exception& e) {
    TLog::Global()->Debug(std::string("GridDataConverter.DropSharedTarget: ") + e.what());
  }
  FTotalRecords -= FConverter->TakeDiscardedRows();
  // "tables" -> "table"
  const std::string kind = word.size() > 1 && word.back() == 's' ? word.substr(0, word.size() - 1) : word;
  const std::string text = "The " + kind + " \"" + item + "\" failed, so the one file of the " + word +
                           " was not written" +
                           (kept ? ": the target was left as it was." : ": its target holds the rows written before.");
  if (FOutputer) FOutputer->Output(text);
  TLog::Global()->Error(text);
}

void TConvertSessionExecutor::CheckLogIsNotTarget() {
  TConvertItem* item = FSession->GetConvertItem();
  auto* dest = dynamic_cast<TFileDestOptions*>(item->FDestOptions);
  if (!dest) return;
  const std::string target = ExpandDateMacros(dest->GetDestFile());
  const std::string logs[] = {FOutputer ? FOutputer->GetLogFile() : std::string(),
                              item->FMiscOptions ? item->FMiscOptions->FLogFile : std::string()};
  for (const auto& log : logs)
    if (SameFile(log, target)) throw Exception("Log File can not set to Destination Data File \"" + target + "\".");
  if (SameFile(FSession->GetFileName(), target))
    throw Exception("Destination Data File can not be the session file \"" + target + "\".");
  // Nor a file the program itself writes: its settings saved at the end of
  // the run would take the export's place; the item's rejected rows would go
  // into its own target.
  if (const TProgramFile own = ProgramFileOf(target); !own.Name.empty())
    throw Exception("Destination Data File can not be the " + own.Role + " file \"" + target + "\".");
  std::string table;
  if (auto* source = dynamic_cast<TTableSourceOptions*>(item->FSourceOptions))
    table = source->GetSourceTable();
  else if (!dynamic_cast<TQuerySourceOptions*>(item->FSourceOptions))
    return;
  if (SameFile(TDBReader::BadFileNameOf(table), target))
    throw Exception("Destination Data File can not be the rejected-rows file \"" + target + "\".");
}

void TConvertSessionExecutor::CheckLogIsNotSessionTarget() {
  if (!FOutputer || FOutputer->GetLogFile().empty()) return;
  auto* set = dynamic_cast<T1ItemDestSetOptions*>(FSession->GetDestSetOptions());
  auto* dest = set ? dynamic_cast<TFileDestOptions*>(set->FDestOptions.get()) : nullptr;
  if (!dest) return;
  const std::string target = ExpandDateMacros(dest->GetDestFile());
  if (!SameFile(FOutputer->GetLogFile(), target)) return;
  FOutputer->SetLogFile("");
  throw Exception("Log File can not set to Destination Data File \"" + target + "\".");
}

void TConvertSessionExecutor::HandleItemError(const std::exception& e, const std::string& where, bool reportStatus) {
  const std::string message = e.what();
  auto out = [this](const std::string& text) {
    if (FOutputer) FOutputer->Output(text);
  };
  out("Convert Failed");
  out("ConvertSessionExecutor.Convert " + where + " Exception");
  out(message);
  for (const auto& stall : TunnelStalls())
    if (!ContainsStr(message, stall)) out(stall);
  if (EndsStr("I/O error 32", Trim(message)) || EndsStr("(I/O error 32)", Trim(message)))
    out("Please close data file if it is opened in other application.");
  if (reportStatus) ReportItemStatus("Failed");
  TLog::Global()->Error("In " + where + ", " + message);
}

void TConvertSessionExecutor::ReportItemStatus(const std::string& status) {
  if (!FBatchOutputer) return;
  FBatchOutputer->SelectItem(FSession->GetSourceItemName());
  FBatchOutputer->SetItemStatus(status);
  if (status != "Failed") FBatchOutputer->SetItemRecords(FConverter->GetStatus()->FDoneRows);
  FBatchOutputer->SetItemDest(FSession->GetDestItemName());
}
