// The styles part and the workbook part of a workbook that was read, and the
// part of a worksheet read with its part kept, written back as they were read
// with what the run adds or changes put into them. The part the writer made
// from the model gives what is new: the formatting objects past those read (a
// list read keeps its items, their attributes, order and spelling, and the
// run's items follow with the list's count set), the sheets, defined names,
// pivot caches, external references and the positions of the views, and the
// worksheet's settings that changed (windows, protection, page setup, header
// and footer, page breaks). Everything else of the part read stays as it was:
// extensions, markup compatibility blocks, revision pointers, attributes at
// their defaults, number spellings.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "excel/XLSWriteXLSXInternal.h"
#include "spreadsheet/WbDataWorksheet.h"

namespace xlsxwrite {

namespace {

constexpr std::string_view kMainUri = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRelUri = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One element of a part: where it starts, where its start tag ends, where its
// content ends (its end tag starts) and where it ends.
struct TElement {
  std::size_t Begin = 0, StartEnd = 0, ContentEnd = 0, End = 0;
  std::string_view QName;
  bool Empty = false;
  std::string_view Local() const {
    const auto colon = QName.find(':');
    return colon == std::string_view::npos ? QName : QName.substr(colon + 1);
  }
  std::string_view Prefix() const {
    const auto colon = QName.find(':');
    return colon == std::string_view::npos ? std::string_view() : QName.substr(0, colon);
  }
  std::string_view StartTag(std::string_view s) const { return s.substr(Begin, StartEnd - Begin); }
  std::string_view Text(std::string_view s) const { return s.substr(Begin, End - Begin); }
};

// Past markup that is no element at lt (a comment, a processing instruction,
// CDATA, a declaration); lt itself when an element's tag starts there; npos
// when that markup does not end.
std::size_t SkipOther(std::string_view s, std::size_t lt) {
  auto past = [&](std::string_view close) {
    const std::size_t at = s.find(close, lt);
    return at == std::string_view::npos ? at : at + close.size();
  };
  if (s.compare(lt, 4, "<!--") == 0) return past("-->");
  if (s.compare(lt, 9, "<![CDATA[") == 0) return past("]]>");
  if (s.compare(lt, 2, "<?") == 0) return past("?>");
  if (s.compare(lt, 2, "<!") == 0) return TagEnd(s, lt);
  return lt;
}

// The element whose start tag begins at lt; false when the markup does not close.
bool ElementAt(std::string_view s, std::size_t lt, TElement& e) {
  e.Begin = lt;
  e.StartEnd = TagEnd(s, lt);
  if (e.StartEnd == std::string_view::npos) return false;
  std::size_t nameEnd = lt + 1;
  while (nameEnd < e.StartEnd && !IsBlank(s[nameEnd]) && s[nameEnd] != '>' && s[nameEnd] != '/') ++nameEnd;
  e.QName = s.substr(lt + 1, nameEnd - lt - 1);
  e.Empty = s[e.StartEnd - 2] == '/';
  if (e.Empty) {
    e.ContentEnd = e.End = e.StartEnd;
    return true;
  }
  int depth = 1;
  std::size_t at = e.StartEnd;
  for (;;) {
    const std::size_t next = s.find('<', at);
    if (next == std::string_view::npos) return false;
    const std::size_t skipped = SkipOther(s, next);
    if (skipped == std::string_view::npos) return false;
    if (skipped != next) {
      at = skipped;
      continue;
    }
    const std::size_t end = TagEnd(s, next);
    if (end == std::string_view::npos) return false;
    if (s[next + 1] == '/') {
      if (--depth == 0) {
        e.ContentEnd = next;
        e.End = end;
        return true;
      }
    } else if (s[end - 2] != '/') {
      ++depth;
    }
    at = end;
  }
}

bool RootOf(std::string_view s, TElement& e) {
  std::size_t at = 0;
  for (;;) {
    const std::size_t lt = s.find('<', at);
    if (lt == std::string_view::npos) return false;
    const std::size_t skipped = SkipOther(s, lt);
    if (skipped == std::string_view::npos) return false;
    if (skipped == lt) return ElementAt(s, lt, e);
    at = skipped;
  }
}

// The child elements of e; false when one does not close.
bool ChildrenOf(std::string_view s, const TElement& e, std::vector<TElement>& out) {
  out.clear();
  std::size_t at = e.StartEnd;
  while (at < e.ContentEnd) {
    const std::size_t lt = s.find('<', at);
    if (lt == std::string_view::npos || lt >= e.ContentEnd) break;
    const std::size_t skipped = SkipOther(s, lt);
    if (skipped == std::string_view::npos) return false;
    if (skipped != lt) {
      at = skipped;
      continue;
    }
    TElement child;
    if (!ElementAt(s, lt, child)) return false;
    out.push_back(child);
    at = child.End;
  }
  return true;
}

const TElement* Find(const std::vector<TElement>& AList, std::string_view ALocal) {
  for (const TElement& e : AList)
    if (e.Local() == ALocal) return &e;
  return nullptr;
}

std::vector<TElement> Named(const std::vector<TElement>& AList, std::string_view ALocal) {
  std::vector<TElement> out;
  for (const TElement& e : AList)
    if (e.Local() == ALocal) out.push_back(e);
  return out;
}

// The prefix under which the start tag declares the namespace ("" for the
// default one); false when it declares it under none.
bool PrefixOf(std::string_view ATag, std::string_view AUri, std::string& APrefix) {
  for (std::size_t at = ATag.find("xmlns"); at != std::string_view::npos; at = ATag.find("xmlns", at + 5)) {
    if (at == 0 || !IsBlank(ATag[at - 1])) continue;
    std::size_t nameEnd = at + 5;
    std::string prefix;
    if (nameEnd < ATag.size() && ATag[nameEnd] == ':') {
      const std::size_t from = nameEnd + 1;
      while (nameEnd < ATag.size() && ATag[nameEnd] != '=' && !IsBlank(ATag[nameEnd])) ++nameEnd;
      prefix = std::string(ATag.substr(from, nameEnd - from));
    }
    if (Attribute(ATag, prefix.empty() ? "xmlns" : "xmlns:" + prefix) == AUri) {
      APrefix = prefix;
      return true;
    }
  }
  return false;
}

// The markup with the prefix put before the name of every tag (the markup the
// writer made holds no "<" in its texts and values).
std::string Prefixed(std::string_view AText, std::string_view APrefix) {
  if (APrefix.empty()) return std::string(AText);
  std::string out;
  out.reserve(AText.size() + AText.size() / 4);
  for (std::size_t i = 0; i < AText.size(); ++i) {
    out += AText[i];
    if (AText[i] != '<') continue;
    if (i + 1 < AText.size() && AText[i + 1] == '/') out += AText[++i];
    out.append(APrefix);
    out += ':';
  }
  return out;
}

// Changes to the part read: at Pos, Length bytes give way to Text. At one
// position, what is put in comes before what is replaced, in the order of the
// schema (Rank).
struct TEdit {
  std::size_t Pos, Length;
  std::string Text;
  int Rank = 0;
};

std::string Apply(std::string_view s, std::vector<TEdit>& AEdits) {
  std::stable_sort(AEdits.begin(), AEdits.end(), [](const TEdit& a, const TEdit& b) {
    if (a.Pos != b.Pos) return a.Pos < b.Pos;
    if ((a.Length > 0) != (b.Length > 0)) return b.Length > 0;
    return a.Rank < b.Rank;
  });
  std::string out;
  out.reserve(s.size() + 1024);
  std::size_t at = 0;
  for (const TEdit& e : AEdits) {
    out.append(s.substr(at, e.Pos - at));
    out += e.Text;
    at = e.Pos + e.Length;
  }
  out.append(s.substr(at));
  return out;
}

// A new child of the root: before the first child that the order of the
// schema puts after it, else at the end of the root.
TEdit Insert(const std::vector<TElement>& AChildren, const TElement& ARoot, const std::vector<std::string_view>& AOrder,
             std::string_view ALocal, std::string AText) {
  auto rank = [&](std::string_view name) {
    const auto it = std::find(AOrder.begin(), AOrder.end(), name);
    return it == AOrder.end() ? -1 : int(it - AOrder.begin());
  };
  const int own = rank(ALocal);
  std::size_t at = ARoot.ContentEnd;
  for (const TElement& c : AChildren)
    if (rank(c.Local()) > own) {
      at = c.Begin;
      break;
    }
  return {at, 0, std::move(AText), own};
}

// The start tag with the attribute set to the value (added before the end of
// the tag when it has none), or taken out when AValue is null.
std::string WithAttribute(std::string_view ATag, std::string_view AName, const std::string* AValue) {
  std::size_t from = 0, to = 0;
  Attribute(ATag, AName, &from, &to);
  std::string tag(ATag);
  if (to > from) {
    if (AValue == nullptr)
      tag.erase(from, to - from);
    else
      tag.replace(from, to - from, " " + std::string(AName) + "=\"" + *AValue + "\"");
    return tag;
  }
  if (AValue == nullptr) return tag;
  std::size_t end = tag.size() - 1;
  if (end > 0 && tag[end - 1] == '/') --end;
  while (end > 0 && IsBlank(tag[end - 1])) --end;
  tag.insert(end, " " + std::string(AName) + "=\"" + *AValue + "\"");
  return tag;
}

std::string Normalized(std::string_view AValue) {
  if (AValue == "true") return "1";
  if (AValue == "false") return "0";
  return std::string(AValue);
}

// Two spellings of one value: the same text, truth value or number.
bool SameValue(std::string_view A, std::string_view B) {
  const std::string a = Normalized(A), b = Normalized(B);
  if (a == b) return true;
  double x = 0, y = 0;
  const auto [endA, errA] = std::from_chars(a.data(), a.data() + a.size(), x);
  const auto [endB, errB] = std::from_chars(b.data(), b.data() + b.size(), y);
  if (errA != std::errc() || errB != std::errc() || endA != a.data() + a.size() || endB != b.data() + b.size())
    return false;
  return std::fabs(x - y) <= 1e-14 * std::max(std::fabs(x), std::fabs(y));
}

using TAttributeDefaults = std::vector<std::pair<std::string_view, std::string_view>>;

// The start tag read with the attributes that the run changes set to the
// written tag's values: one the written tag leaves out goes back to its default.
std::string PatchedTag(std::string_view AReadTag, std::string_view AWrittenTag, const TAttributeDefaults& AAttributes) {
  std::string tag(AReadTag);
  for (const auto& [name, byDefault] : AAttributes) {
    std::size_t from = 0, to = 0;
    const std::string_view written = Attribute(AWrittenTag, name, &from, &to);
    const bool writtenSet = to > from;
    const std::string_view read = Attribute(tag, name, &from, &to);
    const bool readSet = to > from;
    if (SameValue(writtenSet ? written : byDefault, readSet ? read : byDefault)) continue;
    const std::string value(written);
    tag = WithAttribute(tag, name, writtenSet ? &value : nullptr);
  }
  return tag;
}

// The same as an edit of the read element, when its start tag changes.
void PatchAttributes(std::string_view ARead, const TElement& AReadElement, std::string_view AWritten,
                     const TElement& AWrittenElement, const TAttributeDefaults& AAttributes,
                     std::vector<TEdit>& AEdits) {
  const std::string_view readTag = AReadElement.StartTag(ARead);
  std::string tag = PatchedTag(readTag, AWrittenElement.StartTag(AWritten), AAttributes);
  if (tag != readTag) AEdits.push_back({AReadElement.Begin, readTag.size(), std::move(tag)});
}

struct TParts {
  std::string_view Read, Written;
  TElement ReadRoot, WrittenRoot;
  std::vector<TElement> ReadChildren, WrittenChildren;
  std::string Prefix;  // of the main namespace in the part read
};

// Both parts cut into their root's children; false when the part read can
// not be kept: it does not close, or its root is not in the main namespace
// (unless the reader took the part's elements in whatever namespace its root
// had: AAnyNamespace).
bool Open(std::string_view ARead, std::string_view AWritten, TParts& p, bool AAnyNamespace = false) {
  p.Read = ARead;
  p.Written = AWritten;
  if (ARead.find('\0') != std::string_view::npos) return false;
  if (!RootOf(ARead, p.ReadRoot) || p.ReadRoot.Empty || !RootOf(AWritten, p.WrittenRoot)) return false;
  p.Prefix = std::string(p.ReadRoot.Prefix());
  if (!AAnyNamespace &&
      Attribute(p.ReadRoot.StartTag(ARead), p.Prefix.empty() ? "xmlns" : "xmlns:" + p.Prefix) != kMainUri)
    return false;
  return ChildrenOf(ARead, p.ReadRoot, p.ReadChildren) && ChildrenOf(AWritten, p.WrittenRoot, p.WrittenChildren);
}

const std::vector<std::string_view> kStylesOrder = {"numFmts",      "fonts",   "fills",      "borders",
                                                    "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                                                    "tableStyles",  "colors",  "extLst"};

const std::vector<std::string_view> kWorkbookOrder = {"fileVersion",    "fileSharing",
                                                      "workbookPr",     "workbookProtection",
                                                      "bookViews",      "sheets",
                                                      "functionGroups", "externalReferences",
                                                      "definedNames",   "calcPr",
                                                      "oleSize",        "customWorkbookViews",
                                                      "pivotCaches",    "smartTagPr",
                                                      "smartTagTypes",  "webPublishing",
                                                      "fileRecoveryPr", "webPublishObjects",
                                                      "extLst"};

}  // namespace

std::string StylesAsRead(std::string_view ARead, std::string_view AWritten) {
  TParts p;
  if (ARead.empty() || !Open(ARead, AWritten, p)) return std::string(AWritten);
  // Each list with the item it holds; which items are new: those past the
  // ones read, or, where items are found by a key, those of a key not read.
  struct TList {
    std::string_view Name, Item, Key;
  };
  static const TList kLists[] = {{"numFmts", "numFmt", "numFmtId"},
                                 {"fonts", "font", ""},
                                 {"fills", "fill", ""},
                                 {"borders", "border", ""},
                                 {"cellStyleXfs", "xf", ""},
                                 {"cellXfs", "xf", ""},
                                 {"cellStyles", "cellStyle", "name"},
                                 {"dxfs", "dxf", ""},
                                 {"tableStyles", "tableStyle", "name"},
                                 {"colors", "", ""}};
  std::vector<TEdit> edits;
  std::vector<TElement> readItems, writtenItems;
  for (const TList& list : kLists) {
    const TElement* written = Find(p.WrittenChildren, list.Name);
    if (written == nullptr) continue;
    if (!ChildrenOf(AWritten, *written, writtenItems)) return std::string(AWritten);
    const TElement* read = Find(p.ReadChildren, list.Name);
    if (read == nullptr) {
      // A list the part did not have comes as the writer made it.
      if (!writtenItems.empty())
        edits.push_back(
            Insert(p.ReadChildren, p.ReadRoot, kStylesOrder, list.Name, Prefixed(written->Text(AWritten), p.Prefix)));
      continue;
    }
    if (list.Item.empty()) continue;
    if (!ChildrenOf(ARead, *read, readItems)) return std::string(AWritten);
    readItems = Named(readItems, list.Item);
    writtenItems = Named(writtenItems, list.Item);
    std::string added;
    std::size_t count = readItems.size();
    if (list.Key.empty()) {
      for (std::size_t i = readItems.size(); i < writtenItems.size(); ++i, ++count)
        added += Prefixed(writtenItems[i].Text(AWritten), p.Prefix);
    } else {
      std::unordered_set<std::string> keys;
      for (const TElement& e : readItems) keys.emplace(Attribute(e.StartTag(ARead), list.Key));
      for (const TElement& e : writtenItems)
        if (keys.count(std::string(Attribute(e.StartTag(AWritten), list.Key))) == 0) {
          added += Prefixed(e.Text(AWritten), p.Prefix);
          ++count;
        }
    }
    if (added.empty()) continue;
    const std::string_view readTag = read->StartTag(ARead);
    std::string tag(readTag);
    if (!Attribute(readTag, "count").empty()) {
      const std::string value = std::to_string(count);
      tag = WithAttribute(tag, "count", &value);
    }
    if (read->Empty) {
      tag.erase(tag.size() - 2);
      while (!tag.empty() && IsBlank(tag.back())) tag.pop_back();
      edits.push_back({read->Begin, readTag.size(), tag + ">" + added + "</" + std::string(read->QName) + ">"});
    } else {
      edits.push_back({read->Begin, readTag.size(), tag});
      edits.push_back({read->ContentEnd, 0, added});
    }
  }
  return Apply(ARead, edits);
}

std::string WorkbookAsRead(std::string_view ARead, std::string_view AWritten) {
  TParts p;
  if (ARead.empty() || !Open(ARead, AWritten, p)) return std::string(AWritten);
  std::vector<TEdit> edits;
  // The written elements name their parts under the prefix "r"; in the part
  // read they take the prefix it declares for relationships, or "r" declared
  // on its root.
  std::string rel;
  const std::string_view rootTag = p.ReadRoot.StartTag(ARead);
  if (!PrefixOf(rootTag, kRelUri, rel) || rel.empty()) {
    rel = "r";
    for (int n = 1; !Attribute(rootTag, "xmlns:" + rel).empty(); ++n) rel = "r" + std::to_string(n);
    const std::string uri(kRelUri);
    edits.push_back({p.ReadRoot.Begin, rootTag.size(), WithAttribute(rootTag, "xmlns:" + rel, &uri)});
  }
  auto own = [&](const TElement& e) {
    std::string text = Prefixed(e.Text(AWritten), p.Prefix);
    if (rel == "r") return text;
    std::string out;
    for (std::size_t at = 0;;) {
      const std::size_t found = text.find(" r:id=", at);
      out.append(text, at, found == std::string::npos ? std::string::npos : found - at);
      if (found == std::string::npos) return out;
      out += " " + rel + ":";
      at = found + 3;
    }
  };
  // What the run writes anew: the elements themselves.
  std::vector<TElement> items;
  for (std::string_view name : {"sheets", "externalReferences", "definedNames", "pivotCaches"}) {
    const TElement* written = Find(p.WrittenChildren, name);
    const TElement* read = Find(p.ReadChildren, name);
    // An empty list read stays when the run has nothing for it.
    if (read != nullptr && written == nullptr && ChildrenOf(ARead, *read, items) && items.empty()) continue;
    if (read != nullptr)
      edits.push_back({read->Begin, read->End - read->Begin, written ? own(*written) : std::string()});
    else if (written != nullptr)
      edits.push_back(Insert(p.ReadChildren, p.ReadRoot, kWorkbookOrder, name, own(*written)));
  }
  // What the run or the workbook's settings change in them: the positions
  // and the window the views show, how the workbook calculates, its dates.
  // Each attribute with the default the model writes it by; a value the
  // model holds as read compares equal, so its spelling stays.
  struct TPatched {
    std::string_view List, Item;
    std::vector<std::pair<std::string_view, std::string_view>> Attributes;
    bool OnlyWhenSet;  // a part without the element gets it only for a value set
  };
  static const TPatched kPatched[] = {{"bookViews",
                                       "workbookView",
                                       {{"activeTab", "0"},
                                        {"firstSheet", "0"},
                                        {"tabRatio", "600"},
                                        {"showSheetTabs", "1"},
                                        {"showHorizontalScroll", "1"},
                                        {"showVerticalScroll", "1"},
                                        {"minimized", "0"},
                                        {"visibility", "visible"},
                                        {"xWindow", "0"},
                                        {"yWindow", "0"},
                                        {"windowWidth", "0"},
                                        {"windowHeight", "0"}},
                                       false},
                                      {"customWorkbookViews", "customWorkbookView", {{"activeSheetId", ""}}, false},
                                      {"calcPr",
                                       "",
                                       {{"fullCalcOnLoad", "0"},
                                        {"calcMode", "auto"},
                                        {"refMode", "A1"},
                                        {"iterate", "0"},
                                        {"iterateCount", "100"},
                                        {"iterateDelta", "0.001"},
                                        {"fullPrecision", "1"},
                                        {"calcOnSave", "1"}},
                                       false},
                                      {"workbookPr", "", {{"date1904", "0"}, {"saveExternalLinkValues", "1"}}, true}};
  std::vector<TElement> readItems, writtenItems;
  for (const TPatched& patched : kPatched) {
    const TElement* written = Find(p.WrittenChildren, patched.List);
    if (written == nullptr) continue;
    const TElement* read = Find(p.ReadChildren, patched.List);
    if (read == nullptr) {
      const std::string_view writtenTag = written->StartTag(AWritten);
      const bool set = std::any_of(patched.Attributes.begin(), patched.Attributes.end(), [&](const auto& a) {
        std::size_t from = 0, to = 0;
        const std::string_view value = Attribute(writtenTag, a.first, &from, &to);
        return to > from && !SameValue(value, a.second);
      });
      if (!patched.OnlyWhenSet || set)
        edits.push_back(Insert(p.ReadChildren, p.ReadRoot, kWorkbookOrder, patched.List, own(*written)));
      continue;
    }
    if (patched.Item.empty()) {
      PatchAttributes(ARead, *read, AWritten, *written, patched.Attributes, edits);
      continue;
    }
    if (!ChildrenOf(ARead, *read, readItems) || !ChildrenOf(AWritten, *written, writtenItems))
      return std::string(AWritten);
    readItems = Named(readItems, patched.Item);
    writtenItems = Named(writtenItems, patched.Item);
    for (std::size_t i = 0; i < readItems.size() && i < writtenItems.size(); ++i)
      PatchAttributes(ARead, readItems[i], AWritten, writtenItems[i], patched.Attributes, edits);
  }
  return Apply(ARead, edits);
}

namespace {

const std::vector<std::string_view> kWorksheetOrder = {"sheetPr",
                                                       "dimension",
                                                       "sheetViews",
                                                       "sheetFormatPr",
                                                       "cols",
                                                       "sheetData",
                                                       "sheetCalcPr",
                                                       "sheetProtection",
                                                       "protectedRanges",
                                                       "scenarios",
                                                       "autoFilter",
                                                       "sortState",
                                                       "dataConsolidate",
                                                       "customSheetViews",
                                                       "mergeCells",
                                                       "phoneticPr",
                                                       "conditionalFormatting",
                                                       "dataValidations",
                                                       "hyperlinks",
                                                       "printOptions",
                                                       "pageMargins",
                                                       "pageSetup",
                                                       "headerFooter",
                                                       "rowBreaks",
                                                       "colBreaks",
                                                       "customProperties",
                                                       "cellWatches",
                                                       "ignoredErrors",
                                                       "smartTags",
                                                       "drawing",
                                                       "legacyDrawing",
                                                       "legacyDrawingHF",
                                                       "drawingHF",
                                                       "picture",
                                                       "oleObjects",
                                                       "controls",
                                                       "webPublishItems",
                                                       "tableParts",
                                                       "extLst"};

// The attributes the model holds, with the defaults the writer leaves out.
const TAttributeDefaults kSheetViewAttributes = {{"windowProtection", "0"},
                                                 {"showFormulas", "0"},
                                                 {"showGridLines", "1"},
                                                 {"showRowColHeaders", "1"},
                                                 {"showZeros", "1"},
                                                 {"rightToLeft", "0"},
                                                 {"tabSelected", "0"},
                                                 {"showRuler", "1"},
                                                 {"showOutlineSymbols", "1"},
                                                 {"defaultGridColor", "1"},
                                                 {"showWhiteSpace", "1"},
                                                 {"view", "normal"},
                                                 {"topLeftCell", ""},
                                                 {"colorId", "64"},
                                                 {"zoomScale", "100"},
                                                 {"zoomScaleNormal", "0"},
                                                 {"zoomScaleSheetLayoutView", "0"},
                                                 {"zoomScalePageLayoutView", "0"},
                                                 {"workbookViewId", "0"}};
const TAttributeDefaults kSheetProtectionAttributes = {
    {"password", ""},       {"algorithmName", ""},      {"hashValue", ""},
    {"saltValue", ""},      {"spinCount", ""},          {"sheet", "0"},
    {"objects", "0"},       {"scenarios", "0"},         {"formatCells", "1"},
    {"formatColumns", "1"}, {"formatRows", "1"},        {"insertColumns", "1"},
    {"insertRows", "1"},    {"insertHyperlinks", "1"},  {"deleteColumns", "1"},
    {"deleteRows", "1"},    {"selectLockedCells", "0"}, {"sort", "1"},
    {"autoFilter", "1"},    {"pivotTables", "1"},       {"selectUnlockedCells", "0"}};
const TAttributeDefaults kPageSetupAttributes = {{"paperSize", "1"},         {"scale", "100"},
                                                 {"firstPageNumber", "1"},   {"fitToWidth", "1"},
                                                 {"fitToHeight", "1"},       {"pageOrder", "downThenOver"},
                                                 {"orientation", "default"}, {"usePrinterDefaults", "1"},
                                                 {"blackAndWhite", "0"},     {"draft", "0"},
                                                 {"cellComments", "none"},   {"useFirstPageNumber", "0"},
                                                 {"errors", "displayed"},    {"horizontalDpi", "600"},
                                                 {"verticalDpi", "600"},     {"copies", "1"}};
const TAttributeDefaults kHeaderFooterAttributes = {
    {"differentOddEven", "0"}, {"differentFirst", "0"}, {"scaleWithDoc", "1"}, {"alignWithMargins", "1"}};

// What the written part leaves out stands for an element that holds only defaults.
constexpr std::string_view kEmptyElement = "<e/>";

// The read element with its start tag patched and, unless AChildren is null,
// the children of those names (all of them when it holds no name) replaced by
// the text: where the first of them stood, else before the first child of
// the names after (AKeepAfter), else at the end of the content.
void PatchElement(const TParts& p, const TElement& ARead, std::string_view AWrittenTag,
                  const TAttributeDefaults& AAttributes, const std::vector<std::string_view>* AChildren,
                  const std::vector<std::string_view>& AKeepAfter, const std::string& AText,
                  std::vector<TEdit>& AEdits) {
  const std::string_view readTag = ARead.StartTag(p.Read);
  std::string tag = PatchedTag(readTag, AWrittenTag, AAttributes);
  if (AChildren == nullptr || (ARead.Empty && AText.empty())) {
    if (tag != readTag) AEdits.push_back({ARead.Begin, readTag.size(), std::move(tag)});
    return;
  }
  if (ARead.Empty) {
    tag.erase(tag.size() - 2);
    while (!tag.empty() && IsBlank(tag.back())) tag.pop_back();
    AEdits.push_back({ARead.Begin, readTag.size(), tag + ">" + AText + "</" + std::string(ARead.QName) + ">"});
    return;
  }
  if (tag != readTag) AEdits.push_back({ARead.Begin, readTag.size(), std::move(tag)});
  std::vector<TElement> children;
  ChildrenOf(p.Read, ARead, children);
  auto named = [](const std::vector<std::string_view>& AList, std::string_view ALocal) {
    return AList.empty() || std::find(AList.begin(), AList.end(), ALocal) != AList.end();
  };
  std::size_t at = std::string_view::npos;
  for (const TElement& c : children) {
    if (!named(*AChildren, c.Local())) continue;
    if (at == std::string_view::npos) at = c.Begin;
    AEdits.push_back({c.Begin, c.End - c.Begin, std::string()});
  }
  if (at == std::string_view::npos) {
    at = ARead.ContentEnd;
    for (const TElement& c : children)
      if (std::find(AKeepAfter.begin(), AKeepAfter.end(), c.Local()) != AKeepAfter.end()) {
        at = c.Begin;
        break;
      }
  }
  if (!AText.empty()) AEdits.push_back({at, 0, AText});
}

}  // namespace

bool SheetSettingsAsRead(std::string& AHead, std::string& ATail, std::string_view AWritten, std::uint32_t AChanged) {
  static constexpr std::string_view kRows = "<sheetData/>";
  const std::string read = AHead + std::string(kRows) + ATail;
  TParts p;
  if (!Open(read, AWritten, p, true)) return false;
  TElement empty;
  ElementAt(kEmptyElement, 0, empty);
  std::vector<TEdit> edits;
  auto own = [&](const TElement& e) { return Prefixed(e.Text(AWritten), p.Prefix); };
  auto childrenText = [&](const TElement* e, const std::vector<std::string_view>& ANames) {
    std::string text;
    std::vector<TElement> children;
    if (e == nullptr || !ChildrenOf(AWritten, *e, children)) return text;
    for (const TElement& c : children)
      if (ANames.empty() || std::find(ANames.begin(), ANames.end(), c.Local()) != ANames.end()) text += own(c);
    return text;
  };
  struct TRule {
    std::uint32_t Bit;
    std::string_view Name;
    enum { Attributes, Content, Whole, Views } Kind;
    const TAttributeDefaults* Defaults;
  };
  static const TRule kRules[] = {{wssViews, "sheetViews", TRule::Views, &kSheetViewAttributes},
                                 {wssProtection, "sheetProtection", TRule::Attributes, &kSheetProtectionAttributes},
                                 {wssPageSetup, "pageSetup", TRule::Attributes, &kPageSetupAttributes},
                                 {wssHeaderFooter, "headerFooter", TRule::Content, &kHeaderFooterAttributes},
                                 {wssRowBreaks, "rowBreaks", TRule::Whole, nullptr},
                                 {wssColBreaks, "colBreaks", TRule::Whole, nullptr}};
  static const std::vector<std::string_view> kAll, kViewChildren = {"pane", "selection"},
                                                   kAfterViewChildren = {"pivotSelection", "extLst"};
  for (const TRule& rule : kRules) {
    if ((AChanged & rule.Bit) == 0) continue;
    const TElement* read = Find(p.ReadChildren, rule.Name);
    const TElement* written = Find(p.WrittenChildren, rule.Name);
    if (read == nullptr) {
      if (written != nullptr)
        edits.push_back(Insert(p.ReadChildren, p.ReadRoot, kWorksheetOrder, rule.Name, own(*written)));
      continue;
    }
    const std::string_view writtenTag = written ? written->StartTag(AWritten) : empty.StartTag(kEmptyElement);
    switch (rule.Kind) {
      case TRule::Attributes: PatchElement(p, *read, writtenTag, *rule.Defaults, nullptr, kAll, {}, edits); break;
      case TRule::Content:
        PatchElement(p, *read, writtenTag, *rule.Defaults, &kAll, kAll, childrenText(written, kAll), edits);
        break;
      case TRule::Whole: edits.push_back({read->Begin, read->End - read->Begin, written ? own(*written) : ""}); break;
      case TRule::Views: {
        // Each window read takes the attributes, panes and selections of the
        // model's window of its place; what else it holds stays.
        std::vector<TElement> readViews, writtenViews;
        if (!ChildrenOf(p.Read, *read, readViews)) return false;
        readViews = Named(readViews, "sheetView");
        if (written != nullptr && ChildrenOf(AWritten, *written, writtenViews))
          writtenViews = Named(writtenViews, "sheetView");
        if (readViews.empty()) {
          edits.push_back({read->Begin, read->End - read->Begin, written ? own(*written) : ""});
          break;
        }
        for (std::size_t i = 0; i < readViews.size(); ++i) {
          const TElement* view = i < writtenViews.size() ? &writtenViews[i] : nullptr;
          PatchElement(p, readViews[i], view ? view->StartTag(AWritten) : empty.StartTag(kEmptyElement),
                       kSheetViewAttributes, &kViewChildren, kAfterViewChildren, childrenText(view, kViewChildren),
                       edits);
        }
        break;
      }
    }
  }
  // The rows stand where they stood: what is put in before them lengthens the head.
  std::size_t head = AHead.size();
  for (const TEdit& e : edits)
    if (e.Pos + e.Length <= AHead.size()) head = head + e.Text.size() - e.Length;
  const std::string out = Apply(read, edits);
  AHead = out.substr(0, head);
  ATail = out.substr(head + kRows.size());
  return true;
}

}  // namespace xlsxwrite
