/*
 * Reads and writes a package relationships part. TOXDocOPC owns a root node, a reader bound to
 * that root and a writer. Loading points the reader at the root and hands each element to the
 * current node's HandleElement, which returns the node that receives the element's attributes and
 * children. Saving first runs CheckAssigned over the tree, which fills each node's Flags. Write
 * then relies on those Flags to choose between a full tag, an empty tag or text. Namespace
 * attributes collected at the root are emitted raw on the first tag written.
 */
#include "ooxml/oxParseOPC.h"

#include "platform/rtl/Classes.h"

namespace {

// "sttmExternal" 0, "sttmInternal" 1, compared without regard to case; anything else 0.
uint8_t TargetModeOf(std::string_view text) {
  // Lowercases ASCII only, by adding 32 to A through Z. "Internal" and "INTERNAL" both give
  // tmInternal, while "External", an empty string or any other text gives tmExternal. As a result,
  // a parsed attribute never leaves TargetMode unset.
  std::string lower;
  for (char ch : text) lower += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  return lower == "internal" ? tmInternal : tmExternal;
}

}  // namespace

// ---- TCT_Relationship -------------------------------------------------------------------

TCT_Relationship::TCT_Relationship(TOXDocBase* doc) : TOXBase(doc) {
  // Four attributes: Id, Type, Target and TargetMode.
  AttributeCount = 4;
}

// Bit 2 means at least one attribute is set, and bit 4 means there is element text. For example,
// with Id and Type set and no text, n is 2 and Flags is 2.
int TCT_Relationship::CheckAssigned() {
  Flags = 0;
  int n = (TargetMode != tmUnset) + !Target.empty() + !Type.empty() + !Id.empty();
  if (n > 0) Flags |= 2;
  if (!Text.empty()) {
    Flags |= 4;
    ++n;
  }
  return n;
}

void TCT_Relationship::AssignAttributes(TOxXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    // The switch picks a candidate by precomputed hash, and the name test rejects collisions. On a
    // match, continue skips the report. An unknown hash or a mismatched name falls through to
    // ReportAttribute.
    switch (attributes.GetHashA(i)) {
      case 173:
        if (name != "Id") break;
        Id = value;
        continue;
      case 418:
        if (name != "Type") break;
        Type = value;
        continue;
      case 615:
        if (name != "Target") break;
        Target = value;
        continue;
      case 1004:
        if (name != "TargetMode") break;
        TargetMode = TargetModeOf(value);
        continue;
      default:
        break;
    }
    ReportAttribute(name);
  }
}

void TCT_Relationship::WriteAttributes(TOxWriteXML& writer) {
  // Writes only the fields that are set. TargetMode is written back with capitalised text.
  if (TargetMode != tmUnset) writer.AddAttribute("TargetMode", TargetMode == tmInternal ? "Internal" : "External");
  if (!Target.empty()) writer.AddAttribute("Target", Target);
  if (!Type.empty()) writer.AddAttribute("Type", Type);
  if (!Id.empty()) writer.AddAttribute("Id", Id);
}

void TCT_Relationship::Clear() {
  Flags = 0;
  TargetMode = tmUnset;
  Target.clear();
  Type.clear();
  Id.clear();
  Text.clear();
}

// ---- TCT_Relationships ------------------------------------------------------------------

TCT_Relationships::TCT_Relationships(TOXDocBase* doc)
    : TOXBase(doc), Relationship(std::make_unique<TCT_RelationshipOxList>(doc)) {
  ChildCount = 1;
}

int TCT_Relationships::CheckAssigned() {
  Flags = 0;
  // The count comes from the list. Flags bit 1 tells the writer there are child elements.
  const int n = Relationship->CheckAssigned();
  if (n > 0) Flags = 1;
  return n;
}

TOXBase* TCT_Relationships::HandleElement(TOXReader& reader) {
  // Each Relationship element appends a new item, so repeated elements are all kept. The item is
  // returned so the reader routes that element's attributes to it.
  if (reader.Is("Relationship")) {
    TCT_Relationship* item = Relationship->Add();
    item->Text = reader.Text();
    return item;
  }
  ReportElement(reader);
  return this;
}

