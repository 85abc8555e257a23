/*
 * Reads and writes the extended document-properties part. This covers counts, texts and flags
 * under Properties, plus the typed vt: values used by HeadingPairs, TitlesOfParts, HLinks and
 * DigSig. The reader calls HandleElement on the current node for each child. A node either stores
 * a simple child's text and returns itself, or returns a child node that takes the element's
 * attributes and children. Variants, vectors and arrays create nested objects on demand and keep
 * one typed value list per vt: name, reached through tables of entries. On save, CheckAssigned
 * sets Flags over the tree, and Write emits only non-zero or non-empty values in a fixed order.
 */
#include "ooxml/oxParseDocPropsApp.h"

#include <functional>

#include "platform/rtl/Classes.h"
#include "platform/rtl/StrUtils.h"

// Indexed by the stored baseType ordinal, a uint8_t in which 255 means unset.
const char* const OxEnum_ArrayBaseType[17] = {"variant", "i1", "i2",   "i4",   "int",     "ui1",  "ui2",  "ui4", "uint",
                                              "r4",      "r8", "decimal", "bstr", "date", "bool", "cy", "error"};
const char* const OxEnum_VectorBaseType[21] = {"variant", "i1",   "i2",     "i4",   "i8",   "ui1",      "ui2",
                                               "ui4",     "ui8",  "r4",     "r8",   "lpstr", "lpwstr",  "bstr",
                                               "date",    "filetime", "bool", "cy", "error", "clsid",   "cf"};

namespace {

// The ordinal of a value text, compared without regard to case; 0 when unknown.
uint8_t EnumOrdinal(const char* const* names, int count, std::string_view text) {
  // Linear scan, ignoring case: "I4" gives 3. Unknown text gives 0, which cannot be told apart
  // from "variant".
  for (int i = 0; i < count; ++i)
    if (SameText(names[i], text)) return static_cast<uint8_t>(i);
  return 0;
}

// Binds a vt: element name to its value list, with add as the text parser that fits that list's
// type.
struct TListEntry {
  const char* name;
  TBaseOxList* list;
  std::function<void(std::string_view)> add;
};

template <class L>
TListEntry Entry(const char* name, L& list) {
  // Typed lists parse through their own AddText: bool and longword text can raise on bad input.
  // The lambda captures the list by reference, so an entry is usable only while the owning object
  // lives.
  return {name, &list, [&list](std::string_view text) { list.AddText(text); }};
}
// Chosen over the template for string lists, being an exact non-template match; the text is stored
// unchanged.
TListEntry Entry(const char* name, TStringOxList& list) {
  return {name, &list, [&list](std::string_view text) { list.Add(text); }};
}

void WriteInt(TOxWriteXML& writer, const char* name, int32_t value) {
  // Zero counts as absent, so <vt:i4>0</vt:i4> is read but not written back; WriteFloat and
  // WriteText treat 0.0 and "" the same way.
  if (value != 0) writer.TextElement(name, XmlIntToStr(value));
}
void WriteFloat(TOxWriteXML& writer, const char* name, double value) {
  if (value != 0) writer.TextElement(name, XmlFloatToStr(value));
}
void WriteText(TOxWriteXML& writer, const char* name, const std::string& value) {
  if (!value.empty()) writer.TextElement(name, value);
}

}  // namespace

// ---- vstream and cf ---------------------------------------------------------------------

int TCT_Vstream::CheckAssigned() {
  // Flags bit 2 marks the attribute and bit 4 the element text; n runs from 0 to 2.
  Flags = 0;
  int n = 0;
  if (!version.empty()) {
    Flags |= 2;
    ++n;
  }
  // Value is the element's integer text, which the parent stores before returning this node.
  if (Value != 0) {
    Flags |= 4;
    ++n;
  }
  return n;
}

void TCT_Vstream::AssignAttributes(TOxXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    // A plain name compare without the hash pre-check; any other attribute is reported.
    if (attributes.GetAttributes(i) == "version") version = attributes.GetValues(i);
    else ReportAttribute(attributes.GetAttributes(i));
  }
}

void TCT_Vstream::WriteAttributes(TOxWriteXML& writer) {
  if (!version.empty()) writer.AddAttribute("version", version);
}

