#include "excel/XLSSpreadsheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "excel/XLSReadXLSX.h"
#include "excel/XLSWriteXLSX.h"
#include "excel/XLSWriteXLSXStream.h"
#include "ooxml/XLSPackageOPC.h"
#include "ooxml/XLSZip.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/CompanionFiles.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TargetLock.h"
#include "spreadsheet/BIFF5.h"

// The stored empty XLS workbook: a zip archive whose only entry "Empty.xls" is
// the compound file every new XLS workbook starts from (generated at build
// time by tools/gen_xls_template).
extern const unsigned char KXEmptyXlsZip[];
extern const std::size_t KXEmptyXlsZipSize;

namespace {

[[noreturn]] void RaiseCreateError(const std::string& ATarget, const EInOutError& AError) {
  throw EFCreateError("Cannot create file \"" + ATarget + "\". " + FolderFailureText(AError));
}

}  // namespace

TObject* TXLSClassFactoryImpl::CreateAnObject(int, TObject*) { return nullptr; }

TXLSSpreadsheet::TXLSSpreadsheet(TComponent* AOwner) : TXLSWorkbook(AOwner) {
  FErrors = std::make_unique<TXLSErrorManager>();
  FClassFactory = std::make_unique<TXLSClassFactoryImpl>(this);
  FOwnedManager = std::make_unique<TWbManager>(FClassFactory.get(), FErrors.get());
  FOwnedManager->CreateData();
  FOwnedManager->SetVersion(xvExcel2007);
  SetupWorkbook(FOwnedManager.get());
  Clear(1);
}

TXLSSpreadsheet::~TXLSSpreadsheet() {
  // Worksheet objects refer to the model's sheets: they go first.
  FSheets->Clear();
  FOwnedManager.reset();
}

void TXLSSpreadsheet::Clear(int ASheetCount) {
  FManager->Clear();
  ClearWorkbook();
  ASheetCount = std::max(0, std::min(ASheetCount, 255));
  for (int i = 0; i < ASheetCount; ++i) AddSheet();
}

void TXLSSpreadsheet::SetVersion(TExcelVersion AValue) {
  if (AValue == Version()) return;
  if (AValue == xvExcel97) {
    if (GetCount() > 1 || (GetCount() == 1 && !GetItems(0)->IsEmpty())) FErrors->Warning("", 6003);
    Clear(1);
    FManager->SetVersion(xvExcel97);
    TPointerMemoryStream zipData;
    zipData.SetPointer(KXEmptyXlsZip, int64_t(KXEmptyXlsZipSize));
    TXLSZipArchive zip;
    zip.LoadFromStream(zipData);
    TMemoryStream xls;
    zip.GetItems(0)->ExtractToStream(xls);
    xls.SetPosition(0);
    ReadBIFFStream(xls);
    FBIFF->SetFromEmptyWorkbook(true);
    FManager->StyleSheet()->XFEditor().FixAll();
    return;
  }
  // The cells stay as they are; only the XLS side goes.
  FBIFF.reset();
  FManager->SetVersion(xvExcel2007);
}

void TXLSSpreadsheet::Read() {
  // Whatever fails inside the file, the caller learns which file could not be read.
  try {
    ReadFile();
  } catch (const ETargetReplaced&) {
    throw;
  } catch (const std::exception& e) {
    throw Exception("Can not read \"" + Filename() + "\": " + e.what());
  }
}

void TXLSSpreadsheet::ReadFile() {
  // The content decides the format: a package is read as XLSX, whatever the
  // name; everything else goes to the XLS reader, which tells what it is.
  // The file is opened once, in the folder given, and read through that one
  // descriptor whatever its name leads to meanwhile: never through a link,
  // and only the file expected.
  std::unique_ptr<TFileStream> opened;
  if (FFolder) {
    TargetOpenStep("read");
    const int fd = ::openat(FFolder->Handle(), ExtractFileName(Filename()).c_str(),
                            O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ELOOP) throw ETargetReplaced(Filename());
    if (fd < 0) throw EFOpenError("Cannot open file \"" + Filename() + "\". " + SysErrorMessage(errno));
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
      ::close(fd);
      throw EFOpenError("Cannot open file \"" + Filename() + "\". " + SysErrorMessage(EISDIR));
    }
    if (!S_ISREG(status.st_mode) ||
        (FReadFile.st_ino != 0 && (status.st_dev != FReadFile.st_dev || status.st_ino != FReadFile.st_ino))) {
      ::close(fd);
      throw ETargetReplaced(Filename());
    }
    // Read as a file is read, blocking.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened = std::make_unique<TFileStream>(fd, Filename());
  } else {
    opened = std::make_unique<TFileStream>(Filename(), fmOpenRead | fmShareDenyNone);
  }
  TFileStream& stream = *opened;
  struct stat status {};
  const bool known = ::fstat(stream.Handle(), &status) == 0;
  if (StreamIsZip(stream)) {
    ReadStream(stream, false);
    // Rows a write carries unchanged are copied from the file read, held
    // open for that only while a sheet keeps its rows there.
    TWbDataWorksheets& sheets = *FManager->Worksheets();
    bool framed = false;
    for (int i = 0; i < sheets.Count() && !framed; ++i) framed = sheets.GetItems(i)->KeptFrame != nullptr;
    if (known && framed)
      FManager->FileData()->SetSource(
          std::make_unique<TWbSourceFile>(stream.Handle(), status, Filename(), FFolder ? FFolder->Handle() : AT_FDCWD));
    return;
  }
  FManager->SetVersion(xvExcel97);
  Clear(0);
  FManager->BeginRead();
  FBIFF = std::make_unique<TBIFF5>(FManager);
  FBIFF->SetFilename(Filename());
  FBIFF->OnPassword = OnPassword;
  FBIFF->SetReadFlag(FReadFlag);
  FBIFF->SetPreserveMacros(FMacros);
  stream.SetPosition(0);
  FBIFF->LoadFromStream(&stream);
  AfterBIFFRead();
}

