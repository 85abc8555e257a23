/*
 * Drives the generated element objects from the XML tokenizer and writes them back out. TOXReader
 * keeps a stack of elements: at each start tag it asks the current element's HandleElement which
 * object takes the child, hands that object the tag's attributes, and at the end tag pops back and
 * calls the parent's AfterTag. TOXBaseObjectList and the OxWrite* helpers use Flags bits 1, 2 and
 * 4 to choose between attributes, begin/end tags, empty tags and text content. The remaining
 * helpers turn attribute text into integers, booleans, hexadecimal values, enumeration ordinals
 * and choice indices.
 */
#include "ooxml/oxGenBase.h"

#include <cctype>
#include <string>
#include <unordered_map>

TOXDocBase::TOXDocBase() : Errors(std::make_unique<TOxPErrors>()) {}
TOXDocBase::~TOXDocBase() = default;

// ---- TOXBase ------------------------------------------------------------------------

TOXBase* TOXBase::HandleElement(TOXReader&) { return this; }
void TOXBase::AssignAttributes(TOxXMLAttributeList&) {}
void TOXBase::WriteAttributes(TOxWriteXML&) {}
void TOXBase::WriteElements(TOxWriteXML&) {}

void TOXBase::ReportElement(TOXReader& reader) {
  // Reported with kind 1 and the tag's qualified name; nothing happens without a document or a
  // collector.
  if (Document && Document->Errors) Document->Errors->Report(1, reader.QualifiedName(), 0);
}

void TOXBase::ReportAttribute(std::string_view name) {
  if (Document && Document->Errors) Document->Errors->Report(0, name, 0);
}

// ---- lists ----------------------------------------------------------------------------

TOXBaseObjectList::~TOXBaseObjectList() = default;

// The list owns its items through unique_ptr, so erasing also destroys the item.
void TOXBaseObjectList::Delete(int index) { FItems.erase(FItems.begin() + index); }

int TOXBaseObjectList::CheckAssigned() {
  int sum = 0;
  for (auto& item : FItems) sum += item->CheckAssigned();
  // Every item recomputes its Flags; the list counts as assigned when the sum is positive.
  IsAssigned = sum > 0;
  return sum;
}

void TOXBaseObjectList::Write(TOxWriteXML& writer, std::string_view name) {
  for (auto& item : FItems) {
    // Item attributes are written when the list writes all attributes or the item has bit 2 set.
    if (FWriteAllAttributes || (item->Flags & 2) != 0) item->WriteAttributes(writer);
    const std::string* text = item->OwnText();
    if (text != nullptr) {
      // The text becomes the tag's content only with bit 4; otherwise the tag is written empty.
      if ((item->Flags & 4) != 0) writer.ElementText = *text;
      writer.EmptyTag(name);
    } else if ((item->Flags & 1) != 0) {
      writer.BeginTag(name);
      item->WriteElements(writer);
      writer.EndTag();
    } else {
      writer.EmptyTag(name);
    }
  }
}

// ---- reader ---------------------------------------------------------------------------

TOXReader::TOXReader(TOxPErrors* errors, TOXBase* root) : Current(root), Errors(errors), FRoot(root) {}

bool TOXReader::InMainNamespace() const {
  // With a top tag of "x:worksheet", the main prefix is "x": "x:row" is inside and an unprefixed
  // "row" is not. With an unprefixed top tag, only unprefixed tags are inside.
  if (!HasPrefix()) return FMainPrefix.empty();
  return !FMainPrefix.empty() && TOxReadXML::Prefix() == FMainPrefix;
}

uint32_t TOXReader::Code() const {
  if (HasPrefix() && InMainNamespace()) {
    const std::string_view local = TOxReadXML::LocalName();
    // Hashing the local name gives "x:row" the same code as an unprefixed "row". Unprefixed tags
    // already use their local name, so GetTagHash serves them.
    return OxHashABytes(local.data(), local.size());
  }
  return GetTagHash();
}

bool TOXReader::Is(std::string_view localName) const {
  // Outside the main namespace, the whole qualified name must match, so "v:shape" is found only as
  // "v:shape".
  if (!InMainNamespace()) return QName() == localName;
  return TOxReadXML::LocalName() == localName;
}

char TOXReader::FirstLetter() const {
  if (!InMainNamespace()) return 0;
  const std::string_view local = TOxReadXML::LocalName();
  return local.empty() ? 0 : local[0];
}

