#pragma once
// Base of the readers of a source file: the file's own columns, optionally
// followed by a column "FileName" with the file's name.
#include <memory>
#include <string>

#include "foundation/UDataReader.h"

class TFileReader : public TDataReader {
public:
  int GetFieldCount() override;
  std::string GetFieldName(int index) override;
  const std::string& GetFieldValue(int index) override;
  // "From File: " + the file name.
  std::string GetDescription() override;
  // The file name without its extension + "_bad.csv" for ".txt", ".xls" and
  // ".xlsx" (exact case), else + "_bad.txt".
  std::string GetBadFileName() override;

  void SetFileName(const std::string& fileName) { FFileName = fileName; }
  const std::string& GetFileName() const { return FFileName; }
  void SetAddFileNameColumn(bool value) { FAddFileNameColumn = value; }
  bool GetAddFileNameColumn() const { return FAddFileNameColumn; }
  void SetFileNameWithoutExt(bool value) { FFileNameWithoutExt = value; }
  bool GetFileNameWithoutExt() const { return FFileNameWithoutExt; }

protected:
  // The file's own columns, as the concrete reader's parser knows them.
  virtual int GetFileFieldCount() = 0;
  virtual std::string GetFileFieldName(int index) = 0;
  virtual const std::string& GetRawFieldValue(int index) = 0;

  bool FAddFileNameColumn = false;
  bool FFileNameWithoutExt = false;
  std::string FFileName;
  // The concrete reader's parser of the file, freed with the reader.
  std::unique_ptr<TObject> FParser;

private:
  std::string FFileNameValue;
};
