/*
 * Declares the in-memory tree for the extended (application) properties part, with one class for
 * each element kind. Each node derives from TOXBase and overrides a common set of hooks.
 * CheckAssigned and Clear are on every node. HandleElement is on nodes with child elements,
 * AssignAttributes on those with attributes, and WriteAttributes or WriteElements on those that
 * emit them. TOXDocDocPropsApp owns the root node, a reader and a writer, and exposes
 * LoadFromStream and SaveToStream. Nested nodes are held through unique_ptr, so ownership runs
 * strictly from the root downward.
 */
#pragma once
// The extended (application) properties part "docProps/app.xml" and the variant
// types it uses ("vt:" elements).
#include <memory>
#include <string>
#include <vector>

#include "ooxml/oxGenBase.h"

// The forward declarations let TCT_Variant hold unique_ptr members to TCT_Vector and TCT_Array
// before those classes are complete, which is why each owner declares its destructor out of line.
class TStream;
class TCT_Vector;
class TCT_Array;

// vt:vstream and vt:cf: one text attribute and an integer content.
class TCT_Vstream : public TOXBase {
public:
  // The count of 1 matches the single text attribute, version.
  explicit TCT_Vstream(TOXDocBase* doc) : TOXBase(doc) { AttributeCount = 1; }
  std::string version;
  int32_t Value = 0;
  int CheckAssigned() override;
  void AssignAttributes(TOxXMLAttributeList& attributes) override;
  void WriteAttributes(TOxWriteXML& writer) override;
  void Clear() override;
};

// Has the same shape as TCT_Vstream, but the attribute is format.
class TCT_Cf : public TOXBase {
public:
  explicit TCT_Cf(TOXDocBase* doc) : TOXBase(doc) { AttributeCount = 1; }
  std::string format;
  int32_t Value = 0;
  int CheckAssigned() override;
  void AssignAttributes(TOxXMLAttributeList& attributes) override;
  void WriteAttributes(TOxWriteXML& writer) override;
  void Clear() override;
};

class TCT_CfOxList : public TOXTypedList<TCT_Cf> {
public:
  explicit TCT_CfOxList(TOXDocBase* doc) : TOXTypedList<TCT_Cf>(doc, false) {}
};

// One value of any variant type; each field that holds something is written.
class TCT_Variant : public TOXBase {
public:
  explicit TCT_Variant(TOXDocBase* doc);
  ~TCT_Variant() override;
  // A variant can nest another variant, so this must be a pointer; a class cannot contain itself
  // by value.
  std::unique_ptr<TCT_Variant> variant;  // created when first needed
  std::unique_ptr<TCT_Vector> vector;    // created when first needed
  std::unique_ptr<TCT_Array> array;      // created when first needed
  int32_t blob = 0, oblob = 0;
  int32_t i1 = 0, i2 = 0, i4 = 0, i8 = 0, int_ = 0, ui1 = 0, ui2 = 0, ui4 = 0, ui8 = 0, uint_ = 0;
  double r4 = 0, r8 = 0, decimal = 0;
  std::string lpstr, lpwstr, bstr;
  double date = 0, filetime = 0;
  uint8_t bool_ = 0;
  std::string cy, error;
  int32_t stream = 0, ostream = 0, storage = 0, ostorage = 0;
  std::unique_ptr<TCT_Vstream> vstream;
  std::string clsid;
  std::unique_ptr<TCT_Cf> cf;

  TCT_Variant* GetVariant();
  TCT_Vector* GetVector();
  TCT_Array* GetArray();
  int CheckAssigned() override;
  TOXBase* HandleElement(TOXReader& reader) override;
  void WriteElements(TOxWriteXML& writer) override;
  void Clear() override;
};

class TCT_VariantOxList : public TOXTypedList<TCT_Variant> {
public:
  explicit TCT_VariantOxList(TOXDocBase* doc) : TOXTypedList<TCT_Variant>(doc, false) {}
};

// vt:vector: a size, a base type and the items of one kind.
class TCT_Vector : public TOXBase {
public:
  explicit TCT_Vector(TOXDocBase* doc);
  ~TCT_Vector() override;
  // Valid ordinals index OxEnum_VectorBaseType, so they run from 0 to 20.
  uint8_t baseType = 255;  // ST_VectorBaseType ordinal, 255 unset
  int32_t size = 0;
  std::unique_ptr<TCT_VariantOxList> variant;  // created when first needed
  // Scalar item lists are held by value; only the variant and cf lists are pointers.
  TLongwordOxList i1, i2, i4, i8, ui1, ui2, ui4, ui8;
  TExtendedOxList r4, r8;
  TStringOxList lpstr, lpwstr, bstr;
  TTDateTimeOxList date, filetime;
  TBooleanOxList bool_;
  TStringOxList cy, error, clsid;
  std::unique_ptr<TCT_CfOxList> cf;  // created when first needed

  TCT_VariantOxList* GetVariants();
  TCT_CfOxList* GetCfs();
  void ResetVariants();
  int CheckAssigned() override;
  TOXBase* HandleElement(TOXReader& reader) override;
  void AssignAttributes(TOxXMLAttributeList& attributes) override;
  void WriteAttributes(TOxWriteXML& writer) override;
  void WriteElements(TOxWriteXML& writer) override;
  void Clear() override;
};

