/*
 * Wraps two scheduling models behind one set of classes. The model is chosen once, when
 * TTaskScheduler is built, from whether a user service manager is available. The crontab model
 * (1.0) works through a per-task ITask interface reached from ITaskScheduler. The other model
 * (2.0) works through ITaskService folders, task definitions and registered tasks. TTaskScheduler
 * keeps a list of TTaskItem sorted by name. An item must be activated (work item or definition
 * present) before most of its properties work, and changes reach storage only through
 * Deactivate(true), Register or SetAccountInformation. TTriggers mirrors each trigger as a
 * TTrigger holding a 1.0-style record: InitTriggers reads the record and UpdateTriggers writes it
 * back. Read stamps passed to saves and deletes let storage refuse a task file that changed since
 * it was read.
 */
#include "scheduler/saTask.h"

#include <algorithm>
#include <cerrno>

#include "platform/rtl/StrUtils.h"
#include "platform/taskscheduler/TaskText.h"

namespace {

// Message of every ESchedulerError raised when the needed service object is missing or a folder
// cannot be reached.
const char* const kNotRunning = "Task Scheduler service is not running.";

// What to install or enable when neither cron nor a user service manager is there.
std::string NoSchedulerAdvice(const std::string& user) {
  // Appended by Open to kNotRunning when StartScheduler finds neither model usable.
  return "Scheduled tasks need cron or a systemd user service manager, and neither is available. Install cron "
         "(on Debian: apt install cron), or use a login session with a systemd user manager (systemctl --user); "
         "for tasks to run while you are logged off, also run: " +
         EnableLingerCommand(user);
}

// 1.0 flag of each TTaskFlag, in declaration order.
constexpr std::uint32_t kFlagValues[] = {
    TASK_FLAG_INTERACTIVE,
    TASK_FLAG_DELETE_WHEN_DONE,
    TASK_FLAG_DISABLED,
    TASK_FLAG_HIDDEN,
    TASK_FLAG_RUN_ONLY_IF_LOGGED_ON,
    TASK_FLAG_START_ONLY_IF_IDLE,
    TASK_FLAG_SYSTEM_REQUIRED,
    TASK_FLAG_KILL_ON_IDLE_END,
    TASK_FLAG_RESTART_ON_IDLE_RESUME,
    TASK_FLAG_DONT_START_IF_ON_BATTERIES,
    TASK_FLAG_KILL_IF_GOING_ON_BATTERIES,
    TASK_FLAG_RUN_IF_CONNECTED_TO_INTERNET,
};

// Indexed by TTaskPriority in SetPriority, so the entries must follow the enum's order. Priority
// maps 0x40, 0x80 and 0x100 back and reads every other value as tpNormal.
constexpr std::uint32_t kPriorityClasses[] = {0x40, 0x20, 0x80, 0x100};

// 2.0 trigger type of each TTriggerType (-1: none).
int VistaType(TTriggerType kind) {
  // Kinds with no 2.0 type give -1, and TTriggers::Add then returns nullptr without creating
  // anything. The four session kinds share one type, and StateChangeOf tells them apart.
  switch (kind) {
    case ttOnce: return TASK_TRIGGER_TIME;
    case ttDaily: return TASK_TRIGGER_DAILY;
    case ttWeekly: return TASK_TRIGGER_WEEKLY;
    case ttMonthlyDate: return TASK_TRIGGER_MONTHLY;
    case ttMonthlyDow: return TASK_TRIGGER_MONTHLYDOW;
    case ttOnIdle: return TASK_TRIGGER_IDLE;
    case ttAtStartup: return TASK_TRIGGER_BOOT;
    case ttAtLogon: return TASK_TRIGGER_LOGON;
    case ttOnConnect:
    case ttOnDisconnect:
    case ttOnLock:
    case ttOnUnlock: return TASK_TRIGGER_SESSION_STATE_CHANGE;
    default: return -1;
  }
}

// The default branch covers ttOnUnlock and any other kind, so this is only meaningful for the four
// session kinds; Add and SetSessionStateChangeTrigger call it only for those.
int StateChangeOf(TTriggerType kind) {
  switch (kind) {
    case ttOnConnect: return TASK_REMOTE_CONNECT;
    case ttOnDisconnect: return TASK_REMOTE_DISCONNECT;
    case ttOnLock: return TASK_SESSION_LOCK;
    default: return TASK_SESSION_UNLOCK;
  }
}

// An invalid date, the all-zero record included, gives 0, which the date getters use to mean "no
// date".
TDateTime RecordDate(std::uint16_t y, std::uint16_t m, std::uint16_t d) {
  TDateTime value;
  return TryEncodeDate(y, m, d, value) ? value : 0;
}

}  // namespace

// Appends ".job" only when it is not already there: "backup" becomes "backup.job", and
// "backup.job" stays as it is.
std::string AddJobExt(const std::string& name) { return EndsText(".job", name) ? name : name + ".job"; }

// Drops exactly the four characters of the extension when EndsText matches, so "backup.job"
// becomes "backup".
std::string RemoveJobExt(const std::string& name) {
  return EndsText(".job", name) ? name.substr(0, name.size() - 4) : name;
}

std::string TaskStatusName(TTaskStatus status) {
  static const char* const names[] = {"Ready",        "Running",       "Disabled",   "Has not run",
                                      "No more runs", "Not scheduled", "Terminated", "No valid triggers",
                                      "Unknown",      "Disabled",      "Queued",     "Ready",
                                      "Running"};
  // The table is indexed by the status value and must follow TTaskStatus's order; its last five
  // entries are the 2.0 states that Status builds by offsetting from ts2Unknown. Values outside
  // the range give an empty string.
  return status >= tsReady && status <= ts2Running ? names[status] : "";
}

// ===========================================================================
// TTrigger

TTrigger::TTrigger(TTriggers* owner) : FTaskTriggers(owner) {}

// The owning item is reached through the trigger list, which belongs to that item.
TTaskItem* TTrigger::Item() const { return FTaskTriggers->TaskItem(); }

// Prefers the 2.0 StartBoundary text. Without one it falls back to the record's begin date, and
// gives 0 when year, month and day are all zero.
TDateTime TTrigger::GetStartVistaDateTime() const {
  if (FInterfaceVista && !FInterfaceVista->StartBoundary.empty())
    return VistaDateTimeToDateTime(FInterfaceVista->StartBoundary);
  if (!FTaskTrigger.wBeginYear && !FTaskTrigger.wBeginMonth && !FTaskTrigger.wBeginDay) return 0;
  return RecordDate(FTaskTrigger.wBeginYear, FTaskTrigger.wBeginMonth, FTaskTrigger.wBeginDay);
}

// On 2.0 the boundary text wins over the record, so a date set in the record shows here only once
// StartBoundary has been rewritten.
TDateTime TTrigger::BeginDate() const {
  if (FInterfaceVista) return GetStartVistaDateTime();
  return RecordDate(FTaskTrigger.wBeginYear, FTaskTrigger.wBeginMonth, FTaskTrigger.wBeginDay);
}

void TTrigger::SetBeginDate(TDateTime value) {
  int y = 0, m = 0, d = 0;
  // 0 clears the date to three zero fields, which RecordDate reads back as 0.
  if (value != 0) DecodeDate(value, y, m, d);
  FTaskTrigger.wBeginYear = static_cast<std::uint16_t>(y);
  FTaskTrigger.wBeginMonth = static_cast<std::uint16_t>(m);
  FTaskTrigger.wBeginDay = static_cast<std::uint16_t>(d);
  // StartBoundaryText takes the record's current start hour and minute. A later SetStartTime
  // changes only the record and reaches the boundary only with the next SetBeginDate or
  // UpdateTriggers.
  if (FInterfaceVista) FInterfaceVista->StartBoundary = StartBoundaryText();
}

// The end date lives only in the record. On 2.0 it reaches EndBoundary through WriteBoundaries,
// and only while the has-end-date flag is set.
TDateTime TTrigger::EndDate() const {
  return RecordDate(FTaskTrigger.wEndYear, FTaskTrigger.wEndMonth, FTaskTrigger.wEndDay);
}

