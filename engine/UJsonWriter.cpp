#include "engine/UJsonWriter.h"

#include <charconv>
#include <cstring>

#include "database/UDBType.h"
#include "database/UTableStruct.h"
#include "engine/UJsonUtil.h"
#include "foundation/UStringUtil.h"
#include "platform/rtl/DateUtils.h"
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

void AppendDigits(std::string& out, int value, int width) {
  char buf[16];
  auto end = std::to_chars(buf, buf + sizeof buf, value < 0 ? -value : value).ptr;
  int len = static_cast<int>(end - buf);
  if (value < 0) out += '-';
  for (int i = len; i < width; ++i) out += '0';
  out.append(buf, end);
}

// A date-time as "yyyy-mm-ddThh:nn:ss.zzzZ", without any zone conversion.
void AppendIsoDateTime(std::string& out, TDateTime value) {
  int y, m, d, hh, mi, ss, ms;
  DecodeDateTime(value, y, m, d, hh, mi, ss, ms);
  AppendDigits(out, y, 4);
  out += '-';
  AppendDigits(out, m, 2);
  out += '-';
  AppendDigits(out, d, 2);
  out += 'T';
  AppendDigits(out, hh, 2);
  out += ':';
  AppendDigits(out, mi, 2);
  out += ':';
  AppendDigits(out, ss, 2);
  out += '.';
  AppendDigits(out, ms, 3);
  out += 'Z';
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

void TJsonWriter::BeginRecord() {
  FLine.clear();
  // The separator of the previous record is written only when another one
  // follows, so the last record ends without it.
  if (FRecordCount > 0 && FLayout != jlLines) FLine += ",\r\n";
  FLine += FRecordStart;
}

void TJsonWriter::AppendValue(std::string& out, const TColumn& column, const std::string& value) {
  switch (column.Kind) {
    case vkDate: {
      // A missing date is null, not the parser's stand-in for "no date".
      if (value.empty()) {
        out += "null";
        return;
      }
      TDateFormatParser* parser = FTableStruct->DateFormatParser.get();
      // A value outside the column's layout is read in its own layout, or
      // else kept as text, rather than becoming a date it never was. A date
      // that is none (the server's zero date, a zero month or day) is kept as
      // text too.
      TDateTime when = 0;
      bool read = false;
      try {
        read = parser->TryParseDateTime(value, column.DateFormat, when);
        if (!read) {
          std::string own = parser->DetectFormat(value);
          read = !own.empty() && parser->TryParseDateTime(value, own, when);
        }
      } catch (const EConvertError&) {
        read = false;
      }
      out += '"';
      if (!read)
        FInvalidChars += AppendEscaped(out, value);
      else
        AppendIsoDateTime(out, when);
      out += '"';
      return;
    }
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
  if (FRawValues || ((IsJsonObjectText(value) || IsJsonArrayText(value)) && IsValidJsonText(value))) {
    out += value;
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
    AppendValue(FLine, column, value);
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
