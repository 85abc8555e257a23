#pragma once
// Recognises the layout of a date or time text among 88 layouts and names it
// by a generic format such as "dd/mm/yyyy hh24:mi:ss".
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/Regex.h"
#include "platform/rtl/SysUtils.h"

// What a capture group of a layout's pattern holds.
enum class TDateGroup {
  None,
  Century,
  Year4,
  Year2,
  Month,
  MonthWord,
  Day,
  Hour,
  Minute,
  Second,
  Fraction,
  AmPm,
  ZoneHour,
  ZoneMinute
};

struct TDateFormatEntry {
  std::string Format;              // generic format
  std::string Pattern;             // its regular expression
  std::vector<TDateGroup> Groups;  // one per capture group, in order

  // The pattern, compiled on first use: a run usually meets a few layouts
  // only, and compiling all of them would cost every start-up.
  const TRegex& Regex() const;

private:
  struct TCompiled {
    std::once_flag Once;
    std::unique_ptr<const TRegex> Regex;
  };
  std::shared_ptr<TCompiled> FCompiled = std::make_shared<TCompiled>();
};

// The 88 layouts in detection order (built once, shared, read-only).
const std::vector<TDateFormatEntry>& DateFormatTable();
// The entry of a generic format (exact name), or null.
const TDateFormatEntry* FindDateFormat(const std::string& format);

class TDateFormatDetector : public TObject {
public:
  // The generic format of the text, or "Cannot Detect".
  std::string Detect(const std::string& text) const;
  const std::vector<TDateFormatEntry>& Formats() const { return DateFormatTable(); }
};
