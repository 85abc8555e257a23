#pragma once
// JSON in one of five layouts: "Array With Name", "Array Without Name",
// "MongoDB Export Format", "JSON Lines" and "One By One". Numbers and
// Booleans stand bare, dates in ISO form, texts quoted and escaped.
#include <string>
#include <vector>

#include "engine/UFlatFileWriter.h"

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
  };
  // Adds the bytes of the value it wrote as "?" to FInvalidChars.
  void AppendValue(std::string& out, const TColumn& column, const std::string& value);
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
};
