/*
 * Keeps scheduled tasks for two programming models: a 2.0 model of service, folder and registered
 * task, and a 1.0 model of scheduler, work item and trigger. Both models work through a shared
 * TTaskEnvironment. Its Store holds task definitions and run state, its System gives the clock,
 * user, host and detached process start, and SyncActivation brings timers in line after a save or
 * delete. Every save passes through AccountFor and Persist, which check the account and durations
 * and keep the creation time. Runs on demand start the runner detached with --now. Connecting to
 * another computer swaps in a separate store with activation off.
 */
#include "platform/taskscheduler/TaskService.h"

#include <algorithm>
#include <cerrno>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskActivation.h"
#include "platform/taskscheduler/TaskOccurrences.h"
#include "platform/taskscheduler/TaskText.h"

namespace {

// Upper bound on a task's binary data, checked on registration and by SetWorkItemData: 65535 bytes
// pass, 65536 are refused with E2BIG.
constexpr std::size_t kMaxData = 65535;

// Drops a trailing ".job" from a 1.0 work item name, so "Backup.job" becomes "Backup"; a name
// without it is returned unchanged.
std::string WithoutJob(const std::string& name) {
  return EndsText(".job", name) ? name.substr(0, name.size() - 4) : name;
}

// The next run of a task as the clock will show it (0: none).
TDateTime NextRunWallTime(const ITaskDefinition& d, TTaskSystem& system) {
  // An empty result (no further occurrence) becomes 0; otherwise the moment is turned into local
  // clock time.
  const auto next = NextRunTime(d, system.NowMoment());
  return next ? LocalTime(*next) : 0;
}

// Error shared by every lookup that finds no task, carrying ENOENT.
ETaskServiceError NoSuchTask(const std::string& name) {
  return ETaskServiceError("The task \"" + name + "\" does not exist.", ENOENT);
}

// The account a task runs under: the current user, or "System" for root.
std::string AccountFor(TTaskEnvironment& env, const std::string& user, bool serviceAccount) {
  std::string bare = user;
  // Only the part after the last backslash is compared, so "HOST\alice" and "alice" name the same
  // user.
  if (auto p = bare.rfind('\\'); p != std::string::npos) bare = bare.substr(p + 1);
  // The service-account logon type, or "System" in any letter case, needs root; anyone else gets
  // EPERM.
  if (serviceAccount || SameText(bare, "System")) {
    if (!env.System->IsRoot()) throw ETaskServiceError("Only root can schedule a task to run as System.", EPERM);
    return "System";
  }
  const std::string current = env.System->UserName();
  // An empty name means the current user. Any other name must match the current user exactly. For
  // example, with the current user "alice", "DOMAIN\bob" becomes "bob" and is refused.
  if (!bare.empty() && bare != current)
    throw ETaskServiceError("A task runs as the user who schedules it (" + current + "), not as \"" + user + "\".",
                            EPERM);
  return current;
}

// Refuses a duration that is set but cannot be read, naming its key as the
// task file does: the runner would refuse to start the task.
void CheckDurations(const ITaskDefinition& d) {
  const ITaskSettings& s = d.Settings;
  // Pairs each key with a pointer into the definition, so the message can name the key as the task
  // file does. Triggers add their own keys numbered from 1, so index 1 gives "Interval of trigger
  // 2".
  std::vector<std::pair<std::string, const std::string*>> durations = {
      {"ExecutionTimeLimit", &s.ExecutionTimeLimit},
      {"RestartInterval", &s.RestartInterval},
      {"DeleteExpiredTaskAfter", &s.DeleteExpiredTaskAfter},
      {"IdleDuration", &s.IdleSettings.IdleDuration},
      {"IdleWaitTimeout", &s.IdleSettings.WaitTimeout}};
  for (size_t i = 0; i < d.Triggers.size(); ++i) {
    const std::string trigger = " of trigger " + std::to_string(i + 1);
    durations.push_back({"Interval" + trigger, &d.Triggers[i]->Repetition.Interval});
    durations.push_back({"Duration" + trigger, &d.Triggers[i]->Repetition.Duration});
  }
  // The first unreadable value in list order throws EINVAL; empty values pass.
  for (const auto& [key, value] : durations)
    if (!IsDurationOrEmpty(*value))
      throw ETaskServiceError(key + " \"" + *value + "\" cannot be read as a duration (such as \"PT1H30M\").", EINVAL);
}

// Stores the task and brings the timers in line. A task saved for the first
// time remembers when, so that earlier occurrences never run.
void Persist(TTaskEnvironment& env, TStoredTask& task) {
  // Durations are checked before anything is stored, so a refused task leaves the store as it was.
  CheckDurations(*task.Definition);
  if (task.Created == 0) {
    // A task without a creation time may reuse the name of a stored one; it takes that task's Id
    // and Created, so its history and run state stay attached.
    if (auto existing = env.Store->Find(task.Name)) {
      task.Id = existing->Id;
      task.Created = existing->Created;
    }
    // Only a truly new task gets the current time, so occurrences before it never run.
    if (task.Created == 0) task.Created = env.System->Now();
  }
  // The save comes first because SyncActivation builds the timers from what the store holds.
  env.Store->Save(task);
  SyncActivation(env);
}

bool IsLocal(const std::string& server, const std::string& host) {
  return server.empty() || SameText(server, host) || SameText(server, "localhost") || server == "." ||
         server == "127.0.0.1" || SameText(server, "\\\\" + host);
}

void StartNow(TTaskEnvironment& env, const TStoredTask& task, bool remote) {
  // Checks run in order (remote, disabled, no run on demand), each refused with EPERM before the
  // runner is started.
  if (remote) throw ETaskServiceError("The tasks of another computer cannot be started from here.", EPERM);
  if (!task.Definition->Settings.Enabled) throw ETaskServiceError("The task \"" + task.Name + "\" is disabled.", EPERM);
  if (!task.Definition->Settings.AllowDemandStart)
    throw ETaskServiceError("The task \"" + task.Name + "\" does not allow to be run on demand.", EPERM);
  auto command = RunnerCommand(env, task.Id);
  command.push_back("--now");
  try {
    env.System->StartDetached(command);
  } catch (const ETaskServiceError& e) {
    // The runner never ran, so it recorded nothing: the result is recorded here.
    const std::string text = "Did not start: the task runner \"" + env.RunnerPath +
                             "\" cannot be started: " + SysErrorMessage(e.ErrorCode) + " (run on demand).";
    // Result 127 and its text go into the run state and Results is counted, so the task list shows
    // why. The same error code is then rethrown.
    env.Store->UpdateState(task.Id, [&](TTaskRunState& st) {
      st.LastResult = 127;
      st.LastResultText = text;
      ++st.Results;
    });
    throw ETaskServiceError(text, e.ErrorCode);
  }
}

}  // namespace

