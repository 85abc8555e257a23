#pragma once
// What a scheduled task is, in the two shapes the scheduler speaks: the 2.0
// model (a task definition with typed triggers, actions, settings and a
// principal) and the 1.0 model (a work item whose triggers are 48-byte trigger
// records and whose settings are flag bits). Both are views of one stored task
// (TStoredTask): the 2.0 shape is what is kept, the 1.0 views translate.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------------------
// 2.0 constants.
enum : int {
  TASK_TRIGGER_EVENT = 0,
  TASK_TRIGGER_TIME = 1,
  TASK_TRIGGER_DAILY = 2,
  TASK_TRIGGER_WEEKLY = 3,
  TASK_TRIGGER_MONTHLY = 4,
  TASK_TRIGGER_MONTHLYDOW = 5,
  TASK_TRIGGER_IDLE = 6,
  TASK_TRIGGER_REGISTRATION = 7,
  TASK_TRIGGER_BOOT = 8,
  TASK_TRIGGER_LOGON = 9,
  TASK_TRIGGER_SESSION_STATE_CHANGE = 11,
};
enum : int {
  TASK_ACTION_EXEC = 0,
  TASK_ACTION_COM_HANDLER = 5,
  TASK_ACTION_SEND_EMAIL = 6,
  TASK_ACTION_SHOW_MESSAGE = 7
};
enum : int {
  TASK_LOGON_NONE = 0,
  TASK_LOGON_PASSWORD = 1,
  TASK_LOGON_S4U = 2,
  TASK_LOGON_INTERACTIVE_TOKEN = 3,
  TASK_LOGON_GROUP = 4,
  TASK_LOGON_SERVICE_ACCOUNT = 5,
  TASK_LOGON_INTERACTIVE_TOKEN_OR_PASSWORD = 6,
};
enum : int { TASK_RUNLEVEL_LUA = 0, TASK_RUNLEVEL_HIGHEST = 1 };
enum : int {
  TASK_INSTANCES_PARALLEL = 0,
  TASK_INSTANCES_QUEUE = 1,
  TASK_INSTANCES_IGNORE_NEW = 2,
  TASK_INSTANCES_STOP_EXISTING = 3,
};
enum : int {
  TASK_STATE_UNKNOWN = 0,
  TASK_STATE_DISABLED = 1,
  TASK_STATE_QUEUED = 2,
  TASK_STATE_READY = 3,
  TASK_STATE_RUNNING = 4
};
enum : int { TASK_ENUM_HIDDEN = 1 };
enum : int { TASK_CREATE = 2, TASK_UPDATE = 4, TASK_CREATE_OR_UPDATE = 6 };
enum : int { TASK_REMOTE_CONNECT = 3, TASK_REMOTE_DISCONNECT = 4, TASK_SESSION_LOCK = 7, TASK_SESSION_UNLOCK = 8 };

// ---------------------------------------------------------------------------
// 2.0 objects. Plain values: a definition owns its triggers and actions, which
// callers hold through shared pointers and change in place.
struct IRepetitionPattern {
  std::string Interval;  // ISO-8601 duration; empty: no repetition
  std::string Duration;  // empty: indefinitely
  bool StopAtDurationEnd = false;
};

struct ITrigger {
  int Type = TASK_TRIGGER_TIME;
  std::string StartBoundary;  // "yyyy-mm-ddThh:mm:ss", local time unless a zone follows (see ReadBoundary)
  std::string EndBoundary;    // empty: none
  bool Enabled = true;
  IRepetitionPattern Repetition;
  int DaysInterval = 1;           // daily
  int WeeksInterval = 1;          // weekly
  int DaysOfWeek = 0;             // weekly and monthly by weekday; bit 0 Sunday
  std::uint32_t DaysOfMonth = 0;  // monthly by date; bit 0 day 1
  int MonthsOfYear = 0;           // both monthly kinds; bit 0 January
  int WeeksOfMonth = 0;           // monthly by weekday; bit 0 first ... bit 3 fourth, bit 4 last
  bool RunOnLastWeekOfMonth = false;
  std::string UserId;   // logon and session-state triggers; empty: any user
  int StateChange = 0;  // session-state triggers
};

