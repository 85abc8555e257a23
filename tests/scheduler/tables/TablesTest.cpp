// The fixed tables of the scheduler: durations, dates, texts, trigger records,
// flag bits and status names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/taskscheduler/TaskText.h"
#include "scheduler/saTask.h"

namespace {

class Tables : public ::testing::Test {
protected:
  void SetUp() override { setenv("LC_ALL", "C.UTF-8", 1); }
  void TearDown() override { unsetenv("LC_ALL"); }
};

// Written durations add an hour part once minutes reach 60 and a day part once they reach 1440.
// For example, 1500 is 1440 + 60 + 0, giving P1DT1H0M, and zero still writes its minutes as PT0M.
TEST_F(Tables, MinutesAndDurations) {
  const struct {
    std::uint32_t minutes;
    const char* text;
  } written[] = {{0, "PT0M"}, {59, "PT59M"}, {60, "PT1H0M"}, {90, "PT1H30M"}, {1440, "P1DT0H0M"}, {1500, "P1DT1H0M"}};
  for (const auto& c : written) EXPECT_EQ(c.text, MinutesToDuration(c.minutes)) << c.minutes;

  const struct {
    const char* text;
    std::uint32_t minutes;
  } read[] = {{"PT1H30M", 90},    {"P2DT3H", 3060}, {"P1D", 1440}, {"PT30S", 0},    {"", 0},
              {"P1DT1H0M", 1500}, {"PT72H", 4320},  {"P1W", 0},    {"PT12H5M", 725}};
  // Reading sums the day, hour and minute parts: P2DT3H is 2*1440 + 3*60 = 3060. Seconds and weeks
  // add nothing, so PT30S and P1W read as 0. An empty text reads as 0, and hours past 24 are not
  // folded into days (PT72H = 4320).
  for (const auto& c : read) EXPECT_EQ(c.minutes, DurationToMinutes(c.text)) << c.text;
  // The values sit just around the hour and day boundaries, plus one large value; writing then
  // reading each must give back the same minute count.
  for (std::uint32_t m : {0u, 1u, 59u, 61u, 1439u, 1441u, 100000u})
    EXPECT_EQ(m, DurationToMinutes(MinutesToDuration(m)));

  const struct {
    const char* entry;
    const char* duration;
  } entries[] = {{"", ""},           {"Immediately", "PT0S"}, {"1 minute", "PT1M"}, {"15 minutes", "PT15M"},
                 {"1 hour", "PT1H"}, {"8 hours", "PT8H"},     {"3 days", "P3D"},    {"180 days", "P180D"},
                 {"7", "7"}};
  // Singular and plural units both convert, and "Immediately" becomes PT0S. An empty entry stays
  // empty, and a bare number with no unit passes through unchanged.
  for (const auto& e : entries) EXPECT_EQ(e.duration, TextToDuration(e.entry)) << e.entry;

  // TrailingNumber reads the digits that end just before the index given. In "12H5M", index 2
  // ('H') gives 12 and index 4 ('M') gives 5. Index 3 has 'H' before it and index 0 has nothing
  // before it, so both give 0.
  EXPECT_EQ(12, TrailingNumber("12H5M", 2));
  EXPECT_EQ(5, TrailingNumber("12H5M", 4));
  EXPECT_EQ(0, TrailingNumber("12H5M", 3));
  EXPECT_EQ(0, TrailingNumber("H", 0));
}

TEST_F(Tables, MonthAndDayTexts) {
  // Month bit 0 is month 1, so 0b101 gives months 1 and 3. Bit 11 is month 12, and an empty mask
  // gives an empty text.
  EXPECT_EQ("1, 3", MonthsToStr(0b101));
  EXPECT_EQ("", MonthsToStr(0));
  EXPECT_EQ("12", MonthsToStr(1u << 11));
  // Day bit 0 is Sunday and bit 6 is Saturday.
  EXPECT_EQ("Sunday, Saturday", DaysOfWeekToStr(0b1000001));
  // Day names follow LC_ALL as it stands at the call, so switching the locale mid-test changes the
  // next text; TearDown clears it afterwards.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ("Sonntag, Montag", DaysOfWeekToStr(0b11));
}

TEST_F(Tables, DateTexts) {
  // The result equals the fields as written: the +01:00 offset and the Z marker shift nothing.
  // Fractional seconds are dropped, so .1234567 leaves milliseconds at 0.
  EXPECT_EQ(EncodeDateTime(2024, 3, 5, 9, 5, 0, 0), VistaDateTimeToDateTime("2024-03-05T09:05:00+01:00"));
  EXPECT_EQ(EncodeDateTime(2024, 3, 5, 9, 5, 7, 0), VistaDateTimeToDateTime("2024-03-05T09:05:07.1234567Z"));
  // An empty text yields 0 instead of throwing.
  EXPECT_EQ(0, VistaDateTimeToDateTime(""));
  // A month of 13, a date without a time, free text and an impossible day such as February 30 each
  // throw EConvertError.
  for (const char* bad : {"2024-13-05T09:05:00", "2024-03-05", "yesterday at noon", "2024-02-30T00:00:00"})
    EXPECT_THROW(VistaDateTimeToDateTime(bad), EConvertError) << bad;

  TSystemTime st;
  st.wYear = 2024, st.wMonth = 3, st.wDay = 5, st.wHour = 9, st.wMinute = 5, st.wSecond = 30, st.wMilliseconds = 250;
  // Milliseconds carry through into the date-time value.
  EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 3, 5, 9, 5, 30, 250), SysTimeToDateTime(st));
  st = {};
  st.wYear = 2000, st.wMonth = 12, st.wDay = 31;
  EXPECT_DOUBLE_EQ(EncodeDate(2000, 12, 31), SysTimeToDateTime(st));
  // A record with every field zero converts to a value below 1.0 without throwing.
  EXPECT_LT(SysTimeToDateTime(TSystemTime{}), 1.0);
}

