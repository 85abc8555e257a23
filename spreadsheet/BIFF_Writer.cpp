#include "spreadsheet/BIFF_Writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"
#include "spreadsheet/BIFF5.h"
#include "spreadsheet/BIFF_Reader.h"
#include "spreadsheet/BIFF_RecordStorage.h"
#include "spreadsheet/BIFF_SheetData.h"
#include "spreadsheet/BIFF_Stream.h"
#include "spreadsheet/BIFF_Utils.h"
#include "spreadsheet/BIFF_WriteSST.h"
#include "spreadsheet/BIFF_WriteXF.h"
#include "spreadsheet/WbManager.h"

namespace {

constexpr int kMaxRecordData = 8224;
constexpr int kMaxCol = 255;
constexpr int kMaxRow = 65535;
constexpr int kMaxSheets = kMaxRecordData / 2;

void W16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void W32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void WDbl(uint8_t* p, double v) { std::memcpy(p, &v, 8); }

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}

// Whether a sheet's records hold one with that id of the sheet's own (not of
// a substream embedded in it); AVerbatim: only one kept as read.
bool HasSheetRecord(TBaseRecordStorage& AList, uint16_t AId, bool AVerbatim) {
  int depth = 0;
  for (int i = 1; i < AList.Count(); ++i) {
    const TRecordData* r = AList.Items(i);
    if (!r) continue;
    if (r->Verbatim && IsBIFFBOF(r->RecId)) ++depth;
    if (r->Verbatim && r->RecId == BIFFRECID_EOF && depth > 0) --depth;
    if (depth == 0 && r->RecId == AId && (r->Verbatim || !AVerbatim)) return true;
  }
  return false;
}

}  // namespace

TXLSWriteBIFF::TXLSWriteBIFF(TBIFF5* AContainer)
    : FContainer(AContainer),
      FManager(AContainer->Manager()),
      FVersion(AContainer->Version()),
      FBuf(size_t(kMaxRecordData) + 16),
      FStream(std::make_unique<TXLSStream>()) {}

TXLSWriteBIFF::~TXLSWriteBIFF() = default;

// ---- Record helpers ------------------------------------------------------------------------

void TXLSWriteBIFF::WriteWord(uint16_t AId, uint16_t AValue) { FStream->WriteRecord(AId, &AValue, 2); }

void TXLSWriteBIFF::WriteBody(uint16_t AId, int ALength) { FStream->WriteRecord(AId, FBuf.data(), ALength); }

uint8_t* TXLSWriteBIFF::Body(std::size_t ALength) {
  if (FBuf.size() < ALength) FBuf.resize(ALength);
  return FBuf.data();
}

void TXLSWriteBIFF::WriteStored(TBaseRecordStorage& AList, int AIndex) { AList.WriteRecord(AIndex, *FStream); }

// ---- Workbook -------------------------------------------------------------------------------

void TXLSWriteBIFF::WriteStream(TStream* ATarget) {
  FBoundsheets.Clear();
  FNamesWritten = false;
  FSkippedCells = 0;
  TSheets& sheets = FContainer->Sheets();
  const std::vector<TBIFFChartSheet>& charts = FContainer->ChartSheets();
  // The sheet-tab record lists every sheet in one record.
  const int total = sheets.Count() + int(charts.size());
  if (total > kMaxSheets)
    throw Exception("An XLS workbook holds at most " + std::to_string(kMaxSheets) + " sheets; this one has " +
                    std::to_string(total));
  // The chart sheets of a read file stand before the sheet that followed them
  // in the file (a sheet the run added has no place there); the rest last.
  FFileTab.assign(std::size_t(sheets.Count()), 0);
  std::size_t nextChart = 0;
  auto addCharts = [&](int ABefore) {
    for (; nextChart < charts.size() && (ABefore < 0 || charts[nextChart].StoredSheetPos < ABefore); ++nextChart) {
      TBoundsheetData* b = FBoundsheets.Add();
      b->Kind = 1;
      b->Index = int(nextChart);
      b->Name = charts[nextChart].Name;
      b->Hidden = charts[nextChart].Hidden;
    }
  };
  TWbDataWorksheets* ws = FManager->Worksheets();
  for (int i = 0; i < sheets.Count(); ++i) {
    TSheet* s = sheets.GetSheet(i);
    if (s->StoredSheetPos >= 0) addCharts(s->StoredSheetPos);
    FFileTab[std::size_t(i)] = FBoundsheets.Count();
    TBoundsheetData* b = FBoundsheets.Add();
    b->Index = i;
    b->Name = i < ws->Count() ? ws->GetItems(i)->Name : s->GetName();
    b->Kind = 0;
    b->Hidden = i < ws->Count() ? ws->GetItems(i)->State : int(s->Hidden);
  }
  addCharts(-1);
  MapRemovedReferences();
  DropRefreshOfRemovedPivotSources();

  FStream->SetExtraObjects(FContainer->ExtraObjects());
  FStream->SetTargetStream(ATarget);
  FStream->OpenWrite(FContainer->Filename(), FVersion);
  // The file reaches its target only when it is complete: after an error
  // nothing is handed over and an existing target stays as it was.
  try {
    TRecordStorageGlobals& globals = FContainer->Records();
    if (globals.Count() == 0) globals.ApplyDefaults();
    for (int i = 0; i < globals.Count(); ++i) {
      try {
        WriteGlobalRecord(globals, i);
      } catch (const EStreamError&) {
        throw;  // the file's own error (a full disk), not the record's
      } catch (const std::exception& e) {
        throw Exception("Error on writing record # " + std::to_string(i) + "\r" + e.what());
      }
    }
    for (int i = 0; i < FBoundsheets.Count(); ++i) {
      const TBoundsheetData* b = FBoundsheets.GetItems(i);
      if (b->Kind == 1)
        WriteChartSheet(*b);
      else
        WriteSheet(b->Index);
    }
  } catch (...) {
    FStream->Abandon();
    throw;
  }
  FStream->Close();
  if (FSkippedCells > 0 && FManager->Errors()) FManager->Errors()->Warning(std::to_string(FSkippedCells), 6006);
}

void TXLSWriteBIFF::WriteGlobalRecord(TBaseRecordStorage& AList, int AIndex) {
  const TRecordData* rec = AList.Items(AIndex);
  TWbDataWorkbook* wb = FManager->Workbook();
  switch (rec->RecId) {
    case 0x000E: WriteWord(0x000E, wb->CalcPr.FullPrecision ? 1 : 0); break;
    case 0x0013:
      // A file's own PROTECT stands before its PASSWORD and is written as
      // read: a second one would lift the protection of its structure. New
      // workbooks keep the pair the stored empty workbook gives them.
      if (FContainer->FromEmptyWorkbook()) WriteWord(0x0012, 0);
      WriteWord(0x0013, wb->WorkbookProtection.WorkbookPassword);
      break;
    case 0x0022: WriteWord(0x0022, wb->WorkbookPr.Date1904 ? 1 : 0); break;
    case 0x003D: WriteWindow1(); break;
    case 0x0040: WriteWord(0x0040, wb->WorkbookPr.BackupFile ? 1 : 0); break;
    case 0x005C:
      WriteWriteAccess();
      // The file's write reservation and read-only recommendation, as read.
      if (const std::string& sharing = FContainer->FileSharing(); !sharing.empty())
        FStream->WriteRecord(0x005B, sharing.data(), int(sharing.size()));
      break;
    case 0x00D3:
      // A read workbook's macro project is carried with its storage, so the
      // record that announces it stays too; a new workbook has neither.
      WriteStored(AList, AIndex);
      break;
    case 0x00DA:
      WriteWord(0x00DA,
                uint16_t((wb->WorkbookPr.SaveExternalLinkValues ? 0 : 1) | (wb->WorkbookPr.UpdateLinks & 3) * 32));
      break;
    case 0x0051: WritePivotSourceRange(AList, AIndex); break;
    case 0x013D:
      if (rec->Length == 0) WriteTabId();
      break;
    case 0x01B7: WriteWord(0x01B7, wb->WorkbookPr.RefreshAllConnections ? 1 : 0); break;
    case 0x01C1:
      // The calculation engine that last recalculated a file, as read; a new
      // workbook has none.
      if (!rec->IsDefault) WriteStored(AList, AIndex);
      break;
    case 0x8001:
      WriteFonts();
      WriteFormats();
      // The XFs of a user's file as read; a new workbook's from the model.
      THelperWriteXF(FManager, *FStream).WriteXFs(FContainer->FromEmptyWorkbook() ? nullptr : &FContainer->ReadXFs());
      WriteStyles();
      WritePalette();
      break;
    case 0x8002: WriteBoundsheets(); break;
    case 0x8003: WriteNames(); break;
    case 0x8004: break;  // the export keeps no drawings
    case 0x8005: WriteSST(); break;
    default: WriteStored(AList, AIndex);
  }
}

void TXLSWriteBIFF::WriteTabId() {
  const int n = FBoundsheets.Count();
  uint8_t* p = Body(2 * std::size_t(n));
  for (int i = 0; i < n; ++i) W16(p + 2 * i, uint16_t(i + 1));
  WriteBody(0x013D, 2 * n);
}

void TXLSWriteBIFF::WriteWindow1() {
  TWbDataWorkbook* wb = FManager->Workbook();
  uint16_t v[9] = {100, 100, 10000, 7000, 0x38, 0, 0, 1, 600};
  if (wb->BookViews.Count() > 0) {
    const TWbBookView* bv = wb->BookViews.GetItems(0);
    uint16_t flags = 0;
    if (bv->Visibility != 0) flags |= 0x01;
    if (bv->Minimized) flags |= 0x02;
    if (bv->ShowHorizontalScroll) flags |= 0x08;
    if (bv->ShowVerticalScroll) flags |= 0x10;
    if (bv->ShowSheetTabs) flags |= 0x20;
    if (!bv->AutoFilterDateGrouping) flags |= 0x40;
    const int sheets = std::max(FBoundsheets.Count(), 1);
    v[0] = uint16_t(bv->XWindow);
    v[1] = uint16_t(bv->YWindow);
    v[2] = uint16_t(bv->WindowWidth);
    v[3] = uint16_t(bv->WindowHeight);
    v[4] = flags;
    v[5] = uint16_t(std::clamp(FileTab(bv->ActiveTab, FContainer->ActiveChartTab), 0, sheets - 1));
    v[6] = uint16_t(std::clamp(FileTab(bv->FirstSheet, FContainer->FirstChartTab), 0, sheets - 1));
    v[8] = uint16_t(bv->TabRatio);
  }
  FStream->WriteRecord(0x003D, v, 18);
}

