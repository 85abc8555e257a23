#include "spreadsheet/WbFileData.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

// The stored texts keep their lines separated by CR; the source has LF.
std::string WithCarriageReturns(std::string_view text) {
  std::string s(text);
  std::replace(s.begin(), s.end(), '\n', '\r');
  return s;
}

const char* const kCoreTemplate =
    R"CORE(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:dcmitype="http://purl.org/dc/dcmitype/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <dc:creator></dc:creator>
  <cp:lastModifiedBy></cp:lastModifiedBy>
  <dcterms:created xsi:type="dcterms:W3CDTF">2000-01-01T12:00:00Z</dcterms:created>
  <dcterms:modified xsi:type="dcterms:W3CDTF">2000-01-01T12:00:00Z</dcterms:modified>
</cp:coreProperties>)CORE";

// DrawingML theme "Office Theme", one tab per level.
const char* const kDefaultTheme =
    R"THEME(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme">
	<a:themeElements>
		<a:clrScheme name="Office">
			<a:dk1>
				<a:sysClr val="windowText" lastClr="000000"/>
			</a:dk1>
			<a:lt1>
				<a:sysClr val="window" lastClr="FFFFFF"/>
			</a:lt1>
			<a:dk2>
				<a:srgbClr val="1F497D"/>
			</a:dk2>
			<a:lt2>
				<a:srgbClr val="EEECE1"/>
			</a:lt2>
			<a:accent1>
				<a:srgbClr val="4F81BD"/>
			</a:accent1>
			<a:accent2>
				<a:srgbClr val="C0504D"/>
			</a:accent2>
			<a:accent3>
				<a:srgbClr val="9BBB59"/>
			</a:accent3>
			<a:accent4>
				<a:srgbClr val="8064A2"/>
			</a:accent4>
			<a:accent5>
				<a:srgbClr val="4BACC6"/>
			</a:accent5>
			<a:accent6>
				<a:srgbClr val="F79646"/>
			</a:accent6>
			<a:hlink>
				<a:srgbClr val="0000FF"/>
			</a:hlink>
			<a:folHlink>
				<a:srgbClr val="800080"/>
			</a:folHlink>
		</a:clrScheme>
		<a:fontScheme name="Office">
			<a:majorFont>
				<a:latin typeface="Cambria"/>
				<a:ea typeface=""/>
				<a:cs typeface=""/>
				<a:font script="Jpan" typeface="?? ?????"/>
				<a:font script="Hang" typeface="?? ??"/>
				<a:font script="Hans" typeface="??"/>
				<a:font script="Hant" typeface="????"/>
				<a:font script="Arab" typeface="Times New Roman"/>
				<a:font script="Hebr" typeface="Times New Roman"/>
				<a:font script="Thai" typeface="Tahoma"/>
				<a:font script="Ethi" typeface="Nyala"/>
				<a:font script="Beng" typeface="Vrinda"/>
				<a:font script="Gujr" typeface="Shruti"/>
				<a:font script="Khmr" typeface="MoolBoran"/>
				<a:font script="Knda" typeface="Tunga"/>
				<a:font script="Guru" typeface="Raavi"/>
				<a:font script="Cans" typeface="Euphemia"/>
				<a:font script="Cher" typeface="Plantagenet Cherokee"/>
				<a:font script="Yiii" typeface="Microsoft Yi Baiti"/>
				<a:font script="Tibt" typeface="Microsoft Himalaya"/>
				<a:font script="Thaa" typeface="MV Boli"/>
				<a:font script="Deva" typeface="Mangal"/>
				<a:font script="Telu" typeface="Gautami"/>
				<a:font script="Taml" typeface="Latha"/>
				<a:font script="Syrc" typeface="Estrangelo Edessa"/>
				<a:font script="Orya" typeface="Kalinga"/>
				<a:font script="Mlym" typeface="Kartika"/>
				<a:font script="Laoo" typeface="DokChampa"/>
				<a:font script="Sinh" typeface="Iskoola Pota"/>
				<a:font script="Mong" typeface="Mongolian Baiti"/>
				<a:font script="Viet" typeface="Times New Roman"/>
				<a:font script="Uigh" typeface="Microsoft Uighur"/>
			</a:majorFont>
			<a:minorFont>
				<a:latin typeface="Calibri"/>
				<a:ea typeface=""/>
				<a:cs typeface=""/>
				<a:font script="Jpan" typeface="?? ?????"/>
				<a:font script="Hang" typeface="?? ??"/>
				<a:font script="Hans" typeface="??"/>
				<a:font script="Hant" typeface="????"/>
				<a:font script="Arab" typeface="Arial"/>
				<a:font script="Hebr" typeface="Arial"/>
				<a:font script="Thai" typeface="Tahoma"/>
				<a:font script="Ethi" typeface="Nyala"/>
				<a:font script="Beng" typeface="Vrinda"/>
				<a:font script="Gujr" typeface="Shruti"/>
				<a:font script="Khmr" typeface="DaunPenh"/>
				<a:font script="Knda" typeface="Tunga"/>
				<a:font script="Guru" typeface="Raavi"/>
				<a:font script="Cans" typeface="Euphemia"/>
				<a:font script="Cher" typeface="Plantagenet Cherokee"/>
				<a:font script="Yiii" typeface="Microsoft Yi Baiti"/>
				<a:font script="Tibt" typeface="Microsoft Himalaya"/>
				<a:font script="Thaa" typeface="MV Boli"/>
				<a:font script="Deva" typeface="Mangal"/>
				<a:font script="Telu" typeface="Gautami"/>
				<a:font script="Taml" typeface="Latha"/>
				<a:font script="Syrc" typeface="Estrangelo Edessa"/>
				<a:font script="Orya" typeface="Kalinga"/>
				<a:font script="Mlym" typeface="Kartika"/>
				<a:font script="Laoo" typeface="DokChampa"/>
				<a:font script="Sinh" typeface="Iskoola Pota"/>
				<a:font script="Mong" typeface="Mongolian Baiti"/>
				<a:font script="Viet" typeface="Arial"/>
				<a:font script="Uigh" typeface="Microsoft Uighur"/>
			</a:minorFont>
		</a:fontScheme>
		<a:fmtScheme name="Office">
			<a:fillStyleLst>
				<a:solidFill>
					<a:schemeClr val="phClr"/>
				</a:solidFill>
				<a:gradFill rotWithShape="1">
					<a:gsLst>
						<a:gs pos="0">
							<a:schemeClr val="phClr">
								<a:tint val="50000"/>
								<a:satMod val="300000"/>
							</a:schemeClr>
						</a:gs>
						<a:gs pos="35000">
							<a:schemeClr val="phClr">
								<a:tint val="37000"/>
								<a:satMod val="300000"/>
							</a:schemeClr>
						</a:gs>
						<a:gs pos="100000">
							<a:schemeClr val="phClr">
								<a:tint val="15000"/>
								<a:satMod val="350000"/>
							</a:schemeClr>
						</a:gs>
					</a:gsLst>
					<a:lin ang="16200000" scaled="1"/>
				</a:gradFill>
				<a:gradFill rotWithShape="1">
					<a:gsLst>
						<a:gs pos="0">
							<a:schemeClr val="phClr">
								<a:shade val="51000"/>
								<a:satMod val="130000"/>
							</a:schemeClr>
						</a:gs>
						<a:gs pos="80000">
							<a:schemeClr val="phClr">
								<a:shade val="93000"/>
								<a:satMod val="130000"/>
							</a:schemeClr>
						</a:gs>
						<a:gs pos="100000">
							<a:schemeClr val="phClr">
								<a:shade val="94000"/>
								<a:satMod val="135000"/>
							</a:schemeClr>
						</a:gs>
					</a:gsLst>
					<a:lin ang="16200000" scaled="0"/>
				</a:gradFill>
			</a:fillStyleLst>
			<a:lnStyleLst>
				<a:ln w="9525" cap="flat" cmpd="sng" algn="ctr">
					<a:solidFill>
						<a:schemeClr val="phClr">
							<a:shade val="95000"/>
							<a:satMod val="105000"/>
						</a:schemeClr>
					</a:solidFill>
					<a:prstDash val="solid"/>
				</a:ln>
				<a:ln w="25400" cap="flat" cmpd="sng" algn="ctr">
					<a:solidFill>
						<a:schemeClr val="phClr"/>
					</a:solidFill>
					<a:prstDash val="solid"/>
				</a:ln>
				<a:ln w="38100" cap="flat" cmpd="sng" algn="ctr">
					<a:solidFill>
						<a:schemeClr val="phClr"/>
					</a:solidFill>
					<a:prstDash val="solid"/>
				</a:ln>
			</a:lnStyleLst>
			<a:effectStyleLst>
				<a:effectStyle>
					<a:effectLst>
						<a:outerShdw blurRad="40000" dist="20000" dir="5400000" rotWithShape="0">
							<a:srgbClr val="000000">
								<a:alpha val="38000"/>
							</a:srgbClr>
						</a:outerShdw>
					</a:effectLst>
				</a:effectStyle>
				<a:effectStyle>
					<a:effectLst>
						<a:outerShdw blurRad="40000" dist="23000" dir="5400000" rotWithShape="0">
							<a:srgbClr val="000000">
								<a:alpha val="35000"/>
							</a:srgbClr>
						</a:outerShdw>
					</a:effectLst>
				</a:effectStyle>
				<a:effectStyle>
					<a:effectLst>
						<a:outerShdw blurRad="40000" dist="23000" dir="5400000" rotWithShape="0">
							<a:srgbClr val="000000">
								<a:alpha val="35000"/>
							</a:srgbClr>
						</a:outerShdw>
					</a:effectLst>
					<a:scene3d>
						<a:camera prst="orthographicFront">
							<a:rot lat="0" lon="0" rev="0"/>
						</a:camera>
						<a:lightRig rig="threePt" dir="t">
							<a:rot lat="0" lon="0" rev="1200000"/>
						</a:lightRig>
					</a:scene3d>
					<a:sp3d>
						<a:bevelT w="63500" h="25400"/>
					</a:sp3d>
				</a:effectStyle>
			</a:effectStyleLst>
			<a:bgFillStyleLst>
				<a:solidFill>
					<a:schemeClr val="phClr"/>
				</a:solidFill>
				<a:gradFill rotWithShape="1">
					<a:gsLst>
						<a:gs pos="0">
							<a:schemeClr val="phClr">
								<a:tint val="40000"/>
								<a:satMod val="350000"/>
							</a:schemeClr>
						</a:gs>
						<a:gs pos="40000">
							<a:schemeClr val="phClr">
								<a:tint val="45000"/>
								<a:shade val="99000"/>
								<a:satMod val="350000"/>
							</a:schemeClr>
						</a:gs>
						<a:gs pos="100000">
							<a:schemeClr val="phClr">
								<a:shade val="20000"/>
								<a:satMod val="255000"/>
							</a:schemeClr>
						</a:gs>
					</a:gsLst>
					<a:path path="circle">
						<a:fillToRect l="50000" t="-80000" r="50000" b="180000"/>
					</a:path>
				</a:gradFill>
				<a:gradFill rotWithShape="1">
					<a:gsLst>
						<a:gs pos="0">
							<a:schemeClr val="phClr">
								<a:tint val="80000"/>
								<a:satMod val="300000"/>
							</a:schemeClr>
						</a:gs>
						<a:gs pos="100000">
							<a:schemeClr val="phClr">
								<a:shade val="30000"/>
								<a:satMod val="200000"/>
							</a:schemeClr>
						</a:gs>
					</a:gsLst>
					<a:path path="circle">
						<a:fillToRect l="50000" t="50000" r="50000" b="50000"/>
					</a:path>
				</a:gradFill>
			</a:bgFillStyleLst>
		</a:fmtScheme>
	</a:themeElements>
	<a:objectDefaults/>
	<a:extraClrSchemeLst/>