std::string TOXReader::Text() {
  if (!HasText()) return std::string();
  return GetElementText();
}

void TOXReader::BeginTag() {
  // Only the first start tag, met while the root is current and the stack is empty, sets the main
  // prefix.
  if (Current == FRoot && Stack.empty()) FMainPrefix = std::string(TOxReadXML::Prefix());
  Stack.push_back(Current);
  TOXBase* parent = Current;
  TOXBase* next = parent->HandleElement(*this);
  // A new current element gets only the met-while-reading bit; any earlier Flags bits are
  // replaced.
  if (next != parent) next->Flags = 8;
  Current = next;
  if (Attributes().Count() > 0) Current->AssignAttributes(Attributes());
}

void TOXReader::EndTag() {
  if (Stack.empty()) return;  // an end tag without its start: nothing to return to
  Current = Stack.back();
  Stack.pop_back();
  // The parent learns that one of its children has ended.
  Current->AfterTag();
}

// ---- helpers --------------------------------------------------------------------------

bool OxIsRelId(std::string_view name) {
  const auto colon = name.find(':');
  // "r:id" gives true; ":id" and "id" give false because the colon must be present and not first.
  return colon != std::string_view::npos && colon > 0 && name.substr(colon + 1) == "id";
}

int32_t OxAttrInt(std::string_view text) { return XmlStrToIntDef(text, 0); }

double OxAttrFloat(std::string_view text) { return XmlStrToFloat(text); }

uint8_t OxAttrBool(std::string_view text) {
  // "true" is the longest accepted text, so anything over four characters is false.
  if (text.size() > 4) return 0;
  std::string lower;
  for (char ch : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return (lower == "true" || lower == "1" || lower == "t") ? 1 : 0;
}

int32_t OxAttrHex(std::string_view text) {
  // At most eight digits fit 32 bits. "FF0000FF" gives the bit pattern 0xFF0000FF, a negative
  // int32.
  if (text.empty() || text.size() > 8) return 0;
  uint32_t value = 0;
  for (char ch : text) {
    int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    else
      return 0;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(value);
}

namespace {

std::string LowerAscii(std::string_view text) {
  std::string s(text);
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

const std::unordered_map<std::string, int>& EnumNames() {
  // Built once on first use. Keys are lowercased, and for keys that differ only in case the first
  // one kept wins.
  static const std::unordered_map<std::string, int> names = [] {
    std::unordered_map<std::string, int> m;
    m.reserve(static_cast<size_t>(OxEnumKeyCount) * 2);
    for (int i = 0; i < OxEnumKeyCount; ++i) m.emplace(LowerAscii(OxEnumKeys[i].Key), OxEnumKeys[i].Ordinal);
    return m;
  }();
  return names;
}

}  // namespace

uint8_t OxStrToEnum(std::string_view key) {
  const auto& names = EnumNames();
  const auto it = names.find(LowerAscii(key));
  // The key is lowercased like the table keys, so matching ignores ASCII case.
  return it == names.end() ? 0 : static_cast<uint8_t>(it->second);
}

uint8_t OxChoiceIndex(const char* const* names, int count, std::string_view text) {
  const std::string lower = LowerAscii(text);
  for (int i = 0; i < count; ++i)
    if (LowerAscii(names[i]) == lower) return static_cast<uint8_t>(i);
  return 0;
}

std::string OxHexStr(int32_t value, int digits) { return XmlIntToHexDigits(static_cast<uint32_t>(value), digits); }

void OxWriteEmptyChild(TOxWriteXML& writer, TOXBase& child, std::string_view name) {
  child.WriteAttributes(writer);
  writer.EmptyTag(name);
}

void OxWriteChild(TOxWriteXML& writer, TOXBase& child, std::string_view name) {
  child.WriteAttributes(writer);
  // Bit 1 decides between a tag with children and an empty tag; the attributes are handed over
  // first in both cases.
  if ((child.Flags & 1) != 0) {
    writer.BeginTag(name);
    child.WriteElements(writer);
    writer.EndTag();
  } else {
    writer.EmptyTag(name);
  }
}

void OxWriteTextChild(TOxWriteXML& writer, TOXBase& child, std::string_view name) {
  child.WriteAttributes(writer);
  const std::string* text = child.OwnText();
  // Only non-empty text becomes content, so empty text still gives an empty tag.
  if (text != nullptr && !text->empty()) writer.ElementText = *text;
  writer.EmptyTag(name);
}
