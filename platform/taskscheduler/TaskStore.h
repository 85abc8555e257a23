#pragma once
// Where scheduled tasks are kept. The store is the one source of truth: the
// timers, the crontab block and the autostart entries are made from it, and
// the runner reads a task from it before every run.
//
// TFileTaskStore keeps one INI file per task, "<id>.task", and the runner's
// record of its runs, "<id>.state", in one folder (made mode 0700; files 0600,
// written to a temporary file and renamed); the runner adds the task's log
// "<id>.log" and its lock files "<id>.lock" and "<id>.state.lock". Ids are 16 lower-case hex digits
// and never change; names are unique ignoring letter case. A task file is read
// only as the runner may run it (FindForRun): every other one is left out of
// List(), so it gets no timer nor crontab line, and Refused() tells why.
// TMemoryTaskStore keeps the same in memory, for tests.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/taskscheduler/TaskDefinition.h"

// A task file that the store leaves out, and the reason the runner gives.
struct TRefusedTaskFile {
  std::string Id;
  std::string File;
  std::string Reason;
};

// The largest task file read; a task never comes near it (its binary data is
// at most 65,535 bytes), so a larger file is refused without being read.
constexpr std::int64_t kMaxTaskFileSize = 4 << 20;

class TTaskStore {
public:
  virtual ~TTaskStore() = default;
  // Every task, in no particular order.
  virtual std::vector<TStoredTask> List() = 0;
  virtual std::optional<TStoredTask> FindById(const std::string& id) = 0;
  // The task as the runner may run it. A file store refuses a task file that
  // is not a regular file owned by the user running it, or that its group or
  // others may write, and likewise a task file in a folder that is not the
  // user's own or that its group or others may write: then there is no task
  // and `refusal` says why.
  virtual std::optional<TStoredTask> FindForRun(const std::string& id, std::string& refusal) {
    refusal.clear();
    return FindById(id);
  }
  // The task files the last List() left out, by id.
  virtual std::vector<TRefusedTaskFile> Refused() const { return {}; }
  // Whether the runner may write the run state, log and locks of the store's
  // tasks: a file store's folder is the running user's own.
  virtual bool IsOwnFolder() const { return true; }
  // The task of that name, ignoring letter case.
  std::optional<TStoredTask> Find(const std::string& name);
  // Creates or replaces the task. A task without an id takes the id (and the
  // creation time) of the task of the same name, or a new one. With a
  // ReadStamp, only the file as read is replaced (or, with kNoTaskFile, only
  // where there is none): ETaskChangedError otherwise, and nothing changes.
  // The task then holds the stamp of the file written.
  virtual void Save(TStoredTask& task) = 0;
  // Removes the task with everything of it (run state, log, lock files);
  // raises ETaskServiceError when the task cannot be removed (then nothing
  // changed). With a read stamp, only the file as read (ETaskChangedError otherwise).
  virtual void Remove(const std::string& id, const std::string& readStamp = "") = 0;
  // The run state; Running and Queued hold only processes that still live.
  // A record that cannot be read as written (damaged, or not a regular file)
  // reads as one with its Damage said.
  virtual TTaskRunState ReadState(const std::string& id) = 0;
  // Changes the run state under the store's lock.
  virtual void UpdateState(const std::string& id, const std::function<void(TTaskRunState&)>& change) = 0;
  // The folder of a file store, empty for one in memory.
  virtual std::string Folder() const { return ""; }
};

// Whether a text is a task id.
bool IsTaskId(const std::string& text);
std::string NewTaskId();

class TFileTaskStore : public TTaskStore {
public:
  explicit TFileTaskStore(std::string folder);
  std::vector<TStoredTask> List() override;
  std::optional<TStoredTask> FindById(const std::string& id) override;
  std::optional<TStoredTask> FindForRun(const std::string& id, std::string& refusal) override;
  void Save(TStoredTask& task) override;
  void Remove(const std::string& id, const std::string& readStamp = "") override;
  TTaskRunState ReadState(const std::string& id) override;
  void UpdateState(const std::string& id, const std::function<void(TTaskRunState&)>& change) override;
  std::string Folder() const override { return FFolder; }
  std::vector<TRefusedTaskFile> Refused() const override { return FRefused; }
  bool IsOwnFolder() const override;

  // The files of a task.
  std::string TaskFile(const std::string& id) const { return FFolder + "/" + id + ".task"; }
  std::string StateFile(const std::string& id) const { return FFolder + "/" + id + ".state"; }
  std::string LockFile(const std::string& id) const { return FFolder + "/" + id + ".lock"; }
  std::string LogFile(const std::string& id) const { return FFolder + "/" + id + ".log"; }

private:
  void EnsureFolder();
  // The stamp of the task's file now ("" when there is none).
  std::string StampNow(const std::string& id);
  // Refuses, unless the task's file is the one read.
  void CheckAsRead(const std::string& id, const std::string& name, const std::string& readStamp);
  std::string FFolder;
  std::vector<TRefusedTaskFile> FRefused;
};

class TMemoryTaskStore : public TTaskStore {
public:
  std::vector<TStoredTask> List() override;
  std::optional<TStoredTask> FindById(const std::string& id) override;
  void Save(TStoredTask& task) override;
  void Remove(const std::string& id, const std::string& readStamp = "") override;
  TTaskRunState ReadState(const std::string& id) override;
  void UpdateState(const std::string& id, const std::function<void(TTaskRunState&)>& change) override;

  // Names (ignoring letter case) whose saving or removal fails, for tests.
  std::set<std::string> FailingNames;

private:
  bool Fails(const std::string& name) const;
  std::map<std::string, TStoredTask> FTasks;
  std::uint64_t FVersion = 0;
  std::map<std::string, TTaskRunState> FStates;
};

// The text of a task file and back (what TFileTaskStore writes and reads).
// A text is read whole or not at all: one without a task name gives no task
// (and `fault` is empty); so does one that holds anything not read as written,
// and `fault` then says the first such thing, naming its key or section
// ("holds a value that cannot be read: Key=value in [Section]"): a value that
// cannot be read (a number in any form but plain decimal digits or out of its
// range, an unknown kind, a date or a duration that is none), a NUL byte, a
// section or a key given twice, a key or section that task files do not have,
// a line that is no section, key or comment; and then a key or section that
// every task file the program writes holds and the text lacks (it was cut
// short): "lacks the key DaysInterval in [Trigger1], ...".
std::string TaskFileText(const TStoredTask& task);
std::optional<TStoredTask> TaskFromFileText(const std::string& text, std::string* fault = nullptr);