void CheckTaskName(const std::string& name) {
  // A name that is blank after trimming is refused, and so is any name with a control character,
  // DEL or a backslash. "Backup 1" passes; "a\b" does not.
  bool bad = Trim(name).empty();
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\') bad = true;
  if (bad) throw ETaskServiceError("The task name \"" + name + "\" is not valid.", EINVAL);
}

// ---------------------------------------------------------------------------
// 2.0

IRegisteredTask::IRegisteredTask(std::shared_ptr<TTaskEnvironment> env, TStoredTask task, bool remote)
    : FEnv(std::move(env)), FTask(std::move(task)), FRemote(remote) {
  FDefinition = FTask.Definition->Clone();
}

int IRegisteredTask::State() {
  // Remote tasks report an unknown state.
  if (FRemote) return TASK_STATE_UNKNOWN;
  const TTaskRunState state = FEnv->Store->ReadState(FTask.Id);
  auto current = FEnv->Store->FindById(FTask.Id);
  // Uses the stored definition as it is now. If the task was removed since, the copy held here is
  // used.
  const ITaskDefinition& d = current ? *current->Definition : *FTask.Definition;
  return TaskState(d, !state.Running.empty(), !state.Queued.empty());
}

TSystemTime IRegisteredTask::LastRunTime() {
  const TTaskRunState state = FEnv->Store->ReadState(FTask.Id);
  // A task that never ran reports time 0, whatever LastRunTime holds.
  return SystemTimeOf(state.HasRun ? state.LastRunTime : 0);
}

