#pragma once
// XML: a root element with one element per record; the values as child
// elements or as attributes of the record element.
#include <string>
#include <vector>

#include "engine/UFlatFileWriter.h"

class TXmlWriter : public TFlatFileWriter {
public:
  TXmlWriter();

  void BeforeWork() override;
  // The long-text columns again, from the item's types.
  void TakeItemColumns() override;
  void AfterWork() override;
  void BeginRecord() override;
  void SetValue(int index, const std::string& value) override;
  void Write() override;

  std::string FRootName;
  std::string FRecordName;
  // "Child Element", or any other text (the page offers "Attribute") for attributes.
  std::string FFieldNodeType;

  // A valid XML name made from any text: characters a name cannot hold, and
  // those the file's encoding cannot hold, become "_". The second are added
  // to `lost` when it is given.
  static std::string MakeXmlName(const std::string& text, TTextEncoding encoding = teUtf8, size_t* lost = nullptr);
  // Appends text as XML character data: markup characters as entities, CR
  // as a character reference (a parser would read CR LF as LF), characters
  // XML cannot carry as "?"; in attribute values tabs and line feeds as
  // character references too, so that they read back unchanged. Answers the
  // number of characters written as "?".
  static size_t AppendEscaped(std::string& out, const std::string& text, bool attribute);
  // Appends text for a CDATA section: "]]>" split over two sections, CR as a
  // character reference between two sections, characters XML cannot carry as
  // "?". Answers the number of characters written as "?".
  static size_t AppendCData(std::string& out, const std::string& text);

private:
  bool FChildElements = true;
  std::string FRootTag;
  std::string FRecordTag;
  std::vector<std::string> FNames;
  std::vector<char> FLobColumns;
};
