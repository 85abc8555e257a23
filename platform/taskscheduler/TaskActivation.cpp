#include "platform/taskscheduler/TaskActivation.h"

#include <dirent.h>
#include <unistd.h>
#include <algorithm>

#include <cerrno>
#include <map>
#include <set>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskCalendar.h"
#include "platform/taskscheduler/TaskOccurrences.h"

const char* const kCrontabBegin = "# BEGIN Kestrix scheduled tasks (written by Kestrix; changes here are lost)";
const char* const kCrontabEnd = "# END Kestrix scheduled tasks";

namespace {

const char* const kPrefix = "kestrix-task-";

bool HasTrigger(const TStoredTask& task, int type) {
  for (const auto& t : task.Definition->Triggers)
    if (t->Type == type && CanFireHere(*t)) return true;
  return false;
}

bool Active(const TStoredTask& task) { return task.Definition->Settings.Enabled; }

// A systemd command-line word: quoted, with specifiers and variables escaped.
std::string SystemdWord(const std::string& word) {
  std::string out = "\"";
  for (char c : word) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%') out += '%';
    if (c == '$') out += '$';
    out += c;
  }
  return out + "\"";
}

std::string SystemdLine(const std::vector<std::string>& words) {
  std::vector<std::string> quoted;
  for (const auto& w : words) quoted.push_back(SystemdWord(w));
  return Join(quoted, " ");
}

// A word of an autostart entry's Exec key: quoted, then escaped as a string value.
std::string DesktopWord(const std::string& word) {
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return ReplaceAll(ReplaceAll(quoted, "\\", "\\\\"), "%", "%%");
}

std::string ShellWord(const std::string& word) { return "'" + ReplaceAll(word, "'", "'\\''") + "'"; }

std::string Described(const TStoredTask& task) { return ReplaceAll(task.Name, "%", "%%"); }

void CheckLineSafe(const std::string& text) {
  for (char c : text)
    if (c == '\n' || c == '\r' || c == '%')
      throw ETaskServiceError("The path \"" + text + "\" cannot be written into a schedule line.", EINVAL);
}

