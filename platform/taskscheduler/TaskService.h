#pragma once
// The task service in its two models, over a TTaskEnvironment (the store and
// what makes tasks fire). The 2.0 model: ITaskService, ITaskFolder (only the
// root folder "\" exists), IRegisteredTask and the definitions of
// TaskDefinition.h. The 1.0 model: ITaskScheduler with its ".job" work items
// (ITask) and their trigger records (ITaskTrigger). Both see every stored task.
//
// Accounts: a task always runs as the user who scheduled it; "System" (the
// service account) only when that user is root. Passwords are accepted and
// never kept. Another computer's tasks are kept apart and never fire.
// Failing calls raise ETaskServiceError with an errno-style code.
#include <memory>
#include <string>
#include <vector>

#include "platform/taskscheduler/TaskSystem.h"

// Checks a task name: not empty, no control characters and no "\".
void CheckTaskName(const std::string& name);

// ---------------------------------------------------------------------------
// 2.0

class IRegisteredTask {
public:
  IRegisteredTask(std::shared_ptr<TTaskEnvironment> env, TStoredTask task, bool remote);
  const std::string& Name() const { return FTask.Name; }
  std::string Path() const { return "\\" + FTask.Name; }
  const std::string& Id() const { return FTask.Id; }
  // The task file as it was read (TStoredTask::ReadStamp).
  const std::string& ReadStamp() const { return FTask.ReadStamp; }
  // The definition as registered; a copy that the caller may change.
  ITaskDefinitionPtr Definition() const { return FDefinition; }
  bool Enabled() const { return FTask.Definition->Settings.Enabled; }
  int State();
  TSystemTime LastRunTime();
  TSystemTime NextRunTime();
  int LastTaskResult();
  // The last result in words (TTaskRunState::LastResultText).
  std::string LastTaskResultText();
  // Starts the task now (its runner, detached). When the runner cannot be
  // started, raises ETaskServiceError saying why and records that as the last result.
  void Run();

private:
  std::shared_ptr<TTaskEnvironment> FEnv;
  TStoredTask FTask;
  ITaskDefinitionPtr FDefinition;
  bool FRemote;
};
using IRegisteredTaskPtr = std::shared_ptr<IRegisteredTask>;

class ITaskFolder {
public:
  ITaskFolder(std::shared_ptr<TTaskEnvironment> env, bool remote) : FEnv(std::move(env)), FRemote(remote) {}
  std::string Path() const { return "\\"; }
  // Raises ENOENT when there is no such task.
  IRegisteredTaskPtr GetTask(const std::string& name);
  // Every task, hidden ones only with TASK_ENUM_HIDDEN, in no particular order.
  std::vector<IRegisteredTaskPtr> GetTasks(int flags);
  // With a read stamp, only the task file as read (ETaskChangedError otherwise).
  void DeleteTask(const std::string& name, int flags, const std::string& readStamp = "");
  // Stores the definition under the name (TASK_CREATE, TASK_UPDATE or both) and
  // makes it fire. The user runs it: userId (else the principal's) must be the
  // current user, or "System" / TASK_LOGON_SERVICE_ACCOUNT for root. With a
  // read stamp (TStoredTask::ReadStamp), only over the task file as read, or
  // with kNoTaskFile only where the name is free (ETaskChangedError otherwise).
  IRegisteredTaskPtr RegisterTaskDefinition(const std::string& name, const ITaskDefinition& definition, int flags,
                                            const std::string& userId, const std::string& password, int logonType,
                                            const std::string& sddl = "", const std::string& readStamp = "");

private:
  std::shared_ptr<TTaskEnvironment> FEnv;
  bool FRemote;
};
using ITaskFolderPtr = std::shared_ptr<ITaskFolder>;

class ITaskService {
public:
  explicit ITaskService(std::shared_ptr<TTaskEnvironment> env = nullptr);
  // An empty server (or this computer's name, "localhost", ".") is this computer.
  void Connect(const std::string& server = "", const std::string& user = "", const std::string& domain = "",
               const std::string& password = "");
  bool Connected() const { return FConnected; }
  std::string TargetServer() const { return FServer; }
  // Only the root folder ("" or "\"); raises ENOENT for any other path.
  ITaskFolderPtr GetFolder(const std::string& path);
  ITaskDefinitionPtr NewTask(int flags);
  const std::shared_ptr<TTaskEnvironment>& Environment() const { return FEnv; }

private:
  std::shared_ptr<TTaskEnvironment> FBase, FEnv;
  std::string FServer;
  bool FConnected = false;
  bool FRemote = false;
};
using ITaskServicePtr = std::shared_ptr<ITaskService>;