void TTrigger::SetEndDate(TDateTime value) {
  int y = 0, m = 0, d = 0;
  if (value != 0) DecodeDate(value, y, m, d);
  FTaskTrigger.wEndYear = static_cast<std::uint16_t>(y);
  FTaskTrigger.wEndMonth = static_cast<std::uint16_t>(m);
  FTaskTrigger.wEndDay = static_cast<std::uint16_t>(d);
}

TDateTime TTrigger::StartTime() const {
  TDateTime value;
  // Seconds are not kept; a stored hour or minute out of range gives 0.
  return TryEncodeTime(FTaskTrigger.wStartHour, FTaskTrigger.wStartMinute, 0, 0, value) ? value : 0;
}

void TTrigger::SetStartTime(TDateTime value) {
  int h, n, s, ms;
  // Only hour and minute are stored: 13:45:30 becomes 13 and 45.
  DecodeTime(value, h, n, s, ms);
  FTaskTrigger.wStartHour = static_cast<std::uint16_t>(h);
  FTaskTrigger.wStartMinute = static_cast<std::uint16_t>(n);
}

std::uint32_t TTrigger::Duration() const {
  // On 2.0 the trigger's repetition duration text is converted to minutes, so a value set only in
  // the record is not seen there.
  return FInterfaceVista ? DurationToMinutes(FInterfaceVista->Repetition.Duration) : FTaskTrigger.MinutesDuration;
}

// Both places are written together, so the record and the 2.0 trigger agree after any set.
void TTrigger::SetDuration(std::uint32_t minutes) {
  FTaskTrigger.MinutesDuration = minutes;
  if (FInterfaceVista) FInterfaceVista->Repetition.Duration = MinutesToDuration(minutes);
}

std::uint32_t TTrigger::Interval() const {
  return FInterfaceVista ? DurationToMinutes(FInterfaceVista->Repetition.Interval) : FTaskTrigger.MinutesInterval;
}

void TTrigger::SetInterval(std::uint32_t minutes) {
  FTaskTrigger.MinutesInterval = minutes;
  if (FInterfaceVista) FInterfaceVista->Repetition.Interval = MinutesToDuration(minutes);
}

bool TTrigger::KillAtDurationEnd() const {
  return FInterfaceVista ? FInterfaceVista->Repetition.StopAtDurationEnd
                         : (FTaskTrigger.rgFlags & TASK_TRIGGER_FLAG_KILL_AT_DURATION_END) != 0;
}

void TTrigger::SetKillAtDurationEnd(bool value) {
  if (value)
    FTaskTrigger.rgFlags |= TASK_TRIGGER_FLAG_KILL_AT_DURATION_END;
  else
    FTaskTrigger.rgFlags &= ~TASK_TRIGGER_FLAG_KILL_AT_DURATION_END;
  if (FInterfaceVista) FInterfaceVista->Repetition.StopAtDurationEnd = value;
}

// Touches only the record flag. On 2.0 the flag decides in WriteBoundaries whether EndBoundary is
// written, and clearing it leaves an EndBoundary already in the trigger as it is.
void TTrigger::SetHasEndDate(bool value) {
  if (value)
    FTaskTrigger.rgFlags |= TASK_TRIGGER_FLAG_HAS_END_DATE;
  else
    FTaskTrigger.rgFlags &= ~TASK_TRIGGER_FLAG_HAS_END_DATE;
}

void TTrigger::SetEnabled(bool value) {
  // On 2.0 the value goes to the whole task's Settings.Enabled, not to this one trigger, and
  // nothing happens without a definition.
  if (FInterfaceVista) {
    if (auto d = Item()->FTaskDefinition) d->Settings.Enabled = value;
    return;
  }
  // The 1.0 flag is inverted: TASK_TRIGGER_FLAG_DISABLED is set when value is false.
  if (value)
    FTaskTrigger.rgFlags &= ~TASK_TRIGGER_FLAG_DISABLED;
  else
    FTaskTrigger.rgFlags |= TASK_TRIGGER_FLAG_DISABLED;
}

void TTrigger::SetVistaMonthlyDOWWeeks(const TVistaMDOWWeeks& value) {
  FVistaMDOWWeeks = value;
  if (FInterfaceVista) WriteMonthlyDOW();
}

std::string TTrigger::AsString() const {
  // Text comes from the 1.0 interface first, then from the 2.0 trigger, and is empty for a trigger
  // that has neither.
  if (FInterface) return FInterface->GetTriggerString();
  if (FInterfaceVista) return TriggerText(*FInterfaceVista);
  return "";
}

std::string TTrigger::StartBoundaryText() const {
  const auto& r = FTaskTrigger;
  // Zero-padded "YYYY-MM-DDTHH:MM:00" from the record; seconds are always 00. On 2.0, KeptBoundary
  // receives the trigger's current boundary together with the new text.
  const std::string text = Format(
      "%04d-%02d-%02dT%02d:%02d:00",
      {int(r.wBeginYear), int(r.wBeginMonth), int(r.wBeginDay), int(r.wStartHour), int(r.wStartMinute)});
  return FInterfaceVista ? KeptBoundary(FInterfaceVista->StartBoundary, text) : text;
}

std::string TTrigger::EndBoundaryText() const {
  const auto& r = FTaskTrigger;
  // The end boundary is always at the start of the end day.
  return Format("%04d-%02d-%02dT00:00:00", {int(r.wEndYear), int(r.wEndMonth), int(r.wEndDay)});
}

// Dereferences FInterfaceVista without a check; every caller first returns when it is null.
void TTrigger::WriteBoundaries(bool endBoundary) {
  FInterfaceVista->StartBoundary = StartBoundaryText();
  if (endBoundary && HasEndDate()) FInterfaceVista->EndBoundary = EndBoundaryText();
}

void TTrigger::SetTimeTrigger() {
  // On 1.0 this returns at once, because UpdateTriggers writes the whole record through the
  // interface instead.
  if (!FInterfaceVista) return;
  WriteBoundaries(true);
}

void TTrigger::SetDailyTrigger() {
  if (!FInterfaceVista) return;
  WriteBoundaries(true);
  // A zero interval in the record is written as 1.
  FInterfaceVista->DaysInterval = FTaskTrigger.Type.Daily.DaysInterval ? FTaskTrigger.Type.Daily.DaysInterval : 1;
}

void TTrigger::SetWeeklyTrigger() {
  if (!FInterfaceVista) return;
  WriteBoundaries(true);
  FInterfaceVista->WeeksInterval = FTaskTrigger.Type.Weekly.WeeksInterval ? FTaskTrigger.Type.Weekly.WeeksInterval : 1;
  FInterfaceVista->DaysOfWeek = FTaskTrigger.Type.Weekly.rgfDaysOfTheWeek;
}

void TTrigger::SetMonthlyTrigger() {
  if (!FInterfaceVista) return;
  WriteBoundaries(true);
  FInterfaceVista->DaysOfMonth = FTaskTrigger.Type.MonthlyDate.rgfDays;
  FInterfaceVista->MonthsOfYear = FTaskTrigger.Type.MonthlyDate.rgfMonths;
}

