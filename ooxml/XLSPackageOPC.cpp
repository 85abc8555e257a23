#include "ooxml/XLSPackageOPC.h"

#include <algorithm>
#include <unordered_map>

#include "ooxml/oxParseContentType.h"
#include "ooxml/oxParseOPC.h"
#include "platform/rtl/StrUtils.h"

namespace OPC {
const char* const RelNamespace = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const ContentTypesNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";
const char* const RelTypeCoreProperties =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
const char* const RelTypeChartColorStyle = "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle";
const char* const RelTypeChartStyle = "http://schemas.microsoft.com/office/2011/relationships/chartStyle";
// RelType("worksheet") gives the officeDocument relationships namespace followed by "/worksheet".
std::string RelType(std::string_view name) {
  return "http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + std::string(name);
}

// Resolves "." and ".." segments of a slash-separated path.
std::string NormalizePath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // With "<=" the text after the last "/" is handled too: end becomes the size, and start then
  // passes it.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // Empty segments from "//", a leading "/" or a trailing "/" are dropped below, so "/xl//a.xml"
    // gives "xl/a.xml".
    std::string seg(path.substr(start, end - start));
    if (seg == "..") {
      // ".." at the top is dropped: "xl/worksheets/../media/./image1.png" gives
      // "xl/media/image1.png", and "../a" gives "a".
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}
const char* const MacroWorkbookType = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
}  // namespace OPC

