#include "platform/taskscheduler/TaskStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskOccurrences.h"

// ---------------------------------------------------------------------------
// Values in the task files. TMemIniFile trims values and drops a pair of
// enclosing quotes, so control characters, backslashes, quotes and blanks at
// the ends are written as escapes.

namespace {

std::string Escape(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    const bool atEnd = i == 0 || i + 1 == value.size();
    if (c == '\\')
      out += "\\\\";
    else if (c < 0x20 || c == 0x7F || c == '"' || c == '\'' || (c == ' ' && atEnd)) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else
      out += static_cast<char>(c);
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Unescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      if (value[i + 1] == '\\') {
        out += '\\';
        ++i;
        continue;
      }
      if (value[i + 1] == 'x' && i + 3 < value.size() && HexDigit(value[i + 2]) >= 0 && HexDigit(value[i + 3]) >= 0) {
        out += static_cast<char>(HexDigit(value[i + 2]) * 16 + HexDigit(value[i + 3]));
        i += 3;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

std::string HexBytes(const std::string& bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string BytesOfHex(const std::string& text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) break;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

const char* kTimeFormat = "yyyy-mm-dd hh:nn:ss.zzz";

std::string TimeText(TDateTime t) { return t == 0 ? "" : FormatDateTime(kTimeFormat, t); }
TDateTime TimeOf(const std::string& text) {
  TDateTime t = 0;
  return TryIsoStrToDateTime(text, t) ? t : 0;
}

// An occurrence in the run state: the moment in UTC ("2027-10-31T01:10:00Z"),
// so that the two passes of a time the clocks show twice are told apart. A
// local time without a zone (as earlier run states hold it) is the moment the
// clock first shows it.
std::string MomentStateText(TMoment moment) {
  if (moment == 0) return "";
  const time_t t = static_cast<time_t>(moment);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return BoundaryText(
             EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0)) +
         "Z";
}
TMoment MomentOfStateText(const std::string& text) {
  if (text.empty()) return 0;
  if (auto moment = BoundaryMoment(text)) return *moment;
  const TDateTime local = TimeOf(text);
  return local != 0 ? LocalMoment(local) : 0;
}

class TWriter {
public:
  TMemIniFile Ini;
  std::string Section;
  void S(const std::string& key, const std::string& value) { Ini.WriteString(Section, key, Escape(value)); }
  void I(const std::string& key, std::int64_t value) { Ini.WriteString(Section, key, std::to_string(value)); }
  void B(const std::string& key, bool value) { Ini.WriteString(Section, key, value ? "1" : "0"); }
};

class TReader {
public:
  TMemIniFile Ini;
  std::string Section;
  // The first value that cannot be read as written ("Key=value in [Section]").
  std::string Fault;
  std::string S(const std::string& key, const std::string& def = "") {
    return Ini.ValueExists(Section, key) ? Unescape(Ini.ReadString(Section, key, "")) : def;
  }
  // A number from lo to hi; a value that is not one is a fault (and `def` is taken).
  std::int64_t I(const std::string& key, std::int64_t def, std::int64_t lo = INT32_MIN, std::int64_t hi = INT32_MAX) {
    if (!Ini.ValueExists(Section, key)) return def;
    const std::string text = Ini.ReadString(Section, key, "");
    std::int64_t v;
    if (TryStrToInt64(text, v) && v >= lo && v <= hi) return v;
    Bad(key, text);
    return def;
  }
  // One of the listed numbers.
  int OneOf(const std::string& key, int def, std::initializer_list<int> values) {
    const std::int64_t v = I(key, def);
    if (std::find(values.begin(), values.end(), v) != values.end()) return static_cast<int>(v);
    Bad(key, Ini.ReadString(Section, key, ""));
    return def;
  }
  bool B(const std::string& key, bool def) { return I(key, def ? 1 : 0, 0, 1) != 0; }
  // A text that must satisfy `valid` when it is set.
  std::string Checked(const std::string& key, const std::function<bool(const std::string&)>& valid) {
    std::string text = S(key);
    if (!text.empty() && !valid(text)) Bad(key, text);
    return text;
  }
  void Bad(const std::string& key, const std::string& text) {
    if (!Fault.empty()) return;
    std::string shown = text.size() > 60 ? text.substr(0, 60) + "..." : text;
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    Fault = key + "=" + shown + " in [" + Section + "]";
  }
};

std::string Pids(const std::vector<int>& pids) {
  std::vector<std::string> parts;
  for (int p : pids) parts.push_back(std::to_string(p));
  return Join(parts, ",");
}

std::vector<int> PidsOf(const std::string& text) {
  std::vector<int> pids;
  for (const auto& part : Split(text, ",")) {
    int p;
    if (TryStrToInt(part, p) && p > 0) pids.push_back(p);
  }
  return pids;
}

std::string StateText(const TTaskRunState& s) {
  TWriter w;
  w.Section = "State";
  w.B("HasRun", s.HasRun);
  w.S("LastRunTime", TimeText(s.LastRunTime));
  w.S("LastRunEnd", TimeText(s.LastRunEnd));
  w.I("LastResult", s.LastResult);
  w.S("LastResultText", s.LastResultText);
  w.I("Results", s.Results);
  w.B("Terminated", s.Terminated);
  w.S("LastOccurrence", MomentStateText(s.LastOccurrence));
  w.S("LastBootId", s.LastBootId);
  w.S("Running", Pids(s.Running));
  w.S("Queued", Pids(s.Queued));
  return w.Ini.Text();
}

TTaskRunState StateOfText(const std::string& text) {
  TReader r;
  r.Ini.SetText(text);
  r.Section = "State";
  TTaskRunState s;
  s.HasRun = r.B("HasRun", false);
  s.LastRunTime = TimeOf(r.S("LastRunTime"));
  s.LastRunEnd = TimeOf(r.S("LastRunEnd"));
  s.LastResult = static_cast<int>(r.I("LastResult", 0));
  s.LastResultText = r.S("LastResultText");
  s.Results = static_cast<int>(r.I("Results", 0));
  s.Terminated = r.B("Terminated", false);
  s.LastOccurrence = MomentOfStateText(r.S("LastOccurrence"));
  s.LastBootId = r.S("LastBootId");
  s.Running = PidsOf(r.S("Running"));
  s.Queued = PidsOf(r.S("Queued"));
  return s;
}

// A runner process of the task that still lives (a crashed runner leaves its pid behind).
bool RunnerAlive(int pid, const std::string& id) {
  if (::kill(pid, 0) != 0 && errno != EPERM) return false;
  std::string cmdline;
  try {
    cmdline = ReadFileBytes("/proc/" + std::to_string(pid) + "/cmdline");
  } catch (const Exception&) {
    return false;
  }
  return cmdline.find(id) != std::string::npos;
}

ETaskServiceError StoreError(const std::string& what, int err) {
  return ETaskServiceError(what + " " + SysErrorMessage(err), err);
}

}  // namespace

std::string TaskFileText(const TStoredTask& task) {
  const ITaskDefinition& d = *task.Definition;
  TWriter w;
  w.Section = "Task";
  w.S("Name", task.Name);
  w.I("Model", task.Model);
  w.S("Created", TimeText(task.Created));
  w.S("Author", d.RegistrationInfo.Author);
  w.S("Description", d.RegistrationInfo.Description);
  w.S("Data", HexBytes(d.Data));
  w.I("Flags", task.Legacy.Flags);
  w.I("Priority", task.Legacy.Priority);

  const ITaskSettings& s = d.Settings;
  w.Section = "Settings";
  w.B("AllowDemandStart", s.AllowDemandStart);
  w.B("AllowHardTerminate", s.AllowHardTerminate);
  w.B("DisallowStartIfOnBatteries", s.DisallowStartIfOnBatteries);
  w.B("StopIfGoingOnBatteries", s.StopIfGoingOnBatteries);
  w.B("Enabled", s.Enabled);
  w.B("Hidden", s.Hidden);
  w.B("RunOnlyIfIdle", s.RunOnlyIfIdle);
  w.B("RunOnlyIfNetworkAvailable", s.RunOnlyIfNetworkAvailable);
  w.B("StartWhenAvailable", s.StartWhenAvailable);
  w.B("WakeToRun", s.WakeToRun);
  w.I("MultipleInstances", s.MultipleInstances);
  w.S("ExecutionTimeLimit", s.ExecutionTimeLimit);
  w.S("RestartInterval", s.RestartInterval);
  w.I("RestartCount", s.RestartCount);
  w.S("DeleteExpiredTaskAfter", s.DeleteExpiredTaskAfter);
  w.S("IdleDuration", s.IdleSettings.IdleDuration);
  w.S("IdleWaitTimeout", s.IdleSettings.WaitTimeout);
  w.B("StopOnIdleEnd", s.IdleSettings.StopOnIdleEnd);
  w.B("RestartOnIdle", s.IdleSettings.RestartOnIdle);

  w.Section = "Principal";
  w.S("UserId", d.Principal.UserId);
  w.I("LogonType", d.Principal.LogonType);
  w.I("RunLevel", d.Principal.RunLevel);

  for (size_t i = 0; i < d.Actions.size(); ++i) {
    const IAction& a = *d.Actions[i];
    w.Section = "Action" + std::to_string(i + 1);
    w.I("Type", a.Type);
    const std::pair<const char*, const std::string*> fields[] = {{"Path", &a.Path},
                                                                 {"Arguments", &a.Arguments},
                                                                 {"WorkingDirectory", &a.WorkingDirectory},
                                                                 {"ClassId", &a.ClassId},
                                                                 {"Data", &a.Data},
                                                                 {"Server", &a.Server},
                                                                 {"Subject", &a.Subject},
                                                                 {"To", &a.To},
                                                                 {"From", &a.From},
                                                                 {"Body", &a.Body},
                                                                 {"Title", &a.Title},
                                                                 {"MessageBody", &a.MessageBody}};
    for (const auto& [key, value] : fields)
      if (!value->empty()) w.S(key, *value);
  }
  for (size_t i = 0; i < d.Triggers.size(); ++i) {
    const ITrigger& t = *d.Triggers[i];
    w.Section = "Trigger" + std::to_string(i + 1);
    w.I("Type", t.Type);
    w.S("StartBoundary", t.StartBoundary);
    w.S("EndBoundary", t.EndBoundary);
    w.B("Enabled", t.Enabled);
    w.S("Interval", t.Repetition.Interval);
    w.S("Duration", t.Repetition.Duration);
    w.B("StopAtDurationEnd", t.Repetition.StopAtDurationEnd);
    w.I("DaysInterval", t.DaysInterval);
    w.I("WeeksInterval", t.WeeksInterval);
    w.I("DaysOfWeek", t.DaysOfWeek);
    w.I("DaysOfMonth", t.DaysOfMonth);
    w.I("MonthsOfYear", t.MonthsOfYear);
    w.I("WeeksOfMonth", t.WeeksOfMonth);
    w.B("RunOnLastWeekOfMonth", t.RunOnLastWeekOfMonth);
    w.S("UserId", t.UserId);
    w.I("StateChange", t.StateChange);
  }
  return w.Ini.Text();
}

std::optional<TStoredTask> TaskFromFileText(const std::string& text, std::string* fault) {
  if (fault) fault->clear();
  TReader r;
  r.Ini.SetText(text);
  r.Section = "Task";
  TStoredTask task;
  task.Name = r.S("Name");
  if (task.Name.empty()) return std::nullopt;
  task.Model = r.OneOf("Model", 2, {1, 2});
  task.Created = TimeOf(r.Checked("Created", [](const std::string& v) { return TimeOf(v) != 0; }));
  ITaskDefinition& d = *task.Definition;
  d.RegistrationInfo.Author = r.S("Author");
  d.RegistrationInfo.Description = r.S("Description");
  d.Data = BytesOfHex(r.Checked("Data", [](const std::string& v) { return BytesOfHex(v).size() * 2 == v.size(); }));
  task.Legacy.Flags = static_cast<std::uint32_t>(r.I("Flags", 0, 0, UINT32_MAX));
  task.Legacy.Priority = static_cast<std::uint32_t>(r.I("Priority", 0x20, 0, UINT32_MAX));

  ITaskSettings& s = d.Settings;
  r.Section = "Settings";
  s.AllowDemandStart = r.B("AllowDemandStart", s.AllowDemandStart);
  s.AllowHardTerminate = r.B("AllowHardTerminate", s.AllowHardTerminate);
  s.DisallowStartIfOnBatteries = r.B("DisallowStartIfOnBatteries", s.DisallowStartIfOnBatteries);
  s.StopIfGoingOnBatteries = r.B("StopIfGoingOnBatteries", s.StopIfGoingOnBatteries);
  s.Enabled = r.B("Enabled", s.Enabled);
  s.Hidden = r.B("Hidden", s.Hidden);
  s.RunOnlyIfIdle = r.B("RunOnlyIfIdle", s.RunOnlyIfIdle);
  s.RunOnlyIfNetworkAvailable = r.B("RunOnlyIfNetworkAvailable", s.RunOnlyIfNetworkAvailable);
  s.StartWhenAvailable = r.B("StartWhenAvailable", s.StartWhenAvailable);
  s.WakeToRun = r.B("WakeToRun", s.WakeToRun);
  s.MultipleInstances = r.OneOf(
      "MultipleInstances", s.MultipleInstances,
      {TASK_INSTANCES_PARALLEL, TASK_INSTANCES_QUEUE, TASK_INSTANCES_IGNORE_NEW, TASK_INSTANCES_STOP_EXISTING});
  s.ExecutionTimeLimit = r.S("ExecutionTimeLimit", s.ExecutionTimeLimit);
  s.RestartInterval = r.S("RestartInterval");
  s.RestartCount = static_cast<int>(r.I("RestartCount", 0, 0));
  s.DeleteExpiredTaskAfter = r.S("DeleteExpiredTaskAfter");
  s.IdleSettings.IdleDuration = r.S("IdleDuration", s.IdleSettings.IdleDuration);
  s.IdleSettings.WaitTimeout = r.S("IdleWaitTimeout", s.IdleSettings.WaitTimeout);
  s.IdleSettings.StopOnIdleEnd = r.B("StopOnIdleEnd", s.IdleSettings.StopOnIdleEnd);
  s.IdleSettings.RestartOnIdle = r.B("RestartOnIdle", s.IdleSettings.RestartOnIdle);

  r.Section = "Principal";
  d.Principal.UserId = r.S("UserId");
  d.Principal.LogonType = static_cast<int>(
      r.I("LogonType", d.Principal.LogonType, TASK_LOGON_NONE, TASK_LOGON_INTERACTIVE_TOKEN_OR_PASSWORD));
  d.Principal.RunLevel = r.OneOf("RunLevel", d.Principal.RunLevel, {TASK_RUNLEVEL_LUA, TASK_RUNLEVEL_HIGHEST});

  for (int i = 1; r.Ini.SectionExists("Action" + std::to_string(i)); ++i) {
    r.Section = "Action" + std::to_string(i);
    auto a = d.CreateAction(
        r.OneOf("Type", TASK_ACTION_EXEC,
                {TASK_ACTION_EXEC, TASK_ACTION_COM_HANDLER, TASK_ACTION_SEND_EMAIL, TASK_ACTION_SHOW_MESSAGE}));
    a->Path = r.S("Path");
    a->Arguments = r.S("Arguments");
    a->WorkingDirectory = r.S("WorkingDirectory");
    a->ClassId = r.S("ClassId");
    a->Data = r.S("Data");
    a->Server = r.S("Server");
    a->Subject = r.S("Subject");
    a->To = r.S("To");
    a->From = r.S("From");
    a->Body = r.S("Body");
    a->Title = r.S("Title");
    a->MessageBody = r.S("MessageBody");
  }
  const auto boundary = [](const std::string& v) { return ReadBoundary(v).has_value(); };
  for (int i = 1; r.Ini.SectionExists("Trigger" + std::to_string(i)); ++i) {
    r.Section = "Trigger" + std::to_string(i);
    auto t = d.CreateTrigger(
        r.OneOf("Type", TASK_TRIGGER_TIME,
                {TASK_TRIGGER_EVENT, TASK_TRIGGER_TIME, TASK_TRIGGER_DAILY, TASK_TRIGGER_WEEKLY, TASK_TRIGGER_MONTHLY,
                 TASK_TRIGGER_MONTHLYDOW, TASK_TRIGGER_IDLE, TASK_TRIGGER_REGISTRATION, TASK_TRIGGER_BOOT,
                 TASK_TRIGGER_LOGON, TASK_TRIGGER_SESSION_STATE_CHANGE}));
    t->StartBoundary = r.Checked("StartBoundary", boundary);
    t->EndBoundary = r.Checked("EndBoundary", boundary);
    t->Enabled = r.B("Enabled", true);
    t->Repetition.Interval = r.Checked("Interval", IsDurationOrEmpty);
    t->Repetition.Duration = r.Checked("Duration", IsDurationOrEmpty);
    t->Repetition.StopAtDurationEnd = r.B("StopAtDurationEnd", false);
    // The intervals a trigger record can hold; the trigger's own kind needs one of at least 1.
    t->DaysInterval = static_cast<int>(r.I("DaysInterval", 1, t->Type == TASK_TRIGGER_DAILY ? 1 : 0, 0xFFFF));
    t->WeeksInterval = static_cast<int>(r.I("WeeksInterval", 1, t->Type == TASK_TRIGGER_WEEKLY ? 1 : 0, 0xFFFF));
    t->DaysOfWeek = static_cast<int>(r.I("DaysOfWeek", 0, 0, 0x7F));
    t->DaysOfMonth = static_cast<std::uint32_t>(r.I("DaysOfMonth", 0, 0, UINT32_MAX));
    t->MonthsOfYear = static_cast<int>(r.I("MonthsOfYear", 0, 0, 0xFFF));
    t->WeeksOfMonth = static_cast<int>(r.I("WeeksOfMonth", 0, 0, 0x1F));
    t->RunOnLastWeekOfMonth = r.B("RunOnLastWeekOfMonth", false);
    t->UserId = r.S("UserId");
    t->StateChange = static_cast<int>(r.I("StateChange", 0));
  }
  if (!r.Fault.empty()) {
    if (fault) *fault = r.Fault;
    return std::nullopt;
  }
  return task;
}

// ---------------------------------------------------------------------------

std::optional<TStoredTask> TTaskStore::Find(const std::string& name) {
  for (auto& task : List())
    if (AnsiSameText(task.Name, name)) return std::move(task);
  return std::nullopt;
}

bool IsTaskId(const std::string& text) {
  if (text.size() != 16) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::string NewTaskId() {
  unsigned char bytes[8];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    throw StoreError("Cannot make a task id.", errno);
  return HexBytes(std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
}

// ---------------------------------------------------------------------------

TFileTaskStore::TFileTaskStore(std::string folder) : FFolder(ExcludeTrailingPathDelimiter(folder)) {}

void TFileTaskStore::EnsureFolder() {
  if (DirectoryExists(FFolder)) return;
  // The folder is made its owner's alone from the start; its parents as any folder.
  const std::string parent = ExtractFileDir(FFolder);
  if (!parent.empty()) ForceDirectories(parent);
  if (::mkdir(FFolder.c_str(), 0700) == 0)
    ::chmod(FFolder.c_str(), 0700);  // whatever the umask
  else if (!DirectoryExists(FFolder))
    throw StoreError("Cannot create the task folder \"" + FFolder + "\".", errno);
}

std::vector<TStoredTask> TFileTaskStore::List() {
  std::vector<TStoredTask> tasks;
  FRefused.clear();
  DIR* dir = ::opendir(FFolder.c_str());
  if (!dir) return tasks;
  std::vector<std::string> ids;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (EndsStr(".task", name) && IsTaskId(name.substr(0, name.size() - 5))) ids.push_back(name.substr(0, 16));
  }
  ::closedir(dir);
  std::string refusal;
  for (const auto& id : ids)
    if (auto task = FindForRun(id, refusal))
      tasks.push_back(std::move(*task));
    else if (!refusal.empty())
      FRefused.push_back({id, TaskFile(id), refusal});
  return tasks;
}

std::optional<TStoredTask> TFileTaskStore::FindById(const std::string& id) {
  std::string refusal;
  return FindForRun(id, refusal);
}

bool TFileTaskStore::IsOwnFolder() const {
  struct stat st {};
  return ::stat(FFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

namespace {

// What makes a task file or the task folder unsafe to run from, as cron
// judges a crontab: it is another user's, or its group or others may write it.
std::vector<std::string> OwnershipFaults(const struct stat& st) {
  std::vector<std::string> faults;
  if (st.st_uid != ::geteuid())
    faults.push_back("belongs to another user (uid " + std::to_string(st.st_uid) +
                     "), not to the user running it (uid " + std::to_string(::geteuid()) + ")");
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    faults.push_back(std::string("may be written by ") +
                     ((st.st_mode & S_IWGRP) && (st.st_mode & S_IWOTH) ? "its group and others"
                      : (st.st_mode & S_IWGRP)                         ? "its group"
                                                                       : "others") +
                     " (mode " + mode + ")");
  }
  return faults;
}

}  // namespace

std::optional<TStoredTask> TFileTaskStore::FindForRun(const std::string& id, std::string& refusal) {
  refusal.clear();
  if (!IsTaskId(id)) return std::nullopt;
  const std::string file = TaskFile(id);
  const std::string name = id + ".task";
  struct stat st {};
  // The folder the file is read from is the one checked: a folder that
  // another user has, or that others may write, lets them swap task files.
  int folderFd = ::open(FFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    const int err = errno;
    if (::stat(FFolder.c_str(), &st) != 0) return std::nullopt;  // no folder, no task
    refusal = S_ISDIR(st.st_mode)
                  ? "the task folder \"" + FFolder + "\" cannot be read: " + SysErrorMessage(err)
                  : "the task folder \"" + FFolder + "\" is " + FileKindName(st.st_mode) + ", not a folder";
    return std::nullopt;
  }
  std::unique_ptr<int, void (*)(int*)> folderGuard(&folderFd, [](int* f) { ::close(*f); });
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;  // no such task
  if (::fstat(folderFd, &st) != 0) {
    refusal = "the task folder \"" + FFolder + "\" cannot be read: " + SysErrorMessage(errno);
    return std::nullopt;
  }
  if (const auto faults = OwnershipFaults(st); !faults.empty()) {
    refusal = "the task folder \"" + FFolder + "\" " + Join(faults, " and ");
    return std::nullopt;
  }
  // What is checked is what is read: the one file opened, never through a link.
  int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;  // no such task
    refusal = S_ISREG(st.st_mode)
                  ? "the task file \"" + file + "\" cannot be read: " + SysErrorMessage(err)
                  : "the task file \"" + file + "\" is " + FileKindName(st.st_mode) + ", not a regular file";
    return std::nullopt;
  }
  std::unique_ptr<int, void (*)(int*)> guard(&fd, [](int* f) { ::close(*f); });
  if (::fstat(fd, &st) != 0) {
    refusal = "the task file \"" + file + "\" cannot be read: " + SysErrorMessage(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    refusal = "the task file \"" + file + "\" is " + FileKindName(st.st_mode) + ", not a regular file";
    return std::nullopt;
  }
  if (const auto faults = OwnershipFaults(st); !faults.empty()) {
    refusal = "the task file \"" + file + "\" " + Join(faults, " and ");
    return std::nullopt;
  }
  if (st.st_size > kMaxTaskFileSize) {
    refusal = "the task file \"" + file + "\" is " + std::to_string(st.st_size) +
              " bytes long, more than a task file can be (" + std::to_string(kMaxTaskFileSize) + " bytes)";
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      refusal = "the task file \"" + file + "\" cannot be read: " + SysErrorMessage(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxTaskFileSize)) {
      refusal = "the task file \"" + file + "\" is more than a task file can be (" + std::to_string(kMaxTaskFileSize) +
                " bytes)";
      return std::nullopt;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  std::string fault;
  auto task = TaskFromFileText(text, &fault);
  if (!task) {
    refusal = fault.empty() ? "the task file \"" + file + "\" holds no task"
                            : "the task file \"" + file + "\" holds a value that cannot be read: " + fault;
    return std::nullopt;
  }
  task->Id = id;
  return task;
}

void TFileTaskStore::Save(TStoredTask& task) {
  EnsureFolder();
  if (task.Id.empty()) {
    if (auto existing = Find(task.Name)) {
      task.Id = existing->Id;
      if (task.Created == 0) task.Created = existing->Created;
    } else {
      task.Id = NewTaskId();
    }
  }
  if (!IsTaskId(task.Id)) throw ETaskServiceError("The task id \"" + task.Id + "\" is not valid.", EINVAL);
  const std::string text = TaskFileText(task);
  if (text.size() > static_cast<size_t>(kMaxTaskFileSize))
    throw ETaskServiceError("The task \"" + task.Name + "\" is too large to be kept (more than " +
                                std::to_string(kMaxTaskFileSize) + " bytes).",
                            E2BIG);
  try {
    WriteFileAtomic(TaskFile(task.Id), text, 0600, true);
  } catch (const EFCreateError& e) {
    throw ETaskServiceError(e.Message(), EIO);
  }
}

void TFileTaskStore::Remove(const std::string& id) {
  if (!IsTaskId(id) || ::unlink(TaskFile(id).c_str()) != 0)
    throw StoreError("Cannot delete the task file \"" + TaskFile(id) + "\".", IsTaskId(id) ? errno : EINVAL);
  // Everything else of the task: its run record, its log and its locks.
  for (const std::string& file : {StateFile(id), StateFile(id) + ".lock", LogFile(id), LockFile(id)})
    ::unlink(file.c_str());
}

TTaskRunState TFileTaskStore::ReadState(const std::string& id) {
  TTaskRunState state;
  if (!IsTaskId(id) || !FileExists(StateFile(id))) return state;
  try {
    state = StateOfText(ReadFileBytes(StateFile(id)));
  } catch (const Exception&) {
    return state;
  }
  std::erase_if(state.Running, [&](int pid) { return !RunnerAlive(pid, id); });
  std::erase_if(state.Queued, [&](int pid) { return !RunnerAlive(pid, id); });
  return state;
}

void TFileTaskStore::UpdateState(const std::string& id, const std::function<void(TTaskRunState&)>& change) {
  if (!IsTaskId(id)) throw ETaskServiceError("The task id \"" + id + "\" is not valid.", EINVAL);
  EnsureFolder();
  const std::string lockName = StateFile(id) + ".lock";
  int fd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw StoreError("Cannot open \"" + lockName + "\".", errno);
  std::unique_ptr<int, void (*)(int*)> guard(&fd, [](int* f) { ::close(*f); });
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) throw StoreError("Cannot lock \"" + lockName + "\".", errno);
  TTaskRunState state = ReadState(id);
  change(state);
  try {
    WriteFileAtomic(StateFile(id), StateText(state), 0600, true);
  } catch (const EFCreateError& e) {
    throw ETaskServiceError(e.Message(), EIO);
  }
}

// ---------------------------------------------------------------------------

bool TMemoryTaskStore::Fails(const std::string& name) const {
  for (const auto& n : FailingNames)
    if (AnsiSameText(n, name)) return true;
  return false;
}

std::vector<TStoredTask> TMemoryTaskStore::List() {
  std::vector<TStoredTask> tasks;
  for (const auto& [id, task] : FTasks) tasks.push_back(task.Clone());
  return tasks;
}

std::optional<TStoredTask> TMemoryTaskStore::FindById(const std::string& id) {
  auto it = FTasks.find(id);
  if (it == FTasks.end()) return std::nullopt;
  return it->second.Clone();
}

void TMemoryTaskStore::Save(TStoredTask& task) {
  if (Fails(task.Name)) throw ETaskServiceError("Cannot save the task \"" + task.Name + "\".", EIO);
  if (task.Id.empty()) {
    if (auto existing = Find(task.Name)) {
      task.Id = existing->Id;
      if (task.Created == 0) task.Created = existing->Created;
    } else {
      task.Id = NewTaskId();
    }
  }
  FTasks[task.Id] = task.Clone();
}

void TMemoryTaskStore::Remove(const std::string& id) {
  auto it = FTasks.find(id);
  if (it == FTasks.end()) throw ETaskServiceError("The task does not exist.", ENOENT);
  if (Fails(it->second.Name)) throw ETaskServiceError("Cannot delete the task \"" + it->second.Name + "\".", EACCES);
  FTasks.erase(it);
  FStates.erase(id);
}

TTaskRunState TMemoryTaskStore::ReadState(const std::string& id) {
  auto it = FStates.find(id);
  return it == FStates.end() ? TTaskRunState() : it->second;
}

void TMemoryTaskStore::UpdateState(const std::string& id, const std::function<void(TTaskRunState&)>& change) {
  change(FStates[id]);
}
