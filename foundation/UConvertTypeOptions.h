#pragma once
// The conversion type of a session, "<Source>To<Destination>", and the rules
// that find a session file's type when it is opened.
#include <memory>
#include <string>

#include "foundation/UDataConvertModel.h"

// True when the type name contains "Set" (a set of items).
bool IsSetType(const std::string& typeName);
// The text before "Set" ("TableSet" gives "Table"); empty without "Set".
std::string GetSetItemType(const std::string& typeName);
// "tables" for "TableSet", "collections" for "MongoCollectionSet", else "files".
std::string GetSetItemKindWord(const std::string& setTypeName);

class TConvertTypeOptions : public TDataConvertModel {
public:
  // "TableToSelectFile", "QueryToSelectFile", "TableSetToSelectFile", "TableSetToSelectFileSet".
  std::string ConvertType;
  // "Table", "Query" or "TableSet".
  std::string SourceType;
  // "Txt", "Csv", "Tsv", "Excel", "Xml", "Json", "Html", "Sql", with "Set"
  // appended for many files; older files may hold "SelectFile" or "SelectFileSet".
  std::string DestType;
  // Where a file source lies ("Url"); empty for database sources.
  std::string SourceStoreType;

  // SourceType and DestType from the conversion type split at its first "To".
  static std::unique_ptr<TConvertTypeOptions> CreateFromConvertType(const std::string& convertType);
  // A copy; an empty SourceType or DestType is filled from ConvertType.
  static std::unique_ptr<TConvertTypeOptions> CreateCopy(const TConvertTypeOptions& options);

  bool Is1To1() const;
  bool IsNTo1() const;
  bool IsNToN() const;
  // "ConvertType: %s, SourceType: %s, DestType: %s, SourceStoreType: %s".
  std::string Describe() const;

  // Writes "ConvertType", "SourceType", "DestType", "SourceStoreType".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // Reads the four keys; a missing key reads as empty.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;

  // The section of a session file: the first of "[load]", "[unload]",
  // "[import]", "[export]", "[convert]" found in the lower-cased file text gives
  // "Load", "Unload", "Import", "Export" or "Convert"; empty when none occurs.
  // Raises EFOpenError for a missing file.
  static std::string GetSessionSection(const std::string& fileName);
  // The options stored in a session file, or null when the file has no
  // recognised section or lacks SourceType or DestType.
  static std::unique_ptr<TConvertTypeOptions> CreateFromSessionFile(const std::string& fileName);
  // The destination type of an older file: "DestType" of the section "Unload",
  // or "FileType" when that is empty or "SelectFile"; "CSV" in any letter case
  // gives "Txt".
  static std::string ReadUnloadFileType(const std::string& fileName);
  // Why a window of this conversion can not show the session file: the file
  // names another conversion ("ConvertType", else "SourceType"), told with
  // the File > Open Session entry that opens it; empty when the file names
  // this one, or none.
  std::string OtherSessionKindText(const std::string& fileName) const;
  // The conversion type a session file's keys name, as a window opening it
  // tells its kind (OtherSessionKindText): its "ConvertType" when that is one
  // of the four kinds, else the kind its "SourceType" (or the text of its
  // "ConvertType" before "To") and a destination type with "Set" give;
  // empty for a file that names none. Raises EFOpenError for a missing file.
  static std::string SessionFileConvertType(const std::string& fileName);
};

// The conversion type of the export being prepared (not owned): published by
// the wizard's construction and by the command-line session handler, read by
// the writers that depend on the source kind. Null until one of them sets it.
extern TConvertTypeOptions* CurrentConvertTypeOptions;
