#pragma once
// JSON in one of five layouts: "Array With Name", "Array Without Name",
// "MongoDB Export Format", "JSON Lines" and "One By One". Numbers and
// Booleans stand bare, dates with a format in ISO form, texts quoted and
// escaped; a JSON column's document, and a text that is an object or an
// array, stand bare when every reader takes them back as they are.
#include <memory>
#include <string>
#include <vector>

#include "engine/UFlatFileWriter.h"
#include "foundation/UDataReader.h"

class TTimeZoneRules;

class TJsonWriter : public TFlatFileWriter {
public:
  TJsonWriter();

  void SetJsonFormat(const std::string& format);
  void SetArrayName(const std::string& name);
  const std::string& GetJsonFormat() const { return FJsonFormat; }
  const std::string& GetArrayName() const { return FArrayName; }

  void BeforeWork() override;
  void AfterWork() override;
  void BeginRecord() override;
  void SetValue(int index, const std::string& value) override;
  // A null is null in every column, an empty text "".
  void SetNullValue(int index) override;
  void Write() override;
  bool NeedReadSourceSample() override;
  void ReadSourceSample(const TSampleRows& rows) override;
  void TakeItemColumns() override;
  // The kinds of the reader's columns: a TIMESTAMP with a date format is
  // written as its instant in UTC ("...Z"), a JSON column's document bare;
  // the rules of the zones its instants come in are read here when needed.
  void TakeSourceColumns(TDataReader& reader) override;
  // True when a column has a date format: TIMESTAMP values may be stated.
  bool StatesInstants() override;
  // Beside the characters lost: per column, the TIMESTAMP values whose
  // instant the session's clock time does not name (a time its zone shows
  // twice), written as the server's text.
  std::vector<std::string> TakeTextLosses() override;

  // Appends text as the inside of a JSON string (RFC 8259 escapes); a byte
  // that starts no UTF-8 character is written as "?". Answers how many were.
  static size_t AppendEscaped(std::string& out, const std::string& text);

private:
  enum TLayout { jlArrayWithName, jlArrayWithoutName, jlOneByOne, jlLines };
  enum TValueKind { vkText, vkBare, vkDate, vkUnknownType };
  struct TColumn {
    std::string Prefix;  // indent, quoted name and colon
    std::string Suffix;  // separator and line end
    TValueKind Kind = vkText;
    std::string DateFormat;
    bool Instant = false;  // a TIMESTAMP
    bool Json = false;     // a JSON column
  };
  // Adds the bytes of the value it wrote as "?" to FInvalidChars.
  void AppendValue(std::string& out, int index, const TColumn& column, const std::string& value);
  // A date with a format in ISO form; an instant in UTC with "Z".
  void AppendDate(std::string& out, int index, const TColumn& column, const std::string& value);
  // True when the text stands bare as the JSON it is.
  bool Embeds(const TColumn& column, const std::string& value) const;
  // Each column's kind (and date format), from its type or the sample.
  void SetColumnKinds();

  std::string FJsonFormat = "Array With Name";
  std::string FArrayName;
  int FFieldCount = 0;
  char FDecimalSeparator = '.';
  bool FRawValues = false;
  TLayout FLayout = jlArrayWithName;
  std::string FRecordStart;
  std::string FRecordEnd;
  std::vector<TColumn> FColumns;
  long long FRecordCount = 0;
  // Bytes of the value being written that were no characters.
  size_t FInvalidChars = 0;
  // The kinds of the source's columns, by place.
  std::vector<TDataReader::TColumnKind> FSourceKinds;
  // The zone the source's instants come in (for TIMESTAMPs with a format),
  // and the zone its sessions show them in, where that is another one (the
  // text of a TIMESTAMP without a format is the session's).
  std::shared_ptr<const TTimeZoneRules> FInstantZone;
  std::shared_ptr<const TTimeZoneRules> FSessionZone;
  // Per column, the TIMESTAMP values written without their instant.
  std::vector<int64_t> FUnstatedInstants;
};