TEST_F(Tables, NameComparisonsRankLettersBeforeCase) {
  EXPECT_EQ(-1, TaskCompareText("a", "B"));
  EXPECT_EQ(0, TaskCompareText("a", "A"));
  EXPECT_EQ(1, TaskCompareText("b", "A"));
  // TaskCompareStr tells case apart but ranks by letter first, so "A" sorts before "b" and "a"
  // before "B"; case only breaks ties between the same letters.
  EXPECT_NE(0, TaskCompareStr("a", "A"));
  EXPECT_EQ(-1, TaskCompareStr("a", "B"));
  EXPECT_EQ(-1, TaskCompareStr("A", "b"));
  EXPECT_EQ(0, TaskCompareStr("Backup", "Backup"));
  EXPECT_EQ(0, TaskCompareText("ÄRGER", "ärger"));
}

TEST_F(Tables, TriggerRecordLayout) {
  TTaskTriggerRecord r;
  r.wBeginYear = 2024, r.wBeginMonth = 3, r.wBeginDay = 5;
  r.wEndYear = 2024, r.wEndMonth = 12, r.wEndDay = 31;
  r.wStartHour = 9, r.wStartMinute = 5;
  r.MinutesDuration = 0x01020304, r.MinutesInterval = 15;
  r.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE | TASK_TRIGGER_FLAG_DISABLED;
  r.TriggerType = TASK_TIME_TRIGGER_MONTHLYDOW;
  r.Type.MonthlyDOW.wWhichWeek = 5;
  r.Type.MonthlyDOW.rgfDaysOfTheWeek = 0x22;
  r.Type.MonthlyDOW.rgfMonths = 0x0FFF;
  const std::uint8_t expected[48] = {48, 0, 0, 0, 0xE8, 7, 3,    0, 5,    0,    0xE8, 7, 12, 0, 31, 0,
                                     9,  0, 5, 0, 4,    3, 2,    1, 15,   0,    0,    0, 5,  0, 0,  0,
                                     4,  0, 0, 0, 5,    0, 0x22, 0, 0xFF, 0x0F, 0,    0, 0,  0, 0,  0};
  // ToBytes gives a fixed 48-byte image; FromBytes reads it back, and the round trip must
  // reproduce every byte.
  const auto bytes = r.ToBytes();
  EXPECT_EQ(0, std::memcmp(expected, bytes.data(), 48));
  const auto back = TTaskTriggerRecord::FromBytes(bytes.data());
  EXPECT_EQ(bytes, back.ToBytes());

  // The union of each kind at offset 36.
  const struct {
    std::uint32_t type;
    TTriggerTypeUnion u;
    std::uint8_t at36[8];
  } unions[] = {
      {TASK_TIME_TRIGGER_DAILY, {.Daily = {3}}, {3, 0, 0, 0, 0, 0, 0, 0}},
      {TASK_TIME_TRIGGER_WEEKLY, {.Weekly = {2, 0x41}}, {2, 0, 0x41, 0, 0, 0, 0, 0}},
      {TASK_TIME_TRIGGER_MONTHLYDATE, {.MonthlyDate = {0x40000001u, 0x0805}}, {1, 0, 0, 0x40, 5, 8, 0, 0}},
  };
  // Each union kind is written into an otherwise default record, and only the 8 bytes from offset
  // 36 are compared.
  for (const auto& c : unions) {
    TTaskTriggerRecord u;
    u.TriggerType = c.type;
    u.Type = c.u;
    EXPECT_EQ(0, std::memcmp(c.at36, u.ToBytes().data() + 36, 8)) << c.type;
  }
}

