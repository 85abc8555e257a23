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
  void AfterWork() override;
  void BeginRecord() override;
  void SetValue(int index, const std::string& value) override;
  void Write() override;

  std::string FRootName;
  std::string FRecordName;
  // "Child Element", or any other text (the page offers "Attribute") for attributes.
  std::string FFieldNodeType;

  // A valid XML name made from any text: characters a name cannot hold become "_".
  static std::string MakeXmlName(const std::string& text);
  // Appends text as XML character data: markup characters as entities,
  // characters XML cannot carry as "?"; in attribute values tabs and line
  // breaks as character references, so that they read back unchanged.
  static void AppendEscaped(std::string& out, const std::string& text, bool attribute);
  // Appends text for a CDATA section: "]]>" split over two sections.
  static void AppendCData(std::string& out, const std::string& text);

private:
  bool FChildElements = true;
  std::string FRootTag;
  std::string FRecordTag;
  std::vector<std::string> FNames;
  std::vector<char> FLobColumns;
};
