/*
 * Formats a number by an Excel number-format code. SetMask converts the code to UTF-16, turns each
 * "General" into "@", drops the first bracketed part and splits the code at unquoted semicolons
 * into up to four sections. ParseSection turns each section into a token list with flags, a
 * decimal count, the decimal point's position, a trailing-comma count and a colour. FormatValue
 * picks a section by the value's sign and whether it is zero, and RenderSection hands it to the
 * text, date, exponent or plain-number renderer. Separators are fixed to '.', ',', '/' and ':'.
 */
#include "excel/XLSMask.h"

#include <cmath>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Utf.h"

namespace {

// Token kinds.
constexpr uint8_t mkText = 0;  // the at sign, or the exponent mark
constexpr uint8_t mkChar = 1;
constexpr uint8_t mkLiteral = 2;
constexpr uint8_t mkHash = 3;
constexpr uint8_t mkQuestion = 4;
constexpr uint8_t mkZero = 5;
constexpr uint8_t mkYear2 = 6;
constexpr uint8_t mkYear4 = 7;
constexpr uint8_t mkMonth = 8;    // 8 m, 9 mm, 10 mmm, 11 mmmm, 12 mmmmm
constexpr uint8_t mkDay = 13;     // 13 d, 14 dd, 15 ddd, 16 dddd
constexpr uint8_t mkHour = 17;    // 17 h, 18 hh
constexpr uint8_t mkHour12 = 19;  // 19 h, 20 hh
constexpr uint8_t mkElapsedHours = 21;
constexpr uint8_t mkMinute = 22;  // 22 m, 23 mm
constexpr uint8_t mkElapsedMinutes = 24;
constexpr uint8_t mkSecond = 25;  // 25 s, 26 ss
constexpr uint8_t mkElapsedSeconds = 27;
constexpr uint8_t mkAmPm = 28;
constexpr uint8_t mkAmPmLower = 29;
constexpr uint8_t mkAP = 30;
constexpr uint8_t mkPoint = 31;
constexpr uint8_t mkPercent = 32;
// ParseSection inserts this before the first digit or point token; RenderNumber puts there every
// integer digit that the digit tokens left over.
constexpr uint8_t mkNumberStart = 33;

// Section flags.
constexpr uint8_t msText = 0x01;
constexpr uint8_t msThousands = 0x02;
constexpr uint8_t msDecimal = 0x04;
constexpr uint8_t msPercent = 0x08;
constexpr uint8_t msExponent = 0x10;
constexpr uint8_t msDate = 0x20;
// Set on the third section, which FormatValue uses for a zero value. RenderNumber then formats
// from an empty digit string, so '0' gives "0", '?' a blank and '#' nothing.
constexpr uint8_t msZero = 0x40;

// The program's fixed settings.
constexpr char kDecimalSeparator = '.';
constexpr char kThousandSeparator = ',';
constexpr char kDateSeparator = '/';
constexpr char kTimeSeparator = ':';

// Only ASCII letters are raised; every other code unit stays as it is.
char16_t Upper(char16_t c) { return (c >= 'a' && c <= 'z') ? char16_t(c - 32) : c; }

bool IsDateToken(uint8_t k) { return k >= mkYear2 && k <= mkAP; }
bool IsDigitToken(uint8_t k) { return k == mkHash || k == mkQuestion || k == mkZero; }
bool IsElapsed(uint8_t k) { return k == mkElapsedHours || k == mkElapsedMinutes || k == mkElapsedSeconds; }

std::string Pad2(int v) {
  std::string s = std::to_string(v);
  // Pad2(7) gives "07"; values of two or more digits are unchanged.
  return s.size() < 2 ? "0" + s : s;
}

// The general decimal form: up to 15 significant digits.
std::string General(double AValue) { return FloatToStr(AValue); }

// Fixed-point text with the decimals given, halves rounded away from zero (after
// the value is taken to 15 significant digits, as the cell shows it).
std::string FixedText(double AValue, int ADecimals) {
  if (!std::isfinite(AValue)) return General(AValue);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.15g", AValue);
  double v = std::strtod(buf, nullptr);
  const double scale = std::pow(10.0, ADecimals);
  // The value is rounded here only while the scaled value stays below 1e15; larger values are left
  // to %f's own rounding. Example: 1.5 with 0 decimals rounds to 2 and prints "2".
  if (std::fabs(v) * scale < 1e15) v = std::round(v * scale) / scale;
  std::snprintf(buf, sizeof buf, "%.*f", ADecimals, v);
  std::string s(buf);
  // A result made only of '-', '0' and '.' loses its sign: -0.001 with 2 decimals prints "-0.00"
  // and becomes "0.00".
  if (s == "-0" || s.find_first_not_of("-0.") == std::string::npos) s.erase(0, s[0] == '-' ? 1 : 0);
  return s;
}

std::string WithThousands(const std::string& AInteger) {
  std::string digits = AInteger, sign;
  // "-1234567" gives "-1,234,567": with 7 digits, a separator goes before the digits at i = 1 and
  // i = 4, where (n - i) is a multiple of 3.
  if (!digits.empty() && digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  std::string out;
  const int n = int(digits.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += kThousandSeparator;
    out += digits[size_t(i)];
  }
  return sign + out;
}

// "-d.ddE+xx": APrecision significant digits, at least ADigits exponent digits.
std::string ExponentForm(double AValue, int APrecision, int ADigits) {
  if (APrecision < 1) APrecision = 1;
  if (APrecision > 18) APrecision = 18;
  if (ADigits > 4) ADigits = 4;
  if (!std::isfinite(AValue)) return General(AValue);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", APrecision - 1, AValue);
  std::string s(buf);
  const auto e = s.find('E');
  std::string mantissa = s.substr(0, e);
  const char sign = s[e + 1];
  // Leading zeros of the exponent are dropped down to ADigits, and short exponents are padded up
  // to it: 12345 with precision 3 prints "1.23E+04"; with ADigits 1 that becomes "1.23E+4".
  std::string exponent = s.substr(e + 2);
  while (exponent.size() > 1 && exponent[0] == '0' && int(exponent.size()) > ADigits) exponent.erase(0, 1);
  while (int(exponent.size()) < ADigits) exponent.insert(0, "0");
  for (char& c : mantissa)
    if (c == '.') c = kDecimalSeparator;
  return mantissa + "E" + sign + exponent;
}

}  // namespace

// The exponent comes first and the base second: Power(3, 1000) is 1e9. Integral exponents are
// computed by repeated multiplication, negative ones as the reciprocal; other exponents go through
// exp and log. A zero base with a positive exponent gives 0.
double Power(double AExponent, double ABase) {
  if (AExponent == 0) return 1;
  if (ABase == 0 && AExponent > 0) return 0;
  if (AExponent == std::floor(AExponent) && std::fabs(AExponent) <= 2147483647.0) {
    double result = 1;
    const long long n = std::llabs(static_cast<long long>(AExponent));
    for (long long i = 0; i < n; ++i) result *= ABase;
    return AExponent < 0 ? 1 / result : result;
  }
  return std::exp(AExponent * std::log(ABase));
}

TExcelMask::TExcelMask() = default;
TExcelMask::~TExcelMask() { Clear(); }

void TExcelMask::Clear() {
  for (TSection& s : FSections) s = TSection();
}

void TExcelMask::SetMask(const std::string& AMask) {
  std::u16string code = Utf8ToUtf16(AMask);
  // The limit counts UTF-16 code units, so at most 255 are accepted.
  if (code.size() >= 256) throw Exception("Format string more than 255 characthers");
  FMask = AMask;
  // "General" in any case stands for the at sign.
  {
    static const char16_t kGeneral[] = u"GENERAL";
    std::u16string replaced;
    for (size_t at = 0; at < code.size();) {
      bool match = at + 7 <= code.size();
      for (size_t k = 0; k < 7 && match; ++k) match = Upper(code[at + k]) == kGeneral[k];
      // Matches "General" in any letter case: "0.00;general" becomes "0.00;@".
      if (match) {
        replaced += u'@';
        at += 7;
      } else {
        replaced += code[at++];
      }
    }
    code = std::move(replaced);
  }
  // The first bracketed part of the whole code is dropped.
  const size_t open = code.find(u'[');
  if (open != std::u16string::npos) {
    const size_t close = code.find(u']', open);
    // Only the first complete "[...]" of the whole code is removed, so "[Red]0;[Blue]-0" loses
    // "[Red]" here while "[Blue]" reaches ParseSection.
    if (close != std::u16string::npos) code.erase(open, close - open + 1);
  }
  Clear();
  int section = 0;
  size_t start = 0;
  bool quoted = false;
  // A quote toggles the quoted state, so a ';' inside a quoted literal does not split. The end of
  // the code closes the last section, and at most four sections are taken. An empty section keeps
  // its cleared slot with no tokens, which FormatValue treats as absent.
  for (size_t i = 0; i <= code.size() && section < 4; ++i) {
    if (i < code.size() && code[i] == u'"') quoted = !quoted;
    if (i == code.size() || (code[i] == u';' && !quoted)) {
      const std::u16string part = code.substr(start, i - start);
      if (!part.empty()) ParseSection(section, part);
      ++section;
      start = i + 1;
    }
  }
}

void TExcelMask::ParseSection(int AIndex, const std::u16string& s) {
  TSection& sec = FSections[AIndex];
  sec.Tokens = std::make_unique<TMaskDataList>();
  TMaskDataList& t = *sec.Tokens;
  // The third section is the one FormatValue uses for zero.
  if (AIndex == 2) sec.Flags |= msZero;
  uint8_t lastDate = 0;
  // lastDate lets a following M be read as minutes when it comes right after an h or hh token.
  auto addDate = [&](uint8_t AKind) {
    t.Add(AKind);
    lastDate = AKind;
    sec.Flags |= msDate;
  };
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const char16_t c = s[i];
    const char16_t u = Upper(c);
    if (c == u'"') {
      const size_t close = s.find(u'"', i + 1);
      if (close == std::u16string::npos) break;
      t.Add(mkLiteral, 0, Utf16ToUtf8(s.substr(i + 1, close - i - 1)));
      i = close + 1;
      continue;
    }
    if (c == u'#' || c == u'0') {
      t.Add(c == u'#' ? mkHash : mkZero, c);
      // '#' and '0' after the point count toward Decimals. Any digit resets TrailingCommas, so
      // only commas after the last digit scale the value: "#,##0,," ends with 2, which divides by
      // 1,000,000, while every comma also sets msThousands.
      if (sec.Flags & msDecimal) ++sec.Decimals;
      sec.TrailingCommas = 0;
      ++i;
      continue;
    }
    if (c == u'?') {
      t.Add(mkQuestion, c);
      sec.TrailingCommas = 0;
      ++i;
      continue;
    }
    if (c == u'%') {
      sec.Flags |= msPercent;
      t.Add(mkPercent, c);
      ++i;
      continue;
    }
    if (c == u',') {
      sec.Flags |= msThousands;
      ++sec.TrailingCommas;
      ++i;
      continue;
    }
    if (c == u'.') {
      sec.Flags |= msDecimal;
      // The token index of the point; it is moved on when the number-start token is inserted
      // before it.
      sec.DecimalPoint = t.Count();
      t.Add(mkPoint, c);
      ++i;
      continue;
    }
    if (c == u'@') {
      t.Add(mkText, c);
      // Assigning clears the flags set so far; RenderSection tests msText before any other flag.
      sec.Flags = msText;
      ++i;
      continue;
    }
    if (u == u'E' && i + 1 < n && (s[i + 1] == u'+' || s[i + 1] == u'-')) {
      sec.Flags |= msExponent;
      // "E+" or "E-" becomes one token holding the sign as its character and "E" as its text.
      t.Add(mkText, s[i + 1], "E");
      i += 2;
      continue;
    }
    if (u == u'D' || u == u'H' || u == u'M' || u == u'S' || u == u'Y') {
      size_t run = 1;
      while (i + run < n && Upper(s[i + run]) == u) ++run;
      switch (u) {
        // A run of the same letter, in any case, is one token: "yy" gives a two-digit year and
        // "yyyy" a four-digit one; a day run is capped at four letters and a month run at five.
        case u'Y': addDate(run <= 2 ? mkYear2 : mkYear4); break;
        case u'D': addDate(uint8_t(mkDay + std::min<size_t>(run, 4) - 1)); break;
        case u'H': addDate(run == 1 ? mkHour : uint8_t(mkHour + 1)); break;
        case u'M':
          if (lastDate == mkHour || lastDate == mkHour + 1)
            addDate(run == 1 ? mkMinute : uint8_t(mkMinute + 1));
          else
            addDate(uint8_t(mkMonth + std::min<size_t>(run, 5) - 1));
          break;
        default:  // S: a month just before is a minute
          // Only the nearest earlier date token is looked at: in "mm:ss" the mm token (9) becomes
          // mkMinute + 1 (23).
          for (int k = t.Count() - 1; k >= 0; --k) {
            TMaskData* d = t.GetItems(k);
            if (!IsDateToken(d->Kind)) continue;
            if (d->Kind == mkMonth || d->Kind == mkMonth + 1) d->Kind = uint8_t(mkMinute + (d->Kind - mkMonth));
            break;
          }
          addDate(run == 1 ? mkSecond : uint8_t(mkSecond + 1));
          break;
      }
      i += run;
      continue;
    }
    if (c == u'[') {
      const size_t close = s.find(u']', i + 1);
      if (close == std::u16string::npos) break;
      const std::u16string raw = s.substr(i + 1, close - i - 1);
      std::u16string content = raw;
      for (char16_t& ch : content) ch = Upper(ch);
      i = close + 1;
      if (!raw.empty() && raw[0] == u'$') {
        // A currency: the text between "$" and "-", or all of it with its "$".
        const size_t dash = raw.find(u'-');
        // "[$abc-1]" gives the literal "abc"; "[$abc]" with no dash gives "$abc".
        t.Add(mkLiteral, 0, Utf16ToUtf8(dash == std::u16string::npos ? raw : raw.substr(1, dash - 1)));
        continue;
      }
      // "[h]", "[mm]" and the like are elapsed-time tokens.
      if (content == u"H" || content == u"HH") {
        t.Add(mkElapsedHours);
      } else if (content == u"M" || content == u"MM") {
        t.Add(mkElapsedMinutes);
      } else if (content == u"S" || content == u"SS") {
        t.Add(mkElapsedSeconds);
      } else {
        static const struct {
          const char16_t* Name;
          uint32_t Color;
        } kColors[] = {{u"BLACK", 0x000000}, {u"CYAN", 0xFFFF00},  {u"MAGENTA", 0xFF00FF}, {u"WHITE", 0xFFFFFF},
                       {u"BLUE", 0xFF0000},  {u"GREEN", 0x00FF00}, {u"RED", 0x0000FF},     {u"YELLOW", 0x00FFFF}};
        // Bracketed text that names no colour (a condition, for example) is ignored. The values
        // hold red in the low byte and blue in the high byte, as the RED and BLUE entries show.
        for (const auto& k : kColors)
          if (content == k.Name) sec.Color = k.Color;
      }
      // When the last token is an elapsed one, the section becomes a date section and that token
      // becomes lastDate.
      if (t.Count() > 0 && IsElapsed(t.GetItems(t.Count() - 1)->Kind)) {
        sec.Flags |= msDate;
        lastDate = t.GetItems(t.Count() - 1)->Kind;
      }
      continue;
    }
    if (c == u'\\') {
      // A backslash makes the next character literal; a backslash at the end adds nothing.
      if (i + 1 < n) t.Add(mkChar, s[i + 1]);
      i += 2;
      continue;
    }
    if (c == u'_') {
      // "_x" leaves one space and skips the x.
      t.Add(mkChar, u' ');
      i += 2;
      continue;
    }
    if (c == u'*') {
      // Only the star is skipped; the character after it is then taken as an ordinary character.
      ++i;
      continue;
    }
    if (s.compare(i, 5, u"AM/PM") == 0 || s.compare(i, 5, u"am/pm") == 0 || s.compare(i, 3, u"a/p") == 0) {
      // "AM/PM", "am/pm" and "a/p" are the spellings accepted. The nearest earlier 24-hour token
      // becomes its 12-hour kind (17 to 19, 18 to 20).
      const uint8_t kind = s[i] == u'A' ? mkAmPm : s.compare(i, 5, u"am/pm") == 0 ? mkAmPmLower : mkAP;
      for (int k = t.Count() - 1; k >= 0; --k) {
        TMaskData* d = t.GetItems(k);
        if (d->Kind == mkHour || d->Kind == mkHour + 1) {
          d->Kind = uint8_t(mkHour12 + (d->Kind - mkHour));
          break;
        }
      }
      addDate(kind);
      i += kind == mkAP ? 3 : 5;
      continue;
    }
    // Any other character, such as '-', '/' or ':', is kept as a plain character.
    t.Add(mkChar, c);
    ++i;
  }
  // The number starts at the first digit or decimal point.
  for (int k = 0; k < t.Count(); ++k) {
    const uint8_t kind = t.GetItems(k)->Kind;
    if (!IsDigitToken(kind) && kind != mkPoint) continue;
    // A digit placeholder makes the section numeric even if it holds date tokens. A section whose
    // first such token is a point keeps msDate, and the point then leads to fractional seconds.
    if (IsDigitToken(kind)) sec.Flags &= uint8_t(~msDate);
    t.Insert(k, mkNumberStart);
    // With tokens '#', '.', '0' the point moves from index 1 to 2 when the start token goes in at
    // 0.
    if (sec.DecimalPoint >= k) ++sec.DecimalPoint;
    break;
  }
  // Four commas at most, so the value is divided by 1e12 at most.
  if (sec.TrailingCommas > 4) sec.TrailingCommas = 4;
}