TSystemTime IRegisteredTask::NextRunTime() {
  // Remote and disabled tasks have no next run. The definition held since the task was fetched is
  // used, not the store's current one.
  if (FRemote || !FTask.Definition->Settings.Enabled) return {};
  return SystemTimeOf(NextRunWallTime(*FTask.Definition, *FEnv->System));
}

int IRegisteredTask::LastTaskResult() { return FEnv->Store->ReadState(FTask.Id).LastResult; }

std::string IRegisteredTask::LastTaskResultText() { return FEnv->Store->ReadState(FTask.Id).LastResultText; }

void IRegisteredTask::Run() {
  // Looks the task up again by Id, so a change or deletion since GetTask is seen; a deleted task
  // gives ENOENT.
  auto current = FEnv->Store->FindById(FTask.Id);
  if (!current) throw NoSuchTask(FTask.Name);
  StartNow(*FEnv, *current, FRemote);
}

IRegisteredTaskPtr ITaskFolder::GetTask(const std::string& name) {
  auto task = FEnv->Store->Find(name);
  if (!task) throw NoSuchTask(name);
  return std::make_shared<IRegisteredTask>(FEnv, std::move(*task), FRemote);
}

std::vector<IRegisteredTaskPtr> ITaskFolder::GetTasks(int flags) {
  std::vector<IRegisteredTaskPtr> tasks;
  // Hidden tasks are listed only with TASK_ENUM_HIDDEN.
  for (auto& task : FEnv->Store->List())
    if ((flags & TASK_ENUM_HIDDEN) || !task.Definition->Settings.Hidden)
      tasks.push_back(std::make_shared<IRegisteredTask>(FEnv, std::move(task), FRemote));
  return tasks;
}

void ITaskFolder::DeleteTask(const std::string& name, int, const std::string& readStamp) {
  auto task = FEnv->Store->Find(name);
  if (!task) {
    // A caller that read a task file (a stamp that is neither empty nor kNoTaskFile) learns the
    // task was deleted meanwhile, rather than getting a plain ENOENT.
    if (!readStamp.empty() && readStamp != kNoTaskFile) throw ETaskChangedError(ETaskChangedError::Deleted, name);
    throw NoSuchTask(name);
  }
  FEnv->Store->Remove(task->Id, readStamp);
  // The task is gone; a timer left behind finds no task and is removed by the
  // next change that succeeds.
  try {
    // The task is already removed, so a failure to update timers is not reported.
    SyncActivation(*FEnv);
  } catch (const ETaskServiceError&) {
  }
}

IRegisteredTaskPtr ITaskFolder::RegisterTaskDefinition(const std::string& name, const ITaskDefinition& definition,
                                                       int flags, const std::string& userId, const std::string&,
                                                       int logonType, const std::string&,
                                                       const std::string& readStamp) {
  CheckTaskName(name);
  auto existing = FEnv->Store->Find(name);
  // A stamp from a read file with no task now means someone else deleted it.
  if (!readStamp.empty() && readStamp != kNoTaskFile && !existing)
    throw ETaskChangedError(ETaskChangedError::Deleted, name);
  // An existing task needs TASK_UPDATE and a new one needs TASK_CREATE; with both flags, either
  // case passes.
  if (existing && !(flags & TASK_UPDATE)) throw ETaskServiceError("The task \"" + name + "\" already exists.", EEXIST);
  if (!existing && !(flags & TASK_CREATE)) throw NoSuchTask(name);
  TStoredTask task;
  // Starting from the stored task keeps its Id and Created, so Persist leaves the creation time
  // alone.
  if (existing) task = std::move(*existing);
  task.Name = name;
  task.Model = 2;
  task.Definition = definition.Clone();
  // A given stamp replaces the one read from the store; an empty one keeps it.
  if (!readStamp.empty()) task.ReadStamp = readStamp;
  const bool service = logonType == TASK_LOGON_SERVICE_ACCOUNT;
  IPrincipal& principal = task.Definition->Principal;
  // An empty userId falls back to the definition's own principal. The resolved account decides the
  // logon type: "System" forces the service account, and any other account keeps the caller's
  // logonType.
  principal.UserId = AccountFor(*FEnv, userId.empty() ? principal.UserId : userId, service);
  principal.LogonType = principal.UserId == "System" ? TASK_LOGON_SERVICE_ACCOUNT : logonType;
  // The data size is checked after the account, so an account refusal is reported first.
  if (task.Definition->Data.size() > kMaxData)
    throw ETaskServiceError("The binary data of a task may hold at most 65535 bytes.", E2BIG);
  Persist(*FEnv, task);
  return std::make_shared<IRegisteredTask>(FEnv, std::move(task), FRemote);
}

