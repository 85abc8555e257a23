#pragma once
// The date knowledge of one target database family: detects the format of
// date texts, translates a generic format into the family's format language,
// rewrites date values so the family's string-to-date function (or date
// literal) reads them, and parses date texts. One subclass per family,
// created by the qualified name "U<Family>DateFormatParser.T<Family>DateFormatParser".
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "database/UDateFormatDetector.h"
#include "database/UDateLocaleTranslator.h"
#include "platform/db/FieldType.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

// Sample rows: one list of value texts per row.
using TSampleRows = std::vector<std::vector<std::string>>;

class TDateFormatParser : public TObject {
public:
  TDateFormatParser();
  ~TDateFormatParser() override;

  // Replaces the locale whose AM/PM words and month names are translated.
  void SetLocale(const TDateLocale& locale);

  virtual std::string TranslateFormat(const std::string& format);
  virtual std::string DetectDBFormat(const std::string& value);
  // The format argument of the family's string-to-date function.
  virtual std::string GetDBDateFormat(const std::string& dbFormat, TFieldType fieldType);

  void ClearFormatCaches();
  std::string DetectFormat(const std::string& value);
  std::string GetDefaultDBFormat();
  std::string DetectColumnFormat(const TSampleRows& rows, size_t column);
  std::string DetectColumnDBFormat(const TSampleRows& rows, size_t column);
  std::string TranslateISODateFormat(const std::string& format);

  // The value rewritten so the family reads it with the database-notation
  // format ("detect per record" detects every value on its own).
  std::string NormalizeDateText(const std::string& value, const std::string& dbFormat);
  // True when NormalizeDateText gives every value back byte for byte with
  // this database-notation format (a text the server gives in the form the
  // family reads), so a caller may pass the value through as it is.
  bool KeepsDateText(const std::string& dbFormat);
  // The date-time of a value in a generic format; 1900-01-01 when the value
  // does not match the format.
  TDateTime ParseDateTime(const std::string& value, const std::string& format);
  // The same, false when the value does not match the format (1900-01-01
  // itself is a date like any other).
  bool TryParseDateTime(const std::string& value, const std::string& format, TDateTime& when);
  // A value's date and time in a generic format as numbers, with the digits
  // of its fraction of a second as the value gives them ("" for none); false
  // when the value does not match the format. A date that no calendar has
  // raises EConvertError, as in TryParseDateTime.
  struct TDateTimeFields {
    int Year = 1900, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
    std::string Fraction;
  };
  bool TryParseDateTimeFields(const std::string& value, const std::string& format, TDateTimeFields& fields);

  // "Auto Detect" followed by the database-notation formats.
  const std::vector<std::string>& GetFormatChoices();
  // The generic format of a database-notation format ("" when unknown).
  std::string GenericFormatOf(const std::string& dbFormat);
  bool IsNormalizeFormat(const std::string& format);

protected:
  virtual void InitNormalizeFormats();
  virtual void NormalizeSpecialValue();
  virtual void NormalizeValue();
  // True when NormalizeValue leaves every value of the generic format as it
  // is; the base does not know its families' steps and answers false.
  virtual bool NormalizeValueKeeps(const std::string& format);

  // Rewriting steps on CurrentValue and CurrentFormat.
  void ExcelNumberToText();
  bool IsISODate() const;
  void UnwrapISODate();
  bool HasFraction() const;
  void RemoveFraction();
  bool HasZone() const;
  void RemoveZone();
  void ReplaceTWithBlank();
  void RemoveTrailingZ();
  bool HasWeekday() const;
  void RemoveWeekday();
  bool HasLocaleAmPm();
  void TranslateLocaleAmPm();
  bool HasLocaleMonth();
  void TranslateLocaleMonths();
  void ConvertMonthWords();

  // The parts of a value read by a format's pattern; false when it does not match.
  struct TDateParts {
    std::string Year, Month, Day, Hour, Minute, Second, Fraction, AmPm;
  };
  bool ReadParts(const std::string& value, const std::string& format, TDateParts& parts);

  void EnsureInitialized();

  std::vector<std::string> NormalizeFormats;
  std::string CurrentDBFormat, CurrentFormat, CurrentValue;
  // Set by a family's special rewrite that has already dropped or placed the
  // zone or the weekday, so the general steps leave the value alone.
  bool ZoneHandled = false;
  bool WeekdayHandled = false;
  std::unique_ptr<TDateFormatDetector> Detector;
  std::unique_ptr<TDateLocaleTranslator> Translator;

private:
  bool FInitialized = false;
  std::map<std::string, std::string> DBFormats;  // database notation -> generic
  // The last database-notation format NormalizeDateText resolved, with its
  // generic format and whether it needs the special rewrite: a column's
  // values all come with one format.
  bool FResolved = false;
  std::string FResolvedDBFormat, FResolvedFormat;
  bool FResolvedNormalize = false;
  std::set<std::string> MonthWordFormats, AmPmWordFormats;
  std::vector<std::string> FormatChoices;
};