namespace {

// The source range of a pivot cache (DCONREF: the range, then the count, the
// flag byte and the characters of the place it lies in, then a byte or two
// that mean nothing). A range on a sheet of the workbook itself is named by
// 0x02 and the sheet's name.
struct TPivotSource {
  bool OwnSheet = false;  // on a sheet of the workbook itself
  std::string Sheet;
  bool Wide = false;
  std::size_t End = 0;  // where the characters end
};

TPivotSource ReadPivotSource(const std::string& b) {
  TPivotSource source;
  const std::size_t count = b.size() >= 9 ? std::size_t(uint8_t(b[6]) | uint8_t(b[7]) << 8) : 0;
  source.Wide = count > 0 && (b[8] & 1);
  source.End = 9 + count * (source.Wide ? 2 : 1);
  if (count < 2 || source.End > b.size() || b[9] != '\x02' || (source.Wide && b[10] != 0)) return source;
  const std::size_t from = 9 + (source.Wide ? 2 : 1);
  if (source.Wide) {
    std::u16string units;
    for (std::size_t at = from; at + 1 < source.End; at += 2)
      units.push_back(char16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8));
    source.Sheet = Utf16ToUtf8(units);
  } else {
    source.Sheet = Latin1ToUtf8(std::string_view(b).substr(from, source.End - from));
  }
  source.OwnSheet = true;
  return source;
}

}  // namespace

// A pivot cache whose source range lies on a sheet this save removes names the
// sheet #REF!, as a formula does, and keeps its rows and columns.
void TXLSWriteBIFF::WritePivotSourceRange(TBaseRecordStorage& AList, int AIndex) {
  const std::string& b = AList.Items(AIndex)->Data;
  const TPivotSource source = ReadPivotSource(b);
  if (!source.OwnSheet || !FileSheetRemoved(source.Sheet)) {
    WriteStored(AList, AIndex);
    return;
  }
  const std::string gone = "\x02#REF!";
  std::string body = b.substr(0, 6);
  PutU16(body, uint16_t(gone.size()));
  body.push_back(char(source.Wide ? 1 : 0));
  for (const char c : gone) {
    body.push_back(c);
    if (source.Wide) body.push_back('\0');
  }
  body += b.substr(source.End);
  FStream->WriteRecord(0x0051, body.data(), int(body.size()));
}

// Such a cache is not refreshed when the workbook opens: there is nothing to
// refresh it from. Its records (SXDB first) stand in the stream of the pivot
// cache storage that the SXSTREAMID before its source names.
void TXLSWriteBIFF::DropRefreshOfRemovedPivotSources() {
  TExtraObjects* extras = FContainer->ExtraObjects();
  if (!extras || !extras->Assigned()) return;
  TRecordStorageGlobals& globals = FContainer->Records();
  int stream = -1;
  for (int i = 0; i < globals.Count(); ++i) {
    const TRecordData* rec = globals.Items(i);
    if (!rec) continue;
    if (rec->RecId == 0x00D5 && rec->Length >= 2) stream = uint8_t(rec->Data[0]) | uint8_t(rec->Data[1]) << 8;
    if (rec->RecId != 0x0051 || stream < 0) continue;
    const TPivotSource source = ReadPivotSource(rec->Data);
    if (!source.OwnSheet || !FileSheetRemoved(source.Sheet)) continue;
    for (const std::string& name : extras->StreamsIn("_SX_DB_CUR")) {
      unsigned id = 0;
      const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id, 16);
      if (error != std::errc() || end != name.data() + name.size() || int(id) != stream) continue;
      extras->ChangeStream("_SX_DB_CUR/" + name, [](std::string& ARecords) {
        // SXDB: its flags (u16 at byte 6 of the body), 0x0004 refresh on load.
        if (ARecords.size() >= 12 && uint8_t(ARecords[0]) == 0xC6 && ARecords[1] == 0)
          ARecords[10] = char(uint8_t(ARecords[10]) & ~0x04);
      });
    }
  }
}

// Whether a sheet of the read file, by its name, is one this save removes.
bool TXLSWriteBIFF::FileSheetRemoved(const std::string& AName) const {
  const std::vector<std::string>& names = FContainer->FileSheetNames();
  for (std::size_t p = 0; p < names.size(); ++p)
    if (AnsiSameText(names[p], AName)) return p < FNewPosition.size() && FNewPosition[p] == TBIFFLinkTable::kGone;
  return false;
}

// The place among all sheets of the written file of a worksheet, or of the
// chart sheet that the book view stands for with it.
bool TXLSWriteBIFF::IsActiveSheet(int ASheet) const {
  if (ASheet < 0 || ASheet >= int(FFileTab.size())) return false;
  const TWbBookViews& views = FManager->Workbook()->BookViews;
  const int sheets = std::max(FBoundsheets.Count(), 1);
  const int active = views.Count() > 0
                         ? std::clamp(FileTab(views.GetItems(0)->ActiveTab, FContainer->ActiveChartTab), 0, sheets - 1)
                         : 0;
  return FFileTab[std::size_t(ASheet)] == active;
}

int TXLSWriteBIFF::FileTab(int AModelTab, const TBIFFChartTab& AChart) const {
  if (AChart.Chart >= 0 && AModelTab == AChart.ModelTab)
    for (int i = 0; i < FBoundsheets.Count(); ++i)
      if (FBoundsheets.GetItems(i)->Kind == 1 && FBoundsheets.GetItems(i)->Index == AChart.Chart) return i;
  if (AModelTab >= 0 && AModelTab < int(FFileTab.size())) return FFileTab[std::size_t(AModelTab)];
  return AModelTab;
}

void TXLSWriteBIFF::WriteWriteAccess() {
  uint8_t* p = Body(112);
  std::memset(p, ' ', 112);
  const std::string name = Utf8ToUtf16LEBytes(Utf16Left(FManager->Workbook()->UserName, 54));
  W16(p, uint16_t(name.size() / 2));
  p[2] = 1;
  std::memcpy(p + 3, name.data(), name.size());
  WriteBody(0x005C, 112);
}

void TXLSWriteBIFF::WriteBoundsheets() {
  for (int i = 0; i < FBoundsheets.Count(); ++i) {
    TBoundsheetData* b = FBoundsheets.GetItems(i);
    const std::string name = Utf8ToUtf16LEBytes(Utf16Left(b->Name, 255));
    const int n = int(name.size() / 2);
    uint16_t kind = 0;
    switch (b->Kind) {
      case 1: kind = 0x0200; break;
      case 2: kind = 0x0600; break;
      case 3: kind = 0x0100; break;
    }
    uint8_t* p = Body(8 + name.size());
    W32(p, 0);
    W16(p + 4, uint16_t(kind | (b->Hidden & 3)));
    p[6] = uint8_t(n);
    p[7] = 1;
    std::memcpy(p + 8, name.data(), name.size());
    b->OffsetPos = FStream->GetPosition() + 4;
    WriteBody(0x0085, 8 + 2 * n);
  }
}

void TXLSWriteBIFF::WriteNames() {
  if (FNamesWritten) return;
  FNamesWritten = true;
  TWbDefinedNames& names = FManager->Workbook()->DefinedNames();
  int live = 0;
  for (int i = 0; i < names.Count(); ++i)
    if (!names.GetItems(i)->Deleted) ++live;
  // The link table of a read file, its sheet references following the sheets:
  // position p of the read file is where the sheet read from there now stands.
  TBIFFLinkTable& links = FContainer->LinkTable();
  const int sheetCount = FBoundsheets.Count();
  if (!links.Empty()) links.Write(*FStream, FNewPosition, sheetCount);
  if (live > 0 && !links.HasReferences()) {
    const uint8_t book[4] = {uint8_t(sheetCount & 0xFF), uint8_t(sheetCount >> 8), 0x01, 0x04};
    FStream->WriteRecord(0x01AE, book, 4);
    uint8_t* p = Body(2 + 6 * std::size_t(sheetCount));
    W16(p, uint16_t(sheetCount));
    for (int i = 0; i < sheetCount; ++i) {
      W16(p + 2 + 6 * i, 0);
      W16(p + 4 + 6 * i, uint16_t(i));
      W16(p + 6 + 6 * i, uint16_t(i));
    }
    WriteBody(0x0017, 2 + 6 * sheetCount);
  }
  // Formulas refer to a name by its place among the NAME records: a name that
  // went with its sheet keeps its place as a hidden name of the workbook that
  // stands for #REF!, unless no other name follows it.
  int last = names.Count() - 1;
  while (last >= 0 && names.GetItems(last)->Deleted) --last;
  for (int i = 0; i <= last; ++i) {
    const TWbDefinedName& name = *names.GetItems(i);
    if (!name.Deleted) {
      WriteName(name);
      continue;
    }
    TWbDefinedName gone;
    gone.Name = "_Deleted_" + std::to_string(i + 1);
    for (bool taken = true; taken;) {
      taken = false;
      for (int k = 0; k < names.Count() && !taken; ++k)
        taken = !names.GetItems(k)->Deleted && AnsiSameText(names.GetItems(k)->Name, gone.Name);
      if (taken) gone.Name += "_";
    }
    gone.Hidden = true;
    gone.Compiled = {255, 0x1C, 0x17};
    WriteName(gone);
  }
}

