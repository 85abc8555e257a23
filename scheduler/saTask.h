#pragma once
// The task scheduler: TTaskScheduler (the scheduler of this computer and its
// name-sorted list of tasks), TTaskItem (one task), TTriggers and TTrigger
// (its schedule). The same calls serve both scheduler models: 2.0 (systemd
// user timers) and 1.0 (the crontab); RunningVistaOrLater tells which one is
// in use. Everything runs on the thread that made the scheduler.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/taskscheduler/TaskService.h"
#include "scheduler/saUtils.h"

class ESchedulerError : public Exception {
  using Exception::Exception;
};
class ETaskError : public Exception {
  using Exception::Exception;
};
class ETriggerError : public Exception {
  using Exception::Exception;
};

class TTaskScheduler;
class TTaskItem;
class TTriggers;

enum TTaskDuplicate { tdError, tdActivateFirst };

enum TTaskFlag {
  tfInteractive,
  tfDeleteWhenDone,
  tfDisabled,
  tfHidden,
  tfRunOnlyIfLoggedOn,
  tfStartOnlyIfIdle,
  tfSystemRequired,
  tfKillOnIdleEnd,
  tfRestartOnIdleResume,
  tfDontStartIfOnBatteries,
  tfKillIfGoingOnBatteries,
  tfRunIfConnectedToInternet,
};
using TTaskFlags = std::set<TTaskFlag>;

enum TTaskVistaFlag {
  tfvAllowDemandStart,
  tfvAllowHardTerminate,
  tfvDisallowStartIfOnBatteries,
  tfvStopIfGoingOnBatteries,
  tfvEnabled,
  tfvHidden,
  tfvRunOnlyIfIdle,
  tfvStopOnIdleEnd,
  tfvRestartOnIdle,
  tfvRunOnlyIfNetworkAvailable,
  tfvStartWhenAvailable,
  tfvWakeToRun,
  tfvNeedLogon,
};
using TTaskVistaFlags = std::set<TTaskVistaFlag>;

enum TTaskPriority { tpIdle, tpNormal, tpHigh, tpRealTime };

enum TTaskStatus {
  tsReady,
  tsRunning,
  tsDisabled,
  tsHasNotRun,
  tsNoMoreRuns,
  tsNotScheduled,
  tsTerminated,
  tsNoValidTriggers,
  ts2Unknown,
  ts2Disabled,
  ts2Queued,
  ts2Ready,
  ts2Running,
};
// "Ready", "Running", "Disabled", "Has not run", ... as the task list shows them.
std::string TaskStatusName(TTaskStatus status);

enum TTaskInstancesPolicy { tipParallel, tipQueue, tipIgnoreNew, tipStopExisting };

struct TIdleTime {
  std::uint16_t wIdleMinutes = 0;
  std::uint16_t wDeadlineMinutes = 0;
};

// The six 2.0 time properties, in this order.
struct TTaskTimeProperties {
  std::string ExecutionTimeLimit;
  std::string RestartInterval;
  std::string RestartCount;  // decimal
  std::string DeleteExpiredTaskAfter;
  std::string IdleWaitTimeout;
  std::string IdleDuration;
};

enum TPageType { ptTask, ptSchedule, ptSettings };
using TPageTypes = std::set<TPageType>;

enum TTriggerType {
  ttOnce,
  ttDaily,
  ttWeekly,
  ttMonthlyDate,
  ttMonthlyDow,
  ttOnIdle,
  ttAtStartup,
  ttAtLogon,
  ttOnConnect,
  ttOnDisconnect,
  ttOnLock,
  ttOnUnlock,
  ttUnknown,
};

enum TVistaMDOWWeek { tvmdowFirst, tvmdowSecond, tvmdowThird, tvmdowFourth, tvmdowLast };
using TVistaMDOWWeeks = std::set<TVistaMDOWWeek>;

// (Sender, Task, CanAdd): CanAdd is true on entry; clearing it drops the task.
using TOnBeforeTaskAddedEvent = std::function<void(TTaskScheduler* sender, TTaskItem* task, bool& canAdd)>;