void TTrigger::WriteMonthlyDOW() {
  ITrigger& t = *FInterfaceVista;
  const auto& u = FTaskTrigger.Type.MonthlyDOW;
  t.DaysOfWeek = u.rgfDaysOfTheWeek;
  // The weeks set by SetVistaMonthlyDOWWeeks take precedence. Each listed week sets the bit
  // numbered by its enum value, and the last week sets bit 4 (16) together with
  // RunOnLastWeekOfMonth.
  if (!FVistaMDOWWeeks.empty()) {
    int weeks = 0;
    for (auto w : {tvmdowFirst, tvmdowSecond, tvmdowThird, tvmdowFourth})
      if (FVistaMDOWWeeks.count(w)) weeks |= 1 << w;
    const bool last = FVistaMDOWWeeks.count(tvmdowLast) > 0;
    if (last) weeks |= 16;
    t.WeeksOfMonth = weeks;
    t.RunOnLastWeekOfMonth = last;
  } else {
    // Otherwise wWhichWeek selects one bit: 3 gives 1 << 2 = 4, and 5 gives 16 and also sets
    // RunOnLastWeekOfMonth. 0 or a value above 16 gives no weeks.
    t.WeeksOfMonth = u.wWhichWeek >= 1 && u.wWhichWeek <= 16 ? 1 << (u.wWhichWeek - 1) : 0;
    t.RunOnLastWeekOfMonth = u.wWhichWeek == 5;
  }
  t.MonthsOfYear = u.rgfMonths;
}

void TTrigger::SetMonthlyDOWTrigger() {
  if (!FInterfaceVista) return;
  WriteBoundaries(true);
  WriteMonthlyDOW();
}

void TTrigger::WriteEventSettings() {
  // Event kinds set StartWhenAvailable on the task's definition and do nothing without one.
  if (auto d = Item()->FTaskDefinition) d->Settings.StartWhenAvailable = true;
}

void TTrigger::SetIdleTrigger() {
  if (!FInterfaceVista) return;
  WriteEventSettings();
  // An idle trigger gets a start boundary but never an end boundary.
  WriteBoundaries(false);
}

void TTrigger::SetBootTrigger() {
  if (!FInterfaceVista) return;
  WriteEventSettings();
  WriteBoundaries(true);
}

void TTrigger::SetLogonTrigger() {
  if (!FInterfaceVista) return;
  WriteEventSettings();
  WriteBoundaries(true);
  // UserId is written only when FUserName is set, so the trigger's existing user is otherwise
  // kept.
  if (!FUserName.empty()) FInterfaceVista->UserId = FUserName;
}

void TTrigger::SetSessionStateChangeTrigger() {
  if (!FInterfaceVista) return;
  WriteEventSettings();
  WriteBoundaries(true);
  if (!FUserName.empty()) FInterfaceVista->UserId = FUserName;
  FInterfaceVista->StateChange = StateChangeOf(TriggerType());
}

TTaskTriggerRecord TTrigger::GetDailyTrigger() {
  // Each Get*Trigger copies the 2.0 trigger's fields into the record and returns it; on 1.0 the
  // record comes back unchanged. SetBeginDate also rewrites StartBoundary through KeptBoundary.
  if (FInterfaceVista) {
    SetBeginDate(GetStartVistaDateTime());
    FTaskTrigger.Type.Daily.DaysInterval = static_cast<std::uint16_t>(FInterfaceVista->DaysInterval);
  }
  return FTaskTrigger;
}

TTaskTriggerRecord TTrigger::GetWeeklyTrigger() {
  if (FInterfaceVista) {
    SetBeginDate(GetStartVistaDateTime());
    FTaskTrigger.Type.Weekly.WeeksInterval = static_cast<std::uint16_t>(FInterfaceVista->WeeksInterval);
    FTaskTrigger.Type.Weekly.rgfDaysOfTheWeek = static_cast<std::uint16_t>(FInterfaceVista->DaysOfWeek);
  }
  return FTaskTrigger;
}

TTaskTriggerRecord TTrigger::GetMonthlyTrigger() {
  if (FInterfaceVista) {
    SetBeginDate(GetStartVistaDateTime());
    FTaskTrigger.Type.MonthlyDate.rgfDays = FInterfaceVista->DaysOfMonth;
    FTaskTrigger.Type.MonthlyDate.rgfMonths = static_cast<std::uint16_t>(FInterfaceVista->MonthsOfYear);
  }
  return FTaskTrigger;
}

TTaskTriggerRecord TTrigger::GetMonthlyDOWTrigger() {
  if (FInterfaceVista) {
    const ITrigger& t = *FInterfaceVista;
    SetBeginDate(GetStartVistaDateTime());
    auto& u = FTaskTrigger.Type.MonthlyDOW;
    u.rgfDaysOfTheWeek = static_cast<std::uint16_t>(t.DaysOfWeek);
    FVistaMDOWWeeks.clear();
    // This is the reverse of WriteMonthlyDOW. Each set bit 0..4 becomes a week, and wWhichWeek is
    // the highest set bit plus one: a mask of 5 (bits 0 and 2) gives weeks 0 and 2 and wWhichWeek
    // 3.
    if (t.WeeksOfMonth != 0) {
      int highest = 0;
      for (int bit = 0; bit < 5; ++bit)
        if (t.WeeksOfMonth & (1 << bit)) {
          highest = bit + 1;
          FVistaMDOWWeeks.insert(static_cast<TVistaMDOWWeek>(bit));
        }
      u.wWhichWeek = static_cast<std::uint16_t>(highest);
    } else {
      // With no week bits, the last-week flag alone gives wWhichWeek 5 and otherwise 0.
      u.wWhichWeek = t.RunOnLastWeekOfMonth ? 5 : 0;
    }
    if (t.RunOnLastWeekOfMonth) FVistaMDOWWeeks.insert(tvmdowLast);
    u.rgfMonths = static_cast<std::uint16_t>(t.MonthsOfYear);
  }
  return FTaskTrigger;
}

// ===========================================================================
// TTriggers

TTriggers::~TTriggers() = default;

TTrigger* TTriggers::Append() {
  // The list owns each trigger, and returned pointers stay valid until Clear or InitTriggers
  // empties it.
  FItems.push_back(std::make_unique<TTrigger>(this));
  return FItems.back().get();
}

TTrigger* TTriggers::Add(TTriggerType kind) {
  TTaskItem* item = FTaskItem;
  // On 2.0, a kind without a 2.0 type returns nullptr before any check, and the trigger is created
  // inside the definition before the wrapper is added.
  if (item->TaskScheduler()->RunningVistaOrLater()) {
    const int type = VistaType(kind);
    if (type < 0) return nullptr;
    if (!item->FTaskDefinition) throw ETaskError(Format("Task \"%s\" is not activated.", {item->Name()}));
    auto trigger = item->FTaskDefinition->CreateTrigger(type);
    if (type == TASK_TRIGGER_SESSION_STATE_CHANGE) trigger->StateChange = StateChangeOf(kind);
    TTrigger* t = Append();
    t->FInterfaceVista = trigger;
    t->SetTriggerType(kind);
    return t;
  }
  // On 1.0 the interface creates the trigger, and the wrapper starts from a default record until
  // the caller fills it and UpdateTriggers writes it.
  if (!item->FInterface) throw ETaskError(Format("Task \"%s\" is not activated.", {item->Name()}));
  int index = 0;
  auto trigger = item->FInterface->CreateTrigger(index);
  TTrigger* t = Append();
  t->FInterface = trigger;
  t->SetTriggerType(kind);
  return t;
}

void TTriggers::Clear() {
  TTaskItem* item = FTaskItem;
  if (item->TaskScheduler()->RunningVistaOrLater()) {
    // Backend triggers are removed from the last to the first, so the indexes still to be deleted
    // stay valid. The wrappers are dropped afterwards whatever the model.
    if (auto d = item->FTaskDefinition)
      for (size_t i = d->Triggers.size(); i > 0; --i) d->Triggers.erase(d->Triggers.begin() + static_cast<long>(i - 1));
  } else if (item->FInterface) {
    for (int i = item->FInterface->GetTriggerCount() - 1; i >= 0; --i) item->FInterface->DeleteTrigger(i);
  }
  FItems.clear();
}

TTrigger* TTriggers::GetItem(int index) const {
  // Bad indexes raise ETriggerError, not std::out_of_range.
  if (index < 0 || index >= Count()) throw ETriggerError(Format("Trigger index out of bounds (%d)", {index}));
  return FItems[static_cast<size_t>(index)].get();
}

