/*
 * Loads and saves the content-type part as a small tree. The reader passes each element to
 * HandleElement on the current node, which returns the node that takes that element's attributes
 * and children. AssignAttributes fills Default and Override items from attribute lists. T__ROOT__
 * keeps the attribute text of top-level elements and hands on Types, or a Default or Override
 * found outside it. On save, CheckAssigned runs over the tree first to set Flags, and Write then
 * relies on Assigned and Flags to choose which tags to emit.
 */
#include "ooxml/oxParseContentType.h"

#include "platform/rtl/Classes.h"

// ---- Default and Override ---------------------------------------------------------------

int TCT_Default::CheckAssigned() {
  // Counts the non-empty attributes, from 0 to 2. Flags bit 2 marks that attributes exist;
  // containers use bit 1 for children. Example: Extension "xml" with an empty ContentType gives n
  // = 1 and Flags = 2.
  const int n = !Extension.empty() + !ContentType.empty();
  Flags = n > 0 ? 2 : 0;
  return n;
}

void TCT_Default::AssignAttributes(TOxXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const uint32_t code = attributes.GetHashA(i);
    // 957 is the character sum of "Extension", the A hash for ASCII names. The cheap integer test
    // runs first, and the string compare then rules out other names with the same sum.
    if (code == 957 && name == "Extension") {
      Extension = attributes.GetValues(i);
    } else if (code == 1149 && name == "ContentType") {
      ContentType = attributes.GetValues(i);
    } else {
      // Any other name, including one that matches only by hash, is reported and its value
      // dropped.
      ReportAttribute(name);
    }
  }
}

void TCT_Default::WriteAttributes(TOxWriteXML& writer) {
  // An empty string means absent, so an attribute read as "" is not written back.
  if (!Extension.empty()) writer.AddAttribute("Extension", Extension);
  if (!ContentType.empty()) writer.AddAttribute("ContentType", ContentType);
}

void TCT_Default::Clear() {
  Flags = 0;
  Extension.clear();
  ContentType.clear();
}

int TCT_Override::CheckAssigned() {
  const int n = !ContentType.empty() + !PartName.empty();
  Flags = n > 0 ? 2 : 0;
  return n;
}

void TCT_Override::AssignAttributes(TOxXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const uint32_t code = attributes.GetHashA(i);
    if (code == 1149 && name == "ContentType") {
      ContentType = attributes.GetValues(i);
    } else if (code == 792 && name == "PartName") {
      PartName = attributes.GetValues(i);
    } else {
      ReportAttribute(name);
    }
  }
}

void TCT_Override::WriteAttributes(TOxWriteXML& writer) {
  if (!ContentType.empty()) writer.AddAttribute("ContentType", ContentType);
  if (!PartName.empty()) writer.AddAttribute("PartName", PartName);
}

void TCT_Override::Clear() {
  Flags = 0;
  ContentType.clear();
  PartName.clear();
}

// ---- Types ------------------------------------------------------------------------------

TCT_Types::TCT_Types(TOXDocBase* doc)
    : TOXBase(doc),
      Default(std::make_unique<TCT_DefaultOxList>(doc)),
      Override(std::make_unique<TCT_OverrideOxList>(doc)) {
  ChildCount = 2;
}

int TCT_Types::CheckAssigned() {
  // Flags bit 1 means there are children to write. Root Write tests it to choose between a full
  // Types tag and an empty one.
  const int n = Default->CheckAssigned() + Override->CheckAssigned();
  Flags = n > 0 ? 1 : 0;
  return n;
}

TOXBase* TCT_Types::HandleElement(TOXReader& reader) {
  // The case values are the character sums of "Default" (709) and "Override" (832). Is confirms
  // the exact name before an item is added.
  switch (reader.Code()) {
    case 709:
      // Each Default element appends a fresh item and makes it the current node, so its attributes
      // land on that item.
      if (reader.Is("Default")) return Default->Add();
      break;
    case 832:
      if (reader.Is("Override")) return Override->Add();
      break;
    default:
      break;
  }
  // An unknown child is reported, and Types stays the node that receives what follows.
  ReportElement(reader);
  return this;
}