void TXLSSpreadsheet::ReadStream(TStream& AStream, bool ASniff) {
  if (ASniff && !StreamIsZip(AStream)) {
    ReadBIFFStream(AStream);
    return;
  }
  FManager->SetVersion(xvExcel2007);
  TXLSReadXLSX reader(FManager, nullptr);
  reader.SetSheetFilter(FSheetFilter);
  reader.SetCancelFlag(FReadCancel);
  Clear(0);
  FManager->BeginRead();
  try {
    reader.LoadFromStream(AStream);
  } catch (...) {
    // The model is left empty, never half read.
    Clear(0);
    FManager->EndRead();
    throw;
  }
  AfterRead();
  FManager->EndRead();
}

void TXLSSpreadsheet::ReadBIFFStream(TStream& AStream) {
  FManager->SetVersion(xvExcel97);
  Clear(0);
  FManager->BeginRead();
  FBIFF = std::make_unique<TBIFF5>(FManager);
  FBIFF->SetReadFlag(FReadFlag);
  FBIFF->OnPassword = OnPassword;
  FBIFF->LoadFromStream(&AStream);
  AfterBIFFRead();
}

void TXLSSpreadsheet::AfterBIFFRead() {
  AfterRead();
  FManager->EndRead();
}

void TXLSSpreadsheet::Write() {
  std::unique_ptr<TAtomicFile> temp;
  try {
    // The folder given is the one written in, as long as it is where its path
    // leads (otherwise the folder the path leads to now).
    std::shared_ptr<const TTargetFolder> folder = FFolder;
    if (!folder) {
      folder = std::make_shared<const TTargetFolder>(Filename());
      // What a killed run into this target left in the folder goes first
      // (a writer that took the target did so when it took it, before any
      // read of it).
      RemoveStaleTempFiles(*folder, Filename());
    }
    folder->CheckAtItsPath(Filename());
    RemoveLeftRowSpools(folder->HandlePath());
    temp = std::make_unique<TAtomicFile>(Filename(), 0666, false, std::move(folder));
  } catch (const EFolderMoved& e) {
    throw EFCreateError(e.Message());
  } catch (const EInOutError& e) {
    RaiseCreateError(Filename(), e);
  }
  struct stat written {};
  try {
    // Written through the temporary file's own descriptor, never by its name.
    const int fd = ::fcntl(temp->Handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) throw EFCreateError("Cannot create file \"" + Filename() + "\". " + SysErrorMessage(errno));
    TFileStream stream(fd, Filename());
    WriteStream(stream);
    stream.Flush();
    if (::fstat(fd, &written) != 0) written = {};
  } catch (const EWriteError& e) {
    // The temporary file's name means nothing to the user: the target is named.
    throw EWriteError(ReplaceAll(e.Message(), temp->TempName(), Filename()));
  } catch (const EFCreateError& e) {
    throw EFCreateError(ReplaceAll(e.Message(), temp->TempName(), Filename()));
  }
  try {
    temp->Close();
  } catch (const EInOutError&) {
    throw EWriteError("Stream write error");
  }
  if (FBeforeCommit) FBeforeCommit();
  // The files that go with the workbook take their names just before it,
  // and their earlier content again when it does not take its own.
  TStopSignalHold hold;
  if (FCompanions) {
    try {
      FCompanions->Place(written);
    } catch (const EInOutError& e) {
      throw EFCreateError(e.Message());
    }
  }
  struct TPutBack {
    TCompanionFiles* Files;
    ~TPutBack() {
      if (Files) Files->Undo();
    }
  } putBack{FCompanions.get()};
  // The previous workbook stays in place until the new one takes its place;
  // only then does what the name held become the backup asked for, and
  // without its backup it is not replaced. The writer's own file is no
  // previous workbook to keep: it is told by what the name held at that very
  // moment.
  try {
    if (FBackupOnWrite)
      temp->CommitWithBackup(FOwnFile, FUnchangedFile);
    else
      temp->Commit();
  } catch (const ETargetChanged&) {
    throw EFCreateError("The workbook \"" + Filename() +
                        "\" changed while the run went on: another program saved it after the run had read it, so "
                        "nothing was written and it is left as that program saved it.");
  } catch (const EFolderMoved& e) {
    throw EFCreateError(e.Message());
  } catch (const EInOutError& e) {
    throw EFCreateError(CommitFailureText(Filename(), e.ErrorCode));
  }
  if (FCompanions) FCompanions->Confirm();
  putBack.Files = nullptr;
  FWritten = written;
}

void TXLSSpreadsheet::WriteStream(TStream& AStream) {
  if (FBIFF) {
    PrepareForSaving();
    FBIFF->SetFilename(Filename());
    FBIFF->SetStreamedContent(FBiffStreamed);
    FBIFF->SaveToStream(&AStream);
    return;
  }
  // A workbook that was not read takes the kind its name asks for: an ".xlsm"
  // file is a macro-enabled workbook (without macros).
  FManager->FileData()->SetNewWorkbookContentType(SameText(ExtractFileExt(Filename()), ".xlsm") ? OPC::MacroWorkbookType
                                                                                                : "");
  TXLSWriteXLSX writer(FManager, nullptr);
  writer.SetStreamedContent(FStreamed);
  PrepareForSaving();
  RecalcDimensions();
  FManager->BeforeWrite();
  writer.SaveToStream(AStream);
}