void TTriggers::GetTriggerStrings(TStrings& strings) {
  strings.Clear();
  // No triggers give a placeholder line, one gives its text alone, and several are numbered from
  // 1, as "1. text", "2. text".
  if (FItems.empty())
    strings.Add("<Task not scheduled>");
  else if (FItems.size() == 1)
    strings.Add(FItems[0]->AsString());
  else
    for (int i = 0; i < Count(); ++i)
      strings.Add(Format("%d. %s", {i + 1, FItems[static_cast<size_t>(i)]->AsString()}));
}

void TTriggers::InitTriggers() {
  // Rebuilds every wrapper, so TTrigger pointers taken earlier are freed here.
  FItems.clear();
  TTaskItem* item = FTaskItem;
  if (item->TaskScheduler()->RunningVistaOrLater()) {
    if (!item->FTaskDefinition) return;
    // A copy of the definition's trigger list is walked.
    const auto triggers = item->FTaskDefinition->Triggers;
    for (const auto& trigger : triggers) {
      TTrigger* t = Append();
      t->FInterfaceVista = trigger;
      const TDateTime start = VistaDateTimeToDateTime(trigger->StartBoundary);
      t->SetStartTime(start);
      // The record takes the start date too, so that writing the list again
      // keeps the start of every kind.
      if (start != 0) {
        int y, m, d;
        DecodeDate(start, y, m, d);
        t->FTaskTrigger.wBeginYear = static_cast<std::uint16_t>(y);
        t->FTaskTrigger.wBeginMonth = static_cast<std::uint16_t>(m);
        t->FTaskTrigger.wBeginDay = static_cast<std::uint16_t>(d);
      }
      // Only the kinds below are recognized. Other 2.0 types, session-state changes among them,
      // become ttUnknown, which UpdateTriggers skips.
      switch (trigger->Type) {
        case TASK_TRIGGER_TIME: t->SetTriggerType(ttOnce); break;
        case TASK_TRIGGER_DAILY:
          t->SetTriggerType(ttDaily);
          t->GetDailyTrigger();
          break;
        case TASK_TRIGGER_WEEKLY:
          t->SetTriggerType(ttWeekly);
          t->GetWeeklyTrigger();
          break;
        case TASK_TRIGGER_MONTHLY:
          t->SetTriggerType(ttMonthlyDate);
          t->GetMonthlyTrigger();
          break;
        case TASK_TRIGGER_MONTHLYDOW:
          t->SetTriggerType(ttMonthlyDow);
          t->GetMonthlyDOWTrigger();
          break;
        case TASK_TRIGGER_IDLE: t->SetTriggerType(ttOnIdle); break;
        case TASK_TRIGGER_BOOT: t->SetTriggerType(ttAtStartup); break;
        case TASK_TRIGGER_LOGON: t->SetTriggerType(ttAtLogon); break;
        default: t->SetTriggerType(ttUnknown); break;
      }
    }
    return;
  }
  if (!item->FInterface) return;
  for (int i = 0; i < item->FInterface->GetTriggerCount(); ++i) {
    TTrigger* t = Append();
    t->FInterface = item->FInterface->GetTrigger(i);
    // On 1.0 each record is read from its trigger interface, replacing the default record.
    t->FTaskTrigger = t->FInterface->GetTrigger();
  }
}

void TTriggers::UpdateTriggers() {
  for (auto& t : FItems) {
    if (t->FInterface) {
      t->FInterface->SetTrigger(t->FTaskTrigger);
      continue;
    }
    if (!t->FInterfaceVista) continue;
    switch (t->TriggerType()) {
      case ttOnce: t->SetTimeTrigger(); break;
      case ttDaily: t->SetDailyTrigger(); break;
      case ttWeekly: t->SetWeeklyTrigger(); break;
      case ttMonthlyDate: t->SetMonthlyTrigger(); break;
      case ttMonthlyDow: t->SetMonthlyDOWTrigger(); break;
      case ttOnIdle: t->SetIdleTrigger(); break;
      case ttAtStartup: t->SetBootTrigger(); break;
      case ttAtLogon: t->SetLogonTrigger(); break;
      case ttOnConnect:
      case ttOnDisconnect:
      case ttOnLock:
      case ttOnUnlock: t->SetSessionStateChangeTrigger(); break;
      default: break;
    }
  }
}

// ===========================================================================
// TTaskItem

std::function<bool(TTaskItem*, void*, const TPageTypes&, const std::string&)> TTaskItem::DisplayTaskPagesProc;

TTaskItem::TTaskItem(TTaskScheduler* manager, const std::string& taskName)
    : FTaskManager(manager), FTaskName(taskName), FTriggers(std::make_unique<TTriggers>(this)) {}

TTaskItem::~TTaskItem() = default;

bool TTaskItem::Vista() const { return FTaskManager->RunningVistaOrLater(); }

std::string TTaskItem::Name() const { return RemoveJobExt(FTaskName); }

// Active means a definition on 2.0 and a work item on 1.0. A new 2.0 task that was never
// registered passes here but fails RequireInterface, which needs the registered task.
void TTaskItem::RequireActive() {
  if (Vista() ? !FTaskDefinition : !FInterface) throw ETaskError(Format("Task \"%s\" is not activated.", {Name()}));
}

void TTaskItem::RequireInterface() {
  if (Vista() ? !FRegisteredTask : !FInterface) throw ETaskError(Format("Task \"%s\" is not activated.", {Name()}));
}

// Returned rather than thrown, so each 1.0-only member can throw it with ENOTSUP.
ETaskServiceError TTaskItem::OnlyOn1() const {
  return ETaskServiceError("This property belongs to Task Scheduler 1.0.", ENOTSUP);
}

IAction& TTaskItem::ActionAt(int index) {
  auto& actions = FTaskDefinition->Actions;
  // Action numbers start at 1; 0 or anything past the end raises EINVAL.
  if (index < 1 || index > static_cast<int>(actions.size()))
    throw ETaskServiceError(Format("The task has no action %d.", {index}), EINVAL);
  return *actions[static_cast<size_t>(index - 1)];
}

IAction& TTaskItem::EnsureExecAction() {
  // A task with no actions gets an exec action, which becomes current. Otherwise CurrentTask must
  // already name an exec action, and 0 makes ActionAt throw.
  if (FTaskDefinition->Actions.empty()) {
    FTaskDefinition->CreateAction(TASK_ACTION_EXEC);
    CurrentTask = 1;
  }
  IAction& action = ActionAt(CurrentTask);
  if (action.Type != TASK_ACTION_EXEC)
    throw ETaskServiceError(Format("Action %d of the task does not start a program.", {CurrentTask}), EINVAL);
  return action;
}

IAction* TTaskItem::CurrentOf(int type) {
  // Zero or less means no current action: the macro getters then return "" and the setters do
  // nothing.
  if (CurrentTask <= 0) return nullptr;
  IAction& action = ActionAt(CurrentTask);
  if (action.Type != type)
    throw ETaskServiceError(Format("Action %d of the task is of another kind.", {CurrentTask}), EINVAL);
  return &action;
}

std::string TTaskItem::ApplicationName() {
  RequireActive();
  if (!Vista()) return FInterface->GetApplicationName();
  const auto& actions = FTaskDefinition->Actions;
  int index = CurrentTask;
  // With no current action, the result summarizes the list: "Empty" for none, "Multiple actions"
  // for several, and the action itself for one.
  if (index == 0) {
    if (actions.empty()) return "Empty";
    if (actions.size() > 1) return "Multiple actions";
    index = 1;
  }
  const IAction& a = ActionAt(index);
  switch (a.Type) {
    case TASK_ACTION_EXEC: return a.Path;
    case TASK_ACTION_COM_HANDLER: return "COM Object";
    case TASK_ACTION_SEND_EMAIL: return "Send e-mail";
    case TASK_ACTION_SHOW_MESSAGE: return "Display message";
    default: return "";
  }
}

void TTaskItem::SetApplicationName(const std::string& value) {
  RequireActive();
  if (!Vista()) return FInterface->SetApplicationName(value);
  EnsureExecAction().Path = value;
}

