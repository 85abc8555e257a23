#pragma once
// An XLSX package as a tree of parts linked by relationships, with its content
// types and the zip archive underneath.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ooxml/XLSPackageZIP.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

class TOPCContainer;

// Relationship types, namespaces and content types of the package.
namespace OPC {
extern const char* const RelNamespace;           // relationship parts
extern const char* const ContentTypesNamespace;  // [Content_Types].xml
extern const char* const MacroWorkbookType;      // the workbook part of a macro-enabled workbook
std::string RelType(std::string_view name);      // ".../officeDocument/2006/relationships/<name>"
extern const char* const RelTypeCoreProperties;
extern const char* const RelTypeChartColorStyle;
extern const char* const RelTypeChartStyle;
// A slash-separated part name with its "." and ".." segments resolved.
std::string NormalizePath(std::string_view path);
}  // namespace OPC

class TOPCItem;

// A scratch list of items (not owning).
class TOPCItemList : public std::vector<TOPCItem*> {};

class TOPCItem : public TObject {
public:
  TOPCItem(TOPCContainer* container, TOPCItem* parent);
  ~TOPCItem() override;

  TOPCContainer* Container;  // not owned
  TOPCItem* Parent;          // nullptr for the package root
  int Index = -1;            // position among the parent's children
  int State = 0;             // 0 closed, 1 open for reading, 2 open for writing
  std::string Folder;
  std::string FileName;
  std::string RelType;
  bool Read = false;       // read, or not to be carried over
  uint8_t TargetMode = 1;  // 1 internal, 0 external
  // A part kept unread as it lies compressed in the package read (one copy per
  // part); written again unchanged.
  std::shared_ptr<const TXLSZipRawEntry> Raw;
  std::string ContentType;  // of a part kept unread
  // Its content type came from the Default of its extension, not an Override.
  bool ContentTypeIsDefault = false;
  // A relationship to a part whose own relationships were loaded under another
  // item: that item, which the lookups below use. Null for the first one.
  TOPCItem* Alias = nullptr;

  TOPCItem* GetItems(int index) const;
  int Count() const { return static_cast<int>(FChildren.size()); }
  std::string GetId() const;
  std::string GetPartName() const;
  std::string GetFullPath() const;
  std::string GetFolder() const;
  std::string GetRelsName() const;
  TOPCItem* FindById(std::string_view id) const;
  bool FindByType(std::string_view type, TOPCItemList& list, bool clearFirst) const;
  TOPCItem* FindOneByType(std::string_view type) const;
  std::string GetTargetById(std::string_view id) const;
  TOPCItem* AddChild(std::string_view type, std::string_view target);
  TOPCItem* AddExternalChild(std::string_view type, std::string_view target);
  // Used when relationships are read: a child under the Id the part gives it.
  TOPCItem* AddChildWithId(std::string_view id, std::string_view type, std::string_view target, uint8_t targetMode);
  void MarkRead() { Read = true; }
  void MarkReadDeep();
  void ResetState() { State = 0; }
  void Clear();

private:
  std::string NewId() const;
  std::vector<std::pair<std::string, std::unique_ptr<TOPCItem>>> FChildren;
};

class TOPC_ContentType : public TObject {
public:
  TOPC_ContentType(std::string key, std::string contentType)
      : Key(std::move(key)), ContentType(std::move(contentType)) {}
  std::string Key;
  std::string ContentType;
};
class TOPC_ContentTypeDefault : public TOPC_ContentType {
  using TOPC_ContentType::TOPC_ContentType;
};
class TOPC_ContentTypeOverride : public TOPC_ContentType {
  using TOPC_ContentType::TOPC_ContentType;
};

class TOPC_ContentTypes : public TObject {
public:
  bool SpreadsheetDefaults = false;
  int Count() const { return static_cast<int>(FItems.size()); }
  TOPC_ContentType* GetItems(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  void AddDefault(std::string_view extension, std::string_view type);
  void AddOverride(std::string_view partName, std::string_view type);
  // The content type of an Override for the part name ("/" put in front), or "".
  std::string FindOverride(std::string_view partName) const;
  // The content type of the Default for the extension (letter case ignored), or "".
  std::string FindDefault(std::string_view extension) const;
  // Adds the Default, or gives the extension's Default that type.
  void SetDefault(std::string_view extension, std::string_view type);
  // The extension of a part name ("" when it has none).
  static std::string ExtensionOf(std::string_view partName);
  // Empties the table and adds the preset defaults.
  void Reset();
  // Empties the table.
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TOPC_ContentType>> FItems;
};

class TOPCContainer : public TObject {
public:
  TOPCContainer();
  ~TOPCContainer() override;
  TOPCContainer(const TOPCContainer&) = delete;
  TOPCContainer& operator=(const TOPCContainer&) = delete;