void TCT_Relationships::WriteElements(TOxWriteXML& writer) { Relationship->Write(writer, "Relationship"); }

void TCT_Relationships::Clear() {
  Flags = 0;
  Relationship->Clear();
}

// ---- root -------------------------------------------------------------------------------

namespace oxParseOPC {

T__ROOT__::T__ROOT__(TOXDocBase* doc)
    : TOXBase(doc),
      Namespaces(std::make_unique<TStringOxList>()),
      Relationships(std::make_unique<TCT_Relationships>(doc)),
      Relationship(std::make_unique<TCT_Relationship>(doc)) {
  ChildCount = 2;
}

int T__ROOT__::CheckAssigned() {
  Flags = 0;
  const int n = Relationships->CheckAssigned() + Relationship->CheckAssigned();
  if (n > 0) Flags = 1;
  return n;
}

TOXBase* T__ROOT__::HandleElement(TOXReader& reader) {
  // Every element reaching the root adds all of its attributes as name="value" strings. Repeated
  // elements add their attributes again.
  TOxXMLAttributeList& attributes = reader.Attributes();
  for (int i = 0; i < attributes.Count(); ++i)
    Namespaces->Add(attributes.GetAttributes(i) + "=\"" + attributes.GetValues(i) + "\"");
  // The switch dispatches on the reader's code, and Is confirms the actual name.
  switch (reader.Code()) {
    case 1381:
      if (reader.Is("Relationships")) return Relationships.get();
      break;
    case 1266:
      if (reader.Is("Relationship")) {
        Relationship->Text = reader.Text();
        return Relationship.get();
      }
      break;
    default:
      break;
  }
  ReportElement(reader);
  return this;
}

void T__ROOT__::Write(TOxWriteXML& writer) {
  std::string raw;
  // Each entry ends in CRLF.
  for (int i = 0; i < Namespaces->Count(); ++i) raw += Namespaces->GetItems(i) + "\r\n";
  if (Relationships->Assigned()) {
    if (!raw.empty()) writer.AddRawAttributes(raw);
    // Clearing raw here means a following Relationship tag does not repeat the namespace
    // attributes.
    raw.clear();
    // Uses bit 1 from CheckAssigned: with children present, a full tag is written; otherwise an
    // empty one.
    if ((Relationships->Flags & 1) != 0) {
      writer.BeginTag("Relationships");
      Relationships->WriteElements(writer);
      writer.EndTag();
    } else {
      writer.EmptyTag("Relationships");
    }
  }
  if (Relationship->Assigned()) {
    if (!raw.empty()) writer.AddRawAttributes(raw);
    Relationship->WriteAttributes(writer);
    if ((Relationship->Flags & 4) != 0) writer.ElementText = Relationship->Text;
    writer.EmptyTag("Relationship");
  }
}

void T__ROOT__::Clear() {
  Flags = 0;
  Namespaces->Clear();
  Relationships->Clear();
  Relationship->Clear();
}

}  // namespace oxParseOPC

// ---- document ---------------------------------------------------------------------------

TOXDocOPC::TOXDocOPC()
    : Root(std::make_unique<oxParseOPC::T__ROOT__>(this)),
      Reader(std::make_unique<TOXReader>(Errors.get(), Root.get())),
      Writer(std::make_unique<TOxWriteXML>()) {}

TOXDocOPC::~TOXDocOPC() {
  // Releases the members in an explicit order rather than relying on declaration order.
  Root.reset();
  Reader.reset();
  Writer.reset();
}

void TOXDocOPC::LoadFromStream(TStream& stream) {
  // Resetting the current node and the stack makes each load start at the root, even after an
  // earlier load.
  Reader->Current = Root.get();
  Reader->Stack.clear();
  Reader->LoadFromStream(stream);
}

void TOXDocOPC::SaveToStream(TStream& stream) {
  Writer->BeginDocument(stream);
  // This must run before Write, because Write reads the Flags that CheckAssigned sets throughout
  // the tree.
  Root->CheckAssigned();
  Root->Write(*Writer);
  Writer->Flush();
}