void TExcelMask::FormatValue(double AValue, std::string& AText) {
  const TSection* sec;
  double value = AValue;
  // A negative value uses the second section, when there is one, with its sign removed, so the
  // section shows its own: "0.00;(0.00)" formats -3 as "(3.00)". Zero uses the third section when
  // there is one, and everything else uses the first.
  if (FSections[1].Tokens && AValue < 0) {
    sec = &FSections[1];
    value = std::fabs(AValue);
  } else if (!FSections[2].Tokens || AValue != 0) {
    sec = &FSections[0];
  } else {
    sec = &FSections[2];
  }
  FResultColor = sec->Color;
  AText.clear();
  // A chosen section without tokens shows the value in the general form.
  if (!sec->Tokens || sec->Tokens->Count() == 0) {
    AText = General(value);
    return;
  }
  RenderSection(*sec, value, AText);
}

void TExcelMask::RenderSection(const TSection& ASection, double AValue, std::string& AText) const {
  const TMaskDataList& t = *ASection.Tokens;
  if (ASection.Flags & msText) {
    // Characters and literals are written before the value, wherever the '@' stood: a literal
    // "Total: " followed by '@' formats 5 as "Total: 5".
    for (int k = 0; k < t.Count(); ++k) {
      const TMaskData* d = t.GetItems(k);
      if (d->Kind == mkChar) AText += Utf16ToUtf8(std::u16string(1, d->Char));
      if (d->Kind == mkLiteral) AText += d->Text;
    }
    AText += General(AValue);
    return;
  }
  if (ASection.Flags & msDate) {
    RenderDate(ASection, AValue, AText);
    return;
  }
  if (ASection.Flags & msExponent) {
    // The precision comes from Decimals and the exponent width from DecimalPoint. For "0.00E+00",
    // Decimals is 4 (the point flag stays set past the E) and DecimalPoint is 2 after the start
    // token is inserted. That gives 3 significant digits and a two-digit exponent: 12345 becomes
    // "1.23E+04".
    AText = ExponentForm(AValue, ASection.Decimals - 1, ASection.DecimalPoint);
    return;
  }
  RenderNumber(ASection, AValue, AText);
}

