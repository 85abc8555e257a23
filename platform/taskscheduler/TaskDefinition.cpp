/*
 * Creates and deep-copies task definitions, builds the changed-task error, converts 2.0 triggers
 * to and from 48-byte 1.0 trigger records, and reads and writes boundary and ISO-8601 duration
 * texts. A 1.0 view goes TriggerToRecord then ToBytes; writing back goes FromBytes then
 * RecordToTrigger, which checks the record before touching the trigger. RecordToTrigger uses
 * KeptBoundary so a boundary that still says the record's minute keeps its seconds, fraction and
 * zone. The only shared table is kSessionStates, which both directions use to map record types 8
 * to 11.
 */
#include "platform/taskscheduler/TaskDefinition.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/rtl/StrUtils.h"

// The trigger is appended before it is returned, so changes the caller makes through the pointer
// land in this definition.
std::shared_ptr<ITrigger> ITaskDefinition::CreateTrigger(int type) {
  auto trigger = std::make_shared<ITrigger>();
  trigger->Type = type;
  Triggers.push_back(trigger);
  return trigger;
}

std::shared_ptr<IAction> ITaskDefinition::CreateAction(int type) {
  auto action = std::make_shared<IAction>();
  action->Type = type;
  Actions.push_back(action);
  return action;
}

std::shared_ptr<ITaskDefinition> ITaskDefinition::Clone() const {
  auto copy = std::make_shared<ITaskDefinition>();
  copy->RegistrationInfo = RegistrationInfo;
  copy->Settings = Settings;
  copy->Principal = Principal;
  copy->Data = Data;
  // Each action and trigger gets a new object, so the copy and the original share none; the other
  // members are copied as values.
  for (const auto& a : Actions) copy->Actions.push_back(std::make_shared<IAction>(*a));
  for (const auto& t : Triggers) copy->Triggers.push_back(std::make_shared<ITrigger>(*t));
  return copy;
}

const char* const kNoTaskFile = "none";

// Deleted maps to ENOENT, Made to EEXIST and Changed to EAGAIN; the message names the task in
// quotes.
ETaskChangedError::ETaskChangedError(TKind kind, const std::string& name)
    : ETaskServiceError("The task \"" + name + "\" was " +
                            (kind == Made      ? "made"
                             : kind == Deleted ? "deleted"
                                               : "changed") +
                            " by another window or program after it was read here.",
                        kind == Deleted ? ENOENT
                        : kind == Made  ? EEXIST
                                        : EAGAIN),
      Kind(kind),
      Name(name) {}

TStoredTask TStoredTask::Clone() const {
  TStoredTask copy = *this;
  // A task with no definition gets an empty one, so the copy's Definition is never null.
  copy.Definition = Definition ? Definition->Clone() : std::make_shared<ITaskDefinition>();
  return copy;
}

// ---------------------------------------------------------------------------
// Trigger records.

