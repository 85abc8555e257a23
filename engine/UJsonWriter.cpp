#include "engine/UJsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "database/UDBType.h"
#include "database/UDateFormatParser.h"
#include "database/UTableStruct.h"
#include "engine/UJsonUtil.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/TimeZoneRules.h"
#include "platform/rtl/Utf.h"

namespace {

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

TCivilTime CivilOf(const TDateFormatParser::TDateTimeFields& f) {
  return TCivilTime{f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second};
}

// The server's text of a date and time ("yyyy-mm-dd hh:nn:ss" and a
// fraction of digits) as its parts; false for any other text (a zero date).
bool ReadServerDateTime(std::string_view text, TCivilTime& t, std::string_view& fraction) {
  if (!ReadCivilTime(text, t)) return false;
  fraction = text.substr(19);
  if (fraction.empty()) return true;
  if (fraction.size() < 2 || fraction[0] != '.') return false;
  for (char c : fraction.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

// UTF-8 text as a file of the encoding holds it: in Windows-1252 a
// character without a byte in the code page is "?".
std::string AsEncoded(const std::string& text, TFlatFileWriter::TTextEncoding encoding) {
  if (encoding != TFlatFileWriter::teAnsi) return text;
  std::string out;
  auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    char32_t cp;
    size_t len = s[i] < 0x80 ? 1 : DecodeUtf8(s + i, n - i, cp);
    if (s[i] >= 0x80 && (len == 0 || !TFlatFileWriter::EncodingHolds(encoding, cp))) {
      out += '?';
      i += len == 0 ? 1 : len;
      continue;
    }
    out.append(text, i, len);
    i += len;
  }
  return out;
}

}  // namespace

TJsonWriter::TJsonWriter() { FFormatName = "JSON"; }

void TJsonWriter::SetJsonFormat(const std::string& format) { FJsonFormat = format; }
void TJsonWriter::SetArrayName(const std::string& name) { FArrayName = name; }

bool TJsonWriter::NeedReadSourceSample() { return true; }

void TJsonWriter::ReadSourceSample(const TSampleRows& rows) {
  if (!FTableStruct) return;
  // Each column's kind comes from its type where the source gave one.
  std::vector<TFieldType> types;
  for (const TColumnType& column : FColumnTypes) types.push_back(column.Known ? column.Type : ftUnknown);
  FTableStruct->ReadTypedSourceSampleForToFile(rows, types);
  // A column of a date type keeps the server's text, as a run of its table
  // alone writes it: every digit, and no zone that the value does not name.
  const TStringList& names = FTableStruct->SourceColumnNames;
  for (int i = 0; i < names.Count() && static_cast<size_t>(i) < types.size(); ++i) {
    if (types[static_cast<size_t>(i)] == ftUnknown) continue;
    const int at = FTableStruct->DateFormats.IndexOfName(names[i]);
    if (at >= 0) FTableStruct->DateFormats.Delete(at);
  }
}

size_t TJsonWriter::AppendEscaped(std::string& out, const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t start = 0;
  size_t i = 0;
  size_t replaced = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 1;
    char rep[8];
    size_t repLen = 2;
    rep[0] = '\\';
    if (c >= 0x80) {
      char32_t cp;
      len = DecodeUtf8(s + i, n - i, cp);
      if (len != 0) {
        i += len;
        continue;
      }
      // A byte that starts no character stands as "?" (counted, as XML does).
      len = 1;
      rep[0] = '?';
      repLen = 1;
      ++replaced;
    } else {
      switch (c) {
        case '"': rep[1] = '"'; break;
        case '\\': rep[1] = '\\'; break;
        case '\b': rep[1] = 'b'; break;
        case '\f': rep[1] = 'f'; break;
        case '\n': rep[1] = 'n'; break;
        case '\r': rep[1] = 'r'; break;
        case '\t': rep[1] = 't'; break;
        default:
          rep[1] = 'u';
          rep[2] = '0';
          rep[3] = '0';
          rep[4] = kHex[c >> 4];
          rep[5] = kHex[c & 15];
          repLen = 6;
      }
    }
    if (i > start) out.append(text, start, i - start);
    out.append(rep, repLen);
    i += len;
    start = i;
  }
  if (n > start) out.append(text, start, n - start);
  return replaced;
}