ITaskService::ITaskService(std::shared_ptr<TTaskEnvironment> env)
    : FBase(env ? std::move(env) : TTaskEnvironment::Default()), FEnv(FBase) {}

void ITaskService::Connect(const std::string& server, const std::string&, const std::string&, const std::string&) {
  const std::string host = FBase->System->HostName();
  FRemote = !IsLocal(server, host);
  // Locally, FServer is the host name even when the caller wrote "localhost" or ".".
  if (!FRemote) {
    FEnv = FBase;
    FServer = host;
  } else {
    // Another computer's tasks are kept in a folder of their own and never fire.
    auto env = std::make_shared<TTaskEnvironment>(*FBase);
    std::string safe;
    // Letters, digits, '-' and '.' are kept and anything else becomes '_', so "\\srv 1" gives the
    // folder "__srv_1".
    for (char c : server) safe += (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == '.') ? c : '_';
    const std::string folder = FBase->Store->Folder();
    // A base store without a folder (in memory) gives the remote computer an in-memory store too.
    if (folder.empty())
      env->Store = std::make_shared<TMemoryTaskStore>();
    else
      env->Store = std::make_shared<TFileTaskStore>(folder + "/remote/" + safe);
    // With activation off, saving a remote task creates no timer.
    env->Activation = false;
    FEnv = env;
    FServer = server;
  }
  FConnected = true;
}

ITaskFolderPtr ITaskService::GetFolder(const std::string& path) {
  if (!FConnected) throw ETaskServiceError("The task service is not connected.", ENOTCONN);
  // Only the root folder exists, written as "", "\" or "/".
  if (!path.empty() && path != "\\" && path != "/")
    throw ETaskServiceError("The task folder \"" + path + "\" does not exist.", ENOENT);
  return std::make_shared<ITaskFolder>(FEnv, FRemote);
}

ITaskDefinitionPtr ITaskService::NewTask(int) { return std::make_shared<ITaskDefinition>(); }

// ---------------------------------------------------------------------------
// 1.0

TTaskTriggerRecord ITaskTrigger::GetTrigger() const { return TriggerToRecord(*FTrigger); }

void ITaskTrigger::SetTrigger(const TTaskTriggerRecord& record) {
  // The record is applied to a copy first, so a conversion that throws leaves the trigger as it
  // was.
  ITrigger changed = *FTrigger;
  RecordToTrigger(record, changed);
  *FTrigger = changed;
  FOwner->MarkDirty();
}

std::string ITaskTrigger::GetTriggerString() const { return TriggerText(*FTrigger); }

ITask::ITask(std::shared_ptr<TTaskEnvironment> env, TStoredTask task, bool saved, bool remote)
    : FEnv(std::move(env)), FTask(std::move(task)), FDirty(!saved), FRemote(remote) {
  // One wrapper per trigger in the same order. CreateTrigger and DeleteTrigger keep both lists
  // aligned by index.
  for (const auto& t : FTask.Definition->Triggers) FTriggers.push_back(std::make_shared<ITaskTrigger>(this, t));
}

IAction* ITask::ExecAction() const {
  auto& actions = FTask.Definition->Actions;
  // Only the first action counts, and only when it is an exec action.
  return !actions.empty() && actions[0]->Type == TASK_ACTION_EXEC ? actions[0].get() : nullptr;
}

IAction& ITask::EnsureExecAction() {
  auto& actions = FTask.Definition->Actions;
  // When the first action is not an exec action, a new one is put in front and the others shift
  // back one place.
  if (!ExecAction()) actions.insert(actions.begin(), std::make_shared<IAction>());
  FDirty = true;
  return *actions[0];
}