void TCT_Vstream::Clear() {
  Flags = 0;
  version.clear();
  Value = 0;
}

int TCT_Cf::CheckAssigned() {
  Flags = 0;
  int n = 0;
  if (!format.empty()) {
    Flags |= 2;
    ++n;
  }
  if (Value != 0) {
    Flags |= 4;
    ++n;
  }
  return n;
}

void TCT_Cf::AssignAttributes(TOxXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    if (attributes.GetAttributes(i) == "format") format = attributes.GetValues(i);
    else ReportAttribute(attributes.GetAttributes(i));
  }
}

void TCT_Cf::WriteAttributes(TOxWriteXML& writer) {
  if (!format.empty()) writer.AddAttribute("format", format);
}

void TCT_Cf::Clear() {
  Flags = 0;
  format.clear();
  Value = 0;
}

namespace {

// Stages the attributes and the integer text, then closes with EmptyTag; the text is set whatever
// the value, so 0 becomes "0".
void WriteWithContent(TOxWriteXML& writer, TOXBase& element, int32_t value, const char* name) {
  element.WriteAttributes(writer);
  writer.ElementText = XmlIntToStr(value);
  writer.EmptyTag(name);
}

}  // namespace

// ---- variant ----------------------------------------------------------------------------

TCT_Variant::TCT_Variant(TOXDocBase* doc)
    : TOXBase(doc), vstream(std::make_unique<TCT_Vstream>(doc)), cf(std::make_unique<TCT_Cf>(doc)) {
  ChildCount = 35;
}

TCT_Variant::~TCT_Variant() = default;

// Created on first use. A variant can hold a variant, so creating one in the constructor would
// recurse without end.
TCT_Variant* TCT_Variant::GetVariant() {
  if (!variant) variant = std::make_unique<TCT_Variant>(Document);
  return variant.get();
}

TCT_Vector* TCT_Variant::GetVector() {
  if (!vector) vector = std::make_unique<TCT_Vector>(Document);
  return vector.get();
}

TCT_Array* TCT_Variant::GetArray() {
  if (!array) array = std::make_unique<TCT_Array>(Document);
  return array.get();
}

// One count per non-zero scalar or non-empty string, plus the nested totals. Example: i4 = 5 and
// lpstr = "x" give n = 2 and Flags = 1.
int TCT_Variant::CheckAssigned() {
  int n = 0;
  if (variant) n += variant->CheckAssigned();
  if (vector) n += vector->CheckAssigned();
  if (array) n += array->CheckAssigned();
  for (int32_t v : {blob, oblob, i1, i2, i4, i8, int_, ui1, ui2, ui4, ui8, uint_, stream, ostream, storage, ostorage})
    n += v != 0;
  for (double v : {r4, r8, decimal, date, filetime}) n += v != 0;
  for (const std::string* s : {&lpstr, &lpwstr, &bstr, &cy, &error, &clsid}) n += !s->empty();
  n += bool_ != 0;
  n += vstream->CheckAssigned() + cf->CheckAssigned();
  Flags = n > 0 ? 1 : 0;
  return n;
}

