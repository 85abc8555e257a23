/*
 * Builds a stack of schedule panels, one empty and one for each time-based trigger kind, and
 * converts between their controls and a trigger's kind, start and details. The wizard style picks
 * one monthly day with a spin box or one weekday with a combo. The properties style uses check
 * lists that allow several, and it fixes the monthly kind of a loaded trigger. Load fills a kind's
 * panel; ShownKind, StartTime, StartDate and Details read the shown panel back; Complete says
 * whether its choices can be used. Changed is emitted when weekday, month, day-list or radio
 * choices change, so the owner can recheck its buttons.
 */
#include "scheduler/forms/TriggerPanels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

#include "foundation/forms/UFormUtil.h"
#include "scheduler/forms/saFormUtil.h"

namespace {

// Indexed by weekday with Sunday at 0, the same order as the bits of the weekday masks.
const char* const kWeekdayNames[7] = {"ckbSunday",   "ckbMonday", "ckbTuesday", "ckbWednesday",
                                      "ckbThursday", "ckbFriday", "ckbSaturday"};
const char* const kWeekdayCaptions[7] = {"S&unday",   "&Monday", "Tuesda&y", "&Wednesday",
                                         "T&hursday", "&Friday", "&Saturday"};
// Indexed by month with January at 0, so box m stands for bit m of a month mask.
const char* const kMonthNames[12] = {"ckbJan", "ckbFeb", "ckbMar", "ckbApr", "ckbMay", "ckbJun",
                                     "ckbJul", "ckbAug", "ckbSep", "ckbOct", "ckbNov", "ckbDec"};
const char* const kMonthCaptions[12] = {"&Jan", "&Feb", "&Mar", "&Apr", "Ma&y", "J&un",
                                        "Ju&l", "Au&g", "&Sep", "&Oct", "No&v", "D&ec"};

QLabel* Buddy(QWidget* panel, const char* text, QWidget* buddy) {
  auto* label = new QLabel(text, panel);
  label->setBuddy(buddy);
  return label;
}

// A time edit that takes a time typed over its whole text: the first digit
// goes into the hours (a plain time edit drops digits typed over a selection
// of several sections and keeps, or fixes up, what is left).
class TTypedTimeEdit : public QTimeEdit {
public:
  using QTimeEdit::QTimeEdit;

protected:
  // When a digit is typed over a fully selected text, the selection is first narrowed to the first
  // section, so typing 1 over a selected 09:15 begins the hours with 1.
  void keyPressEvent(QKeyEvent* event) override {
    const QLineEdit* text = lineEdit();
    if (!event->text().isEmpty() && event->text()[0].isDigit() && text->hasSelectedText() &&
        text->selectedText() == text->text())
      setSelectedSection(sectionAt(0));
    QTimeEdit::keyPressEvent(event);
  }
};

}  // namespace