namespace {

// Least significant byte first: Put16 of 0x1234 writes 0x34 then 0x12. The Get functions read the
// same order back.
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The union's fields as little-endian bytes, whatever the kind.
void UnionToBytes(const TTriggerTypeUnion& u, std::uint32_t type, std::uint8_t* p) {
  // Zeroing first makes the bytes a kind does not use come out as zero; a daily trigger fills only
  // bytes 0 and 1. Unknown kinds pass the raw bytes through.
  std::memset(p, 0, 8);
  switch (type) {
    case TASK_TIME_TRIGGER_DAILY: Put16(p, u.Daily.DaysInterval); break;
    case TASK_TIME_TRIGGER_WEEKLY:
      Put16(p, u.Weekly.WeeksInterval);
      Put16(p + 2, u.Weekly.rgfDaysOfTheWeek);
      break;
    case TASK_TIME_TRIGGER_MONTHLYDATE:
      Put32(p, u.MonthlyDate.rgfDays);
      Put16(p + 4, u.MonthlyDate.rgfMonths);
      break;
    case TASK_TIME_TRIGGER_MONTHLYDOW:
      Put16(p, u.MonthlyDOW.wWhichWeek);
      Put16(p + 2, u.MonthlyDOW.rgfDaysOfTheWeek);
      Put16(p + 4, u.MonthlyDOW.rgfMonths);
      break;
    default: std::memcpy(p, u.Bytes, 8);
  }
}

void BytesToUnion(const std::uint8_t* p, std::uint32_t type, TTriggerTypeUnion& u) {
  // The union is cleared first, so members a kind does not set read as zero.
  std::memset(&u, 0, sizeof u);
  switch (type) {
    case TASK_TIME_TRIGGER_DAILY: u.Daily.DaysInterval = Get16(p); break;
    case TASK_TIME_TRIGGER_WEEKLY:
      u.Weekly.WeeksInterval = Get16(p);
      u.Weekly.rgfDaysOfTheWeek = Get16(p + 2);
      break;
    case TASK_TIME_TRIGGER_MONTHLYDATE:
      u.MonthlyDate.rgfDays = Get32(p);
      u.MonthlyDate.rgfMonths = Get16(p + 4);
      break;
    case TASK_TIME_TRIGGER_MONTHLYDOW:
      u.MonthlyDOW.wWhichWeek = Get16(p);
      u.MonthlyDOW.rgfDaysOfTheWeek = Get16(p + 2);
      u.MonthlyDOW.rgfMonths = Get16(p + 4);
      break;
    default: std::memcpy(u.Bytes, p, 8);
  }
}

// 2.0 trigger type of each 1.0 record type (8 to 11 are the session kinds).
int TriggerTypeOfRecord(std::uint32_t type) {
  // -1 for any other record type, which RecordToTrigger rejects as an invalid type.
  switch (type) {
    case TASK_TIME_TRIGGER_ONCE: return TASK_TRIGGER_TIME;
    case TASK_TIME_TRIGGER_DAILY: return TASK_TRIGGER_DAILY;
    case TASK_TIME_TRIGGER_WEEKLY: return TASK_TRIGGER_WEEKLY;
    case TASK_TIME_TRIGGER_MONTHLYDATE: return TASK_TRIGGER_MONTHLY;
    case TASK_TIME_TRIGGER_MONTHLYDOW: return TASK_TRIGGER_MONTHLYDOW;
    case TASK_EVENT_TRIGGER_ON_IDLE: return TASK_TRIGGER_IDLE;
    case TASK_EVENT_TRIGGER_AT_SYSTEMSTART: return TASK_TRIGGER_BOOT;
    case TASK_EVENT_TRIGGER_AT_LOGON: return TASK_TRIGGER_LOGON;
    case 8:
    case 9:
    case 10:
    case 11: return TASK_TRIGGER_SESSION_STATE_CHANGE;
    default: return -1;
  }
}

// Entry i is the state change of record type 8 + i; both conversion directions index it this way.
constexpr int kSessionStates[4] = {TASK_REMOTE_CONNECT, TASK_REMOTE_DISCONNECT, TASK_SESSION_LOCK, TASK_SESSION_UNLOCK};

std::uint32_t RecordTypeOfTrigger(const ITrigger& t) {
  switch (t.Type) {
    case TASK_TRIGGER_TIME: return TASK_TIME_TRIGGER_ONCE;
    case TASK_TRIGGER_DAILY: return TASK_TIME_TRIGGER_DAILY;
    case TASK_TRIGGER_WEEKLY: return TASK_TIME_TRIGGER_WEEKLY;
    case TASK_TRIGGER_MONTHLY: return TASK_TIME_TRIGGER_MONTHLYDATE;
    case TASK_TRIGGER_MONTHLYDOW: return TASK_TIME_TRIGGER_MONTHLYDOW;
    case TASK_TRIGGER_IDLE: return TASK_EVENT_TRIGGER_ON_IDLE;
    case TASK_TRIGGER_BOOT: return TASK_EVENT_TRIGGER_AT_SYSTEMSTART;
    case TASK_TRIGGER_LOGON: return TASK_EVENT_TRIGGER_AT_LOGON;
    case TASK_TRIGGER_SESSION_STATE_CHANGE:
      // A state change not in the table gives 11, which reads back as TASK_SESSION_UNLOCK; a
      // trigger type with no record kind gives 12, which TriggerTypeOfRecord maps to -1.
      for (std::uint32_t i = 0; i < 4; ++i)
        if (kSessionStates[i] == t.StateChange) return 8 + i;
      return 11;
    default: return 12;
  }
}

std::uint32_t Minutes(const std::string& duration) {
  auto s = ParseIsoDuration(duration);
  // Whole minutes, rounded down: "PT90S" gives 1 and "PT30S" gives 0. An empty, zero or unreadable
  // duration also gives 0.
  return s && *s > 0 ? static_cast<std::uint32_t>(*s / 60) : 0;
}

ETaskServiceError InvalidTrigger(const std::string& what) {
  return ETaskServiceError("The trigger's " + what + " is not valid.", EINVAL);
}

}  // namespace