// Matches the full qualified name including the "vt:" prefix, so the same elements under another
// prefix are reported as unknown.
TOXBase* TCT_Variant::HandleElement(TOXReader& reader) {
  const std::string name = reader.QualifiedName();
  // The element text is read only once a name has matched.
  auto text = [&] { return reader.Text(); };
  struct IntField {
    const char* name;
    int32_t TCT_Variant::*field;
  };
  static const IntField ints[] = {
      {"vt:blob", &TCT_Variant::blob},       {"vt:oblob", &TCT_Variant::oblob},     {"vt:i1", &TCT_Variant::i1},
      {"vt:i2", &TCT_Variant::i2},           {"vt:i4", &TCT_Variant::i4},           {"vt:i8", &TCT_Variant::i8},
      {"vt:int", &TCT_Variant::int_},        {"vt:ui1", &TCT_Variant::ui1},         {"vt:ui2", &TCT_Variant::ui2},
      {"vt:ui4", &TCT_Variant::ui4},         {"vt:ui8", &TCT_Variant::ui8},         {"vt:uint", &TCT_Variant::uint_},
      {"vt:stream", &TCT_Variant::stream},   {"vt:ostream", &TCT_Variant::ostream}, {"vt:storage", &TCT_Variant::storage},
      {"vt:ostorage", &TCT_Variant::ostorage}};
  for (const auto& f : ints)
    if (name == f.name) {
      // Non-numeric text, or text outside 32 bits, gives 0; vt:i8 and vt:ui8 are held in the same
      // int32_t fields.
      this->*f.field = XmlStrToIntDef(text(), 0);
      return this;
    }
  struct FloatField {
    const char* name;
    double TCT_Variant::*field;
    bool date;
  };
  static const FloatField floats[] = {{"vt:r4", &TCT_Variant::r4, false},
                                      {"vt:r8", &TCT_Variant::r8, false},
                                      {"vt:decimal", &TCT_Variant::decimal, false},
                                      {"vt:date", &TCT_Variant::date, true},
                                      {"vt:filetime", &TCT_Variant::filetime, true}};
  for (const auto& f : floats)
    if (name == f.name) {
      // Date and filetime text are parsed as date-times (days since 1899-12-30, local time). Text
      // that fails gives 0, which also reads as unset.
      this->*f.field = f.date ? XmlStrToDateTime(text()) : XmlStrToFloat(text());
      return this;
    }
  struct TextField {
    const char* name;
    std::string TCT_Variant::*field;
  };
  static const TextField texts[] = {{"vt:lpstr", &TCT_Variant::lpstr}, {"vt:lpwstr", &TCT_Variant::lpwstr},
                                    {"vt:bstr", &TCT_Variant::bstr},   {"vt:cy", &TCT_Variant::cy},
                                    {"vt:error", &TCT_Variant::error}, {"vt:clsid", &TCT_Variant::clsid}};
  for (const auto& f : texts)
    if (name == f.name) {
      this->*f.field = text();
      return this;
    }
  if (name == "vt:bool") {
    bool_ = OxAttrBool(text());
    return this;
  }
  // A repeated vt:variant, vt:vector or vt:array reuses the object already created, so its
  // contents merge into the earlier one.
  if (name == "vt:variant") return GetVariant();
  if (name == "vt:vector") return GetVector();
  if (name == "vt:array") return GetArray();
  if (name == "vt:vstream") {
    // The integer text is stored here, before the child becomes current and receives its
    // attributes.
    vstream->Value = XmlStrToIntDef(text(), 0);
    return vstream.get();
  }
  if (name == "vt:cf") {
    cf->Value = XmlStrToIntDef(text(), 0);
    return cf.get();
  }
  if (name == "vt:empty" || name == "vt:null") return this;  // never written back
  ReportElement(reader);
  return this;
}

void TCT_Variant::WriteElements(TOxWriteXML& writer) {
  // A nested variant is written only when it holds something; its WriteElements recurses the same
  // way.
  if (variant && variant->CheckAssigned() > 0) {
    writer.BeginTag("vt:variant");
    variant->WriteElements(writer);
    writer.EndTag();
  }
  if (vector && vector->Assigned()) OxWriteChild(writer, *vector, "vt:vector");
  if (array && array->Assigned()) OxWriteChild(writer, *array, "vt:array");
  WriteInt(writer, "vt:blob", blob);
  WriteInt(writer, "vt:oblob", oblob);
  WriteInt(writer, "vt:i1", i1);
  WriteInt(writer, "vt:i2", i2);
  WriteInt(writer, "vt:i4", i4);
  WriteInt(writer, "vt:i8", i8);
  WriteInt(writer, "vt:int", int_);
  WriteInt(writer, "vt:ui1", ui1);
  WriteInt(writer, "vt:ui2", ui2);
  WriteInt(writer, "vt:ui4", ui4);
  WriteInt(writer, "vt:ui8", ui8);
  WriteInt(writer, "vt:uint", uint_);
  WriteFloat(writer, "vt:r4", r4);
  WriteFloat(writer, "vt:r8", r8);
  WriteFloat(writer, "vt:decimal", decimal);
  WriteText(writer, "vt:lpstr", lpstr);
  WriteText(writer, "vt:lpwstr", lpwstr);
  WriteText(writer, "vt:bstr", bstr);
  // Dates are written as UTC text with "Z", and reading converts them back to local time.
  if (date != 0) writer.TextElement("vt:date", XmlDateTimeToStr(date));
  if (filetime != 0) writer.TextElement("vt:filetime", XmlDateTimeToStr(filetime));
  // Only a true flag is written, as "1"; false is left out.
  if (bool_) writer.TextElement("vt:bool", "1");
  WriteText(writer, "vt:cy", cy);
  WriteText(writer, "vt:error", error);
  WriteInt(writer, "vt:stream", stream);
  WriteInt(writer, "vt:ostream", ostream);
  WriteInt(writer, "vt:storage", storage);
  WriteInt(writer, "vt:ostorage", ostorage);
  // vstream and cf carry both an attribute and text, so they go through WriteWithContent.
  if (vstream->Assigned()) WriteWithContent(writer, *vstream, vstream->Value, "vt:vstream");
  WriteText(writer, "vt:clsid", clsid);
  if (cf->Assigned()) WriteWithContent(writer, *cf, cf->Value, "vt:cf");
}

