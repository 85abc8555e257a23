// The extended-properties part "docProps/app.xml". A new workbook's is made
// from the document of the package data: the application, its version and the
// sheets. A workbook that was read keeps the part it had, company, security,
// named ranges and all; only what the run changes is written into it: the
// application and its version, and the lists of sheets (the heading pairs,
// each a group name and a count, and the titles of parts that the counts
// divide into groups), which must name the sheets the workbook now has.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "excel/XLSWriteXLSX.h"
#include "ooxml/oxPSimpleDOM.h"
#include "ooxml/oxParseDocPropsApp.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "spreadsheet/WbManager.h"

namespace {

const char* const kApplication = "Microsoft Excel";
const char* const kAppVersion = "12.000";
const char* const kVtNamespace = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";

// The children of Properties in the order of the schema.
constexpr std::string_view kPropertiesOrder =
    " Template Manager Company Pages Words Characters PresentationFormat Lines Paragraphs Slides Notes TotalTime"
    " HiddenSlides MMClips ScaleCrop HeadingPairs TitlesOfParts LinksUpToDate CharactersWithSpaces SharedDoc"
    " HyperlinkBase HLinks HyperlinksChanged DigSig Application AppVersion DocSecurity ";

std::string_view LocalName(std::string_view AName) {
  const auto colon = AName.find(':');
  return colon == std::string_view::npos ? AName : AName.substr(colon + 1);
}

std::string PrefixOf(std::string_view AName) {
  const auto colon = AName.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(AName.substr(0, colon + 1));
}

// Where the schema puts the child: larger is later; -1 for one it does not know.
int SchemaRank(std::string_view AName) {
  const auto at = kPropertiesOrder.find(" " + std::string(LocalName(AName)) + " ");
  return at == std::string_view::npos ? -1 : int(at);
}

TOxDOMNode* ChildNamed(TOxDOMNode* ANode, std::string_view ALocal) {
  if (ANode == nullptr) return nullptr;
  for (int i = 0; i < ANode->Count(); ++i)
    if (LocalName(ANode->GetItems(i)->Name) == ALocal) return ANode->GetItems(i);
  return nullptr;
}

// A new child of Properties, before the first child that the schema puts after it.
TOxDOMNode* InsertChild(TOxDOMNode* AProps, const std::string& AName) {
  const int rank = SchemaRank(AName);
  std::vector<std::unique_ptr<TOxDOMNode>> children;
  while (AProps->Count() > 0) children.push_back(AProps->Extract(0));
  TOxDOMNode* added = nullptr;
  for (auto& child : children) {
    if (added == nullptr && SchemaRank(child->Name) > rank) added = AProps->AddChild(AName);
    AProps->AddNode(std::move(child));
  }
  return added != nullptr ? added : AProps->AddChild(AName);
}

TOxDOMNode* SetText(TOxDOMNode* AProps, const std::string& APrefix, const char* ALocal, const std::string& AText) {
  TOxDOMNode* node = ChildNamed(AProps, ALocal);
  if (node == nullptr) node = InsertChild(AProps, APrefix + ALocal);
  node->Text = AText;
  return node;
}

// The prefix (with its colon) of the variant types, declared on Properties when it was not.
std::string VtPrefix(TOxDOMNode* AProps) {
  TOxDOMAttributes& attrs = AProps->Attributes();
  for (int i = 0; i < attrs.Count(); ++i) {
    const TOxDOMAttribute* a = attrs.GetItems(i);
    if (a->Value == kVtNamespace && a->Name.rfind("xmlns:", 0) == 0) return a->Name.substr(6) + ":";
  }
  attrs.Add("xmlns:vt", kVtNamespace);
  return "vt:";
}

std::string Key(std::string_view AName) { return AnsiUpperCase(AName); }

// Whether a named range's title ("Data_2!Print_Area", "'My data'!Total")
// belongs to one of the sheets.
bool NamesSheetOf(const std::string& ATitle, const std::unordered_set<std::string>& ASheets) {
  std::string sheet;
  if (!ATitle.empty() && ATitle[0] == '\'') {
    size_t i = 1;
    for (; i < ATitle.size(); ++i) {
      if (ATitle[i] != '\'') {
        sheet += ATitle[i];
      } else if (i + 1 < ATitle.size() && ATitle[i + 1] == '\'') {
        sheet += '\'';
        ++i;
      } else {
        break;
      }
    }
    if (i + 1 >= ATitle.size() || ATitle[i + 1] != '!') return false;
  } else {
    const auto bang = ATitle.find('!');
    if (bang == std::string::npos) return false;
    sheet = ATitle.substr(0, bang);
  }
  return ASheets.count(Key(sheet)) > 0;
}

// One heading pair and the titles it counts.
struct THeading {
  std::unique_ptr<TOxDOMNode> Name, Count;
  std::vector<std::unique_ptr<TOxDOMNode>> Titles;
  bool Sheets = false;  // it listed sheets of the workbook read
};

// The first child's text of a variant ("<vt:variant><vt:i4>2</vt:i4></vt:variant>").
TOxDOMNode* VariantValue(TOxDOMNode* AVariant) { return AVariant->Count() > 0 ? AVariant->GetItems(0) : nullptr; }

// The heading pairs and titles as groups; false when they do not agree with
// each other (the lists are then made anew).
bool ReadHeadings(TOxDOMNode* APairs, TOxDOMNode* ATitles, std::vector<THeading>& AGroups) {
  if (APairs == nullptr || ATitles == nullptr || APairs->Count() % 2 != 0) return false;
  for (int i = 0; i < APairs->Count(); ++i) {
    TOxDOMNode* value = VariantValue(APairs->GetItems(i));
    if (LocalName(APairs->GetItems(i)->Name) != "variant" || value == nullptr) return false;
    if (i % 2 == 1) {
      int count = -1;
      if (!TryStrToInt(value->Text, count) || count < 0) return false;
    }
  }
  int at = 0;
  for (int i = 0; i < APairs->Count(); i += 2) {
    const int count = StrToInt(VariantValue(APairs->GetItems(i + 1))->Text);
    if (count > ATitles->Count() - at) return false;
    at += count;
  }
  if (at != ATitles->Count()) return false;
  while (APairs->Count() > 0) {
    THeading h;
    h.Name = APairs->Extract(0);
    h.Count = APairs->Extract(0);
    const int count = StrToInt(VariantValue(h.Count.get())->Text);
    for (int k = 0; k < count; ++k) h.Titles.push_back(ATitles->Extract(0));
    AGroups.push_back(std::move(h));
  }
  return true;
}

std::unique_ptr<TOxDOMNode> NewVariant(const std::string& AVt, const char* AType, const std::string& AText) {
  auto variant = std::make_unique<TOxDOMNode>();
  variant->Name = AVt + "variant";
  variant->AddChild(AVt + AType)->Text = AText;
  return variant;
}

std::unique_ptr<TOxDOMNode> NewVector(const std::string& AVt, const char* ABaseType) {
  auto vector = std::make_unique<TOxDOMNode>();
  vector->Name = AVt + "vector";
  vector->AddAttribute("size", "0");
  vector->AddAttribute("baseType", ABaseType);
  return vector;
}

}  // namespace

