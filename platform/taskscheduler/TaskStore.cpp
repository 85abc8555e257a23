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
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SpecialFolders.h"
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

// A task or run-state file as its reader takes it: sections of "Key=value"
// lines, section and key names compared without letter case, values trimmed
// of blanks and of one pair of enclosing quotes (as TMemIniFile reads them).
// Nothing in it is passed over: a NUL byte, a section or a key given twice, a
// key outside any section, a line that is no section, key or comment, and
// (once the reader has asked for what it knows, see Unread) a section or key
// that the reader never asked for each make a fault.
class TFileText {
public:
  explicit TFileText(std::string_view text) {
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
      // Lines end at CR LF, LF or a lone CR.
      size_t end = start;
      while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
      Line(text.substr(start, end - start), ++number);
      start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
    }
  }

  // The section's value of the key, or nullptr; asking marks both as read.
  const std::string* Find(const std::string& section, const std::string& key) {
    TSection* s = FindSection(section);
    if (!s) return nullptr;
    for (auto& k : s->Keys)
      if (SameText(k.Name, key)) {
        k.Read = true;
        return &k.Value;
      }
    return nullptr;
  }
  bool HasSection(const std::string& section) { return FindSection(section) != nullptr; }

  // The first fault of the text's shape ("holds ..."), empty when none.
  std::string Fault;
  // The first section or key the reader never asked for ("holds ..."), empty when none.
  std::string Unread() const {
    for (const auto& s : FSections) {
      if (!s.Read) {
        // A numbered action or trigger after a gap is never reached.
        for (const std::string kind : {"Action", "Trigger"}) {
          std::int64_t n = 0;
          if (StartsText(kind, s.Name) && s.Name.size() > kind.size() && s.Name[kind.size()] != '0' &&
              TryPlainNumber(std::string_view(s.Name).substr(kind.size()), false, n) && n > 1)
            return "holds the section [" + Shown(s.Name) + "] without [" + kind + std::to_string(n - 1) + "]";
        }
        return "holds an unknown section: [" + Shown(s.Name) + "]";
      }
      for (const auto& k : s.Keys)
        if (!k.Read) return "holds an unknown key: " + Shown(k.Name) + " in [" + Shown(s.Name) + "]";
    }
    return "";
  }

  // Plain decimal digits, with a leading '-' only when `negative` may be.
  static bool TryPlainNumber(std::string_view text, bool negative, std::int64_t& value) {
    std::string_view digits = text;
    if (negative && !digits.empty() && digits[0] == '-') digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsAsciiDigit)) return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
  }

  // A text as a message shows it: at most 60 bytes, control characters as '?'.
  static std::string Shown(std::string_view text) {
    std::string shown(text.substr(0, 60));
    if (text.size() > 60) shown += "...";
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return shown;
  }

private:
  struct TKey {
    std::string Name, Value;
    bool Read = false;
  };
  struct TSection {
    std::string Name;
    std::vector<TKey> Keys;
    bool Read = false;
  };

  static std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  }

  TSection* FindSection(const std::string& name) {
    for (auto& s : FSections)
      if (SameText(s.Name, name)) {
        s.Read = true;
        return &s;
      }
    return nullptr;
  }

  void Note(std::string fault) {
    if (Fault.empty()) Fault = std::move(fault);
  }

  void Line(std::string_view line, int number) {
    const std::string_view t = Trimmed(line);
    const size_t eq = t.find('=');
    const std::string where = FSections.empty() ? "" : " in [" + FSections.back().Name + "]";
    if (line.find('\0') != std::string_view::npos)
      Note(eq != std::string_view::npos && t[0] != '['
               ? "holds a NUL byte in " + Shown(Trimmed(t.substr(0, eq))) + where
               : "holds a NUL byte in line " + std::to_string(number));
    if (t.empty() || t[0] == ';' || t[0] == '#') return;
    if (t[0] == '[') {
      const size_t close = t.find(']');
      if (close == std::string_view::npos || close + 1 != t.size())
        return Note("holds line " + std::to_string(number) + " \"" + Shown(t) +
                    "\", which is no section, key or comment");
      const std::string name(Trimmed(t.substr(1, close - 1)));
      for (const auto& s : FSections)
        if (SameText(s.Name, name)) return Note("holds the section [" + Shown(name) + "] twice");
      FSections.push_back({name, {}, false});
      return;
    }
    if (eq == std::string_view::npos)
      return Note("holds line " + std::to_string(number) + " \"" + Shown(t) +
                  "\", which is no section, key or comment");
    const std::string key(Trimmed(t.substr(0, eq)));
    if (FSections.empty()) return Note("holds the key " + Shown(key) + " outside any section");
    std::string_view value = Trimmed(t.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    auto& keys = FSections.back().Keys;
    for (const auto& k : keys)
      if (SameText(k.Name, key)) return Note("holds the key " + Shown(key) + " twice" + where);
    keys.push_back({key, std::string(value), false});
  }

  std::vector<TSection> FSections;
};