struct IAction {
  int Type = TASK_ACTION_EXEC;
  std::string Path, Arguments, WorkingDirectory;  // exec
  std::string ClassId, Data;                      // COM handler
  std::string Server, Subject, To, From, Body;    // e-mail
  std::string Title, MessageBody;                 // message
};

struct IIdleSettings {
  std::string IdleDuration = "PT10M";
  std::string WaitTimeout = "PT1H";
  bool StopOnIdleEnd = true;
  bool RestartOnIdle = false;
};

struct ITaskSettings {
  bool AllowDemandStart = true;
  bool AllowHardTerminate = true;
  bool DisallowStartIfOnBatteries = true;
  bool StopIfGoingOnBatteries = true;
  bool Enabled = true;
  bool Hidden = false;
  bool RunOnlyIfIdle = false;
  bool RunOnlyIfNetworkAvailable = false;
  bool StartWhenAvailable = false;
  bool WakeToRun = false;
  int MultipleInstances = TASK_INSTANCES_IGNORE_NEW;
  std::string ExecutionTimeLimit = "PT72H";  // "PT0S" or empty: no limit
  std::string RestartInterval;
  int RestartCount = 0;
  std::string DeleteExpiredTaskAfter;
  IIdleSettings IdleSettings;
};

struct IPrincipal {
  std::string UserId;
  int LogonType = TASK_LOGON_INTERACTIVE_TOKEN;
  int RunLevel = TASK_RUNLEVEL_LUA;
};

struct IRegistrationInfo {
  std::string Author;
  std::string Description;
};

struct ITaskDefinition {
  IRegistrationInfo RegistrationInfo;
  ITaskSettings Settings;
  IPrincipal Principal;
  std::vector<std::shared_ptr<IAction>> Actions;
  std::vector<std::shared_ptr<ITrigger>> Triggers;
  std::string Data;  // the task's binary data (on 2.0 the bytes of a UTF-16 text)

  std::shared_ptr<ITrigger> CreateTrigger(int type);
  std::shared_ptr<IAction> CreateAction(int type);
  // A deep copy: changing it never touches this definition.
  std::shared_ptr<ITaskDefinition> Clone() const;
};
using ITaskDefinitionPtr = std::shared_ptr<ITaskDefinition>;

// ---------------------------------------------------------------------------
// 1.0 shapes.

// 1.0 task flags.
enum : std::uint32_t {
  TASK_FLAG_INTERACTIVE = 0x1,
  TASK_FLAG_DELETE_WHEN_DONE = 0x2,
  TASK_FLAG_DISABLED = 0x4,
  TASK_FLAG_START_ONLY_IF_IDLE = 0x10,
  TASK_FLAG_KILL_ON_IDLE_END = 0x20,
  TASK_FLAG_DONT_START_IF_ON_BATTERIES = 0x40,
  TASK_FLAG_KILL_IF_GOING_ON_BATTERIES = 0x80,
  TASK_FLAG_HIDDEN = 0x200,
  TASK_FLAG_RUN_IF_CONNECTED_TO_INTERNET = 0x400,
  TASK_FLAG_RESTART_ON_IDLE_RESUME = 0x800,
  TASK_FLAG_SYSTEM_REQUIRED = 0x1000,
  TASK_FLAG_RUN_ONLY_IF_LOGGED_ON = 0x2000,
};
// 1.0 trigger flags.
enum : std::uint32_t {
  TASK_TRIGGER_FLAG_HAS_END_DATE = 1,
  TASK_TRIGGER_FLAG_KILL_AT_DURATION_END = 2,
  TASK_TRIGGER_FLAG_DISABLED = 4
};
// 1.0 trigger types.
enum : std::uint32_t {
  TASK_TIME_TRIGGER_ONCE = 0,
  TASK_TIME_TRIGGER_DAILY = 1,
  TASK_TIME_TRIGGER_WEEKLY = 2,
  TASK_TIME_TRIGGER_MONTHLYDATE = 3,
  TASK_TIME_TRIGGER_MONTHLYDOW = 4,
  TASK_EVENT_TRIGGER_ON_IDLE = 5,
  TASK_EVENT_TRIGGER_AT_SYSTEMSTART = 6,
  TASK_EVENT_TRIGGER_AT_LOGON = 7,
};
// 1.0 statuses; the low byte counts up from "ready".
enum : std::uint32_t {
  SCHED_S_TASK_READY = 0x41300,
  SCHED_S_TASK_RUNNING = 0x41301,
  SCHED_S_TASK_DISABLED = 0x41302,
  SCHED_S_TASK_HAS_NOT_RUN = 0x41303,
  SCHED_S_TASK_NO_MORE_RUNS = 0x41304,
  SCHED_S_TASK_NOT_SCHEDULED = 0x41305,
  SCHED_S_TASK_TERMINATED = 0x41306,
  SCHED_S_TASK_NO_VALID_TRIGGERS = 0x41307,
};
constexpr std::uint32_t TASK_MAX_RUN_TIME_INFINITE = 0xFFFFFFFFu;

