#pragma once
// The rejected-rows ("bad") file of a convert item: the source rows that
// failed, as comma-separated, double-quoted UTF-8 with byte-order mark, for
// the user alone (mode 0600).
//
// The file is made by the first rejected row of an item: the row is written
// under a temporary name, which is then put in place (an earlier file of the
// name kept as "<name>.bak"); the item's later rows are added to it as they
// come. A run (see TBadFileRun) holds the files its items wrote rows into
// until it ends: a later item of the run adds its rows to such a file, and so
// does another run that finds the file held, so that no run replaces a file
// that a running one names in its log. A file no row went into is never
// removed or emptied.
//
// Failures never stop the conversion: they are kept, and the converter names
// them once the item ends, together with the rows that were not saved.
#include <sys/stat.h>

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
  // Arms the creator for an item: nothing rejected, nothing failed.
  void StartCreate();
  // Adds the reader's current row to the file; failures are kept, never raised.
  void WriteBadRow();
  // Ends the item's rows: written to disk, the file let go outside a run.
  // Answers true when this call ended an armed item (false when it had ended).
  bool Finish();

  // The file that holds the item's rows (once one is written).
  const std::string& GetFileName() const { return FFileName; }
  // The file holds rows of the item (on disk once Finish answered).
  bool GetRowWritten() const { return FSavedRows > 0; }
  // The item's rejected rows, and those of them the file does not hold.
  int GetRejectedRows() const { return FRejectedRows; }
  int GetUnsavedRows() const { return FRejectedRows - FSavedRows; }
  // Why rows could not be saved ("Cannot create file ..."); empty when all were.
  const std::string& GetFailure() const { return FFailure; }
  // The one line that says so: "<n> rejected row(s) could not be saved: <failure>".
  std::string UnsavedRowsText() const;

private:
  void OpenFile(const std::string& lines);
  void RelocateIfNeeded();
  void CloseFile();

  std::string FFileName;
  std::string FFailure;
  int FRejectedRows = 0;
  int FSavedRows = 0;
  bool FArmed = false;
  // The item's file: open for adding lines, and whether the item closes it
  // (outside a run) or the run does.
  int FFd = -1;
  bool FOwnsFd = false;
  TDataReader* FReader = nullptr;
  std::unique_ptr<TBadRowWriter> FWriter;
  int FFieldCount = 0;
};

// One run of exports: a command-line run (every session of a workspace) or
// an export run from the window. While one lives, the rejected-rows files
// that the run's items wrote rows into are held (a shared lock on each, by
// device and inode), so that a later item of the run, or another run that
// finds such a file in place, adds its rows to it instead of replacing it.
// Runs nest: the outermost one counts. Outside any run an item holds its
// file only while it runs. The run also knows the targets its items wrote
// (NoteRunTarget), so that a later item of the run takes such a file as the
// run's own.
class TBadFileRun {
public:
  TBadFileRun();
  ~TBadFileRun();
  TBadFileRun(const TBadFileRun&) = delete;
  TBadFileRun& operator=(const TBadFileRun&) = delete;
};

// Notes the file an item of the running run has just put in place as its
// target (by device and inode, with its size and modification time); nothing
// outside a run.
void NoteRunTarget(const struct stat& written);
// True when the file is a target that an item of the running run wrote and
// that has not been written since (a file of another run or program at that
// name is none of the run's).
bool IsRunTarget(const struct stat& file);
