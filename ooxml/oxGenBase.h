#pragma once
// Framework of the generated element classes: the element base, the typed lists,
// the reader that drives them and the helpers that the generated code calls.
// The element classes themselves are generated from tools/sml_elements.txt.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/oxPWriteXML.h"
#include "ooxml/oxPXML.h"
#include "ooxml/oxPXMLUtils.h"
#include "platform/rtl/SysUtils.h"

class TOXBase;
class TOXReader;

// Base of every document object: the error collector that receives the reports
// of unknown element and attribute names.
class TOXDocBase : public TObject {
public:
  TOXDocBase();
  ~TOXDocBase() override;
  std::unique_ptr<TOxPErrors> Errors;
};

// Base of every element class.
class TOXBase : public TObject {
public:
  explicit TOXBase(TOXDocBase* doc) : Document(doc) {}
  TOXBase(const TOXBase&) = delete;
  TOXBase& operator=(const TOXBase&) = delete;

  TOXDocBase* Document;    // not owned
  int32_t ChildCount = 0;  // kinds of child elements of the schema type
  int32_t AttributeCount = 0;
  // 1: child content to write; 2: attributes to write; 4: text content;
  // 8: met while reading.
  uint8_t Flags = 0;

  // Recomputes Flags from the element's values; 0 means nothing to write.
  virtual int CheckAssigned() { return 1; }
  // The object that receives the child whose start tag the reader is at.
  virtual TOXBase* HandleElement(TOXReader& reader);
  virtual void AssignAttributes(TOxXMLAttributeList& attributes);
  // Called after one of the element's children has ended.
  virtual void AfterTag() {}
  virtual void WriteAttributes(TOxWriteXML& writer);
  virtual void WriteElements(TOxWriteXML& writer);
  // Back to the state of construction.
  virtual void Clear() { Flags = 0; }
  // The text content of an element that has one, else nullptr.
  virtual const std::string* OwnText() const { return nullptr; }
  virtual std::string* MutableOwnText() { return nullptr; }

  bool Assigned() const { return Flags != 0; }
  bool Available() const { return (Flags & 8) != 0; }

protected:
  void ReportElement(TOXReader& reader);
  void ReportAttribute(std::string_view name);
};

// Base of the typed lists: owns its items.
class TOXBaseObjectList {
public:
  TOXBaseObjectList(TOXDocBase* doc, bool writeAllAttributes)
      : Document(doc), FWriteAllAttributes(writeAllAttributes) {}
  virtual ~TOXBaseObjectList();
  TOXBaseObjectList(const TOXBaseObjectList&) = delete;
  TOXBaseObjectList& operator=(const TOXBaseObjectList&) = delete;

  TOXDocBase* Document;  // handed to every new item
  bool IsAssigned = false;

  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }
  void Delete(int index);
  // Sum of the items' counts.
  int CheckAssigned();
  // Every item in list order, also those that count nothing (as empty tags), so
  // that an index into the list always finds its element.
  void Write(TOxWriteXML& writer, std::string_view name);

protected:
  std::vector<std::unique_ptr<TOXBase>> FItems;
  bool FWriteAllAttributes;
};

template <class T>
class TOXTypedList : public TOXBaseObjectList {
public:
  using TOXBaseObjectList::TOXBaseObjectList;
  T* GetItems(int index) const { return static_cast<T*>(FItems.at(static_cast<size_t>(index)).get()); }
  T* operator[](int index) const { return GetItems(index); }
  T* Add() {
    auto item = std::make_unique<T>(Document);
    T* result = item.get();
    FItems.push_back(std::move(item));
    return result;
  }
};

// Drives the element objects from the tokenizer: each start tag goes to the
// current element's HandleElement, each end tag returns to the parent.
//
// Elements are recognised by their local names when they are in the namespace of
// the document's top element, whether that namespace is the default one or has a
// prefix ("x:worksheet", "x:sheetData"); other prefixes keep their own codes and
// are not recognised.
class TOXReader : public TOxReadXML {
public:
  TOXReader(TOxPErrors* errors, TOXBase* root);

