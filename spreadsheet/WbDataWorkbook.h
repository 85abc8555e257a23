#pragma once
// What belongs to a workbook as a whole: file version, sharing, properties,
// protection, window views, the sheet list as the workbook part names it,
// function groups, defined names, calculation settings and rarely used groups.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ooxml/oxPSimpleDOM.h"
#include "spreadsheet/WbCommon.h"
#include "spreadsheet/WbUtils.h"

class TWbFileVersion {
public:
  TWbFileVersion() { Reset(); }
  void Reset();
  // Each setter ignores an empty text.
  void SetAppName(const std::string& v) {
    if (!v.empty()) AppName = v;
  }
  void SetCodeName(const std::string& v) {
    if (!v.empty()) CodeName = v;
  }
  void SetLastEdited(const std::string& v) {
    if (!v.empty()) LastEdited = v;
  }
  void SetLowestEdited(const std::string& v) {
    if (!v.empty()) LowestEdited = v;
  }
  void SetRupBuild(const std::string& v) {
    if (!v.empty()) RupBuild = v;
  }
  std::string AppName, LastEdited, LowestEdited, RupBuild, CodeName;
};

// A password as the agile scheme stores it (Excel 2013 and later): the hash
// algorithm's name, the hash and salt in base64 and the spin count, each kept
// as the text read (empty when absent), so that a password set by another
// program stays the password.
struct TWbPasswordHash {
  std::string AlgorithmName, HashValue, SaltValue, SpinCount;
};

struct TWbFileSharing {
  bool ReadOnlyRecommended = false;
  std::string UserName;
  uint16_t ReservationPassword = 0;
  TWbPasswordHash Hash;
};

struct TWbWorkbookPr {
  bool Date1904 = false;
  uint8_t ShowObjects = 0;  // all
  bool ShowBorderUnselectedTables = true;
  bool FilterPrivacy = false;
  bool PromptedSolutions = false;
  bool ShowInkAnnotation = true;
  bool BackupFile = false;
  bool SaveExternalLinkValues = true;
  uint8_t UpdateLinks = 0;  // userSet
  std::string CodeName;
  bool HidePivotFieldList = false;
  bool ShowPivotChartFilter = false;
  bool AllowRefreshQuery = false;
  bool PublishItems = false;
  bool CheckCompatibility = false;
  bool AutoCompressPictures = true;
  bool RefreshAllConnections = false;
  int32_t DefaultThemeVersion = 124226;
  // Every field except date1904 and showObjects back to its default.
  void Reset();
};

struct TWbWorkbookProtection {
  uint16_t WorkbookPassword = 0;
  uint16_t RevisionsPassword = 0;
  std::string WorkbookPasswordCharacterSet, RevisionsPasswordCharacterSet;
  bool LockStructure = false;
  bool LockWindows = false;
  bool LockRevision = false;
  TWbPasswordHash WorkbookHash, RevisionsHash;
};

struct TWbBookView {
  uint8_t Visibility = 0;
  bool Minimized = false;
  bool ShowHorizontalScroll = true;
  bool ShowVerticalScroll = true;
  bool ShowSheetTabs = true;
  int32_t XWindow = 0, YWindow = 0, WindowWidth = 0, WindowHeight = 0;
  int32_t TabRatio = 600;
  int32_t FirstSheet = 0;
  int32_t ActiveTab = 0;
  bool AutoFilterDateGrouping = true;
  bool operator==(const TWbBookView&) const = default;
};

struct TWbSheet {
  std::string Name;
  int32_t SheetId = -1;
  uint8_t State = 0;  // visible
  std::string RId;
};

struct TWbCalcPr {
  int32_t CalcId = 125725;
  uint8_t CalcMode = 1;  // auto
  bool FullCalcOnLoad = false;
  uint8_t RefMode = 0;  // A1
  bool Iterate = false;
  int32_t IterateCount = 100;
  double IterateDelta = 0.001;
  bool FullPrecision = true;
  bool CalcCompleted = true;
  bool CalcOnSave = true;
  bool ConcurrentCalc = true;
  int32_t ConcurrentManualCount = 0;
  bool ForceFullCalc = false;
};