std::string ITask::GetApplicationName() const { return ExecAction() ? ExecAction()->Path : ""; }
void ITask::SetApplicationName(const std::string& value) { EnsureExecAction().Path = value; }
std::string ITask::GetParameters() const { return ExecAction() ? ExecAction()->Arguments : ""; }
void ITask::SetParameters(const std::string& value) { EnsureExecAction().Arguments = value; }
std::string ITask::GetWorkingDirectory() const { return ExecAction() ? ExecAction()->WorkingDirectory : ""; }
void ITask::SetWorkingDirectory(const std::string& value) { EnsureExecAction().WorkingDirectory = value; }

void ITask::SetComment(const std::string& value) {
  FTask.Definition->RegistrationInfo.Description = value;
  FDirty = true;
}

void ITask::SetCreator(const std::string& value) {
  FTask.Definition->RegistrationInfo.Author = value;
  FDirty = true;
}

void ITask::SetAccountInformation(const std::string& name, const std::string&) {
  IPrincipal& p = FTask.Definition->Principal;
  // An empty name means System. Moving off System turns a service-account logon into a password
  // logon.
  p.UserId = AccountFor(*FEnv, name, name.empty());
  if (p.UserId == "System")
    p.LogonType = TASK_LOGON_SERVICE_ACCOUNT;
  else if (p.LogonType == TASK_LOGON_SERVICE_ACCOUNT)
    p.LogonType = TASK_LOGON_PASSWORD;
  FDirty = true;
}

std::uint32_t ITask::GetFlags() const {
  const ITaskSettings& s = FTask.Definition->Settings;
  // Only the interactive and delete-when-done bits are kept from the stored flags. Every other bit
  // is derived from the definition, so a bit without a setting there reads back as 0.
  std::uint32_t f = FTask.Legacy.Flags & (TASK_FLAG_INTERACTIVE | TASK_FLAG_DELETE_WHEN_DONE);
  if (!s.Enabled) f |= TASK_FLAG_DISABLED;
  if (s.Hidden) f |= TASK_FLAG_HIDDEN;
  if (FTask.Definition->Principal.LogonType == TASK_LOGON_INTERACTIVE_TOKEN) f |= TASK_FLAG_RUN_ONLY_IF_LOGGED_ON;
  if (s.RunOnlyIfIdle) f |= TASK_FLAG_START_ONLY_IF_IDLE;
  if (s.WakeToRun) f |= TASK_FLAG_SYSTEM_REQUIRED;
  if (s.IdleSettings.StopOnIdleEnd) f |= TASK_FLAG_KILL_ON_IDLE_END;
  if (s.IdleSettings.RestartOnIdle) f |= TASK_FLAG_RESTART_ON_IDLE_RESUME;
  if (s.DisallowStartIfOnBatteries) f |= TASK_FLAG_DONT_START_IF_ON_BATTERIES;
  if (s.StopIfGoingOnBatteries) f |= TASK_FLAG_KILL_IF_GOING_ON_BATTERIES;
  if (s.RunOnlyIfNetworkAvailable) f |= TASK_FLAG_RUN_IF_CONNECTED_TO_INTERNET;
  return f;
}

void ITask::SetFlags(std::uint32_t f) {
  ITaskSettings& s = FTask.Definition->Settings;
  FTask.Legacy.Flags = f & (TASK_FLAG_INTERACTIVE | TASK_FLAG_DELETE_WHEN_DONE);
  s.Enabled = !(f & TASK_FLAG_DISABLED);
  s.Hidden = f & TASK_FLAG_HIDDEN;
  IPrincipal& p = FTask.Definition->Principal;
  // A service-account logon stays as it is. Otherwise RUN_ONLY_IF_LOGGED_ON chooses the
  // interactive token, and its absence chooses the password logon.
  if (p.LogonType != TASK_LOGON_SERVICE_ACCOUNT)
    p.LogonType = (f & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON) ? TASK_LOGON_INTERACTIVE_TOKEN : TASK_LOGON_PASSWORD;
  s.RunOnlyIfIdle = f & TASK_FLAG_START_ONLY_IF_IDLE;
  s.WakeToRun = f & TASK_FLAG_SYSTEM_REQUIRED;
  s.IdleSettings.StopOnIdleEnd = f & TASK_FLAG_KILL_ON_IDLE_END;
  s.IdleSettings.RestartOnIdle = f & TASK_FLAG_RESTART_ON_IDLE_RESUME;
  s.DisallowStartIfOnBatteries = f & TASK_FLAG_DONT_START_IF_ON_BATTERIES;
  s.StopIfGoingOnBatteries = f & TASK_FLAG_KILL_IF_GOING_ON_BATTERIES;
  s.RunOnlyIfNetworkAvailable = f & TASK_FLAG_RUN_IF_CONNECTED_TO_INTERNET;
  FDirty = true;
}