std::string TTaskItem::Parameters() {
  RequireActive();
  if (!Vista()) return FInterface->GetParameters();
  // Reading parameters makes action 1 current when none is; with no actions at all, ActionAt
  // throws.
  if (CurrentTask < 1) CurrentTask = 1;
  IAction& a = ActionAt(CurrentTask);
  if (a.Type != TASK_ACTION_EXEC)
    throw ETaskServiceError(Format("Action %d of the task does not start a program.", {CurrentTask}), EINVAL);
  return a.Arguments;
}

void TTaskItem::SetParameters(const std::string& value) {
  RequireActive();
  if (!Vista()) return FInterface->SetParameters(value);
  EnsureExecAction().Arguments = value;
}

std::string TTaskItem::WorkingDirectory() {
  RequireActive();
  if (!Vista()) return FInterface->GetWorkingDirectory();
  // On 2.0 reading the directory can create an exec action through EnsureExecAction.
  return EnsureExecAction().WorkingDirectory;
}

void TTaskItem::SetWorkingDirectory(const std::string& value) {
  RequireActive();
  if (!Vista()) return FInterface->SetWorkingDirectory(value);
  EnsureExecAction().WorkingDirectory = value;
}

std::string TTaskItem::Comment() {
  RequireActive();
  return Vista() ? FTaskDefinition->RegistrationInfo.Description : FInterface->GetComment();
}

void TTaskItem::SetComment(const std::string& value) {
  RequireActive();
  if (Vista())
    FTaskDefinition->RegistrationInfo.Description = value;
  else
    FInterface->SetComment(value);
}

std::string TTaskItem::Creator() {
  RequireActive();
  return Vista() ? FTaskDefinition->RegistrationInfo.Author : FInterface->GetCreator();
}

void TTaskItem::SetCreator(const std::string& value) {
  RequireActive();
  if (Vista())
    FTaskDefinition->RegistrationInfo.Author = value;
  else
    FInterface->SetCreator(value);
}

std::string TTaskItem::AccountName() {
  RequireActive();
  return Vista() ? FTaskDefinition->Principal.UserId : FInterface->GetAccountInformation();
}

TTaskFlags TTaskItem::Flags() {
  RequireActive();
  if (Vista()) throw OnlyOn1();
  TTaskFlags flags;
  const std::uint32_t bits = FInterface->GetFlags();
  // The bits are read in TTaskFlag order up to tfRunIfConnectedToInternet, which matches
  // kFlagValues' order.
  for (int i = 0; i <= tfRunIfConnectedToInternet; ++i)
    if (bits & kFlagValues[i]) flags.insert(static_cast<TTaskFlag>(i));
  return flags;
}

void TTaskItem::SetFlags(const TTaskFlags& value) {
  RequireActive();
  if (Vista()) throw OnlyOn1();
  std::uint32_t bits = 0;
  // Replaces every flag: a flag missing from value is cleared.
  for (auto f : value) bits |= kFlagValues[f];
  FInterface->SetFlags(bits);
}

TTaskPriority TTaskItem::Priority() {
  RequireActive();
  if (Vista()) throw OnlyOn1();
  switch (FInterface->GetPriority()) {
    case 0x40: return tpIdle;
    case 0x80: return tpHigh;
    case 0x100: return tpRealTime;
    default: return tpNormal;
  }
}

void TTaskItem::SetPriority(TTaskPriority value) {
  RequireActive();
  if (Vista()) throw OnlyOn1();
  // value indexes kPriorityClasses directly, so it must be a valid TTaskPriority.
  FInterface->SetPriority(kPriorityClasses[value]);
}

TIdleTime TTaskItem::IdleTime() {
  RequireActive();
  if (Vista()) throw OnlyOn1();
  TIdleTime t;
  FInterface->GetIdleWait(t.wIdleMinutes, t.wDeadlineMinutes);
  return t;
}

void TTaskItem::SetIdleTime(const TIdleTime& value) {
  RequireActive();
  if (Vista()) throw OnlyOn1();
  FInterface->SetIdleWait(value.wIdleMinutes, value.wDeadlineMinutes);
}

std::uint32_t TTaskItem::MaxRunTime() {
  RequireActive();
  if (Vista()) throw OnlyOn1();
  return FInterface->GetMaxRunTime();
}

void TTaskItem::SetMaxRunTime(std::uint32_t value) {
  RequireActive();
  // The 1.0 call takes the value as it is. On 2.0 it is taken as milliseconds and cut to whole
  // minutes: 7 200 000 gives 120, 59 999 gives 0.
  if (!Vista()) return FInterface->SetMaxRunTime(value);
  FTaskDefinition->Settings.ExecutionTimeLimit = value == TASK_MAX_RUN_TIME_INFINITE ? "PT0S"
                                                                                     : MinutesToDuration(value / 60000);
}

int TTaskItem::ExitCode() {
  RequireInterface();
  return Vista() ? FRegisteredTask->LastTaskResult() : FInterface->GetExitCode();
}

std::string TTaskItem::ExitCodeText() {
  RequireInterface();
  return Vista() ? FRegisteredTask->LastTaskResultText() : FInterface->GetExitCodeText();
}

std::string TTaskItem::TaskId() {
  RequireInterface();
  return Vista() ? FRegisteredTask->Id() : FInterface->Stored().Id;
}

TTaskStatus TTaskItem::Status() {
  RequireInterface();
  // On 2.0 the state is clamped to 0..4 and offset from ts2Unknown, so state 3 gives ts2Unknown +
  // 3. On 1.0 only the low byte counts, and values above tsNoValidTriggers read as it.
  if (Vista()) return static_cast<TTaskStatus>(std::clamp(FRegisteredTask->State(), 0, 4) + ts2Unknown);
  const std::uint32_t low = FInterface->GetStatus() & 0xFF;
  return low <= tsNoValidTriggers ? static_cast<TTaskStatus>(low) : tsNoValidTriggers;
}

TDateTime TTaskItem::MostRecentRunTime() {
  RequireInterface();
  return SysTimeToDateTime(Vista() ? FRegisteredTask->LastRunTime() : FInterface->GetMostRecentRunTime());
}

TDateTime TTaskItem::NextRunTime() {
  RequireInterface();
  return SysTimeToDateTime(Vista() ? FRegisteredTask->NextRunTime() : FInterface->GetNextRunTime());
}

bool TTaskItem::IsDirty() {
  RequireActive();
  if (Vista()) throw OnlyOn1();
  return FInterface->IsDirty();
}

std::string TTaskItem::CurFile() {
  RequireActive();
  if (Vista()) throw OnlyOn1();
  return FInterface->GetCurFile();
}

TTriggers* TTaskItem::Triggers() {
  // On 2.0 the list is returned even for an item that is not activated.
  if (!Vista()) RequireActive();
  return FTriggers.get();
}

std::string TTaskItem::TriggerString() {
  RequireActive();
  const int count = FTriggers->Count();
  // Uses the list as last read or built; it is not read again here.
  if (count == 0) return "Task not scheduled";
  if (count == 1) return FTriggers->GetItem(0)->AsString();
  return "Multiple schedule times";
}

TTaskVistaFlags TTaskItem::VistaFlags() {
  RequireActive();
  TTaskVistaFlags flags;
  // On 1.0 the set is always empty.
  if (!Vista()) return flags;
  const ITaskSettings& s = FTaskDefinition->Settings;
  // The entries follow TTaskVistaFlag's order up to tfvNeedLogon, the last, which is derived from
  // the principal's logon type.
  const bool values[] = {s.AllowDemandStart,
                         s.AllowHardTerminate,
                         s.DisallowStartIfOnBatteries,
                         s.StopIfGoingOnBatteries,
                         s.Enabled,
                         s.Hidden,
                         s.RunOnlyIfIdle,
                         s.IdleSettings.StopOnIdleEnd,
                         s.IdleSettings.RestartOnIdle,
                         s.RunOnlyIfNetworkAvailable,
                         s.StartWhenAvailable,
                         s.WakeToRun,
                         FTaskDefinition->Principal.LogonType == TASK_LOGON_INTERACTIVE_TOKEN};
  for (int i = 0; i <= tfvNeedLogon; ++i)
    if (values[i]) flags.insert(static_cast<TTaskVistaFlag>(i));
  return flags;
}