void TExcelMask::RenderDate(const TSection& ASection, double AValue, std::string& AText) const {
  // Values outside this serial range are not decoded and show in the general form.
  if (!std::isfinite(AValue) || AValue < -693593 || AValue > 2958465) {
    AText = General(AValue);
    return;
  }
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(AValue, year, month, day, hour, minute, second, msec);
  // DayOfWeek is 1-based; the name tables are indexed from 0.
  const int dow = DayOfWeek(AValue) - 1;
  const double days = std::trunc(AValue), fraction = AValue - days;
  const TMaskDataList& t = *ASection.Tokens;
  for (int k = 0; k < t.Count(); ++k) {
    const TMaskData* d = t.GetItems(k);
    switch (d->Kind) {
      case mkChar:
        AText += d->Char == u'/'   ? std::string(1, kDateSeparator)
                 : d->Char == u':' ? std::string(1, kTimeSeparator)
                                   : Utf16ToUtf8(std::u16string(1, d->Char));
        break;
      case mkLiteral: AText += d->Text; break;
      case mkYear2: AText += Pad2(year % 100); break;
      case mkYear4: AText += std::to_string(year); break;
      case mkMonth: AText += std::to_string(month); break;
      case mkMonth + 1: AText += Pad2(month); break;
      case mkMonth + 2: AText += ShortMonthNames[month - 1]; break;
      case mkMonth + 3: AText += LongMonthNames[month - 1]; break;
      case mkMonth + 4: AText += ShortMonthNames[month - 1][0]; break;
      case mkDay: AText += std::to_string(day); break;
      case mkDay + 1: AText += Pad2(day); break;
      case mkDay + 2: AText += ShortDayNames[dow]; break;
      case mkDay + 3: AText += LongDayNames[dow]; break;
      case mkHour: AText += std::to_string(hour); break;
      case mkHour + 1: AText += Pad2(hour); break;
      case mkHour12:
      case mkHour12 + 1: {
        // 0 and 12 show as 12, and 13 shows as 1.
        const int h = (hour == 0 || hour == 12) ? 12 : hour % 12;
        AText += d->Kind == mkHour12 ? std::to_string(h) : Pad2(h);
        break;
      }
      // Whole days times the unit plus the rounded fraction: 1.5 gives 24 + 12 = 36 for [h].
      case mkElapsedHours: AText += FloatToStr(days * 24 + std::round(fraction * 24)); break;
      case mkElapsedMinutes: AText += FloatToStr(days * 1440 + std::round(fraction * 1440)); break;
      case mkElapsedSeconds: AText += FloatToStr(days * 86400 + std::round(fraction * 86400)); break;
      case mkMinute: AText += std::to_string(minute); break;
      case mkMinute + 1: AText += Pad2(minute); break;
      case mkSecond: AText += std::to_string(second); break;
      case mkSecond + 1: AText += Pad2(second); break;
      case mkAmPm: AText += hour < 12 ? "AM" : "PM"; break;
      case mkAmPmLower: AText += hour < 12 ? "am" : "pm"; break;
      case mkAP: AText += hour < 12 ? "a" : "p"; break;
      case mkPoint: {
        int digits = 0;
        while (k + 1 + digits < t.Count() && t.GetItems(k + 1 + digits)->Kind == mkZero) ++digits;
        if (digits > 0) {
          // The '0' tokens after the point give up to three millisecond digits and are consumed
          // here: ".00" with 45 ms takes "1045".substr(1, 2), which is "04".
          const std::string ms = std::to_string(1000 + msec).substr(1, size_t(std::min(digits, 3)));
          AText += kDecimalSeparator + ms;
          k += digits;
        }
        break;
      }
      default: break;
    }
  }
}

