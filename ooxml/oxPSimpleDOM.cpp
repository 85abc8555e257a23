/*
 * Builds a tree of named nodes with attributes and leaf text from the tokenizer's callbacks, and
 * writes it back through TOxWriteXML. During a load, FStack holds the open elements, with the root
 * at its base: BeginTag adds a child under the top of the stack and pushes it, and EndTag pops it.
 * TPrefixNormalizer walks the first top-level element to rewrite prefixes and moves every
 * declaration it needs onto that element. SaveToStream writes only that first top-level element,
 * recursing through WriteNode.
 */
#include "ooxml/oxPSimpleDOM.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "ooxml/oxPWriteXML.h"
#include "ooxml/oxPXMLUtils.h"
#include "platform/rtl/Classes.h"

namespace {

// Removes blanks and control characters at both ends.
void TrimControls(std::string& s) {
  // Every byte up to and including the blank counts, so "\r\n  abc \t" gives b=4 and e=7, leaving
  // "abc".
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  // The string is copied only when something was actually cut.
  if (b > 0 || e < s.size()) s = s.substr(b, e - b);
}

// Matches the default declaration "xmlns" as well as prefixed ones such as "xmlns:r".
bool IsDeclaration(std::string_view name) { return name == "xmlns" || name.substr(0, 6) == "xmlns:"; }

// Only the top call can pass declarationsApart, because the recursive call takes the default, so
// children always write declarations inline.
void WriteNode(TOxWriteXML& writer, const TOxDOMNode& node, bool declarationsApart = false) {
  const TOxDOMAttributes& attrs = node.Attributes();
  if (declarationsApart) {
    std::string raw;
    for (int i = 0; i < attrs.Count(); ++i) {
      if (!IsDeclaration(attrs.GetItems(i)->Name)) continue;
      raw += attrs.GetItems(i)->Name + "=\"";
      XmlEscapeAttribute(attrs.GetItems(i)->Value, raw);
      // Each declaration ends with a blank and a CR LF; the other attributes follow after the last
      // one in the same tag.
      raw += "\" \r\n";
    }
    if (!raw.empty()) writer.AddRawAttributes(raw);
  }
  for (int i = 0; i < attrs.Count(); ++i)
    if (!declarationsApart || !IsDeclaration(attrs.GetItems(i)->Name))
      writer.AddAttribute(attrs.GetItems(i)->Name, attrs.GetItems(i)->Value);
  // Only leaves carry text: EmptyTag writes <n>text</n> when Text is set and <n/> otherwise. The
  // Text of a node with children is never written.
  if (node.Count() == 0) {
    writer.ElementText = node.Text;
    writer.EmptyTag(node.Name);
    return;
  }
  writer.BeginTag(node.Name);
  for (int i = 0; i < node.Count(); ++i) WriteNode(writer, *node.GetItems(i));
  writer.EndTag();
}

}  // namespace

// ---- TOxDOMAttributes ----------------------------------------------------------

TOxDOMAttribute* TOxDOMAttributes::Add(std::string_view name, std::string_view value) {
  FItems.push_back(std::make_unique<TOxDOMAttribute>(std::string(name), std::string(value)));
  return FItems.back().get();
}

TOxDOMAttribute* TOxDOMAttributes::AddInt(std::string_view name, int value) { return Add(name, XmlIntToStr(value)); }

void TOxDOMAttributes::Assign(const TOxDOMAttributes& other) {
  // Without this guard, clearing FItems first would also empty the source before it is copied.
  if (&other == this) return;
  FItems.clear();
  for (const auto& a : other.FItems) Add(a->Name, a->Value);
}

TOxDOMAttribute* TOxDOMAttributes::GetItems(int index) const {
  if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<std::size_t>(index)].get();
}

// Linear scan with case-sensitive comparison, so only the first of any duplicate names is found.
TOxDOMAttribute* TOxDOMAttributes::Find(std::string_view name) const {
  for (const auto& a : FItems)
    if (a->Name == name) return a.get();
  return nullptr;
}