// ---------------------------------------------------------------------------

class TTrigger : public TObject {
public:
  explicit TTrigger(TTriggers* owner);

  TTriggerType TriggerType() const { return static_cast<TTriggerType>(FTaskTrigger.TriggerType); }
  void SetTriggerType(TTriggerType value) { FTaskTrigger.TriggerType = value; }
  TDateTime BeginDate() const;
  void SetBeginDate(TDateTime value);
  TDateTime EndDate() const;
  void SetEndDate(TDateTime value);
  TDateTime StartTime() const;
  void SetStartTime(TDateTime value);
  std::uint32_t Duration() const;  // minutes
  void SetDuration(std::uint32_t minutes);
  std::uint32_t Interval() const;  // minutes
  void SetInterval(std::uint32_t minutes);
  bool KillAtDurationEnd() const;
  void SetKillAtDurationEnd(bool value);
  bool HasEndDate() const { return FTaskTrigger.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE; }
  void SetHasEndDate(bool value);
  bool Enabled() const { return !(FTaskTrigger.rgFlags & TASK_TRIGGER_FLAG_DISABLED); }
  void SetEnabled(bool value);
  const TTriggerTypeUnion& Details() const { return FTaskTrigger.Type; }
  void SetDetails(const TTriggerTypeUnion& value) { FTaskTrigger.Type = value; }
  const std::string& UserName() const { return FUserName; }
  void SetUserName(const std::string& value) { FUserName = value; }
  std::uint32_t ConnectionType() const { return FConnectionType; }
  void SetConnectionType(std::uint32_t value) { FConnectionType = value; }
  const TVistaMDOWWeeks& VistaMonthlyDOWWeeks() const { return FVistaMDOWWeeks; }
  void SetVistaMonthlyDOWWeeks(const TVistaMDOWWeeks& value);
  std::string AsString() const;
  // The whole record (the 1.0 trigger record; on 2.0 the editing state).
  const TTaskTriggerRecord& TaskTrigger() const { return FTaskTrigger; }

  TDateTime GetStartVistaDateTime() const;
  void SetTimeTrigger();
  void SetDailyTrigger();
  TTaskTriggerRecord GetDailyTrigger();
  void SetWeeklyTrigger();
  TTaskTriggerRecord GetWeeklyTrigger();
  void SetMonthlyTrigger();
  TTaskTriggerRecord GetMonthlyTrigger();
  void SetMonthlyDOWTrigger();
  TTaskTriggerRecord GetMonthlyDOWTrigger();
  void SetIdleTrigger();
  void SetBootTrigger();
  void SetLogonTrigger();
  void SetSessionStateChangeTrigger();

  // The trigger held: 1.0 or 2.0.
  ITaskTriggerPtr FInterface;
  std::shared_ptr<ITrigger> FInterfaceVista;

private:
  friend class TTriggers;
  std::string StartBoundaryText() const;
  std::string EndBoundaryText() const;
  void WriteBoundaries(bool endBoundary);
  void WriteMonthlyDOW();
  void WriteEventSettings();
  TTaskItem* Item() const;

  TTaskTriggerRecord FTaskTrigger;
  TTriggers* FTaskTriggers;
  std::uint32_t FConnectionType = 0;
  std::string FUserName;
  TVistaMDOWWeeks FVistaMDOWWeeks;
};

class TTriggers : public TObject {
public:
  explicit TTriggers(TTaskItem* owner) : FTaskItem(owner) {}
  ~TTriggers() override;
  TTriggers(const TTriggers&) = delete;
  TTriggers& operator=(const TTriggers&) = delete;

  // A new trigger of the kind (on 2.0 none for ttUnknown).
  TTrigger* Add(TTriggerType kind);
  void Clear();
  TTrigger* GetItem(int index) const;
  TTrigger* operator[](int index) const { return GetItem(index); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void GetTriggerStrings(TStrings& strings);
  void InitTriggers();
  void UpdateTriggers();
  TTaskItem* TaskItem() const { return FTaskItem; }

private:
  TTrigger* Append();
  TTaskItem* FTaskItem;
  std::vector<std::unique_ptr<TTrigger>> FItems;
};

// ---------------------------------------------------------------------------

class TTaskItem : public TObject {
public:
  TTaskItem(TTaskScheduler* manager, const std::string& taskName);
  ~TTaskItem() override;
  TTaskItem(const TTaskItem&) = delete;
  TTaskItem& operator=(const TTaskItem&) = delete;