// ---------------------------------------------------------------------------
// 1.0

class ITask;

class ITaskTrigger {
public:
  ITaskTrigger(ITask* owner, std::shared_ptr<ITrigger> trigger) : FOwner(owner), FTrigger(std::move(trigger)) {}
  TTaskTriggerRecord GetTrigger() const;
  void SetTrigger(const TTaskTriggerRecord& record);
  std::string GetTriggerString() const;
  const std::shared_ptr<ITrigger>& Trigger() const { return FTrigger; }

private:
  ITask* FOwner;
  std::shared_ptr<ITrigger> FTrigger;
};
using ITaskTriggerPtr = std::shared_ptr<ITaskTrigger>;

class ITask {
public:
  ITask(std::shared_ptr<TTaskEnvironment> env, TStoredTask task, bool saved, bool remote);

  std::string GetApplicationName() const;
  void SetApplicationName(const std::string& value);
  std::string GetParameters() const;
  void SetParameters(const std::string& value);
  std::string GetWorkingDirectory() const;
  void SetWorkingDirectory(const std::string& value);
  std::string GetComment() const { return FTask.Definition->RegistrationInfo.Description; }
  void SetComment(const std::string& value);
  std::string GetCreator() const { return FTask.Definition->RegistrationInfo.Author; }
  void SetCreator(const std::string& value);
  std::string GetAccountInformation() const { return FTask.Definition->Principal.UserId; }
  // An empty name asks for "System" (root only); the password is not kept.
  void SetAccountInformation(const std::string& name, const std::string& password);
  std::uint32_t GetFlags() const;
  void SetFlags(std::uint32_t flags);
  std::uint32_t GetPriority() const { return FTask.Legacy.Priority; }
  void SetPriority(std::uint32_t priority);
  std::uint32_t GetMaxRunTime() const;  // milliseconds, TASK_MAX_RUN_TIME_INFINITE for none
  void SetMaxRunTime(std::uint32_t milliseconds);
  void GetIdleWait(std::uint16_t& idleMinutes, std::uint16_t& deadlineMinutes) const;
  void SetIdleWait(std::uint16_t idleMinutes, std::uint16_t deadlineMinutes);
  int GetExitCode();
  // The last result in words (TTaskRunState::LastResultText).
  std::string GetExitCodeText();
  std::uint32_t GetStatus();
  TSystemTime GetMostRecentRunTime();
  TSystemTime GetNextRunTime();
  std::string GetWorkItemData() const { return FTask.Definition->Data; }
  // At most 65,535 bytes (ETaskServiceError E2BIG above).
  void SetWorkItemData(const std::string& bytes);
  // As IRegisteredTask::Run.
  void Run();

  int GetTriggerCount() const { return static_cast<int>(FTriggers.size()); }
  ITaskTriggerPtr GetTrigger(int index) const;
  // A new trigger (once, today) at the end; index receives its position.
  ITaskTriggerPtr CreateTrigger(int& index);
  void DeleteTrigger(int index);

  bool IsDirty() const { return FDirty; }
  void MarkDirty() { FDirty = true; }
  void Save();
  // The task's file ("" before the first save or in a store in memory).
  std::string GetCurFile() const;
  const TStoredTask& Stored() const { return FTask; }
  // The task file the next Save replaces: as read, or kNoTaskFile.
  void SetReadStamp(const std::string& stamp) { FTask.ReadStamp = stamp; }

private:
  IAction* ExecAction() const;
  IAction& EnsureExecAction();
  std::shared_ptr<TTaskEnvironment> FEnv;
  TStoredTask FTask;
  std::vector<ITaskTriggerPtr> FTriggers;
  bool FDirty;
  bool FRemote;
};
using ITaskPtr = std::shared_ptr<ITask>;

class ITaskScheduler {
public:
  explicit ITaskScheduler(std::shared_ptr<TTaskEnvironment> env = nullptr);
  // The names of every task with ".job".
  std::vector<std::string> Enum();
  // The work item of that name (with or without ".job"); raises ENOENT.
  ITaskPtr Activate(const std::string& name);
  // A new unsaved work item; raises EEXIST when the name is taken.
  ITaskPtr NewWorkItem(const std::string& name);
  // With a read stamp, only the task file as read (ETaskChangedError otherwise).
  void Delete(const std::string& name, const std::string& readStamp = "");
  void SetTargetComputer(const std::string& name);
  std::string GetTargetComputer() const { return FService.TargetServer(); }
  const std::shared_ptr<TTaskEnvironment>& Environment() const { return FService.Environment(); }

private:
  ITaskService FService;
};
using ITaskSchedulerPtr = std::shared_ptr<ITaskScheduler>;