// Offsets follow the struct's field order: the kind-specific union at 36 to 43, then the two
// 16-bit fields at 44 and 46.
std::array<std::uint8_t, 48> TTaskTriggerRecord::ToBytes() const {
  std::array<std::uint8_t, 48> b{};
  std::uint8_t* p = b.data();
  Put16(p + 0, cbTriggerSize);
  Put16(p + 2, Reserved1);
  Put16(p + 4, wBeginYear);
  Put16(p + 6, wBeginMonth);
  Put16(p + 8, wBeginDay);
  Put16(p + 10, wEndYear);
  Put16(p + 12, wEndMonth);
  Put16(p + 14, wEndDay);
  Put16(p + 16, wStartHour);
  Put16(p + 18, wStartMinute);
  Put32(p + 20, MinutesDuration);
  Put32(p + 24, MinutesInterval);
  Put32(p + 28, rgFlags);
  Put32(p + 32, TriggerType);
  UnionToBytes(Type, TriggerType, p + 36);
  Put16(p + 44, Reserved2);
  Put16(p + 46, wRandomMinutesInterval);
  return b;
}

// p must point at 48 readable bytes. TriggerType at offset 32 is read before the union because it
// chooses how the union's bytes are decoded.
TTaskTriggerRecord TTaskTriggerRecord::FromBytes(const std::uint8_t* p) {
  TTaskTriggerRecord r;
  r.cbTriggerSize = Get16(p + 0);
  r.Reserved1 = Get16(p + 2);
  r.wBeginYear = Get16(p + 4);
  r.wBeginMonth = Get16(p + 6);
  r.wBeginDay = Get16(p + 8);
  r.wEndYear = Get16(p + 10);
  r.wEndMonth = Get16(p + 12);
  r.wEndDay = Get16(p + 14);
  r.wStartHour = Get16(p + 16);
  r.wStartMinute = Get16(p + 18);
  r.MinutesDuration = Get32(p + 20);
  r.MinutesInterval = Get32(p + 24);
  r.rgFlags = Get32(p + 28);
  r.TriggerType = Get32(p + 32);
  BytesToUnion(p + 36, r.TriggerType, r.Type);
  r.Reserved2 = Get16(p + 44);
  r.wRandomMinutesInterval = Get16(p + 46);
  return r;
}