// Position p of the read file is where the sheet read from there now stands;
// the references that this makes deleted ones, and the names over them.
void TXLSWriteBIFF::MapRemovedReferences() {
  TBIFFLinkTable& links = FContainer->LinkTable();
  FNewPosition.assign(std::size_t(std::max(links.FileSheetCount(), 0)), TBIFFLinkTable::kGone);
  auto place = [&](int AFrom, int ATo) {
    if (AFrom >= 0 && AFrom < int(FNewPosition.size()) && FNewPosition[std::size_t(AFrom)] == TBIFFLinkTable::kGone)
      FNewPosition[std::size_t(AFrom)] = ATo;
  };
  for (int i = 0; i < FBoundsheets.Count(); ++i) {
    const TBoundsheetData* b = FBoundsheets.GetItems(i);
    place(b->Kind == 1 ? FContainer->ChartSheets()[std::size_t(b->Index)].StoredSheetPos
                       : FContainer->Sheets().GetSheet(b->Index)->StoredSheetPos,
          i);
  }
  FRemovedRefs = links.Empty() ? std::vector<bool>() : links.NewlyDeleted(FNewPosition);
  FRemovedNames.clear();
  FAnyRemoved = std::find(FRemovedRefs.begin(), FRemovedRefs.end(), true) != FRemovedRefs.end();
  TWbDefinedNames& names = FManager->Workbook()->DefinedNames();
  for (int i = 0; i < names.Count(); ++i) {
    const TWbDefinedName& name = *names.GetItems(i);
    const std::vector<uint8_t>& compiled = name.Compiled;
    bool removed = name.Deleted;
    if (!removed && compiled.size() > 1 && compiled[0] == 255)
      removed = RefersToRemovedSheet(compiled.data() + 1, int(compiled.size()) - 1);
    else if (!removed && compiled.size() > 3 && compiled[0] == 254) {
      const std::size_t extra = std::size_t(compiled[1] | (compiled[2] << 8));
      if (compiled.size() - 3 > extra)
        removed = RefersToRemovedSheet(compiled.data() + 3, int(compiled.size() - 3 - extra));
    }
    FRemovedNames.push_back(removed);
    FAnyRemoved = FAnyRemoved || removed;
  }
}

// Whether formula tokens refer to a sheet this save removes: by a 3-D
// reference whose sheet entry is now a deleted one, or by a defined name that
// does. Tokens it does not know end the walk (constants of array tokens that
// follow the tokens are never reached: the walk ends at the last token).
// AMarked, a copy of the tokens, gets each such reference in its deleted form
// (#REF!), as a spreadsheet program leaves it when the sheet is deleted.
bool TXLSWriteBIFF::RefersToRemovedSheet(const uint8_t* ATokens, int ALength, uint8_t* AMarked) const {
  if (!FAnyRemoved) return false;
  bool found = false;
  auto u16 = [&](int AAt) { return AAt + 1 < ALength ? int(ATokens[AAt] | ATokens[AAt + 1] << 8) : -1; };
  auto removedRef = [&](int AAt) {
    const int xti = u16(AAt);
    return xti >= 0 && xti < int(FRemovedRefs.size()) && FRemovedRefs[std::size_t(xti)];
  };
  for (int i = 0; i < ALength;) {
    const uint8_t base = PtgBase(ATokens[i]);
    int size = 0;
    switch (base) {
      case 0x01:  // shared or array formula, data table
      case 0x02: size = 5; break;
      case 0x17:  // a text: count, flag, characters
        if (i + 2 >= ALength) return false;
        size = 3 + ATokens[i + 1] * ((ATokens[i + 2] & 1) ? 2 : 1);
        break;
      case 0x19:  // attribute; a choice holds its jump table
        if (i + 3 >= ALength) return false;
        size = 4 + ((ATokens[i + 1] & 0x04) ? 2 * (u16(i + 2) + 1) : 0);
        break;
      case 0x1C:
      case 0x1D: size = 2; break;
      case 0x1E: size = 3; break;
      case 0x1F: size = 9; break;
      case 0x20: size = 8; break;
      case 0x21: size = 3; break;
      case 0x22: size = 4; break;
      case 0x23: {  // a defined name, counted from 1
        const int name = u16(i + 1) - 1;
        found = found || (name >= 0 && name < int(FRemovedNames.size()) && FRemovedNames[std::size_t(name)]);
        size = 5;
        break;
      }
      case 0x24:
      case 0x2A:
      case 0x2C: size = 5; break;
      case 0x25:
      case 0x2B:
      case 0x2D: size = 9; break;
      case 0x26:
      case 0x27:
      case 0x28: size = 7; break;
      case 0x29: size = 3; break;
      case 0x39: size = 7; break;
      case 0x3A:
      case 0x3B:
      case 0x3C:
      case 0x3D:
        if (removedRef(i + 1)) {
          found = true;
          // The reference's deleted form, of the same size and class.
          if (AMarked && (base == 0x3A || base == 0x3B)) AMarked[i] = uint8_t(ATokens[i] + 2);
        }
        size = base == 0x3A || base == 0x3C ? 7 : 11;
        break;
      default:
        if (base < 0x03 || base > 0x16) return found;
        size = 1;
    }
    i += size;
  }
  return found;
}

void TXLSWriteBIFF::WriteName(const TWbDefinedName& AName) {
  static const uint8_t kBuiltInCodes[] = {0, 3, 4, 5, 6, 7, 12, 4};
  const bool builtIn = AName.BuiltIn < bnNone || AName.RawBuiltIn >= 0;
  const std::vector<uint8_t>& compiled = AName.Compiled;
  // The formula as read: tokens (255), or tokens and the constants of their
  // array tokens behind them (254, with the constants' size); a name without
  // one is written without a formula.
  std::size_t tokenSize = 0, formulaSize = 0;
  const uint8_t* formula = nullptr;
  if (!compiled.empty() && compiled[0] == 255) {
    formula = compiled.data() + 1;
    tokenSize = formulaSize = compiled.size() - 1;
  } else if (compiled.size() >= 3 && compiled[0] == 254) {
    const std::size_t extra = std::size_t(compiled[1] | (compiled[2] << 8));
    formula = compiled.data() + 3;
    formulaSize = compiled.size() - 3;
    tokenSize = formulaSize >= extra ? formulaSize - extra : formulaSize;
  }
  const std::string text = builtIn ? std::string() : Utf8ToUtf16LEBytes(Utf16Left(AName.Name, 255));
  const std::string* optional[4] = {&AName.CustomMenu, &AName.Description, &AName.Help, &AName.StatusBar};
  std::string optionalText[4];
  for (int i = 0; i < 4; ++i) optionalText[i] = Utf8ToUtf16LEBytes(Utf16Left(*optional[i], 255));

  std::string body;
  uint16_t options = 0;
  if (AName.Hidden) options |= 0x0001;
  if (AName.Function) options |= 0x0002;
  if (AName.VbProcedure) options |= 0x0004;
  if (builtIn) options |= 0x0020;
  options = uint16_t(options | ((AName.FunctionGroupId * 32) & 0x0FC0));
  PutU16(body, options);
  body.push_back(0);  // keyboard shortcut
  body.push_back(char(builtIn ? 1 : text.size() / 2));
  PutU16(body, uint16_t(tokenSize));
  PutU16(body, 0);
  PutU16(body, uint16_t(AName.LocalSheetId >= 0 ? FileTab(AName.LocalSheetId, {}) + 1 : 0));
  for (const std::string& t : optionalText) body.push_back(char(t.size() / 2));
  if (builtIn) {
    body.push_back(0);
    body.push_back(char(AName.RawBuiltIn >= 0 ? uint8_t(AName.RawBuiltIn) : kBuiltInCodes[AName.BuiltIn]));
  } else if (!text.empty()) {
    body.push_back(1);
    body += text;
  }
  if (formula) {
    const std::size_t at = body.size();
    body.append(reinterpret_cast<const char*>(formula), formulaSize);
    RefersToRemovedSheet(formula, int(tokenSize), reinterpret_cast<uint8_t*>(body.data()) + at);
  }
  for (const std::string& t : optionalText)
    if (!t.empty()) {
      body.push_back(1);
      body += t;
    }
  FStream->WriteRecord(0x0018, body.data(), int(body.size()));
}

void TXLSWriteBIFF::WriteSST() {
  if (FVersion != xvExcel97) return;
  if (TBIFFStreamedContent* streamed = FContainer->StreamedContent())
    THelperWriteSST(FManager, *FStream).Write(*streamed);
  else
    THelperWriteSST(FManager, *FStream).Write();
}

// ---- Styles -------------------------------------------------------------------------------

uint16_t TXLSWriteBIFF::ColorIndexOf(const TWbColor& AColor) { return BIFFColorIndex(AColor, FManager); }

void TXLSWriteBIFF::WriteFonts() {
  TWbFonts& fonts = FManager->StyleSheet()->Fonts();
  // The fonts of a user's file, in file order, are written as read while the
  // model gives the record it gave once the file was read (so the flags and
  // the spelling of the name the model does not hold stay); a new workbook's
  // from the model.
  const std::vector<TBIFFReadRecord>* read = FContainer->FromEmptyWorkbook() ? nullptr : &FContainer->ReadFonts();
  std::size_t k = 0;
  for (int i = 1; i < fonts.Count(); ++i) {
    const TWbFont* f = fonts.GetItems(i);
    if (!f) f = fonts.DefaultFont();
    if (f->BIFFPlaceholder()) continue;  // the model's stand-in for BIFF font 4, which BIFF never uses
    const std::string body = BIFFFontRecord(*f, FManager);
    const TBIFFReadRecord* was = read && k < read->size() ? &(*read)[k] : nullptr;
    ++k;
    const std::string& record = was && was->Built == body ? was->Record : body;
    FStream->WriteRecord(0x0031, record.data(), int(record.size()));
  }
}