void TExcelMask::RenderNumber(const TSection& ASection, double AValue, std::string& AText) const {
  // Divides by 1000 once per trailing comma; Power takes the exponent first.
  double value = AValue / Power(ASection.TrailingCommas, 1000);
  if (ASection.Flags & msPercent) value *= 100;
  std::string printed;
  if (!(ASection.Flags & msZero)) {
    // The rounding keeps one decimal per '#' or '0' after the point, clamped to 0..30.
    printed = FixedText(value, std::max(0, std::min(ASection.Decimals, 30)));
    if (ASection.Flags & msThousands) {
      const auto point = printed.find(kDecimalSeparator);
      const std::string integer = printed.substr(0, point);
      printed = WithThousands(integer) + (point == std::string::npos ? std::string() : printed.substr(point));
    }
  }
  const auto point = printed.find(kDecimalSeparator);
  const std::string integer = printed.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : printed.substr(point + 1);
  const TMaskDataList& t = *ASection.Tokens;
  std::string left;
  size_t pos = integer.size();
  // The integer part is built backwards from the token before the point (or from the last token),
  // taking characters from the right of the printed integer. For "#,##0" and 1234567 the printed
  // text is "1,234,567": 0, #, # take '7', '6', '5', the next # takes ',', and the start token
  // takes "1,234".
  const int from = ASection.DecimalPoint >= 0 ? ASection.DecimalPoint - 1 : t.Count() - 1;
  for (int k = from; k >= 0; --k) {
    const TMaskData* d = t.GetItems(k);
    switch (d->Kind) {
      case mkChar: left.insert(0, Utf16ToUtf8(std::u16string(1, d->Char))); break;
      case mkLiteral: left.insert(0, d->Text); break;
      case mkHash:
        if (pos > 0) left.insert(0, 1, integer[--pos]);
        break;
      case mkQuestion: left.insert(0, 1, pos > 0 ? integer[--pos] : ' '); break;
      // When the digits run out, '0' pads with "0" and '?' with a blank, while '#' adds nothing: 5
      // with "000" gives "005".
      case mkZero: left.insert(0, 1, pos > 0 ? integer[--pos] : '0'); break;
      case mkPercent: left.insert(0, "%"); break;
      case mkNumberStart:
        left.insert(0, integer.substr(0, pos));
        pos = 0;
        break;
      default: break;
    }
  }
  AText = left;
  // With no point in the section, Decimals is 0 and nothing of the fraction is shown.
  if (ASection.DecimalPoint < 0) return;
  size_t next = 0;
  for (int k = ASection.DecimalPoint; k < t.Count(); ++k) {
    const TMaskData* d = t.GetItems(k);
    switch (d->Kind) {
      case mkPoint: AText += kDecimalSeparator; break;
      case mkChar: AText += Utf16ToUtf8(std::u16string(1, d->Char)); break;
      case mkLiteral: AText += d->Text; break;
      case mkHash:
        if (next < fraction.size()) AText += fraction[next++];
        break;
      // Fraction digits are taken left to right. Decimals counted only '#' and '0', so with "0.0?"
      // the value 1.5 gives "1.5" and then a blank for the '?'.
      case mkQuestion: AText += next < fraction.size() ? fraction[next++] : ' '; break;
      case mkZero: AText += next < fraction.size() ? fraction[next++] : '0'; break;
      case mkPercent: AText += '%'; break;
      default: break;
    }
  }
}