void TXLSWriteXLSX::WriteDocPropsApp() {
  TWbFileData* data = FManager->FileData();
  TOxSimpleDOM* kept = data->GetKeptDocPropsApp();
  TOxDOMNode* props = kept->IsEmpty() ? nullptr : kept->Root()->GetItems(0);
  if (props != nullptr && LocalName(props->Name) == "Properties") {
    UpdateKeptDocPropsApp(props);
    TMemoryStream app;
    kept->SaveToStream(app, true);
    data->GetOPC()->AddDocPropsApp(app);
    return;
  }
  TOXDocDocPropsApp* doc = data->GetDocPropsApp();
  TCT_Properties* p = doc->GetProperties();
  TWbDataWorksheets* sheets = FManager->Worksheets();
  const int count = sheets->Count();
  p->Application = kApplication;
  p->AppVersion = kAppVersion;
  TCT_Vector* pairs = p->HeadingPairs->vector.get();
  pairs->baseType = 0;  // variant
  pairs->size = 2;
  pairs->GetVariants()->Clear();
  pairs->GetVariants()->Add()->lpstr = "Worksheets";
  pairs->GetVariants()->Add()->i4 = count;
  TCT_Vector* titles = p->TitlesOfParts->vector.get();
  titles->baseType = 11;  // lpstr
  titles->size = count;
  titles->lpstr->Clear();
  for (int i = 0; i < count; ++i) titles->lpstr->Add(sheets->GetItems(i)->Name);
  TMemoryStream app;
  doc->SaveToStream(app);
  data->GetOPC()->AddDocPropsApp(app);
}