void TCT_Variant::Clear() {
  Flags = 0;
  // Nested objects are freed, not cleared; the getters create them again on demand.
  variant.reset();
  vector.reset();
  array.reset();
  blob = oblob = i1 = i2 = i4 = i8 = int_ = ui1 = ui2 = ui4 = ui8 = uint_ = 0;
  stream = ostream = storage = ostorage = 0;
  r4 = r8 = decimal = date = filetime = 0;
  lpstr.clear();
  lpwstr.clear();
  bstr.clear();
  cy.clear();
  error.clear();
  clsid.clear();
  bool_ = 0;
  vstream->Clear();
  cf->Clear();
}

// ---- vector -----------------------------------------------------------------------------

namespace {

// Rebuilt on each call, bound to v's lists. The order is the write order. Vectors accept i8, ui8,
// lpstr, lpwstr, filetime and clsid but not int, uint or decimal; arrays accept the reverse.
std::vector<TListEntry> VectorLists(TCT_Vector& v) {
  return {Entry("vt:i1", v.i1),        Entry("vt:i2", v.i2),       Entry("vt:i4", v.i4),
          Entry("vt:i8", v.i8),        Entry("vt:ui1", v.ui1),     Entry("vt:ui2", v.ui2),
          Entry("vt:ui4", v.ui4),      Entry("vt:ui8", v.ui8),     Entry("vt:r4", v.r4),
          Entry("vt:r8", v.r8),        Entry("vt:lpstr", v.lpstr), Entry("vt:lpwstr", v.lpwstr),
          Entry("vt:bstr", v.bstr),    Entry("vt:date", v.date),   Entry("vt:filetime", v.filetime),
          Entry("vt:bool", v.bool_),   Entry("vt:cy", v.cy),       Entry("vt:error", v.error),
          Entry("vt:clsid", v.clsid)};
}

std::vector<TListEntry> ArrayLists(TCT_Array& v) {
  return {Entry("vt:i1", v.i1),     Entry("vt:i2", v.i2),     Entry("vt:i4", v.i4),     Entry("vt:int", v.int_),
          Entry("vt:ui1", v.ui1),   Entry("vt:ui2", v.ui2),   Entry("vt:ui4", v.ui4),   Entry("vt:uint", v.uint_),
          Entry("vt:r4", v.r4),     Entry("vt:r8", v.r8),     Entry("vt:decimal", v.decimal),
          Entry("vt:bstr", v.bstr), Entry("vt:date", v.date), Entry("vt:bool", v.bool_), Entry("vt:error", v.error),
          Entry("vt:cy", v.cy)};
}

}  // namespace

TCT_Vector::TCT_Vector(TOXDocBase* doc) : TOXBase(doc) {
  ChildCount = 21;
  AttributeCount = 2;
}

TCT_Vector::~TCT_Vector() = default;

TCT_VariantOxList* TCT_Vector::GetVariants() {
  if (!variant) variant = std::make_unique<TCT_VariantOxList>(Document);
  return variant.get();
}

TCT_CfOxList* TCT_Vector::GetCfs() {
  if (!cf) cf = std::make_unique<TCT_CfOxList>(Document);
  return cf.get();
}