// The kind-specific part of a trigger record (8 bytes).
union _TRIGGER_TYPE_UNION {
  struct {
    std::uint16_t DaysInterval;
  } Daily;
  struct {
    std::uint16_t WeeksInterval;
    std::uint16_t rgfDaysOfTheWeek;
  } Weekly;
  struct {
    std::uint32_t rgfDays;
    std::uint16_t rgfMonths;
  } MonthlyDate;
  struct {
    std::uint16_t wWhichWeek;
    std::uint16_t rgfDaysOfTheWeek;
    std::uint16_t rgfMonths;
  } MonthlyDOW;
  std::uint8_t Bytes[8];
};
using TTriggerTypeUnion = _TRIGGER_TYPE_UNION;
static_assert(sizeof(TTriggerTypeUnion) == 8);

// The 1.0 trigger record: 48 bytes, little-endian (see ToBytes).
struct TTaskTriggerRecord {
  std::uint16_t cbTriggerSize = 48;
  std::uint16_t Reserved1 = 0;
  std::uint16_t wBeginYear = 0, wBeginMonth = 0, wBeginDay = 0;
  std::uint16_t wEndYear = 0, wEndMonth = 0, wEndDay = 0;
  std::uint16_t wStartHour = 0, wStartMinute = 0;
  std::uint32_t MinutesDuration = 0;
  std::uint32_t MinutesInterval = 0;
  std::uint32_t rgFlags = 0;
  std::uint32_t TriggerType = 0;
  TTriggerTypeUnion Type{};
  std::uint16_t Reserved2 = 0;
  std::uint16_t wRandomMinutesInterval = 0;

  std::array<std::uint8_t, 48> ToBytes() const;
  static TTaskTriggerRecord FromBytes(const std::uint8_t* bytes);  // 48 bytes
};
static_assert(sizeof(TTaskTriggerRecord) == 48);

// The record a 1.0 view shows for a stored trigger, and the trigger a record
// stands for. RecordToTrigger raises ETaskServiceError (EINVAL) for a record a
// trigger cannot hold (an invalid date or time, an unknown type).
TTaskTriggerRecord TriggerToRecord(const ITrigger& trigger);
void RecordToTrigger(const TTaskTriggerRecord& record, ITrigger& trigger);

// The system time record: year, month, day of week, day, hour, minute,
// second and milliseconds; all zero for "never".
struct TSystemTime {
  std::uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0, wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};
// The record of a date-time (all zero for 0).
TSystemTime SystemTimeOf(TDateTime value);

// ---------------------------------------------------------------------------
// Dates and durations as the store and the runner read them.

// A moment of real time: seconds since 1970-01-01 00:00 UTC.
using TMoment = std::int64_t;