class TReader {
public:
  explicit TReader(std::string_view text) : Text(text) {}
  TFileText Text;
  std::string Section;
  // The first value that cannot be read as written ("holds ...").
  std::string Fault;
  // The fault that refuses the text: of its shape first, then of its values,
  // then a section or key never asked for.
  std::string FirstFault() const {
    if (!Text.Fault.empty()) return Text.Fault;
    return Fault.empty() ? Text.Unread() : Fault;
  }
  std::string S(const std::string& key, const std::string& def = "") {
    const std::string* raw = Text.Find(Section, key);
    if (!raw) return def;
    std::string value = Unescape(*raw);
    // A NUL would end the value wherever it is passed on as a C string.
    if (value.find('\0') != std::string::npos) Note("holds a NUL byte in " + key + " in [" + Section + "]");
    return value;
  }
  // A number from lo to hi in plain decimal digits; a value that is not one is
  // a fault (and `def` is taken).
  std::int64_t I(const std::string& key, std::int64_t def, std::int64_t lo = INT32_MIN, std::int64_t hi = INT32_MAX) {
    const std::string* text = Text.Find(Section, key);
    if (!text) return def;
    std::int64_t v;
    if (TFileText::TryPlainNumber(*text, lo < 0, v) && v >= lo && v <= hi) return v;
    Bad(key, *text);
    return def;
  }
  // One of the listed numbers.
  int OneOf(const std::string& key, int def, std::initializer_list<int> values) {
    const std::int64_t v = I(key, def);
    if (std::find(values.begin(), values.end(), v) != values.end()) return static_cast<int>(v);
    if (const std::string* text = Text.Find(Section, key)) Bad(key, *text);
    return def;
  }
  bool B(const std::string& key, bool def) { return I(key, def ? 1 : 0, 0, 1) != 0; }
  // A text that must satisfy `valid` when it is set.
  std::string Checked(const std::string& key, const std::function<bool(const std::string&)>& valid) {
    std::string text = S(key);
    if (!text.empty() && !valid(text)) Bad(key, text);
    return text;
  }
  // A date and time as TimeText writes it; empty for none (0).
  TDateTime T(const std::string& key) {
    return TimeOf(Checked(key, [](const std::string& v) { return TimeOf(v) != 0; }));
  }
  void Bad(const std::string& key, const std::string& text) {
    Note("holds a value that cannot be read: " + key + "=" + TFileText::Shown(text) + " in [" + Section + "]");
  }

private:
  void Note(std::string fault) {
    if (Fault.empty()) Fault = std::move(fault);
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

bool IsPidList(const std::string& text) {
  for (const auto& part : Split(text, ",")) {
    std::int64_t pid;
    if (!TFileText::TryPlainNumber(part, false, pid) || pid <= 0 || pid > INT32_MAX) return false;
  }
  return true;
}

// The run state of a state file's text; nothing when the text cannot be read
// as written, and then `fault` says why ("holds ...").
std::optional<TTaskRunState> StateOfText(const std::string& text, std::string& fault) {
  TReader r(text);
  r.Section = "State";
  TTaskRunState s;
  s.HasRun = r.B("HasRun", false);
  s.LastRunTime = r.T("LastRunTime");
  s.LastRunEnd = r.T("LastRunEnd");
  s.LastResult = static_cast<int>(r.I("LastResult", 0));
  s.LastResultText = r.S("LastResultText");
  s.Results = static_cast<int>(r.I("Results", 0));
  s.Terminated = r.B("Terminated", false);
  s.LastOccurrence = MomentOfStateText(
      r.Checked("LastOccurrence", [](const std::string& v) { return MomentOfStateText(v) != 0; }));
  s.LastBootId = r.S("LastBootId");
  s.Running = PidsOf(r.Checked("Running", IsPidList));
  s.Queued = PidsOf(r.Checked("Queued", IsPidList));
  fault = r.Text.HasSection("State") ? r.FirstFault() : "holds no run state";
  // Every record the runner writes holds each of these (it is written whole
  // and renamed into place): one without them was cut short, and what it
  // lacks may be the occurrence it ran.
  if (fault.empty())
    for (const char* key : {"HasRun", "LastRunTime", "LastRunEnd", "LastResult", "Terminated", "LastOccurrence",
                            "LastBootId", "Running", "Queued"})
      if (!r.Text.Find("State", key)) {
        fault = std::string("lacks the key ") + key + " in [State], which every record of the task's runs holds";
        break;
      }
  if (!fault.empty()) return std::nullopt;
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

// The first key of a task file's text that every task file the program
// writes holds, and that this one lacks ("lacks ..."); empty when none. The
// writer has written each of them, whatever their value and whatever the kind
// of trigger, from the first build on: a file without one was cut short, or
// edited, and what it lacks (a day interval, the task's triggers' settings)
// would otherwise be taken as its default. An action's texts are written only
// when they are set, so of an action only its kind is needed.
std::string MissingTaskKey(TFileText& text, size_t actions, size_t triggers) {
  struct TPart {
    std::string Section;
    std::vector<const char*> Keys;
  };
  std::vector<TPart> parts = {
      {"Task", {"Name", "Model", "Created", "Author", "Description", "Data", "Flags", "Priority"}},
      {"Settings",
       {"AllowDemandStart", "AllowHardTerminate", "DisallowStartIfOnBatteries", "StopIfGoingOnBatteries", "Enabled",
        "Hidden", "RunOnlyIfIdle", "RunOnlyIfNetworkAvailable", "StartWhenAvailable", "WakeToRun", "MultipleInstances",
        "ExecutionTimeLimit", "RestartInterval", "RestartCount", "DeleteExpiredTaskAfter", "IdleDuration",
        "IdleWaitTimeout", "StopOnIdleEnd", "RestartOnIdle"}},
      {"Principal", {"UserId", "LogonType", "RunLevel"}},
  };
  for (size_t i = 1; i <= actions; ++i) parts.push_back({"Action" + std::to_string(i), {"Type"}});
  for (size_t i = 1; i <= triggers; ++i)
    parts.push_back({"Trigger" + std::to_string(i),
                     {"Type", "StartBoundary", "EndBoundary", "Enabled", "Interval", "Duration", "StopAtDurationEnd",
                      "DaysInterval", "WeeksInterval", "DaysOfWeek", "DaysOfMonth", "MonthsOfYear", "WeeksOfMonth",
                      "RunOnLastWeekOfMonth", "UserId", "StateChange"}});
  const std::string holds = ", which every task file the program writes holds";
  for (const auto& part : parts) {
    if (!text.HasSection(part.Section)) return "lacks the section [" + part.Section + "]" + holds;
    for (const char* key : part.Keys)
      if (!text.Find(part.Section, key))
        return std::string("lacks the key ") + key + " in [" + part.Section + "]" + holds;
  }
  return "";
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
  // How many actions and triggers follow: a file cut before a whole section
  // of them is then told from a task that has fewer.
  w.I("Actions", static_cast<std::int64_t>(d.Actions.size()));
  w.I("Triggers", static_cast<std::int64_t>(d.Triggers.size()));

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
  TReader r(text);
  r.Section = "Task";
  TStoredTask task;
  task.Name = r.S("Name");
  if (task.Name.empty()) {
    // A byte order mark hides the first section; say so rather than "no task".
    if (fault && StartsStr("\xEF\xBB\xBF", text))
      *fault = "holds line 1 beginning with a byte order mark (the bytes EF BB BF), which a task file does not have";
    // A file cut right after its first line still says what it lacks.
    else if (fault && r.Text.Fault.empty() && r.Text.HasSection("Task") && !r.Text.Find("Task", "Name"))
      *fault = MissingTaskKey(r.Text, 0, 0);
    return std::nullopt;
  }
  task.Model = r.OneOf("Model", 2, {1, 2});
  task.Created = r.T("Created");
  ITaskDefinition& d = *task.Definition;
  d.RegistrationInfo.Author = r.S("Author");
  d.RegistrationInfo.Description = r.S("Description");
  d.Data = BytesOfHex(r.Checked("Data", [](const std::string& v) { return BytesOfHex(v).size() * 2 == v.size(); }));
  task.Legacy.Flags = static_cast<std::uint32_t>(r.I("Flags", 0, 0, UINT32_MAX));
  task.Legacy.Priority = static_cast<std::uint32_t>(r.I("Priority", 0x20, 0, UINT32_MAX));
  // Files of earlier builds do not count their sections; those of this build
  // hold at least as many as they say.
  const auto actionsSaid = static_cast<size_t>(r.I("Actions", 0, 0, 0xFFFF));
  const auto triggersSaid = static_cast<size_t>(r.I("Triggers", 0, 0, 0xFFFF));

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
  // A duration that cannot be read is never taken as none.
  const auto duration = [&](const std::string& key, const std::string& def) {
    return r.Text.Find(r.Section, key) ? r.Checked(key, IsDurationOrEmpty) : def;
  };
  s.ExecutionTimeLimit = duration("ExecutionTimeLimit", s.ExecutionTimeLimit);
  s.RestartInterval = duration("RestartInterval", "");
  s.RestartCount = static_cast<int>(r.I("RestartCount", 0, 0));
  s.DeleteExpiredTaskAfter = duration("DeleteExpiredTaskAfter", "");
  s.IdleSettings.IdleDuration = duration("IdleDuration", s.IdleSettings.IdleDuration);
  s.IdleSettings.WaitTimeout = duration("IdleWaitTimeout", s.IdleSettings.WaitTimeout);
  s.IdleSettings.StopOnIdleEnd = r.B("StopOnIdleEnd", s.IdleSettings.StopOnIdleEnd);
  s.IdleSettings.RestartOnIdle = r.B("RestartOnIdle", s.IdleSettings.RestartOnIdle);

  r.Section = "Principal";
  d.Principal.UserId = r.S("UserId");
  d.Principal.LogonType = static_cast<int>(
      r.I("LogonType", d.Principal.LogonType, TASK_LOGON_NONE, TASK_LOGON_INTERACTIVE_TOKEN_OR_PASSWORD));
  d.Principal.RunLevel = r.OneOf("RunLevel", d.Principal.RunLevel, {TASK_RUNLEVEL_LUA, TASK_RUNLEVEL_HIGHEST});

  for (int i = 1; r.Text.HasSection("Action" + std::to_string(i)); ++i) {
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
  for (int i = 1; r.Text.HasSection("Trigger" + std::to_string(i)); ++i) {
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
    t->StateChange = static_cast<int>(r.I("StateChange", 0, 0));
  }
  std::string first = r.FirstFault();
  if (first.empty())
    first = MissingTaskKey(r.Text, std::max(d.Actions.size(), actionsSaid), std::max(d.Triggers.size(), triggersSaid));
  if (!first.empty()) {
    if (fault) *fault = std::move(first);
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
  // The program's own folder: made and written in only among the user's own folders.
  if (const std::string other = OtherUsersFolderText(FFolder); !other.empty())
    throw StoreError("Cannot create the task folder \"" + FFolder + "\". " + other, EACCES);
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

// Reads the regular file `name` (in the folder of dirFd) whole: never through
// a link, nor from a FIFO or a device, and nothing larger than
// kMaxTaskFileSize. `what` names it in the reasons ("the task file \"...\""),
// `kind` says what it is ("a task file"); `check` may refuse it by its status
// (a text that follows `what`). Nothing with `why` empty when there is no
// such file; nothing with `why` saying so when it cannot be read. `st` holds
// what is known of the file.
std::optional<std::string> ReadWholeFile(int dirFd, const std::string& name, const std::string& what,
                                         const std::string& kind, std::string& why, struct stat& st,
                                         const std::function<std::string(const struct stat&)>& check = {}) {
  why.clear();
  st = {};
  int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) why = what + " cannot be read: " + SysErrorMessage(errno);
      return std::nullopt;
    }
    why = S_ISREG(st.st_mode) ? what + " cannot be read: " + SysErrorMessage(err)
                              : what + " is " + FileKindName(st.st_mode) + ", not a regular file";
    return std::nullopt;
  }
  std::unique_ptr<int, void (*)(int*)> guard(&fd, [](int* f) { ::close(*f); });
  if (::fstat(fd, &st) != 0) {
    why = what + " cannot be read: " + SysErrorMessage(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    why = what + " is " + FileKindName(st.st_mode) + ", not a regular file";
    return std::nullopt;
  }
  if (check)
    if (const std::string fault = check(st); !fault.empty()) {
      why = what + " " + fault;
      return std::nullopt;
    }
  const std::string limit = "more than " + kind + " can be (" + std::to_string(kMaxTaskFileSize) + " bytes)";
  if (st.st_size > kMaxTaskFileSize) {
    why = what + " is " + std::to_string(st.st_size) + " bytes long, " + limit;
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = what + " cannot be read: " + SysErrorMessage(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > static_cast<size_t>(kMaxTaskFileSize)) {
      why = what + " is " + limit;
      return std::nullopt;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// The moment of the last change of a file or its name (its status change
// time: writing it, renaming or linking it into place all set it, and no
// program can set it back, as "touch" or "cp -p" set back the time of its
// data).
TMoment ChangeTime(const struct stat& st) { return static_cast<TMoment>(st.st_ctime); }

// A task file as read: its identity (device and inode) and its contents.
std::string FileStamp(const struct stat& st, const std::string& text) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(text.size()) + ":" +
         std::to_string(std::hash<std::string>()(text));
}

// The lock of the task folder's files, held while one is checked and written.
class TFolderLock {
public:
  explicit TFolderLock(const std::string& folder) {
    FFd = ::open((folder + "/.tasks.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    while (FFd >= 0 && ::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~TFolderLock() {
    if (FFd >= 0) ::close(FFd);
  }
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

private:
  int FFd = -1;
};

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
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // No such task; or a folder that cannot be searched, which is not "none".
    if (errno != ENOENT) refusal = "the task folder \"" + FFolder + "\" cannot be read: " + SysErrorMessage(errno);
    return std::nullopt;
  }
  if (::fstat(folderFd, &st) != 0) {
    refusal = "the task folder \"" + FFolder + "\" cannot be read: " + SysErrorMessage(errno);
    return std::nullopt;
  }
  if (const auto faults = OwnershipFaults(st); !faults.empty()) {
    refusal = "the task folder \"" + FFolder + "\" " + Join(faults, " and ");
    return std::nullopt;
  }
  // What is checked is what is read: the one file opened, never through a link.
  auto text = ReadWholeFile(folderFd, name, "the task file \"" + file + "\"", "a task file", refusal, st,
                            [](const struct stat& fileStatus) { return Join(OwnershipFaults(fileStatus), " and "); });
  if (!text) return std::nullopt;  // refused, or removed since it was seen
  std::string fault;
  auto task = TaskFromFileText(*text, &fault);
  if (!task) {
    refusal = "the task file \"" + file + "\" " + (fault.empty() ? "holds no task" : fault);
    return std::nullopt;
  }
  task->Id = id;
  task->ReadStamp = FileStamp(st, *text);
  return task;
}

std::string TFileTaskStore::StampNow(const std::string& id) {
  std::string why;
  struct stat st {};
  const auto text = ReadWholeFile(AT_FDCWD, TaskFile(id), "the task file", "a task file", why, st);
  if (text) return FileStamp(st, *text);
  return why.empty() ? "" : "unreadable: " + why;
}

void TFileTaskStore::CheckAsRead(const std::string& id, const std::string& name, const std::string& readStamp) {
  if (readStamp.empty()) return;
  const std::string now = IsTaskId(id) ? StampNow(id) : "";
  if (readStamp == kNoTaskFile) {
    if (!now.empty()) throw ETaskChangedError(ETaskChangedError::Made, name);
  } else if (now.empty()) {
    throw ETaskChangedError(ETaskChangedError::Deleted, name);
  } else if (now != readStamp) {
    throw ETaskChangedError(ETaskChangedError::Changed, name);
  }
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
  // A task is kept only in a file that its reader takes back.
  if (std::string fault; !TaskFromFileText(text, &fault))
    throw ETaskServiceError("The task \"" + task.Name + "\" cannot be kept: its file " +
                                (fault.empty() ? "would hold no task" : fault) + ".",
                            EINVAL);
  if (text.size() > static_cast<size_t>(kMaxTaskFileSize))
    throw ETaskServiceError("The task \"" + task.Name + "\" is too large to be kept (more than " +
                                std::to_string(kMaxTaskFileSize) + " bytes).",
                            E2BIG);
  // Of two windows saving at once, the second one finds the first one's file.
  TFolderLock lock(FFolder);
  CheckAsRead(task.Id, task.Name, task.ReadStamp);
  try {
    WriteFileAtomic(TaskFile(task.Id), text, 0600, true);
  } catch (const EFCreateError& e) {
    throw ETaskServiceError(e.Message(), EIO);
  }
  task.ReadStamp = StampNow(task.Id);
}

void TFileTaskStore::Remove(const std::string& id, const std::string& readStamp) {
  TFolderLock lock(FFolder);
  if (!readStamp.empty()) {
    std::string name = id;
    std::string ignored;
    if (auto task = FindForRun(id, ignored)) name = task->Name;
    CheckAsRead(id, name, readStamp);
  }
  if (!IsTaskId(id) || ::unlink(TaskFile(id).c_str()) != 0)
    throw StoreError("Cannot delete the task file \"" + TaskFile(id) + "\".", IsTaskId(id) ? errno : EINVAL);
  // Everything else of the task: its run record, its log and its locks.
  for (const std::string& file : {StateFile(id), StateFile(id) + ".lock", LogFile(id), LockFile(id)})
    ::unlink(file.c_str());
}

TTaskRunState TFileTaskStore::ReadState(const std::string& id) {
  TTaskRunState state;
  if (!IsTaskId(id)) return state;
  const std::string what = "the run state \"" + StateFile(id) + "\"";
  std::string why, fault;
  struct stat st {};
  const auto text = ReadWholeFile(AT_FDCWD, StateFile(id), what, "a run state", why, st);
  if (!text && why.empty()) return state;  // no run recorded yet
  auto read = text ? StateOfText(*text, fault) : std::nullopt;
  if (!read) {
    // What the file held is lost, but not when it was changed last: no run
    // recorded up to then is taken for one still to come, and what falls due
    // after it still runs.
    state.Damage = text ? what + " " + fault : why;
    state.LastOccurrence = ChangeTime(st);
    return state;
  }
  state = std::move(*read);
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

namespace {

void CheckStamp(const std::optional<TStoredTask>& now, const std::string& name, const std::string& readStamp) {
  if (readStamp.empty()) return;
  if (readStamp == kNoTaskFile) {
    if (now) throw ETaskChangedError(ETaskChangedError::Made, name);
  } else if (!now) {
    throw ETaskChangedError(ETaskChangedError::Deleted, name);
  } else if (now->ReadStamp != readStamp) {
    throw ETaskChangedError(ETaskChangedError::Changed, name);
  }
}

}  // namespace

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
  CheckStamp(FindById(task.Id), task.Name, task.ReadStamp);
  task.ReadStamp = "v" + std::to_string(++FVersion);
  FTasks[task.Id] = task.Clone();
}

void TMemoryTaskStore::Remove(const std::string& id, const std::string& readStamp) {
  auto it = FTasks.find(id);
  CheckStamp(FindById(id), it == FTasks.end() ? id : it->second.Name, readStamp);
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