void TXLSWriteBIFF::WriteFormats() {
  TWbNumberFormats& fmts = FManager->StyleSheet()->NumFmts();
  for (int i = 0; i < fmts.Count(); ++i) {
    const TWbNumberFormat* f = fmts.GetItems(i);
    if (!f || f->FormatString().empty()) continue;
    if (i < 50 && !f->BuiltinChanged()) continue;
    const std::string code = Utf8ToUtf16LEBytes(Utf16Left(f->FormatString(), (kMaxRecordData - 5) / 2));
    uint8_t* p = Body(5 + code.size());
    W16(p, uint16_t(i));
    W16(p + 2, uint16_t(code.size() / 2));
    p[4] = 1;
    std::memcpy(p + 5, code.data(), code.size());
    WriteBody(0x041E, 5 + int(code.size()));
  }
}

void TXLSWriteBIFF::WriteStyles() {
  if (FContainer->StylesAreDefaults()) {
    static const uint8_t builtIn[][2] = {{16, 3}, {17, 6}, {18, 4}, {19, 7}, {0, 0}, {20, 5}};
    for (const auto& s : builtIn) {
      uint8_t body[4] = {s[0], 0x80, s[1], 0xFF};
      FStream->WriteRecord(0x0293, body, 4);
    }
    return;
  }
  const TStyles& styles = FContainer->Styles();
  for (int i = 0; i < styles.Count(); ++i)
    FStream->WriteRecord(0x0293, styles.GetItems(i).data(), int(styles.GetItems(i).size()));
}

void TXLSWriteBIFF::WritePalette() {
  const TWbPalette& palette = FManager->Palette();
  const TWbPalette& def = TWbPalette::Default();
  bool changed = false;
  for (int i = 8; i < TWbPalette::Size && !changed; ++i) changed = palette.Get(i) != def.Get(i);
  if (!changed) return;
  uint8_t* p = Body(226);
  W16(p, 56);
  for (int i = 8; i < 64; ++i) W32(p + 2 + 4 * (i - 8), palette.Get(i));
  WriteBody(0x0092, 226);
}

// ---- Sheets ---------------------------------------------------------------------------------

void TXLSWriteBIFF::WriteSheet(int AIndex) {
  FSheetIndex = AIndex;
  FBIFFSheet = FContainer->Sheets().GetSheet(AIndex);
  TWbDataWorksheets* ws = FManager->Worksheets();
  FSheet = AIndex < ws->Count() ? ws->GetItems(AIndex) : nullptr;
  if (!FBIFFSheet->IsRead) {
    FBIFFSheet->Records().ApplyDefaults();
    FBIFFSheet->IsRead = true;
  }
  PatchSheetOffset(*FBoundsheets.GetItems(FFileTab[std::size_t(AIndex)]));
  TBaseRecordStorage& list = FBIFFSheet->Records();
  FEmbeddedDepth = 0;
  for (int i = 0; i < list.Count(); ++i) WriteSheetRecord(list, i);
}

// The sheet's BOUNDSHEET gets the position where the sheet's BOF starts.
void TXLSWriteBIFF::PatchSheetOffset(const TBoundsheetData& ASheet) {
  const int64_t pos = FStream->GetPosition();
  FStream->Seek(ASheet.OffsetPos, soBeginning);
  FStream->WriteDWord(uint32_t(pos));
  FStream->Seek(0, soEnd);
}

// A chart sheet of the read file, record for record as read.
void TXLSWriteBIFF::WriteChartSheet(const TBoundsheetData& ASheet) {
  PatchSheetOffset(ASheet);
  for (const auto& [id, data] : FContainer->ChartSheets()[std::size_t(ASheet.Index)].Records)
    FStream->WriteRecord(id, data.data(), int(data.size()));
}

void TXLSWriteBIFF::WriteSheetRecord(TBaseRecordStorage& AList, int AIndex) {
  const TRecordData* rec = AList.Items(AIndex);
  if (rec && rec->Verbatim && AIndex > 0 && IsBIFFBOF(rec->RecId)) ++FEmbeddedDepth;
  if (rec && rec->Verbatim && rec->RecId == BIFFRECID_EOF && FEmbeddedDepth > 0) {
    --FEmbeddedDepth;
    WriteStored(AList, AIndex);
    return;
  }
  if (FSheet && FEmbeddedDepth == 0 && rec->Verbatim && (rec->RecId == 0x0012 || rec->RecId == 0x0013) &&
      rec->Length == 2) {
    // The sheet's protection record as read, unless the sheet's protection
    // or its password has been changed since.
    const TWbSheetProtection& p = FSheet->SheetProtection;
    const uint16_t stored = uint16_t(uint8_t(rec->Data[0]) | uint8_t(rec->Data[1]) << 8);
    const bool changed = rec->RecId == 0x0012 ? (stored != 0) != p.Sheet : stored != p.Password;
    if (changed)
      WriteWord(rec->RecId, rec->RecId == 0x0012 ? uint16_t(p.Sheet ? 1 : 0) : p.Password);
    else
      WriteStored(AList, AIndex);
    // Scenarios and objects protected since get the records the block read lacked.
    if (rec->RecId == 0x0012) {
      if (p.Scenarios && !HasSheetRecord(AList, 0x00DD, false)) WriteWord(0x00DD, 1);
      if (p.Objects && !HasSheetRecord(AList, 0x0063, false)) WriteWord(0x0063, 1);
    }
    return;
  }
  if (!FSheet || rec->Verbatim) {
    WriteStored(AList, AIndex);
    return;
  }
  TWbDataWorkbook* wb = FManager->Workbook();
  switch (rec->RecId) {
    case 0x000C: WriteWord(0x000C, uint16_t(wb->CalcPr.IterateCount)); break;
    case 0x000D:
      switch (wb->CalcPr.CalcMode) {
        case 0: WriteWord(0x000D, 0); break;
        case 1: WriteWord(0x000D, 1); break;
        case 2: WriteWord(0x000D, 0xFFFF); break;
      }
      break;
    case 0x000F: WriteWord(0x000F, wb->CalcPr.RefMode == 0 ? 1 : 0); break;
    case 0x0010: FStream->WriteRecord(0x0010, &wb->CalcPr.IterateDelta, 8); break;
    case 0x0011: WriteWord(0x0011, wb->CalcPr.Iterate ? 1 : 0); break;
    case 0x0012:
      // The place of the protection block: a sheet read without one that is
      // now protected gets it here.
      if (!HasSheetRecord(AList, 0x0012, true) && FSheet->SheetProtection.Sheet) WriteSheetPassword();
      break;
    case 0x0063:
    case 0x00DD: {
      // As read, unless the model's flag has changed since.
      const bool flag = rec->RecId == 0x0063 ? FSheet->SheetProtection.Objects : FSheet->SheetProtection.Scenarios;
      if (rec->Length == 2 && (rec->Data[0] != 0 || rec->Data[1] != 0) != flag)
        WriteWord(rec->RecId, flag ? 1 : 0);
      else
        WriteStored(AList, AIndex);
      break;
    }
    case 0x0013: WriteSheetPassword(); break;
    case 0x002A: WriteWord(0x002A, FSheet->PrintOptions.Headings ? 1 : 0); break;
    case 0x002B: WriteWord(0x002B, FSheet->PrintOptions.GridLines ? 1 : 0); break;
    case 0x0055: {
      double w = FSheet->SheetFormatPr.DefaultColWidth;
      if (w <= 0) w = FSheet->SheetFormatPr.BaseColWidth;
      if (w > 0) WriteWord(0x0055, uint16_t(std::lround(w)));
      WriteKept(FBIFFSheet->AutoFilter());
      break;
    }
    case 0x005F: WriteWord(0x005F, wb->CalcPr.CalcOnSave ? 1 : 0); break;
    case 0x0080: WriteGuts(); break;
    case 0x0081: WriteWsBool(); break;
    case 0x0082: WriteWord(0x0082, FSheet->PrintOptions.GridLinesSet ? 1 : 0); break;
    case 0x0083: WriteWord(0x0083, FSheet->PrintOptions.HorizontalCentered ? 1 : 0); break;
    case 0x0084: WriteWord(0x0084, FSheet->PrintOptions.VerticalCentered ? 1 : 0); break;
    case 0x00A1: WriteSetup(); break;
    case 0x0200: WriteDimensions(); break;
    case 0x020B: break;
    case 0x0225: WriteDefaultRowHeight(); break;
    case 0x023E: WriteWindow2(); break;
    case 0x8101: WritePageBreaks(); break;
    case 0x8102: WriteHeaderFooter(); break;
    case 0x8103: WriteMargins(); break;
    case 0x8104: WriteColInfo(); break;
    case 0x8105: {
      if (TBIFFStreamedContent* streamed = FContainer->StreamedContent(); streamed && streamed->HasRows(FSheet->Name)) {
        streamed->WriteBiffRows(FSheet->Name, *FStream);
      } else {
        WriteRows();
        WriteCells();
      }
      TBaseRecordStorage& after = FBIFFSheet->Records2();
      for (int i = 0; i < after.Count(); ++i) WriteStored(after, i);
      break;
    }
    case 0x8106: WriteSheetFeatures(); break;
    default: WriteStored(AList, AIndex);
  }
}

void TXLSWriteBIFF::WriteSheetPassword() {
  const TWbSheetProtection& p = FSheet->SheetProtection;
  if (p.Sheet) {
    WriteWord(0x0012, 1);
    WriteWord(0x00DD, p.Scenarios ? 1 : 0);
    WriteWord(0x0063, p.Objects ? 1 : 0);
    WriteWord(0x0013, p.Password);
  } else {
    WriteWord(0x0012, 0);
    WriteWord(0x0013, 0);
  }
}

