/*
 * Declares the node types of the content-type part. Default and Override items hold only two
 * string attributes each. TCT_Types owns one typed list of each kind. The root holds the kept
 * namespace text, the Types node and a single top-level Default and Override. TOXDocContentType
 * owns the root together with the reader and writer that walk it.
 */
#pragma once
// The content-type part of a package ("[Content_Types].xml").
#include <memory>
#include <string>

#include "ooxml/oxGenBase.h"

class TStream;

// One extension-to-content-type mapping, held entirely in attributes. An empty string stands for
// an absent attribute.
class TCT_Default : public TOXBase {
public:
  explicit TCT_Default(TOXDocBase* doc) : TOXBase(doc) { AttributeCount = 2; }
  static constexpr const char* ElementName = "Default";
  std::string Extension;
  std::string ContentType;

  int CheckAssigned() override;
  void AssignAttributes(TOxXMLAttributeList& attributes) override;
  void WriteAttributes(TOxWriteXML& writer) override;
  void Clear() override;
};

// One part-name-to-content-type mapping. Like TCT_Default, it has no children, and empty strings
// mean absent.
class TCT_Override : public TOXBase {
public:
  explicit TCT_Override(TOXDocBase* doc) : TOXBase(doc) { AttributeCount = 2; }
  static constexpr const char* ElementName = "Override";
  std::string ContentType;
  std::string PartName;

  int CheckAssigned() override;
  void AssignAttributes(TOxXMLAttributeList& attributes) override;
  void WriteAttributes(TOxWriteXML& writer) override;
  void Clear() override;
};

class TCT_DefaultOxList : public TOXTypedList<TCT_Default> {
public:
  explicit TCT_DefaultOxList(TOXDocBase* doc) : TOXTypedList<TCT_Default>(doc, false) {}
};

class TCT_OverrideOxList : public TOXTypedList<TCT_Override> {
public:
  explicit TCT_OverrideOxList(TOXDocBase* doc) : TOXTypedList<TCT_Override>(doc, false) {}
};

// Owns both lists for its whole life. Clear empties them but never replaces them, so the pointers
// stay valid.
class TCT_Types : public TOXBase {
public:
  explicit TCT_Types(TOXDocBase* doc);
  std::unique_ptr<TCT_DefaultOxList> Default;
  std::unique_ptr<TCT_OverrideOxList> Override;

  int CheckAssigned() override;
  TOXBase* HandleElement(TOXReader& reader) override;
  void WriteElements(TOxWriteXML& writer) override;
  void Clear() override;
};

namespace oxParseContentType {

class T__ROOT__ : public TOXBase {
public:
  explicit T__ROOT__(TOXDocBase* doc);
  // Attribute text of top-level elements in name="value" form, replayed on the Types tag when
  // saving.
  std::unique_ptr<TStringOxList> Namespaces;
  std::unique_ptr<TCT_Default> Default;    // a Default standing at the top
  std::unique_ptr<TCT_Override> Override;  // an Override standing at the top
  std::unique_ptr<TCT_Types> Types;

  int CheckAssigned() override;
  TOXBase* HandleElement(TOXReader& reader) override;
  void Write(TOxWriteXML& writer);
  void Clear() override;
};

}  // namespace oxParseContentType

class TOXDocContentType : public TOXDocBase {
public:
  TOXDocContentType();
  ~TOXDocContentType() override;
  // Root is declared before Reader, and members are built in declaration order, so Root.get() is
  // already valid when the Reader is constructed with it.
  std::unique_ptr<oxParseContentType::T__ROOT__> Root;
  std::unique_ptr<TOXReader> Reader;
  std::unique_ptr<TOxWriteXML> Writer;

  // Never null while Root lives, since the root constructor creates Types and Clear only empties
  // it.
  TCT_Types* GetTypes() const { return Root->Types.get(); }
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
};