void ITask::SetPriority(std::uint32_t priority) {
  FTask.Legacy.Priority = priority;
  FDirty = true;
}

std::uint32_t ITask::GetMaxRunTime() const {
  auto seconds = ParseIsoDuration(FTask.Definition->Settings.ExecutionTimeLimit);
  // "PT1H" gives 3600 s, which returns 3600000 ms. An unreadable limit, zero, or a value at or
  // past the infinite mark all return infinite.
  if (!seconds || *seconds == 0 || *seconds * 1000 >= TASK_MAX_RUN_TIME_INFINITE) return TASK_MAX_RUN_TIME_INFINITE;
  return static_cast<std::uint32_t>(*seconds * 1000);
}

void ITask::SetMaxRunTime(std::uint32_t ms) {
  // Milliseconds round up to whole seconds (1500 gives 2). Infinite is stored as "PT0S", which
  // GetMaxRunTime reads back as infinite.
  FTask.Definition->Settings.ExecutionTimeLimit = ms == TASK_MAX_RUN_TIME_INFINITE
                                                      ? "PT0S"
                                                      : IsoDurationText((std::int64_t(ms) + 999) / 1000);
  FDirty = true;
}

void ITask::GetIdleWait(std::uint16_t& idle, std::uint16_t& deadline) const {
  const IIdleSettings& s = FTask.Definition->Settings.IdleSettings;
  // Whole minutes, rounded down: "PT90S" gives 1, and an unreadable value gives 0.
  idle = static_cast<std::uint16_t>(ParseIsoDuration(s.IdleDuration).value_or(0) / 60);
  deadline = static_cast<std::uint16_t>(ParseIsoDuration(s.WaitTimeout).value_or(0) / 60);
}

void ITask::SetIdleWait(std::uint16_t idle, std::uint16_t deadline) {
  IIdleSettings& s = FTask.Definition->Settings.IdleSettings;
  s.IdleDuration = IsoDurationText(std::int64_t(idle) * 60);
  s.WaitTimeout = IsoDurationText(std::int64_t(deadline) * 60);
  FDirty = true;
}

int ITask::GetExitCode() { return FEnv->Store->ReadState(FTask.Id).LastResult; }

std::string ITask::GetExitCodeText() { return FTask.Id.empty() ? "" : FEnv->Store->ReadState(FTask.Id).LastResultText; }

std::uint32_t ITask::GetStatus() {
  if (FRemote) return SCHED_S_TASK_NOT_SCHEDULED;
  // A work item never saved has no Id and is judged with an empty run state.
  const TTaskRunState state = FTask.Id.empty() ? TTaskRunState() : FEnv->Store->ReadState(FTask.Id);
  return LegacyTaskStatus(*FTask.Definition, state, !state.Running.empty(), FEnv->System->NowMoment());
}

TSystemTime ITask::GetMostRecentRunTime() {
  const TTaskRunState state = FTask.Id.empty() ? TTaskRunState() : FEnv->Store->ReadState(FTask.Id);
  return SystemTimeOf(state.HasRun ? state.LastRunTime : 0);
}

TSystemTime ITask::GetNextRunTime() {
  if (FRemote || !FTask.Definition->Settings.Enabled) return {};
  return SystemTimeOf(NextRunWallTime(*FTask.Definition, *FEnv->System));
}

void ITask::SetWorkItemData(const std::string& bytes) {
  if (bytes.size() > kMaxData)
    throw ETaskServiceError("The binary data of a task may hold at most 65535 bytes.", E2BIG);
  FTask.Definition->Data = bytes;
  FDirty = true;
}