// RecordToTrigger builds the start boundary from the begin date and start time, and ends on the
// end date at 23:59:59. Minute counts become durations (30 gives PT30M, 120 gives PT2H), and the
// kill flag becomes StopAtDurationEnd. TriggerToRecord must rebuild identical bytes.
TEST_F(Tables, RecordsAndTriggersTranslate) {
  TTaskTriggerRecord r;
  r.wBeginYear = 2024, r.wBeginMonth = 3, r.wBeginDay = 5, r.wStartHour = 9, r.wStartMinute = 5;
  r.wEndYear = 2024, r.wEndMonth = 12, r.wEndDay = 31;
  r.rgFlags = TASK_TRIGGER_FLAG_HAS_END_DATE | TASK_TRIGGER_FLAG_KILL_AT_DURATION_END;
  r.MinutesInterval = 30, r.MinutesDuration = 120;
  r.TriggerType = TASK_TIME_TRIGGER_WEEKLY;
  r.Type.Weekly.WeeksInterval = 2, r.Type.Weekly.rgfDaysOfTheWeek = 0x22;
  ITrigger t;
  RecordToTrigger(r, t);
  EXPECT_EQ(TASK_TRIGGER_WEEKLY, t.Type);
  EXPECT_EQ("2024-03-05T09:05:00", t.StartBoundary);
  EXPECT_EQ("2024-12-31T23:59:59", t.EndBoundary);
  EXPECT_EQ("PT30M", t.Repetition.Interval);
  EXPECT_EQ("PT2H", t.Repetition.Duration);
  EXPECT_TRUE(t.Repetition.StopAtDurationEnd);
  EXPECT_EQ(2, t.WeeksInterval);
  EXPECT_EQ(0x22, t.DaysOfWeek);
  EXPECT_EQ(r.ToBytes(), TriggerToRecord(t).ToBytes());

  // A month of 13, hour 24, a week interval of 0 and an unknown trigger type each throw
  // ETaskServiceError.
  TTaskTriggerRecord bad = r;
  bad.wBeginMonth = 13;
  EXPECT_THROW(RecordToTrigger(bad, t), ETaskServiceError);
  bad = r;
  bad.wStartHour = 24;
  EXPECT_THROW(RecordToTrigger(bad, t), ETaskServiceError);
  bad = r;
  bad.Type.Weekly.WeeksInterval = 0;
  EXPECT_THROW(RecordToTrigger(bad, t), ETaskServiceError);
  bad = r;
  bad.TriggerType = 42;
  EXPECT_THROW(RecordToTrigger(bad, t), ETaskServiceError);
  EXPECT_EQ(TASK_TRIGGER_WEEKLY, t.Type) << "a refused record changes nothing";

  // With a default record and an event kind, the trigger gets its type and an empty start
  // boundary.
  TTaskTriggerRecord logon;  // event kinds need no date
  logon.TriggerType = TASK_EVENT_TRIGGER_AT_LOGON;
  RecordToTrigger(logon, t);
  EXPECT_EQ(TASK_TRIGGER_LOGON, t.Type);
  EXPECT_EQ("", t.StartBoundary);
}