TTriggerPanels::TTriggerPanels(TPanelStyle style, QWidget* parent)
    : QStackedWidget(parent), FStyle(style), FFixMonthlyKind(style == psProperties) {
  setObjectName("pnlTriggers");
  // The empty panel is shown for the event kinds and for unknown ones.
  pnlNone = new QWidget(this);
  pnlNone->setObjectName("pnlNone");
  addWidget(pnlNone);

  // Once.
  pnlOnce = NewPanel("pnlOnce");
  dtStartTimeOnce = NewTime(pnlOnce, "dtStartTimeOnce");
  dtStartDateOnce = NewDate(pnlOnce, "dtStartDateOnce");
  auto* once = new QGridLayout();
  once->addWidget(Buddy(pnlOnce, "Start &time:", dtStartTimeOnce), 0, 0);
  once->addWidget(dtStartTimeOnce, 0, 1);
  once->addWidget(Buddy(pnlOnce, "Start &date:", dtStartDateOnce), 1, 0);
  once->addWidget(dtStartDateOnce, 1, 1);
  once->setColumnStretch(2, 1);
  static_cast<QVBoxLayout*>(pnlOnce->layout())->addLayout(once);

  // Daily.
  pnlDaily = NewPanel("pnlDaily");
  dtStartTimeDaily = NewTime(pnlDaily, "dtStartTimeDaily");
  dtStartDateDaily = NewDate(pnlDaily, "dtStartDateDaily");
  rbEveryDay = new QRadioButton("Every d&ay", pnlDaily);
  rbEveryDay->setObjectName("rbEveryDay");
  rbEveryDay->setChecked(true);
  rbEvery = new QRadioButton("&Every", pnlDaily);
  rbEvery->setObjectName("rbEvery");
  seIntervalDaily = new QSpinBox(pnlDaily);
  seIntervalDaily->setObjectName("seIntervalDaily");
  // The daily interval runs from 1 to 255 days.
  seIntervalDaily->setRange(1, 255);
  lblDays = new QLabel("days", pnlDaily);
  lblDays->setObjectName("lblDays");
  auto* daily = new QGridLayout();
  daily->addWidget(Buddy(pnlDaily, "Start &time:", dtStartTimeDaily), 0, 0);
  daily->addWidget(dtStartTimeDaily, 0, 1);
  daily->addWidget(new QLabel("Perform this task:", pnlDaily), 1, 0);
  daily->addWidget(rbEveryDay, 1, 1);
  auto* every = new QHBoxLayout();
  every->addWidget(rbEvery);
  every->addWidget(seIntervalDaily);
  every->addWidget(lblDays);
  every->addStretch();
  daily->addLayout(every, 2, 1, 1, 2);
  daily->addWidget(Buddy(pnlDaily, "Start &date:", dtStartDateDaily), 3, 0);
  daily->addWidget(dtStartDateDaily, 3, 1);
  daily->setColumnStretch(2, 1);
  static_cast<QVBoxLayout*>(pnlDaily->layout())->addLayout(daily);

  // Weekly.
  pnlWeekly = NewPanel("pnlWeekly");
  dtStartTimeWeekly = NewTime(pnlWeekly, "dtStartTimeWeekly");
  seWeekInterval = new QSpinBox(pnlWeekly);
  seWeekInterval->setObjectName("seWeekInterval");
  seWeekInterval->setRange(1, 52);
  auto* weekly = new QGridLayout();
  weekly->addWidget(Buddy(pnlWeekly, "Start &time:", dtStartTimeWeekly), 0, 0);
  weekly->addWidget(dtStartTimeWeekly, 0, 1);
  auto* weeks = new QHBoxLayout();
  weeks->addWidget(new QLabel("Every", pnlWeekly));
  weeks->addWidget(seWeekInterval);
  weeks->addWidget(new QLabel("weeks", pnlWeekly));
  weeks->addStretch();
  weekly->addLayout(weeks, 1, 0, 1, 3);
  weekly->addWidget(new QLabel("Select the week day below:", pnlWeekly), 2, 0, 1, 3);
  auto* days = new QGridLayout();
  // Monday first on screen; bit 0 is Sunday.
  for (int shown = 0; shown < 7; ++shown) {
    // Screen positions 0 to 5 map to days 1 to 6 and position 6 maps to day 0, so Monday comes
    // first and Sunday last; position 6 goes to row 1, column 2.
    const int day = (shown + 1) % 7;
    FWeekdays[day] = new QCheckBox(kWeekdayCaptions[day], pnlWeekly);
    FWeekdays[day]->setObjectName(kWeekdayNames[day]);
    days->addWidget(FWeekdays[day], shown / 4, shown % 4);
    connect(FWeekdays[day], &QCheckBox::toggled, this, &TTriggerPanels::Changed);
  }
  weekly->addLayout(days, 3, 0, 1, 3);
  weekly->setColumnStretch(2, 1);
  static_cast<QVBoxLayout*>(pnlWeekly->layout())->addLayout(weekly);

  // Monthly.
  pnlMonthly = NewPanel("pnlMonthly");
  dtStartTimeMonthly = NewTime(pnlMonthly, "dtStartTimeMonthly");
  rbDay = new QRadioButton("&Day", pnlMonthly);
  rbDay->setObjectName("rbDay");
  rbDay->setChecked(true);
  rbThe = new QRadioButton("T&he", pnlMonthly);
  rbThe->setObjectName("rbThe");
  cbWhichWeek = new QComboBox(pnlMonthly);
  cbWhichWeek->setObjectName("cbWhichWeek");
  for (const char* w : {"First", "Second", "Third", "Forth", "Last"}) cbWhichWeek->addItem(w);
  // No week is chosen at first, and Details turns that index of -1 into 0.
  cbWhichWeek->setCurrentIndex(-1);
  auto* monthly = new QGridLayout();
  monthly->addWidget(Buddy(pnlMonthly, "Start &time:", dtStartTimeMonthly), 0, 0);
  monthly->addWidget(dtStartTimeMonthly, 0, 1);
  // Only one style's monthly day controls are created. The other style's members are tested before
  // use in UpdateStates, Load and Details.
  if (FStyle == psWizard) {
    seMonthDay = new QSpinBox(pnlMonthly);
    seMonthDay->setObjectName("seMonthDay");
    seMonthDay->setRange(1, 31);
    cbDaysOfTheWeek = new QComboBox(pnlMonthly);
    cbDaysOfTheWeek->setObjectName("cbDaysOfTheWeek");
    for (const char* d : {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"})
      cbDaysOfTheWeek->addItem(d);
    cbDaysOfTheWeek->setCurrentIndex(-1);
    auto* day = new QHBoxLayout();
    day->addWidget(rbDay);
    day->addWidget(seMonthDay);
    day->addStretch();
    monthly->addLayout(day, 1, 0, 1, 3);
    auto* which = new QHBoxLayout();
    which->addWidget(rbThe);
    which->addWidget(cbWhichWeek);
    which->addWidget(cbDaysOfTheWeek);
    which->addStretch();
    monthly->addLayout(which, 2, 0, 1, 3);
  } else {
    std::vector<std::string> numbers;
    for (int d = 1; d <= 31; ++d) numbers.push_back(std::to_string(d));
    clbDays = NewCheckList(pnlMonthly, "clbDays", numbers);
    clbDaysOfTheWeek = NewCheckList(pnlMonthly, "clbDaysOfTheWeek",
                                    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
    for (auto* list : {clbDays, clbDaysOfTheWeek}) {
      // The height is capped at 90, so the 31 days scroll instead of stretching the panel.
      list->setMaximumHeight(90);
      connect(list, &QListWidget::itemChanged, this, &TTriggerPanels::Changed);
    }
    auto* lists = new QGridLayout();
    lists->addWidget(rbDay, 0, 0);
    lists->addWidget(rbThe, 0, 1);
    lists->addWidget(cbWhichWeek, 1, 1);
    lists->addWidget(clbDays, 2, 0);
    lists->addWidget(clbDaysOfTheWeek, 2, 1);
    monthly->addLayout(lists, 1, 0, 1, 3);
  }
  monthly->addWidget(new QLabel("of the month(s):", pnlMonthly), 3, 0, 1, 3);
  auto* months = new QGridLayout();
  for (int m = 0; m < 12; ++m) {
    FMonths[m] = new QCheckBox(kMonthCaptions[m], pnlMonthly);
    FMonths[m]->setObjectName(kMonthNames[m]);
    // The months are laid out in two rows of six.
    months->addWidget(FMonths[m], m / 6, m % 6);
    connect(FMonths[m], &QCheckBox::toggled, this, &TTriggerPanels::Changed);
  }
  monthly->addLayout(months, 4, 0, 1, 3);
  monthly->setColumnStretch(2, 1);
  static_cast<QVBoxLayout*>(pnlMonthly->layout())->addLayout(monthly);

  // A radio change first enables or disables the controls that belong to it, then reports the
  // change.
  for (auto* radio : {rbEveryDay, rbEvery, rbDay, rbThe})
    connect(radio, &QRadioButton::toggled, this, [this] {
      UpdateStates();
      emit Changed();
    });
  // States are set once for the default checks, and the empty panel stays shown until ShowKind or
  // Load picks another.
  UpdateStates();
  setCurrentWidget(pnlNone);
}

QWidget* TTriggerPanels::NewPanel(const char* name) {
  auto* panel = new QWidget(this);
  panel->setObjectName(name);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel("Select the time and day you want this task to start.", panel));
  addWidget(panel);
  return panel;
}

QTimeEdit* TTriggerPanels::NewTime(QWidget* panel, const char* name) {
  auto* edit = new TTypedTimeEdit(panel);
  edit->setObjectName(name);
  // Hours and minutes only, matching StartTime, which ignores seconds.
  edit->setDisplayFormat("HH:mm");
  return edit;
}

QDateEdit* TTriggerPanels::NewDate(QWidget* panel, const char* name) {
  auto* edit = new QDateEdit(panel);
  edit->setObjectName(name);
  edit->setCalendarPopup(true);
  edit->setDisplayFormat("yyyy-MM-dd");
  return edit;
}

void TTriggerPanels::UpdateStates() {
  seIntervalDaily->setEnabled(rbEvery->isChecked());
  lblDays->setEnabled(rbEvery->isChecked());
  const bool byDate = rbDay->isChecked(), byWeekday = rbThe->isChecked();
  // Monthly day controls of the other style are null and are skipped.
  if (seMonthDay) seMonthDay->setEnabled(byDate);
  if (clbDays) clbDays->setEnabled(byDate);
  cbWhichWeek->setEnabled(byWeekday);
  if (cbDaysOfTheWeek) cbDaysOfTheWeek->setEnabled(byWeekday);
  if (clbDaysOfTheWeek) clbDaysOfTheWeek->setEnabled(byWeekday);
}

void TTriggerPanels::ShowKind(TTriggerType kind) {
  switch (kind) {
    case ttOnce: setCurrentWidget(pnlOnce); break;
    case ttDaily: setCurrentWidget(pnlDaily); break;
    case ttWeekly: setCurrentWidget(pnlWeekly); break;
    case ttMonthlyDate:
    case ttMonthlyDow: setCurrentWidget(pnlMonthly); break;
    // Any other kind, including the event kinds, shows the empty panel.
    default: setCurrentWidget(pnlNone); break;
  }
}

TTriggerType TTriggerPanels::ShownKind() const {
  QWidget* shown = currentWidget();
  if (shown == pnlOnce) return ttOnce;
  if (shown == pnlDaily) return ttDaily;
  if (shown == pnlWeekly) return ttWeekly;
  // One monthly panel serves both monthly kinds, and the radio decides which one it is.
  if (shown == pnlMonthly) return rbThe->isChecked() ? ttMonthlyDow : ttMonthlyDate;
  return ttUnknown;
}

void TTriggerPanels::SetDateTimes(TDateTime value) {
  const QDateTime v = ToQDateTime(value);
  for (auto* t : {dtStartTimeOnce, dtStartTimeDaily, dtStartTimeWeekly, dtStartTimeMonthly}) t->setTime(v.time());
  for (auto* d : {dtStartDateOnce, dtStartDateDaily}) d->setDate(v.date());
}

// Only pickers still equal to the old value move: times are compared by hour and minute, dates as
// whole dates. Going from 11:00 to 11:05, a picker showing 12:30 stays.
void TTriggerPanels::MoveDateTimes(TDateTime from, TDateTime to) {
  const QDateTime was = ToQDateTime(from);
  const QDateTime v = ToQDateTime(to);
  for (auto* t : {dtStartTimeOnce, dtStartTimeDaily, dtStartTimeWeekly, dtStartTimeMonthly})
    if (t->time().hour() == was.time().hour() && t->time().minute() == was.time().minute()) t->setTime(v.time());
  for (auto* d : {dtStartDateOnce, dtStartDateDaily})
    if (d->date() == was.date()) d->setDate(v.date());
}

void TTriggerPanels::Load(TTriggerType kind, TDateTime start, const TTriggerTypeUnion& details) {
  ShowKind(kind);
  const QDateTime at = ToQDateTime(start);
  switch (kind) {
    case ttOnce:
      dtStartTimeOnce->setTime(at.time());
      dtStartDateOnce->setDate(at.date());
      break;
    case ttDaily:
      dtStartTimeDaily->setTime(at.time());
      dtStartDateDaily->setDate(at.date());
      // An interval of 0 or 1 is shown as every day.
      if (details.Daily.DaysInterval <= 1) {
        rbEveryDay->setChecked(true);
      } else {
        rbEvery->setChecked(true);
        seIntervalDaily->setValue(details.Daily.DaysInterval);
      }
      break;
    case ttWeekly:
      dtStartTimeWeekly->setTime(at.time());
      // Bit d of the weekday mask checks day d, with Sunday at bit 0.
      for (int d = 0; d < 7; ++d) FWeekdays[d]->setChecked(details.Weekly.rgfDaysOfTheWeek & (1 << d));
      seWeekInterval->setValue(details.Weekly.WeeksInterval);
      break;
    case ttMonthlyDate:
    case ttMonthlyDow: {
      dtStartTimeMonthly->setTime(at.time());
      const bool byDate = kind == ttMonthlyDate;
      (byDate ? rbDay : rbThe)->setChecked(true);
      // In the properties style the other monthly radio is disabled, so a loaded trigger cannot
      // change its monthly kind; the wizard style leaves both radios enabled.
      rbDay->setEnabled(!FFixMonthlyKind || byDate);
      rbThe->setEnabled(!FFixMonthlyKind || !byDate);
      const std::uint16_t months = byDate ? details.MonthlyDate.rgfMonths : details.MonthlyDOW.rgfMonths;
      for (int m = 0; m < 12; ++m) FMonths[m]->setChecked(months & (1 << m));
      if (byDate) {
        const std::uint32_t daysOfMonth = details.MonthlyDate.rgfDays;
        if (clbDays) SetCheckedBits(clbDays, daysOfMonth);
        // The spin box shows one day only, the lowest bit set: a mask with bits 2 and 4 gives day
        // 3.
        for (int d = 0; seMonthDay && d < 31; ++d)
          if (daysOfMonth & (1u << d)) {
            seMonthDay->setValue(d + 1);
            break;
          }
      } else {
        // The trigger counts weeks from 1 and the combo from 0.
        cbWhichWeek->setCurrentIndex(details.MonthlyDOW.wWhichWeek - 1);
        const std::uint16_t weekdays = details.MonthlyDOW.rgfDaysOfTheWeek;
        if (clbDaysOfTheWeek) SetCheckedBits(clbDaysOfTheWeek, weekdays);
        // As with the days, the combo shows the first weekday set, counting from Sunday.
        for (int d = 0; cbDaysOfTheWeek && d < 7; ++d)
          if (weekdays & (1 << d)) {
            cbDaysOfTheWeek->setCurrentIndex(d);
            break;
          }
      }
      break;
    }
    default: break;
  }
  // Called directly because setChecked emits nothing when the radio was already checked.
  UpdateStates();
}

TDateTime TTriggerPanels::StartTime() const {
  QTimeEdit* edit = nullptr;
  QWidget* shown = currentWidget();
  if (shown == pnlOnce)
    edit = dtStartTimeOnce;
  else if (shown == pnlDaily)
    edit = dtStartTimeDaily;
  else if (shown == pnlWeekly)
    edit = dtStartTimeWeekly;
  else if (shown == pnlMonthly)
    edit = dtStartTimeMonthly;
  // The empty panel, used for event kinds, gives 0.
  if (!edit) return 0;
  const QTime t = edit->time();
  // Only hour and minute enter the result, as a time of day without a date part.
  return EncodeTime(t.hour(), t.minute(), 0, 0);
}

TDateTime TTriggerPanels::StartDate() const {
  QDateEdit* edit = currentWidget() == pnlOnce    ? dtStartDateOnce
                    : currentWidget() == pnlDaily ? dtStartDateDaily
                                                  : nullptr;
  // The weekly and monthly panels have no date picker and give 0; the wizard sets their begin date
  // itself.
  if (!edit) return 0;
  const QDate d = edit->date();
  return EncodeDate(d.year(), d.month(), d.day());
}

// Bit i is set for each checked box i; up to 16 boxes fit, and the callers pass 7 or 12.
std::uint16_t TTriggerPanels::Bits(QCheckBox* const* boxes, int count) const {
  std::uint16_t bits = 0;
  for (int i = 0; i < count; ++i)
    if (boxes[i]->isChecked()) bits |= static_cast<std::uint16_t>(1 << i);
  return bits;
}

TTriggerTypeUnion TTriggerPanels::Details() const {
  TTriggerTypeUnion u{};
  switch (ShownKind()) {
    case ttDaily:
      // Every day is stored as interval 1, otherwise the spin value from 1 to 255 is stored.
      u.Daily.DaysInterval = static_cast<std::uint16_t>(rbEveryDay->isChecked() ? 1 : seIntervalDaily->value());
      break;
    case ttWeekly:
      u.Weekly.WeeksInterval = static_cast<std::uint16_t>(seWeekInterval->value());
      u.Weekly.rgfDaysOfTheWeek = Bits(FWeekdays, 7);
      break;
    case ttMonthlyDate:
      // A check list keeps every checked day, while the spin box gives a single bit: day 31 gives
      // 1u << 30.
      u.MonthlyDate.rgfDays = clbDays ? CheckedBits(clbDays) : 1u << (seMonthDay->value() - 1);
      u.MonthlyDate.rgfMonths = Bits(FMonths, 12);
      break;
    case ttMonthlyDow: {
      u.MonthlyDOW.wWhichWeek = static_cast<std::uint16_t>(cbWhichWeek->currentIndex() + 1);
      if (clbDaysOfTheWeek) {
        u.MonthlyDOW.rgfDaysOfTheWeek = static_cast<std::uint16_t>(CheckedBits(clbDaysOfTheWeek));
      } else {
        const int day = cbDaysOfTheWeek->currentIndex();
        // With no weekday selected the mask is empty.
        u.MonthlyDOW.rgfDaysOfTheWeek = static_cast<std::uint16_t>(day >= 0 ? 1 << day : 0);
      }
      u.MonthlyDOW.rgfMonths = Bits(FMonths, 12);
      break;
    }
    default: break;
  }
  return u;
}

bool TTriggerPanels::MonthlyByWeekday() const { return rbThe->isChecked(); }

// Weekly needs at least one weekday and monthly at least one month. The other kinds and the empty
// panel are always complete, and the monthly days are not checked here.
bool TTriggerPanels::Complete() const {
  switch (ShownKind()) {
    case ttWeekly: return Bits(FWeekdays, 7) != 0;
    case ttMonthlyDate:
    case ttMonthlyDow: return Bits(FMonths, 12) != 0;
    default: return true;
  }
}
