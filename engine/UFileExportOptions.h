#pragma once
// Base of the per-format export options (text, XML, JSON, HTML, SQL script):
// keeps the destination structure, creates the format's writer and hands the
// format settings to it.
#include <memory>
#include <string>
#include <vector>

#include "foundation/UDataConvertModel.h"

class TDataWriter;
class TDateFormatMatcher;
class TLobConvertOptions;
class TStringList;
class TTableStruct;

class TFileExportOptions : public TDataConvertModel {
public:
  TFileExportOptions();
  ~TFileExportOptions() override;

  // Copies the format settings from options of the same class.
  virtual void Assign(TFileExportOptions* other) = 0;
  // A new writer of the format, kept as FDataWriter.
  virtual void CreateDataWriter() = 0;
  // Hands the format settings and FTableStruct to the writer.
  virtual void ApplyToWriter() = 0;
  // Default names derived from an item's name; nothing in the base.
  virtual void SetItemName(const std::string& itemName);
  // One line of the format settings; empty in the base.
  virtual std::string GetSummary();
  virtual std::string GetFileFilter();
  // The default file extension without dot; empty in the base.
  virtual std::string GetDefaultExt();

  // The destination columns: names, and per name at its position its date
  // format, whether it is numeric and its NullIf text, copied into
  // FTableStruct. Lists shorter than the names give the others none.
  void SetDestItems(const TStringList& names, const std::vector<std::string>& formats, const std::vector<bool>& numeric,
                    const std::vector<std::string>& nullValues);
  // A new matcher of every column over FTableStruct (owned by the caller).
  std::unique_ptr<TDateFormatMatcher> CreateDateFormatMatcher();
  void FreeDataWriter();

  // Where the run's large-object values go. Its keys are written only while
  // it differs from new options (and removed when it comes back to them), so
  // a session that never changed it keeps the keys it always had; a section
  // without them reads as new options.
  void SaveLobOptions(const std::string& fileName, const std::string& section);
  void LoadLobOptions(const std::string& fileName, const std::string& section);
  bool LobOptionsSameAs(const TFileExportOptions& other) const;
  void AssignLobOptions(const TFileExportOptions& other);
  TLobConvertOptions* GetLobOptions() const { return FLobOptions.get(); }

  TDataWriter* GetDataWriter() const { return FDataWriter.get(); }
  TTableStruct* GetTableStruct() const { return FTableStruct.get(); }

  std::string FDestFile;

protected:
  std::unique_ptr<TDataWriter> FDataWriter;
  std::unique_ptr<TTableStruct> FTableStruct;
  // Made by the session object factory; null when it makes none.
  std::unique_ptr<TLobConvertOptions> FLobOptions;
};