std::vector<std::string> ListPrefixed(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (StartsStr(kPrefix, name)) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

class TSync {
public:
  explicit TSync(TTaskEnvironment& env) : FEnv(env) {}

  void Command(const std::vector<std::string>& words, const std::string& input = "") {
    TCommandResult r = FEnv.System->Run(words, input);
    if (r.ExitCode != 0) Fail(Join(words, " ") + ": " + Trim(r.Output));
  }
  void Fail(const std::string& text) {
    if (FErrors.empty())
      FErrors = text;
    else
      FErrors += "; " + text;
  }
  std::vector<std::string> Systemctl(std::initializer_list<std::string> words) {
    auto all = FEnv.Systemctl;
    all.insert(all.end(), words);
    return all;
  }

  // Writes the wanted files of a folder; returns the names written and removed.
  void Files(const std::string& folder, const std::map<std::string, std::string>& wanted,
             std::set<std::string>& written, std::set<std::string>& removed) {
    for (const auto& name : ListPrefixed(folder))
      if (!wanted.count(name)) removed.insert(name);
    for (const auto& [name, text] : wanted) {
      const std::string file = folder + "/" + name;
      if (FileExists(file)) {
        try {
          if (ReadFileBytes(file) == text) continue;
        } catch (const Exception&) {
        }
      }
      if (!ForceDirectories(folder)) {
        Fail("cannot create \"" + folder + "\"");
        continue;
      }
      try {
        WriteFileAtomic(file, text, 0644, true);
        written.insert(name);
      } catch (const Exception& e) {
        Fail(e.Message());
      }
    }
  }

  void RemoveFiles(const std::string& folder, const std::set<std::string>& names) {
    for (const auto& name : names)
      if (::unlink((folder + "/" + name).c_str()) != 0 && errno != ENOENT)
        Fail("cannot remove \"" + folder + "/" + name + "\": " + SysErrorMessage(errno));
  }

  void Run() {
    std::vector<TStoredTask> tasks = FEnv.Store->List();
    std::map<std::string, std::string> units, entries;
    std::vector<std::string> cron;
    for (const auto& task : tasks) {
      if (!Active(task)) continue;
      const std::string unit = TaskUnitName(task.Id);
      if (task.Model == 2) {
        const std::string timer = TimerUnitText(FEnv, task), boot = BootUnitText(FEnv, task);
        if (!timer.empty()) {
          units[unit + ".service"] = ServiceUnitText(FEnv, task);
          units[unit + ".timer"] = timer;
        }
        if (!boot.empty()) units[unit + "-boot.service"] = boot;
      } else {
        for (auto& line : CrontabLines(FEnv, task)) cron.push_back(line);
      }
      const std::string entry = AutostartText(FEnv, task);
      if (!entry.empty()) entries[unit + ".desktop"] = entry;
    }

    std::set<std::string> written, removed;
    Files(FEnv.UnitFolder, units, written, removed);
    for (const auto& name : removed)
      if (EndsStr(".timer", name))
        Command(Systemctl({"disable", "--now", name}));
      else if (EndsStr("-boot.service", name))
        Command(Systemctl({"disable", name}));
    RemoveFiles(FEnv.UnitFolder, removed);
    if (!written.empty() || !removed.empty()) {
      Command(Systemctl({"daemon-reload"}));
      for (const auto& name : written)
        if (EndsStr(".timer", name)) {
          Command(Systemctl({"enable", name}));
          Command(Systemctl({"restart", name}));
        } else if (EndsStr("-boot.service", name)) {
          Command(Systemctl({"enable", name}));
        }
    }

    std::set<std::string> entriesWritten, entriesRemoved;
    Files(FEnv.AutostartFolder, entries, entriesWritten, entriesRemoved);
    RemoveFiles(FEnv.AutostartFolder, entriesRemoved);

    SyncCrontab(cron);
    if (!FErrors.empty()) throw ETaskServiceError("The schedule could not be brought up to date: " + FErrors, EIO);
  }

  void SyncCrontab(const std::vector<std::string>& lines) {
    if (FEnv.Crontab.empty()) return;
    if (lines.empty() && !FEnv.System->CommandAvailable(FEnv.Crontab[0])) return;
    auto list = FEnv.Crontab;
    list.push_back("-l");
    TCommandResult current = FEnv.System->Run(list);
    std::string text;
    if (current.ExitCode == 0)
      text = current.Output;
    else if (!ContainsText(current.Output, "no crontab") && !ContainsText(current.Output, "No such file")) {
      Fail(Join(list, " ") + ": " + Trim(current.Output));
      return;
    }
    std::string merged;
    try {
      merged = MergeCrontab(text, lines);
    } catch (const ETaskServiceError& e) {
      Fail(e.Message());
      return;
    }
    if (merged == text) return;
    auto install = FEnv.Crontab;
    install.push_back("-");
    Command(install, merged);
  }

  std::string FErrors;

private:
  TTaskEnvironment& FEnv;
};

}  // namespace

std::string TaskUnitName(const std::string& id) { return kPrefix + id; }

std::vector<std::string> RunnerCommand(const TTaskEnvironment& env, const std::string& id) {
  std::vector<std::string> words = {env.RunnerPath, "--task", id};
  const std::string folder = env.Store ? env.Store->Folder() : "";
  if (!folder.empty()) {
    words.push_back("--store");
    words.push_back(folder);
  }
  return words;
}

std::string ServiceUnitText(const TTaskEnvironment& env, const TStoredTask& task) {
  auto words = RunnerCommand(env, task.Id);
  words.push_back("--detach");
  return "# Written by Kestrix for a scheduled task; changes here are lost.\n"
         "[Unit]\nDescription=Kestrix scheduled task " +
         Described(task) + "\n\n[Service]\nType=oneshot\nExecStart=" + SystemdLine(words) +
         "\nKillMode=process\nTimeoutStartSec=infinity\n";
}