void TXLSWriteBIFF::WriteGuts() {
  TXLSCellMMU& cells = FSheet->Cells();
  int rowLevel = 0, colLevel = 0;
  cells.SetCurrentRow(-1);
  while (cells.NextRow()) {
    if (cells.CurrentRow() > kMaxRow) break;
    rowLevel = std::max<int>(rowLevel, TXLSRowAttributes::Read(cells.CurrentRowAttributes()).OutlineLevel);
  }
  for (int i = 0; i < FSheet->Columns.Count(); ++i)
    colLevel = std::max<int>(colLevel, FSheet->Columns.GetItems(i)->OutlineLevel);
  uint16_t v[4] = {0, 0, uint16_t(rowLevel > 0 ? std::min(rowLevel, 7) + 1 : 0),
                   uint16_t(colLevel > 0 ? std::min(colLevel, 7) + 1 : 0)};
  FStream->WriteRecord(0x0080, v, 8);
}

void TXLSWriteBIFF::WriteWsBool() {
  const TWbSheetPr& p = FSheet->SheetPr;
  uint16_t v = 0;
  if (p.AutoPageBreaks) v |= 0x0001;
  if (p.ApplyStyles) v |= 0x0020;
  if (p.SummaryBelow) v |= 0x0040;
  if (p.SummaryRight) v |= 0x0080;
  if (p.FitToPage) v |= 0x0100;
  if (FSheet->DialogSheet) v |= 0x0010;
  if (p.ShowOutlineSymbols) v |= 0x0400;
  WriteWord(0x0081, v);
}

void TXLSWriteBIFF::WriteDefaultRowHeight() {
  // The flags as the sheet's file had them (none on a new sheet).
  const TWbSheetFormatPr& f = FSheet->SheetFormatPr;
  uint16_t v[2] = {uint16_t((f.CustomHeight ? 0x01 : 0) | (f.ZeroHeight ? 0x02 : 0) | (f.ThickTop ? 0x04 : 0) |
                            (f.ThickBottom ? 0x08 : 0)),
                   255};
  if (f.DefaultRowHeight > 0) v[1] = uint16_t(f.DefaultRowHeight);
  FStream->WriteRecord(0x0225, v, 4);
}

void TXLSWriteBIFF::WriteSetup() {
  const TWbPageSetup& s = FSheet->PageSetup;
  const TWbPageMargins& m = FSheet->PageMargins;
  const TRecordData* stored = FBIFFSheet->Records().SETUP();
  uint8_t* p = Body(34);
  if (stored && !stored->IsDefault && stored->Length >= 34) {
    // The record as read, with what the model holds changed since: so the
    // flags it does not hold (the first page number in use, printer settings
    // not given, orientation not given) stay as the file had them.
    std::memcpy(p, stored->Data.data(), 34);
    TWbPageSetup was;
    TWbPageMargins wasMargins;
    ReadBIFFSetup(stored->Body(), was, wasMargins);
    bool printer = false;  // a setting that was left to the printer is given
    auto word = [&](int AAt, int32_t AValue, int32_t AWas, bool APrinter = false) {
      if (AValue == AWas) return;
      W16(p + AAt, uint16_t(AValue));
      printer = printer || APrinter;
    };
    word(0, s.PaperSize, was.PaperSize, true);
    word(2, s.Scale, was.Scale, true);
    word(4, s.FirstPageNumber, was.FirstPageNumber);
    word(6, s.FitToWidth, was.FitToWidth);
    word(8, s.FitToHeight, was.FitToHeight);
    word(12, s.HorizontalDpi, was.HorizontalDpi, true);
    word(14, s.VerticalDpi, was.VerticalDpi, true);
    word(32, s.Copies, was.Copies, true);
    uint16_t flags = uint16_t(p[10] | p[11] << 8);
    auto bit = [&](uint16_t AMask, bool AOn, bool AWasOn) {
      if (AOn != AWasOn) flags = uint16_t(AOn ? flags | AMask : flags & ~AMask);
    };
    bit(0x0001, s.PageOrder == 1, was.PageOrder == 1);
    if (s.Orientation != was.Orientation) {
      flags = uint16_t(s.Orientation != 2 ? flags | 0x0002 : flags & ~0x0002);
      flags &= uint16_t(~0x0040);  // the orientation is given
      printer = true;
    }
    bit(0x0008, s.BlackAndWhite, was.BlackAndWhite);
    bit(0x0010, s.Draft, was.Draft);
    if (s.CellComments != was.CellComments)
      flags = uint16_t((flags & ~0x0220) | (s.CellComments == 1 ? 0x0020 : s.CellComments == 2 ? 0x0220 : 0));
    bit(0x0080, s.UseFirstPageNumber, was.UseFirstPageNumber);
    if (s.Errors != was.Errors) flags = uint16_t((flags & ~0x0C00) | (s.Errors & 3) << 10);
    if (printer) flags &= uint16_t(~0x0004);
    W16(p + 10, flags);
    if (m.Header != wasMargins.Header) WDbl(p + 16, m.Header);
    if (m.Footer != wasMargins.Footer) WDbl(p + 24, m.Footer);
    WriteBody(0x00A1, 34);
    return;
  }
  W16(p, uint16_t(s.PaperSize));
  W16(p + 2, uint16_t(s.Scale));
  W16(p + 4, uint16_t(s.FirstPageNumber));
  W16(p + 6, uint16_t(s.FitToWidth));
  W16(p + 8, uint16_t(s.FitToHeight));
  uint16_t flags = 0;
  if (s.PageOrder == 1) flags |= 0x0001;
  if (s.Orientation != 2) flags |= 0x0002;
  if (s.BlackAndWhite) flags |= 0x0008;
  if (s.Draft) flags |= 0x0010;
  if (s.CellComments == 1) flags |= 0x0020;
  if (s.CellComments == 2) flags |= 0x0220;
  if (s.UseFirstPageNumber) flags |= 0x0080;
  flags |= uint16_t((s.Errors & 3) << 10);
  W16(p + 10, flags);
  W16(p + 12, uint16_t(s.HorizontalDpi));
  W16(p + 14, uint16_t(s.VerticalDpi));
  WDbl(p + 16, m.Header);
  WDbl(p + 24, m.Footer);
  W16(p + 32, uint16_t(s.Copies));
  WriteBody(0x00A1, 34);
}

void TXLSWriteBIFF::WriteDimensions() {
  TXLSCellMMU& cells = FSheet->Cells();
  cells.CalcDimension();
  TXLSCellArea area{cells.FirstRow, cells.LastRow, cells.FirstCol, cells.LastCol};
  if (TBIFFStreamedContent* streamed = FContainer->StreamedContent(); streamed && streamed->HasRows(FSheet->Name))
    area = streamed->Dimension(FSheet->Name);
  uint8_t* p = Body(14);
  const int r1 = std::clamp(area.Row1, 0, kMaxRow), c1 = std::clamp(area.Col1, 0, kMaxCol);
  W32(p, uint32_t(r1));
  W32(p + 4, uint32_t(std::min(area.Row2 + 1, kMaxRow + 1)));
  W16(p + 8, uint16_t(c1));
  W16(p + 10, uint16_t(std::min(area.Col2 + 1, kMaxCol + 1)));
  W16(p + 12, 0);
  WriteBody(0x0200, 14);
}

void TXLSWriteBIFF::WriteWindow2() {
  // The record as read (or as the defaults give it) keeps what the model does
  // not hold: the sheet shown in the window (0x0400), the automatic grid
  // colour and outline symbols as the file had them, whether frozen panes were
  // split before (0x0100), and the reserved bytes. So a sheet the run leaves
  // alone keeps its window record. A sheet the file did not have is shown,
  // and its tab selected, when it is the sheet the workbook opens on.
  constexpr uint16_t kKept = 0x0020 | 0x0080 | 0x0400;
  uint8_t* p = Body(18);
  std::memset(p, 0, 18);
  const TRecordData* stored = FBIFFSheet->Records().WINDOW2();
  const bool fresh = !stored || stored->IsDefault;
  uint16_t storedFlags = 0x04B6;
  if (stored && stored->Length >= 2) {
    std::memcpy(p, stored->Data.data(), std::min<std::size_t>(18, stored->Data.size()));
    storedFlags = uint16_t(p[0] | (p[1] << 8));
  }
  const bool active = IsActiveSheet(FSheetIndex);
  if (fresh) storedFlags = uint16_t((storedFlags & ~0x0400) | (active ? 0x0400 : 0));
  uint16_t flags = uint16_t(storedFlags & kKept);
  uint32_t grid = 64;
  uint16_t top = 0, left = 0, pageZoom = 0, normalZoom = 0;
  if (FSheet->SheetViews.Count() > 0) {
    const TWbSheetView* v = FSheet->SheetViews.GetItems(0);
    if (v->ShowFormulas) flags |= 0x0001;
    if (v->ShowGridLines) flags |= 0x0002;
    if (v->ShowRowColHeaders) flags |= 0x0004;
    if (v->ShowZeros) flags |= 0x0010;
    if (v->RightToLeft) flags |= 0x0040;
    if (v->TabSelected || (fresh && active)) flags |= 0x0200;
    // Frozen panes (1 frozen, 2 frozen after a split) stay frozen.
    if (v->Pane.State == 1 || v->Pane.State == 2)
      flags |= uint16_t(0x0008 | ((storedFlags & 0x0008) ? (storedFlags & 0x0100) : 0x0100));
    if (FSheet->CustomSheetViews.Count() > 0 && FSheet->CustomSheetViews.GetItems(0)->ShowPageBreaks) flags |= 0x0800;
    grid = uint32_t(v->ColorId);
    top = uint16_t(std::clamp(v->TopLeftCell.Row1, 0, kMaxRow));
    left = uint16_t(std::clamp(v->TopLeftCell.Col1, 0, kMaxCol));
    pageZoom = uint16_t(v->ZoomScaleSheetLayoutView);
    normalZoom = uint16_t(v->ZoomScaleNormal);
  } else {
    flags |= 0x0016;
    if (fresh ? active : FSheetIndex == 0) flags |= 0x0200;
  }
  W16(p, flags);
  W16(p + 2, top);
  W16(p + 4, left);
  W32(p + 6, grid);
  W16(p + 10, pageZoom);
  W16(p + 12, normalZoom);
  WriteBody(0x023E, 18);
}

