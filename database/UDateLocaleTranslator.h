#pragma once
// The words a locale writes into dates (AM/PM designators, short month names)
// and their translation into the English forms of the generic date notation.
#include <array>
#include <string>

#include "platform/rtl/SysUtils.h"

// The date words of one locale. The process-wide default comes from the
// process's LC_TIME settings (LC_ALL, LC_TIME, LANG) and can be replaced.
struct TDateLocale {
  std::string AmWord;
  std::string PmWord;
  std::array<std::string, 12> MonthNames;  // short names, January first

  static TDateLocale English();
  // The LC_TIME locale named by the environment; English when none is usable.
  static TDateLocale FromEnvironment();
  static TDateLocale FromLocaleName(const std::string& name);
};

// The locale that new translators take; FromEnvironment() until set.
const TDateLocale& DefaultDateLocale();
void SetDefaultDateLocale(const TDateLocale& locale);

class TDateLocaleTranslator : public TObject {
public:
  TDateLocaleTranslator();  // takes DefaultDateLocale()
  explicit TDateLocaleTranslator(const TDateLocale& locale);

  bool HasAmPmWord(const std::string& text) const;
  // The first AM designator by "AM", then the first PM designator by "PM".
  std::string TranslateAmPm(const std::string& text) const;
  bool HasMonthWord(const std::string& text) const;
  // The first occurrence of each locale month name by "jan" ... "dec".
  std::string TranslateMonthWords(const std::string& text) const;
  // TranslateMonthWords, then the lower-cased text with the first English
  // abbreviation of each month replaced by its number ("1" to "12").
  std::string MonthWordsToNumbers(const std::string& text) const;
  // The number (1-12) of a month word (locale or English, short or long,
  // any letter case); 0 when it is none.
  int MonthWordToNumber(const std::string& word) const;

  const TDateLocale& Locale() const { return FLocale; }

private:
  TDateLocale FLocale;
};
