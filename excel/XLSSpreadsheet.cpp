#include "excel/XLSSpreadsheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "excel/XLSWriteXLSX.h"
#include "ooxml/XLSZip.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "spreadsheet/BIFF5.h"


// The stored empty XLS workbook: a zip archive whose only entry "Empty.xls" is
// the compound file every new XLS workbook starts from (generated at build
// time by tools/gen_xls_template).
extern const unsigned char KXEmptyXlsZip[];
extern const std::size_t KXEmptyXlsZipSize;

namespace {

// A new file beside the target that becomes the target only when complete.
class TTargetTempFile {
public:
  explicit TTargetTempFile(const std::string& ATarget) : FTarget(ATarget) {
    std::string dir = ExtractFileDir(ATarget);
    // What a killed run of this kind left in the folder goes first.
    RemoveStaleTemporaryFiles(dir);
    struct stat st;
    const int mode = ::stat(ATarget.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? int(st.st_mode & 07777) : -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = TemporaryFileName(ATarget);
      int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode >= 0 ? 0600 : 0666);
      if (fd >= 0) {
        // An existing workbook keeps its mode (one that only its owner reads stays so).
        if (mode >= 0) ::fchmod(fd, mode_t(mode));
        ::close(fd);
        FTemp = name;
        return;
      }
      if (errno != EEXIST) break;
    }
    throw EFCreateError("Cannot create file \"" + ATarget + "\". " + SysErrorMessage(errno));
  }
  ~TTargetTempFile() {
    if (!FTemp.empty()) ::unlink(FTemp.c_str());
  }
  const std::string& Name() const { return FTemp; }
  // Puts the complete file in place of the target, the previous one first
  // kept as "<target>.bak" when asked; answers the error of that backup.
  int Commit(bool ABackup) {
    const int backupError = ABackup ? BackUpFile(FTarget) : 0;
    if (::rename(FTemp.c_str(), FTarget.c_str()) != 0)
      throw EFCreateError("Cannot create file \"" + FTarget + "\". " + SysErrorMessage(errno));
    FTemp.clear();
    return backupError;
  }

private:
  std::string FTarget;
  std::string FTemp;
};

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
    FManager->StyleSheet()->XFEditor().FixAll();
    return;
  }
  // The cells stay as they are; only the XLS side goes.
  FBIFF.reset();
  FManager->SetVersion(xvExcel2007);
}

void TXLSSpreadsheet::Read() {
  std::string ext = LowerCase(ExtractFileExt(Filename()));
  if (ext == ".xls" || ext == ".xlm") {
    FManager->SetVersion(xvExcel97);
    Clear(0);
    FManager->BeginRead();
    FBIFF = std::make_unique<TBIFF5>(FManager);
    FBIFF->SetFilename(Filename());
    FBIFF->OnPassword = OnPassword;
    FBIFF->SetReadFlag(FReadFlag);
    FBIFF->SetPreserveMacros(FMacros);
    FBIFF->LoadFromFile();
    AfterBIFFRead();
    return;
  }
  FManager->SetVersion(xvExcel2007);
  TFileStream stream(Filename(), fmOpenRead | fmShareDenyNone);
  ReadStream(stream, true);
}

void TXLSSpreadsheet::ReadStream(TStream& AStream, bool ASniff) {
  if (ASniff && !StreamIsZip(AStream)) {
    ReadBIFFStream(AStream);
    return;
  }
  FManager->SetVersion(xvExcel2007);
  throw Exception("Can not read \"" + Filename() +
                  "\": reading existing Xlsx workbooks is not available in this version.");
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
  TTargetTempFile temp(Filename());
  {
    TFileStream stream(temp.Name(), fmCreate);
    WriteStream(stream);
    stream.Flush();
    if (::fsync(stream.Handle()) != 0) throw EWriteError("Stream write error");
  }
  FBackupError = temp.Commit(FBackupOnWrite);
}

void TXLSSpreadsheet::WriteStream(TStream& AStream) {
  if (FBIFF) {
    PrepareForSaving();
    FBIFF->SetFilename(Filename());
    FBIFF->SaveToStream(&AStream);
    return;
  }
  TXLSWriteXLSX writer(FManager, nullptr);
  PrepareForSaving();
  RecalcDimensions();
  FManager->BeforeWrite();
  writer.SaveToStream(AStream);
}