</a:theme>)THEME";

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

const std::string& TWbFileData::CorePropertiesTemplate() {
  static const std::string text = WithCarriageReturns(kCoreTemplate);
  return text;
}

const std::string& TWbFileData::DefaultTheme() {
  static const std::string text = WithCarriageReturns(kDefaultTheme);
  return text;
}

// ---- kept parts -------------------------------------------------------------------------

TXLSSavedFileData* TXLSSavedFileDataList::FindByType(std::string_view relType) const {
  for (const auto& item : FItems)
    if (item->RelType == relType) return item.get();
  return nullptr;
}

TXLSSavedFileData* TXLSSavedFileDataList::Add(std::unique_ptr<TXLSSavedFileData> item) {
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

// ---- pivot holders ----------------------------------------------------------------------

TXLSPivotCacheDefinition* TXLSPivotCacheDefinitions::Add() {
  auto* item = new TXLSPivotCacheDefinition();
  TIndexObjectList::Add(item);
  return item;
}

TXLSPivotCacheDefinition* TXLSPivotCacheDefinitions::GetItems(int index) const {
  return static_cast<TXLSPivotCacheDefinition*>(TIndexObjectList::GetItems(index));
}

TXLSPivotCacheDefinition* TXLSPivotCacheDefinitions::FindById(int32_t cacheId) const {
  for (int i = 0; i < Count(); ++i) {
    TXLSPivotCacheDefinition* item = GetItems(i);
    if (item != nullptr && item->CacheId == cacheId) return item;
  }
  return nullptr;
}

TXLSPivotTable* TXLSPivotTables::Add() {
  FItems.push_back(std::make_unique<TXLSPivotTable>());
  return FItems.back().get();
}

// ---- TWbFileData ------------------------------------------------------------------------

TWbFileData::TWbFileData()
    : FPackage(std::make_unique<TOPC_XLSX>()),
      FDocPropsApp(std::make_unique<TOXDocDocPropsApp>()),
      FDocPropsCore(std::make_unique<TOxSimpleDOM>()),
      FKeptDocPropsApp(std::make_unique<TOxSimpleDOM>()) {
  SetDefaults();
}

TWbFileData::~TWbFileData() = default;

void TWbFileData::SetDefaults() {
  FDocPropsApp->Root->Namespaces->Add(
      "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\"");
  FDocPropsApp->Root->Namespaces->Add(
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"");
  FDocPropsCore->LoadFromString(CorePropertiesTemplate());
}

// ---- TWbSourceFile ---------------------------------------------------------------------

namespace {
bool SameTime(const struct timespec& A, const struct timespec& B) {
  return A.tv_sec == B.tv_sec && A.tv_nsec == B.tv_nsec;
}
}  // namespace

TWbSourceFile::TWbSourceFile(int AHandle, const struct stat& AStatus, std::string AName, int AFolder)
    : FHandle(::fcntl(AHandle, F_DUPFD_CLOEXEC, 0)), FStatus(AStatus), FName(std::move(AName)) {
  if (AFolder != AT_FDCWD && (FFolder = ::fcntl(AFolder, F_DUPFD_CLOEXEC, 0)) < 0) {
    // No folder to name the file in: it never counts as unchanged.
    FFolder = AT_FDCWD;
    if (FHandle >= 0) ::close(FHandle);
    FHandle = -1;
  }
}

TWbSourceFile::~TWbSourceFile() {
  if (FHandle >= 0) ::close(FHandle);
  if (FFolder != AT_FDCWD) ::close(FFolder);
}

bool TWbSourceFile::Unchanged() const {
  struct stat now {};
  struct stat named {};
  return ::fstat(FHandle, &now) == 0 && now.st_dev == FStatus.st_dev && now.st_ino == FStatus.st_ino &&
         now.st_size == FStatus.st_size && SameTime(now.st_mtim, FStatus.st_mtim) &&
         SameTime(now.st_ctim, FStatus.st_ctim) &&
         ::fstatat(FFolder, FFolder == AT_FDCWD ? FName.c_str() : ExtractFileName(FName).c_str(), &named,
                   AT_SYMLINK_NOFOLLOW) == 0 &&
         named.st_dev == FStatus.st_dev && named.st_ino == FStatus.st_ino;
}

std::string TWbSourceFile::ChangedText() const {
  return "The workbook \"" + FName +
         "\" changed while the run went on: its rows are no longer as they were read, so nothing was written and "
         "it is left as it is.";
}

// ---- TWbFileData -------------------------------------------------------------------------

void TWbFileData::Clear() {
  FSource.reset();
  FDocPropsApp->Root->Clear();
  FDocPropsCore->Clear();
  FKeptDocPropsApp->Clear();
  FKeptStyles.clear();
  FKeptWorkbook.clear();
  FPackageParts.Clear();
  FWorkbookParts.Clear();
  FSheets.clear();
  FSheetNamesRead.clear();
  FWorkbookContentType.clear();
  FKeptDefaults.clear();
  FPackage->Clear();
  SetDefaults();
}

void TWbFileData::BeginRead(TStream& stream) {
  FPackage->OpenRead(stream);
  FWorkbookContentType = FPackage->ReadWorkbookContentType();
  FKeptDefaults.clear();
  for (int i = 0; i < FPackage->ContentTypes.Count(); ++i) {
    const TOPC_ContentType* type = FPackage->ContentTypes.GetItems(i);
    if (dynamic_cast<const TOPC_ContentTypeDefault*>(type)) FKeptDefaults.emplace_back(type->Key, type->ContentType);
  }
  if (std::unique_ptr<TStream> core = FPackage->OpenDocPropsCore()) FDocPropsCore->LoadFromStream(*core);
  FKeptDocPropsApp->Clear();
  FKeptStyles.clear();
  FKeptWorkbook.clear();
  if (std::unique_ptr<TStream> app = FPackage->OpenDocPropsApp()) {
    // Properties that are no XML are not kept: the part is made anew, as for
    // a new workbook.
    try {
      FKeptDocPropsApp->LoadFromStream(*app);
    } catch (const Exception&) {
      FKeptDocPropsApp->Clear();
    }
  }
}

void TWbFileData::AddSheetId(std::string_view relId, bool keptWhole) {
  FSheets.push_back({std::string(relId), nullptr, keptWhole});
}

void TWbFileData::SetSheetKeptWhole(int position, bool keptWhole) {
  if (position >= 0 && position < SheetCount()) FSheets[static_cast<size_t>(position)].KeptWhole = keptWhole;
}

TXLSSavedFileDataSheet* TWbFileData::GetSheetData(int position) const {
  if (position < 0 || position >= SheetCount()) return nullptr;
  return FSheets[static_cast<size_t>(position)].Data.get();
}

void TWbFileData::SaveUnreadParts() {
  TOPCItemList items;
  FPackage->LoadUnreadItems(items);
  const std::string worksheetType = OPC::RelType("worksheet");
  const std::string chartsheetType = OPC::RelType("chartsheet");
  const std::string dialogsheetType = OPC::RelType("dialogsheet");
  const std::string workbookType = OPC::RelType("officeDocument");
  const std::string tableType = OPC::RelType("table");
  std::unordered_map<const TOPCItem*, TXLSSavedFileData*> keptOf;
  std::unordered_map<std::string, std::shared_ptr<TXLSSavedFileDataList>> childrenOf;
  // Items come parent before child, so the record of a kept parent exists before its children.
  for (TOPCItem* item : items) {
    TOPCItem* parent = item->Parent;
    const auto parentKept = keptOf.find(parent);
    TXLSSavedFileDataList* list = nullptr;
    if (parentKept != keptOf.end()) {
      list = parentKept->second->Children.get();
    } else {
      const bool underSheet = parent != nullptr &&
                              (parent->RelType == worksheetType || parent->RelType == chartsheetType ||
                               parent->RelType == dialogsheetType);
      auto line = FSheets.end();
      if (underSheet) {
        const std::string id = parent->GetId();
        line = std::find_if(FSheets.begin(), FSheets.end(), [&](const TSheetLine& l) { return l.RelId == id; });
        if (line == FSheets.end()) throw Exception("Unknown OPC sheet id \"" + id + "\"");
      }
      // A dialog sheet, and a sheet kept whole, keep their printer settings and
      // their links to outside the package (hyperlinks), which their part names.
      const bool whole = underSheet && (parent->RelType == dialogsheetType || line->KeptWhole);
      if (item->TargetMode != 1 && !whole) continue;
      if (item->FileName == "calcChain.xml" || (StartsWith(item->FileName, "printerSettings") && !whole)) continue;
      if (underSheet) {
        if (!line->Data) line->Data = std::make_unique<TXLSSavedFileDataSheet>();
        list = item->RelType == tableType ? &line->Data->Tables : &line->Data->Others;
      } else if (parent != nullptr && parent->RelType == workbookType) {
        list = &FWorkbookParts;
      } else if (parent == FPackage->Root()) {
        list = &FPackageParts;
      } else {
        continue;  // under a part that is written again from the model
      }
    }
    auto kept = std::make_unique<TXLSSavedFileData>();
    kept->RelType = item->RelType;
    kept->Target = item->GetPartName();
    kept->RelId = item->GetId();
    kept->TargetMode = item->TargetMode;
    if (item->TargetMode == 1) {
      // A part the package names and does not hold (or holds empty) would be
      // carried as an empty part, which no reader takes: the file is refused.
      if (!item->Raw || item->Raw->UncompressedSize == 0)
        throw Exception("The part \"" + item->GetFullPath() + "\" that \"" +
                        (parent != nullptr && parent->Parent != nullptr ? parent->GetFullPath() : "_rels/.rels") +
                        "\" refers to is " + (item->Raw ? "empty" : "missing"));
      kept->SourcePath = item->GetFullPath();
      kept->ContentType = item->ContentType;
      kept->ContentTypeIsDefault = item->ContentTypeIsDefault;
      kept->Raw = item->Raw;
      auto& children = childrenOf[kept->SourcePath];
      if (!children) children = std::make_shared<TXLSSavedFileDataList>();
      kept->Children = children;
    }
    keptOf[item] = list->Add(std::move(kept));
  }
}

void TWbFileData::BeginWrite(TStream& stream) {
  FWrittenKept.clear();
  FPackage->Clear();
  FPackage->WorkbookContentType = FWorkbookContentType.empty() ? FNewWorkbookContentType : FWorkbookContentType;
  FPackage->KeptDefaults = FKeptDefaults;
  FPackage->OpenWrite(stream);
  TMemoryStream core;
  FDocPropsCore->SaveToStream(core);
  FPackage->AddDocPropsCore(core);
}

namespace {

// The target of a relationship from a part in AFromFolder to the part APath (both
// names from the package root).
std::string RelativeTarget(const std::string& AFromFolder, const std::string& APath) {
  auto split = [](const std::string& s) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= s.size()) {
      size_t end = s.find('/', start);
      if (end == std::string::npos) end = s.size();
      if (end > start) parts.push_back(s.substr(start, end - start));
      start = end + 1;
    }
    return parts;
  };
  const std::vector<std::string> from = split(AFromFolder), to = split(APath);
  size_t common = 0;
  while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
  std::string out;
  for (size_t i = common; i < from.size(); ++i) out += "../";
  for (size_t i = common; i < to.size(); ++i) out += (i > common ? "/" : "") + to[i];
  return out;
}

}  // namespace