namespace {

const char* const kCtSheetMain = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
const char* const kCtTemplateMain = "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
const char* const kCtMacroSheetMain = OPC::MacroWorkbookType;
const char* const kCtMacroTemplateMain = "application/vnd.ms-excel.template.macroEnabled.main+xml";
const char* const kCtMacroAddinMain = "application/vnd.ms-excel.addin.macroEnabled.main+xml";
const char* const kCtApp = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
const char* const kCtCore = "application/vnd.openxmlformats-package.core-properties+xml";
const char* const kCtTheme = "application/vnd.openxmlformats-officedocument.theme+xml";
const char* const kCtWorksheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
const char* const kCtChartsheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml";
const char* const kCtDialogsheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.dialogsheet+xml";
const char* const kCtSharedStrings = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
const char* const kCtStyles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
const char* const kCtConnections = "application/vnd.openxmlformats-officedocument.spreadsheetml.connections+xml";
const char* const kCtExternalLink = "application/vnd.openxmlformats-officedocument.spreadsheetml.externalLink+xml";
const char* const kCtPivotCacheDefinition =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml";
const char* const kCtPivotCacheRecords =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml";
const char* const kCtPivotTable = "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotTable+xml";
const char* const kCtComments = "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
const char* const kCtDrawing = "application/vnd.openxmlformats-officedocument.drawing+xml";
const char* const kCtTable = "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
const char* const kCtQueryTable = "application/vnd.openxmlformats-officedocument.spreadsheetml.queryTable+xml";
const char* const kCtChart = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
const char* const kCtChartColorStyle = "application/vnd.ms-office.chartcolorstyle+xml";
const char* const kCtChartStyle = "application/vnd.ms-office.chartstyle+xml";

// The path without one leading and one trailing "/".
std::string StripSlashes(std::string_view s) {
  // Only one slash at each end: "/xl/" gives "xl".
  if (!s.empty() && s.front() == '/') s.remove_prefix(1);
  if (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

// Only the first "%s" is replaced; a pattern without one comes back unchanged.
std::string Format1(const char* pattern, std::string_view arg) {
  std::string s(pattern);
  const auto at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, arg);
  return s;
}

// "sheet%d.xml" with 3 gives "sheet3.xml".
std::string WithNumber(std::string_view pattern, int number) {
  std::string s(pattern);
  const auto at = s.find("%d");
  if (at != std::string::npos) s.replace(at, 2, std::to_string(number));
  return s;
}

}  // namespace

// ---- TOPCItem ---------------------------------------------------------------------------

TOPCItem::TOPCItem(TOPCContainer* container, TOPCItem* parent) : Container(container), Parent(parent) {}
TOPCItem::~TOPCItem() = default;

// at() throws std::out_of_range for an index outside the children.
TOPCItem* TOPCItem::GetItems(int index) const { return FChildren.at(static_cast<size_t>(index)).second.get(); }

// The id is the key this item has in its parent's list, found by a linear search; the root has
// none.
std::string TOPCItem::GetId() const {
  if (Parent == nullptr) return std::string();
  for (const auto& [id, child] : Parent->FChildren)
    if (child.get() == this) return id;
  return std::string();
}

// The target as the relationship names it, relative to the parent, unlike GetFullPath.
std::string TOPCItem::GetPartName() const { return Folder.empty() ? FileName : Folder + "/" + FileName; }

// An own absolute folder gives the path directly. Otherwise each item up the chain puts its folder
// in front, until the root (empty FileName) or an absolute folder: a drawing
// "../drawings/drawing1.xml" of "worksheets/sheet1.xml" under "xl/workbook.xml" gives
// "xl/worksheets/../drawings/drawing1.xml", normalised to "xl/drawings/drawing1.xml".
std::string TOPCItem::GetFullPath() const {
  if (!Folder.empty() && Folder.front() == '/') return OPC::NormalizePath(Folder.substr(1) + "/" + FileName);
  std::string path = StripSlashes(FileName);
  for (const TOPCItem* item = this; item != nullptr && !item->FileName.empty(); item = item->Parent) {
    if (!item->Folder.empty()) path = StripSlashes(item->Folder) + "/" + path;
    // A target given as an absolute name does not depend on the parts above it.
    if (!item->Folder.empty() && item->Folder.front() == '/') break;
  }
  return OPC::NormalizePath(path);
}

std::string TOPCItem::GetFolder() const {
  const std::string full = GetFullPath();
  const auto slash = full.rfind('/');
  // A part at the package top has an empty folder.
  return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

// "xl/worksheets/sheet1.xml" gives "xl/worksheets/_rels/sheet1.xml.rels"; for the root,
// "/_rels/.rels" loses its slash and becomes "_rels/.rels".
std::string TOPCItem::GetRelsName() const {
  std::string name = GetFolder() + "/_rels/" + FileName + ".rels";
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  return name;
}

TOPCItem* TOPCItem::FindById(std::string_view id) const {
  // A second item for an already loaded part holds no children; lookups go to the first item,
  // which holds them.
  if (Alias != nullptr) return Alias->FindById(id);
  for (const auto& [key, child] : FChildren)
    if (SameText(key, id)) return child.get();
  return nullptr;
}

bool TOPCItem::FindByType(std::string_view type, TOPCItemList& list, bool clearFirst) const {
  if (Alias != nullptr) return Alias->FindByType(type, list, clearFirst);
  if (clearFirst) list.clear();
  // Types must match exactly.
  for (const auto& entry : FChildren)
    if (entry.second->RelType == type) list.push_back(entry.second.get());
  // Reports whether the list holds anything, so with clearFirst false, items already in the list
  // count as found.
  return !list.empty();
}

TOPCItem* TOPCItem::FindOneByType(std::string_view type) const {
  if (Alias != nullptr) return Alias->FindOneByType(type);
  TOPCItem* found = nullptr;
  for (const auto& entry : FChildren) {
    if (entry.second->RelType != type) continue;
    // Two children of the type throw; none gives null.
    if (found != nullptr) throw Exception(Format1("OPC: only one item of type %s excpected", type));
    found = entry.second.get();
  }
  return found;
}

std::string TOPCItem::GetTargetById(std::string_view id) const {
  const TOPCItem* child = FindById(id);
  return child == nullptr ? std::string() : child->GetPartName();
}

std::string TOPCItem::NewId() const {
  // Counts up from Count() + 1: with rId1 to rId3 taken it gives rId4, or rId5 when a read package
  // already uses rId4.
  for (int n = Count() + 1;; ++n) {
    std::string id = "rId" + std::to_string(n);
    if (FindById(id) == nullptr) return id;
  }
}

TOPCItem* TOPCItem::AddChildWithId(std::string_view id, std::string_view type, std::string_view target,
                                   uint8_t targetMode) {
  auto child = std::make_unique<TOPCItem>(Container, this);
  // The position among the siblings at the time of adding.
  child->Index = Count();
  child->RelType = std::string(type);
  child->TargetMode = targetMode;
  // Mode 0 is external: the target stays whole in FileName. An internal target is split at its
  // last "/": "../media/image1.png" gives Folder "../media" and FileName "image1.png".
  if (targetMode == 0) {
    child->FileName = std::string(target);
  } else {
    const auto slash = target.rfind('/');
    if (slash == std::string_view::npos) {
      child->FileName = std::string(target);
    } else {
      child->Folder = std::string(target.substr(0, slash));
      child->FileName = std::string(target.substr(slash + 1));
    }
  }
  TOPCItem* result = child.get();
  FChildren.emplace_back(std::string(id), std::move(child));
  return result;
}

TOPCItem* TOPCItem::AddChild(std::string_view type, std::string_view target) {
  // A child with the same target as written is returned instead of a second relationship; its type
  // is not compared.
  for (const auto& entry : FChildren)
    if (entry.second->GetPartName() == target) return entry.second.get();
  return AddChildWithId(NewId(), type, target, 1);
}

TOPCItem* TOPCItem::AddExternalChild(std::string_view type, std::string_view target) {
  return AddChildWithId(NewId(), type, target, 0);
}

void TOPCItem::MarkReadDeep() {
  Read = true;
  // The Read guard keeps a shared part from being walked again through each alias.
  if (Alias != nullptr && !Alias->Read) Alias->MarkReadDeep();
  for (auto& entry : FChildren) entry.second->MarkReadDeep();
}

void TOPCItem::Clear() {
  // Drops the raw copy that LoadUnreadItems took.
  Raw.reset();
  FChildren.clear();
}

// ---- content types ----------------------------------------------------------------------

void TOPC_ContentTypes::AddDefault(std::string_view extension, std::string_view type) {
  // A second Default for the same extension (matched with case) is ignored; the first one stays.
  for (const auto& item : FItems)
    if (dynamic_cast<TOPC_ContentTypeDefault*>(item.get()) && item->Key == extension) return;
  FItems.push_back(std::make_unique<TOPC_ContentTypeDefault>(std::string(extension), std::string(type)));
}

void TOPC_ContentTypes::AddOverride(std::string_view partName, std::string_view type) {
  std::string name(partName);
  // Part names are kept with a leading "/": "xl/styles.xml" becomes "/xl/styles.xml", and
  // duplicates are ignored.
  if (name.empty() || name.front() != '/') name.insert(0, "/");
  for (const auto& item : FItems)
    if (dynamic_cast<TOPC_ContentTypeOverride*>(item.get()) && item->Key == name) return;
  FItems.push_back(std::make_unique<TOPC_ContentTypeOverride>(name, std::string(type)));
}

std::string TOPC_ContentTypes::FindDefault(std::string_view extension) const {
  for (const auto& item : FItems)
    if (dynamic_cast<TOPC_ContentTypeDefault*>(item.get()) && SameText(item->Key, extension)) return item->ContentType;
  return std::string();
}

void TOPC_ContentTypes::SetDefault(std::string_view extension, std::string_view type) {
  for (const auto& item : FItems)
    if (dynamic_cast<TOPC_ContentTypeDefault*>(item.get()) && SameText(item->Key, extension)) {
      item->ContentType = std::string(type);
      return;
    }
  // After the other Defaults, before the Overrides.
  auto at = std::find_if(FItems.begin(), FItems.end(), [](const auto& item) {
    return dynamic_cast<TOPC_ContentTypeOverride*>(item.get()) != nullptr;
  });
  FItems.insert(at, std::make_unique<TOPC_ContentTypeDefault>(std::string(extension), std::string(type)));
}

std::string TOPC_ContentTypes::ExtensionOf(std::string_view partName) {
  const auto slash = partName.rfind('/');
  const auto dot = partName.rfind('.');
  // "xl/media/image1.png" gives "png"; "a.b/c" gives empty, because its dot is in a folder name.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string();
  return std::string(partName.substr(dot + 1));
}

std::string TOPC_ContentTypes::FindOverride(std::string_view partName) const {
  std::string name(partName);
  if (name.empty() || name.front() != '/') name.insert(0, "/");
  for (const auto& item : FItems)
    if (dynamic_cast<TOPC_ContentTypeOverride*>(item.get()) && item->Key == name) return item->ContentType;
  return std::string();
}

void TOPC_ContentTypes::Reset() {
  FItems.clear();
  AddDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
  AddDefault("xml", "application/xml");
  // Spreadsheet packages preset vml and bin Defaults and leave bmp out.
  if (SpreadsheetDefaults) {
    AddDefault("vml", "application/vnd.openxmlformats-officedocument.vmlDrawing");
    AddDefault("bin", "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings");
  }
  AddDefault("jpeg", "image/jpeg");
  AddDefault("png", "image/png");
  if (!SpreadsheetDefaults) AddDefault("bmp", "image/bmp");
  AddDefault("wmf", "image/x-wmf");
  AddDefault("emf", "image/x-emf");
}

// ---- TOPCContainer ----------------------------------------------------------------------

TOPCContainer::TOPCContainer() : FRoot(std::make_unique<TOPCItem>(this, nullptr)) {
  // The root has an empty FileName, which GetFullPath and GetRelsName take as the package top.
  FRoot->RelType = "__ROOT__";
  ContentTypes.Reset();
}

TOPCContainer::~TOPCContainer() = default;

void TOPCContainer::Clear() {
  FRoot->Clear();
  // The claimed names and expected types belong to one write, so they go with the items.
  FPartNames.clear();
  FExpectedTypes.clear();
  KeptDefaults.clear();
  ContentTypes.Reset();
}

namespace {

// A package holds each part once. Part names compare without regard to ASCII
// case, and a zip item named with a "/" in front stands for the part named
// without it: a second item for one part leaves open which of them the
// package means (readers take either), so the package is damaged.
void CheckEachPartOnce(const TXLSZipArchive& AZip) {
  // Lowered part name to the first zip name seen, so the message can give both spellings.
  std::unordered_map<std::string, const std::string*> seen;
  for (int i = 0; i < AZip.Count(); ++i) {
    const std::string& name = AZip.GetItems(i)->GetFileName();
    std::string_view part = name;
    if (!part.empty() && part.front() == '/') part.remove_prefix(1);
    // A folder's entry is skipped.
    if (part.empty() || part.back() == '/') continue;  // a folder's item holds no part
    const auto [at, isNew] = seen.emplace(LowerCase(part), &name);
    if (!isNew)
      throw Exception("The part \"" + *at->second + "\" is in the package more than once" +
                      (name == *at->second ? std::string() : " (also as \"" + name + "\")") + ": the file is damaged");
  }
}

}  // namespace

void TOPCContainer::OpenRead(TStream& stream) {
  // Mode is 0 when closed, 1 when reading, 2 when writing; a read needs a closed container.
  if (Mode != 0) throw Exception("OPC is allready open");
  auto zip = std::make_unique<TXLSZipArchiveIntfXLS>();
  // The reference is taken before ownership moves into FZip, because the part check needs the
  // archive itself.
  TXLSZipArchive& archive = zip->Archive();
  FZip = std::move(zip);
  // Clear leaves FZip alone, so the new archive survives it.
  Clear();
  Mode = 1;
  FZip->OpenRead(stream);
  CheckEachPartOnce(archive);
  // The table is the package's own, without the presets of a package written here.
  ContentTypes.Clear();
  if (std::unique_ptr<TStream> types = GetContentTypesStream()) {
    TOXDocContentType doc;
    doc.LoadFromStream(*types);
    TCT_Types* t = doc.GetTypes();
    for (int i = 0; i < t->Default->Count(); ++i)
      ContentTypes.AddDefault(t->Default->GetItems(i)->Extension, t->Default->GetItems(i)->ContentType);
    for (int i = 0; i < t->Override->Count(); ++i)
      ContentTypes.AddOverride(t->Override->GetItems(i)->PartName, t->Override->GetItems(i)->ContentType);
  }
  std::vector<std::string> path;
  std::unordered_map<std::string, TOPCItem*> loaded;
  // loaded maps a part's full path to the first item that reached it.
  LoadRelationships(FRoot.get(), path, loaded);
}

// Depth first from the package root. The parts on the way down are remembered, so a
// package whose relationships lead back to a part above is refused. A part that
// more than one relationship leads to has its own relationships loaded once; the
// other relationships to it are aliases of the first, so shared parts cost their
// relationships once however often they are reached.
void TOPCContainer::LoadRelationships(TOPCItem* item, std::vector<std::string>& path,
                                      std::unordered_map<std::string, TOPCItem*>& loaded) {
  const std::string relsName = item->GetRelsName();
  // A part without a relationship file returns before the cycle check, so it may be reached any
  // number of times.
  if (FZip->IndexOf(relsName) < 0) return;
  const std::string self = item->GetFullPath();
  // path holds the full paths on the current way down; meeting one again throws.
  if (std::find(path.begin(), path.end(), self) != path.end())
    throw Exception("Cyclic relationships in OPC: " + relsName);
  // The root is kept out of the map, since it is no part.
  if (item->Parent != nullptr) {
    auto [at, isNew] = loaded.emplace(self, item);
    if (!isNew) {
      // A later item for the same part becomes an alias and loads nothing.
      item->Alias = at->second;
      return;
    }
  }
  path.push_back(self);
  TOXDocOPC doc;
  {
    std::unique_ptr<TStream> stream = FZip->OpenFile(relsName);
    doc.LoadFromStream(*stream);
  }
  TCT_RelationshipOxList& rels = *doc.GetRelationships()->Relationship;
  for (int i = 0; i < rels.Count(); ++i) {
    const TCT_Relationship* r = rels.GetItems(i);
    // External targets are not parts and are not followed.
    const uint8_t mode = r->TargetMode == tmExternal ? 0 : 1;
    // An internal relationship without a target makes no item at all.
    if (mode == 1 && r->Target.empty()) continue;
    TOPCItem* child = item->AddChildWithId(r->Id, r->Type, r->Target, mode);
    if (mode == 1) LoadRelationships(child, path, loaded);
  }
  // Popped after the children, so a sibling branch may reach the same part without counting as a
  // cycle.
  path.pop_back();
}

// Nothing is cleared here: items and presets stay as they are.
void TOPCContainer::OpenWrite(TStream& stream) {
  FZip = std::make_unique<TXLSZipArchiveIntfXLS>();
  Mode = 2;
  FZip->OpenWrite(stream);
}

void TOPCContainer::Close() {
  if (Mode == 2 && FZip) {
    // The guard sets Mode to 0 even when a write below throws, so the container is closed either
    // way.
    struct ModeReset {
      int& mode;
      ~ModeReset() { mode = 0; }
    } reset{Mode};
    // The parts are already in the zip; the table goes first, then the relationship files from the
    // root down, then the zip is closed.
    WriteContentTypes();
    WriteRelationships(FRoot.get());
    FZip->Close();
  }
  Mode = 0;
}

void TOPCContainer::WriteContentTypes() {
  // Kept Defaults replace or join the table's Defaults; "rels" and empty entries are skipped, so
  // the relationships Default stays the preset.
  for (const auto& [extension, type] : KeptDefaults)
    if (!SameText(extension, "rels") && !extension.empty() && !type.empty()) ContentTypes.SetDefault(extension, type);
  // An Override is added only where none exists and the Default of the extension gives another
  // type: "xl/drawings/vmlDrawing1.vml" needs none while the vml preset stands, and gets one when
  // a kept Default changed "vml".
  for (const auto& [partName, type] : FExpectedTypes)
    if (ContentTypes.FindOverride(partName).empty() &&
        ContentTypes.FindDefault(TOPC_ContentTypes::ExtensionOf(partName)) != type)
      ContentTypes.AddOverride(partName, type);
  TOXDocContentType doc;
  doc.Root->Namespaces->Add(std::string("xmlns=\"") + OPC::ContentTypesNamespace + "\"");
  TCT_Types* types = doc.GetTypes();
  for (int i = 0; i < ContentTypes.Count(); ++i) {
    TOPC_ContentType* ct = ContentTypes.GetItems(i);
    if (dynamic_cast<TOPC_ContentTypeOverride*>(ct)) {
      TCT_Override* o = types->Override->Add();
      o->ContentType = ct->ContentType;
      o->PartName = ct->Key;
    } else {
      TCT_Default* d = types->Default->Add();
      d->Extension = ct->Key;
      d->ContentType = ct->ContentType;
    }
  }
  TMemoryStream data;
  doc.SaveToStream(data);
  data.SetPosition(0);
  // The table always lies at the package top.
  FZip->AddFile("[Content_Types].xml", data);
}

void TOPCContainer::WriteRelationships(TOPCItem* item) {
  // Items without children write no relationship file.
  if (item->Count() == 0) return;
  TOXDocOPC doc;
  // An empty RelNamespace writes no default namespace; TOPC_XLSX sets it.
  if (!RelNamespace.empty()) doc.Root->Namespaces->Add("xmlns=\"" + RelNamespace + "\"");
  for (int i = 0; i < item->Count(); ++i) {
    TOPCItem* child = item->GetItems(i);
    TCT_Relationship* r = doc.GetRelationships()->Relationship->Add();
    r->Id = child->GetId();
    r->Type = child->RelType;
    // Only external relationships carry a TargetMode.
    if (child->TargetMode == 0) r->TargetMode = tmExternal;
    // The target is written relative, as the part name, not as the full path.
    r->Target = child->GetPartName();
  }
  TMemoryStream data;
  doc.SaveToStream(data);
  data.SetPosition(0);
  FZip->AddFile(item->GetRelsName(), data);
  // Children's files follow their parent's.
  for (int i = 0; i < item->Count(); ++i) WriteRelationships(item->GetItems(i));
}

TOPCItem* TOPCContainer::AddItem(TOPCItem* parent, std::string_view relType, std::string_view contentType,
                                 std::string_view target) {
  // AddChild returns an existing child with the same target, so adding a target twice yields one
  // item.
  TOPCItem* item = parent->AddChild(relType, target);
  // State 2 is what the write calls check for.
  item->State = 2;
  ClaimPartName(item);
  // A given type becomes an Override at the full path; without one, the preset Default of the
  // extension is expected.
  if (!contentType.empty())
    ContentTypes.AddOverride(item->GetFullPath(), contentType);
  else
    ExpectPresetType(item);
  return item;
}

TOPCItem* TOPCContainer::AddItemWithId(TOPCItem* parent, std::string_view id, std::string_view relType,
                                       std::string_view contentType, std::string_view target) {
  std::string useId(id);
  // The given id is kept unless it is empty or taken; otherwise the same rIdN search as NewId.
  if (useId.empty() || parent->FindById(useId) != nullptr) {
    for (int n = parent->Count() + 1;; ++n) {
      useId = "rId" + std::to_string(n);
      if (parent->FindById(useId) == nullptr) break;
    }
  }
  TOPCItem* item = parent->AddChildWithId(useId, relType, target, 1);
  item->State = 2;
  ClaimPartName(item);
  if (!contentType.empty())
    ContentTypes.AddOverride(item->GetFullPath(), contentType);
  else
    ExpectPresetType(item);
  return item;
}

// The preset Default of the part's extension is the type meant for it, whatever
// Defaults a read package brings.
void TOPCContainer::ExpectPresetType(TOPCItem* item) {
  const std::string full = item->GetFullPath();
  const std::string type = ContentTypes.FindDefault(TOPC_ContentTypes::ExtensionOf(full));
  // The type is fixed when the item is added, so a Default changed later at Close brings an
  // Override; an extension without a Default expects nothing.
  if (!type.empty()) FExpectedTypes[full] = type;
}

void TOPCContainer::ExpectContentType(TOPCItem* item, std::string_view type) {
  // Null items and empty types are ignored; a later call replaces the earlier type.
  if (item != nullptr && !type.empty()) FExpectedTypes[item->GetFullPath()] = std::string(type);
}

TOPCItem* TOPCContainer::WrittenPart(std::string_view fullPath) const {
  // Paths are compared with case.
  const auto it = FPartNames.find(std::string(fullPath));
  return it == FPartNames.end() ? nullptr : it->second;
}

void TOPCContainer::ClaimPartName(TOPCItem* item) {
  // Names are only claimed while writing.
  if (Mode != 2) return;
  std::string full = item->GetFullPath();
  auto it = FPartNames.find(full);
  if (it == FPartNames.end()) {
    FPartNames.emplace(full, item);
    return;
  }
  // The same item again, as AddChild can return, keeps its name.
  if (it->second == item) return;
  // The name is taken by another part: "name_2.ext", "name_3.ext" ...
  const std::string file = item->FileName;
  const auto dot = file.rfind('.');
  const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
  for (int n = 2;; ++n) {
    // "sheet1.xml" taken gives "sheet1_2.xml", then "sheet1_3.xml"; "name" gives "name_2". Only
    // FileName changes, so the relationship written at Close carries the new name.
    item->FileName = stem + "_" + std::to_string(n) + ext;
    full = item->GetFullPath();
    if (FPartNames.find(full) == FPartNames.end()) break;
  }
  FPartNames.emplace(full, item);
}

TOPCItem* TOPCContainer::AddExternalItem(TOPCItem* parent, std::string_view relType, std::string_view target) {
  TOPCItem* item = parent->AddExternalChild(relType, target);
  // External items claim no name and get no content type.
  item->State = 2;
  return item;
}

TStream* TOPCContainer::CreateItemStream(TOPCItem* item) {
  // Only items added for writing; the stream is handed back with CloseItemStream.
  if (item == nullptr || item->State != 2) throw Exception("OPC Item is not opened for writing.");
  const std::string full = item->GetFullPath();
  std::string folder, file;
  TXLSZipArchiveIntfXLS::SplitName(full, folder, file);
  return FZip->CreateFileInFolder(folder, file);
}

void TOPCContainer::CloseItemStream(TOPCItem*, TStream* stream) { FZip->CloseFile(stream); }

void TOPCContainer::WriteItem(TOPCItem* item, TStream& stream) {
  if (item == nullptr || item->State != 2) throw Exception("OPC Item is not opened for writing.");
  std::string folder, file;
  TXLSZipArchiveIntfXLS::SplitName(item->GetFullPath(), folder, file);
  // Rewound, so the whole stream is written whatever its position.
  stream.SetPosition(0);
  FZip->AddFileInFolder(folder, file, stream);
}

void TOPCContainer::WriteRawItem(TOPCItem* item, const TXLSZipRawEntry& raw) {
  if (item == nullptr || item->State != 2) throw Exception("OPC Item is not opened for writing.");
  // The entry goes in still compressed, as read.
  FZip->AddRawFile(item->GetFullPath(), raw);
}

namespace {

// A part that a relationship names and the package lacks, or holds empty:
// no reader takes such a workbook, and an empty part carried into the new
// file would make it one of them.
std::string PartRefused(const TOPCItem& AItem, const char* AWhat) {
  const TOPCItem* parent = AItem.Parent;
  return "The part \"" + AItem.GetFullPath() + "\" that \"" +
         (parent != nullptr && parent->Parent != nullptr ? parent->GetFullPath() : std::string("_rels/.rels")) +
         "\" refers to is " + AWhat;
}

}  // namespace

void TOPCContainer::CheckItemHeld(const TOPCItem& item) const {
  if (FZip->IndexOf(item.GetFullPath()) >= 0) return;
  // A package read without its directory says so when a part is not found.
  auto* zip = dynamic_cast<TXLSZipArchiveIntfXLS*>(FZip.get());
  // Any other zip interface always throws for a part it does not hold.
  if (zip == nullptr || !zip->Archive().WithoutDirectory()) throw Exception(PartRefused(item, "missing"));
}

std::shared_ptr<TXLSZipRawEntry> TOPCContainer::ReadRawItem(TOPCItem* item) {
  CheckItemHeld(*item);
  std::shared_ptr<TXLSZipRawEntry> raw = FZip->ReadRaw(item->GetFullPath());
  // An entry with no uncompressed bytes is refused, as OpenItemStream refuses an empty stream.
  if (raw->UncompressedSize == 0) throw Exception(PartRefused(*item, "empty"));
  // A part taken in counts as read, and LoadUnreadItems leaves it out.
  if (MarkOnOpen) item->MarkRead();
  return raw;
}

void TOPCContainer::CloseItem(TOPCItem* item) {
  // Items in state 1 or 2 may be closed, whichever it is; a closed item throws.
  if (item == nullptr || (item->State != 1 && item->State != 2)) throw Exception("Close on not open OPC Item.");
  item->State = 0;
}

TOPCItem* TOPCContainer::OpenChildById(TOPCItem* parent, std::string_view relType, std::string_view id) {
  TOPCItem* child = parent->FindById(id);
  if (child == nullptr) return nullptr;
  // An id of another type throws, while a missing id gives null.
  if (child->RelType != relType) throw Exception(Format1("OPC Item is not of excpected type \"%s\"", relType));
  child->State = 1;
  return child;
}

TOPCItem* TOPCContainer::OpenChildByType(TOPCItem* parent, std::string_view relType) {
  TOPCItem* child = parent->FindOneByType(relType);
  // FindOneByType throws when the type occurs twice.
  if (child != nullptr) child->State = 1;
  return child;
}

std::unique_ptr<TStream> TOPCContainer::OpenItemStream(TOPCItem* item) {
  CheckItemHeld(*item);
  std::unique_ptr<TStream> stream = FZip->OpenFile(item->GetFullPath());
  if (stream->GetSize() == 0) throw Exception(PartRefused(*item, "empty"));
  if (MarkOnOpen) item->MarkRead();
  return stream;
}

std::unique_ptr<TStream> TOPCContainer::GetContentTypesStream() {
  // Null when no zip is open or it has no table; OpenRead then keeps an empty table.
  if (!FZip || FZip->IndexOf("[Content_Types].xml") < 0) return nullptr;
  return FZip->OpenFile("[Content_Types].xml");
}

void TOPCContainer::LoadUnreadItems(TOPCItemList& list) {
  std::vector<TOPCItem*> stack;
  // Every item with a file name and not read, in tree order, external ones included; aliases have
  // no children, so shared parts are walked once.
  std::function<void(TOPCItem*)> collect = [&](TOPCItem* item) {
    for (int i = 0; i < item->Count(); ++i) {
      TOPCItem* child = item->GetItems(i);
      if (!child->FileName.empty() && !child->Read) list.push_back(child);
      collect(child);
    }
  };
  collect(FRoot.get());
  // Each part is taken as it lies compressed, once however many relationships
  // lead to it: nothing of it is inflated.
  std::unordered_map<std::string, std::shared_ptr<const TXLSZipRawEntry>> copies;
  for (TOPCItem* item : list) {
    // External items stay in the list, without content type or raw data.
    if (item->TargetMode != 1) continue;
    const std::string full = item->GetFullPath();
    // A part missing from the zip keeps a null Raw.
    if (FZip->IndexOf(full) < 0) continue;
    item->ContentType = ContentTypes.FindOverride(full);
    // The flag tells whether the type came from a Default rather than an Override.
    item->ContentTypeIsDefault = item->ContentType.empty();
    if (item->ContentTypeIsDefault) item->ContentType = ContentTypes.FindDefault(TOPC_ContentTypes::ExtensionOf(full));
    auto known = copies.find(full);
    if (known != copies.end()) {
      item->Raw = known->second;
      continue;
    }
    item->Raw = FZip->ReadRaw(full);
    copies.emplace(full, item->Raw);
  }
}

TOPCItem* TOPCContainer::AddAndWrite(TOPCItem* parent, std::string_view relType, std::string_view contentType,
                                     std::string_view target, TStream& data) {
  // Adds, writes and closes in one call, for parts written whole.
  TOPCItem* item = AddItem(parent, relType, contentType, target);
  WriteItem(item, data);
  CloseItem(item);
  return item;
}

TOPCItem* TOPCContainer::AddDocPropsApp(TStream& data) {
  // Both property parts hang from the root, at "docProps/app.xml" and "docProps/core.xml".
  return AddAndWrite(FRoot.get(), OPC::RelType("extended-properties"), kCtApp, "docProps/app.xml", data);
}

TOPCItem* TOPCContainer::AddDocPropsCore(TStream& data) {
  return AddAndWrite(FRoot.get(), OPC::RelTypeCoreProperties, kCtCore, "docProps/core.xml", data);
}

// ---- TOPC_XLSX --------------------------------------------------------------------------

TOPC_XLSX::TOPC_XLSX() {
  RelNamespace = OPC::RelNamespace;
  MarkOnOpen = true;
  ContentTypes.SpreadsheetDefaults = true;
  // The base constructor reset the table without the spreadsheet presets, so it is reset again.
  ContentTypes.Reset();
}

void TOPC_XLSX::OpenRead(TStream& stream) {
  TOPCContainer::OpenRead(stream);
  TOPCItemList books;
  // The root must have exactly one officeDocument relationship.
  Root()->FindByType(OPC::RelType("officeDocument"), books, true);
  if (books.empty()) throw Exception("Can not find workbook in OPC");
  if (books.size() > 1) throw Exception("More than one workbook in OPC");
  Workbook = books.front();
  // An Excel binary workbook is a package too, whose workbook part holds no XML.
  const std::string full = Workbook->GetFullPath();
  std::string type = ContentTypes.FindOverride(full);
  if (type.empty()) type = ContentTypes.FindDefault(TOPC_ContentTypes::ExtensionOf(full));
  // Recognised by the binary content type or by a "bin" extension on the workbook part.
  if (SameText(type, "application/vnd.ms-excel.sheet.binary.macroEnabled.main") ||
      SameText(TOPC_ContentTypes::ExtensionOf(full), "bin"))
    throw Exception(
        "The file is an Excel binary workbook (.xlsb), a format that is not read or written here: save it as "
        ".xlsx in Excel, or name another target.");
  TOPCItemList chains;
  // Calculation chains are marked read, so they are not carried over as unread parts.
  if (Workbook->FindByType(OPC::RelType("calcChain"), chains, true))
    for (TOPCItem* chain : chains) chain->MarkRead();
}

void TOPC_XLSX::OpenWrite(TStream& stream) {
  TOPCContainer::OpenWrite(stream);
  // Printer settings are numbered from 1 again for each write.
  PrinterSettingsCount = 0;
}

void TOPC_XLSX::Close() {
  // The guard clears the pointers into the item tree even when the base Close throws.
  struct Forget {
    TOPC_XLSX& self;
    ~Forget() {
      self.Workbook = nullptr;
      self.CurrentSheet = self.CurrentDrawing = self.CurrentTable = nullptr;
    }
  } forget{*this};
  TOPCContainer::Close();
}

void TOPC_XLSX::Clear() {
  TOPCContainer::Clear();
  WorkbookContentType.clear();
  // The base Clear destroyed the items these point at.
  Workbook = CurrentSheet = CurrentDrawing = CurrentTable = nullptr;
}

void TOPC_XLSX::CloseSheet() {
  // Closing an item that is not open throws, so only a set sheet is closed.
  if (CurrentSheet != nullptr) CloseItem(CurrentSheet);
  CurrentSheet = nullptr;
}

void TOPC_XLSX::CloseDrawing() {
  if (CurrentDrawing != nullptr) CloseItem(CurrentDrawing);
  CurrentDrawing = nullptr;
}

void TOPC_XLSX::CloseTable() {
  if (CurrentTable != nullptr) CloseItem(CurrentTable);
  CurrentTable = nullptr;
}

TOPCItem* TOPC_XLSX::NeedWorkbook() const {
  if (Workbook == nullptr) throw Exception("OPC Workbook is not open.");
  return Workbook;
}

TOPCItem* TOPC_XLSX::AddWorkbook() {
  // One workbook per package; a second add throws.
  if (Workbook != nullptr) throw Exception("OPC workbook is open");
  // WorkbookContentType keeps a read type, such as the macro one; empty means the plain workbook
  // type.
  Workbook = AddItem(Root(), OPC::RelType("officeDocument"),
                     WorkbookContentType.empty() ? std::string(kCtSheetMain) : WorkbookContentType, "xl/workbook.xml");
  return Workbook;
}

TOPCItem* TOPC_XLSX::AddTheme(TStream& data, int number) {
  // Relative to the workbook: number 1 gives "xl/theme/theme1.xml".
  return AddAndWrite(NeedWorkbook(), OPC::RelType("theme"), kCtTheme, WithNumber("theme/theme%d.xml", number), data);
}

TOPCItem* TOPC_XLSX::AddWorksheet(int number) {
  CurrentSheet = AddItem(NeedWorkbook(), OPC::RelType("worksheet"), kCtWorksheet,
                         WithNumber("worksheets/sheet%d.xml", number));
  return CurrentSheet;
}

TOPCItem* TOPC_XLSX::AddChartsheet(int number, std::string_view partName) {
  TOPCItem* book = NeedWorkbook();
  // A part in the workbook's folder or below keeps its name; any other is numbered.
  const std::string folder = book->GetFolder() + "/";
  std::string target = WithNumber("chartsheets/sheet%d.xml", number);
  // With the workbook in "xl", "xl/chartsheets/Chart A.xml" gives the target "chartsheets/Chart
  // A.xml"; a name elsewhere, or "xl/" itself, is numbered.
  if (partName.size() > folder.size() && partName.substr(0, folder.size()) == folder)
    target = std::string(partName.substr(folder.size()));
  CurrentSheet = AddItem(book, OPC::RelType("chartsheet"), kCtChartsheet, target);
  return CurrentSheet;
}

TOPCItem* TOPC_XLSX::AddDialogsheet(int number) {
  CurrentSheet = AddItem(NeedWorkbook(), OPC::RelType("dialogsheet"), kCtDialogsheet,
                         WithNumber("dialogsheets/sheet%d.xml", number));
  return CurrentSheet;
}

TOPCItem* TOPC_XLSX::AddSharedStrings() {
  // A fixed target, so a second call returns the same item.
  return AddItem(NeedWorkbook(), OPC::RelType("sharedStrings"), kCtSharedStrings, "sharedStrings.xml");
}

TOPCItem* TOPC_XLSX::AddStyles() { return AddItem(NeedWorkbook(), OPC::RelType("styles"), kCtStyles, "styles.xml"); }

TOPCItem* TOPC_XLSX::AddConnections() {
  return AddItem(NeedWorkbook(), OPC::RelType("connections"), kCtConnections, "connections.xml");
}

TOPCItem* TOPC_XLSX::AddExternalLink(int number) {
  return AddItem(NeedWorkbook(), OPC::RelType("externalLink"), kCtExternalLink,
                 WithNumber("externalLinks/externalLink%d.xml", number));
}

TOPCItem* TOPC_XLSX::AddExternalLinkPath(TOPCItem* link, std::string_view target) {
  return AddExternalItem(link, OPC::RelType("externalLinkPath"), target);
}

TOPCItem* TOPC_XLSX::AddPivotCacheDefinition(TOPCItem* parent, int number) {
  if (parent == nullptr || parent == NeedWorkbook())
    return AddItem(NeedWorkbook(), OPC::RelType("pivotCacheDefinition"), kCtPivotCacheDefinition,
                   WithNumber("pivotCache/pivotCacheDefinition%d.xml", number));
  // From a pivot table: a relationship to the definition the workbook part writes.
  return parent->AddChild(OPC::RelType("pivotCacheDefinition"),
                          WithNumber("../pivotCache/pivotCacheDefinition%d.xml", number));
}

TOPCItem* TOPC_XLSX::AddPivotCacheRecords(TOPCItem* definition, int number) {
  // Next to its definition: "xl/pivotCache/pivotCacheRecords1.xml".
  return AddItem(definition, OPC::RelType("pivotCacheRecords"), kCtPivotCacheRecords,
                 WithNumber("pivotCacheRecords%d.xml", number));
}

TOPCItem* TOPC_XLSX::AddPivotTable() {
  // Needs CurrentSheet; pivot tables are numbered across the whole write, into "xl/pivotTables".
  return AddItem(CurrentSheet, OPC::RelType("pivotTable"), kCtPivotTable,
                 WithNumber("../pivotTables/pivotTable%d.xml", ++PivotTableCount));
}

TOPCItem* TOPC_XLSX::AddComments(TOPCItem* sheet, int number) {
  // From "xl/worksheets/sheet1.xml", "../comments1.xml" gives "xl/comments1.xml".
  return AddItem(sheet, OPC::RelType("comments"), kCtComments, WithNumber("../comments%d.xml", number));
}

TOPCItem* TOPC_XLSX::AddDrawing(TOPCItem* sheet, int number) {
  CurrentDrawing = AddItem(sheet, OPC::RelType("drawing"), kCtDrawing, WithNumber("../drawings/drawing%d.xml", number));
  return CurrentDrawing;
}

TOPCItem* TOPC_XLSX::AddVmlDrawing(TOPCItem* sheet, int number) {
  // No type is given, so the vml Default is expected.
  return AddItem(sheet, OPC::RelType("vmlDrawing"), "", WithNumber("../drawings/vmlDrawing%d.vml", number));
}

TOPCItem* TOPC_XLSX::AddTable(TOPCItem* sheet) {
  return AddItem(sheet, OPC::RelType("table"), kCtTable, WithNumber("../tables/table%d.xml", ++TableCount));
}

TOPCItem* TOPC_XLSX::AddQueryTable(TOPCItem* table) {
  return AddItem(table, OPC::RelType("queryTable"), kCtQueryTable,
                 WithNumber("../queryTables/queryTable%d.xml", ++QueryTableCount));
}

std::string TOPC_XLSX::AddPrinterSettings(TOPCItem* sheet, TStream& data) {
  // The id is returned for the sheet XML to refer to.
  TOPCItem* item = AddAndWrite(sheet, OPC::RelType("printerSettings"), "",
                               WithNumber("../printerSettings/printerSettings%d.bin", ++PrinterSettingsCount), data);
  return item->GetId();
}

TOPCItem* TOPC_XLSX::AddHyperlink(TOPCItem* sheet, std::string_view target) {
  return AddExternalItem(sheet, OPC::RelType("hyperlink"), target);
}

TOPCItem* TOPC_XLSX::AddChart() {
  // Needs CurrentDrawing; each chart raises ChartCount.
  return AddItem(CurrentDrawing, OPC::RelType("chart"), kCtChart, WithNumber("../charts/chart%d.xml", ++ChartCount));
}

TOPCItem* TOPC_XLSX::AddChartColorStyle(TOPCItem* chart) {
  // Numbered with the current ChartCount, so the styles must be added right after their chart:
  // chart 2 gets "colors2.xml" next to it in "xl/charts".
  return AddItem(chart, OPC::RelTypeChartColorStyle, kCtChartColorStyle, WithNumber("colors%d.xml", ChartCount));
}

TOPCItem* TOPC_XLSX::AddChartStyle(TOPCItem* chart) {
  return AddItem(chart, OPC::RelTypeChartStyle, kCtChartStyle, WithNumber("style%d.xml", ChartCount));
}

TOPCItem* TOPC_XLSX::AddImage(int number, std::string_view extension) {
  // The extension is given without its dot: 3 and "png" give "../media/image3.png".
  return AddItem(CurrentDrawing, OPC::RelType("image"), "",
                 WithNumber("../media/image%d.", number) + std::string(extension));
}

std::unique_ptr<TStream> TOPC_XLSX::OpenAndClose(TOPCItem* item) {
  // A missing part gives null rather than an error.
  if (item == nullptr) return nullptr;
  // State 1 lets CloseItem accept it; the stream outlives the close.
  item->State = 1;
  std::unique_ptr<TStream> stream = OpenItemStream(item);
  CloseItem(item);
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenWorkbook() {
  // Workbook becomes null when there is none.
  Workbook = OpenChildByType(Root(), OPC::RelType("officeDocument"));
  if (Workbook == nullptr) return nullptr;
  std::unique_ptr<TStream> stream = OpenItemStream(Workbook);
  CloseItem(Workbook);
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenWorksheet(std::string_view id) {
  // The sheet stays open as CurrentSheet until CloseSheet.
  CurrentSheet = OpenChildById(NeedWorkbook(), OPC::RelType("worksheet"), id);
  if (CurrentSheet == nullptr) throw Exception("Can not find worksheet in OPC");
  return OpenItemStream(CurrentSheet);
}

std::shared_ptr<TXLSZipRawEntry> TOPC_XLSX::ReadRawSheet(std::string_view id) {
  TOPCItem* item = NeedWorkbook()->FindById(id);
  // Worksheets and dialog sheets are both accepted.
  if (item == nullptr || (item->RelType != OPC::RelType("worksheet") && item->RelType != OPC::RelType("dialogsheet")))
    throw Exception("Can not find worksheet in OPC");
  item->State = 1;
  std::shared_ptr<TXLSZipRawEntry> raw = ReadRawItem(item);
  CloseItem(item);
  return raw;
}

std::string TOPC_XLSX::ReadWorkbookContentType() const {
  if (Workbook == nullptr) return std::string();
  const std::string full = Workbook->GetFullPath();
  std::string type = ContentTypes.FindOverride(full);
  if (type.empty()) type = ContentTypes.FindDefault(TOPC_ContentTypes::ExtensionOf(full));
  // Only the types of a workbook part count: anything else says nothing.
  for (const char* known : {kCtSheetMain, kCtTemplateMain, kCtMacroSheetMain, kCtMacroTemplateMain, kCtMacroAddinMain})
    if (SameText(type, known)) return known;
  return std::string();
}

std::unique_ptr<TStream> TOPC_XLSX::OpenChartsheet(std::string_view id) {
  CurrentSheet = OpenChildById(NeedWorkbook(), OPC::RelType("chartsheet"), id);
  if (CurrentSheet == nullptr) throw Exception("Can not find worksheet in OPC");
  return OpenItemStream(CurrentSheet);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenSharedStrings() {
  return OpenAndClose(NeedWorkbook()->FindOneByType(OPC::RelType("sharedStrings")));
}

std::unique_ptr<TStream> TOPC_XLSX::OpenStyles() {
  return OpenAndClose(NeedWorkbook()->FindOneByType(OPC::RelType("styles")));
}

std::unique_ptr<TStream> TOPC_XLSX::OpenConnections() {
  return OpenAndClose(NeedWorkbook()->FindOneByType(OPC::RelType("connections")));
}

std::unique_ptr<TStream> TOPC_XLSX::OpenDocPropsCore() {
  return OpenAndClose(Root()->FindOneByType(OPC::RelTypeCoreProperties));
}

std::unique_ptr<TStream> TOPC_XLSX::OpenDocPropsApp() {
  TOPCItemList apps;
  Root()->FindByType(OPC::RelType("extended-properties"), apps, true);
  if (apps.empty()) return nullptr;
  // A part named but missing or empty holds nothing to keep: it is left
  // behind, and the writer makes a new one.
  TOPCItem* app = apps.front();
  // Marked read even when it is missing or empty, so it is never copied raw; there is no held-part
  // check, so a missing part is no error here.
  app->MarkRead();
  const std::string full = app->GetFullPath();
  if (Zip()->IndexOf(full) < 0) return nullptr;
  std::unique_ptr<TStream> stream = Zip()->OpenFile(full);
  return stream->GetSize() > 0 ? std::move(stream) : nullptr;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenComments(std::string_view sheetId) {
  TOPCItem* sheet = NeedWorkbook()->FindById(sheetId);
  // Only worksheets are searched for comments; anything else gives null.
  if (sheet == nullptr || sheet->RelType != OPC::RelType("worksheet")) return nullptr;
  return OpenAndClose(sheet->FindOneByType(OPC::RelType("comments")));
}

std::unique_ptr<TStream> TOPC_XLSX::OpenExternalLink(std::string_view id) {
  TOPCItem* item = OpenChildById(NeedWorkbook(), OPC::RelType("externalLink"), id);
  if (item == nullptr) throw Exception("Can not find ExternalLink in OPC");
  std::unique_ptr<TStream> stream = OpenItemStream(item);
  CloseItem(item);
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenPivotCacheDefinition(std::string_view id) {
  TOPCItem* item = OpenChildById(NeedWorkbook(), OPC::RelType("pivotCacheDefinition"), id);
  if (item == nullptr) throw Exception(Format1("Can not find pivotCacheDefintion %s in OPC", id));
  std::unique_ptr<TStream> stream = OpenItemStream(item);
  CloseItem(item);
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenPivotCacheRecords(std::string_view definitionId, std::string_view id) {
  TOPCItem* def = NeedWorkbook()->FindById(definitionId);
  if (def == nullptr || def->RelType != OPC::RelType("pivotCacheDefinition"))
    throw Exception(Format1("Can not find pivotCacheDefintion %s in OPC", definitionId));
  TOPCItem* item = OpenChildById(def, OPC::RelType("pivotCacheRecords"), id);
  if (item == nullptr) throw Exception(Format1("Can not find pivotCacheRecords %s in OPC", id));
  std::unique_ptr<TStream> stream = OpenItemStream(item);
  CloseItem(item);
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenDrawing(std::string_view id) {
  // Needs CurrentSheet; the drawing stays open as CurrentDrawing.
  if (CurrentSheet != nullptr) CurrentDrawing = OpenChildById(CurrentSheet, OPC::RelType("drawing"), id);
  if (CurrentSheet == nullptr || CurrentDrawing == nullptr) throw Exception("Can not find Drawing in OPC");
  return OpenItemStream(CurrentDrawing);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenVmlDrawing(std::string_view id) {
  TOPCItem* item = CurrentSheet ? OpenChildById(CurrentSheet, OPC::RelType("vmlDrawing"), id) : nullptr;
  if (item == nullptr) throw Exception(Format1("Can not find VmlDrawing %s in OPC", id));
  std::unique_ptr<TStream> stream = OpenItemStream(item);
  CloseItem(item);
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenTable(std::string_view id) {
  // Needs CurrentSheet; the table stays open as CurrentTable.
  if (CurrentSheet != nullptr) CurrentTable = OpenChildById(CurrentSheet, OPC::RelType("table"), id);
  if (CurrentSheet == nullptr || CurrentTable == nullptr) throw Exception("Can not find Table in OPC");
  return OpenItemStream(CurrentTable);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenQueryTable() {
  if (CurrentTable == nullptr) return nullptr;
  // The table's own id is tried first; without a match, the table's first queryTable child is
  // taken.
  TOPCItem* item = OpenChildById(CurrentTable, OPC::RelType("queryTable"), CurrentTable->GetId());
  if (item == nullptr) {
    TOPCItemList list;
    if (!CurrentTable->FindByType(OPC::RelType("queryTable"), list, true)) return nullptr;
    item = list.front();
    item->State = 1;
  }
  std::unique_ptr<TStream> stream = OpenItemStream(item);
  CloseItem(item);
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenPivotTable(std::string_view id) {
  TOPCItem* item = CurrentSheet ? OpenChildById(CurrentSheet, OPC::RelType("pivotTable"), id) : nullptr;
  if (item == nullptr) throw Exception(Format1("Can not find pivotTable %s in OPC", id));
  // Everything below the pivot table, shared parts through aliases included, counts as read and is
  // not copied raw.
  item->MarkReadDeep();
  std::unique_ptr<TStream> stream = OpenItemStream(item);
  CloseItem(item);
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenPrinterSettings(std::string_view id) {
  TOPCItem* item = CurrentSheet ? OpenChildById(CurrentSheet, OPC::RelType("printerSettings"), id) : nullptr;
  // Printer settings are optional: null when not found.
  if (item == nullptr) return nullptr;
  std::unique_ptr<TStream> stream = OpenItemStream(item);
  CloseItem(item);
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenImage(std::string_view id, std::string& partName) {
  TOPCItem* item = CurrentDrawing ? OpenChildById(CurrentDrawing, OPC::RelType("image"), id) : nullptr;
  if (item == nullptr) throw Exception("Can not find Image in OPC");
  // Set before reading, as the relationship names it, relative to the drawing.
  partName = item->GetPartName();
  std::unique_ptr<TStream> stream = OpenItemStream(item);
  CloseItem(item);
  return stream;
}

TOPCItem* TOPC_XLSX::FindChart(std::string_view id) {
  TOPCItem* item = CurrentDrawing ? CurrentDrawing->FindById(id) : nullptr;
  // Finding changes no state; OpenChart opens and closes the item.
  if (item == nullptr || item->RelType != OPC::RelType("chart")) throw Exception("Can not find Chart in OPC");
  return item;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenChart(std::string_view id) {
  TOPCItem* item = FindChart(id);
  item->State = 1;
  std::unique_ptr<TStream> stream = OpenItemStream(item);
  CloseItem(item);
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenChartColorStyle(TOPCItem* chart, std::string_view id) {
  TOPCItem* item = chart ? OpenChildById(chart, OPC::RelTypeChartColorStyle, id) : nullptr;
  if (item == nullptr) throw Exception("Can not find chart color style in OPC");
  std::unique_ptr<TStream> stream = OpenItemStream(item);
  CloseItem(item);
  return stream;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenChartStyle(TOPCItem* chart, std::string_view id) {
  TOPCItem* item = chart ? OpenChildById(chart, OPC::RelTypeChartStyle, id) : nullptr;
  if (item == nullptr) throw Exception("Can not find chart style in OPC");
  std::unique_ptr<TStream> stream = OpenItemStream(item);
  CloseItem(item);
  return stream;
}

bool TOPC_XLSX::IsChartsheet(std::string_view id) const {
  // False when no workbook is open.
  const TOPCItem* item = Workbook ? Workbook->FindById(id) : nullptr;
  return item != nullptr && item->RelType == OPC::RelType("chartsheet");
}

bool TOPC_XLSX::IsDialogsheet(std::string_view id) const {
  const TOPCItem* item = Workbook ? Workbook->FindById(id) : nullptr;
  return item != nullptr && item->RelType == OPC::RelType("dialogsheet");
}

std::string TOPC_XLSX::GetSheetRelTarget(std::string_view sheetId, std::string_view id) const {
  const TOPCItem* sheet = Workbook ? Workbook->FindById(sheetId) : nullptr;
  if (sheet == nullptr) throw Exception("Can not find worksheet in OPC");
  // Empty when the sheet has no relationship with that id.
  return sheet->GetTargetById(id);
}

bool TOPC_XLSX::GetDrawingImageIds(std::vector<std::string>& ids) const {
  ids.clear();
  if (CurrentDrawing == nullptr) return false;
  TOPCItemList list;
  // Ids in relationship order.
  CurrentDrawing->FindByType(OPC::RelType("image"), list, true);
  for (TOPCItem* item : list) ids.push_back(item->GetId());
  return !ids.empty();
}

bool TOPC_XLSX::GetSheetPivotTableIds(std::vector<std::string>& ids) const {
  ids.clear();
  if (CurrentSheet == nullptr) return false;
  TOPCItemList list;
  CurrentSheet->FindByType(OPC::RelType("pivotTable"), list, true);
  for (TOPCItem* item : list) ids.push_back(item->GetId());
  return !ids.empty();
}