// Replaces the list with a new empty one instead of clearing it.
void TCT_Vector::ResetVariants() { variant = std::make_unique<TCT_VariantOxList>(Document); }

int TCT_Vector::CheckAssigned() {
  Flags = 0;
  int items = 0;
  // The item count is added on top of the list's own count, so even items with nothing assigned
  // make the vector write its children.
  if (variant) items += variant->CheckAssigned() + variant->Count();
  if (cf) items += cf->CheckAssigned() + cf->Count();
  for (const auto& e : VectorLists(*this)) items += e.list->Count();
  // 255 and 0 mean unset. Flags bit 2 marks attributes and bit 1 children.
  const int attrs = (baseType != 255) + (size != 0);
  if (attrs > 0) Flags |= 2;
  if (items > 0) Flags |= 1;
  return attrs + items;
}

TOXBase* TCT_Vector::HandleElement(TOXReader& reader) {
  const std::string name = reader.QualifiedName();
  if (name == "vt:variant") return GetVariants()->Add();
  if (name == "vt:cf") {
    TCT_Cf* item = GetCfs()->Add();
    // The cf text is stored before the new item becomes current and receives its format attribute.
    item->Value = XmlStrToIntDef(reader.Text(), 0);
    return item;
  }
  for (auto& e : VectorLists(*this))
    if (name == e.name) {
      // Parses with the list's converter; invalid boolean or longword text raises instead of
      // giving 0.
      e.add(reader.Text());
      return this;
    }
  ReportElement(reader);
  return this;
}

void TCT_Vector::AssignAttributes(TOxXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    // 443 and 829 are the character sums of "size" and "baseType"; the string compare confirms the
    // name.
    if (attributes.GetHashA(i) == 443 && name == "size") size = XmlStrToIntDef(attributes.GetValues(i), 0);
    else if (attributes.GetHashA(i) == 829 && name == "baseType")
      baseType = EnumOrdinal(OxEnum_VectorBaseType, 21, attributes.GetValues(i));
    else ReportAttribute(name);
  }
}

void TCT_Vector::WriteAttributes(TOxWriteXML& writer) {
  if (baseType != 255) writer.AddAttribute("baseType", OxEnumText(OxEnum_VectorBaseType, 21, baseType));
  // size is passed to the writer even when it is 0.
  writer.AddAttributeInt("size", size);
}

void TCT_Vector::WriteElements(TOxWriteXML& writer) {
  // Variants are written first, then each typed list, then cf items. Order within a kind is kept,
  // but the interleaving between kinds is not.
  if (variant)
    for (int i = 0; i < variant->Count(); ++i) {
      TCT_Variant* v = variant->GetItems(i);
      // Refreshes each variant's Flags just before it is written.
      v->CheckAssigned();
      OxWriteChild(writer, *v, "vt:variant");
    }
  for (auto& e : VectorLists(*this)) e.list->WriteElements(writer, e.name);
  if (cf)
    for (int i = 0; i < cf->Count(); ++i) {
      TCT_Cf* c = cf->GetItems(i);
      c->CheckAssigned();
      WriteWithContent(writer, *c, c->Value, "vt:cf");
    }
}

void TCT_Vector::Clear() {
  Flags = 0;
  // The variant and cf lists are emptied but kept, unlike TCT_Variant::Clear, which frees its
  // nested objects.
  baseType = 255;
  size = 0;
  if (variant) variant->Clear();
  if (cf) cf->Clear();
  for (auto& e : VectorLists(*this)) e.list->Clear();
}

// ---- array ------------------------------------------------------------------------------

TCT_Array::TCT_Array(TOXDocBase* doc) : TOXBase(doc) {
  ChildCount = 17;
  AttributeCount = 3;
}

TCT_Array::~TCT_Array() = default;

int TCT_Array::CheckAssigned() {
  Flags = 0;
  int items = variant ? variant->CheckAssigned() + variant->Count() : 0;
  for (const auto& e : ArrayLists(*this)) items += e.list->Count();
  // 0 bounds and a baseType of 255 count as unset and add nothing.
  const int attrs = (lBounds != 0) + (uBounds != 0) + (baseType != 255);
  if (attrs > 0) Flags |= 2;
  if (items > 0) Flags |= 1;
  return attrs + items;
}