void TXLSWriteBIFF::WritePageBreaks() {
  auto write = [&](uint16_t id, const TWbPageBreaks& breaks) {
    const int n = std::min(breaks.Count(), (kMaxRecordData - 2) / 6);
    if (n == 0) return;
    uint8_t* p = Body(2 + 6 * std::size_t(n));
    W16(p, uint16_t(n));
    // A row break spans columns, a column break rows; a limit past the
    // format's last column (row) is its last.
    const int last = id == 0x001B ? kMaxCol : kMaxRow;
    for (int i = 0; i < n; ++i) {
      const TWbBreak* b = breaks.GetItems(i);
      W16(p + 2 + 6 * i, uint16_t(std::clamp(b->Id, 0, id == 0x001B ? kMaxRow : kMaxCol)));
      W16(p + 4 + 6 * i, uint16_t(std::clamp(b->Min, 0, last)));
      W16(p + 6 + 6 * i, uint16_t(std::clamp(b->Max, 0, last)));
    }
    WriteBody(id, 2 + 6 * n);
  };
  write(0x001B, FSheet->RowBreaks);
  write(0x001A, FSheet->ColBreaks);
}

void TXLSWriteBIFF::WriteHeaderFooter() {
  auto write = [&](uint16_t id, const std::string& text) {
    if (text.empty()) {
      FStream->WriteRecord(id, nullptr, 0);
      return;
    }
    const std::string u = Utf8ToUtf16LEBytes(Utf16Left(text, 255));
    uint8_t* p = Body(3 + u.size());
    W16(p, uint16_t(u.size() / 2));
    p[2] = 1;
    std::memcpy(p + 3, u.data(), u.size());
    WriteBody(id, 3 + int(u.size()));
  };
  write(0x0014, FSheet->HeaderFooter.OddHeader);
  write(0x0015, FSheet->HeaderFooter.OddFooter);
}

void TXLSWriteBIFF::WriteMargins() {
  // A sheet of a file has the margins its file gave it, and no others; a new
  // sheet those of the model that are set.
  const TWbPageMargins& m = FSheet->PageMargins;
  const int read = FBIFFSheet->MarginsRead;
  const struct {
    uint16_t Id;
    double Value;
    int Bit;
  } margins[] = {{0x0026, m.Left, 1}, {0x0028, m.Top, 4}, {0x0027, m.Right, 2}, {0x0029, m.Bottom, 8}};
  for (const auto& margin : margins)
    if (read >= 0 ? (read & margin.Bit) != 0 : margin.Value > 0) FStream->WriteRecord(margin.Id, &margin.Value, 8);
}

void TXLSWriteBIFF::WriteColInfo() {
  for (int i = 0; i < FSheet->Columns.Count(); ++i) {
    const TWbColumn* c = FSheet->Columns.GetItems(i);
    if (c->FirstCol > kMaxCol || c->LastCol < 0) continue;
    uint8_t* p = Body(12);
    W16(p, uint16_t(std::clamp(c->FirstCol, 0, kMaxCol)));
    W16(p + 2, uint16_t(std::clamp(c->LastCol, 0, kMaxCol)));
    W16(p + 4, uint16_t(std::clamp<long>(std::lround(c->Width * 255), 0, 0xFFFF)));
    W16(p + 6, MapXF(c->XF ? c->XF->Index : 0));
    uint16_t options = 0;
    if (c->Options & 1) options |= 0x0001;
    if (c->Options & 4) options |= 0x0002;
    if (c->Options & 0x10) options |= 0x0010;
    options |= uint16_t((c->OutlineLevel & 7) << 8);
    W16(p + 8, options);
    W16(p + 10, 0);
    WriteBody(0x007D, 12);
  }
}

void TXLSWriteBIFF::WriteKept(TBaseRecordStorage& AList) {
  for (int i = 0; i < AList.Count(); ++i) WriteStored(AList, i);
}

void TXLSWriteBIFF::WriteSheetFeatures() {
  WritePane();
  WriteSelection();
  WriteMergedCells();
  WriteKept(FBIFFSheet->ConditionalFormats());
  WriteHyperlinks();
  WriteKept(FBIFFSheet->Validations());
  // The protection options: the record as read (which keeps what the options
  // do not hold) with the options the model changed since, else a record of
  // the model's options when they are not those of a sheet without one.
  const std::string& kept = FBIFFSheet->SheetProtectionBody;
  const uint16_t options = SheetProtectionBits(FSheet->SheetProtection);
  constexpr uint16_t kOwnRecord = 0x7FFC;  // the options only this record holds
  if (!kept.empty() || (options & kOwnRecord) != (SheetProtectionBits(TWbSheetProtection()) & kOwnRecord)) {
    const int size = kept.empty() ? 23 : int(kept.size());
    uint8_t* p = Body(std::size_t(size));
    std::memset(p, 0, std::size_t(size));
    uint16_t bits = options;
    if (kept.empty()) {
      W16(p, 0x0867);
      W16(p + 12, 2);
      p[14] = 1;
      W32(p + 15, 0xFFFFFFFF);
    } else {
      std::memcpy(p, kept.data(), kept.size());
      const uint16_t changed = (options ^ uint16_t(FBIFFSheet->Protection.Bits())) & 0x7FFF;
      bits = uint16_t((uint16_t(p[19] | p[20] << 8) & ~changed) | (options & changed));
    }
    W16(p + 19, uint16_t((p[20] & 0x80) << 8 | (bits & 0x7FFF)));
    WriteBody(0x0867, size);
  }
}

void TXLSWriteBIFF::WritePane() {
  if (FSheet->SheetViews.Count() == 0) return;
  const TWbPane& pane = FSheet->SheetViews.GetItems(0)->Pane;
  if (!pane.Assigned) return;
  const double f = pane.State == 2 ? 20 : 1;
  uint16_t v[5] = {uint16_t(std::lround(pane.XSplit * f)), uint16_t(std::lround(pane.YSplit * f)),
                   uint16_t(std::max(pane.TopLeftCell.Row1, 0)), uint16_t(std::max(pane.TopLeftCell.Col1, 0)),
                   pane.ActivePane};
  FStream->WriteRecord(0x0041, v, 10);
}

void TXLSWriteBIFF::WriteSelection() {
  const TWbSheetView* view = FSheet->SheetViews.Count() > 0 ? FSheet->SheetViews.GetItems(0) : nullptr;
  if (!view || view->Selections.Count() == 0) {
    const uint8_t a1[15] = {3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    FStream->WriteRecord(0x001D, a1, 15);
    return;
  }
  for (int i = 0; i < view->Selections.Count(); ++i) {
    const TWbSelection* s = view->Selections.GetItems(i);
    const int n = std::min(s->Sqref.Count(), (kMaxRecordData - 9) / 6);
    uint8_t* p = Body(9 + 6 * std::size_t(n));
    p[0] = s->Pane;
    W16(p + 1, uint16_t(std::clamp(s->ActiveRow, 0, kMaxRow)));
    W16(p + 3, uint16_t(std::clamp(s->ActiveCol, 0, kMaxCol)));
    W16(p + 5, uint16_t(s->ActiveCellId));
    W16(p + 7, uint16_t(n));
    for (int k = 0; k < n; ++k) {
      const TCellArea* a = s->Sqref.GetItems(k);
      uint8_t* q = p + 9 + 6 * k;
      W16(q, uint16_t(std::clamp(a->GetRow1(), 0, kMaxRow)));
      W16(q + 2, uint16_t(std::clamp(a->GetRow2(), 0, kMaxRow)));
      q[4] = uint8_t(std::clamp(a->GetCol1(), 0, kMaxCol));
      q[5] = uint8_t(std::clamp(a->GetCol2(), 0, kMaxCol));
    }
    WriteBody(0x001D, 9 + 6 * n);
  }
}

void TXLSWriteBIFF::WriteMergedCells() {
  TWbMergedCells& merged = FSheet->MergedCells();
  std::vector<const TCellArea*> areas;
  for (int i = 0; i < merged.Count(); ++i) {
    const TCellArea* a = merged.GetItems(i);
    if (a->GetCol1() >= 0 && a->GetCol2() <= kMaxCol && a->GetRow1() >= 0 && a->GetRow2() <= kMaxRow)
      areas.push_back(a);
  }
  for (size_t start = 0; start < areas.size(); start += 1027) {
    const size_t n = std::min<size_t>(1027, areas.size() - start);
    uint8_t* p = Body(2 + 8 * n);
    W16(p, uint16_t(n));
    for (size_t k = 0; k < n; ++k) {
      const TCellArea* a = areas[start + k];
      uint8_t* q = p + 2 + 8 * k;
      W16(q, uint16_t(a->GetRow1()));
      W16(q + 2, uint16_t(a->GetRow2()));
      W16(q + 4, uint16_t(a->GetCol1()));
      W16(q + 6, uint16_t(a->GetCol2()));
    }
    WriteBody(0x00E5, 2 + 8 * int(n));
  }
}

// Whether the records a file gave a hyperlink still say what it holds.
bool TXLSWriteBIFF::KeptHyperlink(const TWbHyperlink& ALink) {
  if (ALink.BIFFRecord.empty()) return false;
  TWbHyperlink read;
  ReadBIFFHyperlink(ALink.BIFFRecord, ALink.BIFFTooltip, read);
  return read.Kind == ALink.Kind && read.Area == ALink.Area && read.Display == ALink.Display &&
         read.Address == ALink.Address && read.Location == ALink.Location && read.Tooltip == ALink.Tooltip;
}

void TXLSWriteBIFF::WriteHyperlinks() {
  static const char kStdLink[] = "\xD0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B";
  static const char kUrlMoniker[] = "\xE0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B";
  static const char kFileMoniker[] = "\x03\x03\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46";
  auto put16 = [](std::string& b, uint16_t v) { b.append(reinterpret_cast<const char*>(&v), 2); };
  auto put32 = [](std::string& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); };
  auto text = [&](std::string& b, const std::string& t) {
    const std::string u = Utf8ToUtf16LEBytes(t);
    put32(b, uint32_t(u.size() / 2 + 1));
    b += u;
    put16(b, 0);
  };
  TWbHyperlinks& links = FSheet->Hyperlinks();
  for (int i = 0; i < links.Count(); ++i) {
    const TWbHyperlink* h = links.GetHyperlink(i);
    if (!h) continue;
    if (KeptHyperlink(*h)) {
      // As the file had it: the parts of the record the model does not hold
      // (the data after a URL, say) stay.
      FStream->WriteRecord(0x01B8, h->BIFFRecord.data(), int(h->BIFFRecord.size()));
      if (!h->BIFFTooltip.empty()) FStream->WriteRecord(0x0800, h->BIFFTooltip.data(), int(h->BIFFTooltip.size()));
      continue;
    }
    int c1 = h->Area.Col1, r1 = h->Area.Row1, c2 = h->Area.Col2, r2 = h->Area.Row2;
    if (!ClampAreaToBIFF8(c1, r1, c2, r2)) continue;
    std::string b;
    for (int v : {r1, r2, c1, c2}) put16(b, uint16_t(v));
    b.append(kStdLink, 16);
    put32(b, 2);
    uint32_t flags = 0;
    switch (h->Kind) {
      case 1: flags = 0x03; break;
      case 2: flags = 0x01; break;
      case 3: flags = 0x103; break;
      case 4: flags = 0x08; break;
    }
    if (!h->Display.empty()) flags |= 0x14;
    if (!h->Location.empty()) flags |= 0x08;
    put32(b, flags);
    if (!h->Display.empty()) text(b, h->Display);
    switch (h->Kind) {
      case 1: {
        const std::string u = Utf8ToUtf16LEBytes(h->Address);
        b.append(kUrlMoniker, 16);
        put32(b, uint32_t(u.size() + 2));
        b += u;
        put16(b, 0);
        break;
      }
      case 2: {
        std::string path = h->Address;
        uint16_t up = 0;
        while (path.rfind("..\\", 0) == 0) {
          path.erase(0, 3);
          ++up;
        }
        b.append(kFileMoniker, 16);
        put16(b, up);
        put32(b, 0);
        b.append("\xFF\xFF\xAD\xDE", 4);
        b.append(20, '\0');
        const std::string u = Utf8ToUtf16LEBytes(path);
        if (u.empty()) {
          put32(b, 0);
        } else {
          put32(b, uint32_t(u.size() + 6));
          put32(b, uint32_t(u.size()));
          put16(b, 3);
          b += u;
        }
        break;
      }
      case 3: text(b, h->Address); break;
    }
    if (!h->Location.empty()) text(b, h->Location);
    FStream->WriteRecord(0x01B8, b.data(), int(b.size()));
    if (!h->Tooltip.empty()) {
      std::string t;
      put16(t, 0x0800);
      for (int v : {r1, r2, c1, c2}) put16(t, uint16_t(v));
      t += Utf8ToUtf16LEBytes(h->Tooltip);
      put16(t, 0);
      FStream->WriteRecord(0x0800, t.data(), int(t.size()));
    }
  }
}

