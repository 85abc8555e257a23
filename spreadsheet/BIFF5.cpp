#include "spreadsheet/BIFF5.h"

#include "spreadsheet/BIFF_Reader.h"
#include "spreadsheet/BIFF_RecordStorage.h"
#include "spreadsheet/BIFF_SheetData.h"
#include "spreadsheet/BIFF_Stream.h"
#include "spreadsheet/BIFF_Utils.h"
#include "spreadsheet/BIFF_Writer.h"
#include "spreadsheet/WbManager.h"

TBIFF5::TBIFF5(TWbManager* AManager)
    : FManager(AManager),
      FRecords(std::make_unique<TRecordStorageGlobals>()),
      FSheets(std::make_unique<TSheets>()),
      FExtraObjects(std::make_unique<TExtraObjects>()) {
  SetVersion(xvExcel97);
  FSheets->ClearToOne();
  // The colour matching and the PALETTE record start from the default palette.
  FManager->Palette() = TWbPalette::Default();
}

TBIFF5::~TBIFF5() = default;

void TBIFF5::SetVersion(TExcelVersion AVersion) {
  FVersion = AVersion;
  FBufferSize = AVersion >= xvExcel97 ? MAXRECSZ_97 : MAXRECSZ_40;
}

void TBIFF5::Clear() {
  FRecords->SetDefaultRecords();
  FStylesAreDefaults = true;
  FSheets->ClearToOne();
  FStyles.Clear();
  FExtraObjects->Clear();
  FLinkTable.Clear();
  FFileSharing.clear();
  FAbort = false;
  FFromEmptyWorkbook = false;
  FReadVersion = xvNone;
  FDroppedSheets.clear();
  FChartSheets.clear();
  FFileSheetNames.clear();
  FReadXFs.clear();
  FReadFonts.clear();
  ActiveChartTab = FirstChartTab = {};
}

TSheet* TBIFF5::GetSheet(int AIndex) const { return FSheets->GetSheet(AIndex); }

void TBIFF5::SetFileSharing(const void* AData, int ALength) {
  FFileSharing.assign(static_cast<const char*>(AData), size_t(ALength > 0 ? ALength : 0));
}

void TBIFF5::LoadFromFile() {
  LoadFromStream(nullptr);
  FReadVersion = FVersion;
}

void TBIFF5::LoadFromStream(TStream* AStream) {
  Clear();
  FSheets->Clear();
  struct TAfter {
    TBIFF5& C;
    ~TAfter() {
      if (C.FSheets->Count() == 0) C.Clear();
    }
  } after{*this};
  {
    TXLSReadBIFF reader(this);
    reader.ReadStream(AStream);
  }
  if (FSheets->Count() == 0) Clear();
  if (OnAfterRead) OnAfterRead(this);
  for (int i = 0; i < FSheets->Count(); ++i) FSheets->GetSheet(i)->AfterRead(FVersion);
}

void TBIFF5::SaveToFile() { SaveToStream(nullptr); }

void TBIFF5::SaveToStream(TStream* AStream) {
  if (FVersion == xvExcel21 || FVersion == xvExcel30) throw Exception("Can not write Excel 2.1/3.0 files");
  // A workbook read as Excel 5 is written as BIFF8 as a whole: its stored
  // records are in the older layouts, so every list starts again from the
  // BIFF8 defaults and only the model's content is carried over.
  if (FVersion < xvExcel97) {
    SetVersion(xvExcel97);
    FRecords->SetDefaultRecords();
    FStyles.Clear();
    FStylesAreDefaults = true;
    for (int i = 0; i < FSheets->Count(); ++i) {
      FSheets->GetSheet(i)->Records().SetDefaultRecords();
      FSheets->GetSheet(i)->IsRead = false;
    }
  }
  FAbort = false;
  if (OnProgress) OnProgress(this, 0);
  // The BIFF sheets follow the model's sheets: a sheet the model gained since
  // the last read is written from the default sheet records.
  TWbDataWorksheets* ws = FManager->Worksheets();
  while (FSheets->Count() < ws->Count()) FSheets->AddSheet(0);
  while (FSheets->Count() > ws->Count() && FSheets->Count() > 1) FSheets->DeleteSheet(FSheets->Count() - 1, true);
  TXLSWriteBIFF writer(this);
  writer.WriteStream(AStream);
  FSkippedCells = writer.SkippedCells();
  if (OnProgress) OnProgress(this, 100);
}