TOXBase* TCT_Array::HandleElement(TOXReader& reader) {
  const std::string name = reader.QualifiedName();
  if (name == "vt:variant") {
    // The array creates its variant list here directly, having no getter.
    if (!variant) variant = std::make_unique<TCT_VariantOxList>(Document);
    return variant->Add();
  }
  for (auto& e : ArrayLists(*this))
    if (name == e.name) {
      e.add(reader.Text());
      return this;
    }
  ReportElement(reader);
  return this;
}

void TCT_Array::AssignAttributes(TOxXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const std::string& name = attributes.GetAttributes(i);
    const std::string& value = attributes.GetValues(i);
    // Plain name compares without the hash pre-check.
    if (name == "lBounds") lBounds = XmlStrToIntDef(value, 0);
    else if (name == "uBounds") uBounds = XmlStrToIntDef(value, 0);
    else if (name == "baseType") baseType = EnumOrdinal(OxEnum_ArrayBaseType, 17, value);
    else ReportAttribute(name);
  }
}

void TCT_Array::WriteAttributes(TOxWriteXML& writer) {
  writer.AddAttributeInt("lBounds", lBounds);
  writer.AddAttributeInt("uBounds", uBounds);
  if (baseType != 255) writer.AddAttribute("baseType", OxEnumText(OxEnum_ArrayBaseType, 17, baseType));
}

void TCT_Array::WriteElements(TOxWriteXML& writer) {
  if (variant)
    for (int i = 0; i < variant->Count(); ++i) {
      TCT_Variant* v = variant->GetItems(i);
      v->CheckAssigned();
      OxWriteChild(writer, *v, "vt:variant");
    }
  for (auto& e : ArrayLists(*this)) e.list->WriteElements(writer, e.name);
}

void TCT_Array::Clear() {
  Flags = 0;
  lBounds = uBounds = 0;
  baseType = 255;
  if (variant) variant->Clear();
  for (auto& e : ArrayLists(*this)) e.list->Clear();
}

// ---- wrappers ---------------------------------------------------------------------------

TCT_VectorVariant::TCT_VectorVariant(TOXDocBase* doc) : TOXBase(doc), vector(std::make_unique<TCT_Vector>(doc)) {
  ChildCount = 1;
}

int TCT_VectorVariant::CheckAssigned() {
  const int n = vector->CheckAssigned();
  Flags = n > 0 ? 1 : 0;
  return n;
}

TOXBase* TCT_VectorVariant::HandleElement(TOXReader& reader) {
  if (reader.QualifiedName() == "vt:vector") return vector.get();
  ReportElement(reader);
  return this;
}

void TCT_VectorVariant::WriteElements(TOxWriteXML& writer) {
  if (vector->Assigned()) OxWriteChild(writer, *vector, "vt:vector");
}

void TCT_VectorVariant::Clear() {
  Flags = 0;
  vector->Clear();
}

int TCT_DigSigBlob::CheckAssigned() {
  // A blob of 0 counts as absent.
  Flags = blob != 0 ? 1 : 0;
  return blob != 0;
}

TOXBase* TCT_DigSigBlob::HandleElement(TOXReader& reader) {
  // Every child returns this; anything other than vt:blob is reported.
  if (reader.QualifiedName() == "vt:blob") blob = XmlStrToIntDef(reader.Text(), 0);
  else ReportElement(reader);
  return this;
}

void TCT_DigSigBlob::WriteElements(TOxWriteXML& writer) { WriteInt(writer, "vt:blob", blob); }

void TCT_DigSigBlob::Clear() {
  Flags = 0;
  blob = 0;
}

// ---- Properties -------------------------------------------------------------------------