// ---- Rows and cells ---------------------------------------------------------------------

bool TXLSWriteBIFF::EncodeRK(double AValue, uint32_t& ARK) {
  for (int factor : {1, 100}) {
    const double v = AValue * factor;
    const uint64_t bits = Bits(v);
    uint32_t rk = 0;
    bool packed = false;
    if ((bits & 0x3FFFFFFFFull) == 0) {
      rk = uint32_t(bits >> 32) | (factor == 100 ? 1u : 0u);
      packed = true;
    } else if (v >= -536870912.0 && v <= 536870911.0 && v == std::floor(v)) {
      rk = (uint32_t(int32_t(v)) << 2) | 2u | (factor == 100 ? 1u : 0u);
      packed = true;
    }
    // The multiplication by 100 may round: take the form only when it reads
    // back as the very same number.
    if (packed && Bits(DecodeRK(rk)) == Bits(AValue)) {
      ARK = rk;
      return true;
    }
  }
  return false;
}

void TXLSWriteBIFF::AddBlank(int ACol, int ARow, uint16_t AXF) {
  if (FBlankCount > 0 && (ARow != FBlankRow || ACol != FBlankCol2 + 1)) {
    FlushBlanks();
    uint16_t body[3] = {uint16_t(ARow), uint16_t(ACol), AXF};
    FStream->WriteRecord(0x0201, body, 6);
    return;
  }
  if (FBlankCount >= 256) throw Exception("Mulblank Cache overflow");
  if (FBlankCount == 0) {
    FBlankRow = ARow;
    FBlankCol1 = ACol;
  }
  FBlankCol2 = ACol;
  FBlankCache[size_t(FBlankCount++)] = AXF;
}

void TXLSWriteBIFF::FlushBlanks() {
  if (FBlankCount == 0) return;
  uint8_t* p = Body(6 + 2 * std::size_t(FBlankCount));
  W16(p, uint16_t(FBlankRow));
  W16(p + 2, uint16_t(FBlankCol1));
  if (FBlankCount == 1) {
    W16(p + 4, FBlankCache[0]);
    WriteBody(0x0201, 6);
  } else {
    for (int i = 0; i < FBlankCount; ++i) W16(p + 4 + 2 * i, FBlankCache[size_t(i)]);
    W16(p + 4 + 2 * FBlankCount, uint16_t(FBlankCol2));
    WriteBody(0x00BE, 2 * FBlankCount + 6);
  }
  FBlankCount = 0;
  FBlankRow = FBlankCol1 = FBlankCol2 = -1;
}

void TXLSWriteBIFF::AddRK(int ACol, int ARow, uint16_t AXF, uint32_t ARK) {
  if (FRKCount >= 256) throw Exception("RK Cache overflow");
  if (FRKCount == 0) {
    FRKRow = ARow;
    FRKCol1 = ACol;
  }
  FRKCol2 = ACol;
  FRKCache[size_t(FRKCount++)] = {AXF, ARK};
}

void TXLSWriteBIFF::FlushRKs() {
  if (FRKCount == 0) return;
  uint8_t* p = Body(6 + 6 * std::size_t(FRKCount));
  W16(p, uint16_t(FRKRow));
  W16(p + 2, uint16_t(FRKCol1));
  if (FRKCount == 1) {
    W16(p + 4, FRKCache[0].XF);
    W32(p + 6, FRKCache[0].RK);
    WriteBody(0x027E, 10);
  } else {
    for (int i = 0; i < FRKCount; ++i) {
      W16(p + 4 + 6 * i, FRKCache[size_t(i)].XF);
      W32(p + 6 + 6 * i, FRKCache[size_t(i)].RK);
    }
    W16(p + 4 + 6 * FRKCount, uint16_t(FRKCol2));
    WriteBody(0x00BD, 6 * FRKCount + 6);
  }
  FRKCount = 0;
  FRKRow = FRKCol1 = FRKCol2 = -1;
}

void TXLSWriteBIFF::WriteNumber(int ACol, int ARow, uint16_t AXF, double AValue) {
  uint32_t rk;
  if (EncodeRK(AValue, rk) && (FRKCount == 0 || (ARow == FRKRow && ACol == FRKCol2 + 1))) {
    AddRK(ACol, ARow, AXF, rk);
    return;
  }
  FlushRKs();
  uint8_t* p = Body(14);
  W16(p, uint16_t(ARow));
  W16(p + 2, uint16_t(ACol));
  W16(p + 4, AXF);
  WDbl(p + 6, AValue);
  WriteBody(0x0203, 14);
}

void TXLSWriteBIFF::WriteRows() {
  TXLSCellMMU& cells = FSheet->Cells();
  cells.CalcDimension();
  // Each row spans the columns of the sheet: from 0 to one past the last.
  const uint16_t pastLastCol = uint16_t(std::clamp(cells.LastCol + 1, 1, kMaxCol + 1));
  cells.SetCurrentRow(-1);
  while (cells.NextRow()) {
    const int row = cells.CurrentRow();
    if (row > kMaxRow) break;
    const TXLSRowAttributes a = TXLSRowAttributes::Read(cells.CurrentRowAttributes());
    const uint16_t xf = MapXF(a.XF);
    uint16_t options = uint16_t(0x0100 | (a.OutlineLevel & 7));
    if (a.Options & 4) options |= 0x0010;
    if (a.Options & 1) options |= 0x0020;
    if (a.Options & 2) options |= 0x0040;
    if (xf != 15) options |= 0x0080;
    uint16_t body[8] = {uint16_t(row), 0, pastLastCol, uint16_t(a.Height == 0xFFFF ? 255 : a.Height), 0, 0,
                        options,       xf};
    FStream->WriteRecord(0x0208, body, 16);
  }
}

void TXLSWriteBIFF::WriteCells() {
  TXLSCellMMU& cells = FSheet->Cells();
  FRKCount = FBlankCount = 0;
  int prevRow = -1;
  cells.SetCurrentRow(-1);
  while (cells.NextRow()) {
    const int row = cells.CurrentRow();
    while (cells.NextCell()) {
      const int col = cells.CurrentCol();
      if (col > kMaxCol || row > kMaxRow) {
        ++FSkippedCells;
        continue;
      }
      if (row != prevRow) {
        FlushRKs();
        FlushBlanks();
        prevRow = row;
      }
      const TXLSCellItem& cell = cells.CurrentCell();
      const TXLSCellType type = TXLSCellMMU::CellType(cell);
      if (type != xctBlank && type != xctFloat) {
        FlushRKs();
        FlushBlanks();
      }
      const uint16_t xf = MapXF(cells.GetCellXF(cell));
      uint8_t* p = Body(10);
      switch (type) {
        case xctBlank: AddBlank(col, row, xf); break;
        case xctFloat: {
          const uint8_t code = cell.Code & XLS_CODE_MASK;
          if (code < xcInt8 || code > xcDouble) throw Exception("Invalid float XLate");
          WriteNumber(col, row, xf, cells.GetFloat(cell));
          break;
        }
        case xctString: {
          const int index = cells.GetSSTIndex(cell);
          if (index < 0) throw Exception("Invalid string XLate");
          W16(p, uint16_t(row));
          W16(p + 2, uint16_t(col));
          W16(p + 4, xf);
          W32(p + 6, uint32_t(index));
          WriteBody(0x00FD, 10);
          break;
        }
        case xctBoolean:
        case xctError: {
          W16(p, uint16_t(row));
          W16(p + 2, uint16_t(col));
          W16(p + 4, xf);
          if (type == xctBoolean) {
            p[6] = cells.GetBoolean(cell) ? 1 : 0;
            p[7] = 0;
          } else {
            const auto err = TWbCellError(cells.GetError(cell));
            if (err == errUnknown)
              throw Exception("Invalid error value in cell " + std::to_string(row) + ":" + std::to_string(col));
            p[6] = CellErrorToBIFFError(err);
            p[7] = 1;
          }
          WriteBody(0x0205, 8);
          break;
        }
        default: WriteFormula(col, row, xf); break;
      }
    }
  }
  FlushRKs();
  FlushBlanks();
}