// "yyyy-mm-ddThh:nn:ss" of a date-time.
std::string BoundaryText(TDateTime value);
// A boundary as a task gives it: "yyyy-mm-ddThh:nn:ss" ("T" or a blank
// between date and time), a fraction of a second (the time then counts from
// the next whole second, so nothing fires before it), and a zone: "Z" or
// "+hh:mm"/"-hh:mm". Without a zone the time is local time. Nothing when the
// text is anything else, trailing text included.
struct TBoundary {
  TDateTime Wall = 0;         // the date and time written, in whole seconds
  std::optional<int> Offset;  // the zone written: seconds east of UTC
};
std::optional<TBoundary> ReadBoundary(const std::string& text);
// The boundary to write for the date and time a trigger record (minutes only)
// says, `fresh` ("yyyy-mm-ddThh:nn:ss"), over the boundary `old`: `old` as it
// stands while it says that date, hour and minute (its seconds, fraction and
// zone kept), else `fresh` in the zone `old` gave.
std::string KeptBoundary(const std::string& old, const std::string& fresh);
// The date and time a text starts with, as the texts of the scheduler show it:
// "yyyy-mm-ddThh:nn:ss" at its first 19 characters, whatever follows (a
// fraction, a zone) ignored; nothing when the text does not start so.
std::optional<TDateTime> ParseBoundary(const std::string& text);
// The longest duration the scheduler counts: 100 years of 365 days. A longer
// duration (an execution time limit, a restart interval, a repetition) is
// taken as this long, never as a shorter one or as none.
constexpr std::int64_t kMaxDurationSeconds = 100 * 365 * 86400LL;
// An ISO-8601 duration ("P1DT2H30M", "PT45S", "P2W", "PT1.5S") in
// milliseconds (a year counts 365 days, a month 30; a fraction of seconds
// counts to the millisecond), at most kMaxDurationSeconds; nothing when the
// text is not a duration (a sign, a fraction of another unit, anything else).
std::optional<std::int64_t> ParseIsoDurationMs(const std::string& text);
// The same in whole seconds (a fraction dropped).
std::optional<std::int64_t> ParseIsoDuration(const std::string& text);
// Whether a duration setting can be read: empty (not set) or a duration.
bool IsDurationOrEmpty(const std::string& text);
// The shortest ISO-8601 text of a number of seconds ("PT0S", "PT1H30M", "P1DT5S").
std::string IsoDurationText(std::int64_t seconds);

// ---------------------------------------------------------------------------
// A task as the store keeps it.
struct TLegacyTaskData {          // what only the 1.0 view keeps
  std::uint32_t Flags = 0;        // TASK_FLAG_INTERACTIVE and TASK_FLAG_DELETE_WHEN_DONE
  std::uint32_t Priority = 0x20;  // a process priority class
};

struct TStoredTask {
  std::string Id;  // stable: file names, unit names and the runner's --task
  std::string Name;
  int Model = 2;          // what makes it fire: 1 the crontab block, 2 systemd user timers
  TDateTime Created = 0;  // first registration; earlier occurrences never run
  ITaskDefinitionPtr Definition = std::make_shared<ITaskDefinition>();
  TLegacyTaskData Legacy;
  // The task file as it was read (its identity and contents, set by the
  // store), or kNoTaskFile for a task begun where none of its name was; a
  // save or a removal given it acts only on that file (ETaskChangedError
  // otherwise). Empty: whatever is there.
  std::string ReadStamp;

  TStoredTask Clone() const;
};

// The ReadStamp of a task that had no file when it was begun.
extern const char* const kNoTaskFile;

// LastResult of a start that did not run the task (a condition not met, a
// missed occurrence, another instance running); LastResultText says why.
constexpr int TASK_RESULT_NOT_STARTED = -1;

// What the runner records about a task's runs. The runner writes it, and a
// run on demand whose runner cannot start records that.
struct TTaskRunState {
  bool HasRun = false;
  TDateTime LastRunTime = 0;  // start of the last run
  TDateTime LastRunEnd = 0;
  int LastResult = 0;          // exit code of the last run, or TASK_RESULT_NOT_STARTED
  std::string LastResultText;  // the last result in words: how the run ended, or why it did not start
  int Results = 0;             // counts the results recorded, so a new one can be told from the last
  bool Terminated = false;     // the last run was stopped (time limit, a newer instance)
  TMoment LastOccurrence = 0;  // latest occurrence handled (run, skipped or missed); 0: none
  std::string LastBootId;      // the boot a start-up trigger last ran in
  std::vector<int> Running;    // runner processes now running the task
  std::vector<int> Queued;     // runner processes waiting for a running one
  // Why the record could not be read, when it could not (never written): it
  // then holds nothing but LastOccurrence, the moment its file was changed last
  // (its status change time; 0 when unknown), up to which a run may have been
  // recorded in it.
  std::string Damage;
};

// A failing call of the task service: the message and an errno-style code.
class ETaskServiceError : public EOSError {
public:
  using EOSError::EOSError;
};

// A task file that is not the one a save or a removal was given: changed,
// made or deleted by another window or program since it was read.
class ETaskChangedError : public ETaskServiceError {
public:
  enum TKind { Changed, Made, Deleted };
  ETaskChangedError(TKind kind, const std::string& name);
  TKind Kind;
  std::string Name;
};