  TOXBase* Current;
  std::vector<TOXBase*> Stack;
  TOxPErrors* Errors;  // not owned

  // Dispatch code of the current tag: byte sum of the local name for a name in
  // the top element's namespace, else of the qualified name.
  uint32_t Code() const;
  // True when the current tag is in the top element's namespace and its local
  // name is the given one.
  bool Is(std::string_view localName) const;
  // The first letter of the local name (0 when empty), for the same namespace test.
  char FirstLetter() const;
  // The element text at the current start tag; empty for an empty-element tag.
  bool HasText() const { return HasElementText() && !IsEmptyTag(); }
  std::string Text();
  std::string QualifiedName() const { return GetQName(); }
  std::string_view Prefix() const { return TOxReadXML::Prefix(); }
  std::string_view LocalName() const { return TOxReadXML::LocalName(); }
  using TOxReadXML::Attributes;

protected:
  void BeginTag() override;
  void EndTag() override;

private:
  bool InMainNamespace() const;
  TOXBase* FRoot;
  std::string FMainPrefix;
};

// ---- helpers of the generated code ----------------------------------------------------

inline int OxAttrCount(const TOxXMLAttributeList& a) { return a.Count(); }
inline const std::string& OxAttrName(const TOxXMLAttributeList& a, int i) { return a.GetAttributes(i); }
inline const std::string& OxAttrValue(const TOxXMLAttributeList& a, int i) { return a.GetValues(i); }
inline uint32_t OxAttrHashA(const TOxXMLAttributeList& a, int i) { return a.GetHashA(i); }
inline uint32_t OxAttrHashB(const TOxXMLAttributeList& a, int i) { return a.GetHashB(i); }

// A relationship reference ("r:id"): the local name "id" under any prefix.
bool OxIsRelId(std::string_view name);

// Attribute text -> value. Integers: decimal with sign, or hexadecimal after "$"
// or "0x"; anything else gives 0. Floats with "." (0 when no number). Booleans:
// "true", "1" or "t" in any case are true, anything else false. Hexadecimal
// digits: 0 when not hexadecimal.
int32_t OxAttrInt(std::string_view text);
double OxAttrFloat(std::string_view text);
uint8_t OxAttrBool(std::string_view text);
int32_t OxAttrHex(std::string_view text);

// The shared enumeration-key table (generated): key compared without regard to case.
struct OxEnumKey {
  const char* Key;
  int Ordinal;
};
extern const OxEnumKey OxEnumKeys[];
extern const int OxEnumKeyCount;
// The ordinal stored with the key; a key that is not in the table gives 0.
uint8_t OxStrToEnum(std::string_view key);
// The value text of an ordinal (the top bit masked off); empty when out of range.
inline const char* OxEnumText(const char* const* names, int count, uint8_t ordinal) {
  const int i = ordinal & 0x7F;
  return i < count ? names[i] : "";
}

// The index of a fixed attribute value among its choices, compared without
// regard to case; a value that is not among them gives 0, the first choice.
uint8_t OxChoiceIndex(const char* const* names, int count, std::string_view text);

inline const char* OxBoolStr(bool value) { return value ? "1" : "0"; }
// Upper-case hexadecimal of the 32-bit pattern with at least that many digits.
std::string OxHexStr(int32_t value, int digits);

// Writing a child element by the rules of its kind.
// Attributes only: its attributes and an empty tag.
void OxWriteEmptyChild(TOxWriteXML& writer, TOXBase& child, std::string_view name);
// With children: its attributes, then begin tag, children and end tag when it has
// child content, else an empty tag.
void OxWriteChild(TOxWriteXML& writer, TOXBase& child, std::string_view name);
// With text content: its attributes and its text as the element's content.
void OxWriteTextChild(TOxWriteXML& writer, TOXBase& child, std::string_view name);
inline void OxTextElement(TOxWriteXML& writer, std::string_view name, std::string_view text) {
  writer.TextElement(name, text);
}