TEST_F(Tables, TriggerTexts) {
  // Each case starts from a trigger with a fixed start of 2024-03-05 09:05, applies its own setter
  // and renders the text.
  auto text = [](std::function<void(ITrigger&)> set) {
    ITrigger t;
    t.StartBoundary = "2024-03-05T09:05:00";
    set(t);
    return TriggerText(t);
  };
  const struct {
    std::function<void(ITrigger&)> set;
    const char* expected;
  } cases[] = {
      {[](ITrigger& t) { t.Type = TASK_TRIGGER_EVENT; }, "At event"},
      {[](ITrigger& t) { t.Type = TASK_TRIGGER_TIME; }, "At 09:05:00 on 2024-03-05"},
      {[](ITrigger& t) {
         t.Type = TASK_TRIGGER_DAILY;
         t.DaysInterval = 1;
       },
       "At 09:05:00 every day"},
      {[](ITrigger& t) {
         t.Type = TASK_TRIGGER_DAILY;
         t.DaysInterval = 3;
       },
       "At 09:05:00 every 3 days"},
      {[](ITrigger& t) {
         t.Type = TASK_TRIGGER_WEEKLY;
         t.WeeksInterval = 1;
         // Mask 0x22 sets day bits 1 and 5, which render as Monday and Friday; an interval of 1
         // reads "every week".
         t.DaysOfWeek = 0x22;
       },
       "At 09:05:00 every Monday, Friday of every week, starting 2024-03-05"},
      {[](ITrigger& t) {
         t.Type = TASK_TRIGGER_WEEKLY;
         t.WeeksInterval = 2;
         t.DaysOfWeek = 1;
       },
       "At 09:05:00 every Sunday of every 2 weeks, starting 2024-03-05"},
      {[](ITrigger& t) {
         t.Type = TASK_TRIGGER_MONTHLY;
         // Bits 0, 14 and 30 are days 1, 15 and 31.
         t.DaysOfMonth = 0x40004001u;
         t.MonthsOfYear = 0b101;
       },
       "At 09:05:00 on day 1, 15, 31 of month 1, 3, starting 2024-03-05"},
      {[](ITrigger& t) {
         t.Type = TASK_TRIGGER_MONTHLYDOW;
         // WeeksOfMonth bit 0 renders as First and bit 4 as Last.
         t.WeeksOfMonth = 0b10001;
         t.DaysOfWeek = 2;
         t.MonthsOfYear = 1;
       },
       "Runs at 09:05:00 on the First, Last Monday of month 1, starting 2024-03-05"},
      {[](ITrigger& t) {
         t.Type = TASK_TRIGGER_MONTHLYDOW;
         t.WeeksOfMonth = 2;
         // RunOnLastWeekOfMonth appends Last in the same way as bit 4 would.
         t.RunOnLastWeekOfMonth = true;
         t.DaysOfWeek = 2;
         t.MonthsOfYear = 1;
       },
       "Runs at 09:05:00 on the Second, Last Monday of month 1, starting 2024-03-05"},
      {[](ITrigger& t) { t.Type = TASK_TRIGGER_IDLE; }, "When computer is idle"},
      {[](ITrigger& t) { t.Type = TASK_TRIGGER_REGISTRATION; }, "At task creation/modification"},
      {[](ITrigger& t) { t.Type = TASK_TRIGGER_BOOT; }, "On system startup"},
      {[](ITrigger& t) { t.Type = TASK_TRIGGER_LOGON; }, "At logon"},
      {[](ITrigger& t) {
         t.Type = TASK_TRIGGER_SESSION_STATE_CHANGE;
         t.StateChange = 3;
       },
       "At connect to user session"},
      {[](ITrigger& t) {
         t.Type = TASK_TRIGGER_SESSION_STATE_CHANGE;
         t.StateChange = 4;
       },
       "At disconnect from user session"},
      {[](ITrigger& t) {
         t.Type = TASK_TRIGGER_SESSION_STATE_CHANGE;
         t.StateChange = 7;
       },
       "At session lock"},
      {[](ITrigger& t) {
         t.Type = TASK_TRIGGER_SESSION_STATE_CHANGE;
         t.StateChange = 8;
       },
       "At session unlock"},
      {[](ITrigger& t) { t.Type = 10; }, "Trigger 10"},
  };
  // Type 10 has no name of its own and falls back to "Trigger" followed by the number.
  for (const auto& c : cases) EXPECT_EQ(c.expected, text(c.set));
  // The C locale's date (03/05/24) reads year, month, day; a real locale keeps its own.
  const auto once = [](ITrigger& t) { t.Type = TASK_TRIGGER_TIME; };
  // LC_ALL is still C.UTF-8 from SetUp at this point.
  EXPECT_EQ("2024-03-05 09:05:00", LocaleDateTimeText(EncodeDateTime(2024, 3, 5, 9, 5, 0, 0)));
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  // With a German locale the trigger text shows the date as day.month.year.
  EXPECT_EQ("At 09:05:00 on 05.03.2024", text(once));
  setenv("LC_ALL", "POSIX", 1);
  // POSIX falls back to the year-month-day form.
  EXPECT_EQ("At 09:05:00 on 2024-03-05", text(once));
}

