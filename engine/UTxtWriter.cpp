#include "engine/UTxtWriter.h"

#include "database/UDBType.h"
#include "foundation/UStringUtil.h"

TTxtWriter::TTxtWriter() = default;

std::string TTxtWriter::DelimiterOf(const std::string& name) {
  if (name == "TAB") return "\t";
  if (name == "WHITESPACE") return " ";
  return name;
}

void TTxtWriter::SetDelimiter(const std::string& name) { FDelimiter = DelimiterOf(name); }

void TTxtWriter::SetDelimiterText(const std::string& text) { FDelimiter = text; }

std::string TTxtWriter::DelimiterProblem(const std::string& delimiter, const std::string& quote, bool keys) {
  if (delimiter.empty())
    return keys ? "The key \"DestDelimiter\" is empty: a delimited text file needs a delimiter (a character or "
                  "text, \"TAB\" or \"WHITESPACE\")."
                : "The delimiter is empty: a delimited text file needs a delimiter.";
  // Without a quote, a value that needs one is enclosed in double quotes
  // (RFC 4180): a delimiter holding one would read as that quote.
  if (quote.empty()) {
    if (delimiter.find('"') == std::string::npos) return {};
    return (keys ? "The delimiter of \"DestDelimiter\" (" + delimiter +
                       ") holds the double quote, which encloses "
                       "values when \"DestQuotedBy\" gives no quote"
                 : "The delimiter (" + LogValueText(delimiter) +
                       ") holds the double quote, which encloses values when no quote is given") +
           ": a reader could not tell a delimiter from a quote. Give a delimiter without a double quote, or a quote.";
  }
  // Every delimiter would read as a quote (and every quote as a delimiter).
  if (delimiter == quote)
    return keys ? "The keys \"DestDelimiter\" and \"DestQuotedBy\" hold the same text (" + quote +
                      "): a delimited text file needs a delimiter other than its quote character."
                : "The delimiter and the quote are the same text (" + LogValueText(quote) +
                      "): a delimited text file needs a delimiter other than its quote character.";
  // A delimiter holding the quote, or a quote holding the delimiter, makes
  // quotes of delimiters or delimiters of quotes: a reader splits the line
  // elsewhere.
  const bool delimiterHolds = delimiter.find(quote) != std::string::npos;
  if (!delimiterHolds && quote.find(delimiter) == std::string::npos) return {};
  const std::string delimiterText = (keys ? "the delimiter of \"DestDelimiter\" (" : "the delimiter (") +
                                    LogValueText(delimiter) + ")";
  const std::string quoteText = (keys ? "the quote of \"DestQuotedBy\" (" : "the quote (") + LogValueText(quote) + ")";
  std::string text = delimiterHolds ? delimiterText + " holds " + quoteText : quoteText + " holds " + delimiterText;
  text[0] = 'T';
  return text +
         ": a reader could not tell a delimiter from a quote. Give a delimiter and a quote that do not "
         "hold each other.";
}

void TTxtWriter::CheckTarget() {
  if (const std::string problem = DelimiterProblem(FDelimiter, FQuote, true); !problem.empty())
    throw Exception(problem);
  TFlatFileWriter::CheckTarget();
}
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
  BuildHeaderLine();
  WriteText(FLine);
}

void TTxtWriter::BuildHeaderLine() {
  FLine.clear();
  const int count = FFieldNames.Count();
  for (int i = 0; i < count; ++i) AppendField(i, FFieldNames[i], false);
  FLine += "\r\n";
}

void TTxtWriter::BeginRecord() { FLine.clear(); }

void TTxtWriter::SetValue(int index, const std::string& value) {
  bool bare = false;
  if (!FQuotedNumber) {
    if (index < 0 || static_cast<size_t>(index) >= FColumnTypes.size() ||
        !FColumnTypes[static_cast<size_t>(index)].Known)
      throw Exception("No field type for source column " + std::to_string(index));
    bare = IsNumericFieldType(FColumnTypes[static_cast<size_t>(index)].Type);
  }
  NoteValueText(index, value);
  AppendField(index, value, bare);
}

void TTxtWriter::AppendField(int index, const std::string& value, bool bare) {
  const size_t mark = FLine.size();
  if (bare) {
    FLine += value;
  } else {
    FLine += FQuote;
    AppendPrepared(value);
    FLine += FQuote;
  }
  // A value standing without quotes must not end its field or its line: when
  // it holds the delimiter or a line break, or begins like a quoted field, it
  // is enclosed in quotes (the file's own quote, else the double quote) with
  // its quotes doubled, as RFC 4180 has it.
  if (bare || FQuote.empty()) {
    const std::string_view quote = FQuote.empty() ? std::string_view("\"") : std::string_view(FQuote);
    std::string_view written(FLine.data() + mark, FLine.size() - mark);
    if (BreaksField(written, quote)) {
      FField.assign(written);
      FLine.resize(mark);
      FLine += quote;
      AppendDoubled(FField, quote);
      FLine += quote;
    }
  }
  if (index != FFieldNames.Count() - 1 || FTrailing) FLine += FDelimiter;
}

bool TTxtWriter::BreaksField(std::string_view text, std::string_view quote) const {
  if (text.starts_with(quote)) return true;
  if (text.find_first_of("\r\n") != std::string_view::npos) return true;
  if (FDelimiter.empty()) return false;
  if (text.find(FDelimiter) != std::string_view::npos) return true;
  // A delimiter that repeats itself after m of its characters ("||", "-+-+")
  // is found m characters early in a value ending with its first m
  // characters ("e|" then "||" reads "e" and "|||"), and m characters late
  // (by a reader from the end) in one beginning with its last m.
  const std::string_view delimiter(FDelimiter);
  const size_t size = delimiter.size();
  for (size_t m = 1; m < size; ++m) {
    if (delimiter.substr(m) != delimiter.substr(0, size - m)) continue;
    if (text.ends_with(delimiter.substr(0, m)) || text.starts_with(delimiter.substr(size - m))) return true;
  }
  return false;
}

void TTxtWriter::AppendDoubled(std::string_view value, std::string_view quote) {
  size_t start = 0;
  for (size_t at = value.find(quote); at != std::string_view::npos; at = value.find(quote, start)) {
    FLine.append(value.substr(start, at + quote.size() - start));  // the quote, then once more
    FLine += quote;
    start = at + quote.size();
  }
  FLine.append(value.substr(start));
}

void TTxtWriter::AppendPrepared(const std::string& value) {
  // The quote inside a value is doubled, whatever its length: a quote of
  // several bytes or characters as a whole.
  const std::string_view quote(FQuote);
  const bool escape = !quote.empty();
  if (!escape && !FReplaceCRLF) {
    FLine += value;
    return;
  }
  if (quote.size() > 1 && !FReplaceCRLF) {
    AppendDoubled(value, quote);
    return;
  }
  // Copied in runs between the characters that change.
  const size_t n = value.size();
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = value[i];
    if (escape && c == quote[0] && std::string_view(value).substr(i, quote.size()) == quote) {
      i += quote.size() - 1;
      FLine.append(value, start, i + 1 - start);  // the quote, then once more
      FLine += quote;
      start = i + 1;
    } else if (FReplaceCRLF && (c == '\r' || c == '\n')) {
      // Each line break becomes one blank: CR LF, a lone LF or a lone CR.
      FLine.append(value, start, i - start);
      FLine += ' ';
      if (c == '\r' && i + 1 < n && value[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  FLine.append(value, start, n - start);
}

void TTxtWriter::Write() {
  FLine += "\r\n";
  WriteText(FLine);
}
