#pragma once
// The package side of the workbook model: the package object of an XLSX file, the
// documents of the package-level parts (content types, extended and core
// properties), the parts of a read workbook that no reader consumed, and the
// plain-tree holders of pivot tables and caches.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ooxml/XLSPackageOPC.h"
#include "ooxml/oxPSimpleDOM.h"
#include "ooxml/oxParseContentType.h"
#include "ooxml/oxParseDocPropsApp.h"
#include "platform/rtl/Classes.h"
#include "spreadsheet/XLSUtils.h"

class TXLSSavedFileDataList;

// One kept relationship and the part it leads to. A part that several kept
// relationships lead to shares its data and its own kept relationships among
// them, and is written once.
class TXLSSavedFileData : public TObject {
public:
  std::string RelType;
  std::string Target;  // folder and file name relative to the part it hung under
  std::string ContentType;
  // The type is the Default of the part's extension in the package read.
  bool ContentTypeIsDefault = false;
  std::shared_ptr<TMemoryStream> Data;
  // The part as it lay compressed in the package read (then Data is unset):
  // written again unchanged.
  std::shared_ptr<const TXLSZipRawEntry> Raw;
  std::string RelId;                                // the relationship's Id in the read package
  uint8_t TargetMode = 1;                           // 1 internal, 0 external (Target is then the address)
  std::string SourcePath;                           // the part's name in the read package
  std::shared_ptr<TXLSSavedFileDataList> Children;  // the part's own relationships
};

class TXLSSavedFileDataList : public TObject {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSSavedFileData* GetItems(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  TXLSSavedFileData* FindByType(std::string_view relType) const;
  TXLSSavedFileData* Add(std::unique_ptr<TXLSSavedFileData> item);
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TXLSSavedFileData>> FItems;
};

// The kept parts of one sheet.
class TXLSSavedFileDataSheet : public TObject {
public:
  TXLSSavedFileDataList Tables;
  TXLSSavedFileDataList Others;
};

// ---- pivot holders ----------------------------------------------------------------------

class TXLSPivotCacheRecords : public TObject {
public:
  TMemoryStream Data;
};

class TXLSPivotCacheDefinition : public TIndexObject {
public:
  TOxSimpleDOM Definition;
  int32_t CacheId = 0;
  TXLSPivotCacheRecords Records;
  int32_t Usage = 0;
  void IncUsage() { ++Usage; }
};

class TXLSPivotCacheDefinitions : public TIndexObjectList {
public:
  TXLSPivotCacheDefinition* Add();
  TXLSPivotCacheDefinition* FindById(int32_t cacheId) const;
  TXLSPivotCacheDefinition* GetItems(int index) const;
};

class TXLSPivotTable : public TObject {
public:
  TXLSPivotCacheDefinition* CacheDefinition = nullptr;  // not owned
  TOxSimpleDOM Table;
};

class TXLSPivotTables : public TObject {
public:
  TXLSPivotTable* Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSPivotTable* GetItems(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TXLSPivotTable>> FItems;
};

// The file a workbook was read from, held open while its model lives, so that
// what a write carries unchanged can be copied from it instead of being kept
// in memory. Held by the descriptor it was read through. A file changed in any
// way since is told by its status: a write (also one whose modification time
// was put back), a link made or removed, a rename change its change time, and
// another file under its name changes what the name holds.
class TWbSourceFile {
public:
  // A duplicate of the descriptor (the caller keeps its own), the file's
  // status as the read found it, and the name it was read by, in the folder
  // open at AFolder (a duplicate is kept too) or else by its path. Without a
  // descriptor (none could be had) the file never counts as unchanged.
  TWbSourceFile(int AHandle, const struct stat& AStatus, std::string AName, int AFolder = AT_FDCWD);
  ~TWbSourceFile();
  TWbSourceFile(const TWbSourceFile&) = delete;
  TWbSourceFile& operator=(const TWbSourceFile&) = delete;

  int Handle() const { return FHandle; }
  // Whether the file still is as it was read: the same size, modification
  // and change time, and still the file (device and inode) its name holds.
  bool Unchanged() const;
  // The message of a copy that found other bytes than were read.
  std::string ChangedText() const;

private:
  int FHandle = -1;
  struct stat FStatus {};
  std::string FName;
  int FFolder = AT_FDCWD;
};

// ---- the package data of a workbook -----------------------------------------------------

class TWbFileData : public TObject {
public:
  TWbFileData();
  ~TWbFileData() override;
  TWbFileData(const TWbFileData&) = delete;
  TWbFileData& operator=(const TWbFileData&) = delete;