TEST_F(Tables, FlagBitsAndStatusNames) {
  // TTaskFlag i stands for the i-th 1.0 flag value.
  auto env = TTaskEnvironment::InMemory();
  auto* fake = static_cast<TFakeTaskSystem*>(env->System.get());
  fake->UserManager = false;  // the 1.0 model
  TTaskScheduler scheduler(nullptr, env);
  scheduler.Open();
  TTaskItem* item = scheduler.CreateNewItem("Flags");
  // Flag index i maps to values[i], which are not in ascending bit order. The loop runs up to
  // tfRunIfConnectedToInternet, so this table needs one entry for every enum index up to it.
  const std::uint32_t values[] = {1, 2, 4, 512, 8192, 16, 4096, 32, 2048, 64, 128, 1024};
  for (int i = 0; i <= tfRunIfConnectedToInternet; ++i) {
    item->SetFlags({static_cast<TTaskFlag>(i)});
    EXPECT_EQ(values[i], item->FInterface->GetFlags()) << i;
    // Flags() must read back exactly the single flag that was set.
    EXPECT_EQ(TTaskFlags{static_cast<TTaskFlag>(i)}, item->Flags()) << i;
  }

  // Names are indexed by TTaskStatus from tsReady to ts2Running, and some texts repeat because
  // different statuses share one name.
  const char* names[] = {"Ready",      "Running",           "Disabled", "Has not run", "No more runs", "Not scheduled",
                         "Terminated", "No valid triggers", "Unknown",  "Disabled",    "Queued",       "Ready",
                         "Running"};
  for (int s = tsReady; s <= ts2Running; ++s) EXPECT_EQ(names[s], TaskStatusName(static_cast<TTaskStatus>(s)));
}

}  // namespace