void ITask::Run() {
  // A work item never saved has no Id and counts as a missing task.
  auto current = FTask.Id.empty() ? std::nullopt : FEnv->Store->FindById(FTask.Id);
  if (!current) throw NoSuchTask(FTask.Name);
  StartNow(*FEnv, *current, FRemote);
}

ITaskTriggerPtr ITask::GetTrigger(int index) const {
  // DeleteTrigger calls this check before erasing, so a bad index throws before either list
  // changes.
  if (index < 0 || index >= GetTriggerCount())
    throw ETaskServiceError("There is no trigger " + std::to_string(index) + ".", EINVAL);
  return FTriggers[static_cast<size_t>(index)];
}

ITaskTriggerPtr ITask::CreateTrigger(int& index) {
  auto trigger = FTask.Definition->CreateTrigger(TASK_TRIGGER_TIME);
  // A new trigger starts at the current time, cut to whole seconds.
  trigger->StartBoundary = BoundaryText(static_cast<double>(static_cast<std::int64_t>(FEnv->System->Now())));
  FTriggers.push_back(std::make_shared<ITaskTrigger>(this, trigger));
  index = GetTriggerCount() - 1;
  FDirty = true;
  return FTriggers.back();
}

void ITask::DeleteTrigger(int index) {
  GetTrigger(index);
  auto& triggers = FTask.Definition->Triggers;
  triggers.erase(triggers.begin() + index);
  FTriggers.erase(FTriggers.begin() + index);
  FDirty = true;
}

void ITask::Save() {
  CheckTaskName(FTask.Name);
  IPrincipal& p = FTask.Definition->Principal;
  // The account is checked again, because the setters may have changed the principal since it was
  // set.
  p.UserId = AccountFor(*FEnv, p.UserId, p.LogonType == TASK_LOGON_SERVICE_ACCOUNT);
  FTask.Model = 1;
  Persist(*FEnv, FTask);
  // The task is marked clean only once Persist has succeeded; a failed save leaves it dirty.
  FDirty = false;
}

std::string ITask::GetCurFile() const {
  const std::string folder = FEnv->Store->Folder();
  // Empty for a store without a folder or for a task never saved.
  return folder.empty() || FTask.Id.empty() ? "" : folder + "/" + FTask.Id + ".task";
}

// Connect with its defaults connects to this computer.
ITaskScheduler::ITaskScheduler(std::shared_ptr<TTaskEnvironment> env) : FService(std::move(env)) { FService.Connect(); }

std::vector<std::string> ITaskScheduler::Enum() {
  std::vector<std::string> names;
  // The 1.0 model lists every task, hidden or not, with the ".job" suffix.
  for (const auto& task : FService.Environment()->Store->List()) names.push_back(task.Name + ".job");
  return names;
}

ITaskPtr ITaskScheduler::Activate(const std::string& name) {
  auto task = FService.Environment()->Store->Find(WithoutJob(name));
  if (!task) throw NoSuchTask(WithoutJob(name));
  // The work item counts as remote when the target computer differs from this host's name.
  const bool remote = GetTargetComputer() != FService.Environment()->System->HostName();
  return std::make_shared<ITask>(FService.Environment(), std::move(*task), true, remote);
}

ITaskPtr ITaskScheduler::NewWorkItem(const std::string& name) {
  const std::string bare = WithoutJob(name);
  CheckTaskName(bare);
  if (FService.Environment()->Store->Find(bare))
    throw ETaskServiceError("The task \"" + bare + "\" already exists.", EEXIST);
  TStoredTask task;
  task.Name = bare;
  task.Model = 1;
  // The kNoTaskFile stamp tells that no file was read. DeleteTask and RegisterTaskDefinition treat
  // it the same as no stamp.
  task.ReadStamp = kNoTaskFile;
  const bool remote = GetTargetComputer() != FService.Environment()->System->HostName();
  return std::make_shared<ITask>(FService.Environment(), std::move(task), false, remote);
}

void ITaskScheduler::Delete(const std::string& name, const std::string& readStamp) {
  // Deletion goes through the root folder, with the same stamp checks.
  FService.GetFolder("")->DeleteTask(WithoutJob(name), 0, readStamp);
}

// Reconnects, which swaps the store for the one of the named computer.
void ITaskScheduler::SetTargetComputer(const std::string& name) { FService.Connect(name); }