std::string TimerUnitText(const TTaskEnvironment&, const TStoredTask& task) {
  std::vector<std::string> specs;
  for (const auto& t : task.Definition->Triggers) {
    if (!t->Enabled) continue;
    for (const auto& spec : OnCalendarSpecs(*t).Specs)
      if (std::find(specs.begin(), specs.end(), spec) == specs.end()) specs.push_back(spec);
  }
  if (specs.empty()) return "";
  std::string text =
      "# Written by Kestrix for a scheduled task; changes here are lost.\n"
      "[Unit]\nDescription=Kestrix scheduled task " +
      Described(task) + "\n\n[Timer]\n";
  for (const auto& spec : specs) text += "OnCalendar=" + spec + "\n";
  text += std::string("Persistent=") + (task.Definition->Settings.StartWhenAvailable ? "true" : "false") + "\n";
  text += "AccuracySec=1s\nUnit=" + TaskUnitName(task.Id) + ".service\n\n[Install]\nWantedBy=timers.target\n";
  return text;
}

std::string BootUnitText(const TTaskEnvironment& env, const TStoredTask& task) {
  if (!HasTrigger(task, TASK_TRIGGER_BOOT)) return "";
  auto words = RunnerCommand(env, task.Id);
  for (const char* w : {"--event", "boot", "--detach"}) words.push_back(w);
  return "# Written by Kestrix for a scheduled task; changes here are lost.\n"
         "[Unit]\nDescription=Kestrix scheduled task " +
         Described(task) + " at start-up\n\n[Service]\nType=oneshot\nExecStart=" + SystemdLine(words) +
         "\nKillMode=process\n\n[Install]\nWantedBy=default.target\n";
}

std::string AutostartText(const TTaskEnvironment& env, const TStoredTask& task) {
  if (!HasTrigger(task, TASK_TRIGGER_LOGON)) return "";
  auto words = RunnerCommand(env, task.Id);
  words.push_back("--event");
  words.push_back("logon");
  std::vector<std::string> quoted;
  for (const auto& w : words) quoted.push_back(DesktopWord(w));
  std::string name = task.Name;
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return "[Desktop Entry]\nType=Application\nName=Kestrix scheduled task " + name + "\nExec=" + Join(quoted, " ") +
         "\nNoDisplay=true\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

std::vector<std::string> CrontabLines(const TTaskEnvironment& env, const TStoredTask& task) {
  std::vector<std::string> lines;
  auto words = RunnerCommand(env, task.Id);
  for (const auto& w : words) CheckLineSafe(w);
  std::vector<std::string> quoted;
  for (const auto& w : words) quoted.push_back(ShellWord(w));
  const std::string command = Join(quoted, " ");
  auto add = [&](const std::string& line) {
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
  };
  for (const auto& t : task.Definition->Triggers) {
    if (!t->Enabled) continue;
    for (const auto& spec : CronSpecs(*t).Specs) add(spec + " " + command);
  }
  if (HasTrigger(task, TASK_TRIGGER_BOOT)) add("@reboot " + command + " --event boot");
  return lines;
}

std::string MergeCrontab(const std::string& crontab, const std::vector<std::string>& lines) {
  // Lines with their own line ends, so everything outside the block is kept as it was.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < crontab.size()) {
    size_t end = crontab.find('\n', start);
    end = end == std::string::npos ? crontab.size() : end + 1;
    parts.push_back(crontab.substr(start, end - start));
    start = end;
  }
  auto bare = [](const std::string& line) { return TrimRight(line); };
  int begin = -1, finish = -1;
  for (int i = 0; i < static_cast<int>(parts.size()); ++i) {
    if (begin < 0 && bare(parts[i]) == kCrontabBegin)
      begin = i;
    else if (begin >= 0 && bare(parts[i]) == kCrontabEnd) {
      finish = i;
      break;
    }
  }
  if (begin >= 0 && finish < 0)
    throw ETaskServiceError("The crontab has the start of the Kestrix block but not its end; it was left as it is.",
                            EINVAL);
  std::string block;
  if (!lines.empty()) {
    block = std::string(kCrontabBegin) + "\n";
    for (const auto& line : lines) block += line + "\n";
    block += std::string(kCrontabEnd) + "\n";
  }
  std::string out;
  if (begin < 0) {
    out = crontab;
    if (!block.empty() && !out.empty() && out.back() != '\n') out += '\n';
    return out + block;
  }
  for (int i = 0; i < begin; ++i) out += parts[i];
  out += block;
  for (int i = finish + 1; i < static_cast<int>(parts.size()); ++i) out += parts[i];
  return out;
}

