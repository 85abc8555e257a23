#pragma once
// Untyped element tree of package parts kept without a model of their own (core
// properties, connections, pivot parts, comment drawings). Built by the push
// tokenizer, written back by the XML writer. Keeps element names, attributes and
// leaf texts; drops comments, processing instructions and the text of elements
// that have children.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ooxml/oxPXML.h"

class TStream;

class TOxDOMAttribute : public TObject {
public:
  TOxDOMAttribute() = default;
  TOxDOMAttribute(std::string name, std::string value) : Name(std::move(name)), Value(std::move(value)) {}
  std::string Name;
  std::string Value;
};

// Attributes in insertion order; names compared with case, the first one wins.
class TOxDOMAttributes : public TObject {
public:
  TOxDOMAttribute* Add(std::string_view name, std::string_view value);
  TOxDOMAttribute* AddInt(std::string_view name, int value);
  void Assign(const TOxDOMAttributes& other);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TOxDOMAttribute* GetItems(int index) const;
  TOxDOMAttribute* Find(std::string_view name) const;
  // Empty text when there is no such attribute.
  std::string GetValue(std::string_view name) const;
  // 0 for a value that is no integer, the default when the attribute is absent.
  int GetIntValue(std::string_view name, int defaultValue) const;
  TOxDOMAttribute* SetIntValue(std::string_view name, int value);

private:
  std::vector<std::unique_ptr<TOxDOMAttribute>> FItems;
};

class TOxDOMNode : public TObject {
public:
  explicit TOxDOMNode(TOxDOMNode* parent = nullptr) : FParent(parent) {}
  ~TOxDOMNode() override;

  // Factory of every node of the tree (a derived tree may use a derived class).
  virtual std::unique_ptr<TOxDOMNode> CreateNode(TOxDOMNode* parent);

  TOxDOMNode* Parent() const { return FParent; }
  std::string Name;  // qualified name as written
  std::string Text;
  TOxDOMAttributes& Attributes() { return FAttributes; }
  const TOxDOMAttributes& Attributes() const { return FAttributes; }

  TOxDOMNode* AddChild(std::string_view name);
  TOxDOMAttribute* AddAttribute(std::string_view name, std::string_view value) { return FAttributes.Add(name, value); }
  // Takes ownership and becomes the node's parent.
  TOxDOMNode* AddNode(std::unique_ptr<TOxDOMNode> node);
  // Removes the child without freeing it; the caller owns it.
  std::unique_ptr<TOxDOMNode> Extract(int index);
  void ClearChildren() { FChildren.clear(); }
  int Count() const { return static_cast<int>(FChildren.size()); }
  TOxDOMNode* GetItems(int index) const;
  // A deep copy made through CreateNode (without parent).
  std::unique_ptr<TOxDOMNode> Clone();
  // Follows a "/"-separated path of qualified names from this node's children;
  // first match at each level. Missing: nullptr, or with raise set the exception
  // "XML error: Can not find expected node \"<path>\"".
  TOxDOMNode* FindNode(std::string_view path, bool raise);

private:
  TOxDOMNode* FParent;
  TOxDOMAttributes FAttributes;
  std::vector<std::unique_ptr<TOxDOMNode>> FChildren;
};

class TOxSimpleDOM : public TOxReadXML {
public:
  TOxSimpleDOM();
  ~TOxSimpleDOM() override;

  void Clear() override;
  void LoadFromStream(TStream& stream) override;
  void LoadFromStreamPlain(TStream& stream) override;
  // Parses the text (UTF-8).
  void LoadFromString(std::string_view text);
  // Declaration plus the first top-level element. With ADeclarationsApart the
  // namespace declarations of that element come first, each followed by a line
  // end, as the documents of the element classes write theirs.
  void SaveToStream(TStream& stream, bool ADeclarationsApart = false);
  // Gives every element and attribute the prefix of its namespace, whatever
  // prefix the file used: the namespaces of the list take the prefix the list
  // gives (a prefix of the list that the file never declares is taken to
  // name the list's namespace), any other namespace a prefix "ns<n>" of its
  // own. Every namespace is then declared once, on the top element; the
  // prefixed declarations of the file go, and names without a prefix stay as
  // they are. Parts written by several tools (each with prefixes of its own,
  // declared where they are used) so read and write back alike.
  void NormalizePrefixes(const std::vector<std::pair<std::string, std::string>>& APrefixes);
  bool IsEmpty() { return Root()->Count() == 0; }
  // The node "__ROOT__" whose children are the top-level elements.
  TOxDOMNode* Root();

protected:
  virtual std::unique_ptr<TOxDOMNode> CreateRootNode();
  void BeginTag() override;
  void EndTag() override;

private:
  void Load(TStream& stream, bool plain);
  std::vector<TOxDOMNode*> FStack;
  std::unique_ptr<TOxDOMNode> FRoot;
};