// Every Default before every Override, whatever order they were added in.
void TCT_Types::WriteElements(TOxWriteXML& writer) {
  Default->Write(writer, "Default");
  Override->Write(writer, "Override");
}

void TCT_Types::Clear() {
  Flags = 0;
  Default->Clear();
  Override->Clear();
}

// ---- root -------------------------------------------------------------------------------

namespace oxParseContentType {

T__ROOT__::T__ROOT__(TOXDocBase* doc)
    : TOXBase(doc),
      Namespaces(std::make_unique<TStringOxList>()),
      Default(std::make_unique<TCT_Default>(doc)),
      Override(std::make_unique<TCT_Override>(doc)),
      Types(std::make_unique<TCT_Types>(doc)) {
  ChildCount = 3;
}

int T__ROOT__::CheckAssigned() {
  // These Default and Override are the ones met at the top level, outside Types.
  const int n = Default->CheckAssigned() + Override->CheckAssigned() + Types->CheckAssigned();
  Flags = n > 0 ? 1 : 0;
  return n;
}

TOXBase* T__ROOT__::HandleElement(TOXReader& reader) {
  TOxXMLAttributeList& attributes = reader.Attributes();
  // Every attribute of each top-level element, namespace declarations included, is kept as
  // name="value" text to be replayed on save. Only Clear empties this list.
  for (int i = 0; i < attributes.Count(); ++i)
    Namespaces->Add(attributes.GetAttributes(i) + "=\"" + attributes.GetValues(i) + "\"");
  switch (reader.Code()) {
    case 533:
      if (reader.Is("Types")) return Types.get();
      break;
    case 709:
      if (reader.Is("Default")) return Default.get();
      break;
    case 832:
      if (reader.Is("Override")) return Override.get();
      break;
    default:
      break;
  }
  ReportElement(reader);
  return this;
}

void T__ROOT__::Write(TOxWriteXML& writer) {
  if (Default->Assigned()) {
    Default->WriteAttributes(writer);
    writer.EmptyTag("Default");
  }
  if (Override->Assigned()) {
    Override->WriteAttributes(writer);
    writer.EmptyTag("Override");
  }
  // Without an assigned Types, nothing more is written, not even the kept namespace attributes.
  if (!Types->Assigned()) return;
  std::string raw;
  // The kept attributes are joined with CR LF and staged before the Types tag. This follows the
  // same order as AddAttribute before EmptyTag.
  for (int i = 0; i < Namespaces->Count(); ++i) raw += Namespaces->GetItems(i) + "\r\n";
  if (!raw.empty()) writer.AddRawAttributes(raw);
  // Reads the Flags set by CheckAssigned, so CheckAssigned must run before Write.
  if ((Types->Flags & 1) != 0) {
    writer.BeginTag("Types");
    Types->WriteElements(writer);
    writer.EndTag();
  } else {
    writer.EmptyTag("Types");
  }
}

void T__ROOT__::Clear() {
  Flags = 0;
  Namespaces->Clear();
  Default->Clear();
  Override->Clear();
  Types->Clear();
}

}  // namespace oxParseContentType

// ---- document ---------------------------------------------------------------------------

TOXDocContentType::TOXDocContentType()
    : Root(std::make_unique<oxParseContentType::T__ROOT__>(this)),
      Reader(std::make_unique<TOXReader>(Errors.get(), Root.get())),
      Writer(std::make_unique<TOxWriteXML>()) {}

TOXDocContentType::~TOXDocContentType() {
  Root.reset();
  Reader.reset();
  Writer.reset();
}

void TOXDocContentType::LoadFromStream(TStream& stream) {
  // Points the reader back at the root with an empty stack so a new load starts at the top. Values
  // already held are not cleared here.
  Reader->Current = Root.get();
  Reader->Stack.clear();
  Reader->LoadFromStream(stream);
}

void TOXDocContentType::SaveToStream(TStream& stream) {
  Writer->BeginDocument(stream);
  // Refreshes Flags across the tree; Write depends on them.
  Root->CheckAssigned();
  Root->Write(*Writer);
  Writer->Flush();
}
