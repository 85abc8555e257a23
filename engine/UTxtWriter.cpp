#include "engine/UTxtWriter.h"

#include "database/UDBType.h"

TTxtWriter::TTxtWriter() = default;

void TTxtWriter::SetDelimiter(const std::string& name) {
  if (name == "TAB")
    FDelimiter = "\t";
  else if (name == "WHITESPACE")
    FDelimiter = " ";
  else
    FDelimiter = name;
}

void TTxtWriter::SetDelimiterText(const std::string& text) { FDelimiter = text; }
void TTxtWriter::SetQuote(const std::string& quote) { FQuote = quote; }
void TTxtWriter::SetQuoteChar(char quote) { FQuote.assign(1, quote); }
void TTxtWriter::SetHeader(bool value) { FHeader = value; }
void TTxtWriter::SetTrailing(bool value) { FTrailing = value; }
void TTxtWriter::SetQuotedNumber(bool value) { FQuotedNumber = value; }
void TTxtWriter::SetReplaceCRLF(bool value) { FReplaceCRLF = value; }

void TTxtWriter::SetSourceFieldNames(const TStringList& names) {
  FSourceFieldNames = names;
  BuildColumnTypes();
}

void TTxtWriter::BeforeWork() {
  BuildColumnTypes();
  OpenFile();
  if (!FHeader) return;
  FLine.clear();
  int count = FFieldNames.Count();
  for (int i = 0; i < count; ++i) {
    FLine += FQuote;
    FLine += FFieldNames[i];
    FLine += FQuote;
    if (i < count - 1 || FTrailing) FLine += FDelimiter;
  }
  FLine += "\r\n";
  WriteText(FLine);
}

void TTxtWriter::BeginRecord() { FLine.clear(); }

void TTxtWriter::SetValue(int index, const std::string& value) {
  if (!FQuotedNumber) {
    if (index < 0 || static_cast<size_t>(index) >= FColumnTypes.size() ||
        !FColumnTypes[static_cast<size_t>(index)].Known)
      throw Exception("No field type for source column " + std::to_string(index));
    if (IsNumericFieldType(FColumnTypes[static_cast<size_t>(index)].Type)) {
      FLine += value;
      if (index != FFieldNames.Count() - 1 || FTrailing) FLine += FDelimiter;
      return;
    }
  }
  FLine += FQuote;
  // A one-character quote inside a value is doubled; a longer quote text is
  // not looked for.
  const char quote = FQuote.size() == 1 ? FQuote[0] : 0;
  const bool escape = quote != 0;
  if (!escape && !FReplaceCRLF) {
    FLine += value;
  } else {
    // Copied in runs between the characters that change.
    const size_t n = value.size();
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
      const char c = value[i];
      if (escape && c == quote) {
        FLine.append(value, start, i + 1 - start);  // the quote, then once more
        FLine += quote;
        start = i + 1;
      } else if (FReplaceCRLF && (c == '\r' || c == '\n')) {
        // CR becomes one blank and LF is dropped: CR LF gives one blank.
        FLine.append(value, start, i - start);
        if (c == '\r') FLine += ' ';
        start = i + 1;
      }
    }
    FLine.append(value, start, n - start);
  }
  FLine += FQuote;
  if (index != FFieldNames.Count() - 1 || FTrailing) FLine += FDelimiter;
}

void TTxtWriter::Write() {
  FLine += "\r\n";
  WriteText(FLine);
}