  int Mode = 0;  // 0 closed, 1 reading, 2 writing
  bool MarkOnOpen = false;
  std::string RelNamespace;
  TOPC_ContentTypes ContentTypes;
  // Defaults (extension, type) of a package read before that the package being
  // written keeps: they take the place of the preset ones when it is closed, and
  // a part written here whose type was the preset Default of its extension then
  // gets an Override of that type. Relationship parts keep their own type.
  std::vector<std::pair<std::string, std::string>> KeptDefaults;

  TOPCItem* Root() const { return FRoot.get(); }
  TXLSZipArchiveIntf* Zip() const { return FZip.get(); }

  virtual void OpenRead(TStream& stream);
  virtual void OpenWrite(TStream& stream);
  virtual void Close();
  void Clear();

  TOPCItem* AddItem(TOPCItem* parent, std::string_view relType, std::string_view contentType, std::string_view target);
  // Adds a relationship with the given Id (a new Id when the parent already uses it)
  // to a part written later, or (already written) to that part again.
  TOPCItem* AddItemWithId(TOPCItem* parent, std::string_view id, std::string_view relType, std::string_view contentType,
                          std::string_view target);
  // The item a part was written under, or null.
  TOPCItem* WrittenPart(std::string_view fullPath) const;
  TOPCItem* AddExternalItem(TOPCItem* parent, std::string_view relType, std::string_view target);
  // A part written with no content type of its own is of the type the preset
  // Default of its extension gives; this one is of the given type. The content
  // types part says so with an Override where its Defaults say otherwise.
  void ExpectContentType(TOPCItem* item, std::string_view type);
  // The part's data, written as it lay compressed in another package.
  void WriteRawItem(TOPCItem* item, const TXLSZipRawEntry& raw);
  // The part's data as it lies compressed in the package read. A part the
  // package lacks or holds empty is refused, naming the part that refers to
  // it; so it is by OpenItemStream.
  std::shared_ptr<TXLSZipRawEntry> ReadRawItem(TOPCItem* item);
  TStream* CreateItemStream(TOPCItem* item);
  void CloseItemStream(TOPCItem* item, TStream* stream);
  void WriteItem(TOPCItem* item, TStream& stream);
  void CloseItem(TOPCItem* item);
  TOPCItem* OpenChildById(TOPCItem* parent, std::string_view relType, std::string_view id);
  TOPCItem* OpenChildByType(TOPCItem* parent, std::string_view relType);
  std::unique_ptr<TStream> OpenItemStream(TOPCItem* item);
  std::unique_ptr<TStream> GetContentTypesStream();
  // The items no reader marked read; the internal ones get a copy of their data.
  void LoadUnreadItems(TOPCItemList& list);

  // A whole part written at once (item added, written, closed).
  TOPCItem* AddDocPropsApp(TStream& data);
  TOPCItem* AddDocPropsCore(TStream& data);

protected:
  TOPCItem* AddAndWrite(TOPCItem* parent, std::string_view relType, std::string_view contentType,
                        std::string_view target, TStream& data);

private:
  void CheckItemHeld(const TOPCItem& item) const;
  void LoadRelationships(TOPCItem* item, std::vector<std::string>& path,
                         std::unordered_map<std::string, TOPCItem*>& loaded);
  void WriteRelationships(TOPCItem* item);
  // Part names in use while writing: a new part whose name another part already
  // has is given a free name.
  std::unordered_map<std::string, TOPCItem*> FPartNames;
  void ClaimPartName(TOPCItem* item);
  // Parts written without an Override, with the type they are meant to have.
  std::map<std::string, std::string> FExpectedTypes;
  void ExpectPresetType(TOPCItem* item);
  void WriteContentTypes();
  std::unique_ptr<TXLSZipArchiveIntf> FZip;
  std::unique_ptr<TOPCItem> FRoot;
};

class TOPC_XLSX : public TOPCContainer {
public:
  TOPC_XLSX();

  TOPCItem* Workbook = nullptr;
  // The content type AddWorkbook gives the workbook part; empty: a plain workbook.
  std::string WorkbookContentType;
  TOPCItem* CurrentSheet = nullptr;
  TOPCItem* CurrentDrawing = nullptr;
  TOPCItem* CurrentTable = nullptr;
  int PrinterSettingsCount = 0, ChartCount = 0, TableCount = 0, QueryTableCount = 0, PivotTableCount = 0;

