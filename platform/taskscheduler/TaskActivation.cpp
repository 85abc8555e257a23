/*
 * Turns the store's tasks into the system's schedule: systemd service, timer and start-up units
 * for tasks of model 2, crontab lines for the others, and autostart entries for logon triggers,
 * each starting the task runner with the task's id and store folder. TSync builds the wanted text
 * of every unit, entry and crontab line. It then compares these with what the unit folder, the
 * autostart folder and the store's marked crontab block hold. With Apply it writes and removes
 * files and runs systemctl and crontab; without it, it only records the ids that differ.
 * ScheduleDrift, TasksWithOtherRunner and PutScheduleRight build on that look-only pass to report
 * drift, repair it and start the runners of drifted tasks.
 */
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

// The marker lines of a block with no store folder in them; with a folder given, they also find
// the block that once held every folder's lines together.
const char* const kCrontabBegin = "# BEGIN Kestrix scheduled tasks (written by Kestrix; changes here are lost)";
const char* const kCrontabEnd = "# END Kestrix scheduled tasks";

namespace {

// Every unit and autostart file name is this prefix plus a 16-digit task id, so ListPrefixed finds
// them and IdAfter reads the id back.
const char* const kPrefix = "kestrix-task-";

// Whether the trigger may fire is decided by CanFireHere alone; the trigger's Enabled flag is not
// read here.
bool HasTrigger(const TStoredTask& task, int type) {
  for (const auto& t : task.Definition->Triggers)
    if (t->Type == type && CanFireHere(*t)) return true;
  return false;
}

// A disabled task gets no unit, line or entry, so its existing ones fall out of the wanted sets
// and are removed.
bool Active(const TStoredTask& task) { return task.Definition->Settings.Enabled; }

// A systemd command-line word: quoted, with specifiers and variables escaped.
std::string SystemdWord(const std::string& word) {
  // Each backslash or quote gets a backslash, and each % or $ is doubled. For example, a%b$c
  // becomes "a%%b$$c".
  std::string out = "\"";
  for (char c : word) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%') out += '%';
    if (c == '$') out += '$';
    out += c;
  }
  return out + "\"";
}

// Quotes every word, so a path with spaces stays one argument of ExecStart.
std::string SystemdLine(const std::vector<std::string>& words) {
  std::vector<std::string> quoted;
  for (const auto& w : words) quoted.push_back(SystemdWord(w));
  return Join(quoted, " ");
}

// A word of an autostart entry's Exec key: quoted, then escaped as a string value.
std::string DesktopWord(const std::string& word) {
  // First quoted as a shell word inside double quotes, then every backslash and % is doubled for
  // the entry's string value. For example, a$b becomes "a\$b" and then "a\\$b".
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return ReplaceAll(ReplaceAll(quoted, "\\", "\\\\"), "%", "%%");
}

// Single-quotes the word; an embedded quote closes, escapes and reopens the quoting. For example,
// it's becomes 'it'\''s'.
std::string ShellWord(const std::string& word) { return "'" + ReplaceAll(word, "'", "'\\''") + "'"; }

// Doubles % so systemd does not take the task name's percent signs as specifiers in Description.
std::string Described(const TStoredTask& task) { return ReplaceAll(task.Name, "%", "%%"); }

// A newline or carriage return would split the crontab line, and cron treats an unescaped % in a
// command as a line break, so such a word is refused with EINVAL.
void CheckLineSafe(const std::string& text) {
  for (char c : text)
    if (c == '\n' || c == '\r' || c == '%')
      throw ETaskServiceError("The path \"" + text + "\" cannot be written into a schedule line.", EINVAL);
}

// The id in a name or line after `marker` (16 hex digits), or "".
std::string IdAfter(const std::string& text, const std::string& marker) {
  // Returns "" when the text is too short after the marker, and also when the 16 characters fail
  // IsTaskId.
  const size_t at = text.find(marker);
  if (at == std::string::npos || at + marker.size() + 16 > text.size()) return "";
  const std::string id = text.substr(at + marker.size(), 16);
  return IsTaskId(id) ? id : "";
}

// The id of a crontab line's runner command, or "".
std::string LineId(const std::string& line) { return IdAfter(line, ShellWord("--task") + " '"); }

