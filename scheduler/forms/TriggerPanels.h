#pragma once
// The schedule panels of a trigger, one per kind: once ("pnlOnce"), daily
// ("pnlDaily"), weekly ("pnlWeekly") and monthly by date or by weekday
// ("pnlMonthly"); the other kinds show the empty panel "pnlNone". The wizard
// chooses one day of the month and one weekday (seMonthDay, cbDaysOfTheWeek);
// the task properties choose several from check lists (clbDays,
// clbDaysOfTheWeek). The panels edit values only: the dialogs hand them to
// the task's triggers.
#include <QStackedWidget>

#include <cstdint>

#include "scheduler/saTask.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

class TTriggerPanels : public QStackedWidget {
  Q_OBJECT
public:
  enum TPanelStyle { psWizard, psProperties };
  explicit TTriggerPanels(TPanelStyle style, QWidget* parent = nullptr);

  // Shows the panel of the kind; kinds without one show the empty panel.
  void ShowKind(TTriggerType kind);
  // The kind of the panel shown (ttUnknown for the empty one); on the monthly
  // panel "T&he" gives monthly by weekday, else by date.
  TTriggerType ShownKind() const;
  // Every time and date picker.
  void SetDateTimes(TDateTime value);
  // Every picker that still shows `from` (a time to the minute, a date) is set
  // to `to`; what the user chose stays.
  void MoveDateTimes(TDateTime from, TDateTime to);
  // Fills the panel of the kind. In the properties style the monthly panel
  // allows only the trigger's own monthly kind, unless set free here.
  void SetMonthlyKindFixed(bool value) { FFixMonthlyKind = value; }
  void Load(TTriggerType kind, TDateTime start, const TTriggerTypeUnion& details);

  // Of the panel shown: the start time (time of day), the start date (once and
  // daily; 0 on the others) and the kind's part of the record.
  TDateTime StartTime() const;
  TDateTime StartDate() const;
  TTriggerTypeUnion Details() const;
  // Whether "T&he" (monthly by weekday) is chosen on the monthly panel.
  bool MonthlyByWeekday() const;
  // The weekly panel needs a weekday, the monthly panel a month.
  bool Complete() const;

signals:
  void Changed();

private:
  QWidget* NewPanel(const char* name);
  QTimeEdit* NewTime(QWidget* panel, const char* name);
  QDateEdit* NewDate(QWidget* panel, const char* name);
  void UpdateStates();
  std::uint16_t Bits(QCheckBox* const* boxes, int count) const;

  TPanelStyle FStyle;
  bool FFixMonthlyKind;
  QWidget *pnlNone, *pnlOnce, *pnlDaily, *pnlWeekly, *pnlMonthly;
  QTimeEdit *dtStartTimeOnce, *dtStartTimeDaily, *dtStartTimeWeekly, *dtStartTimeMonthly;
  QDateEdit *dtStartDateOnce, *dtStartDateDaily;
  QRadioButton *rbEveryDay, *rbEvery, *rbDay, *rbThe;
  QSpinBox *seIntervalDaily, *seWeekInterval, *seMonthDay = nullptr;
  QLabel* lblDays;
  QCheckBox* FWeekdays[7];  // Sunday first
  QCheckBox* FMonths[12];
  QComboBox *cbWhichWeek, *cbDaysOfTheWeek = nullptr;
  QListWidget *clbDays = nullptr, *clbDaysOfTheWeek = nullptr;
};