void TTaskItem::SetVistaFlags(const TTaskVistaFlags& value) {
  RequireActive();
  if (!Vista()) return;
  ITaskSettings& s = FTaskDefinition->Settings;
  // Every setting is overwritten, and a missing tfvNeedLogon switches the logon type to password.
  auto has = [&](TTaskVistaFlag f) { return value.count(f) > 0; };
  s.AllowDemandStart = has(tfvAllowDemandStart);
  s.AllowHardTerminate = has(tfvAllowHardTerminate);
  s.DisallowStartIfOnBatteries = has(tfvDisallowStartIfOnBatteries);
  s.StopIfGoingOnBatteries = has(tfvStopIfGoingOnBatteries);
  s.Enabled = has(tfvEnabled);
  s.Hidden = has(tfvHidden);
  s.RunOnlyIfIdle = has(tfvRunOnlyIfIdle);
  s.IdleSettings.StopOnIdleEnd = has(tfvStopOnIdleEnd);
  s.IdleSettings.RestartOnIdle = has(tfvRestartOnIdle);
  s.RunOnlyIfNetworkAvailable = has(tfvRunOnlyIfNetworkAvailable);
  s.StartWhenAvailable = has(tfvStartWhenAvailable);
  s.WakeToRun = has(tfvWakeToRun);
  FTaskDefinition->Principal.LogonType = has(tfvNeedLogon) ? TASK_LOGON_INTERACTIVE_TOKEN : TASK_LOGON_PASSWORD;
}

TTaskInstancesPolicy TTaskItem::TaskInstancesPolicy() {
  RequireActive();
  // On 1.0 the policy is always tipIgnoreNew, and the setter below ignores the value.
  if (!Vista()) return tipIgnoreNew;
  switch (FTaskDefinition->Settings.MultipleInstances) {
    case TASK_INSTANCES_PARALLEL: return tipParallel;
    case TASK_INSTANCES_QUEUE: return tipQueue;
    case TASK_INSTANCES_STOP_EXISTING: return tipStopExisting;
    default: return tipIgnoreNew;
  }
}

void TTaskItem::SetTaskInstancesPolicy(TTaskInstancesPolicy value) {
  RequireActive();
  if (Vista()) FTaskDefinition->Settings.MultipleInstances = static_cast<int>(value);
}

int TTaskItem::ActionsCount() {
  RequireActive();
  return Vista() ? static_cast<int>(FTaskDefinition->Actions.size()) : 0;
}

// Getters return "" on 1.0 or when no action is current, and setters throw on 1.0 and do nothing
// without a current action. Either throws through CurrentOf when the current action is of another
// kind.
#define KX_ACTION_TEXT(Getter, Setter, Type, Field) \
  std::string TTaskItem::Getter() { \
    RequireActive(); \
    if (!Vista()) return ""; \
    IAction* a = CurrentOf(Type); \
    return a ? a->Field : ""; \
  } \
  void TTaskItem::Setter(const std::string& value) { \
    RequireActive(); \
    if (!Vista()) throw ETaskError(Format("Task \"%s\" is not activated.", {Name()})); \
    if (IAction* a = CurrentOf(Type)) a->Field = value; \
  }
// Each line defines one getter and setter pair for one field of the mail or message action.
KX_ACTION_TEXT(MailServer, SetMailServer, TASK_ACTION_SEND_EMAIL, Server)
KX_ACTION_TEXT(MailSubject, SetMailSubject, TASK_ACTION_SEND_EMAIL, Subject)
KX_ACTION_TEXT(MailSendTo, SetMailSendTo, TASK_ACTION_SEND_EMAIL, To)
KX_ACTION_TEXT(MailSendFrom, SetMailSendFrom, TASK_ACTION_SEND_EMAIL, From)
KX_ACTION_TEXT(MailContent, SetMailContent, TASK_ACTION_SEND_EMAIL, Body)
KX_ACTION_TEXT(MessTitle, SetMessTitle, TASK_ACTION_SHOW_MESSAGE, Title)
KX_ACTION_TEXT(MessText, SetMessText, TASK_ACTION_SHOW_MESSAGE, MessageBody)
#undef KX_ACTION_TEXT

void TTaskItem::Activate() {
  if (!Vista()) {
    if (!FTaskManager->FITS) throw ESchedulerError(kNotRunning);
    // The old work item is dropped first, so a failed activation leaves the item inactive. Service
    // errors become ESchedulerError.
    FInterface.reset();
    try {
      FInterface = FTaskManager->FITS->Activate(FTaskName);
    } catch (const ETaskServiceError&) {
      throw ESchedulerError(Format("Could not activate \"%s\" task.", {Name()}));
    }
    // The stamp is kept so ReadStamp still answers after Deactivate drops the interface.
    FReadStamp = FInterface->Stored().ReadStamp;
  }
  // On 2.0 the definition was attached by Refresh, ActivateTask or CreateNewItem; only the
  // triggers are read here.
  FTriggers->InitTriggers();
}

void TTaskItem::Deactivate(bool saveChanges) {
  if (!Vista()) {
    if (!FInterface) throw ETaskError(Format("Task \"%s\" is not activated.", {Name()}));
    try {
      // Only a dirty work item is saved, and its triggers are written into it first so the save
      // includes them.
      if (saveChanges && FInterface->IsDirty()) {
        FTriggers->UpdateTriggers();
        FInterface->Save();
        FReadStamp = FInterface->Stored().ReadStamp;
      }
    } catch (const ETaskChangedError&) {
      // Kept, so that the user may save it over the task as it is now (TakeOver).
      throw;
    } catch (...) {
      FInterface.reset();
      throw;
    }
    FInterface.reset();
    return;
  }
  // On 2.0, leaving without saving changes nothing: the edited definition stays in the item.
  if (!saveChanges) return;
  RequireActive();
  // The conditional throws when the service is missing, before any folder is fetched.
  auto folder = FTaskManager->FTaskService ? FTaskManager->FTaskService->GetFolder(FTaskManager->CurrentFolderPath)
                                           : throw ESchedulerError(kNotRunning);
  Register(*folder, RemoveJobExt(FTaskName), FTaskSched2UserID, FTaskSched2Pw, FTaskDefinition->Principal.LogonType);
}

void TTaskItem::Register(ITaskFolder& folder, const std::string& name, const std::string& userId,
                         const std::string& password, int logonType) {
  // Over the task file as this item read it (or as the user took it over),
  // or where the name is free.
  const std::string stamp = !FTakeOver.empty() ? FTakeOver
                            : FRegisteredTask  ? FRegisteredTask->ReadStamp()
                                               : std::string(kNoTaskFile);
  FRegisteredTask = folder.RegisterTaskDefinition(name, *FTaskDefinition, TASK_CREATE_OR_UPDATE, userId, password,
                                                  logonType, "", stamp);
  // Cleared only after a successful registration, so a failed save keeps the take-over stamp for a
  // retry.
  FTakeOver.clear();
}

std::string TTaskItem::ReadStamp() const {
  if (Vista()) return FRegisteredTask ? FRegisteredTask->ReadStamp() : "";
  // On 1.0 the live stamp wins; after Deactivate the stamp from the last activation, save or
  // refresh is used.
  return FInterface ? FInterface->Stored().ReadStamp : FReadStamp;
}

void TTaskItem::TakeOver() {
  auto& store = *FTaskManager->Environment()->Store;
  const auto now = store.Find(RemoveJobExt(FTaskName));
  // The stamp of the file as it is now lets the next save go over changes made elsewhere. On 1.0
  // without a work item, nothing is recorded.
  const std::string stamp = now ? now->ReadStamp : kNoTaskFile;
  if (Vista())
    FTakeOver = stamp;
  else if (FInterface)
    FInterface->SetReadStamp(stamp);
}