// Whether a crontab line starts the runner for a task of the folder (any
// task folder when `folder` is empty).
bool LineOfFolder(const std::string& line, const std::string& folder) {
  // The folder word carries its closing quote, so the folder /a does not match a line of the
  // folder /ab.
  if (LineId(line).empty()) return false;
  return folder.empty() || ContainsStr(line, " " + ShellWord("--store") + " " + ShellWord(folder));
}

// Whether a unit or autostart file's text starts the runner for another task
// folder than `folder`: such files are that folder's to write and remove.
bool OfOtherFolder(const std::string& text, const std::string& folder, std::string (*word)(const std::string&)) {
  // A text with no --store word belongs to a runner with no folder and is not counted as another
  // folder's.
  const std::string store = word("--store") + " ";
  return ContainsStr(text, store) && !ContainsStr(text, store + word(folder));
}

std::vector<std::string> ListPrefixed(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened yields no names; readdir gives no order.
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (StartsStr(kPrefix, name)) names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Brings the schedule in line with the store, or (Apply false) only finds
// where it differs: the tasks whose units, crontab lines or autostart entries
// are not the ones made for them now (Changed, by id) and what else was put
// right (Found). Only the store's own are looked at: units, entries and a
// crontab block that start the runner for another task folder are left alone.
class TSync {
public:
  // Changed, Found and FErrors fill during Run; FApply decides whether anything is written.
  TSync(TTaskEnvironment& env, bool apply) : FEnv(env), FApply(apply) {}

  // Ids of tasks whose files or lines differ, filled in both modes.
  std::set<std::string> Changed;
  std::vector<std::string> Found;
  // Every failure, joined by "; ", so that one step failing does not stop the others.
  std::string FErrors;

  // A failing command is recorded rather than thrown, so Run goes on and raises once at its end.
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
  // The environment's systemctl words followed by these.
  std::vector<std::string> Systemctl(std::initializer_list<std::string> words) {
    auto all = FEnv.Systemctl;
    all.insert(all.end(), words);
    return all;
  }

  // Whether a file of the folder is another task folder's: its own text (a
  // service or an autostart entry), or its service's (a timer), starts the
  // runner for another folder.
  bool OtherFolders(const std::string& folder, const std::string& name, std::string (*word)(const std::string&)) {
    // With no store folder nothing is another folder's. A .timer (six characters stripped) is
    // judged by its .service, and a file that cannot be read counts as this store's.
    const std::string store = FEnv.Store->Folder();
    if (store.empty()) return false;
    std::string file = folder + "/" + name;
    if (EndsStr(".timer", name)) file = folder + "/" + name.substr(0, name.size() - 6) + ".service";
    try {
      return OfOtherFolder(ReadFileBytes(file), store, word);
    } catch (const Exception&) {
      return false;
    }
  }

  // Writes the wanted files of a folder; returns the names written and removed.
  void Files(const std::string& folder, const std::map<std::string, std::string>& wanted,
             std::set<std::string>& written, std::set<std::string>& removed, std::string (*word)(const std::string&)) {
    // Unwanted files are only collected here; the caller disables units before deleting them.
    // Their ids are marked changed even when only looking.
    for (const auto& name : ListPrefixed(folder))
      if (!wanted.count(name) && !OtherFolders(folder, name, word)) {
        removed.insert(name);
        Changed.insert(IdAfter(name, kPrefix));
      }
    for (const auto& [name, text] : wanted) {
      const std::string file = folder + "/" + name;
      // A file that cannot be read is treated as differing and rewritten.
      if (FileExists(file)) {
        try {
          if (ReadFileBytes(file) == text) continue;
        } catch (const Exception&) {
        }
      }
      // Marked changed before writing, so look-only runs report the same ids a real run would
      // repair.
      Changed.insert(IdAfter(name, kPrefix));
      if (!FApply) continue;
      if (!ForceDirectories(folder)) {
        Fail("cannot create \"" + folder + "\"");
        continue;
      }
      try {
        WriteFileAtomic(file, text, 0644, true);
        // Only files actually written reach the caller's enable and restart step.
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
    // Builds every wanted text first; the three kinds of target are then reconciled one after
    // another.
    std::vector<TStoredTask> tasks = FEnv.Store->List();
    std::map<std::string, std::string> units, entries;
    std::vector<std::string> cron;
    for (const auto& task : tasks) {
      if (!Active(task)) continue;
      const std::string unit = TaskUnitName(task.Id);
      if (task.Model == 2) {
        const std::string timer = TimerUnitText(FEnv, task), boot = BootUnitText(FEnv, task);
        // With no calendar specs there is no timer, and then no service for it either.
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
    Files(FEnv.UnitFolder, units, written, removed, SystemdWord);
    // Timers are stopped and disabled, and boot services disabled, while their unit files still
    // exist, and only then unlinked.
    if (FApply) {
      for (const auto& name : removed)
        if (EndsStr(".timer", name))
          Command(Systemctl({"disable", "--now", name}));
        else if (EndsStr("-boot.service", name))
          Command(Systemctl({"disable", name}));
      RemoveFiles(FEnv.UnitFolder, removed);
      // daemon-reload runs before enabling so systemd sees new and deleted files. Timers are
      // restarted so changed OnCalendar lines take effect; a plain service is started by its timer
      // and is not enabled.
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
    }

    std::set<std::string> entriesWritten, entriesRemoved;
    // Autostart entries are plain files, so removing them needs no command.
    Files(FEnv.AutostartFolder, entries, entriesWritten, entriesRemoved, DesktopWord);
    if (FApply) RemoveFiles(FEnv.AutostartFolder, entriesRemoved);

    SyncCrontab(cron);
    // Drops the empty id that names without a readable id produced.
    Changed.erase("");
    // Raised only after every step ran; CheckLineSafe, called from CrontabLines, throws from Run
    // earlier.
    if (!FErrors.empty()) throw ETaskServiceError("The schedule could not be brought up to date: " + FErrors, EIO);
  }

  void SyncCrontab(const std::vector<std::string>& lines) {
    // Without a configured crontab command, the crontab is not touched.
    if (FEnv.Crontab.empty()) return;
    // Without the command nothing can be read nor written: said when lines
    // are to be written, not when only looked for.
    if ((lines.empty() || !FApply) && !FEnv.System->CommandAvailable(FEnv.Crontab[0])) return;
    auto list = FEnv.Crontab;
    list.push_back("-l");
    TCommandResult current = FEnv.System->Run(list);
    std::string text;
    // Output saying there is no crontab stands for an empty one; any other failure stops here.
    if (current.ExitCode == 0)
      text = current.Output;
    else if (!ContainsText(current.Output, "no crontab") && !ContainsText(current.Output, "No such file")) {
      Fail(Join(list, " ") + ": " + Trim(current.Output));
      return;
    }
    const TCrontabMerge merge = MergeFolderCrontab(text, lines, FEnv.Store->Folder());
    // Identical text means the crontab already matches, so no id is marked.
    if (merge.Text == text) return;
    // A line present on only one side marks its task's id, whether it was added or dropped.
    std::set<std::string> before(merge.Before.begin(), merge.Before.end()), after(lines.begin(), lines.end());
    for (const auto& line : merge.Before)
      if (!after.count(line)) Changed.insert(LineId(line));
    for (const auto& line : lines)
      if (!before.count(line)) Changed.insert(LineId(line));
    Found.insert(Found.end(), merge.Found.begin(), merge.Found.end());
    if (!FApply) return;
    auto install = FEnv.Crontab;
    // crontab - replaces the user's crontab with standard input.
    install.push_back("-");
    Command(install, merge.Text);
  }

private:
  TTaskEnvironment& FEnv;
  bool FApply;
};
}  // namespace

// Used as the file name stem of the service, timer, -boot.service and .desktop files.
std::string TaskUnitName(const std::string& id) { return kPrefix + id; }

std::vector<std::string> RunnerCommand(const TTaskEnvironment& env, const std::string& id) {
  std::vector<std::string> words = {env.RunnerPath, "--task", id};
  // --store is added only for a store with a folder; a null Store counts as none.
  const std::string folder = env.Store ? env.Store->Folder() : "";
  if (!folder.empty()) {
    words.push_back("--store");
    words.push_back(folder);
  }
  return words;
}

// KillMode=process has systemd stop only the main process; TimeoutStartSec=infinity lets the
// oneshot start take any time.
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
  // Specs are gathered across enabled triggers, without duplicates, in trigger order.
  for (const auto& t : task.Definition->Triggers) {
    if (!t->Enabled) continue;
    for (const auto& spec : OnCalendarSpecs(*t).Specs)
      if (std::find(specs.begin(), specs.end(), spec) == specs.end()) specs.push_back(spec);
  }
  // An empty result tells Run to write neither timer nor service.
  if (specs.empty()) return "";
  std::string text =
      "# Written by Kestrix for a scheduled task; changes here are lost.\n"
      "[Unit]\nDescription=Kestrix scheduled task " +
      Described(task) + "\n\n[Timer]\n";
  for (const auto& spec : specs) text += "OnCalendar=" + spec + "\n";
  // Persistent has systemd run an occurrence missed while off at the next start, following the
  // task's start-when-available setting.
  text += std::string("Persistent=") + (task.Definition->Settings.StartWhenAvailable ? "true" : "false") + "\n";
  text += "AccuracySec=1s\nUnit=" + TaskUnitName(task.Id) + ".service\n\n[Install]\nWantedBy=timers.target\n";
  return text;
}

std::string BootUnitText(const TTaskEnvironment& env, const TStoredTask& task) {
  // A unit started once per boot through default.target, passing --event boot.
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
  // Control characters become spaces, so Name stays on its one line.
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return "[Desktop Entry]\nType=Application\nName=Kestrix scheduled task " + name + "\nExec=" + Join(quoted, " ") +
         "\nNoDisplay=true\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

std::vector<std::string> CrontabLines(const TTaskEnvironment& env, const TStoredTask& task) {
  std::vector<std::string> lines;
  auto words = RunnerCommand(env, task.Id);
  // Checked before any line is built, so an unsafe path throws instead of writing a partial line.
  for (const auto& w : words) CheckLineSafe(w);
  std::vector<std::string> quoted;
  for (const auto& w : words) quoted.push_back(ShellWord(w));
  const std::string command = Join(quoted, " ");
  // Keeps the first of duplicate lines, from triggers that give the same spec.
  auto add = [&](const std::string& line) {
    if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
  };
  for (const auto& t : task.Definition->Triggers) {
    if (!t->Enabled) continue;
    for (const auto& spec : CronSpecs(*t).Specs) add(spec + " " + command);
  }
  // Only tasks in crontab mode get a start-up line, since model 2 uses BootUnitText.
  if (HasTrigger(task, TASK_TRIGGER_BOOT)) add("@reboot " + command + " --event boot");
  return lines;
}

std::string CrontabBeginLine(const std::string& folder) {
  // Each store folder has its own block, named by its folder, so stores sharing a crontab do not
  // overwrite each other.
  return folder.empty()
             ? kCrontabBegin
             : "# BEGIN Kestrix scheduled tasks of " + folder + " (written by Kestrix; changes here are lost)";
}

std::string CrontabEndLine(const std::string& folder) {
  return folder.empty() ? kCrontabEnd : "# END Kestrix scheduled tasks of " + folder;
}

TCrontabMerge MergeFolderCrontab(const std::string& crontab, const std::vector<std::string>& lines,
                                 const std::string& folder) {
  // Lines with their own line ends, so everything outside the block is kept as it was.
  std::vector<std::string> parts;
  // Splits into lines that keep their newline; a last line without one stays as it is.
  size_t start = 0;
  while (start < crontab.size()) {
    size_t end = crontab.find('\n', start);
    end = end == std::string::npos ? crontab.size() : end + 1;
    parts.push_back(crontab.substr(start, end - start));
    start = end;
  }
  const int count = static_cast<int>(parts.size());
  auto bare = [&](int i) { return TrimRight(parts[i]); };
  // A block: its begin line, its lines and its end line. One whose end line
  // was lost ends after the runner's lines that follow its begin line, so
  // every line of the user's after it stays.
  struct TBlock {
    int Begin = -1, Finish = -1;  // Finish: the end line, or the last line of the block
    bool EndLost = false;
  };
  // Takes the first begin line, then the first matching end line after it. Without an end line,
  // the block runs over the following runner lines of `of`, which is any folder when `of` is
  // empty.
  auto find = [&](const std::string& beginLine, const std::string& endLine, const std::string& of) {
    TBlock b;
    for (int i = 0; i < count && b.Begin < 0; ++i)
      if (bare(i) == beginLine) b.Begin = i;
    if (b.Begin < 0) return b;
    for (int i = b.Begin + 1; i < count && b.Finish < 0; ++i)
      if (bare(i) == endLine) b.Finish = i;
    if (b.Finish < 0) {
      b.EndLost = true;
      b.Finish = b.Begin;
      while (b.Finish + 1 < count && LineOfFolder(bare(b.Finish + 1), of)) ++b.Finish;
    }
    return b;
  };
  TCrontabMerge merge;
  const TBlock own = find(CrontabBeginLine(folder), CrontabEndLine(folder), folder);
  // The block of an earlier build, which held the lines of every task folder
  // unmarked: this folder's lines go, other folders' stay for their own.
  TBlock earlier;
  if (!folder.empty()) earlier = find(kCrontabBegin, kCrontabEnd, "");
  std::vector<std::string> others;
  if (own.Begin >= 0) {
    for (int i = own.Begin + 1; i <= own.Finish; ++i)
      if (!(i == own.Finish && !own.EndLost)) merge.Before.push_back(bare(i));
    if (own.EndLost) merge.Found.push_back("the end line of the crontab's block was lost");
  }
  bool earlierHeld = false;
  if (earlier.Begin >= 0) {
    // An earlier block's lines of this folder count as held; other folders' lines are kept, with
    // their line ends, for a rewritten earlier block.
    const int last = earlier.EndLost ? earlier.Finish : earlier.Finish - 1;
    for (int i = earlier.Begin + 1; i <= last; ++i)
      if (LineOfFolder(bare(i), folder)) {
        merge.Before.push_back(bare(i));
        earlierHeld = true;
      } else {
        others.push_back(parts[i]);
      }
    if (earlierHeld) merge.Found.push_back("the crontab held the lines of an earlier build");
  }
  std::string block;
  // With no lines there is no block, so an existing block of this folder is removed entirely.
  if (!lines.empty()) {
    block = CrontabBeginLine(folder) + "\n";
    for (const auto& line : lines) block += line + "\n";
    block += CrontabEndLine(folder) + "\n";
  }
  std::string out;
  bool placed = false;
  for (int i = 0; i < count; ++i) {
    // The new block takes the old block's place, and the loop skips to its finish line.
    if (i == own.Begin) {
      out += block;
      placed = true;
      i = own.Finish;
      continue;
    }
    // An earlier block holding this folder's lines is rewritten with only the other lines, or
    // dropped if none remain. The new block goes there when this folder had no block of its own.
    if (i == earlier.Begin && earlierHeld) {
      if (!others.empty()) {
        out += parts[i];
        for (const auto& line : others) out += line;
        out += std::string(kCrontabEnd) + "\n";
      }
      if (own.Begin < 0) {
        out += block;
        placed = true;
      }
      i = earlier.Finish;
      continue;
    }
    out += parts[i];
  }
  // Appended at the end otherwise, adding a newline when the last line lacked one.
  if (!placed) {
    if (!block.empty() && !out.empty() && out.back() != '\n') out += '\n';
    out += block;
  }
  merge.Text = out;
  return merge;
}

std::string MergeCrontab(const std::string& crontab, const std::vector<std::string>& lines) {
  return MergeFolderCrontab(crontab, lines, "").Text;
}

void SyncActivation(TTaskEnvironment& env) {
  // Without activation, nothing is written.
  if (!env.Activation) return;
  TSync(env, true).Run();
}

namespace {

// Whether a unit or autostart file has the line starting with `start`.
bool HasLineStarting(const std::string& file, const std::string& start) {
  // A file that cannot be read counts as lacking the line.
  try {
    for (const auto& line : Split(ReadFileBytes(file), "\n"))
      if (StartsStr(start, line)) return true;
  } catch (const Exception&) {
  }
  return false;
}

// The names of the tasks of these ids (sorted); a task no longer in the store
// by its id.
std::vector<std::string> NamesOf(TTaskEnvironment& env, const std::set<std::string>& ids) {
  std::vector<std::string> names;
  // Names refused task files and vanished ids by their id, so every changed id gets a label.
  const auto refused = env.Store->Refused();
  for (const auto& id : ids)
    if (auto task = env.Store->FindById(id))
      names.push_back(task->Name);
    else if (std::any_of(refused.begin(), refused.end(), [&](const TRefusedTaskFile& r) { return r.Id == id; }))
      names.push_back("the refused task file " + id + ".task");
    else
      names.push_back("a task no longer kept (" + id + ")");
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TScheduleDrift ScheduleDrift(TTaskEnvironment& env) {
  TScheduleDrift drift;
  if (!env.Activation) return drift;
  TSync look(env, false);
  // Errors are dropped; the ids found before the failure still count.
  try {
    look.Run();
  } catch (const Exception&) {
    // What could not be read is not known to differ.
  }
  drift.Ids = look.Changed;
  drift.Tasks = NamesOf(env, look.Changed);
  drift.Found = look.Found;
  return drift;
}

std::vector<std::string> TasksWithOtherRunner(TTaskEnvironment& env) {
  std::set<std::string> ids;
  if (!env.Activation) return {};
  // -boot.service files end in .service too; timers are not checked, since their services are.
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
    const std::string runner = " " + ShellWord(env.RunnerPath) + " " + ShellWord("--task") + " ";
    // A failed listing reads as empty; only lines of this store's folder whose command is not the
    // current runner followed by --task count.
    for (const auto& line : Split(current.ExitCode == 0 ? current.Output : "", "\n"))
      if (LineOfFolder(TrimRight(line), env.Store->Folder()) && !ContainsStr(line, runner)) ids.insert(LineId(line));
  }
  std::vector<std::string> names;
  // Ids no longer in the store are left out.
  for (const auto& id : ids)
    if (auto task = env.Store->FindById(id)) names.push_back(task->Name);
  std::sort(names.begin(), names.end());
  return names;
}

std::string PutScheduleRight(TTaskEnvironment& env, const std::string& exceptId) {
  if (!env.Activation) return "";
  const auto moved = TasksWithOtherRunner(env);
  const TScheduleDrift drift = ScheduleDrift(env);
  // Returns "" when there is nothing to put right.
  if (moved.empty() && drift.Ids.empty() && drift.Found.empty()) return "";
  SyncActivation(env);
  std::string notice;
  if (!moved.empty())
    notice = "Registered again to start the task runner \"" + env.RunnerPath + "\": " + Join(moved, ", ") + ".";
  std::vector<std::string> others;
  // Drifted tasks already named as moved are not named twice.
  for (const auto& name : drift.Tasks)
    if (std::find(moved.begin(), moved.end(), name) == moved.end()) others.push_back(name);
  if (!others.empty() || (moved.empty() && !drift.Found.empty())) {
    if (!notice.empty()) notice += " ";
    notice += "The timers and crontab lines were not the ones made for the tasks now";
    if (!drift.Found.empty()) notice += " (" + Join(drift.Found, "; ") + ")";
    notice += others.empty() ? "; they were put right." : "; they were put right for: " + Join(others, ", ") + ".";
  }
  // An occurrence missed meanwhile runs, or is recorded as missed, as the
  // task's start-when-available says: its runner decides at once. Only once
  // the schedule is as made: a crontab that does not keep what is written
  // would otherwise have each runner start the others again and again.
  const TScheduleDrift after = ScheduleDrift(env);
  if (!after.Ids.empty() || !after.Found.empty()) return notice;
  for (const auto& id : drift.Ids) {
    // exceptId is the one task whose runner is not started here.
    if (id == exceptId) continue;
    auto task = env.Store->FindById(id);
    if (!task || !task->Definition->Settings.Enabled) continue;
    auto words = RunnerCommand(env, id);
    words.push_back("--detach");
    try {
      env.System->StartDetached(words);
    } catch (const Exception&) {
      // The next tick decides instead.
    }
  }
  return notice;
}

std::string RegisterWithCurrentRunner(TTaskEnvironment& env) {
  if (!env.Activation) return "";
  std::string notice = PutScheduleRight(env);
  // Checked after repair, so the units point at this path even when it cannot run yet.
  if (::access(env.RunnerPath.c_str(), X_OK) != 0) {
    if (!notice.empty()) notice += " ";
    notice += "The task runner \"" + env.RunnerPath +
              "\" does not exist or cannot be run, so no scheduled task can start: build it with Kestrix "
              "(the Kestrix target builds Kestrix-taskrun beside the program).";
  }
  return notice;
}
