#pragma once
// The destination of a file export: the target file with its encoding and the
// format's export options, which create and configure the writer.
#include <memory>
#include <string>
#include <vector>

#include "engine/UDestFileOptions.h"
#include "engine/UDestOptions.h"
#include "engine/UFileExportOptions.h"

class TFileDestOptions : public TDestOptions {
public:
  // The export options of the type come from the session object factory.
  explicit TFileDestOptions(const std::string& fileType);
  ~TFileDestOptions() override;

  // "DestFile", "Encoding", the format's keys, then "Fields".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // As saved; "Fields" entries are appended to the columns as they stand.
  // A malformed entry raises "TFileDestOptions.LoadFromFile, Parse Fields Error.".
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;

  // The writer comes from the export options.
  void CreateDataWriter() override {}
  void FreeDataWriter() override;
  void PrepareDataWriter() override;
  std::string GetDestDescription() override;
  std::string GetDestName() override;
  TDataWriter* GetDataWriter() override;

  std::string GetDestFile() const { return FDestFileOptions->FDestFile; }

  // The "Fields" text of the columns: name##format#NullIf, joined by "|".
  std::string FieldsText() const;
  // Why a destination name (name: true) or NullIf text (what: "The NullIf
  // text") can not be kept in "Fields" as it is ("|" parts its entries, "#"
  // the pieces of one, of which only the name may hold it); empty when it can.
  static std::string UnkeptInFieldsText(const std::string& what, const std::string& text, bool name);
  // The columns of a "Fields" text (none for an empty text), not numeric; a
  // malformed entry raises "TFileDestOptions.LoadFromFile, Parse Fields Error.",
  // one whose format or NullIf text held "#" names the key.
  static std::vector<TDestItemInfo> ParseFields(const std::string& fields);

  std::string FFileType;
  // Several similar tables go into this one file (set by that wizard; not
  // saved): the page names the file after the source's default destination
  // name rather than after the item.
  bool FManyIntoOne = false;
  std::unique_ptr<TDestFileOptions> FDestFileOptions;
  std::unique_ptr<TFileExportOptions> FExportOptions;
};