// vt:array: bounds, a base type and the items of one kind.
class TCT_Array : public TOXBase {
public:
  explicit TCT_Array(TOXDocBase* doc);
  ~TCT_Array() override;
  int32_t lBounds = 0, uBounds = 0;
  // Valid ordinals index OxEnum_ArrayBaseType, so they run from 0 to 16.
  uint8_t baseType = 255;  // ST_ArrayBaseType ordinal, 255 unset
  // Unlike TCT_Vector, no getter is declared for this list, so code reading it must handle a null
  // pointer.
  std::unique_ptr<TCT_VariantOxList> variant;
  TLongwordOxList i1, i2, i4, int_, ui1, ui2, ui4, uint_;
  TExtendedOxList r4, r8, decimal;
  TStringOxList bstr;
  TTDateTimeOxList date;
  TBooleanOxList bool_;
  TStringOxList error, cy;

  int CheckAssigned() override;
  TOXBase* HandleElement(TOXReader& reader) override;
  void AssignAttributes(TOxXMLAttributeList& attributes) override;
  void WriteAttributes(TOxWriteXML& writer) override;
  void WriteElements(TOxWriteXML& writer) override;
  void Clear() override;
};

// HeadingPairs, HLinks (TCT_VectorVariant) and TitlesOfParts (TCT_VectorLpstr):
// one vt:vector each.
class TCT_VectorVariant : public TOXBase {
public:
  explicit TCT_VectorVariant(TOXDocBase* doc);
  // Owns exactly one vector, which holds all the items.
  std::unique_ptr<TCT_Vector> vector;
  int CheckAssigned() override;
  TOXBase* HandleElement(TOXReader& reader) override;
  void WriteElements(TOxWriteXML& writer) override;
  void Clear() override;
};
// Adds no members and inherits the constructor, so it behaves the same as TCT_VectorVariant and
// differs only as a distinct type for TitlesOfParts.
class TCT_VectorLpstr : public TCT_VectorVariant {
public:
  using TCT_VectorVariant::TCT_VectorVariant;
};

class TCT_DigSigBlob : public TOXBase {
public:
  // The count of 1 reflects the single child element, blob.
  explicit TCT_DigSigBlob(TOXDocBase* doc) : TOXBase(doc) { ChildCount = 1; }
  int32_t blob = 0;
  int CheckAssigned() override;
  TOXBase* HandleElement(TOXReader& reader) override;
  void WriteElements(TOxWriteXML& writer) override;
  void Clear() override;
};

// Most properties are held by value; the three vector-valued ones and DigSig are owned through
// unique_ptr.
class TCT_Properties : public TOXBase {
public:
  explicit TCT_Properties(TOXDocBase* doc);
  ~TCT_Properties() override;
  std::string Template, Manager, Company;
  int32_t Pages = 0, Words = 0, Characters = 0;
  std::string PresentationFormat;
  int32_t Lines = 0, Paragraphs = 0, Slides = 0, Notes = 0, TotalTime = 0, HiddenSlides = 0, MMClips = 0;
  uint8_t ScaleCrop = 0;
  std::unique_ptr<TCT_VectorVariant> HeadingPairs;
  std::unique_ptr<TCT_VectorLpstr> TitlesOfParts;
  uint8_t LinksUpToDate = 0;
  int32_t CharactersWithSpaces = 0;
  uint8_t SharedDoc = 0;
  std::string HyperlinkBase;
  std::unique_ptr<TCT_VectorVariant> HLinks;
  uint8_t HyperlinksChanged = 0;
  std::unique_ptr<TCT_DigSigBlob> DigSig;
  std::string Application, AppVersion;
  int32_t DocSecurity = 0;

  int CheckAssigned() override;
  TOXBase* HandleElement(TOXReader& reader) override;
  void WriteElements(TOxWriteXML& writer) override;
  void Clear() override;
};

namespace oxParseDocPropsApp {

class T__ROOT__ : public TOXBase {
public:
  explicit T__ROOT__(TOXDocBase* doc);
  // Holds namespace declarations as text, kept apart from the Properties subtree.
  std::unique_ptr<TStringOxList> Namespaces;
  std::unique_ptr<TCT_Properties> Properties;
  int CheckAssigned() override;
  TOXBase* HandleElement(TOXReader& reader) override;
  // Write is not virtual; it is the entry point the document calls for the whole tree.
  void Write(TOxWriteXML& writer);
  void Clear() override;
};

}  // namespace oxParseDocPropsApp

// Value texts of the two base-type enumerations, in ordinal order.
extern const char* const OxEnum_ArrayBaseType[17];
// Indexed by the baseType ordinals of TCT_Array and TCT_Vector, so the array sizes of 17 and 21
// bound the valid ordinals.
extern const char* const OxEnum_VectorBaseType[21];

// Owns the root, reader and writer for one part.
class TOXDocDocPropsApp : public TOXDocBase {
public:
  TOXDocDocPropsApp();
  ~TOXDocDocPropsApp() override;
  std::unique_ptr<oxParseDocPropsApp::T__ROOT__> Root;
  std::unique_ptr<TOXReader> Reader;
  std::unique_ptr<TOxWriteXML> Writer;

  // Dereferences Root without a check, so it requires Root to be non-null. The returned pointer is
  // owned by Root and dies with it.
  TCT_Properties* GetProperties() const { return Root->Properties.get(); }
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
};