std::string TOxDOMAttributes::GetValue(std::string_view name) const {
  const TOxDOMAttribute* a = Find(name);
  return a ? a->Value : std::string();
}

int TOxDOMAttributes::GetIntValue(std::string_view name, int defaultValue) const {
  const TOxDOMAttribute* a = Find(name);
  if (!a) return defaultValue;
  int v = 0;
  // A present but unparsable value yields 0, not defaultValue.
  return TryXmlStrToInt(a->Value, v) ? v : 0;
}

TOxDOMAttribute* TOxDOMAttributes::SetIntValue(std::string_view name, int value) {
  // Only the first attribute of that name is updated; a missing one is appended at the end.
  if (TOxDOMAttribute* a = Find(name)) {
    a->Value = XmlIntToStr(value);
    return a;
  }
  return AddInt(name, value);
}

// ---- TOxDOMNode ----------------------------------------------------------------

TOxDOMNode::~TOxDOMNode() = default;

std::unique_ptr<TOxDOMNode> TOxDOMNode::CreateNode(TOxDOMNode* parent) { return std::make_unique<TOxDOMNode>(parent); }

// The node is made through the virtual CreateNode, so a derived tree gets its own node class for
// children as well.
TOxDOMNode* TOxDOMNode::AddChild(std::string_view name) {
  std::unique_ptr<TOxDOMNode> node = CreateNode(this);
  node->Name.assign(name);
  node->FParent = this;
  FChildren.push_back(std::move(node));
  return FChildren.back().get();
}

TOxDOMNode* TOxDOMNode::AddNode(std::unique_ptr<TOxDOMNode> node) {
  node->FParent = this;
  FChildren.push_back(std::move(node));
  return FChildren.back().get();
}

std::unique_ptr<TOxDOMNode> TOxDOMNode::Extract(int index) {
  // The check throws on a bad index before the iterator arithmetic below can run.
  GetItems(index);  // index check
  auto it = FChildren.begin() + index;
  std::unique_ptr<TOxDOMNode> node = std::move(*it);
  FChildren.erase(it);
  node->FParent = nullptr;
  return node;
}

