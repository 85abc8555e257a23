#pragma once
// The rejected-rows ("bad") file of a convert item: the source rows that
// failed, as comma-separated, double-quoted UTF-8 with byte-order mark. The
// file is created by the first rejected row of a run and removed at the end
// of a run that rejected nothing.
#include <memory>
#include <string>

class TDataReader;
class TTxtWriter;

class TBadFileCreator {
public:
  TBadFileCreator();
  ~TBadFileCreator();
  TBadFileCreator(const TBadFileCreator&) = delete;
  TBadFileCreator& operator=(const TBadFileCreator&) = delete;

  // Takes the file name, the header flag and the column names of the open reader.
  void SetReader(TDataReader* reader);
  void StartCreate();
  // Appends the reader's current row; failures are logged, never raised.
  void WriteBadRow();
  // Closes the file and removes it when nothing was written.
  void Finish();

  const std::string& GetFileName() const { return FFileName; }
  bool GetRowWritten() const { return FRowWritten; }

private:
  void CreateFile();
  void RelocateIfNeeded();
  void CloseFile();
  void DeleteIfEmpty();

  std::string FFileName;
  bool FRowWritten = false;
  bool FOpen = false;
  TDataReader* FReader = nullptr;
  std::unique_ptr<TTxtWriter> FWriter;
  int FFieldCount = 0;
};