void TJsonWriter::BeforeWork() {
  // Values of this product's sources are never JSON already.
  FRawValues = false;
  FDecimalSeparator = '.';
  FFieldCount = FFieldNames.Count();
  BuildColumnTypes();

  OpenFile();
  if (FArrayName.empty()) {
    FArrayName = FTableName;
    if (FArrayName.empty()) {
      std::string name = FFileName.substr(FFileName.rfind('/') + 1);
      auto dot = name.rfind('.');
      FArrayName = dot == std::string::npos ? name : name.substr(0, dot);
    }
  }

  std::string indent;
  if (FJsonFormat == "Array With Name") {
    FLayout = jlArrayWithName;
    FRecordStart = "\t\t{\r\n";
    FRecordEnd = "\t\t}";
    indent = "\t\t\t";
  } else if (FJsonFormat == "Array Without Name") {
    FLayout = jlArrayWithoutName;
    FRecordStart = "\t{\r\n";
    FRecordEnd = "\t}";
    indent = "\t\t";
  } else if (FJsonFormat == "One By One") {
    FLayout = jlOneByOne;
    FRecordStart = "{\r\n";
    FRecordEnd = "}";
    indent = "\t";
  } else {
    FLayout = jlLines;
    FRecordStart = "{";
    FRecordEnd = "}\r\n";
  }
  const bool lines = FLayout == jlLines;

  // Per column: the member's head and tail and how its values are typed. A
  // reader keeps one member of a name, so names are told apart as XML's are,
  // as the file holds them: in ANSI "ĀŁ" and "жж" both read "??".
  const TTextEncoding encoding = EncodingOf(FEncoding);
  std::vector<std::string> escaped(static_cast<size_t>(FFieldCount));
  for (int i = 0; i < FFieldCount; ++i)
    NoteOtherInvalid(AppendEscaped(escaped[static_cast<size_t>(i)], FFieldNames[i]));
  const std::vector<std::string> names = UniqueNames(
      escaped, [encoding](const std::string& name) { return AsEncoded(name, encoding); });
  FColumns.assign(static_cast<size_t>(FFieldCount), TColumn{});
  for (int i = 0; i < FFieldCount; ++i) {
    TColumn& col = FColumns[static_cast<size_t>(i)];
    col.Prefix = indent + "\"" + names[static_cast<size_t>(i)] + "\":";
    bool last = i == FFieldCount - 1;
    col.Suffix = last ? "" : ",";
    if (!lines) col.Suffix += "\r\n";
  }
  SetColumnKinds();

  FRecordCount = 0;
  FLine.clear();
  if (FLayout == jlArrayWithName) {
    FLine += "{\r\n\t\"";
    NoteOtherInvalid(AppendEscaped(FLine, FArrayName));
    FLine += "\":\r\n\t[\r\n";
  } else if (FLayout == jlArrayWithoutName) {
    FLine += "[\r\n";
  }
  if (!FLine.empty()) WriteText(FLine);
}

void TJsonWriter::SetColumnKinds() {
  for (int i = 0; i < FFieldCount; ++i) {
    TColumn& col = FColumns[static_cast<size_t>(i)];
    col.Kind = vkText;
    col.DateFormat.clear();
    const TDataReader::TColumnKind kind = static_cast<size_t>(i) < FSourceKinds.size()
                                              ? FSourceKinds[static_cast<size_t>(i)]
                                              : TDataReader::ckPlain;
    col.Instant = kind == TDataReader::ckInstant;
    col.Json = kind == TDataReader::ckJson;
    // The destination structure keeps the formats and number columns of the
    // column at this place under the name it gives the column.
    const std::string& column = FFieldNames[i];
    if (FTableStruct) {
      int f = FTableStruct->DateFormats.IndexOfName(column);
      std::string format = f >= 0 ? FTableStruct->DateFormats.ValueFromIndex(f) : std::string();
      if (!format.empty() && format != "Not A Date") {
        col.Kind = vkDate;
        col.DateFormat = format;
        continue;
      }
    }
    if (!FFieldTypes.empty()) {
      if (static_cast<size_t>(i) >= FColumnTypes.size() || !FColumnTypes[static_cast<size_t>(i)].Known) {
        col.Kind = vkUnknownType;
      } else {
        TFieldType t = FColumnTypes[static_cast<size_t>(i)].Type;
        col.Kind = IsNumericFieldType(t) || t == ftBoolean ? vkBare : vkText;
      }
    } else if (FTableStruct) {
      col.Kind = FTableStruct->NumberColumns.IndexOf(column) >= 0 ? vkBare : vkText;
    }
  }
}

void TJsonWriter::TakeItemColumns() {
  BuildColumnTypes();
  SetColumnKinds();
}