void SyncActivation(TTaskEnvironment& env) {
  if (!env.Activation) return;
  TSync(env).Run();
}

namespace {

// The id in a name or line after `marker` (16 hex digits), or "".
std::string IdAfter(const std::string& text, const std::string& marker) {
  const size_t at = text.find(marker);
  if (at == std::string::npos || at + marker.size() + 16 > text.size()) return "";
  const std::string id = text.substr(at + marker.size(), 16);
  return IsTaskId(id) ? id : "";
}

// Whether a unit or autostart file has the line starting with `start`.
bool HasLineStarting(const std::string& file, const std::string& start) {
  try {
    for (const auto& line : Split(ReadFileBytes(file), "\n"))
      if (StartsStr(start, line)) return true;
  } catch (const Exception&) {
  }
  return false;
}

}  // namespace

std::vector<std::string> TasksWithOtherRunner(TTaskEnvironment& env) {
  std::set<std::string> ids;
  if (!env.Activation) return {};
  const std::string systemd = "ExecStart=" + SystemdWord(env.RunnerPath) + " ";
  for (const auto& name : ListPrefixed(env.UnitFolder)) {
    const std::string id = IdAfter(name, kPrefix);
    if (!id.empty() && EndsStr(".service", name) && !HasLineStarting(env.UnitFolder + "/" + name, systemd))
      ids.insert(id);
  }
  const std::string desktop = "Exec=" + DesktopWord(env.RunnerPath) + " ";
  for (const auto& name : ListPrefixed(env.AutostartFolder)) {
    const std::string id = IdAfter(name, kPrefix);
    if (!id.empty() && !HasLineStarting(env.AutostartFolder + "/" + name, desktop)) ids.insert(id);
  }
  if (!env.Crontab.empty() && env.System->CommandAvailable(env.Crontab[0])) {
    auto list = env.Crontab;
    list.push_back("-l");
    const TCommandResult current = env.System->Run(list);
    bool inBlock = false;
    const std::string runner = " " + ShellWord(env.RunnerPath) + " " + ShellWord("--task") + " ";
    for (const auto& line : Split(current.ExitCode == 0 ? current.Output : "", "\n")) {
      if (TrimRight(line) == kCrontabBegin)
        inBlock = true;
      else if (TrimRight(line) == kCrontabEnd)
        inBlock = false;
      else if (inBlock && !ContainsStr(line, runner)) {
        const std::string id = IdAfter(line, ShellWord("--task") + " '");
        if (!id.empty()) ids.insert(id);
      }
    }
  }
  std::vector<std::string> names;
  for (const auto& id : ids)
    if (auto task = env.Store->FindById(id)) names.push_back(task->Name);
  std::sort(names.begin(), names.end());
  return names;
}

std::string RegisterWithCurrentRunner(TTaskEnvironment& env) {
  if (!env.Activation) return "";
  std::string notice;
  const auto names = TasksWithOtherRunner(env);
  if (!names.empty()) {
    SyncActivation(env);
    notice = "Registered again to start the task runner \"" + env.RunnerPath + "\": " + Join(names, ", ") + ".";
  } else {
    // A task file the runner refuses (changed since it was scheduled) loses
    // its timer and crontab line.
    env.Store->List();
    if (!env.Store->Refused().empty()) SyncActivation(env);
  }
  if (::access(env.RunnerPath.c_str(), X_OK) != 0) {
    if (!notice.empty()) notice += " ";
    notice += "The task runner \"" + env.RunnerPath +
              "\" does not exist or cannot be run, so no scheduled task can start: build it with Kestrix "
              "(the Kestrix target builds Kestrix-taskrun beside the program).";
  }
  return notice;
}
