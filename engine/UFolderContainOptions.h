#pragma once
// The container of a tables-to-files export of the text-like formats: one
// folder, one encoding and one set of format settings, from which every
// item's file destination is derived.
#include <memory>
#include <string>

#include "engine/UDestFileOptions.h"
#include "engine/UDestSetContainOptions.h"
#include "engine/UFileExportOptions.h"

class TFolderContainOptions : public TDestSetContainOptions {
public:
  // The export options of the item type come from the session object factory.
  explicit TFolderContainOptions(const std::string& destType);
  ~TFolderContainOptions() override;

  // The destination (a TFileDestOptions) writes folder/<item>.<ext> with the
  // folder's encoding and a copy of the format settings.
  void ConfigItemDest(TDestOptions* destOptions, const TReferableItems& items) override;
  std::string GetContainDescription() override { return FFolderOptions->FDestFolder; }

  // "DestFolder", "Encoding", then the format's keys.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;

  std::string FDestType;
  std::unique_ptr<TDestFolderOptions> FFolderOptions;
  std::unique_ptr<TFileExportOptions> FExportOptions;
};