namespace {

// The date format the structure keeps for the column, or "".
std::string DateFormatOf(TTableStruct* tableStruct, const std::string& column) {
  if (!tableStruct) return std::string();
  const int f = tableStruct->DateFormats.IndexOfName(column);
  std::string format = f >= 0 ? tableStruct->DateFormats.ValueFromIndex(f) : std::string();
  return format == "Not A Date" ? std::string() : format;
}

}  // namespace

bool TJsonWriter::StatesInstants() {
  if (!FTableStruct) return false;
  for (int i = 0; i < FTableStruct->DateFormats.Count(); ++i) {
    const std::string format = FTableStruct->DateFormats.ValueFromIndex(i);
    if (!format.empty() && format != "Not A Date") return true;
  }
  return false;
}

void TJsonWriter::TakeSourceColumns(TDataReader& reader) {
  const int count = reader.GetFieldCount();
  FSourceKinds.assign(static_cast<size_t>(std::max(count, 0)), TDataReader::ckPlain);
  bool formatted = false, plain = false;
  for (int i = 0; i < count; ++i) {
    FSourceKinds[static_cast<size_t>(i)] = reader.GetColumnKind(i);
    if (FSourceKinds[static_cast<size_t>(i)] != TDataReader::ckInstant) continue;
    if (i < FFieldNames.Count() && !DateFormatOf(FTableStruct, FFieldNames[i]).empty())
      formatted = true;
    else
      plain = true;
  }
  // Only the zones the values need are asked for.
  FInstantZone = formatted ? reader.GetInstantZone() : nullptr;
  FSessionZone = plain && !reader.InstantsInSessionZone() ? reader.GetSessionZone() : nullptr;
  if (FFieldCount > 0 && FColumns.size() == static_cast<size_t>(FFieldCount)) SetColumnKinds();
}

std::vector<std::string> TJsonWriter::TakeTextLosses() {
  std::vector<std::string> lines = TFlatFileWriter::TakeTextLosses();
  for (size_t i = 0; i < FUnstatedInstants.size(); ++i) {
    const int64_t count = FUnstatedInstants[i];
    if (count == 0) continue;
    const std::string column = static_cast<int>(i) < FFieldNames.Count() ? FFieldNames[static_cast<int>(i)]
                                                                         : "#" + std::to_string(i + 1);
    const bool one = count == 1;
    lines.push_back(std::to_string(count) + (one ? " value" : " values") + " of the column \"" + column + "\" " +
                    (one ? "is a time" : "are times") + " the clocks of the server's session show twice, which " +
                    (one ? "names" : "name") +
                    " no single instant: written as the server's text, without a zone, in \"" + FFileName + "\".");
  }
  FUnstatedInstants.clear();
  return lines;
}

void TJsonWriter::BeginRecord() {
  FLine.clear();
  // The separator of the previous record is written only when another one
  // follows, so the last record ends without it.
  if (FRecordCount > 0 && FLayout != jlLines) FLine += ",\r\n";
  FLine += FRecordStart;
}

void TJsonWriter::AppendDate(std::string& out, int index, const TColumn& column, const std::string& value) {
  TDateFormatParser* parser = FTableStruct->DateFormatParser.get();
  // A value outside the column's layout is read in its own layout, or else
  // kept as text, rather than becoming a date it never was. A date that is
  // none (the server's zero date, a zero month or day) is kept as text too.
  TDateFormatParser::TDateTimeFields fields;
  bool read = false;
  try {
    read = parser->TryParseDateTimeFields(value, column.DateFormat, fields);
    if (!read) {
      std::string own = parser->DetectFormat(value);
      read = !own.empty() && parser->TryParseDateTimeFields(value, own, fields);
    }
  } catch (const EConvertError&) {
    read = false;
  }
  TCivilTime time = CivilOf(fields);
  // The server's own text of a date and time, with any number of fraction
  // digits (a DATETIME(4) under a format of six), is that date and time.
  if (std::string_view fraction; !read && ReadServerDateTime(value, time, fraction)) {
    read = true;
    fields.Fraction.assign(fraction.empty() ? fraction : fraction.substr(1));
  }
  // A TIMESTAMP is stated as its instant in UTC. A time the session's zone
  // shows twice names no single instant: the server's text states none.
  const bool instant = column.Instant && FInstantZone;
  if (read && instant) {
    const std::vector<int64_t> instants = FInstantZone->InstantsOf(SecondsOfCivil(time));
    if (instants.size() == 1) {
      time = CivilOfSeconds(instants.front());
    } else {
      read = false;
      if (FUnstatedInstants.size() <= static_cast<size_t>(index)) FUnstatedInstants.resize(size_t(index) + 1, 0);
      ++FUnstatedInstants[static_cast<size_t>(index)];
    }
  }
  out += '"';
  if (!read) {
    FInvalidChars += AppendEscaped(out, value);
  } else {
    // Every digit of the fraction the value has, at least milliseconds. A
    // DATETIME or DATE names no zone, and gets none.
    AppendCivilTime(out, time, 'T');
    out += '.';
    out += fields.Fraction;
    if (fields.Fraction.size() < 3) out.append(3 - fields.Fraction.size(), '0');
    if (instant) out += 'Z';
  }
  out += '"';
}