void TTaskItem::Run() {
  RequireInterface();
  if (Vista())
    FRegisteredTask->Run();
  else
    FInterface->Run();
}

void TTaskItem::SetAccountInformation(const std::string& accountName, const std::string& password) {
  RequireActive();
  // On 2.0 every branch registers the task at once in the current folder.
  if (!Vista()) return FInterface->SetAccountInformation(accountName, password);
  if (!FTaskManager->FTaskService) throw ESchedulerError(kNotRunning);
  auto folder = FTaskManager->FTaskService->GetFolder(FTaskManager->CurrentFolderPath);
  IPrincipal& p = FTaskDefinition->Principal;
  // With a password, the account keeps its logon type argument of password, and only the user name
  // is remembered for later saves.
  if (!password.empty()) {
    p.UserId = accountName;
    FTaskSched2UserID = accountName;
    Register(*folder, Name(), accountName, password, TASK_LOGON_PASSWORD);
    // The password is used for this registration only and never kept.
    return;
  }
  // A name without a password gives an interactive logon, and an empty name gives the "System"
  // service account; both forget any stored user and password.
  if (!accountName.empty()) {
    p.UserId = accountName;
    p.LogonType = TASK_LOGON_INTERACTIVE_TOKEN;
  } else {
    p.UserId = "System";
    p.LogonType = TASK_LOGON_SERVICE_ACCOUNT;
  }
  Register(*folder, Name(), "", "", p.LogonType);
  FTaskSched2UserID.clear();
  FTaskSched2Pw.clear();
}

void TTaskItem::DisplayTaskPages(void* parentWindow, const TPageTypes& pages, const std::string& caption) {
  // A work item is required even on 2.0. An empty page set returns without showing anything or
  // rereading triggers.
  if (!FInterface) throw ETaskError(Format("Task \"%s\" is not activated.", {Name()}));
  if (pages.empty()) return;
  if (!DisplayTaskPagesProc) throw ETaskServiceError("The task property pages are not available.", ENOTSUP);
  DisplayTaskPagesProc(this, parentWindow, pages, caption);
  // The pages may have changed the triggers, so the wrappers are rebuilt.
  FTriggers->InitTriggers();
}

void TTaskItem::InsertAction(int type) {
  RequireActive();
  if (Vista()) FTaskDefinition->CreateAction(type);
}

void TTaskItem::RemoveAction(int index) {
  RequireActive();
  if (!Vista()) return;
  auto& actions = FTaskDefinition->Actions;
  // The index is 1-based, and an index out of range is ignored.
  if (index > 0 && index <= static_cast<int>(actions.size())) actions.erase(actions.begin() + (index - 1));
}

void TTaskItem::GetTasksLists(TStrings& list1, TStrings& list2) {
  RequireInterface();
  // Appends parallel lines, a detail to list1 and a kind label to list2, without clearing either;
  // other action types add nothing, and on 1.0 neither list changes.
  if (!Vista()) return;
  for (const auto& a : FRegisteredTask->Definition()->Actions) {
    switch (a->Type) {
      case TASK_ACTION_EXEC:
        list2.Add("Start a programm");
        list1.Add(a->Path);
        break;
      case TASK_ACTION_SEND_EMAIL:
        list2.Add("Send e-mail");
        list1.Add(a->To + " " + a->Subject);
        break;
      case TASK_ACTION_SHOW_MESSAGE:
        list2.Add("Display message");
        list1.Add(a->Title);
        break;
      default: break;
    }
  }
}

void TTaskItem::GetTimeProperties(TTaskTimeProperties& value) {
  RequireActive();
  if (!Vista()) return;
  const ITaskSettings& s = FTaskDefinition->Settings;
  value.ExecutionTimeLimit = s.ExecutionTimeLimit;
  value.RestartInterval = s.RestartInterval;
  // RestartCount travels as text; SetTimeProperties reads it back with 0 for text that is not a
  // number.
  value.RestartCount = std::to_string(s.RestartCount);
  value.DeleteExpiredTaskAfter = s.DeleteExpiredTaskAfter;
  value.IdleWaitTimeout = s.IdleSettings.WaitTimeout;
  value.IdleDuration = s.IdleSettings.IdleDuration;
}

void TTaskItem::SetTimeProperties(const TTaskTimeProperties& value) {
  RequireActive();
  if (!Vista()) return;
  ITaskSettings& s = FTaskDefinition->Settings;
  s.ExecutionTimeLimit = value.ExecutionTimeLimit;
  s.RestartInterval = value.RestartInterval;
  s.RestartCount = StrToIntDef(value.RestartCount, 0);
  s.DeleteExpiredTaskAfter = value.DeleteExpiredTaskAfter;
  s.IdleSettings.WaitTimeout = value.IdleWaitTimeout;
  s.IdleSettings.IdleDuration = value.IdleDuration;
}

void TTaskItem::GetBinaryData(TStream& stream) {
  RequireActive();
  const std::string bytes = Vista() ? FTaskDefinition->Data : FInterface->GetWorkItemData();
  // Empty data writes nothing to the stream.
  if (!bytes.empty()) stream.WriteBytes(bytes);
}

void TTaskItem::SetBinaryData(TStream& stream) {
  RequireActive();
  // Only the bytes from the current position to the end are taken: size 100 at position 40 gives
  // 60.
  const std::int64_t count = stream.Size() - stream.Position();
  if (count > 65535)
    throw ETaskError(Format("The binary data of a task may hold at most 65535 bytes; %d bytes were given.",
                            {static_cast<long long>(count)}));
  const std::string bytes = count > 0 ? stream.ReadBytes(count) : std::string();
  if (Vista())
    FTaskDefinition->Data = bytes;
  else
    FInterface->SetWorkItemData(bytes);
}

// ===========================================================================
// TTaskScheduler

TTaskScheduler::TTaskScheduler(TComponent* owner, std::shared_ptr<TTaskEnvironment> environment)
    : TComponent(owner), FEnvironment(environment ? std::move(environment) : TTaskEnvironment::Default()) {
  // Fixed here for the scheduler's life; every Vista() test follows this value.
  FVistaOrLater = FEnvironment->System->UserManagerAvailable();
}

TTaskScheduler::~TTaskScheduler() {
  // Items go before the services, which are released last.
  Clear();
  FTaskService.reset();
  FITS.reset();
}

// Only the service of the current model counts.
bool TTaskScheduler::Active() const { return RunningVistaOrLater() ? FTaskService != nullptr : FITS != nullptr; }

void TTaskScheduler::SetActive(bool value) {
  if (value)
    Open();
  else
    Close();
}

TTaskItem* TTaskScheduler::GetItem(int index) const {
  if (index < 0 || index >= Count()) throw ESchedulerError(Format("Task index out of bounds (%d)", {index}));
  return FItems[static_cast<size_t>(index)].get();
}

std::string TTaskScheduler::TargetComputer() {
  if (RunningVistaOrLater()) {
    if (!FTaskService) throw ESchedulerError(kNotRunning);
    return FTaskService->TargetServer();
  }
  // On 1.0 without a scheduler object the answer is empty, not an error.
  return FITS ? FITS->GetTargetComputer() : "";
}

void TTaskScheduler::SetTargetComputer(const std::string& value) {
  if (RunningVistaOrLater()) {
    // On 2.0 this creates and connects the service itself, so it also works before Open.
    if (!FTaskService) FTaskService = std::make_shared<ITaskService>(FEnvironment);
    FTaskService->Connect(value);
    FTargetPC = value;
    return;
  }
  if (!FITS) throw ESchedulerError(kNotRunning);
  FITS->SetTargetComputer(value);
}

void TTaskScheduler::SetVistaSelectedFolder(const ITaskFolderPtr& folder) {
  if (folder) CurrentFolderPath = folder->Path();
}