TTaskTriggerRecord TriggerToRecord(const ITrigger& t) {
  TTaskTriggerRecord r;
  r.TriggerType = RecordTypeOfTrigger(t);
  // ParseBoundary reads only the first 19 characters, so seconds and zone are dropped here; an
  // empty or unreadable boundary leaves the begin date and time at zero.
  if (auto begin = ParseBoundary(t.StartBoundary)) {
    int y, m, d, h, n, s, ms;
    DecodeDateTime(*begin, y, m, d, h, n, s, ms);
    r.wBeginYear = static_cast<std::uint16_t>(y);
    r.wBeginMonth = static_cast<std::uint16_t>(m);
    r.wBeginDay = static_cast<std::uint16_t>(d);
    r.wStartHour = static_cast<std::uint16_t>(h);
    r.wStartMinute = static_cast<std::uint16_t>(n);
  }
  // Only the end date is kept; the flag says the date fields are meaningful.
  if (auto end = ParseBoundary(t.EndBoundary)) {
    int y, m, d;
    DecodeDate(*end, y, m, d);
    r.wEndYear = static_cast<std::uint16_t>(y);
    r.wEndMonth = static_cast<std::uint16_t>(m);
    r.wEndDay = static_cast<std::uint16_t>(d);
    r.rgFlags |= TASK_TRIGGER_FLAG_HAS_END_DATE;
  }
  r.MinutesInterval = Minutes(t.Repetition.Interval);
  // A duration is recorded only alongside an interval; a duration of 0 reads back as empty, that
  // is indefinitely.
  r.MinutesDuration = r.MinutesInterval ? Minutes(t.Repetition.Duration) : 0;
  if (t.Repetition.StopAtDurationEnd) r.rgFlags |= TASK_TRIGGER_FLAG_KILL_AT_DURATION_END;
  if (!t.Enabled) r.rgFlags |= TASK_TRIGGER_FLAG_DISABLED;
  switch (r.TriggerType) {
    case TASK_TIME_TRIGGER_DAILY: r.Type.Daily.DaysInterval = static_cast<std::uint16_t>(t.DaysInterval); break;
    case TASK_TIME_TRIGGER_WEEKLY:
      r.Type.Weekly.WeeksInterval = static_cast<std::uint16_t>(t.WeeksInterval);
      r.Type.Weekly.rgfDaysOfTheWeek = static_cast<std::uint16_t>(t.DaysOfWeek);
      break;
    case TASK_TIME_TRIGGER_MONTHLYDATE:
      r.Type.MonthlyDate.rgfDays = t.DaysOfMonth;
      r.Type.MonthlyDate.rgfMonths = static_cast<std::uint16_t>(t.MonthsOfYear);
      break;
    case TASK_TIME_TRIGGER_MONTHLYDOW: {
      // "Last" wins as week 5; otherwise the highest of bits 0 to 3 wins, so WeeksOfMonth 0b0101
      // gives week 3. No bit gives 0.
      int week = 0;
      if (t.RunOnLastWeekOfMonth || (t.WeeksOfMonth & 16))
        week = 5;
      else
        for (int i = 0; i < 4; ++i)
          if (t.WeeksOfMonth & (1 << i)) week = i + 1;
      r.Type.MonthlyDOW.wWhichWeek = static_cast<std::uint16_t>(week);
      r.Type.MonthlyDOW.rgfDaysOfTheWeek = static_cast<std::uint16_t>(t.DaysOfWeek);
      r.Type.MonthlyDOW.rgfMonths = static_cast<std::uint16_t>(t.MonthsOfYear);
      break;
    }
    default: break;
  }
  return r;
}