bool TJsonWriter::Embeds(const TColumn& column, const std::string& value) const {
  if (!column.Json && !IsJsonObjectText(value) && !IsJsonArrayText(value)) return false;
  if (!IsEmbeddableJsonText(value)) return false;
  // An ANSI file holds the document only when it holds every character of
  // it: "?" in place of others could make two member names one.
  return EncodingOf(FEncoding) != teAnsi || AsEncoded(value, teAnsi) == value;
}

void TJsonWriter::AppendValue(std::string& out, int index, const TColumn& column, const std::string& value) {
  switch (column.Kind) {
    case vkDate:
      // A missing date is null, not the parser's stand-in for "no date".
      if (value.empty())
        out += "null";
      else
        AppendDate(out, index, column, value);
      return;
    case vkUnknownType: throw Exception("Field type not found: " + value);
    case vkBare:
      if (value.empty()) {
        out += "null";
        return;
      }
      if (IsJsonNumberText(value) || value == "true" || value == "false") {
        out += value;
        return;
      }
      if (EqualsNoCase(value, "true") || EqualsNoCase(value, "false")) {
        out += EqualsNoCase(value, "true") ? "true" : "false";
        return;
      }
      break;
    case vkText: break;
  }
  if (FRawValues || Embeds(column, value)) {
    // A document's line breaks lie between its tokens: in a layout of one
    // record a line they become blanks, which mean the same.
    const size_t at = out.size();
    out += value;
    if (FLayout == jlLines)
      for (size_t i = at; i < out.size(); ++i)
        if (out[i] == '\r' || out[i] == '\n') out[i] = ' ';
    return;
  }
  // The text of a TIMESTAMP taken in UTC is shown as the session shows it.
  std::string_view fraction;
  TCivilTime time;
  if (column.Instant && FSessionZone && ReadServerDateTime(value, time, fraction)) {
    const int64_t instant = SecondsOfCivil(time);
    out += '"';
    AppendCivilTime(out, CivilOfSeconds(instant + FSessionZone->OffsetAt(instant)), ' ');
    out += fraction;
    out += '"';
    return;
  }
  out += '"';
  FInvalidChars += AppendEscaped(out, value);
  out += '"';
}

void TJsonWriter::SetValue(int index, const std::string& value) {
  if (index < 0 || index >= FFieldCount) throw Exception("Column index out of range: " + std::to_string(index));
  const TColumn& column = FColumns[static_cast<size_t>(index)];
  size_t mark = FLine.size();
  FLine += column.Prefix;
  const size_t valueMark = FLine.size();
  FInvalidChars = 0;
  try {
    AppendValue(FLine, index, column, value);
  } catch (...) {
    FLine.resize(mark);
    throw;
  }
  // What the encoding loses is counted on the text as written, after the
  // bytes that are no characters were replaced.
  NoteValueText(index, std::string_view(FLine).substr(valueMark));
  NoteValueInvalid(index, FInvalidChars);
  FLine += column.Suffix;
}

void TJsonWriter::SetNullValue(int index) {
  if (index < 0 || index >= FFieldCount) throw Exception("Column index out of range: " + std::to_string(index));
  const TColumn& column = FColumns[static_cast<size_t>(index)];
  FLine += column.Prefix;
  FLine += "null";
  FLine += column.Suffix;
}

void TJsonWriter::Write() {
  FLine += FRecordEnd;
  WriteText(FLine);
  ++FRecordCount;
}

void TJsonWriter::AfterWork() {
  if (IsOpen()) {
    FLine.clear();
    if (FRecordCount > 0 && FLayout != jlLines) FLine += "\r\n";
    if (FLayout == jlArrayWithName)
      FLine += "\t]\r\n}";
    else if (FLayout == jlArrayWithoutName)
      FLine += "]";
    if (!FLine.empty()) WriteText(FLine);
  }
  CloseFile();
}