void TWbFileData::WriteKept(TOPCItem* parent, const TXLSSavedFileDataList& list, bool APreserveIds) {
  const std::string folder = parent->Parent == nullptr ? std::string() : parent->GetFolder();
  for (int i = 0; i < list.Count(); ++i) {
    const TXLSSavedFileData* kept = list.GetItems(i);
    std::string id = APreserveIds ? kept->RelId : std::string();
    if (id.empty() || parent->FindById(id) != nullptr) {
      for (int n = parent->Count() + 1;; ++n) {
        id = "rId" + std::to_string(n);
        if (parent->FindById(id) == nullptr) break;
      }
    }
    if (kept->TargetMode != 1) {
      parent->AddChildWithId(id, kept->RelType, kept->Target, 0);
      continue;
    }
    // A part made here without a source name stands where its target puts it.
    const std::string source = !kept->SourcePath.empty()
                                   ? kept->SourcePath
                                   : OPC::NormalizePath(folder.empty() ? kept->Target : folder + "/" + kept->Target);
    const auto written = FWrittenKept.find(source);
    if (written != FWrittenKept.end()) {
      // A part written already: only the relationship is added.
      parent->AddChildWithId(id, kept->RelType, RelativeTarget(folder, written->second->GetFullPath()), 1);
      continue;
    }
    TOPCItem* item = FPackage->AddItemWithId(parent, id, kept->RelType,
                                             kept->ContentTypeIsDefault ? std::string() : kept->ContentType,
                                             RelativeTarget(folder, source));
    // A type that came from a Default stays one where the Defaults written agree.
    if (kept->ContentTypeIsDefault) FPackage->ExpectContentType(item, kept->ContentType);
    if (kept->Raw) {
      FPackage->WriteRawItem(item, *kept->Raw);
    } else if (kept->Data) {
      FPackage->WriteItem(item, *kept->Data);
    } else {
      throw Exception("The part \"" + source + "\" has no data to write");
    }
    FPackage->CloseItem(item);
    FWrittenKept.emplace(source, item);
    if (kept->Children) WriteKept(item, *kept->Children, true);
  }
}

void TWbFileData::WriteSheetParts(int position, TOPCItem* sheetItem) {
  WriteSheetParts(GetSheetData(position), sheetItem);
}

void TWbFileData::WriteSheetParts(const TXLSSavedFileDataSheet* sheetData, TOPCItem* sheetItem) {
  if (sheetData == nullptr || sheetItem == nullptr) return;
  WriteKept(sheetItem, sheetData->Tables, true);
  WriteKept(sheetItem, sheetData->Others, true);
}

void TWbFileData::EndWrite() {
  if (FWorkbookParts.FindByType(OPC::RelType("theme")) == nullptr) {
    TStringStream theme(DefaultTheme());
    FPackage->AddTheme(theme, 1);
  }
  WriteKept(FPackage->Root(), FPackageParts, false);
  if (FPackage->Workbook != nullptr) WriteKept(FPackage->Workbook, FWorkbookParts, false);
  FPackage->Close();
}