  TOPC_XLSX* GetOPC() const { return FPackage.get(); }
  TOXDocDocPropsApp* GetDocPropsApp() const { return FDocPropsApp.get(); }
  TOxSimpleDOM* GetDocPropsCore() const { return FDocPropsCore.get(); }
  // The extended-properties part of the package read, as read (empty for a new
  // workbook): written back with its lists of sheets made to fit.
  TOxSimpleDOM* GetKeptDocPropsApp() const { return FKeptDocPropsApp.get(); }
  // The styles and the workbook part of the package read, as read (empty for a
  // new workbook): written back with what a run adds or changes put in.
  std::string& KeptStyles() { return FKeptStyles; }
  std::string& KeptWorkbook() { return FKeptWorkbook; }
  // The file the package was read from (nullptr when it was read from
  // anything else, or not read).
  const TWbSourceFile* Source() const { return FSource.get(); }
  void SetSource(std::unique_ptr<TWbSourceFile> ASource) { FSource = std::move(ASource); }
  TXLSSavedFileDataList& PackageParts() { return FPackageParts; }
  TXLSSavedFileDataList& WorkbookParts() { return FWorkbookParts; }

  void Clear();
  void SetDefaults();

  void BeginRead(TStream& stream);
  // One call per sheet of the workbook part, chart sheets included, in workbook order.
  // A sheet kept whole is written back as its part was read, and keeps every
  // part related to it (its printer settings too).
  void AddSheetId(std::string_view relId, bool keptWhole = false);
  // Changes the choice made for the sheet at that position before the unread
  // parts are saved: a sheet no longer kept whole has its related parts read.
  void SetSheetKeptWhole(int position, bool keptWhole);
  int SheetCount() const { return static_cast<int>(FSheets.size()); }
  // The names of the sheets of the workbook read, in its order (empty for a
  // workbook that was not read from a package).
  std::vector<std::string>& SheetNamesRead() { return FSheetNamesRead; }
  // The kept parts of the sheet read at that position (nullptr when it has none).
  // The object stays the same while the model lives, so a sheet model that keeps it
  // takes its parts along when sheets are inserted, deleted or moved.
  TXLSSavedFileDataSheet* GetSheetData(int position) const;
  void SaveUnreadParts();
  // The content type of the workbook part written when none was read; empty
  // for a plain workbook.
  void SetNewWorkbookContentType(std::string type) { FNewWorkbookContentType = std::move(type); }

  void BeginWrite(TStream& stream);
  // Kept parts of the sheet read at that position, hung under the sheet item.
  void WriteSheetParts(int position, TOPCItem* sheetItem);
  // The same for a sheet's kept parts given by identity.
  void WriteSheetParts(const TXLSSavedFileDataSheet* sheetData, TOPCItem* sheetItem);
  void EndWrite();

  // The stored texts of a new workbook.
  static const std::string& CorePropertiesTemplate();
  static const std::string& DefaultTheme();

private:
  struct TSheetLine {
    std::string RelId;
    std::unique_ptr<TXLSSavedFileDataSheet> Data;
    bool KeptWhole = false;
  };
  // Writes the kept relationships under the parent: with their own Ids when
  // APreserveIds is set (the parent's content refers to them), else with new ones.
  void WriteKept(TOPCItem* parent, const TXLSSavedFileDataList& list, bool APreserveIds);

  std::unique_ptr<TOPC_XLSX> FPackage;
  std::unique_ptr<TOXDocDocPropsApp> FDocPropsApp;
  std::unique_ptr<TOxSimpleDOM> FDocPropsCore;
  std::unique_ptr<TOxSimpleDOM> FKeptDocPropsApp;
  std::string FKeptStyles, FKeptWorkbook;
  std::unique_ptr<TWbSourceFile> FSource;
  TXLSSavedFileDataList FPackageParts;
  TXLSSavedFileDataList FWorkbookParts;
  std::vector<TSheetLine> FSheets;
  std::vector<std::string> FSheetNamesRead;
  std::string FWorkbookContentType;
  std::string FNewWorkbookContentType;
  // The Defaults of the content types part read (extension, type).
  std::vector<std::pair<std::string, std::string>> FKeptDefaults;
  // Kept parts written so far (source name -> item), so a shared part is written once.
  std::unordered_map<std::string, TOPCItem*> FWrittenKept;
};