  std::string Name() const;
  std::string ApplicationName();
  void SetApplicationName(const std::string& value);
  std::string Parameters();
  void SetParameters(const std::string& value);
  std::string WorkingDirectory();
  void SetWorkingDirectory(const std::string& value);
  std::string Comment();
  void SetComment(const std::string& value);
  std::string Creator();
  void SetCreator(const std::string& value);
  std::string AccountName();
  TTaskFlags Flags();
  void SetFlags(const TTaskFlags& value);
  TTaskPriority Priority();
  void SetPriority(TTaskPriority value);
  TIdleTime IdleTime();
  void SetIdleTime(const TIdleTime& value);
  std::uint32_t MaxRunTime();  // milliseconds
  void SetMaxRunTime(std::uint32_t value);
  int ExitCode();
  // The last result in words: how the last run ended, or why the last start
  // did not run ("" before the first).
  std::string ExitCodeText();
  // The id the task is stored under.
  std::string TaskId();
  TTaskStatus Status();
  TDateTime MostRecentRunTime();
  TDateTime NextRunTime();
  bool IsDirty();
  std::string CurFile();
  TTriggers* Triggers();
  std::string TriggerString();
  TTaskVistaFlags VistaFlags();
  void SetVistaFlags(const TTaskVistaFlags& value);
  TTaskInstancesPolicy TaskInstancesPolicy();
  void SetTaskInstancesPolicy(TTaskInstancesPolicy value);
  int ActionsCount();
  int CurrentAction() const { return CurrentTask; }
  void SetCurrentAction(int value) { CurrentTask = value; }
  std::string MailServer();
  void SetMailServer(const std::string& value);
  std::string MailSubject();
  void SetMailSubject(const std::string& value);
  std::string MailSendTo();
  void SetMailSendTo(const std::string& value);
  std::string MailSendFrom();
  void SetMailSendFrom(const std::string& value);
  std::string MailContent();
  void SetMailContent(const std::string& value);
  std::string MessTitle();
  void SetMessTitle(const std::string& value);
  std::string MessText();
  void SetMessText(const std::string& value);
  ITaskDefinitionPtr TaskDefinition() const { return FTaskDefinition; }
  // The task interface held: the 1.0 work item, or the 2.0 registered task.
  ITaskPtr TaskInterface() const { return FInterface; }
  IRegisteredTaskPtr RegisteredTask() const { return FRegisteredTask; }
  TTaskScheduler* TaskScheduler() const { return FTaskManager; }

  void Activate();
  // Saving acts only on the task file as this item read it, or for a new
  // task only where its name is free: a task changed, made or deleted
  // meanwhile raises ETaskChangedError, and nothing is written.
  void Deactivate(bool saveChanges);
  // The task file as this item read it ("" for a new task).
  std::string ReadStamp() const;
  // The next save replaces the task file as it is now (or makes a task where
  // it was deleted): after the user said so.
  void TakeOver();
  void Run();
  void SetAccountInformation(const std::string& accountName, const std::string& password);
  // 1.0: the schedule and settings pages of the task, shown by the forms
  // library through DisplayTaskPagesProc (which returns whether it changed
  // the task); the trigger list is reloaded afterwards.
  void DisplayTaskPages(void* parentWindow, const TPageTypes& pages, const std::string& caption);
  static std::function<bool(TTaskItem*, void*, const TPageTypes&, const std::string&)> DisplayTaskPagesProc;
  void InsertAction(int type);
  void RemoveAction(int index);
  void GetTasksLists(TStrings& list1, TStrings& list2);
  void GetTimeProperties(TTaskTimeProperties& value);
  void SetTimeProperties(const TTaskTimeProperties& value);
  void GetBinaryData(TStream& stream);
  // Stores the bytes from the stream's position on; more than 65,535 bytes
  // raise ETaskError and change nothing.
  void SetBinaryData(TStream& stream);

