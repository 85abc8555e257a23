#include "spreadsheet/BIFF5.h"

#if __has_include("spreadsheet/BIFF_Reader.h")
#include "spreadsheet/BIFF_Reader.h"
#define KX_HAVE_BIFF_READER 1
#endif
#include "spreadsheet/BIFF_RecordStorage.h"
#include "spreadsheet/BIFF_SheetData.h"
#include "spreadsheet/BIFF_Stream.h"
#include "spreadsheet/BIFF_Utils.h"
#include "spreadsheet/BIFF_Writer.h"
#include "spreadsheet/WbManager.h"

#ifndef KX_HAVE_BIFF_READER
namespace {

// Until the BIFF8 reader is part of the build: a workbook without cells (the
// stored template) is taken in as its fonts, number formats, cell formats,
// sheet names and the compound file's other streams; the record lists stay
// the defaults. A workbook that holds cells is refused, so that nothing of an
// existing file can be lost by writing it back.
void LoadStylesOnly(TBIFF5& AContainer, TStream* AStream) {
  if (!AStream) throw Exception("Reading existing XLS workbooks is not available in this build.");
  TCompoundFile cf;
  cf.LoadFromStream(*AStream);
  const std::string data = cf.ReadStream("Workbook");
  AContainer.ExtraObjects()->SaveFrom(cf);
  TWbManager* m = AContainer.Manager();
  TWbDataStyleSheet* styles = m->StyleSheet();
  int fonts = 0;
  for (size_t pos = 0; pos + 4 <= data.size();) {
    TBIFFBodyReader head(std::string_view(data).substr(pos, 4));
    const uint16_t id = head.U16(0), len = head.U16(2);
    if (pos + 4 + len > data.size()) break;
    TBIFFBodyReader b(std::string_view(data).substr(pos + 4, len));
    pos += 4 + len;
    switch (id) {
      case 0x0031: {
        TWbFont* f = styles->Fonts().Add();
        f->SetSize(b.U16(0) / 20.0);
        f->SetStyle(TWbFontStyles((b.U16(6) >= 700 ? FontStyleBit(xfsBold) : 0) |
                                  ((b.U16(2) & 2) ? FontStyleBit(xfsItalic) : 0)));
        MakeIndexColor(b.U16(4) >= 256 ? 0 : b.U16(4), f->ColorRef());
        f->SetName(ReadShortBIFFString(b.Rest(15), b.U8(14)));
        if (++fonts == 4) styles->Fonts().Add()->Assign(*styles->Fonts().GetItems(1));
        break;
      }
      case 0x041E:
        styles->NumFmts().AddNumFmt(BIFFStringToText(b.Rest(4), b.U16(2)), b.U16(0));
        break;
      case 0x00E0: {
        TWbXF* xf = styles->XFs().Add();
        const int font = b.U16(0) + 1;
        xf->SetFont(styles->Fonts().GetItems(font < styles->Fonts().Count() ? font : 0));
        xf->SetNumFmt(styles->NumFmts().GetItems(b.U16(2) < styles->NumFmts().Count() ? b.U16(2) : 0));
        xf->SetFill(styles->Fills().DefaultFill());
        xf->SetBorder(styles->Borders().DefaultBorder());
        xf->SetTypeWord(b.U16(4));
        xf->SetProtection(uint8_t(b.U16(4) & 3));
        break;
      }
      case 0x0085: {
        const std::string name = ReadShortBIFFString(b.Rest(7), b.U8(6));
        m->Worksheets()->Add(-1)->Name = name;
        AContainer.Sheets().AddSheet(0)->SetName(name);
        break;
      }
      case 0x0201: case 0x0203: case 0x027E: case 0x00BD: case 0x00BE: case 0x00FD: case 0x0204: case 0x0205:
      case 0x0006:
        throw Exception("Reading existing XLS workbooks is not available in this build.");
    }
  }
}

}  // namespace
#endif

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
  FFileSharing.clear();
  FAbort = false;
  FReadVersion = xvNone;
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
#ifdef KX_HAVE_BIFF_READER
  {
    TXLSReadBIFF reader(this);
    reader.ReadStream(AStream);
  }
#else
  LoadStylesOnly(*this, AStream);
#endif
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