namespace {

enum class TPropKind { Text, Int, Bool, Child };
// Exactly one member pointer is set, matching kind; Child entries set none, and the four child
// objects are looked up by name instead.
struct TProp {
  const char* name;
  TPropKind kind;
  std::string TCT_Properties::*text;
  int32_t TCT_Properties::*integer;
  uint8_t TCT_Properties::*boolean;
};

TProp T(const char* n, std::string TCT_Properties::*f) { return {n, TPropKind::Text, f, nullptr, nullptr}; }
TProp I(const char* n, int32_t TCT_Properties::*f) { return {n, TPropKind::Int, nullptr, f, nullptr}; }
TProp B(const char* n, uint8_t TCT_Properties::*f) { return {n, TPropKind::Bool, nullptr, nullptr, f}; }
TProp C(const char* n) { return {n, TPropKind::Child, nullptr, nullptr, nullptr}; }

// The 27 children in schema order, which is the write order.
const std::vector<TProp>& Props() {
  using P = TCT_Properties;
  // Built once, on the first call, as a function-local static.
  static const std::vector<TProp> props = {
      T("Template", &P::Template),        T("Manager", &P::Manager),
      T("Company", &P::Company),          I("Pages", &P::Pages),
      I("Words", &P::Words),              I("Characters", &P::Characters),
      T("PresentationFormat", &P::PresentationFormat), I("Lines", &P::Lines),
      I("Paragraphs", &P::Paragraphs),    I("Slides", &P::Slides),
      I("Notes", &P::Notes),              I("TotalTime", &P::TotalTime),
      I("HiddenSlides", &P::HiddenSlides), I("MMClips", &P::MMClips),
      B("ScaleCrop", &P::ScaleCrop),      C("HeadingPairs"),
      C("TitlesOfParts"),                 B("LinksUpToDate", &P::LinksUpToDate),
      I("CharactersWithSpaces", &P::CharactersWithSpaces), B("SharedDoc", &P::SharedDoc),
      T("HyperlinkBase", &P::HyperlinkBase), C("HLinks"),
      B("HyperlinksChanged", &P::HyperlinksChanged), C("DigSig"),
      T("Application", &P::Application),  T("AppVersion", &P::AppVersion),
      I("DocSecurity", &P::DocSecurity)};
  return props;
}

}  // namespace

TCT_Properties::TCT_Properties(TOXDocBase* doc)
    : TOXBase(doc),
      HeadingPairs(std::make_unique<TCT_VectorVariant>(doc)),
      TitlesOfParts(std::make_unique<TCT_VectorLpstr>(doc)),
      HLinks(std::make_unique<TCT_VectorVariant>(doc)),
      DigSig(std::make_unique<TCT_DigSigBlob>(doc)) {
  ChildCount = 27;
}

TCT_Properties::~TCT_Properties() = default;

int TCT_Properties::CheckAssigned() {
  int n = 0;
  // Child entries add nothing in this loop; the four child objects are counted below.
  for (const TProp& p : Props()) {
    switch (p.kind) {
      case TPropKind::Text:
        n += !(this->*p.text).empty();
        break;
      case TPropKind::Int:
        n += (this->*p.integer) != 0;
        break;
      case TPropKind::Bool:
        n += (this->*p.boolean) != 0;
        break;
      case TPropKind::Child:
        break;
    }
  }
  n += HeadingPairs->CheckAssigned() + TitlesOfParts->CheckAssigned() + HLinks->CheckAssigned() +
       DigSig->CheckAssigned();
  Flags = n > 0 ? 1 : 0;
  return n;
}

TOXBase* TCT_Properties::HandleElement(TOXReader& reader) {
  const std::string_view local = reader.LocalName();
  for (const TProp& p : Props()) {
    // Entries are tried in table order, and the first name that reader.Is accepts decides.
    if (!reader.Is(p.name)) continue;
    switch (p.kind) {
      case TPropKind::Text:
        this->*p.text = reader.Text();
        return this;
      case TPropKind::Int:
        this->*p.integer = XmlStrToIntDef(reader.Text(), 0);
        return this;
      case TPropKind::Bool:
        this->*p.boolean = OxAttrBool(reader.Text());
        return this;
      case TPropKind::Child:
        if (local == "HeadingPairs") return HeadingPairs.get();
        if (local == "TitlesOfParts") return TitlesOfParts.get();
        if (local == "HLinks") return HLinks.get();
        // After the three names above, DigSig is the only Child entry left.
        return DigSig.get();
    }
  }
  ReportElement(reader);
  return this;
}

