#pragma once
// Settings of the delimited-text formats ("Txt", "Csv", "Tsv") in the
// session file, and their delimited-text writer.
#include <string>

#include "engine/UFileExportOptions.h"

class TTxtWriter;

class TTxtExportOptions : public TFileExportOptions {
public:
  TTxtExportOptions();

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool SameAs(TDataConvertModel* other) override;
  void Assign(TFileExportOptions* other) override;
  void CreateDataWriter() override;
  void ApplyToWriter() override;
  std::string GetDefaultExt() override;

  TTxtWriter* GetTxtWriter() const;
  // Why a delimited file can not be written with a delimiter and quote as a
  // page shows them ("TAB", "None"): see TTxtWriter::DelimiterProblem, in the
  // page's words. Empty when they can be used.
  static std::string SettingsProblem(const std::string& delimiter, const std::string& quotedBy);
  // The quote the writer takes: none for "None".
  static std::string QuoteOf(const std::string& quotedBy) { return quotedBy == "None" ? std::string() : quotedBy; }

  // "TAB", "WHITESPACE" or the delimiter itself.
  std::string FDelimiter;
  // The quote, or "None".
  std::string FQuotedBy;
  bool FQuotedNumber = true;
  bool FHeader = false;
  bool FTrailing = false;
  bool FReplaceCRLF = true;
  // "txt", "csv", "tsv" or empty.
  std::string FFileType;
};
