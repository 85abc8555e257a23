#pragma once
// Delimited text (TXT, CSV, TSV): one line per record, an optional header
// line, values separated by a delimiter and optionally quoted.
#include <string>
#include <string_view>

#include "engine/UFlatFileWriter.h"

class TTxtWriter : public TFlatFileWriter {
public:
  TTxtWriter();

  // An empty delimiter would run the values together, and one equal to the
  // quote, holding it or held in it would read as quotes: they are refused
  // with a message naming the keys ("DestDelimiter", and "DestQuotedBy"),
  // before the target is touched (DelimiterProblem); then the checks of
  // TFlatFileWriter.
  void CheckTarget() override;
  // Why a file can not be written with the delimiter and quote as the writer
  // takes them (a tab, not "TAB"; no quote for none): the delimiter is empty,
  // is the quote, holds it or is held in it, so that no reader could split
  // the lines back. The message names the session's keys, or with keys false
  // the settings as a page shows them. Empty when they can be used.
  static std::string DelimiterProblem(const std::string& delimiter, const std::string& quote, bool keys);
  // The delimiter that a delimiter setting names: "TAB" a tab, "WHITESPACE"
  // one blank; any other text is taken as it stands.
  static std::string DelimiterOf(const std::string& name);
  void BeforeWork() override;
  void BeginRecord() override;
  void SetValue(int index, const std::string& value) override;
  void Write() override;

  // "TAB" gives a tab, "WHITESPACE" one blank; any other text is taken as it stands.
  void SetDelimiter(const std::string& name);
  void SetDelimiterText(const std::string& text);
  void SetQuote(const std::string& quote);
  void SetQuoteChar(char quote);
  void SetHeader(bool value);
  void SetTrailing(bool value);
  void SetQuotedNumber(bool value);
  void SetReplaceCRLF(bool value);
  void SetSourceFieldNames(const TStringList& names);

  const std::string& GetDelimiter() const { return FDelimiter; }
  const std::string& GetQuote() const { return FQuote; }
  bool GetHeader() const { return FHeader; }
  bool GetTrailing() const { return FTrailing; }
  bool GetQuotedNumber() const { return FQuotedNumber; }
  bool GetReplaceCRLF() const { return FReplaceCRLF; }

protected:
  // The header line (the column names, written as text values are, so a name
  // holding the quote, the delimiter or a line break reads back as the name,
  // and the line break) in FLine.
  void BuildHeaderLine();
  // Appends one field of the line being built: the value quoted and prepared
  // (or bare), then the delimiter unless it is the line's last field.
  void AppendField(int index, const std::string& value, bool bare);
  // The value with its quote (of any length) doubled and each line break (CR LF,
  // LF or CR) replaced by one blank, as the settings say.
  void AppendPrepared(const std::string& value);
  // The text of an unquoted field would end the field or the line early (or,
  // beside the delimiter, make it read elsewhere).
  bool BreaksField(std::string_view text, std::string_view quote) const;
  // Appends the text with each occurrence of the quote doubled.
  void AppendDoubled(std::string_view value, std::string_view quote);

  std::string FDelimiter;
  std::string FQuote;
  bool FHeader = false;
  bool FTrailing = false;
  bool FQuotedNumber = true;
  bool FReplaceCRLF = true;
  std::string FField;  // a field being quoted again
};
