/*
 * Declares the objects that a package relationship part is read into and written from. A
 * relationships element holds a typed list of relationship records, each with its target, type, id
 * and target mode. The document's root takes either a relationships element or a lone relationship
 * at the top, and keeps the namespace declarations of the top tag. TOXDocOPC owns the root, a
 * reader and a writer; LoadFromStream fills the root and SaveToStream writes it back.
 * GetRelationships reads through Root, so Root must be set.
 */
#pragma once
// Relationship parts of a package ("<folder>/_rels/<file>.rels").
#include <memory>
#include <string>

#include "ooxml/oxGenBase.h"

class TStream;

// Relationship target modes.
enum : uint8_t { tmExternal = 0, tmInternal = 1, tmUnset = 255 };

class TCT_Relationship : public TOXBase {
public:
  explicit TCT_Relationship(TOXDocBase* doc);
  static constexpr const char* ElementName = "Relationship";
  // Stays tmUnset until an attribute sets it; 255 keeps an absent mode apart from both real modes.
  uint8_t TargetMode = tmUnset;
  std::string Target;
  std::string Type;
  std::string Id;
  std::string Text;  // element content as read; not used by the package

  int CheckAssigned() override;
  void AssignAttributes(TOxXMLAttributeList& attributes) override;
  void WriteAttributes(TOxWriteXML& writer) override;
  const std::string* OwnText() const override { return &Text; }
  std::string* MutableOwnText() override { return &Text; }
  void Clear() override;
};

class TCT_RelationshipOxList : public TOXTypedList<TCT_Relationship> {
public:
  explicit TCT_RelationshipOxList(TOXDocBase* doc) : TOXTypedList<TCT_Relationship>(doc, false) {}
};

class TCT_Relationships : public TOXBase {
public:
  explicit TCT_Relationships(TOXDocBase* doc);
  std::unique_ptr<TCT_RelationshipOxList> Relationship;

  int CheckAssigned() override;
  TOXBase* HandleElement(TOXReader& reader) override;
  void WriteElements(TOxWriteXML& writer) override;
  void Clear() override;
};

namespace oxParseOPC {

class T__ROOT__ : public TOXBase {
public:
  explicit T__ROOT__(TOXDocBase* doc);
  std::unique_ptr<TStringOxList> Namespaces;
  std::unique_ptr<TCT_Relationships> Relationships;
  std::unique_ptr<TCT_Relationship> Relationship;  // one standing directly at the top

  int CheckAssigned() override;
  TOXBase* HandleElement(TOXReader& reader) override;
  void Write(TOxWriteXML& writer);
  void Clear() override;
};

}  // namespace oxParseOPC

class TOXDocOPC : public TOXDocBase {
public:
  TOXDocOPC();
  ~TOXDocOPC() override;
  std::unique_ptr<oxParseOPC::T__ROOT__> Root;
  std::unique_ptr<TOXReader> Reader;
  std::unique_ptr<TOxWriteXML> Writer;

  TCT_Relationships* GetRelationships() const { return Root->Relationships.get(); }
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
};