void TXLSWriteXLSX::UpdateKeptDocPropsApp(TOxDOMNode* AProps) {
  const std::string prefix = PrefixOf(AProps->Name);
  SetText(AProps, prefix, "Application", kApplication);
  SetText(AProps, prefix, "AppVersion", kAppVersion);

  // The sheets now, and those of the workbook read that are gone.
  TWbDataWorksheets* sheets = FManager->Worksheets();
  std::unordered_set<std::string> now, removed;
  for (int i = 0; i < sheets->Count(); ++i) now.insert(Key(sheets->GetItems(i)->Name));
  for (const std::string& name : FManager->FileData()->SheetNamesRead())
    if (!now.count(Key(name))) removed.insert(Key(name));

  const std::string vt = VtPrefix(AProps);
  TOxDOMNode* pairsNode = ChildNamed(AProps, "HeadingPairs");
  TOxDOMNode* titlesNode = ChildNamed(AProps, "TitlesOfParts");
  TOxDOMNode* pairs = ChildNamed(pairsNode, "vector");
  TOxDOMNode* titles = ChildNamed(titlesNode, "vector");
  std::vector<THeading> groups;
  if (!ReadHeadings(pairs, titles, groups)) {
    // None, or lists that disagree: made as for a new workbook.
    groups.clear();
    if (pairsNode == nullptr) pairsNode = InsertChild(AProps, prefix + "HeadingPairs");
    if (titlesNode == nullptr) titlesNode = InsertChild(AProps, prefix + "TitlesOfParts");
    pairsNode->ClearChildren();
    titlesNode->ClearChildren();
    pairs = pairsNode->AddNode(NewVector(vt, "variant"));
    titles = titlesNode->AddNode(NewVector(vt, "lpstr"));
  }

  // A group that listed sheets read keeps the sheets it listed that are still
  // there; a sheet no group listed (a new one) goes to the first group that
  // listed a worksheet, or to a new group "Worksheets" first.
  std::unordered_map<std::string, int> groupOf;
  std::unordered_set<std::string> read;
  for (const std::string& name : FManager->FileData()->SheetNamesRead()) read.insert(Key(name));
  int worksheetGroup = -1, chartGroup = -1;
  for (int g = 0; g < int(groups.size()); ++g) {
    THeading& h = groups[size_t(g)];
    // A group of sheet names that an earlier group did not list (a named
    // range may have the name of a sheet).
    h.Sheets = !h.Titles.empty();
    for (const auto& t : h.Titles) h.Sheets = h.Sheets && read.count(Key(t->Text)) > 0 && !groupOf.count(Key(t->Text));
    if (!h.Sheets) continue;
    for (const auto& t : h.Titles) groupOf.emplace(Key(t->Text), g);
  }
  for (int i = 0; i < sheets->Count(); ++i) {
    const TWbDataWorksheet* s = sheets->GetItems(i);
    const auto found = groupOf.find(Key(s->Name));
    if (found == groupOf.end()) continue;
    int& first = s->ChartSheet ? chartGroup : worksheetGroup;
    if (first < 0) first = found->second;
  }
  const bool homeless = [&] {
    for (int i = 0; i < sheets->Count(); ++i) {
      const TWbDataWorksheet* s = sheets->GetItems(i);
      if (!groupOf.count(Key(s->Name)) && !(s->ChartSheet && chartGroup >= 0)) return true;
    }
    return false;
  }();
  if (homeless && worksheetGroup < 0) {
    THeading h;
    h.Name = NewVariant(vt, "lpstr", "Worksheets");
    h.Count = NewVariant(vt, "i4", "0");
    h.Sheets = true;
    groups.insert(groups.begin(), std::move(h));
    for (auto& entry : groupOf) ++entry.second;
    if (chartGroup >= 0) ++chartGroup;
    worksheetGroup = 0;
  }

  // The titles of the sheets, group by group in sheet order; the other
  // titles as they were, but those of named ranges of sheets that are gone.
  // A new title is of the type the titles read have (vt:lpstr or vt:lpwstr).
  std::string titleName = vt + "lpstr";
  for (const THeading& h : groups)
    if (!h.Titles.empty()) {
      titleName = h.Titles.front()->Name;
      break;
    }
  std::unordered_map<std::string, std::unique_ptr<TOxDOMNode>> sheetTitles;
  std::vector<std::vector<const TWbDataWorksheet*>> members(groups.size());
  for (THeading& h : groups) {
    if (!h.Sheets) continue;
    for (auto& t : h.Titles) {
      const std::string key = Key(t->Text);
      sheetTitles.emplace(key, std::move(t));
    }
    h.Titles.clear();
  }
  for (int i = 0; i < sheets->Count(); ++i) {
    const TWbDataWorksheet* s = sheets->GetItems(i);
    const auto found = groupOf.find(Key(s->Name));
    const int g = found != groupOf.end()             ? found->second
                  : s->ChartSheet && chartGroup >= 0 ? chartGroup
                                                     : worksheetGroup;
    members[size_t(g)].push_back(s);
  }
  int total = 0, kept = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    THeading& h = groups[g];
    const bool wasEmpty = h.Titles.empty() && !h.Sheets;
    std::vector<std::unique_ptr<TOxDOMNode>> list;
    if (h.Sheets) {
      for (const TWbDataWorksheet* s : members[g]) {
        auto found = sheetTitles.find(Key(s->Name));
        std::unique_ptr<TOxDOMNode> title;
        if (found != sheetTitles.end() && found->second) {
          title = std::move(found->second);
        } else {
          title = std::make_unique<TOxDOMNode>();
          title->Name = titleName;
        }
        title->Text = s->Name;
        list.push_back(std::move(title));
      }
    } else {
      for (auto& t : h.Titles)
        if (!NamesSheetOf(t->Text, removed)) list.push_back(std::move(t));
    }
    // A group left without titles goes; one that had none when read stays.
    if (list.empty() && !wasEmpty) continue;
    if (TOxDOMNode* count = VariantValue(h.Count.get())) count->Text = std::to_string(list.size());
    pairs->AddNode(std::move(h.Name));
    pairs->AddNode(std::move(h.Count));
    for (auto& t : list) titles->AddNode(std::move(t));
    total += int(list.size());
    ++kept;
  }
  pairs->Attributes().SetIntValue("size", 2 * kept);
  titles->Attributes().SetIntValue("size", total);
}
