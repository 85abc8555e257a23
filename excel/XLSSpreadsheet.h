#pragma once
// The workbook component: owns the in-memory workbook and its error manager,
// reads a file by sniffing its content and writes it in the current format.
// A workbook is XLS exactly when it has an XLS side (BIFF container), XLSX
// otherwise.
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "excel/XLSSheetData.h"
#include "spreadsheet/BIFF5.h"

class TXLSSpreadsheet;
class TXLSXStreamedContent;
class TCompanionFiles;
class TTargetFolder;

// Creates the component-level subclasses that the model asks for by kind.
// The export creates none of the features they serve (names, merged cells,
// hyperlinks, validations, conditional formats, filters, drawings), so every
// kind answers null and the model uses its own classes.
class TXLSClassFactoryImpl : public TXLSClassFactory {
public:
  explicit TXLSClassFactoryImpl(TXLSSpreadsheet* AOwner) : FOwner(AOwner) {}
  TObject* CreateAnObject(int AKind, TObject* AOwner) override;

private:
  TXLSSpreadsheet* FOwner;
};

class TXLSSpreadsheet : public TXLSWorkbook {
public:
  explicit TXLSSpreadsheet(TComponent* AOwner = nullptr);
  ~TXLSSpreadsheet() override;

  // Always "5.20.46"; assigning does nothing.
  std::string ComponentVersion() const { return "5.20.46"; }
  void SetComponentVersion(const std::string&) {}

  // xvExcel97 with an XLS side, else xvExcel2007.
  TExcelVersion Version() const { return FBIFF ? xvExcel97 : xvExcel2007; }
  void SetVersion(TExcelVersion AValue);

  const std::string& Filename() const { return FManager->Filename(); }
  void SetFilename(const std::string& AValue) { FManager->SetFilename(AValue); }
  // The folder of Filename as it was opened before (the writer's, when it
  // took the target): Read and Write then name the file in it, and Write
  // fails (EFolderMoved) when the folder is no longer at its path. Null (the
  // default): the folder Filename's path leads to at the read or write.
  // Read in such a folder opens the file without following a link and reads
  // only a regular file (else ETargetReplaced); with SetReadFile, only that
  // very file (device and inode of `AFile`; st_ino 0 for any).
  void SetFolder(std::shared_ptr<const TTargetFolder> AValue) { FFolder = std::move(AValue); }
  void SetReadFile(const struct stat& AFile) { FReadFile = AFile; }
  bool DirectRead() const { return FManager->DirectRead(); }
  void SetDirectRead(bool v) { FManager->SetDirectRead(v); }
  bool DirectWrite() const { return FManager->DirectWrite(); }
  void SetDirectWrite(bool v) { FManager->SetDirectWrite(v); }
  TXLSErrorManager* Errors() const { return FErrors.get(); }

  // Empties the workbook and adds that many empty sheets (0 .. 255).
  void Clear(int ASheetCount);
  // Reads the file named by Filename; the whole workbook is replaced. The
  // format is the content's, whatever the name says: an XLSX package is read
  // as XLSX, anything else as XLS. A file that cannot be read raises
  // "Can not read "<file>": <what is wrong>".
  void Read();
  void ReadStream(TStream& AStream, bool ASniff);
  void ReadBIFFStream(TStream& AStream);
  // Writes the workbook to Filename: into a temporary file in the target's
  // folder (with the mode of an existing target) that is renamed over the
  // target once complete, so a failed write leaves the previous file as it
  // was. With a backup asked for, what the target's name holds then (also a
  // file that appeared since the workbook was read or made) becomes
  // "<file>.bak" once the new file is in place (TAtomicFile::CommitWithBackup),
  // and when the backup cannot be made, Write raises and the previous file
  // and an older backup stay.
  void Write();
  void SetBackupOnWrite(bool AValue) { FBackupOnWrite = AValue; }
  // A regular file at the target's name at the moment the new file takes its
  // place that this takes as the writer's own (one it read and was asked no
  // backup of, or one an earlier item of the same run wrote) is replaced
  // without a backup.
  void SetOwnFile(std::function<bool(const struct stat&)> AValue) { FOwnFile = std::move(AValue); }
  // The workbook read, as it was read (with backup on write): the new file
  // takes its place only while the target's name holds it unchanged (see
  // TAtomicFile::CommitWithBackup), else Write raises "The workbook "<name>"
  // changed while the run went on: ..." and the target stays as it is.
  void SetUnchangedFile(std::function<bool(const struct stat&)> AValue) { FUnchangedFile = std::move(AValue); }
  // The file the last Write put in place, as it was then.
  const struct stat& WrittenState() const { return FWritten; }
  // Called by Write once the new file is complete, before the backup is made
  // and the file takes the target's place: raising leaves the previous
  // target as it was and removes the new file.
  void SetBeforeCommit(std::function<void()> AValue) { FBeforeCommit = std::move(AValue); }
  // Files that take effect with the workbook (TCompanionFiles): placed once
  // the new file is complete and FBeforeCommit has passed, just before it
  // takes the target's place, and put back when it does not.
  void SetCompanions(std::shared_ptr<TCompanionFiles> AValue) { FCompanions = std::move(AValue); }
  void WriteStream(TStream& AStream);
  // Rows and shared strings streamed before the save (not owned): an XLSX
  // write takes them instead of the cells of the sheets they name.
  void SetStreamedContent(TXLSXStreamedContent* AContent) { FStreamed = AContent; }
  // The same for an XLS write.
  void SetBiffStreamedContent(TBIFFStreamedContent* AContent) { FBiffStreamed = AContent; }
  // Of an XLSX file only the worksheets whose name the filter takes are read;
  // every other worksheet is kept whole: its part is never inflated, and it is
  // written back unchanged. Null (the default) reads every sheet.
  void SetSheetFilter(std::function<bool(const std::string&)> AValue) { FSheetFilter = std::move(AValue); }
  // Once the flag (not owned) is set, from any thread, a read of an XLSX file
  // raises at its next row or shared string instead of going on.
  void SetReadCancelFlag(const std::atomic<bool>* AFlag) { FReadCancel = AFlag; }

  TPasswordEvent OnPassword;

private:
  void ReadFile();
  // The model's read ends; one worksheet object per model sheet.
  void AfterBIFFRead();

  std::unique_ptr<TXLSErrorManager> FErrors;
  std::unique_ptr<TXLSClassFactoryImpl> FClassFactory;
  std::unique_ptr<TWbManager> FOwnedManager;
  bool FMacros = false;
  bool FReadFlag = false;
  bool FBackupOnWrite = false;
  TXLSXStreamedContent* FStreamed = nullptr;
  TBIFFStreamedContent* FBiffStreamed = nullptr;
  std::function<void()> FBeforeCommit;
  std::function<bool(const struct stat&)> FOwnFile;
  std::function<bool(const struct stat&)> FUnchangedFile;
  struct stat FWritten {};
  std::function<bool(const std::string&)> FSheetFilter;
  const std::atomic<bool>* FReadCancel = nullptr;
  std::shared_ptr<const TTargetFolder> FFolder;
  std::shared_ptr<TCompanionFiles> FCompanions;
  struct stat FReadFile {};
};