void TCT_Properties::WriteElements(TOxWriteXML& writer) {
  for (const TProp& p : Props()) {
    switch (p.kind) {
      case TPropKind::Text:
        WriteText(writer, p.name, this->*p.text);
        break;
      case TPropKind::Int:
        WriteInt(writer, p.name, this->*p.integer);
        break;
      case TPropKind::Bool:
        // Only a non-zero flag is written, as "1".
        if (this->*p.boolean) writer.TextElement(p.name, "1");
        break;
      case TPropKind::Child: {
        const std::string_view name = p.name;
        // Child entries hold no pointer, so the child object is picked by comparing names.
        TOXBase* child = name == "HeadingPairs" ? static_cast<TOXBase*>(HeadingPairs.get())
                         : name == "TitlesOfParts" ? static_cast<TOXBase*>(TitlesOfParts.get())
                         : name == "HLinks" ? static_cast<TOXBase*>(HLinks.get())
                                            : static_cast<TOXBase*>(DigSig.get());
        if (child->Assigned()) OxWriteChild(writer, *child, p.name);
        break;
      }
    }
  }
}

void TCT_Properties::Clear() {
  Flags = 0;
  for (const TProp& p : Props()) {
    switch (p.kind) {
      case TPropKind::Text:
        (this->*p.text).clear();
        break;
      case TPropKind::Int:
        this->*p.integer = 0;
        break;
      case TPropKind::Bool:
        this->*p.boolean = 0;
        break;
      case TPropKind::Child:
        break;
    }
  }
  HeadingPairs->Clear();
  TitlesOfParts->Clear();
  HLinks->Clear();
  DigSig->Clear();
}

// ---- root and document ------------------------------------------------------------------

namespace oxParseDocPropsApp {

T__ROOT__::T__ROOT__(TOXDocBase* doc)
    : TOXBase(doc),
      Namespaces(std::make_unique<TStringOxList>()),
      Properties(std::make_unique<TCT_Properties>(doc)) {
  ChildCount = 1;
}

int T__ROOT__::CheckAssigned() {
  const int n = Properties->CheckAssigned();
  Flags = n > 0 ? 1 : 0;
  return n;
}

TOXBase* T__ROOT__::HandleElement(TOXReader& reader) {
  TOxXMLAttributeList& attributes = reader.Attributes();
  for (int i = 0; i < attributes.Count(); ++i)
    Namespaces->Add(attributes.GetAttributes(i) + "=\"" + attributes.GetValues(i) + "\"");
  if (reader.Is("Properties")) return Properties.get();
  ReportElement(reader);
  return this;
}

void T__ROOT__::Write(TOxWriteXML& writer) {
  // Nothing at all is written when Properties is empty, not even the kept attributes.
  if (!Properties->Assigned()) return;
  std::string raw;
  // Each kept attribute is followed by a blank and CR LF.
  for (int i = 0; i < Namespaces->Count(); ++i) raw += Namespaces->GetItems(i) + " \r\n";
  if (!raw.empty()) writer.AddRawAttributes(raw);
  writer.BeginTag("Properties");
  Properties->WriteElements(writer);
  writer.EndTag();
}

void T__ROOT__::Clear() {
  Flags = 0;
  Namespaces->Clear();
  Properties->Clear();
}

}  // namespace oxParseDocPropsApp

TOXDocDocPropsApp::TOXDocDocPropsApp()
    : Root(std::make_unique<oxParseDocPropsApp::T__ROOT__>(this)),
      Reader(std::make_unique<TOXReader>(Errors.get(), Root.get())),
      Writer(std::make_unique<TOxWriteXML>()) {}

TOXDocDocPropsApp::~TOXDocDocPropsApp() {
  Root.reset();
  Reader.reset();
  Writer.reset();
}

void TOXDocDocPropsApp::LoadFromStream(TStream& stream) {
  // Restarts at the root with an empty stack; values already loaded stay until Clear.
  Reader->Current = Root.get();
  Reader->Stack.clear();
  Reader->LoadFromStream(stream);
}

void TOXDocDocPropsApp::SaveToStream(TStream& stream) {
  Writer->BeginDocument(stream);
  // Flags must be refreshed before Write, which relies on Assigned.
  Root->CheckAssigned();
  Root->Write(*Writer);
  Writer->Flush();
}