  // Fields the scheduler and the trigger list use.
  ITaskPtr FInterface;                 // 1.0
  IRegisteredTaskPtr FRegisteredTask;  // 2.0
  TTaskScheduler* FTaskManager;
  std::string FTaskName;
  std::unique_ptr<TTriggers> FTriggers;
  ITaskDefinitionPtr FTaskDefinition;
  int CurrentTask = 0;
  std::string FTaskSched2UserID;
  std::string FTaskSched2Pw;  // never set: passwords are not kept
  std::string FReadStamp;     // 1.0: the task file as the list read it
  std::string FTakeOver;      // 2.0: the stamp TakeOver took, for the next save

private:
  bool Vista() const;
  void Register(ITaskFolder& folder, const std::string& name, const std::string& userId, const std::string& password,
                int logonType);
  void RequireActive();
  void RequireInterface();
  ETaskServiceError OnlyOn1() const;
  IAction& ActionAt(int index);
  IAction& EnsureExecAction();
  IAction* CurrentOf(int type);
};

// ---------------------------------------------------------------------------

class TTaskScheduler : public TComponent {
public:
  // Without an environment, the default one (the user's own schedule).
  explicit TTaskScheduler(TComponent* owner = nullptr, std::shared_ptr<TTaskEnvironment> environment = nullptr);
  ~TTaskScheduler() override;

  bool Active() const;
  void SetActive(bool value);
  bool AutoRefresh = false;
  TTaskDuplicate Duplicate = tdError;
  TOnBeforeTaskAddedEvent OnBeforeTaskAdded;
  bool UseTaskScheduler1Only = false;
  std::string Version() const { return "2.0.9"; }
  void SetVersion(const std::string&) {}
  bool ShowHidden = false;
  std::string CurrentFolderPath;

  int Count() const { return static_cast<int>(FItems.size()); }
  TTaskItem* GetItem(int index) const;
  TTaskItem* operator[](int index) const { return GetItem(index); }
  std::string TargetComputer();
  void SetTargetComputer(const std::string& value);
  void SetVistaSelectedFolder(const ITaskFolderPtr& folder);

  void Open();
  void Close();
  bool StartScheduler();
  // Reads the tasks again; the task files the store refuses (a link, another
  // user's file, a value that cannot be read) are not among them but in RefusedFiles.
  void Refresh();
  void Clear();
  // The task files the last Refresh found refused, by id, with the reason.
  const std::vector<TRefusedTaskFile>& RefusedFiles() const { return FRefused; }
  TTaskItem* ActivateTask(const std::string& taskName);
  TTaskItem* CreateNewItem(const std::string& taskName);
  // Removes the task from the service, then from the list: a failure leaves both as they were.
  // With a read stamp, only the task file as read (ETaskChangedError otherwise).
  void DeleteTask(const std::string& taskName, const std::string& readStamp = "");
  bool RunningVistaOrLater() const { return FVistaOrLater && !UseTaskScheduler1Only; }

  ITaskServicePtr FTaskService;
  ITaskSchedulerPtr FITS;
  const std::shared_ptr<TTaskEnvironment>& Environment() const { return FEnvironment; }

private:
  bool FindItem(const std::string& name, int& index) const;
  ITaskFolderPtr Folder();
  void Insert(int index, std::unique_ptr<TTaskItem> item);

  std::shared_ptr<TTaskEnvironment> FEnvironment;
  std::vector<IRegisteredTaskPtr> FTaskCollection;
  std::vector<TRefusedTaskFile> FRefused;
  std::string FTargetPC;
  std::vector<std::unique_ptr<TTaskItem>> FItems;
  bool FVistaOrLater;
};

// "name.job" unless the name already ends with ".job" (any letter case), and back.
std::string AddJobExt(const std::string& name);
std::string RemoveJobExt(const std::string& name);