void RecordToTrigger(const TTaskTriggerRecord& r, ITrigger& t) {
  const int type = TriggerTypeOfRecord(r.TriggerType);
  if (type < 0) throw InvalidTrigger("type");
  // Record types 0 to 4 are the time kinds and need a begin date; idle, start-up, logon and
  // session kinds may have none.
  const bool timeKind = r.TriggerType <= TASK_TIME_TRIGGER_MONTHLYDOW;
  TDateTime begin = 0;
  const bool hasBegin = TryEncodeDate(r.wBeginYear, r.wBeginMonth, r.wBeginDay, begin);
  // Every check runs before the first write to t, so a rejected record leaves the trigger as it
  // was.
  if (r.wStartHour > 23 || r.wStartMinute > 59) throw InvalidTrigger("start time");
  if (timeKind && !hasBegin) throw InvalidTrigger("begin date");
  TDateTime end = 0;
  if ((r.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE) && !TryEncodeDate(r.wEndYear, r.wEndMonth, r.wEndDay, end))
    throw InvalidTrigger("end date");
  if (r.TriggerType == TASK_TIME_TRIGGER_DAILY && r.Type.Daily.DaysInterval == 0) throw InvalidTrigger("day interval");
  if (r.TriggerType == TASK_TIME_TRIGGER_WEEKLY && r.Type.Weekly.WeeksInterval == 0)
    throw InvalidTrigger("week interval");
  // A nonzero duration shorter than the interval is rejected: interval 60 with duration 30 throws;
  // duration 0 passes as indefinitely.
  if (r.MinutesInterval && r.MinutesDuration && r.MinutesDuration < r.MinutesInterval)
    throw InvalidTrigger("repetition");

  t.Type = type;
  // The begin date plus the record's hour and minute, with seconds 0, laid over the old boundary
  // text.
  t.StartBoundary = hasBegin ? KeptBoundary(t.StartBoundary,
                                            BoundaryText(begin + EncodeTime(r.wStartHour, r.wStartMinute, 0, 0)))
                             : "";
  // The record's end date is the last day the trigger fires on.
  t.EndBoundary = (r.rgFlags & TASK_TRIGGER_FLAG_HAS_END_DATE)
                      ? KeptBoundary(t.EndBoundary, BoundaryText(end + EncodeTime(23, 59, 59, 0)))
                      : "";
  // The record stores only a disabled flag, so a record without it enables the trigger.
  t.Enabled = !(r.rgFlags & TASK_TRIGGER_FLAG_DISABLED);
  t.Repetition.Interval = r.MinutesInterval ? IsoDurationText(std::int64_t(r.MinutesInterval) * 60) : "";
  t.Repetition.Duration = r.MinutesInterval && r.MinutesDuration ? IsoDurationText(std::int64_t(r.MinutesDuration) * 60)
                                                                 : "";
  t.Repetition.StopAtDurationEnd = (r.rgFlags & TASK_TRIGGER_FLAG_KILL_AT_DURATION_END) != 0;
  switch (r.TriggerType) {
    case TASK_TIME_TRIGGER_DAILY: t.DaysInterval = r.Type.Daily.DaysInterval; break;
    case TASK_TIME_TRIGGER_WEEKLY:
      t.WeeksInterval = r.Type.Weekly.WeeksInterval;
      t.DaysOfWeek = r.Type.Weekly.rgfDaysOfTheWeek;
      break;
    case TASK_TIME_TRIGGER_MONTHLYDATE:
      t.DaysOfMonth = r.Type.MonthlyDate.rgfDays;
      t.MonthsOfYear = r.Type.MonthlyDate.rgfMonths;
      break;
    case TASK_TIME_TRIGGER_MONTHLYDOW: {
      const int week = r.Type.MonthlyDOW.wWhichWeek;
      // Weeks 1 to 4 become a single bit. Week 5 sets only RunOnLastWeekOfMonth and leaves
      // WeeksOfMonth 0. Any other value clears both.
      t.WeeksOfMonth = week >= 1 && week <= 4 ? 1 << (week - 1) : 0;
      t.RunOnLastWeekOfMonth = week == 5;
      t.DaysOfWeek = r.Type.MonthlyDOW.rgfDaysOfTheWeek;
      t.MonthsOfYear = r.Type.MonthlyDOW.rgfMonths;
      break;
    }
    case 8:
    case 9:
    case 10:
    // Record types 8 to 11 only reach here as session kinds; the state comes from the shared
    // table.
    case 11: t.StateChange = kSessionStates[r.TriggerType - 8]; break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Dates and durations.

TSystemTime SystemTimeOf(TDateTime value) {
  TSystemTime st;
  // A date-time of 0 gives the all-zero record that stands for "never".
  if (value == 0) return st;
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  st.wYear = static_cast<std::uint16_t>(y);
  st.wMonth = static_cast<std::uint16_t>(mo);
  // The record's day of week is DayOfWeek's result shifted down by one.
  st.wDayOfWeek = static_cast<std::uint16_t>(DayOfWeek(value) - 1);
  st.wDay = static_cast<std::uint16_t>(d);
  st.wHour = static_cast<std::uint16_t>(h);
  st.wMinute = static_cast<std::uint16_t>(mi);
  st.wSecond = static_cast<std::uint16_t>(s);
  st.wMilliseconds = static_cast<std::uint16_t>(ms);
  return st;
}

// Always 19 characters with a literal T, whole seconds and no zone.
std::string BoundaryText(TDateTime value) { return FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", value); }

namespace {

// Digits at a place of the text as a number.
bool Digits(const std::string& text, size_t at, size_t len, int& out) {
  // Checking the length first lets a short text fail instead of being read past its end.
  if (at + len > text.size()) return false;
  out = 0;
  for (size_t i = at; i < at + len; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<TDateTime> ParseBoundary(const std::string& text) {
  int y, mo, d, h, mi, s;
  // Each separator is read only after the Digits call before it proved the text reaches that
  // index; at index size() std::string gives the null character, which fails the compare.
  if (!Digits(text, 0, 4, y) || text[4] != '-' || !Digits(text, 5, 2, mo) || text[7] != '-' || !Digits(text, 8, 2, d) ||
      (text[10] != 'T' && text[10] != ' ') || !Digits(text, 11, 2, h) || text[13] != ':' || !Digits(text, 14, 2, mi) ||
      text[16] != ':' || !Digits(text, 17, 2, s))
    return std::nullopt;
  TDateTime result;
  // Out-of-range fields are refused here, such as month 13 or hour 24.
  if (!TryEncodeDateTime(y, mo, d, h, mi, s, 0, result)) return std::nullopt;
  return result;
}

std::optional<TBoundary> ReadBoundary(const std::string& text) {
  auto wall = ParseBoundary(text);
  if (!wall) return std::nullopt;
  TBoundary b;
  b.Wall = *wall;
  // After the 19 fixed characters come an optional fraction, then an optional zone, then nothing.
  size_t i = 19;
  if (i < text.size() && text[i] == '.') {
    const size_t first = ++i;
    bool nonZero = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) nonZero = nonZero || text[i] != '0';
    if (i == first) return std::nullopt;
    // Any nonzero fraction moves the time to the next whole second, so ":05.250" counts as :06;
    // ".000" keeps :05.
    if (nonZero) b.Wall = IncSecond(b.Wall, 1);
  }
  if (i < text.size() && text[i] == 'Z') {
    b.Offset = 0;
    ++i;
  } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    int hh, mm;
    // Only the exact form ±hh:mm is read; "+0530" fails. The i + 3 check keeps text[i + 3] in
    // range.
    if (!Digits(text, i + 1, 2, hh) || i + 3 >= text.size() || text[i + 3] != ':' || !Digits(text, i + 4, 2, mm) ||
        hh > 23 || mm > 59)
      return std::nullopt;
    // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800.
    b.Offset = (text[i] == '-' ? -1 : 1) * (hh * 3600 + mm * 60);
    i += 6;
  }
  if (i != text.size()) return std::nullopt;
  return b;
}

std::string KeptBoundary(const std::string& old, const std::string& fresh) {
  const auto read = ReadBoundary(old);
  if (!read) return fresh;
  // ReadBoundary succeeded, so old has at least 19 characters. When it uses 'T' and matches fresh
  // through the minute (16 characters), it is returned untouched. A blank separator never matches,
  // so such text is rewritten with 'T'.
  if (old[10] == 'T' && old.compare(0, 16, fresh, 0, 16) == 0) return old;
  // Without a zone, fresh is used as it stands, with its own seconds.
  if (!read->Offset) return fresh;
  size_t zone = 19;
  // Skip the fraction to find where the zone begins. Reading at size() yields the null character,
  // which ends the loop. An old "...T08:00:00.5+02:00" with fresh "...T09:15:00" gives fresh plus
  // "+02:00".
  if (old[zone] == '.')
    for (++zone; old[zone] >= '0' && old[zone] <= '9';) ++zone;
  return fresh + old.substr(zone);
}

std::optional<std::int64_t> ParseIsoDurationMs(const std::string& text) {
  // "P1D" is the shortest valid text. Each part is digits, an optional fraction and a unit letter.
  if (text.size() < 3 || text[0] != 'P') return std::nullopt;
  // Every step stays below kMaxDurationSeconds, so nothing overflows however
  // many digits or parts the text holds.
  constexpr std::int64_t kMaxMs = kMaxDurationSeconds * 1000;
  std::int64_t total = 0;
  bool inTime = false, any = false;
  size_t i = 1;
  while (i < text.size()) {
    if (text[i] == 'T') {
      if (inTime) return std::nullopt;
      inTime = true;
      ++i;
      continue;
    }
    size_t start = i;
    std::int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Clamping at each digit keeps value * 10 + 9 far inside int64, however many digits follow.
      value = std::min(value * 10 + (text[i] - '0'), kMaxDurationSeconds);
      ++i;
    }
    // A fraction (seconds only): its first three digits count as milliseconds.
    std::int64_t millis = 0;
    bool fraction = false;
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
      fraction = true;
      ++i;
      int digits = 0;
      const size_t first = i;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (digits < 3) millis = millis * 10 + (text[i] - '0');
        ++digits;
        ++i;
      }
      if (i == first) return std::nullopt;
      // The fraction is padded to three digits: ".5" gives 500 and ".05" gives 50; ".1239" gives
      // 123, because later digits are dropped.
      for (; digits < 3; ++digits) millis *= 10;
    }
    // A part with nothing before its unit ("PD") fails, and so does a number at the end with no
    // unit.
    if (i == start || i >= text.size()) return std::nullopt;
    const char unit = text[i++];
    std::int64_t factor;
    // 'M' is months before the T and minutes after it: "P1M" is 30 days, "PT1M" is 60 seconds.
    if (!inTime) {
      if (unit == 'Y')
        factor = 365 * 86400LL;
      else if (unit == 'M')
        factor = 30 * 86400LL;
      else if (unit == 'W')
        factor = 7 * 86400LL;
      else if (unit == 'D')
        factor = 86400;
      else
        return std::nullopt;
    } else {
      if (unit == 'H')
        factor = 3600;
      else if (unit == 'M')
        factor = 60;
      else if (unit == 'S')
        factor = 1;
      else
        return std::nullopt;
    }
    if (fraction && unit != 'S') return std::nullopt;
    // A part too large for the cap saturates instead of overflowing: 200Y exceeds
    // kMaxDurationSeconds / (365 * 86400) = 100, so it becomes kMaxMs.
    const std::int64_t part = value > kMaxDurationSeconds / factor ? kMaxMs : value * factor * 1000 + millis;
    total = std::min(total + part, kMaxMs);
    any = true;
  }
  // A text with no part, or one ending in a bare T such as "P1DT", is not a duration.
  if (!any || text.back() == 'T') return std::nullopt;
  return total;
}

std::optional<std::int64_t> ParseIsoDuration(const std::string& text) {
  auto ms = ParseIsoDurationMs(text);
  if (!ms) return std::nullopt;
  // Integer division drops the fraction: 1500 ms gives 1.
  return *ms / 1000;
}

// The millisecond parse is used, so fractional seconds such as "PT1.5S" count as readable.
bool IsDurationOrEmpty(const std::string& text) { return text.empty() || ParseIsoDurationMs(text).has_value(); }

std::string IsoDurationText(std::int64_t seconds) {
  // Zero and negative counts both give "PT0S".
  if (seconds <= 0) return "PT0S";
  // Only days, hours, minutes and seconds are used: 90061 gives 1, 1, 1 and 1, so "P1DT1H1M1S".
  // 86400 gives "P1D" with no T. The text reads back to the same seconds, because no year or month
  // unit is used.
  const std::int64_t days = seconds / 86400, hours = seconds % 86400 / 3600, minutes = seconds % 3600 / 60,
                     secs = seconds % 60;
  std::string text = "P";
  if (days) text += std::to_string(days) + "D";
  if (hours || minutes || secs) {
    text += "T";
    if (hours) text += std::to_string(hours) + "H";
    if (minutes) text += std::to_string(minutes) + "M";
    if (secs) text += std::to_string(secs) + "S";
  }
  return text;
}