void TTaskScheduler::Open() {
  // Both services are released first, so a failed start leaves the scheduler inactive.
  FITS.reset();
  FTaskService.reset();
  if (!StartScheduler())
    throw ESchedulerError(std::string(kNotRunning) + " " + NoSchedulerAdvice(FEnvironment->System->UserName()));
  if (RunningVistaOrLater()) {
    FTaskService = std::make_shared<ITaskService>(FEnvironment);
    FTaskService->Connect();
  } else {
    FITS = std::make_shared<ITaskScheduler>(FEnvironment);
  }
}

void TTaskScheduler::Close() {
  FITS.reset();
  FTaskService.reset();
}

bool TTaskScheduler::StartScheduler() {
  if (RunningVistaOrLater()) return FEnvironment->System->UserManagerAvailable();
  // The crontab model needs the first word of the configured crontab command to be an available
  // command.
  return !FEnvironment->Crontab.empty() && FEnvironment->System->CommandAvailable(FEnvironment->Crontab[0]);
}

void TTaskScheduler::Clear() {
  while (!FItems.empty()) FItems.pop_back();
}

ITaskFolderPtr TTaskScheduler::Folder() {
  if (!FTaskService) throw ESchedulerError(kNotRunning);
  try {
    return FTaskService->GetFolder(CurrentFolderPath);
  } catch (const ETaskServiceError&) {
    throw ESchedulerError(kNotRunning);
  }
}

void TTaskScheduler::Refresh() {
  Clear();
  FRefused.clear();
  // OnBeforeTaskAdded may set canAdd to false, and a refused item is destroyed at once.
  auto offer = [&](std::unique_ptr<TTaskItem> item) {
    bool canAdd = true;
    if (OnBeforeTaskAdded) OnBeforeTaskAdded(this, item.get(), canAdd);
    if (canAdd) FItems.push_back(std::move(item));
  };
  if (RunningVistaOrLater()) {
    auto folder = Folder();
    // Hidden tasks are listed only when ShowHidden is set.
    FTaskCollection = folder->GetTasks(ShowHidden ? TASK_ENUM_HIDDEN : 0);
    FRefused = FTaskService->Environment()->Store->Refused();
    for (const auto& task : FTaskCollection) {
      if (!task) continue;
      auto item = std::make_unique<TTaskItem>(this, task->Name());
      item->FRegisteredTask = task;
      item->FTaskDefinition = task->Definition();
      offer(std::move(item));
    }
  } else {
    if (!FITS) throw ESchedulerError(kNotRunning);
    const auto names = FITS->Enum();
    FRefused = FITS->Environment()->Store->Refused();
    for (const auto& name : names) {
      std::string stamp;
      try {
        // On 1.0 a name whose task cannot be activated is skipped, and only its read stamp is
        // kept.
        stamp = FITS->Activate(AddJobExt(name))->Stored().ReadStamp;
      } catch (const ETaskServiceError&) {
        continue;
      }
      auto item = std::make_unique<TTaskItem>(this, name);
      item->FReadStamp = stamp;
      offer(std::move(item));
    }
  }
  // FindItem's binary search relies on this order, so TaskCompareText and TaskCompareStr must
  // order names the same way.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto& a, const auto& b) { return TaskCompareText(a->FTaskName, b->FTaskName) < 0; });
}

// Lower-bound binary search: a match keeps searching left, so index is the first equal name; a
// miss leaves index at the insertion point. With [a, c, e] and "d", middle 1 moves low to 2,
// middle 2 moves high to 1, and index is 2.
bool TTaskScheduler::FindItem(const std::string& name, int& index) const {
  int low = 0, high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int c = TaskCompareStr(FItems[static_cast<size_t>(middle)]->FTaskName, name);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        low = middle;
      }
    }
  }
  index = low;
  return found;
}

void TTaskScheduler::Insert(int index, std::unique_ptr<TTaskItem> item) {
  FItems.insert(FItems.begin() + index, std::move(item));
}

TTaskItem* TTaskScheduler::ActivateTask(const std::string& taskName) {
  if (AutoRefresh) Refresh();
  int index;
  // The lookup uses the name with ".job". Any item it returns may still need Activate before its
  // properties work.
  if (FindItem(AddJobExt(taskName), index)) return FItems[static_cast<size_t>(index)].get();
  if (RunningVistaOrLater()) {
    try {
      if (!FTaskService) return nullptr;
      auto task = FTaskService->GetFolder(CurrentFolderPath)->GetTask(taskName);
      auto item = std::make_unique<TTaskItem>(this, AddJobExt(taskName));
      item->FTaskDefinition = task->Definition();
      item->FRegisteredTask = task;
      TTaskItem* result = item.get();
      Insert(index, std::move(item));
      return result;
    } catch (const ETaskServiceError&) {
      return nullptr;
    }
  }
  if (!FITS) return nullptr;
  try {
    // On 1.0 the activation only proves the task exists. The interface is dropped, so the new item
    // must still be activated.
    FITS->Activate(AddJobExt(taskName));
  } catch (const ETaskServiceError&) {
    return nullptr;
  }
  auto item = std::make_unique<TTaskItem>(this, AddJobExt(taskName));
  TTaskItem* result = item.get();
  Insert(index, std::move(item));
  return result;
}

TTaskItem* TTaskScheduler::CreateNewItem(const std::string& taskName) {
  if (AutoRefresh) Refresh();
  const std::string duplicate = Format("Task with the name \"%s\" already exists.", {taskName});
  int index;
  // An existing name either raises an error or returns the listed item, depending on Duplicate.
  if (FindItem(AddJobExt(taskName), index)) {
    if (Duplicate == tdError) throw ETaskError(duplicate);
    return FItems[static_cast<size_t>(index)].get();
  }
  if (RunningVistaOrLater()) {
    // Checks that the current folder can be reached, raising ESchedulerError when it cannot.
    Folder();
    if (!FTaskService) throw ESchedulerError(kNotRunning);
    // The new definition exists only in the item until Deactivate(true) registers it.
    auto definition = FTaskService->NewTask(0);
    definition->Settings.Enabled = true;
    definition->Settings.Hidden = false;
    definition->Principal.LogonType = TASK_LOGON_INTERACTIVE_TOKEN;
    auto item = std::make_unique<TTaskItem>(this, AddJobExt(taskName));
    item->FTaskDefinition = definition;
    TTaskItem* result = item.get();
    Insert(index, std::move(item));
    return result;
  }
  if (!FITS) throw ESchedulerError(kNotRunning);
  ITaskPtr existing;
  try {
    existing = FITS->Activate(AddJobExt(taskName));
  } catch (const ETaskServiceError&) {
  }
  auto item = std::make_unique<TTaskItem>(this, AddJobExt(taskName));
  TTaskItem* result = item.get();
  // A task on disk but missing from the list is handled by the same Duplicate rule, and when kept
  // it is adopted with its work item.
  if (existing) {
    if (Duplicate == tdError) throw ETaskError(duplicate);
    item->FInterface = existing;
    Insert(index, std::move(item));
    return result;
  }
  item->FInterface = FITS->NewWorkItem(AddJobExt(taskName));
  Insert(index, std::move(item));
  // A new 1.0 task starts with only the two battery flags set.
  result->SetFlags({tfDontStartIfOnBatteries, tfKillIfGoingOnBatteries});
  return result;
}

void TTaskScheduler::DeleteTask(const std::string& taskName, const std::string& readStamp) {
  const std::string key = RunningVistaOrLater() ? taskName : AddJobExt(taskName);
  if (RunningVistaOrLater()) {
    if (!FTaskService) throw ESchedulerError(kNotRunning);
    // The read stamp lets storage refuse the delete when the file changed since it was read.
    FTaskService->GetFolder(CurrentFolderPath)->DeleteTask(RemoveJobExt(key), 0, readStamp);
  } else {
    if (!FITS) throw ESchedulerError(kNotRunning);
    FITS->Delete(key, readStamp);
  }
  int index;
  // The list entry is removed only after the backend delete succeeded.
  if (FindItem(key, index)) FItems.erase(FItems.begin() + index);
}