void TXLSWriteBIFF::WriteString(const std::string& AText) {
  const std::string u = Utf8ToUtf16LEBytes(Utf16Left(AText, (kMaxRecordData - 3) / 2));
  uint8_t* p = Body(3 + u.size());
  W16(p, uint16_t(u.size() / 2));
  p[2] = 1;
  std::memcpy(p + 3, u.data(), u.size());
  WriteBody(0x0207, 3 + int(u.size()));
}

// The tokens of the shared formula or array formula record of a group (an
// id, a length and the body each) refer to a removed sheet. AMarked gets a
// copy of the group with those references in their deleted form.
bool TXLSWriteBIFF::GroupRefersToRemovedSheet(const std::string& AGroup, std::string* AMarked) const {
  const auto* g = reinterpret_cast<const uint8_t*>(AGroup.data());
  if (AMarked) *AMarked = AGroup;
  bool found = false;
  std::size_t at = 0;
  while (at + 4 <= AGroup.size()) {
    const uint16_t id = uint16_t(g[at] | g[at + 1] << 8);
    const std::size_t size = std::size_t(g[at + 2] | g[at + 3] << 8);
    const uint8_t* body = g + at + 4;
    if (at + 4 + size > AGroup.size()) return found;
    // SHRFMLA: the area, a reserved byte, the use count, the token length;
    // ARRAY: the area, options, a reserved field, the token length.
    const std::size_t lengthAt = id == 0x04BC || id == 0x00BC ? 8 : id == 0x0221 ? 12 : 0;
    if (lengthAt > 0 && size >= lengthAt + 2) {
      const std::size_t n = std::min<std::size_t>(body[lengthAt] | body[lengthAt + 1] << 8, size - lengthAt - 2);
      uint8_t* marked = AMarked ? reinterpret_cast<uint8_t*>(AMarked->data()) + at + 4 + lengthAt + 2 : nullptr;
      found = RefersToRemovedSheet(body + lengthAt + 2, int(n), marked) || found;
    }
    at += 4 + size;
  }
  return found;
}

void TXLSWriteBIFF::WriteFormula(int ACol, int ARow, uint16_t AXF) {
  TXLSCellMMU& cells = FSheet->Cells();
  const TXLSCellItem& cell = cells.CurrentCell();
  cells.LoadCurrentFormula();
  TXLSFormulaHelper& f = cells.Formula();
  if (f.FormulaType == xcftDataTable || f.FormulaType == xcftDataTableChild) return;

  uint8_t* p = Body(kMaxRecordData);
  W16(p, uint16_t(ARow));
  W16(p + 2, uint16_t(ACol));
  W16(p + 4, AXF);
  uint8_t result[8] = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  std::string text;
  switch (TXLSCellMMU::CellType(cell)) {
    case xctFloatFormula: WDbl(result, f.GetFloat()); break;
    case xctStringFormula:
      text = f.GetString();
      if (text.empty()) result[0] = 3;
      break;
    case xctBooleanFormula:
      result[0] = 1;
      result[2] = f.GetBoolean() ? 1 : 0;
      break;
    default:
      result[0] = 2;
      result[2] = f.GetErrorValue();
      break;
  }
  std::memcpy(p + 6, result, 8);
  uint16_t options = FManager->Workbook()->CalcPr.FullCalcOnLoad ? 2 : 0;
  W32(p + 16, 0);
  uint8_t* tokens = p + 22;
  int length = 0;
  // The records of the shared formula, array or data table that a formula of
  // a read file refers to, written after the formula of the cell that starts it.
  const std::string* group = nullptr;
  std::string markedGroup;
  bool startsGroup = false;
  if (f.FormulaType == xcftNormal) {
    if (cells.IsFormulaCompiled(cell)) {
      const uint8_t* t = nullptr;
      cells.GetFormulaTokens(cell, t, length);
      length = std::min(length, kMaxRecordData - 22);
      std::memcpy(tokens, t, size_t(length));
      bool removed = RefersToRemovedSheet(t, length, tokens);
      if (length == 5 && (t[0] == 0x01 || t[0] == 0x02)) {
        const uint32_t anchor = uint32_t(t[1] | t[2] << 8) << 16 | uint32_t(t[3] | t[4] << 8);
        if (auto it = FBIFFSheet->FormulaGroups.find(anchor); it != FBIFFSheet->FormulaGroups.end()) {
          group = &it->second;
          startsGroup = anchor == (uint32_t(ARow) << 16 | uint32_t(ACol));
          const uint16_t id = group->size() >= 2 ? uint16_t(uint8_t((*group)[0]) | uint8_t((*group)[1]) << 8) : 0;
          if (id == 0x04BC || id == 0x00BC) options |= 0x0008;  // a part of a shared formula
          if (GroupRefersToRemovedSheet(*group, startsGroup ? &markedGroup : nullptr)) {
            removed = true;
            if (startsGroup) group = &markedGroup;
          }
        }
      }
      // A formula over a sheet this save removes shows #REF!, as a spreadsheet
      // program shows it once the sheet is deleted, and is worked out anew on
      // load; its old result (and the text record of one) goes.
      if (removed) {
        const uint8_t ref[8] = {2, 0, BIFF_ERR_REF, 0, 0, 0, 0xFF, 0xFF};
        std::memcpy(p + 6, ref, 8);
        text.clear();
        options |= 0x0002;
      }
    } else {
      // A formula held as text: without a formula compiler the cell keeps its
      // cached result as a constant.
      switch (TXLSCellMMU::CellType(cell)) {
        case xctFloatFormula:
          tokens[0] = 0x1F;
          WDbl(tokens + 1, f.GetFloat());
          length = 9;
          break;
        case xctBooleanFormula:
          tokens[0] = 0x1D;
          tokens[1] = f.GetBoolean() ? 1 : 0;
          length = 2;
          break;
        case xctErrorFormula:
          tokens[0] = 0x1C;
          tokens[1] = f.GetErrorValue();
          length = 2;
          break;
        default: {
          const std::string u = Utf8ToUtf16LEBytes(Utf16Left(text, 255));
          tokens[0] = 0x17;
          tokens[1] = uint8_t(u.size() / 2);
          tokens[2] = 1;
          std::memcpy(tokens + 3, u.data(), u.size());
          length = 3 + int(u.size());
        }
      }
    }
  } else {
    const bool first = f.FormulaType == xcftArray;
    tokens[0] = 0x01;
    W16(tokens + 1, uint16_t(first ? ARow : f.AnchorRow));
    W16(tokens + 3, uint16_t(first ? ACol : f.AnchorCol));
    length = 5;
  }
  W16(p + 14, options);
  W16(p + 20, uint16_t(length));
  // A formula of a read file whose record still says what the cell holds is
  // written as read, with the flags the model gives added: the flags it does
  // not hold (a calculation asked for on load, say) and the field after them
  // stay, and so does the text record of its result while it gives that text.
  std::string_view readFormula, readString;
  const bool asRead = FBIFFSheet->ReadFormulas.Find(ARow, ACol, readFormula, readString) &&
                      readFormula.size() == std::size_t(22 + length) && std::memcmp(readFormula.data(), p, 14) == 0 &&
                      std::memcmp(readFormula.data() + 20, p + 20, std::size_t(length) + 2) == 0;
  if (asRead) {
    std::memcpy(p, readFormula.data(), readFormula.size());
    W16(p + 14, uint16_t(p[14] | p[15] << 8 | options));
  }
  WriteBody(0x0006, 22 + length);
  if (group && startsGroup) FStream->WriteRaw(group->data(), int(group->size()));
  if (f.FormulaType == xcftArray && f.HasRange) {
    const uint8_t* t = nullptr;
    int n = 0;
    if (cells.IsFormulaCompiled(cell)) cells.GetFormulaTokens(cell, t, n);
    n = std::min(n, kMaxRecordData - 14);
    uint8_t* a = Body(14 + std::size_t(std::max(n, 0)));
    W16(a, uint16_t(std::min(f.RangeRow1, kMaxRow)));
    W16(a + 2, uint16_t(std::min(f.RangeRow2, kMaxRow)));
    a[4] = uint8_t(std::min<int>(f.RangeCol1, kMaxCol));
    a[5] = uint8_t(std::min<int>(f.RangeCol2, kMaxCol));
    W16(a + 6, uint16_t(f.Options & 1));
    W32(a + 8, 0);
    W16(a + 12, uint16_t(n));
    if (n > 0) std::memcpy(a + 14, t, size_t(n));
    WriteBody(0x0221, 14 + n);
  }
  if (asRead && readString.size() >= 3 && !text.empty() &&
      BIFFStringToText(readString.substr(2), uint8_t(readString[0]) | uint8_t(readString[1]) << 8) == text)
    FStream->WriteRecord(0x0207, readString.data(), int(readString.size()));
  else if (!text.empty())
    WriteString(text);
}
