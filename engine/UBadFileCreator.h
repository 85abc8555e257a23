#pragma once
// The rejected-rows ("bad") file of a convert item: the source rows that
// failed, as comma-separated, double-quoted UTF-8 with byte-order mark, for
// the user alone (mode 0600).
//
// The file is made by the first rejected row of an item: written under a
// temporary name and put in place when the item ends, an earlier file of
// the name kept as "<name>.bak". Items of one run (see TBadFileRun) that
// reject rows into a file an earlier item of the run made add their rows to
// it. A file that an item wrote no row into is never removed or emptied.
#include <memory>
#include <string>

class TDataReader;
class TBadRowWriter;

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
  // Puts the rows written in place; an item that wrote none leaves every file as it was.
  void Finish();

  // The file that holds the item's rows (once one is written).
  const std::string& GetFileName() const { return FFileName; }
  bool GetRowWritten() const { return FRowWritten; }

private:
  void CreateFile();
  void RelocateIfNeeded();
  void CloseFile();

  std::string FFileName;
  bool FRowWritten = false;
  bool FOpen = false;
  TDataReader* FReader = nullptr;
  std::unique_ptr<TBadRowWriter> FWriter;
  int FFieldCount = 0;
};

// One run of exports: a command-line run (every session of a workspace) or
// an export run from the window. While one lives, the rejected-rows files
// that the run's items wrote rows into are known (by device and inode), so
// that a later item of the run adds its rows to such a file instead of
// replacing it. Runs nest: the outermost one counts. Outside any run every
// item that rejects rows makes its file anew.
class TBadFileRun {
public:
  TBadFileRun();
  ~TBadFileRun();
  TBadFileRun(const TBadFileRun&) = delete;
  TBadFileRun& operator=(const TBadFileRun&) = delete;
};