  void OpenRead(TStream& stream) override;
  void OpenWrite(TStream& stream) override;
  void Close() override;
  void Clear();
  void CloseSheet();
  void CloseDrawing();
  void CloseTable();

  TOPCItem* AddWorkbook();
  TOPCItem* AddTheme(TStream& data, int number);
  TOPCItem* AddWorksheet(int number);
  // "chartsheets/sheet%d.xml", or the part name (from the package root) a chart
  // sheet had in the package read.
  TOPCItem* AddChartsheet(int number, std::string_view partName = {});
  // "dialogsheets/sheet%d.xml": a dialog sheet, written back as it was read.
  TOPCItem* AddDialogsheet(int number);
  TOPCItem* AddSharedStrings();
  TOPCItem* AddStyles();
  TOPCItem* AddConnections();
  TOPCItem* AddExternalLink(int number);
  TOPCItem* AddExternalLinkPath(TOPCItem* link, std::string_view target);
  TOPCItem* AddPivotCacheDefinition(TOPCItem* parent, int number);
  TOPCItem* AddPivotCacheRecords(TOPCItem* definition, int number);
  TOPCItem* AddPivotTable();
  TOPCItem* AddComments(TOPCItem* sheet, int number);
  TOPCItem* AddDrawing(TOPCItem* sheet, int number);
  TOPCItem* AddVmlDrawing(TOPCItem* sheet, int number);
  TOPCItem* AddTable(TOPCItem* sheet);
  TOPCItem* AddQueryTable(TOPCItem* table);
  // Written at once and closed; answers the relationship Id.
  std::string AddPrinterSettings(TOPCItem* sheet, TStream& data);
  TOPCItem* AddHyperlink(TOPCItem* sheet, std::string_view target);
  TOPCItem* AddChart();
  TOPCItem* AddChartColorStyle(TOPCItem* chart);
  TOPCItem* AddChartStyle(TOPCItem* chart);
  TOPCItem* AddImage(int number, std::string_view extension);

  // Streams of parts that are read (owned by the caller); nullptr where the table of
  // the package says "absent" without an error.
  std::unique_ptr<TStream> OpenWorkbook();
  std::unique_ptr<TStream> OpenWorksheet(std::string_view id);
  // A worksheet's or dialog sheet's part as it lies compressed; its related
  // parts stay unread.
  std::shared_ptr<TXLSZipRawEntry> ReadRawSheet(std::string_view id);
  // The content type of the workbook part read, when it is one of a workbook
  // (plain, macro-enabled, template, add-in); else "".
  std::string ReadWorkbookContentType() const;
  std::unique_ptr<TStream> OpenChartsheet(std::string_view id);
  std::unique_ptr<TStream> OpenSharedStrings();
  std::unique_ptr<TStream> OpenStyles();
  std::unique_ptr<TStream> OpenConnections();
  std::unique_ptr<TStream> OpenDocPropsCore();
  // The extended-properties part (the first one the package names), or null.
  std::unique_ptr<TStream> OpenDocPropsApp();
  std::unique_ptr<TStream> OpenComments(std::string_view sheetId);
  std::unique_ptr<TStream> OpenExternalLink(std::string_view id);
  std::unique_ptr<TStream> OpenPivotCacheDefinition(std::string_view id);
  std::unique_ptr<TStream> OpenPivotCacheRecords(std::string_view definitionId, std::string_view id);
  std::unique_ptr<TStream> OpenDrawing(std::string_view id);
  std::unique_ptr<TStream> OpenVmlDrawing(std::string_view id);
  std::unique_ptr<TStream> OpenTable(std::string_view id);
  std::unique_ptr<TStream> OpenQueryTable();
  std::unique_ptr<TStream> OpenPivotTable(std::string_view id);
  std::unique_ptr<TStream> OpenPrinterSettings(std::string_view id);
  std::unique_ptr<TStream> OpenImage(std::string_view id, std::string& partName);
  std::unique_ptr<TStream> OpenChart(std::string_view id);
  TOPCItem* FindChart(std::string_view id);
  std::unique_ptr<TStream> OpenChartColorStyle(TOPCItem* chart, std::string_view id);
  std::unique_ptr<TStream> OpenChartStyle(TOPCItem* chart, std::string_view id);

  bool IsChartsheet(std::string_view id) const;
  bool IsDialogsheet(std::string_view id) const;
  std::string GetSheetRelTarget(std::string_view sheetId, std::string_view id) const;
  bool GetDrawingImageIds(std::vector<std::string>& ids) const;
  bool GetSheetPivotTableIds(std::vector<std::string>& ids) const;

private:
  std::unique_ptr<TStream> OpenAndClose(TOPCItem* item);
  TOPCItem* NeedWorkbook() const;
};
