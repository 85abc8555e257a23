/*
 * Builds date locales either from built-in English words or from a named POSIX LC_TIME locale read
 * through newlocale and nl_langinfo_l, and keeps one process-wide default behind a mutex. The
 * default is built from the environment on first request, and each later replacement is appended
 * to a list that is never freed, so references returned by DefaultDateLocale stay valid. Each
 * translator copies its locale and uses it to rewrite locale AM/PM words and month names into
 * English forms or month numbers.
 */
#include "database/UDateLocaleTranslator.h"

#include <langinfo.h>
#include <locale.h>

#include <memory>
#include <mutex>
#include <vector>

#include "database/DBTextUtil.h"

using namespace dbtext;

namespace {
// Lower-case English abbreviations, index 0 being January: the targets of TranslateMonthWords and
// the needles MonthWordsToNumbers and MonthWordToNumber search the lower-cased text for.
const char* const kEnglishMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};

// A function-local static, so the mutex is built on first use whatever the order of static
// initialisation.
std::mutex& LocaleMutex() {
  static std::mutex m;
  return m;
}

TDateLocale*& DefaultLocalePtr() {
  static TDateLocale* locale = nullptr;
  return locale;
}

// Every default ever set stays alive (translators may still refer to it),
// held here so that none is lost.
std::vector<std::unique_ptr<TDateLocale>>& KeptLocales() {
  // Allocated with new and never deleted, so the vector and every locale in it survive static
  // destruction at exit.
  static auto* kept = new std::vector<std::unique_ptr<TDateLocale>>();
  return *kept;
}
}  // namespace

TDateLocale TDateLocale::English() {
  TDateLocale l;
  l.AmWord = "AM";
  l.PmWord = "PM";
  l.MonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return l;
}

TDateLocale TDateLocale::FromLocaleName(const std::string& name) {
  // Only the LC_TIME category is loaded, with no base locale; an empty name makes newlocale take
  // LC_ALL, LC_TIME or LANG from the environment, and any failure falls back to English.
  locale_t loc = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(0));
  if (!loc) return English();
  TDateLocale l;
  l.AmWord = nl_langinfo_l(AM_STR, loc);
  l.PmWord = nl_langinfo_l(PM_STR, loc);
  // Each nl_langinfo_l result is copied into a std::string before freelocale, since the returned
  // text belongs to the locale object.
  for (int i = 0; i < 12; ++i) l.MonthNames[static_cast<size_t>(i)] = nl_langinfo_l(ABMON_1 + i, loc);
  freelocale(loc);
  return l;
}

TDateLocale TDateLocale::FromEnvironment() { return FromLocaleName(""); }

const TDateLocale& DefaultDateLocale() {
  std::lock_guard<std::mutex> lock(LocaleMutex());
  // The first call under the lock builds the default from the environment; later calls return the
  // same object.
  if (!DefaultLocalePtr()) {
    KeptLocales().push_back(std::make_unique<TDateLocale>(TDateLocale::FromEnvironment()));
    DefaultLocalePtr() = KeptLocales().back().get();
  }
  return *DefaultLocalePtr();
}

void SetDefaultDateLocale(const TDateLocale& locale) {
  std::lock_guard<std::mutex> lock(LocaleMutex());
  // The previous object is kept alive: translators may still refer to it.
  KeptLocales().push_back(std::make_unique<TDateLocale>(locale));
  DefaultLocalePtr() = KeptLocales().back().get();
}

TDateLocaleTranslator::TDateLocaleTranslator() : FLocale(DefaultDateLocale()) {}
TDateLocaleTranslator::TDateLocaleTranslator(const TDateLocale& locale) : FLocale(locale) {}

bool TDateLocaleTranslator::HasAmPmWord(const std::string& text) const {
  // Empty words are skipped because an empty needle would be found in every text.
  return (!FLocale.AmWord.empty() && Contains(text, FLocale.AmWord)) ||
         (!FLocale.PmWord.empty() && Contains(text, FLocale.PmWord));
}

std::string TDateLocaleTranslator::TranslateAmPm(const std::string& text) const {
  std::string r = ReplaceFirst(text, FLocale.AmWord, "AM");
  return ReplaceFirst(r, FLocale.PmWord, "PM");
}

bool TDateLocaleTranslator::HasMonthWord(const std::string& text) const {
  for (const std::string& m : FLocale.MonthNames)
    if (!m.empty() && Contains(text, m)) return true;
  return false;
}

std::string TDateLocaleTranslator::TranslateMonthWords(const std::string& text) const {
  std::string r = text;
  for (size_t i = 0; i < 12; ++i) r = ReplaceFirst(r, FLocale.MonthNames[i], kEnglishMonths[i]);
  return r;
}

std::string TDateLocaleTranslator::MonthWordsToNumbers(const std::string& text) const {
  std::string r = TranslateMonthWords(text);
  // Lower is applied on each pass, so the result is all lower case; for example "12-Mar-2020"
  // becomes "12-mar-2020" and then "12-3-2020".
  for (size_t i = 0; i < 12; ++i) r = ReplaceFirst(Lower(r), kEnglishMonths[i], std::to_string(i + 1));
  return r;
}

int TDateLocaleTranslator::MonthWordToNumber(const std::string& word) const {
  std::string w = Trim(word);
  if (w.empty()) return 0;
  for (size_t i = 0; i < 12; ++i) {
    const std::string& m = FLocale.MonthNames[i];
    // A locale name matches exactly, as the case-sensitive prefix of a longer word ("January"
    // against "Jan"), or case-insensitively; locale names are checked before the English fallback
    // below.
    if (!m.empty() && (w == m || (w.size() > m.size() && StartsWith(w, m)) || SameText(w, m)))
      return static_cast<int>(i) + 1;
  }
  std::string lower = Lower(w);
  // The fallback is an English prefix of the lower-cased word, so "MARCH" gives 3 and "Martes"
  // gives 3 as well.
  for (size_t i = 0; i < 12; ++i)
    if (StartsWith(lower, kEnglishMonths[i])) return static_cast<int>(i) + 1;
  return 0;
}