TOxDOMNode* TOxDOMNode::GetItems(int index) const {
  if (index < 0 || index >= Count()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return FChildren[static_cast<std::size_t>(index)].get();
}

std::unique_ptr<TOxDOMNode> TOxDOMNode::Clone() {
  // The copy comes from this node's own factory and has no parent. AddNode then re-parents each
  // cloned child to the copy.
  std::unique_ptr<TOxDOMNode> copy = CreateNode(nullptr);
  copy->Name = Name;
  copy->Text = Text;
  copy->FAttributes.Assign(FAttributes);
  for (const auto& child : FChildren) copy->AddNode(child->Clone());
  return copy;
}

// For "a/b", head is "a": the first child named "a" is searched for "b". If it has none, later
// siblings named "a" are not tried, and the raised message names only the remaining path "b".
TOxDOMNode* TOxDOMNode::FindNode(std::string_view path, bool raise) {
  const std::size_t slash = path.find('/');
  const std::string_view head = slash == std::string_view::npos ? path : path.substr(0, slash);
  for (const auto& child : FChildren) {
    if (child->Name != head) continue;
    if (slash == std::string_view::npos) return child.get();
    return child->FindNode(path.substr(slash + 1), raise);
  }
  if (raise) throw Exception("XML error: Can not find expected node \"" + std::string(path) + "\"");
  return nullptr;
}

// ---- TOxSimpleDOM --------------------------------------------------------------

TOxSimpleDOM::TOxSimpleDOM() = default;

TOxSimpleDOM::~TOxSimpleDOM() = default;

std::unique_ptr<TOxDOMNode> TOxSimpleDOM::CreateRootNode() { return std::make_unique<TOxDOMNode>(nullptr); }

// The root is created lazily, so Clear, IsEmpty and saving all work on a DOM that never loaded
// anything.
TOxDOMNode* TOxSimpleDOM::Root() {
  if (!FRoot) {
    FRoot = CreateRootNode();
    FRoot->Name = "__ROOT__";
  }
  return FRoot.get();
}

void TOxSimpleDOM::Clear() {
  TOxReadXML::Clear();
  FStack.clear();
  Root()->ClearChildren();
}

void TOxSimpleDOM::Load(TStream& stream, bool plain) {
  Clear();
  // The root forms the base of the stack, so top-level elements become its children.
  FStack.push_back(Root());
  // The guard empties the stack on every exit, including exceptions, so tokenizer callbacks
  // outside a load fall into BeginTag's empty-stack return.
  struct Pop {
    std::vector<TOxDOMNode*>& stack;
    ~Pop() { stack.clear(); }
  } pop{FStack};
  // A plain load returns without checking for unclosed elements.
  if (plain) {
    TOxReadXML::LoadFromStreamPlain(stream);
    return;
  }
  TOxReadXML::LoadFromStream(stream);
  // A part that ends inside an element was cut short.
  if (FStack.size() > 1) throw Exception("Unexcpected end of file in XML");
}

void TOxSimpleDOM::LoadFromStream(TStream& stream) { Load(stream, false); }

void TOxSimpleDOM::LoadFromStreamPlain(TStream& stream) { Load(stream, true); }

void TOxSimpleDOM::LoadFromString(std::string_view text) {
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  // Rewound so that the reader starts at the first written byte.
  stream.SetPosition(0);
  LoadFromStream(stream);
}

void TOxSimpleDOM::BeginTag() {
  if (FStack.empty()) return;
  TOxDOMNode* node = FStack.back()->AddChild(QName());
  // The text after an empty-element tag follows the element; it is not its own.
  if (HasElementText() && !IsEmptyTag()) {
    node->Text = GetElementText();
    TrimControls(node->Text);
  }
  const TOxXMLAttributeList& attrs = Attributes();
  for (int i = 0; i < attrs.Count(); ++i) {
    std::string value = attrs.GetValues(i);
    // Attribute values are normalized before they are stored.
    XmlNormalizeText(value);
    node->AddAttribute(attrs.GetAttributes(i), value);
  }
  FStack.push_back(node);
}

void TOxSimpleDOM::EndTag() {
  // The root is never popped, so a surplus end tag cannot empty the stack while the load runs.
  if (FStack.size() > 1) FStack.pop_back();
}

namespace {

// Rewrites the prefixes of a subtree (see NormalizePrefixes).
class TPrefixNormalizer {
public:
  explicit TPrefixNormalizer(const std::vector<std::pair<std::string, std::string>>& APrefixes) {
    for (const auto& [prefix, uri] : APrefixes) {
      FKnown.emplace_back(prefix, uri);
      FPrefixOf.emplace_back(uri, prefix);
    }
  }

  void Walk(TOxDOMNode& node) {
    // The declarations of this element are in force for it and its children.
    const size_t scope = FScope.size();
    const TOxDOMAttributes& attrs = node.Attributes();
    for (int i = 0; i < attrs.Count(); ++i) {
      const std::string& name = attrs.GetItems(i)->Name;
      // Declarations are gathered before any renaming, so an element's own declarations apply to
      // its name and to its attributes.
      if (name.rfind("xmlns:", 0) == 0) FScope.emplace_back(name.substr(6), attrs.GetItems(i)->Value);
    }
    node.Name = Rename(node.Name);
    TOxDOMAttributes kept;
    for (int i = 0; i < attrs.Count(); ++i) {
      const TOxDOMAttribute* a = attrs.GetItems(i);
      // Prefixed declarations are dropped here; Declare adds the ones still in use back on the top
      // element. The default "xmlns" is kept unchanged.
      if (a->Name.rfind("xmlns:", 0) == 0) continue;
      kept.Add(a->Name == "xmlns" ? a->Name : Rename(a->Name), a->Value);
    }
    node.Attributes().Assign(kept);
    for (int i = 0; i < node.Count(); ++i) Walk(*node.GetItems(i));
    FScope.resize(scope);
  }

  // Declares the namespaces in use on the top element, before its own attributes.
  void Declare(TOxDOMNode& top) const {
    TOxDOMAttributes attrs;
    // Only prefixes that were actually produced are declared, in FPrefixOf order: the list first,
    // then generated ones in the order they were made.
    for (const auto& [uri, prefix] : FPrefixOf)
      if (FUsed.count(prefix)) attrs.Add("xmlns:" + prefix, uri);
    for (int i = 0; i < top.Attributes().Count(); ++i)
      attrs.Add(top.Attributes().GetItems(i)->Name, top.Attributes().GetItems(i)->Value);
    top.Attributes().Assign(attrs);
  }

private:
  std::string Rename(const std::string& name) {
    const size_t colon = name.find(':');
    if (colon == std::string::npos) return name;
    const std::string prefix = name.substr(0, colon);
    if (prefix == "xml") return name;  // xml:space and the like need no declaration
    const std::string* uri = nullptr;
    // Searched from the back, so the innermost declaration of a prefix wins.
    for (size_t i = FScope.size(); i-- > 0;)
      if (FScope[i].first == prefix) {
        uri = &FScope[i].second;
        break;
      }
    // Falls back to the list; with no break, the last list entry having that prefix wins.
    if (!uri)
      for (const auto& [p, u] : FKnown)
        if (p == prefix) uri = &u;
    if (!uri) return name;  // undeclared and unknown: left as the file has it
    std::string target;
    // With no break, the last entry for the namespace wins.
    for (const auto& [u, p] : FPrefixOf)
      if (u == *uri) target = p;
    if (target.empty()) {
      // The first namespace that is not in the list gets "ns1"; if the list already uses "ns1",
      // the loop moves on to "ns2". The counter runs across the whole walk.
      do target = "ns" + std::to_string(++FGenerated);
      while (std::any_of(FPrefixOf.begin(), FPrefixOf.end(), [&](const auto& e) { return e.second == target; }));
      FPrefixOf.emplace_back(*uri, target);
    }
    FUsed.insert(target);
    return target + name.substr(colon);
  }

  // FKnown is the list as given; FPrefixOf starts as the same list turned round and grows with
  // generated prefixes; FScope is the stack of declarations in force; FUsed holds the prefixes
  // that Declare must write.
  std::vector<std::pair<std::string, std::string>> FKnown;     // prefix, namespace
  std::vector<std::pair<std::string, std::string>> FPrefixOf;  // namespace, prefix
  std::vector<std::pair<std::string, std::string>> FScope;     // prefix, namespace
  std::set<std::string> FUsed;
  int FGenerated = 0;
};

}  // namespace

void TOxSimpleDOM::NormalizePrefixes(const std::vector<std::pair<std::string, std::string>>& APrefixes) {
  // An empty tree is left alone, and nothing is declared.
  if (Root()->Count() == 0) return;
  TPrefixNormalizer normalizer(APrefixes);
  // Only the first top-level element is rewritten, as it is the only one SaveToStream writes.
  TOxDOMNode& top = *Root()->GetItems(0);
  normalizer.Walk(top);
  normalizer.Declare(top);
}

void TOxSimpleDOM::SaveToStream(TStream& stream, bool ADeclarationsApart) {
  TOxWriteXML writer;
  writer.BeginDocument(stream);
  if (Root()->Count() > 0) WriteNode(writer, *Root()->GetItems(0), ADeclarationsApart);
  writer.Flush();
}