struct TWbCustomWorkbookView {
  std::string Name, Guid;
  int32_t MergeInterval = 0;
  bool AutoUpdate = false, ChangesSavedWin = false, OnlySync = false, PersonalView = false;
  bool IncludePrintSettings = true, IncludeHiddenRowCol = true;
  bool Maximized = false, Minimized = false;
  bool ShowHorizontalScroll = true, ShowVerticalScroll = true, ShowSheetTabs = true;
  int32_t XWindow = 0, YWindow = 0, WindowWidth = 0, WindowHeight = 0;
  int32_t TabRatio = 600;
  int32_t ActiveSheetId = 0;
  bool ShowFormulaBar = true, ShowStatusbar = true;
  uint8_t ShowComments = 1;  // indicators
  uint8_t ShowObjects = 0;   // all
};

struct TWbSmartTagPr {
  bool Embed = false;
  uint8_t Show = 0;  // all
};

struct TWbSmartTagType {
  std::string NamespaceUri, Name, Url;
};

struct TWbWebPublishing {
  bool Css = true, Thicket = true, LongFileNames = true, Vml = false, AllowPng = false;
  uint8_t TargetScreenSize = 3;  // 800x600
  int32_t Dpi = 96;
  int32_t CodePage = 0;
};

struct TWbFileRecoveryPr {
  bool AutoRecover = true, CrashSave = false, DataExtractLoad = false, RepairLoad = false;
};

struct TWbWebPublishObject {
  int32_t Id = 0;
  std::string DivId, SourceObject, DestinationFile, Title;
  bool AutoRepublish = false;
};

// An owning list of plain records: Add appends one with its defaults.
template <typename T>
class TWbRecordList {
public:
  T* Add() {
    FItems.push_back(std::make_unique<T>());
    return FItems.back().get();
  }
  // Takes a record made outside the list; it keeps its address.
  T* Add(std::unique_ptr<T> AItem) {
    FItems.push_back(std::move(AItem));
    return FItems.back().get();
  }
  // A record with its defaults at that position (0 .. Count).
  T* Insert(int AIndex) {
    return FItems.insert(FItems.begin() + std::clamp(AIndex, 0, Count()), std::make_unique<T>())->get();
  }
  T* GetItems(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
  int Count() const { return int(FItems.size()); }
  void Delete(int AIndex) { FItems.erase(FItems.begin() + AIndex); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<T>> FItems;
};

class TWbBookViews : public TWbRecordList<TWbBookView> {
public:
  // The views came from a workbook part that had them: they are written back
  // even when they hold only defaults.
  bool Kept = false;
  void Reset(bool AAddDefault) {
    Clear();
    Kept = false;
    if (AAddDefault) Add();
  }
  // Whether the views are worth a bookViews element: kept, or any view holds
  // something other than the defaults.
  bool ToWrite() const;
};
using TWbSheets = TWbRecordList<TWbSheet>;
using TWbCustomWorkbookViews = TWbRecordList<TWbCustomWorkbookView>;
using TWbSmartTagTypes = TWbRecordList<TWbSmartTagType>;
using TWbFileRecoveryPrs = TWbRecordList<TWbFileRecoveryPr>;
using TWbWebPublishObjects = TWbRecordList<TWbWebPublishObject>;

class TWbFunctionGroups {
public:
  void Add(const std::string& AName) { FNames.push_back(AName); }
  int GetCount() const { return int(FNames.size()); }
  const std::string& GetItems(int AIndex) const { return FNames.at(size_t(AIndex)); }
  void Reset() {
    FNames.clear();
    BuiltInGroupCount = 16;
  }
  int32_t BuiltInGroupCount = 16;

private:
  std::vector<std::string> FNames;
};

// Built-in name kinds; 8 = an ordinary name.
constexpr uint8_t bnConsolidateArea = 0, bnExtract = 1, bnDatabase = 2, bnCriteria = 3, bnPrintArea = 4,
                  bnPrintTitles = 5, bnSheetTitle = 6, bnFilterDatabase = 7, bnNone = 8;

class TWbDefinedName : public TObject {
public:
  std::string Name, Comment, CustomMenu, Description, Help, StatusBar;
  int32_t LocalSheetId = -1;
  bool Hidden = false, Function = false, VbProcedure = false, Xlm = false;
  int32_t FunctionGroupId = 0;
  std::string ShortcutKey;
  bool PublishToServer = false, WorkbookParameter = false;
  uint8_t BuiltIn = bnNone;
  // The code of a built-in name of an XLS file that has no kind here (such as
  // 13, _FilterDatabase), -1 for none.
  int16_t RawBuiltIn = -1;
  std::string Definition;
  std::vector<uint8_t> Compiled;  // the compiled formula
  bool Deleted = false;

  // A name beginning "_xlnm." that is one of the eight built-in names is known
  // by its kind alone (its text emptied); other texts keep kind 8.
  void SetName(const std::string& AText);
  void SetDefinition(const std::string& AText) { Definition = AText; }
  void Reset();
  virtual std::string GetDefinitionText() const { return Definition; }
};

class TWbDefinedNames : public TObject {
public:
  explicit TWbDefinedNames(TXLSClassFactory* AFactory = nullptr) : FClassFactory(AFactory) {}
  TWbDefinedName* AddName(const std::string& AName, int ALocalSheetId);
  TWbDefinedName* AddBuiltIn(uint8_t AKind, int ALocalSheetId);
  int FindLocal(const std::string& AName, int ASheetIndex) const;
  int Find(const std::string& AName, int ASheetIndex);
  TWbDefinedName* GetItems(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
  int Count() const { return int(FItems.size()); }
  virtual void Clear();

private:
  TXLSClassFactory* FClassFactory;
  std::vector<std::unique_ptr<TWbDefinedName>> FItems;
  std::unordered_map<std::string, int> FHash;  // upper-cased workbook-wide names
  bool FHashValid = false;
  TWbDefinedName* TakeEntry();
};

class TXLSPivotCacheDefinitions;

// A link of the workbook to another file, kept as its part was read; the file it
// names is the target of the part's own relationship.
class TWbExternalLink {
public:
  std::string FileName;
  std::string FileRelType;  // the type of that relationship
  TOxSimpleDOM Part;
};
using TWbExternalLinks = TWbRecordList<TWbExternalLink>;

class TWbDataWorkbook : public TWbData {
public:
  explicit TWbDataWorkbook(TXLSClassFactory* AClassFactory = nullptr);
  ~TWbDataWorkbook() override;
  void Clear();

  TWbFileVersion FileVersion;
  TWbFileSharing FileSharing;
  TWbWorkbookPr WorkbookPr;
  TWbWorkbookProtection WorkbookProtection;
  TWbBookViews BookViews;
  TWbSheets Sheets;
  TWbFunctionGroups FunctionGroups;
  TWbDefinedNames& DefinedNames() { return *FDefinedNames; }
  TWbCalcPr CalcPr;
  TXLSCellArea OleSize;
  TWbCustomWorkbookViews CustomWorkbookViews;
  TWbSmartTagPr SmartTagPr;
  TWbSmartTagTypes SmartTagTypes;
  TWbWebPublishing WebPublishing;
  TWbFileRecoveryPrs FileRecoveryPrs;
  TWbWebPublishObjects WebPublishObjects;
  // A workbook-level part of a read file that the writer puts back.
  TOxSimpleDOM& KeptPart() { return *FKeptPart; }
  TXLSPivotCacheDefinitions& PivotCaches() { return *FPivotCaches; }
  TWbExternalLinks ExternalLinks;
  std::string UserName;
  TXLSClassFactory* ClassFactory() const { return FClassFactory; }

private:
  TXLSClassFactory* FClassFactory;
  std::unique_ptr<TWbDefinedNames> FDefinedNames;
  std::unique_ptr<TOxSimpleDOM> FKeptPart;
  std::unique_ptr<TXLSPivotCacheDefinitions> FPivotCaches;
};
