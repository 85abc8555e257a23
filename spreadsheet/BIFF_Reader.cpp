/*
 * Reads an XLS workbook stream (BIFF8, BIFF5, and single-sheet files that start with a BIFF4 BOF)
 * record by record into the manager's workbook model. It also fills the container's record lists,
 * link table, chart sheets and style copies, from which the file is written again. ReadStream
 * resets the per-file state, opens the stream and runs ReadRecords, whose loop reads each header
 * and body and hands it to Dispatch. Each handler fills the model and, through FStore, Slot,
 * Placeholder or the keep helpers, decides whether and where the raw record is kept.
 * FCurrentSheet, FBOFCount, FInSheet and FSheet follow the substream being read, while
 * FLastObject, FLastHolder and FLastDropped let a CONTINUE record follow the record just before
 * it. After the loop, ReadStream fixes sheet counts, names, chart tabs and read styles, which
 * needs the whole file read first.
 */
#include "spreadsheet/BIFF_Reader.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Utf.h"
#include "spreadsheet/BIFF5.h"
#include "spreadsheet/BIFF_RecordStorage.h"
#include "spreadsheet/BIFF_SheetData.h"
#include "spreadsheet/BIFF_Utils.h"
#include "spreadsheet/BIFF_WriteXF.h"
#include "spreadsheet/WbManager.h"

namespace {

// Record ids handled here beside those of the record storage.
constexpr uint16_t RID_FILEPASS = 0x002F, RID_FONT = 0x0031, RID_FONT34 = 0x0231, RID_FORMAT = 0x041E, RID_XF = 0x00E0,
                   RID_XF3 = 0x0243, RID_XF4 = 0x0443, RID_STYLE = 0x0293, RID_BOUNDSHEET = 0x0085, RID_SST = 0x00FC,
                   RID_EXTSST = 0x00FF, RID_FILESHARING = 0x005B, RID_EXTERNCOUNT = 0x0016, RID_EXTERNSHEET = 0x0017,
                   RID_SUPBOOK = 0x01AE, RID_EXTERNNAME = 0x0023, RID_EXTERNNAME3 = 0x0223, RID_XCT = 0x0059,
                   RID_CRN = 0x005A, RID_NAME = 0x0018, RID_NAME3 = 0x0218, RID_MSODRAWINGGROUP = 0x00EB,
                   RID_MSODRAWING = 0x00EC, RID_MSODRAWINGSELECTION = 0x00ED, RID_USERBVIEW = 0x01A9,
                   RID_USERSVIEWBEGIN = 0x01AA, RID_USERSVIEWEND = 0x01AB, RID_PALETTE = 0x0092, RID_HEADER = 0x0014,
                   RID_FOOTER = 0x0015, RID_LEFTMARGIN = 0x0026, RID_RIGHTMARGIN = 0x0027, RID_TOPMARGIN = 0x0028,
                   RID_BOTTOMMARGIN = 0x0029, RID_VPAGEBREAKS = 0x001A, RID_HPAGEBREAKS = 0x001B, RID_COLINFO = 0x007D,
                   RID_ROW = 0x0208, RID_PANE = 0x0041, RID_SELECTION = 0x001D, RID_MERGEDCELLS = 0x00E5,
                   RID_SHEETPROTECTION = 0x0867, RID_SHEETEXT = 0x0862, RID_HLINK = 0x01B8, RID_HLINKTOOLTIP = 0x0800,
                   RID_CONDFMT = 0x01B0, RID_CF = 0x01B1, RID_DVAL = 0x01B2, RID_DV = 0x01BE, RID_FILTERMODE = 0x009B,
                   RID_AUTOFILTERINFO = 0x009D, RID_AUTOFILTER = 0x009E, RID_NOTE = 0x001C, RID_OBJ = 0x005D,
                   RID_TXO = 0x01B6, RID_HFPICTURE = 0x0866, RID_DBCELL = 0x00D7, RID_INDEX = 0x020B,
                   RID_BLANK = 0x0201, RID_MULBLANK = 0x00BE, RID_NUMBER = 0x0203, RID_RK = 0x027E, RID_RK2 = 0x007E,
                   RID_MULRK = 0x00BD, RID_LABELSST = 0x00FD, RID_LABEL = 0x0204, RID_BOOLERR = 0x0205,
                   RID_FORMULA = 0x0006, RID_FORMULA3 = 0x0206, RID_FORMULA4 = 0x0406, RID_STRING = 0x0207,
                   RID_SHRFMLA = 0x00BC, RID_SHRFMLA2 = 0x04BC, RID_ARRAY = 0x0221, RID_TABLE = 0x0236,
                   RID_INTEGER2 = 0x0002, RID_NUMBER2 = 0x0003, RID_LABEL2 = 0x0004, RID_CONTINUE = 0x003C,
                   RID_OBJPROTECT = 0x0063, RID_SCENPROTECT = 0x00DD, RID_CONDFMT12 = 0x0879, RID_CF12 = 0x087A,
                   RID_CFEX = 0x087B, RID_AUTOFILTER12 = 0x087E, RID_CONTINUEFRT12 = 0x087F, RID_CFSTANDIN = 0xFFFF;

// BOOKEXT (0x0863) is kept as read; the XF extensions (XFCRC, XFEXT), the
// table and cell styles, the theme and the later calculation settings go.
constexpr uint16_t kDroppedFutureRecords[] = {0x087C, 0x087D, 0x088C, 0x088E, 0x0892, 0x0896, 0x089A, 0x089B, 0x08A3};

std::string Text8(std::string_view ABytes, TExcelVersion AVersion) {
  // Excel 5 and older keep 8-bit text in the workbook's code page; the
  // Western one is taken. BIFF8 8-bit text is Latin-1.
  return AVersion >= xvExcel97 ? Latin1ToUtf8(ABytes) : Cp1252ToUtf8(ABytes);
}

// Joins the data of a record and of the CONTINUE records after it, keeping
// where each piece starts: character data resumes after a piece boundary with
// its own flag byte, everything else simply continues.
class TPieceReader {
public:
  // Each piece's start offset is recorded before its bytes are appended, so FStarts stays sorted
  // ascending and holds 0 for the first piece; the binary search in AtPieceStart depends on that
  // order.
  void AddPiece(std::string_view AData) {
    FStarts.push_back(FData.size());
    FData.append(AData);
  }
  bool AtEnd() const { return FPos >= FData.size(); }
  std::size_t Left() const { return FData.size() - FPos; }
  uint8_t U8() {
    Need(1);
    return uint8_t(FData[FPos++]);
  }
  // Little-endian, low byte first; each byte goes through Need, so a value cut off by the data's
  // end throws instead of reading past it. Piece boundaries are ignored here: only Chars reads a
  // new flag byte.
  uint16_t U16() {
    uint16_t lo = U8();
    return uint16_t(lo | (U8() << 8));
  }
  // Two U16 reads, low word first: bytes 01 02 03 04 give 0x04030201.
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | (uint32_t(U16()) << 16);
  }
  void Skip(std::size_t ACount) {
    Need(ACount);
    FPos += ACount;
  }
  // ACount characters, starting with 8-bit or UTF-16 units as AWide says;
  // a piece boundary inside them brings a new flag byte.
  std::u16string Chars(std::size_t ACount, bool AWide) {
    std::u16string out;
    // Worked case: ACount 5, narrow, and a piece boundary after 3 bytes. Three 8-bit characters
    // are read; at the boundary the flag byte is consumed (bit 0 set makes the rest wide) and the
    // loop goes on without counting it, so the last 2 characters take 4 bytes.
    while (out.size() < ACount) {
      if (AtEnd()) throw EBIFFReadError("Record data too short");
      // AtPieceStart is false at offset 0, so the flag byte of the first piece is never read here;
      // callers read the string's own flag byte before calling.
      if (AtPieceStart()) {
        AWide = (U8() & 1) != 0;  // a new piece: its own flag byte
        continue;
      }
      std::size_t end = NextBoundary();
      if (AWide) {
        // A 2-byte unit must lie wholly before the next boundary; a single byte left before it
        // throws.
        if (end - FPos < 2) throw EBIFFReadError("Record data too short");
        out.push_back(char16_t(uint8_t(FData[FPos]) | (uint8_t(FData[FPos + 1]) << 8)));
        FPos += 2;
      } else {
        out.push_back(char16_t(uint8_t(FData[FPos])));
        FPos += 1;
      }
    }
    return out;
  }

private:
  // FPos never exceeds FData.size(), so the subtraction cannot wrap; a request larger than what is
  // left throws EBIFFReadError, which ReadRecords wraps with the record number and offset.
  void Need(std::size_t ACount) const {
    if (ACount > FData.size() - FPos) throw EBIFFReadError("Record data too short");
  }
  // binary_search needs FStarts sorted, which AddPiece's appending gives.
  bool AtPieceStart() const { return FPos > 0 && std::binary_search(FStarts.begin(), FStarts.end(), FPos); }
  // Linear scan over the starts: the first start past FPos ends the current piece, and with none
  // the end of all data does.
  std::size_t NextBoundary() const {
    for (std::size_t s : FStarts)
      if (s > FPos) return s;
    return FData.size();
  }
  std::string FData;
  std::vector<std::size_t> FStarts;
  std::size_t FPos = 0;
};

}  // namespace

// The stream takes the container's macro setting before anything is read; it is opened only in
// ReadStream.
TXLSReadBIFF::TXLSReadBIFF(TBIFF5* AContainer) : FContainer(AContainer), FManager(AContainer->Manager()) {
  FStream.SetSaveVBA(AContainer->Macros());
}

TXLSReadBIFF::~TXLSReadBIFF() = default;

// ---------------------------------------------------------------------------
// The record loop

void TXLSReadBIFF::ReadStream(TStream* AStream) {
  // Every field the handlers read or grow is reset here, so one reader can read several files in
  // turn. FCurrentSheet and FBOFCount start at -1 because the first worksheet or chart BOF raises
  // them to 0.
  FCurrentSheet = -1;
  FBOFCount = -1;
  FSheetNames.clear();
  FModelSheetOf.clear();
  FGoneNames.clear();
  FFontMap.clear();
  FSSTMap.clear();
  FXFCount = 0;
  FStop = false;
  FObjectsAt = -1;
  FLastObject = false;
  FLastHolder = nullptr;
  FContainer->SetStylesAreDefaults(false);
  FStream.SetExtraObjects(FContainer->ExtraObjects());
  FStream.SetSourceStream(AStream);
  // TCloser calls Abandon on the stream on every way out of this function, also when a handler
  // throws.
  struct TCloser {
    TXLSStream& S;
    ~TCloser() { S.Abandon(); }
  } closer{FStream};
  FVersion = FStream.OpenRead(FContainer->Filename());
  if (FVersion == xvNone) throw Exception("The file is not an Excel workbook");
  FContainer->SetVersion(FVersion);
  // Reserving the buffer once keeps ReadData and DoBOF from reallocating it for most records.
  FBuffer.reserve(std::size_t(FContainer->BufferSize()));
  // Records before the first sheet BOF go to the workbook's list; DoBOF switches this to each
  // sheet's list.
  FCurrentList = &FContainer->Records();
  if (FContainer->OnProgress) FContainer->OnProgress(this, 0);
  // A first record of id 0x0409 is the BIFF4 BOF of a single-sheet file. Such files take their own
  // loop and skip the link table, sheet name and style steps below.
  if (FStream.PeekRecordId() == 0x0409) {
    ReadOldVersion();
  } else {
    ReadRecords();
    // The link table maps EXTERNSHEET positions of the read file, so it needs the count of every
    // BOUNDSHEET entry, chart sheets and modules included.
    FContainer->LinkTable().SetFileSheetCount(int(FSheetNames.size()));
    std::vector<std::string> names;
    for (const TSheetName& entry : FSheetNames) names.push_back(entry.Name);
    FContainer->SetFileSheetNames(std::move(names));
    // Names tied to a sheet that is not kept are marked only now. DoName adds each name as it is
    // read, and marking one as deleted during the read would let it take the next name's place.
    for (TWbDefinedName* name : FGoneNames) name->Deleted = true;
    // A chart sheet whose substream the file lacks is not written again.
    auto& charts = FContainer->ChartSheets();
    charts.erase(std::remove_if(charts.begin(), charts.end(), [](const auto& c) { return c.Records.empty(); }),
                 charts.end());
    // Both steps need every BOUNDSHEET and XF read; KeepReadStyles also needs the fonts' final
    // model indices.
    MapWindowTabs();
    KeepReadStyles();
    // An aborted read returns before the final progress call, so a listener sees no 100.
    if (FContainer->Aborted()) return;
  }
  if (FContainer->OnProgress) FContainer->OnProgress(this, 100);
}

// The file's fonts, formats, fills and borders stay, also those no XF uses
// (a chart's fonts, say); each XF and font read is written as read while the
// model gives the record it gives now.
void TXLSReadBIFF::KeepReadStyles() {
  TWbDataStyleSheet* ss = FManager->StyleSheet();
  ss->XFEditor().FixAll();
  // The fonts read, in file order, are the model's from index 1 on but for
  // the placeholder.
  std::vector<TBIFFReadRecord>& fonts = FContainer->ReadFonts();
  // k walks the read FONT records while i walks model fonts from 1. The placeholder font that
  // DoFont adds after the fourth font has no FONT record, so it is passed without moving k.
  // Example: model fonts 1 to 6, with the placeholder at 5, fill read fonts 0 to 4.
  std::size_t k = 0;
  for (int i = 1; i < ss->Fonts().Count() && k < fonts.size(); ++i) {
    const TWbFont* font = ss->Fonts().GetItems(i);
    // An empty model slot is built from the default font, so the pairing of i and k stays in step.
    if (!font) font = ss->Fonts().DefaultFont();
    if (!font->BIFFPlaceholder()) fonts[k++].Built = BIFFFontRecord(*font, FManager);
  }
  std::vector<TBIFFReadRecord>& read = FContainer->ReadXFs();
  TWbXFs& xfs = ss->XFs();
  THelperWriteXF builder(FManager, FStream);
  uint8_t body[20];
  // Read XF i is model XF i + 1, as ModelXF maps cell references; an XF beyond the model's count
  // keeps no built record. BuildXF fills the 20-byte body that replaces the one read.
  for (std::size_t i = 0; i < read.size(); ++i) {
    const TWbXF* xf = int(i) + 1 < xfs.Count() ? xfs.GetItems(int(i) + 1) : nullptr;
    if (!xf) continue;
    builder.BuildXF(*xf, body);
    read[i].Built.assign(reinterpret_cast<const char*>(body), 20);
  }
}

// The body may be shorter than the header announces when the stream ends early: FBody covers only
// the bytes read, and a failed read gives an empty body. FBuffer is reused, so FBody is valid only
// until the next record is read.
void TXLSReadBIFF::ReadData() {
  FBuffer.resize(FHeader.Length);
  int got = FStream.Read(FBuffer.data(), FHeader.Length);
  FBody = std::string_view(FBuffer.data(), std::size_t(std::max(got, 0)));
}

void TXLSReadBIFF::ReadRecords() {
  int recNo = 0;
  // Reading starts at offset 0 whatever OpenRead left, so the first record dispatched is the
  // file's first.
  FStream.Seek(0, soBeginning);
  for (;; ++recNo) {
    if (FContainer->Aborted()) return;
    FRecordPos = FStream.GetPosition();
    // A header shorter than 4 bytes ends the loop: the stream has no whole record left.
    if (FStream.ReadHeader(FHeader) < 4) break;
    // Nothing of an encrypted workbook can be read without its password.
    if (FHeader.RecID == RID_FILEPASS)
      throw Exception(
          "The file is an encrypted XLS workbook (it is protected by a password to open), which can not be read");
    try {
      // Ids from 0x8000 on are no records of the format; a file holding one
      // is damaged, unless it is the stand-in of a conditional format.
      if (FHeader.RecID >= 0x8000 && !IsConditionalFormatStandIn()) throw Exception("Bad record in file");
      uint16_t id = FHeader.RecID;
      // BOF bodies are read by DoBOF and SST bodies by DoSST, both straight from the stream, so
      // ReadData is skipped for them.
      if (!IsBIFFBOF(id) && id != RID_SST) ReadData();
      if (FContainer->OnProgress && FStream.StreamSize() > 0) {
        // Position over size as a whole percent, sent only when it grows. Example: at 5,000 of
        // 20,000 bytes, 25 is sent once.
        int percent = int(std::lround(double(FStream.GetPosition()) / double(FStream.StreamSize()) * 100));
        if (percent > FLastPercent) {
          FLastPercent = percent;
          FContainer->OnProgress(this, percent);
        }
      }
      // Everything from USERSVIEWBEGIN up to and including USERSVIEWEND is passed over: neither
      // dispatched nor stored.
      if (FSkipUserViews) {
        if (id == RID_USERSVIEWEND) FSkipUserViews = false;
        continue;
      }
      // FStore starts true for each record. A handler clears it when it keeps the record elsewhere
      // or drops it; otherwise the raw record is appended to the current list, with its id in the
      // low 16 bits of the key and its length in the high 16.
      FStore = true;
      Dispatch();
      // Raw records of an Excel 5 file are not kept: the file is written
      // again as BIFF8 only, from the model and the BIFF8 defaults.
      if (FStore && IsBiff8()) FCurrentList->AddRecord(uint32_t(id) | uint32_t(FBody.size()) << 16, FBody.data());
    } catch (const std::exception& e) {
      // The stream's CONTINUE reading state is ended before the error is raised again, with record
      // number, id and offset in front of the handler's message.
      FStream.EndContinueRead();
      throw Exception(Format("Error on reading record # %d, %.4X Offs: %.8X",
                             {recNo, unsigned(FHeader.RecID), static_cast<unsigned long long>(FRecordPos)}) +
                      "\r" + e.what());
    }
    // FStop is set by DoEOF or DoBOF once the last sheet named in BOUNDSHEET is done, so data
    // after it is not read.
    if (FStop) break;
  }
}

// Records the writer regenerates go to their slot; the raw copy is not kept.
void TXLSReadBIFF::Slot() {
  // StoreRecord takes the same id-and-length key as AddRecord in the loop; clearing FStore keeps
  // the loop from adding the record a second time.
  FCurrentList->StoreRecord(uint32_t(FHeader.RecID) | uint32_t(FBody.size()) << 16, FBody.data());
  FStore = false;
}

// A placeholder marks where the writer puts records it builds from the model; the record read is
// not kept.
void TXLSReadBIFF::Placeholder(uint16_t AId) {
  FCurrentList->AddPlaceholder(AId);
  FStore = false;
}

// True before any BOUNDSHEET is read, and once FBOFCount reaches the last sheet's index. Example:
// with three sheets it becomes true when FBOFCount is 2.
bool TXLSReadBIFF::AtLastSheet() const { return FSheetNames.empty() || FBOFCount >= int(FSheetNames.size()) - 1; }

// Skips a substream (an embedded chart or a chart sheet) up to its EOF.
void TXLSReadBIFF::SkipSubstream() {
  // depth counts nested BOF/EOF pairs, the BOF already read counting as 1; each body is seeked
  // over unread. A short header ends the skip at the stream's end.
  int depth = 1;
  TBIFFHeader h;
  while (depth > 0 && FStream.ReadHeader(h) == 4) {
    if (IsBIFFBOF(h.RecID)) ++depth;
    if (h.RecID == BIFFRECID_EOF) --depth;
    FStream.Seek(h.Length, soCurrent);
  }
}

// Reads ahead by id only: records whose id is in AIds are passed over whole, and the first other
// record is left for the caller.
void TXLSReadBIFF::SkipRecordsWhile(std::initializer_list<uint16_t> AIds) {
  TBIFFHeader h;
  for (;;) {
    uint16_t next = FStream.PeekRecordId();
    if (std::find(AIds.begin(), AIds.end(), next) == AIds.end()) return;
    FStream.ReadHeader(h);
    FStream.Seek(h.Length, soCurrent);
  }
}

void TXLSReadBIFF::DoBOF() {
  FBuffer.resize(FHeader.Length);
  int got = FStream.ReadClearText(FBuffer.data(), FHeader.Length);
  FBody = std::string_view(FBuffer.data(), std::size_t(std::max(got, 0)));
  FStore = false;
  TBIFFBodyReader r(FBody);
  // The substream type is the 16-bit field at offset 2 of the BOF: 0x0005 opens the workbook
  // globals, 0x0010 a worksheet, and other types, charts among them, go to the default case.
  uint16_t type = r.U16(2);
  switch (type) {
    case 0x0005: {
      // A globals BOF longer than 256 bytes is refused; otherwise its two bytes at offset 4 are
      // set to a fixed value before the record goes to its slot.
      if (FHeader.Length > 256) throw Exception("Invalid BOF size");
      if (FBuffer.size() >= 6) {
        FBuffer[4] = char(6319 & 0xFF);
        FBuffer[5] = char(6319 >> 8);
      }
      // Globals reset the current list, so records after a globals BOF go to the workbook's list
      // again.
      FCurrentList = &FContainer->Records();
      Slot();
      break;
    }
    case 0x0010: {
      if (FInSheet) {  // a worksheet does not nest: the file is damaged
        throw Exception("Bad record in file");
      }
      // FBOFCount counts sheet substreams in file order, charts included, while FCurrentSheet
      // counts worksheets only; the two differ once a chart sheet comes before a worksheet.
      ++FBOFCount;
      ++FCurrentSheet;
      TSheets& sheets = FContainer->Sheets();
      TWbDataWorksheets* models = FManager->Worksheets();
      // A file without BOUNDSHEET records (before BIFF5) gets one model sheet named Sheet1 for its
      // only worksheet substream.
      if (!FromBiff5() && FCurrentSheet == 0 && models->Count() == 0) {
        models->Add(-1)->Name = "Sheet1";
        if (sheets.Count() == 0) sheets.AddSheet(0);
      }
      // A worksheet BOF beyond the sheets BOUNDSHEET announced has no model or sheet to fill, so
      // the file counts as damaged.
      if (FCurrentSheet >= models->Count() || FCurrentSheet >= sheets.Count()) throw Exception("Bad record in file");
      FSheet = models->GetItems(FCurrentSheet);
      TSheet* sheet = sheets.GetSheet(FCurrentSheet);
      sheet->IsRead = true;
      if (FromBiff5()) {
        // The BOUNDSHEET entry at the same file position gives name and visibility; hidden states
        // above 2 are clamped to 2.
        if (FBOFCount >= int(FSheetNames.size())) throw Exception("Bad record in file");
        const TSheetName& entry = FSheetNames[std::size_t(FBOFCount)];
        sheet->SetName(entry.Name);
        sheet->Hidden = THiddenState(std::min<int>(entry.Hidden, 2));
        sheet->StoredSheetPos = FBOFCount;
        sheet->MarginsRead = 0;
        FSheet->Name = entry.Name;
        FSheet->State = uint8_t(std::min<int>(entry.Hidden, 2));
      } else {
        sheet->SetName("Sheet1");
        FSheet->Name = "Sheet1";
      }
      // From here each record goes to the sheet's own list until DoEOF; FObjectsAt is reset so the
      // sheet's objects look for this sheet's WINDOW2.
      FCurrentList = &sheet->Records();
      FInSheet = true;
      FObjectsAt = -1;
      Slot();
      break;
    }
    case 0x0006:
    // These types end the read with an exception instead of being skipped like unknown substreams.
    case 0x0040: throw Exception("Invalid sheet type in file");
    case 0x0100: throw Exception("BIFF4 Workbook unhandled");
    default: {
      // A chart embedded in a sheet goes through whole, in its place among
      // the sheet's drawing records.
      if (FInSheet && IsBiff8()) {
        KeepSubstream();
        break;
      }
      // A chart sheet of its own is kept whole; a substream of another kind
      // outside a sheet is not kept.
      bool sheetOfItsOwn = !FInSheet;
      // FBOFCount + 1 is the file position this substream is about to take. Only a BIFF8 chart
      // substream (type 0x0020) outside a sheet, at a position BOUNDSHEET recorded as a chart
      // sheet, is kept; anything else is skipped unread.
      if (const int chart = sheetOfItsOwn && IsBiff8() && type == 0x0020 ? ChartSheetAt(FBOFCount + 1) : -1; chart >= 0)
        KeepChartSheet(FContainer->ChartSheets()[std::size_t(chart)]);
      else
        SkipSubstream();
      // Only a substream outside a sheet takes a file position. Its EOF has been read here, not by
      // the record loop, so DoEOF never sees it and the stop after the last sheet has to be set
      // here.
      if (sheetOfItsOwn) {
        ++FBOFCount;
        if (AtLastSheet()) FStop = true;
      }
      break;
    }
  }
}

void TXLSReadBIFF::KeepSubstream() {
  // Stored here record by record, not by the record loop.
  Placeholder(BIFF_PH_CELLS);
  // Each record of the embedded chart is added at the objects' place and marked Verbatim, the BOF
  // already read first; depth counting ends after the matching EOF, which is kept too.
  auto keep = [&](uint16_t AId, std::string_view ABody) { AddObjectRecord(AId, ABody)->Verbatim = true; };
  keep(FHeader.RecID, FBody);
  std::string body;
  TBIFFHeader h;
  for (int depth = 1; depth > 0;) {
    // Unlike SkipSubstream, a stream that ends inside the chart throws rather than ending quietly.
    if (FStream.ReadHeader(h) < 4) throw Exception("The chart of the sheet ends before its EOF record");
    body.resize(h.Length);
    if (FStream.Read(body.data(), h.Length) < int(h.Length)) throw EBIFFReadError("Record data too short");
    keep(h.RecID, body);
    if (IsBIFFBOF(h.RecID)) ++depth;
    if (h.RecID == BIFFRECID_EOF) --depth;
  }
}

TRecordData* TXLSReadBIFF::AddObjectRecord(uint16_t AId, std::string_view ABody) {
  // A sheet's objects stand after its cells and before its window record,
  // where the format gives them, also when a record read before them (merged
  // cells, a selection) has put WINDOW2 into the list already.
  Placeholder(BIFF_PH_CELLS);
  // FObjectsAt is found once per sheet; later objects are inserted at it and move it on, so they
  // stay in file order before WINDOW2. Example: WINDOW2 at index 7 takes the first object at 7 and
  // the next at 8, leaving WINDOW2 at 9.
  if (FObjectsAt < 0 && FCurrentList->InList(BIFFRECID_WINDOW2))
    FObjectsAt = FCurrentList->IndexOfId(BIFFRECID_WINDOW2);
  auto record = std::make_unique<TRecordData>();
  record->RecId = AId;
  record->Length = uint16_t(ABody.size());
  record->Data = std::string(ABody);
  // With no WINDOW2 in the list yet, the record is appended, which already places it before the
  // WINDOW2 still to come.
  if (FObjectsAt < 0) return FCurrentList->Add(std::move(record));
  TRecordData* kept = record.get();
  FCurrentList->Insert(FObjectsAt++, std::move(record));
  return kept;
}

// Outside a sheet FStore stays true, and the loop keeps the record raw in the workbook's list.
// FLastObject lets a CONTINUE right after it join the object; in Excel 5 files the record is only
// marked, not kept.
void TXLSReadBIFF::KeepObject() {
  if (!FInSheet) return;  // stored as it comes
  FStore = false;
  if (IsBiff8()) AddObjectRecord(FHeader.RecID, FBody);
  FLastObject = true;
}

// Null outside a worksheet substream, so callers can test it before touching sheet storage.
TSheet* TXLSReadBIFF::BIFFSheet() const {
  return FInSheet && FCurrentSheet >= 0 ? FContainer->Sheets().GetSheet(FCurrentSheet) : nullptr;
}

// Empty, and right after a record of the sheet's conditional formats (or
// another stand-in): kept there, so the formats come out as they went in.
bool TXLSReadBIFF::IsConditionalFormatStandIn() const {
  TSheet* sheet = BIFFSheet();
  return FHeader.RecID == RID_CFSTANDIN && FHeader.Length == 0 && IsBiff8() && sheet &&
         FLastHolder == &sheet->ConditionalFormats();
}

void TXLSReadBIFF::KeepIn(TBaseRecordStorage& (TSheet::*AHolder)()) {
  FStore = false;
  TSheet* sheet = BIFFSheet();
  if (!sheet || !IsBiff8()) return;
  FLastHolder = &(sheet->*AHolder)();
  FLastHolder->AddRecordBody(FHeader.RecID, FBody);
}

// Kept in the current list and marked Verbatim; from Excel 5 files it is dropped.
void TXLSReadBIFF::KeepVerbatim() {
  FStore = false;
  if (IsBiff8()) FCurrentList->AddRecordBody(FHeader.RecID, FBody)->Verbatim = true;
}

// Linear search by BOUNDSHEET position; -1 when that position holds no kept chart sheet.
int TXLSReadBIFF::ChartSheetAt(int APosition) const {
  const auto& charts = FContainer->ChartSheets();
  for (std::size_t i = 0; i < charts.size(); ++i)
    if (charts[i].StoredSheetPos == APosition) return int(i);
  return -1;
}

// The chart sheet's substream as read, its BOF first and its EOF last.
void TXLSReadBIFF::KeepChartSheet(TBIFFChartSheet& AChart) {
  // Records are cleared first, so a second substream for the same position replaces the first.
  // Each record, BOF and EOF included, is stored with its id and body, and nested BOFs raise the
  // depth.
  AChart.Records.clear();
  AChart.Records.emplace_back(FHeader.RecID, std::string(FBody));
  TBIFFHeader h;
  for (int depth = 1; depth > 0;) {
    if (FStream.ReadHeader(h) < 4)
      throw Exception("The chart sheet \"" + AChart.Name + "\" ends before its EOF record");
    std::string body(h.Length, '\0');
    if (FStream.Read(body.data(), h.Length) < int(h.Length)) throw EBIFFReadError("Record data too short");
    AChart.Records.emplace_back(h.RecID, std::move(body));
    if (IsBIFFBOF(h.RecID)) ++depth;
    if (h.RecID == BIFFRECID_EOF) --depth;
  }
}

// The workbook window names its sheets by their place among all sheets of the
// file; the book view holds the place among the worksheets. A chart sheet's
// place is remembered beside the worksheet that followed it.
void TXLSReadBIFF::MapWindowTabs() {
  TWbBookViews& views = FManager->Workbook()->BookViews;
  if (views.Count() == 0 || FModelSheetOf.empty()) return;
  // model counts the worksheets before file position ATab. Example: FModelSheetOf {0, -1, 1} maps
  // tab 2 to worksheet 1; tab 1, a chart sheet, also gives 1, and records the chart's index in
  // AChart.Chart.
  auto map = [&](int& ATab, TBIFFChartTab& AChart) {
    // A tab outside the file's sheets is left as it is.
    if (ATab < 0 || ATab >= int(FModelSheetOf.size())) return;
    int model = 0;
    for (int i = 0; i < ATab; ++i) model += FModelSheetOf[std::size_t(i)] >= 0;
    const int worksheets = FManager->Worksheets()->Count();
    if (FModelSheetOf[std::size_t(ATab)] < 0) {
      auto& charts = FContainer->ChartSheets();
      for (std::size_t c = 0; c < charts.size(); ++c)
        if (charts[c].StoredSheetPos == ATab && !charts[c].Records.empty()) AChart.Chart = int(c);
      // With no worksheet after the chart, model would point past the last one, so it is clamped;
      // with no worksheets at all it is 0.
      model = std::min(model, std::max(worksheets - 1, 0));
      AChart.ModelTab = model;
    }
    ATab = model;
  };
  TWbBookView* v = views.GetItems(0);
  // Only the first book view is mapped, the one DoWindow1 fills.
  map(v->ActiveTab, FContainer->ActiveChartTab);
  map(v->FirstSheet, FContainer->FirstChartTab);
}

// The EOF goes to the current list's slot before leaving the sheet. AStop ends the loop after the
// last sheet named in BOUNDSHEET, and at the first EOF when no BOUNDSHEET was read.
void TXLSReadBIFF::DoEOF(bool& AStop) {
  Slot();
  FInSheet = false;
  FSheet = nullptr;
  AStop = AtLastSheet();
}

// ---------------------------------------------------------------------------
// Dispatch

void TXLSReadBIFF::Dispatch() {
  // afterObject and afterHolder are taken before the flags are cleared, so only a CONTINUE
  // straight after an object or held record joins it; any record in between breaks the link.
  const uint16_t id = FHeader.RecID;
  const bool afterObject = FLastObject;
  TBaseRecordStorage* afterHolder = FLastHolder;
  FLastObject = false;
  FLastHolder = nullptr;
  // BOF and EOF return before the switch, so they leave FLastDropped as it was.
  if (IsBIFFBOF(id)) {
    DoBOF();
    return;
  }
  if (id == BIFFRECID_EOF) {
    DoEOF(FStop);
    return;
  }
  // drop clears FStore and marks the record dropped, so a CONTINUE right after it is dropped too.
  bool dropped = false;
  auto drop = [&] {
    FStore = false;
    dropped = true;
  };
  TBIFFBodyReader r(FBody);
  TWbDataWorkbook* wb = FManager->Workbook();
  switch (id) {
    // ---- workbook globals ----
    case BIFFRECID_PRECISION:
      // In files of BIFF5 or later these globals go to their slot for the writer; their value goes
      // to the model in any case. From older files the record is neither slotted nor kept raw.
      if (FromBiff5()) Slot();
      FStore = false;
      wb->CalcPr.FullPrecision = r.U16(0) == 1;
      break;
    case BIFFRECID_PROTECT:
      // A sheet's protection records come out as they went in: a sheet read
      // as protected stays protected, with its password hash.
      if (FInSheet) {
        KeepVerbatim();
        // Only the on/off word goes to the model; the record itself stays verbatim for the rest of
        // its data.
        if (TWbDataWorksheet* s = Sheet(); s && r.Size() >= 2) s->SheetProtection.Sheet = r.U16(0) != 0;
      } else {
        Slot();
      }
      break;
    case RID_OBJPROTECT:
      if (TWbDataWorksheet* s = Sheet(); s && r.Size() >= 2) s->SheetProtection.Objects = r.U16(0) != 0;
      break;
    case RID_SCENPROTECT:
      if (TWbDataWorksheet* s = Sheet(); s && r.Size() >= 2) s->SheetProtection.Scenarios = r.U16(0) != 0;
      break;
    case BIFFRECID_PASSWORD:
      if (FInSheet) {
        KeepVerbatim();
        // Within a sheet the password hash goes to the sheet model and the record stays verbatim;
        // outside, it is the workbook's password and the record gets its slot.
        if (FSheet) FSheet->SheetProtection.Password = r.U16(0);
      } else {
        Slot();
        wb->WorkbookProtection.WorkbookPassword = r.U16(0);
      }
      break;
    case BIFFRECID_WINDOWPROTECT:
      if (FromBiff5()) Slot();
      FStore = false;
      wb->WorkbookProtection.LockWindows = r.U16(0) == 1;
      break;
    case BIFFRECID_DATEMODE:
      if (FromBiff5()) Slot();
      FStore = false;
      wb->WorkbookPr.Date1904 = r.U16(0) == 1;
      break;
    case BIFFRECID_WINDOW1: DoWindow1(); break;
    case BIFFRECID_BACKUP:
      if (FromBiff5()) Slot();
      FStore = false;
      wb->WorkbookPr.BackupFile = r.U16(0) == 1;
      break;
    case BIFFRECID_CODEPAGE:
    case BIFFRECID_HIDEOBJ:
      if (FromBiff5()) Slot();
      FStore = false;
      break;
    case BIFFRECID_WRITEACCESS: DoWriteAccess(); break;
    case BIFFRECID_COUNTRY:
      // COUNTRY gets a slot only from BIFF8 files; from older files it is dropped.
      if (IsBiff8()) Slot();
      FStore = false;
      break;
    case RID_PALETTE: DoPalette(); break;
    case BIFFRECID_FNGROUPCOUNT:
    case BIFFRECID_DSF:
    case BIFFRECID_PROT4REV:
    // These records take their slot without any model value.
    case BIFFRECID_RECALCID: Slot(); break;
    case BIFFRECID_BOOKBOOL: {
      // BOOKBOOL gets its slot and then the styles placeholder, so the styles the writer builds
      // follow it.
      Slot();
      Placeholder(BIFF_PH_STYLES);
      uint16_t v = r.U16(0);
      // Bit 0 set means linked values are not saved; bits 5 and 6 give the update-links mode, 0 to
      // 3.
      wb->WorkbookPr.SaveExternalLinkValues = (v & 1) == 0;
      wb->WorkbookPr.UpdateLinks = uint8_t((v >> 5) & 3);
      break;
    }
    case BIFFRECID_REFRESHALL:
      Slot();
      wb->WorkbookPr.RefreshAllConnections = r.U16(0) == 1;
      break;
    case RID_FONT:
    case RID_FONT34: DoFont(); break;
    case RID_FORMAT: DoFormat(); break;
    case RID_XF: DoXF(); break;
    case RID_XF3:
    case RID_XF4: FStore = false; break;
    case RID_STYLE:
      FContainer->Styles().Add(FBody.data(), int(FBody.size()));
      FStore = false;
      break;
    case RID_BOUNDSHEET: DoBoundSheet(); break;
    case RID_SST: DoSST(); break;
    case RID_EXTSST:
    case RID_USERBVIEW:
    case RID_DBCELL:
    case RID_STRING:
    case RID_SHRFMLA:
    case RID_SHRFMLA2:
    case RID_ARRAY:
    // Index tables, string results, formula groups and user views are dropped here. DoFormula and
    // KeepFormulaGroup read group and STRING records straight from the stream, so these cases see
    // only those left over.
    case RID_TABLE: drop(); break;
    case RID_USERSVIEWBEGIN:
      // The skip flag is checked in ReadRecords, which then passes over the records up to
      // USERSVIEWEND.
      FSkipUserViews = true;
      drop();
      break;
    case RID_FILESHARING:
      FContainer->SetFileSharing(FBody.data(), int(FBody.size()));
      FStore = false;
      break;
    case RID_EXTERNSHEET:
    case RID_SUPBOOK:
    case RID_EXTERNNAME:
    case RID_EXTERNNAME3:
    case RID_XCT:
    case RID_CRN:
      // The link table is written back as it came, its sheet positions
      // following the sheets: formulas and names refer into it by index.
      if (IsBiff8()) DoLinkRecord();
      // Dropped from the record list in any case: DoLinkRecord keeps BIFF8 link records with their
      // CONTINUE pieces in the link table, and Excel 5 link records go.
      drop();
      break;
    case RID_NAME:
    case RID_NAME3:
      FStore = false;
      if (IsBiff8()) {
        // Names come only from BIFF8 files; the placeholder puts the writer's names where the
        // first NAME stood.
        Placeholder(BIFF_PH_NAMES);
        DoName();
      }
      break;
    case RID_MSODRAWINGGROUP:
      // The drawings of the sheets are kept as they are, and so is the
      // group they draw on; its CONTINUE records follow it as stored.
      Placeholder(BIFF_PH_DRAWINGGROUP);
      // FStore is set again after Placeholder cleared it, so the group record is kept raw beside
      // its placeholder, and its CONTINUE records stay raw as Dispatch leaves them.
      FStore = true;
      break;
    // ---- sheet ----
    case BIFFRECID_CALCCOUNT:
      if (FromBiff5()) Slot();
      FStore = false;
      wb->CalcPr.IterateCount = r.U16(0);
      break;
    case BIFFRECID_CALCMODE: {
      if (FromBiff5()) Slot();
      FStore = false;
      uint16_t v = r.U16(0);
      // 0xFFFF gives 2, 0 gives 0 and any other value 1.
      wb->CalcPr.CalcMode = v == 0xFFFF ? 2 : uint8_t(v == 0 ? 0 : 1);
      break;
    }
    case BIFFRECID_REFMODE:
      if (FromBiff5()) Slot();
      FStore = false;
      // A stored 0 gives 1 and any other value 0.
      wb->CalcPr.RefMode = r.U16(0) == 0 ? 1 : 0;
      break;
    case BIFFRECID_DELTA:
      if (FromBiff5()) Slot();
      FStore = false;
      wb->CalcPr.IterateDelta = r.F64(0);
      break;
    case BIFFRECID_ITERATION:
      if (FromBiff5()) Slot();
      FStore = false;
      wb->CalcPr.Iterate = r.U16(0) == 1;
      break;
    case BIFFRECID_SAVERECALC:
      if (FromBiff5()) Slot();
      FStore = false;
      wb->CalcPr.CalcOnSave = r.U16(0) == 1;
      break;
    case BIFFRECID_PRINTHEADERS:
    case BIFFRECID_PRINTGRIDLINES:
    case BIFFRECID_GRIDSET:
    case BIFFRECID_HCENTER:
    case BIFFRECID_VCENTER: {
      if (FromBiff5()) Slot();
      FStore = false;
      bool on = r.U16(0) == 1;
      if (TWbDataWorksheet* s = Sheet()) {
        if (id == BIFFRECID_PRINTHEADERS) s->PrintOptions.Headings = on;
        if (id == BIFFRECID_PRINTGRIDLINES) s->PrintOptions.GridLines = on;
        if (id == BIFFRECID_GRIDSET) s->PrintOptions.GridLinesSet = on;
        if (id == BIFFRECID_HCENTER) s->PrintOptions.HorizontalCentered = on;
        if (id == BIFFRECID_VCENTER) s->PrintOptions.VerticalCentered = on;
      }
      break;
    }
    case BIFFRECID_GUTS:
      if (FromBiff5()) Slot();
      FStore = false;
      break;
    case BIFFRECID_WSBOOL: {
      // Only a sheet's WSBOOL from a BIFF5 or later file is read and slotted; any other keeps
      // FStore true and stays raw.
      if (FInSheet && FromBiff5()) {
        Slot();
        uint16_t v = r.U16(0);
        if (TWbDataWorksheet* s = Sheet()) {
          s->SheetPr.AutoPageBreaks = v & 0x0001;
          s->SheetPr.FitToPage = v & 0x0100;
          s->SheetPr.ApplyStyles = v & 0x0020;
          s->SheetPr.SummaryBelow = v & 0x0040;
          s->SheetPr.SummaryRight = v & 0x0080;
          s->DialogSheet = v & 0x0010;
        }
      }
      break;
    }
    case BIFFRECID_SETUP: DoSetup(); break;
    case BIFFRECID_DIMENSIONS:
    // Id 0x0000 takes the same path; DoDimensions reads it in the 16-bit row layout.
    case 0x0000: DoDimensions(); break;
    case BIFFRECID_DEFAULTROWHEIGHT:
      // Row height defaults are read only from BIFF5 or later files; the record is never kept raw.
      FStore = false;
      if (FromBiff5())
        if (TWbDataWorksheet* s = Sheet()) {
          const uint16_t flags = r.U16(0);
          s->SheetFormatPr.CustomHeight = flags & 0x01;
          s->SheetFormatPr.ZeroHeight = flags & 0x02;
          s->SheetFormatPr.ThickTop = flags & 0x04;
          s->SheetFormatPr.ThickBottom = flags & 0x08;
          s->SheetFormatPr.DefaultRowHeight = r.U16(2);
        }
      break;
    case BIFFRECID_DEFCOLWIDTH:
      FStore = false;
      if (FromBiff5())
        if (TWbDataWorksheet* s = Sheet()) s->SheetFormatPr.BaseColWidth = r.U16(0);
      break;
    case BIFFRECID_WINDOW2: DoWindow2(); break;
    case RID_HEADER:
    case RID_FOOTER: DoHeaderFooter(); break;
    case RID_LEFTMARGIN:
    case RID_RIGHTMARGIN:
    case RID_TOPMARGIN:
    case RID_BOTTOMMARGIN:
      if (FromBiff5()) {
        Placeholder(BIFF_PH_MARGINS);
        // MarginsRead collects one bit per margin: left 1, right 2, top 4, bottom 8, so a sheet
        // with all four has 15; a negative value is left alone.
        if (TSheet* sheet = BIFFSheet(); sheet && sheet->MarginsRead >= 0)
          sheet->MarginsRead |= id == RID_LEFTMARGIN ? 1 : id == RID_RIGHTMARGIN ? 2 : id == RID_TOPMARGIN ? 4 : 8;
        if (TWbDataWorksheet* s = Sheet()) {
          double v = r.F64(0);
          if (id == RID_LEFTMARGIN) s->PageMargins.Left = v;
          if (id == RID_RIGHTMARGIN) s->PageMargins.Right = v;
          if (id == RID_TOPMARGIN) s->PageMargins.Top = v;
          if (id == RID_BOTTOMMARGIN) s->PageMargins.Bottom = v;
        }
      }
      FStore = false;
      break;
    case RID_VPAGEBREAKS:
    case RID_HPAGEBREAKS: DoPageBreaks(); break;
    case RID_COLINFO: DoColInfo(); break;
    case RID_ROW: DoRow(); break;
    case RID_PANE: DoPane(); break;
    case RID_SELECTION:
      FStore = false;
      // Selections fall under the sheet-objects placeholder; only BIFF5 or later files fill the
      // model, and the record is never kept raw.
      if (FInSheet) Placeholder(BIFF_PH_SHEETOBJECTS);
      if (FromBiff5()) DoSelection();
      break;
    case RID_MERGEDCELLS: DoMergedCells(); break;
    case RID_SHEETPROTECTION:
      // Only a body of at least 21 bytes whose 16-bit field at offset 12 is 2 is taken; any other
      // stays raw in the list.
      if (r.Size() >= 21 && r.U16(12) == 2) {
        FStore = false;
        if (TSheet* sheet = BIFFSheet()) {
          // The options go to the model; the record is kept for what they do
          // not hold, with the model's options as read (objects and scenarios
          // from their records, which stand before it).
          if (TWbDataWorksheet* s = Sheet()) {
            SetSheetProtectionOptions(s->SheetProtection, r.U16(19));
            // The sheet's protection bits are rebuilt from the model's options after those are
            // set, so the two match.
            sheet->Protection = TSheetProtections::FromBits(SheetProtectionBits(s->SheetProtection));
          }
          sheet->SheetProtectionBody = std::string(FBody);
        }
      }
      break;
    case RID_SHEETEXT:
      // The low 7 bits of byte 16 give the tab colour index; FStore is not cleared, so the record
      // is also kept raw.
      if (r.Size() >= 17 && FCurrentSheet >= 0 && FInSheet)
        FContainer->Sheets().GetSheet(FCurrentSheet)->TabColor = r.U8(16) & 0x7F;
      break;
    case RID_HLINK:
      FStore = false;
      // DoHLink reads the tooltip record after it from the stream; a HLINKTOOLTIP that reaches
      // Dispatch alone is dropped.
      if (IsBiff8()) DoHLink();
      break;
    // Conditional formats, validations and auto-filters are kept as read and
    // written back where the format puts them.
    case RID_CONDFMT:
    case RID_CF:
    case RID_CONDFMT12:
    case RID_CF12:
    case RID_CFEX:
    case RID_CFSTANDIN: KeepIn(&TSheet::ConditionalFormats); break;
    case RID_DVAL:
    case RID_DV: KeepIn(&TSheet::Validations); break;
    case RID_FILTERMODE:
    case RID_AUTOFILTERINFO:
    case RID_AUTOFILTER:
    case RID_AUTOFILTER12: KeepIn(&TSheet::AutoFilter); break;
    case RID_HLINKTOOLTIP: drop(); break;
    case RID_MSODRAWING:
    case RID_OBJ:
    case RID_TXO:
    case RID_NOTE:
    case RID_MSODRAWINGSELECTION:
      // Drawings, their objects (charts among them), text boxes and notes
      // are kept as they are, in their place after the cells.
      KeepObject();
      break;
    case RID_CONTINUE:
    case RID_CONTINUEFRT12:
      // A CONTINUE joins the object record right before it, or the held record right before it, or
      // is dropped after a dropped record; a CONTINUEFRT12 only joins a holder. Otherwise it stays
      // raw.
      if (afterObject && id == RID_CONTINUE) {
        KeepObject();
      } else if (afterHolder) {
        FStore = false;
        afterHolder->AddRecordBody(id, FBody);
        // FLastHolder is set again, so a run of pieces all joins the same storage.
        FLastHolder = afterHolder;
      } else if (FLastDropped && id == RID_CONTINUE) {
        drop();
      }
      break;
    case RID_INDEX: drop(); break;
    case RID_BLANK:
    case RID_MULBLANK:
    case RID_NUMBER:
    case RID_RK:
    case RID_RK2:
    case RID_MULRK:
    case RID_LABELSST:
    case RID_LABEL:
    case RID_BOOLERR:
    case RID_INTEGER2:
    case RID_NUMBER2:
    case RID_LABEL2:
      FStore = false;
      DoCell();
      break;
    case RID_FORMULA:
    case RID_FORMULA3:
    case RID_FORMULA4:
      FStore = false;
      DoFormula();
      break;
    default:
      // Future records listed in kDroppedFutureRecords are dropped; any other unknown id stays raw
      // in the current list.
      if (std::find(std::begin(kDroppedFutureRecords), std::end(kDroppedFutureRecords), id) !=
          std::end(kDroppedFutureRecords))
        drop();
      break;
  }
  // Set after every record but BOF and EOF, so only the record just before a CONTINUE decides its
  // fate.
  FLastDropped = dropped;
}

// Null outside a sheet, so sheet records met outside one leave the model's sheets alone.
TWbDataWorksheet* TXLSReadBIFF::Sheet() { return FInSheet ? FSheet : nullptr; }

// BIFF XF n is model XF n + 1; an index past the model's XFs gives 0. Example: with 20 model XFs,
// BIFF XF 15 gives 16 and BIFF XF 19 gives 0.
uint16_t TXLSReadBIFF::ModelXF(int ABIFFXF) const {
  int xf = ABIFFXF + 1;
  return xf < FManager->StyleSheet()->XFs().Count() ? uint16_t(xf) : 0;
}

// FFontMap holds the model font for each BIFF font index, the placeholder at index 4 included; an
// unknown index or empty slot gives the default font.
TWbFont* TXLSReadBIFF::ModelFont(int ABIFFFont) const {
  if (ABIFFFont >= 0 && ABIFFFont < int(FFontMap.size()) && FFontMap[std::size_t(ABIFFFont)])
    return FFontMap[std::size_t(ABIFFFont)];
  return FManager->StyleSheet()->Fonts().DefaultFont();
}

// ---------------------------------------------------------------------------
// Workbook globals

void TXLSReadBIFF::DoWindow1() {
  // WINDOW1 inside a sheet or from an Excel 5 file is neither slotted nor kept.
  FStore = false;
  if (FInSheet || !IsBiff8()) return;
  Slot();
  TBIFFBodyReader r(FBody);
  TWbBookViews& views = FManager->Workbook()->BookViews;
  if (views.Count() == 0) views.Add();
  TWbBookView* v = views.GetItems(0);
  v->XWindow = r.U16(0);
  v->YWindow = r.U16(2);
  v->WindowWidth = r.U16(4);
  v->WindowHeight = r.U16(6);
  // Flag bits: 0x01 hidden, 0x02 minimized, 0x08 and 0x10 the scroll bars, 0x20 the sheet tabs.
  // ActiveTab and FirstSheet are file positions until MapWindowTabs turns them into worksheet
  // positions.
  uint16_t flags = r.U16(8);
  v->ActiveTab = r.U16(10);
  v->FirstSheet = r.U16(12);
  v->TabRatio = r.U16(16);
  v->Visibility = (flags & 0x01) ? 1 : 0;
  v->Minimized = flags & 0x02;
  v->ShowHorizontalScroll = flags & 0x08;
  v->ShowVerticalScroll = flags & 0x10;
  v->ShowSheetTabs = flags & 0x20;
  v->AutoFilterDateGrouping = true;
}

void TXLSReadBIFF::DoWriteAccess() {
  FStore = false;
  std::string body(FBody);
  if (!IsBiff8()) {
    // Excel 5: an 8-bit count and 8-bit characters; made into the BIFF8 form.
    TBIFFBodyReader r(FBody);
    // The count is clamped to the bytes after it. Example: a 6-byte body with a count of 9 takes 5
    // characters.
    std::size_t n = r.Size() ? std::min<std::size_t>(r.U8(0), r.Size() - 1) : 0;
    std::string text = Utf8ToLatin1(Text8(FBody.substr(1, n), FVersion));
    body.clear();
    // The BIFF8 form: a 16-bit count, a flag byte 0 for 8-bit characters, then the text.
    PutU16(body, uint16_t(text.size()));
    body.push_back('\0');
    body += text;
  }
  // Padded with spaces to at least 112 bytes before the name is read and the record slotted.
  if (body.size() < 112) body.resize(112, ' ');
  TBIFFBodyReader r(body);
  FManager->Workbook()->UserName = BIFFStringToText(r.Rest(2), r.U16(0));
  // FBody points at the rebuilt body for the Slot call below.
  FBody = body;
  if (FromBiff5()) Slot();
}

void TXLSReadBIFF::DoPalette() {
  FStore = false;
  TBIFFBodyReader r(FBody);
  // At most 58 colours, and no more than the body holds at 4 bytes each after the 2-byte count.
  int count = std::min<int>(r.U16(0), 58);
  count = std::min<int>(count, int((r.Size() - 2) / 4));
  TWbIndexColorObjs& colors = FManager->StyleSheet()->IndexedColors();
  colors.Clear();
  TWbPalette& palette = FManager->Palette();
  // The model's indexed colours are rebuilt: entries 0 to 7 copy the palette's first eight, and
  // file colour k becomes entry k + 8. Example: a count of 56 gives 64 entries.
  for (int i = 0; i < count + 8; ++i) {
    TWbIndexColorObj* c = colors.Add();
    if (i < 8) {
      c->RGB = int32_t(palette.Get(i));
      continue;
    }
    uint32_t rgb = r.U32(std::size_t(2 + (i - 8) * 4)) & 0x00FFFFFF;
    c->RGB = int32_t(rgb);
    palette.Set(i, rgb);
  }
}

void TXLSReadBIFF::DoFont() {
  FStore = false;
  TBIFFBodyReader r(FBody);
  TWbFonts& fonts = FManager->StyleSheet()->Fonts();
  // guard owns the font until AddFont takes it, so an exception from a short body frees it.
  auto* f = new TWbFont(&fonts);
  std::unique_ptr<TWbFont> guard(f);
  // Size in twentieths of a point: 240 gives 12.
  f->SetSize(r.U16(0) / 20.0);
  uint16_t options = r.U16(2);
  TWbFontStyles style = 0;
  if (options & 0x02) style |= FontStyleBit(xfsItalic);
  if (options & 0x08) style |= FontStyleBit(xfsStrikeOut);
  std::string name;
  uint16_t colorIndex = 0;
  // The BIFF5 and BIFF8 FONT layout: colour, weight (700 or more is bold), escapement, underline,
  // family, charset and the name at offset 14; FONT34 and the oldest FONT carry less.
  if (FHeader.RecID == RID_FONT && FromBiff5()) {
    colorIndex = r.U16(4);
    if (r.U16(6) >= 700) style |= FontStyleBit(xfsBold);
    uint16_t esc = r.U16(8);
    f->SetSubSuperscript(esc == 1 ? xssSuperscript : esc == 2 ? xssSubscript : xssNone);
    uint8_t ul = r.U8(10);
    f->SetUnderline(ul == 1      ? xulSingle
                    : ul == 2    ? xulDouble
                    : ul == 0x21 ? xulSingleAccount
                    : ul == 0x22 ? xulDoubleAccount
                                 : xulNone);
    f->SetFamily(r.U8(11));
    f->SetCharset(r.U8(12));
    int count = r.U8(14);
    if (IsBiff8())
      name = BIFFStringToText(r.Rest(15), count);
    else
      name = Text8(r.Rest(15).substr(0, std::size_t(count)), FVersion);
  } else if (FHeader.RecID == RID_FONT34) {
    colorIndex = r.U16(4);
    if (options & 0x01) style |= FontStyleBit(xfsBold);
    name = Text8(r.Rest(7).substr(0, r.U8(6)), FVersion);
  } else {
    if (options & 0x01) style |= FontStyleBit(xfsBold);
    name = Text8(r.Rest(5).substr(0, r.U8(4)), FVersion);
  }
  // Only BIFF8 FONT bodies are kept, for KeepReadStyles to pair with the model's fonts.
  if (IsBiff8() && FHeader.RecID == RID_FONT) FContainer->ReadFonts().push_back({std::string(FBody), {}});
  f->SetStyle(style);
  f->SetName(name);
  TWbColor color;
  // A colour index of 256 or more becomes 0.
  MakeIndexColor(colorIndex >= 256 ? 0 : colorIndex, color, FManager->Palette());
  f->SetColor(color);
  fonts.AddFont(guard.release());
  FFontMap.push_back(f);
  // Example: after BIFF fonts 0 to 3 the placeholder takes map index 4, so the next FONT, BIFF
  // font 5, lands at map index 5 and ModelFont(5) finds it.
  if (FFontMap.size() == 4) {
    // BIFF never uses font 4: a placeholder keeps BIFF font f as model font f + 1.
    auto* p = new TWbFont(&fonts);
    p->Assign(*FFontMap[0]);
    p->SetBIFFPlaceholder(true);
    p->SetFixed(true);
    fonts.AddFont(p);
    FFontMap.push_back(p);
  }
}

void TXLSReadBIFF::DoFormat() {
  FStore = false;
  TBIFFBodyReader r(FBody);
  if (!FromBiff5()) {
    // Older files number their formats by position.
    FOldFormats.push_back(Text8(r.Rest(1).substr(0, r.U8(0)), FVersion));
    return;
  }
  // BIFF5 and later give each format its own index; BIFF8 stores a 16-bit count with a flag byte,
  // BIFF5 an 8-bit count.
  uint16_t fid = r.U16(0);
  std::string code = IsBiff8() ? BIFFStringToText(r.Rest(4), r.U16(2)) : Text8(r.Rest(3).substr(0, r.U8(2)), FVersion);
  FManager->StyleSheet()->NumFmts().AddNumFmt(code, fid);
}

void TXLSReadBIFF::DoXF() {
  FStore = false;
  TWbDataStyleSheet* ss = FManager->StyleSheet();
  // guard owns the XF until AddXF; XFs not from BIFF8 keep the default parts set below.
  auto* xf = new TWbXF(&ss->XFs());
  std::unique_ptr<TWbXF> guard(xf);
  ss->SetDefaultXFParts(xf);
  if (IsBiff8()) {
    TBIFFBodyReader r(FBody);
    xf->SetFont(ModelFont(r.U16(0)));
    uint16_t fmt = r.U16(2);
    TWbNumberFormats& fmts = ss->NumFmts();
    // A format index with no model format falls back to the default format.
    xf->SetNumFmt(fmt < fmts.Count() && fmts.GetItems(fmt) ? fmts.GetItems(fmt) : fmts.DefaultFormat());
    uint16_t type = r.U16(4);
    xf->SetTypeWord(type);
    // The low two bits of the type word are the protection bits.
    xf->SetProtection(uint8_t(type & 0x03));
    uint8_t align = r.U8(6);
    TWbCellAlignment& a = xf->Alignment();
    a.SetHorizontal(align & 0x07);
    a.SetVertical((align >> 4) & 0x07);
    a.SetRotation(r.U8(7));
    uint8_t indent = r.U8(8);
    a.SetIndent(indent & 0x0F);
    // Option value 1 comes from bit 0x08 of the alignment byte and value 2 from bit 0x10 of the
    // indent byte.
    a.SetOptions(uint8_t(((align & 0x08) ? 1 : 0) | ((indent & 0x10) ? 2 : 0)));
    uint16_t lines = r.U16(10);
    uint16_t lrColors = r.U16(12);
    uint32_t tbColors = r.U32(14);
    uint16_t fillColors = r.U16(18);
    const TWbPalette& pal = FManager->Palette();
    auto* fill = ss->Fills().Add();
    // The pattern is the top 6 bits of the 32-bit colour word, clamped to the last known pattern.
    fill->SetPatternType(TWbFillPattern(std::min<uint32_t>(tbColors >> 26, efpGray0625)));
    MakeIndexColor(ClampColorIndex(fillColors & 0x7F), fill->FgColor(), pal);
    MakeIndexColor(ClampColorIndex((fillColors >> 7) & 0x7F), fill->BgColor(), pal);
    xf->SetFill(fill);
    auto* border = ss->Borders().Add();
    auto line = [&](TWbBorderLine ALine, unsigned AStyle, unsigned AColor) {
      border->Line(ALine).Style = TWbCellBorderStyle(std::min<unsigned>(AStyle, cbsSlantedDashDot));
      MakeIndexColor(ClampColorIndex(uint16_t(AColor)), border->Line(ALine).Color, pal);
    };
    line(wblLeft, lines & 0x0F, lrColors & 0x7F);
    line(wblRight, (lines >> 4) & 0x0F, (lrColors >> 7) & 0x7F);
    line(wblTop, (lines >> 8) & 0x0F, tbColors & 0x7F);
    line(wblBottom, (lines >> 12) & 0x0F, (tbColors >> 7) & 0x7F);
    line(wblDiagonal, (tbColors >> 21) & 0x0F, (tbColors >> 14) & 0x7F);
    // Bits 14 and 15 of lrColors give the diagonal options.
    border->SetOptions(uint8_t((lrColors >> 14) & 0x03));
    xf->SetBorder(border);
  }
  ss->XFs().AddXF(guard.release());
  // Every XF read stays where it is, also one no cell uses: the file's
  // styles, conditional formats and other records name XFs by index.
  ++FXFCount;
  xf->SetFixed(true);
  // BIFF8 XF bodies are kept in read order, so read XF i pairs with model XF i + 1 in
  // KeepReadStyles.
  if (IsBiff8()) FContainer->ReadXFs().push_back({std::string(FBody), {}});
}

void TXLSReadBIFF::DoBoundSheet() {
  FStore = false;
  Placeholder(BIFF_PH_BOUNDSHEETS);
  TBIFFBodyReader r(FBody);
  TSheetName entry;
  entry.Hidden = r.U8(4) & 0x03;
  uint8_t type = r.U8(5);
  if (IsBiff8())
    entry.Name = ReadShortBIFFString(r.Rest(7), r.U8(6));
  else
    entry.Name = Text8(r.Rest(7).substr(0, r.U8(6)), FVersion);
  // Every entry is added, charts and modules too, so an index into FSheetNames is the sheet's file
  // position.
  FSheetNames.push_back(entry);
  if (type & 0x02) {  // a chart or a macro module
    FContainer->AddDroppedSheet(entry.Name, type);
    // Only a BIFF8 entry of type 0x02 is recorded as a chart sheet to keep; DoBOF later matches it
    // by StoredSheetPos.
    if (type == 0x02 && IsBiff8()) {
      TBIFFChartSheet chart;
      chart.Name = entry.Name;
      chart.Hidden = uint8_t(std::min<int>(entry.Hidden, 2));
      chart.StoredSheetPos = int(FSheetNames.size()) - 1;
      FContainer->ChartSheets().push_back(std::move(chart));
    }
    // -1 in FModelSheetOf marks a file position with no worksheet in the model; DoName and
    // MapWindowTabs rely on it.
    FModelSheetOf.push_back(-1);
    return;
  }
  // The worksheet's model index is the count before it is added.
  FModelSheetOf.push_back(FManager->Worksheets()->Count());
  TSheet* sheet = FContainer->Sheets().AddSheet(type);
  sheet->SetName(entry.Name);
  sheet->Hidden = THiddenState(std::min<int>(entry.Hidden, 2));
  TWbDataWorksheet* ws = FManager->Worksheets()->Add(-1);
  ws->Name = entry.Name;
  ws->State = uint8_t(std::min<int>(entry.Hidden, 2));
}

void TXLSReadBIFF::DoSST() {
  FStore = false;
  TPieceReader in;
  {
    // The SST body and each CONTINUE after it are read straight from the stream as pieces, so a
    // string may run across record boundaries.
    std::string data(FHeader.Length, '\0');
    data.resize(std::size_t(std::max(FStream.Read(data.data(), FHeader.Length), 0)));
    in.AddPiece(data);
    TBIFFHeader h;
    while (FStream.PeekRecordId() == RID_CONTINUE) {
      FStream.ReadHeader(h);
      std::string more(h.Length, '\0');
      more.resize(std::size_t(std::max(FStream.Read(more.data(), h.Length), 0)));
      in.AddPiece(more);
    }
  }
  TWbDataSST* sst = FManager->SST();
  // The total count is read and not used; strings are read until the unique count or the data runs
  // out.
  in.U32();  // total
  uint32_t unique = in.U32();
  for (uint32_t i = 0; i < unique && !in.AtEnd(); ++i) {
    uint16_t count = in.U16();
    uint8_t kind = in.U8();
    // Only flag bits 0x01 (wide), 0x04 (phonetic) and 0x08 (rich runs) may be set; any other bit
    // throws.
    if (kind & ~0x0D) throw Exception(Format("STT: Unhandled string type in Read (%.2X)", {unsigned(kind)}));
    uint16_t runs = (kind & 0x08) ? in.U16() : 0;
    uint32_t phonetic = (kind & 0x04) ? in.U32() : 0;
    // The run count and phonetic size come before the characters; the runs and phonetic data come
    // after them.
    std::u16string chars = in.Chars(count, kind & 0x01);
    std::vector<TWbFontRun> fontRuns;
    for (unsigned n = 0; n < runs; ++n) {
      uint16_t first = in.U16();
      uint16_t font = in.U16();
      // Each run is 4 bytes, the first character's index and a BIFF font mapped to its model font.
      fontRuns.push_back({first, ModelFont(font)});
    }
    // Phonetic bytes are skipped, clamped to what is left, so a short table does not throw here.
    in.Skip(std::min<std::size_t>(phonetic, in.Left()));
    int index;
    if (!fontRuns.empty()) {
      // Each run holds its font as a cell format does; the table lets them go when it drops the text.
      FManager->StyleSheet()->XFEditor().UseFontRuns(fontRuns.data(), int(fontRuns.size()));
      index = sst->AddFormattedString(Utf16ToUtf8(chars), fontRuns.data(), int(fontRuns.size()));
    } else {
      // A string stored 8-bit whose characters all fit goes in as 8-bit; a string stored wide
      // keeps its 16-bit form even when all its characters are below 0x100.
      bool narrow = std::all_of(chars.begin(), chars.end(), [](char16_t c) { return c < 0x100; });
      if (narrow && !(kind & 0x01)) {
        std::string bytes(chars.begin(), chars.end());
        index = sst->AppendString8(int(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()));
      } else {
        index = sst->AppendString16(int(chars.size()), chars.data());
      }
    }
    // FSSTMap maps file index to table index; CellSST looks LABELSST cells up in it.
    FSSTMap.push_back(index);
  }
  // The placeholder follows the reading, so it stands where the SST stood in the list.
  Placeholder(BIFF_PH_SST);
}

// The data of the CONTINUE records that follow the current one: joined into
// one text, or each kept in the link table as it came.
std::string TXLSReadBIFF::ReadContinues(bool AJoin) {
  // Stops at the first record that is not CONTINUE; a short read shortens the piece instead of
  // failing.
  std::string joined;
  TBIFFHeader h;
  while (FStream.PeekRecordId() == RID_CONTINUE) {
    FStream.ReadHeader(h);
    std::string data(h.Length, '\0');
    data.resize(std::size_t(std::max(FStream.Read(data.data(), h.Length), 0)));
    if (AJoin)
      joined += data;
    else
      FContainer->LinkTable().Add(RID_CONTINUE, data);
  }
  return joined;
}

void TXLSReadBIFF::DoLinkRecord() {
  Placeholder(BIFF_PH_NAMES);
  TBIFFLinkTable& links = FContainer->LinkTable();
  const uint16_t id = FHeader.RecID;
  if (id == RID_EXTERNSHEET) {
    // EXTERNSHEET pieces are joined into one entry list; the link table splits it again on
    // writing.
    links.Add(id, std::string(FBody) + ReadContinues(true));
    return;
  }
  links.Add(id, FBody);
  // Other link records keep each CONTINUE as a table record of its own.
  ReadContinues(false);
  if (id != RID_XCT) return;
  // The cached values of an external sheet: as many CRN records as announced.
  const uint16_t count = TBIFFBodyReader(FBody).U16(0);
  for (unsigned i = 0; i < count; ++i) {
    if (FStream.PeekRecordId() != RID_CRN) throw Exception("CRN record missing");
    TBIFFHeader h;
    FStream.ReadHeader(h);
    std::string data(h.Length, '\0');
    data.resize(std::size_t(std::max(FStream.Read(data.data(), h.Length), 0)));
    links.Add(RID_CRN, data);
    ReadContinues(false);
  }
}

void TXLSReadBIFF::DoName() {
  // The NAME body with its CONTINUE pieces joined, so the offsets below may run across them.
  const std::string body = std::string(FBody) + ReadContinues(true);
  TBIFFBodyReader r(body);
  // Fixed header: options at 0, name length at 3, formula length at 4, sheet at 8 and the four
  // optional text lengths at 10 to 13; the name starts at 14.
  uint16_t options = r.U16(0);
  uint8_t nameLen = r.U8(3);
  uint16_t formulaLen = r.U16(4);
  uint16_t sheet = r.U16(8);
  uint8_t lens[4] = {r.U8(10), r.U8(11), r.U8(12), r.U8(13)};
  // The sheet field counts the file's sheets from 1; a name of a sheet that is
  // not kept (a chart sheet) goes with it.
  int localSheet = int(sheet) - 1;
  bool gone = false;
  // Example: sheet 3 is file position 2; if FModelSheetOf[2] is 1 the name is local to worksheet
  // 1, and if it is -1 the name is gone. Sheet 0, a global name, keeps -1.
  if (localSheet >= 0 && localSheet < int(FModelSheetOf.size())) {
    localSheet = FModelSheetOf[std::size_t(localSheet)];
    gone = localSheet < 0;
  }
  std::size_t at = 14;
  TWbDefinedNames& names = FManager->Workbook()->DefinedNames();
  TWbDefinedName* name;
  int used = 0;
  // Built-in names: used is the name's byte length with its flag byte, two bytes a character when
  // the flag is 1. A code found in kBuiltIns becomes its kind; any other keeps its raw code and
  // text.
  if (options & 0x20) {
    uint8_t flag = r.U8(at);
    uint8_t code = r.U8(at + 1);
    used = flag == 1 ? 1 + 2 * nameLen : 1 + nameLen;
    static const struct { uint8_t Code, Kind; } kBuiltIns[] = {{0, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4}, {7, 5}, {12, 6}};
    uint8_t kind = bnNone;
    for (auto b : kBuiltIns)
      if (b.Code == code) kind = b.Kind;
    if (kind != bnNone) {
      name = names.AddBuiltIn(kind, localSheet);
    } else {
      name = names.AddName(ReadShortBIFFString(r.Rest(at), nameLen), localSheet);
      name->BuiltIn = bnNone;
      name->RawBuiltIn = code;
    }
  } else {
    // An ordinary name keeps its text, also one that reads like a built-in
    // name ("_xlnm.Print_Area", as LibreOffice writes beside the built-in one).
    const std::string text = ReadShortBIFFString(r.Rest(at), nameLen, &used);
    name = names.AddName(text, localSheet);
    name->Name = text;
    name->BuiltIn = bnNone;
  }
  // Marked once the file is read: a deleted entry would take the next name.
  if (gone) FGoneNames.push_back(name);
  at += std::size_t(used);
  std::string_view tokens = r.Bytes(at, formulaLen);
  at += formulaLen;
  const bool texts = lens[0] || lens[1] || lens[2] || lens[3];
  // With no optional texts, bytes left after the tokens are array constants.
  if (!texts && at < body.size()) {
    // The constants of array tokens follow the tokens.
    std::string_view extra = std::string_view(body).substr(at);
    // Compiled starts with 254 and the 16-bit length of the constants, low byte first, then tokens
    // and constants; otherwise it is 255 followed by the tokens only. Example: 10 bytes of
    // constants give 254, 10, 0.
    name->Compiled.assign({254, uint8_t(extra.size() & 0xFF), uint8_t(extra.size() >> 8)});
    name->Compiled.insert(name->Compiled.end(), tokens.begin(), tokens.end());
    name->Compiled.insert(name->Compiled.end(), extra.begin(), extra.end());
  } else {
    name->Compiled.assign(1, 255);
    name->Compiled.insert(name->Compiled.end(), tokens.begin(), tokens.end());
  }
  std::string* optional[4] = {&name->CustomMenu, &name->Description, &name->Help, &name->StatusBar};
  // Menu, description, help and status texts follow the formula in that order, each present only
  // when its length is not 0.
  for (int i = 0; i < 4; ++i) {
    if (lens[i] == 0) continue;
    int n = 0;
    *optional[i] = ReadShortBIFFString(r.Rest(at), lens[i], &n);
    at += std::size_t(n);
  }
  name->Hidden = options & 0x01;
  name->Function = options & 0x02;
  name->VbProcedure = options & 0x04;
  name->FunctionGroupId = (options & 0x0FC0) >> 5;
}

// ---------------------------------------------------------------------------
// Sheet records

void TXLSReadBIFF::DoWindow2() {
  FStore = false;
  // Only BIFF5 or later WINDOW2 records are read; older ones are dropped.
  if (!FromBiff5()) return;
  std::string body(FBody);
  // Padded with zeros to 18 bytes, so the reads below stay inside the body and the slotted record
  // has the full layout.
  if (body.size() < 18) body.resize(18, '\0');
  // FBody points at the padded copy for the Slot call.
  FBody = body;
  TBIFFBodyReader r(body);
  uint16_t flags = r.U16(0);
  Slot();
  TWbDataWorksheet* s = Sheet();
  if (!s) return;
  if (s->SheetViews.Count() == 0) s->AddSheetView();
  TWbSheetView* v = s->SheetViews.GetItems(0);
  SetCellArea(v->TopLeftCell, r.U16(4), r.U16(2));
  v->ColorId = r.U16(6);
  v->ZoomScaleSheetLayoutView = r.U16(10);
  v->ZoomScaleNormal = r.U16(12);
  v->ShowFormulas = flags & 0x0001;
  v->ShowGridLines = flags & 0x0002;
  v->ShowRowColHeaders = flags & 0x0004;
  // Flag 0x0008 sets the pane state to 1; without it the state is left as it is.
  if (flags & 0x0008) v->Pane.State = 1;
  v->ShowZeros = flags & 0x0010;
  v->DefaultGridColor = flags & 0x0020;
  v->RightToLeft = flags & 0x0040;
  v->ShowOutlineSymbols = flags & 0x0080;
  v->TabSelected = flags & 0x0200;
}

void ReadBIFFSetup(std::string_view ABody, TWbPageSetup& ASetup, TWbPageMargins& AMargins) {
  TBIFFBodyReader r(ABody);
  TWbPageSetup& p = ASetup;
  uint16_t flags = r.U16(10);
  // With flag 0x04 set, paper, scale, resolution, copies and orientation are replaced by fixed
  // values; otherwise orientation is 1 when 0x02 is set and 2 when not.
  if (flags & 0x04) {
    p.PaperSize = 9;
    p.Scale = 100;
    p.HorizontalDpi = p.VerticalDpi = 600;
    p.Copies = 1;
    p.Orientation = 1;
  } else {
    p.PaperSize = r.U16(0);
    p.Scale = r.U16(2);
    p.HorizontalDpi = r.U16(12);
    p.VerticalDpi = r.U16(14);
    p.Copies = r.U16(32);
    p.Orientation = (flags & 0x02) ? 1 : 2;
  }
  p.FirstPageNumber = r.U16(4);
  p.FitToWidth = r.U16(6);
  p.FitToHeight = r.U16(8);
  p.PageOrder = flags & 0x01;
  p.BlackAndWhite = flags & 0x08;
  p.Draft = flags & 0x10;
  // 0 without 0x20; with it, 2 when 0x200 is set and 1 when not.
  p.CellComments = (flags & 0x20) ? ((flags & 0x200) ? 2 : 1) : 0;
  p.UseFirstPageNumber = flags & 0x80;
  p.Errors = uint8_t((flags >> 10) & 0x03);
  // Header and footer margins are doubles at offsets 16 and 24.
  AMargins.Header = r.F64(16);
  AMargins.Footer = r.F64(24);
}

void TXLSReadBIFF::DoSetup() {
  FStore = false;
  if (!FromBiff5()) return;
  Slot();
  if (TWbDataWorksheet* s = Sheet()) ReadBIFFSetup(FBody, s->PageSetup, s->PageMargins);
}

void TXLSReadBIFF::DoDimensions() {
  FStore = false;
  TBIFFBodyReader r(FBody);
  std::string body;
  // BIFF8 keeps its 14 bytes: 32-bit first and one-past-last rows, 16-bit first and one-past-last
  // columns and a reserved word. Older layouts widen their 16-bit rows to 32 bits, so both paths
  // read the same body.
  if (IsBiff8()) {
    body = std::string(r.Bytes(0, 14));
  } else if (FromBiff5() || FHeader.RecID == 0x0000) {
    // 16-bit rows in older files: made into the BIFF8 layout.
    PutU32(body, r.U16(0));
    PutU32(body, r.U16(2));
    PutU16(body, r.U16(4));
    PutU16(body, r.U16(6));
    PutU16(body, 0);
  } else {
    return;
  }
  TBIFFBodyReader d(body);
  if (TWbDataWorksheet* s = Sheet()) {
    // The stored last row and column are one past the last used; rows are clamped to 65,535 and
    // 65,536 first. Example: rows 0 and 11 with columns 2 and 5 give rows 0 to 10 and columns 2 to
    // 4. Equal ends, an empty sheet, set no dimension.
    int r1 = int(std::min<uint32_t>(d.U32(0), 65535)), r2 = int(std::min<uint32_t>(d.U32(4), 65536)) - 1;
    int c1 = d.U16(8), c2 = int(d.U16(10)) - 1;
    TXLSCellArea a;
    if (r2 >= r1 && c2 >= c1) {
      SetCellArea(a, c1, r1, c2, r2);
      s->SetDimension(a);
    }
  }
  // Only a sheet's DIMENSIONS is slotted; the id is forced, so a 0x0000 record goes to the slot in
  // BIFF8 form.
  if (!FInSheet) return;
  FHeader.RecID = BIFFRECID_DIMENSIONS;
  FBody = body;
  // The body is copied into FBuffer and FBody pointed at it, so Slot stores bytes that outlive
  // this function.
  FBuffer = body;
  FBody = FBuffer;
  Slot();
}

void TXLSReadBIFF::DoHeaderFooter() {
  FStore = false;
  // Only BIFF5 or later; the placeholder marks where header and footer go, and an empty body
  // leaves the text unset.
  if (!FromBiff5()) return;
  Placeholder(BIFF_PH_HEADERFOOTER);
  TWbDataWorksheet* s = Sheet();
  if (!s || FBody.empty()) return;
  TBIFFBodyReader r(FBody);
  std::string text = IsBiff8() ? BIFFStringToText(r.Rest(2), r.U16(0)) : Text8(r.Rest(1).substr(0, r.U8(0)), FVersion);
  (FHeader.RecID == RID_HEADER ? s->HeaderFooter.OddHeader : s->HeaderFooter.OddFooter) = text;
}

void TXLSReadBIFF::DoPageBreaks() {
  FStore = false;
  // The placeholder is set for every file, but breaks are read only from BIFF8, 6 bytes each after
  // the 16-bit count, clamped to the body.
  Placeholder(BIFF_PH_PAGEBREAKS);
  TWbDataWorksheet* s = Sheet();
  if (!IsBiff8() || !s) return;
  TBIFFBodyReader r(FBody);
  std::size_t count = std::min<std::size_t>(r.U16(0), (r.Size() - 2) / 6);
  // HPAGEBREAKS are row breaks and VPAGEBREAKS column breaks.
  TWbPageBreaks& breaks = FHeader.RecID == RID_HPAGEBREAKS ? s->RowBreaks : s->ColBreaks;
  for (std::size_t i = 0; i < count; ++i) {
    TWbBreak* b = breaks.Add();
    b->Id = r.U16(2 + i * 6);
    b->Min = r.U16(4 + i * 6);
    b->Max = r.U16(6 + i * 6);
    b->Man = true;
  }
}

void TXLSReadBIFF::DoColInfo() {
  FStore = false;
  TWbDataWorksheet* s = Sheet();
  if (!s) return;
  TBIFFBodyReader r(FBody);
  uint16_t first = r.U16(0), last = r.U16(2);
  // A reversed range or a first column past 255 is ignored; the last column is clamped to 255.
  if (first > last || first > 255) return;
  TWbXFs& xfs = FManager->StyleSheet()->XFs();
  // The column's XF goes through ModelXF, so an unknown XF gives model XF 0.
  TWbColumn* c = s->Columns.Add(xfs.GetItems(ModelXF(r.U16(6))));
  c->FirstCol = first;
  c->LastCol = std::min<int>(last, 255);
  c->Width = r.U16(4) / 255.0;
  uint16_t options = r.U16(8);
  c->OutlineLevel = (options >> 8) & 0x07;
  // Option bits 0x01, 0x02 and 0x10 become 1, 4 and 0x10; the outline level is bits 8 to 10.
  c->Options = uint8_t(((options & 0x01) ? 1 : 0) | ((options & 0x02) ? 4 : 0) | ((options & 0x10) ? 0x10 : 0));
}

void TXLSReadBIFF::DoRow() {
  FStore = false;
  TWbDataWorksheet* s = Sheet();
  if (!s) return;
  TBIFFBodyReader r(FBody);
  uint16_t row = r.U16(0);
  uint16_t height = r.U16(6);
  uint16_t options = r.U16(12);
  uint16_t xf = r.U16(14);
  // The row's attributes are read, changed and written back whole, keeping any field this record
  // does not set.
  uint8_t* attrs = s->Cells().GetOrCreateRowAttributes(row);
  TXLSRowAttributes a = TXLSRowAttributes::Read(attrs);
  // The XF counts only when flag 0x80 is set, its low 12 bits mapped through ModelXF; otherwise it
  // is 0.
  a.XF = (options & 0x80) ? ModelXF(xf & 0x0FFF) : 0;
  a.Height = height;
  a.OutlineLevel = uint8_t(options & 0x07);
  // Options 0x10, 0x20 and 0x40 become 4, 1 and 2.
  a.Options = uint8_t(((options & 0x10) ? 4 : 0) | ((options & 0x20) ? 1 : 0) | ((options & 0x40) ? 2 : 0));
  a.Write(attrs);
}

void TXLSReadBIFF::DoPane() {
  FStore = false;
  // The pane, the selections and what follows them are written where the
  // file has them: after the window record, before the sheet's later records.
  if (FInSheet) Placeholder(BIFF_PH_SHEETOBJECTS);
  TWbDataWorksheet* s = Sheet();
  if (!s) return;
  TBIFFBodyReader r(FBody);
  if (s->SheetViews.Count() == 0) s->AddSheetView();
  TWbPane& p = s->SheetViews.GetItems(0)->Pane;
  // Assigned records that a PANE was read: the splits, the top-left cell and the active pane byte
  // follow.
  p.Assigned = true;
  p.XSplit = r.U16(0);
  p.YSplit = r.U16(2);
  SetCellArea(p.TopLeftCell, r.U16(6), r.U16(4));
  p.ActivePane = r.U8(8);
}

void TXLSReadBIFF::DoSelection() {
  TWbDataWorksheet* s = Sheet();
  if (!s) return;
  TBIFFBodyReader r(FBody);
  if (s->SheetViews.Count() == 0) s->AddSheetView();
  TWbSelection* sel = s->SheetViews.GetItems(0)->Selections.Add();
  sel->Pane = r.U8(0);
  sel->ActiveRow = r.U16(1);
  sel->ActiveCol = r.U16(3);
  sel->ActiveCellId = r.U16(5);
  // Entries are 6 bytes after the 9-byte header, clamped to what the body holds. Example: a
  // 21-byte body holds 2 entries whatever the count says.
  std::size_t count = std::min<std::size_t>(r.U16(7), (r.Size() - 9) / 6);
  // Each entry is first and last row, then first and last column as single bytes.
  sel->Sqref.Clear();
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = 9 + i * 6;
    sel->Sqref.AddArea(r.U8(at + 4), r.U16(at), r.U8(at + 5), r.U16(at + 2));
  }
}

void TXLSReadBIFF::DoMergedCells() {
  FStore = false;
  Placeholder(BIFF_PH_SHEETOBJECTS);
  TWbDataWorksheet* s = Sheet();
  if (!s) return;
  TBIFFBodyReader r(FBody);
  // Each area is 8 bytes: first row, last row, first column, last column.
  std::size_t count = std::min<std::size_t>(r.U16(0), (r.Size() - 2) / 8);
  TWbMergedCells& merged = s->MergedCells();
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = 2 + i * 8;
    TXLSCellArea a{r.U16(at), r.U16(at + 2), r.U16(at + 4), r.U16(at + 6)};
    // Reversed areas are skipped, and an area equal to one already held is not added again.
    if (a.Row2 < a.Row1 || a.Col2 < a.Col1) continue;
    bool known = false;
    for (int n = 0; n < merged.Count() && !known; ++n) known = merged.GetItems(n)->AsRect() == a;
    if (!known) merged.AddArea(a);
  }
}

void ReadBIFFHyperlink(std::string_view ABody, std::string_view ATooltip, TWbHyperlink& ALink) {
  TBIFFBodyReader r(ABody);
  static const std::string kUrlMoniker("\xE0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B", 16);
  static const std::string kFileMoniker("\x03\x03\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  // Area is read rows first, then columns.
  TWbHyperlink* link = &ALink;
  link->Area = {r.U16(0), r.U16(2), r.U16(4), r.U16(6)};
  // The tooltip text starts 10 bytes into its record.
  if (ATooltip.size() > 10) link->Tooltip = NullTermWideToText(ATooltip.substr(10), int(ATooltip.size()) - 10);
  uint32_t flags = r.U32(28);
  // Kinds 1 and 2 take a moniker whose class decides between them below, 3 a wide path, 4 only a
  // location; any other flag combination leaves the link without a kind.
  if (!(flags & 0x160) && (flags & 0x03) == 0x03)
    link->Kind = 1;
  else if (!(flags & 0x160) && (flags & 0x01))
    link->Kind = 2;
  else if (!(flags & 0x60) && (flags & 0x103) == 0x103)
    link->Kind = 3;
  else if (flags & 0x08)
    link->Kind = 4;
  else
    return;
  // Optional parts start at offset 32; each wide string is a 32-bit character count followed by
  // UTF-16 units.
  std::size_t at = 32;
  auto wide = [&](std::size_t& AAt) {
    uint32_t n = r.U32(AAt);
    AAt += 4;
    std::string_view bytes = r.Bytes(AAt, std::size_t(n) * 2);
    AAt += std::size_t(n) * 2;
    return NullTermWideToText(bytes, int(bytes.size()));
  };
  std::string_view head = r.Rest(32).substr(0, 16);
  // When a moniker class stands right at offset 32, the display name and target frame are not read
  // even if their flags are set.
  bool monikerFirst = head == kUrlMoniker || head == kFileMoniker;
  std::string display, textMark;
  if (!monikerFirst && (flags & 0x14) == 0x14) display = wide(at);
  // The target frame is read only to move past it.
  if (!monikerFirst && (flags & 0x80)) wide(at);  // target frame
  link->Display = display;
  if (link->Kind == 1 || link->Kind == 2) {
    std::string_view clsid = r.Bytes(at, 16);
    at += 16;
    if (clsid == kUrlMoniker) {
      // The URL moniker's length is in bytes, not characters.
      uint32_t n = r.U32(at);
      at += 4;
      std::string_view bytes = r.Bytes(at, n);
      at += n;
      link->Address = NullTermWideToText(bytes, int(bytes.size()));
      link->Kind = 1;
    } else if (clsid == kFileMoniker) {
      // File moniker: parent level count, an 8-bit path with its length, a 24-byte tail, then the
      // size of an optional wide form whose byte count starts it and whose text begins 6 bytes on.
      // The wide form is taken when present. Example: 2 levels and path a.xls give ..\..\a.xls.
      uint16_t upLevels = r.U16(at);
      uint32_t n8 = r.U32(at + 2);
      std::string path8 = Latin1ToUtf8(r.Bytes(at + 6, n8));
      while (!path8.empty() && path8.back() == '\0') path8.pop_back();
      at += 6 + n8 + 24;  // the fixed tail of the file moniker
      uint32_t extra = r.U32(at);
      at += 4;
      std::string address;
      if (n8 > 0) {
        if (extra > 0) {
          uint32_t bytes = r.U32(at);
          address = NullTermWideToText(r.Bytes(at + 6, bytes), int(bytes));
          at += extra;
        } else {
          address = path8;
        }
      }
      for (int i = 0; i < upLevels; ++i) address = "..\\" + address;
      link->Address = address;
      link->Kind = 2;
    }
  } else if (link->Kind == 3) {
    link->Address = wide(at);
  }
  if (flags & 0x08) {
    textMark = wide(at);
    std::size_t hash = display.find('#');
    // A # after the display name's first character gives the location; otherwise the text mark
    // does. Example: display book.xls#Sheet2!A1 gives Sheet2!A1.
    link->Location = hash != std::string::npos && hash >= 1 ? display.substr(hash + 1) : textMark;
    if (link->Kind == 4) link->Address = link->Location;
  }
}

void TXLSReadBIFF::DoHLink() {
  TWbDataWorksheet* s = Sheet();
  if (!s) return;
  std::string tip;
  // The tooltip record is consumed here, so the record loop never sees it.
  if (FStream.PeekRecordId() == RID_HLINKTOOLTIP) {
    TBIFFHeader h;
    FStream.ReadHeader(h);
    tip.assign(h.Length, '\0');
    tip.resize(std::size_t(std::max(FStream.Read(tip.data(), h.Length), 0)));
  }
  auto* link = static_cast<TWbHyperlink*>(s->Hyperlinks().Add());
  ReadBIFFHyperlink(FBody, tip, *link);
  link->BIFFRecord = std::string(FBody);
  link->BIFFTooltip = std::move(tip);
}

// ---------------------------------------------------------------------------
// Cells

void TXLSReadBIFF::DoCell() {
  TBIFFBodyReader r(FBody);
  const uint16_t id = FHeader.RecID;
  // Cells outside a worksheet substream are ignored.
  if (!FInSheet) return;
  int row = r.U16(0), col = r.U16(2);
  switch (id) {
    case RID_BLANK: CellBlank(col, row, r.U16(4)); break;
    case RID_MULBLANK: {
      // MULBLANK holds row, first column, one XF per cell and the last column, so (size − 6) / 2
      // cells; 12 bytes give 3. Cells past column 255 are not stored.
      std::size_t count = r.Size() >= 6 ? (r.Size() - 6) / 2 : 0;
      for (std::size_t i = 0; i < count && col + int(i) <= 255; ++i) CellBlank(col + int(i), row, r.U16(4 + i * 2));
      break;
    }
    case RID_NUMBER: CellFloat(col, row, r.U16(4), r.F64(6)); break;
    case RID_RK:
    case RID_RK2: CellFloat(col, row, r.U16(4), DecodeRK(r.U32(6))); break;
    case RID_MULRK: {
      // MULRK cells are 6 bytes each, an XF and an RK value.
      std::size_t count = r.Size() >= 6 ? (r.Size() - 6) / 6 : 0;
      for (std::size_t i = 0; i < count && col + int(i) <= 255; ++i)
        CellFloat(col + int(i), row, r.U16(4 + i * 6), DecodeRK(r.U32(6 + i * 6)));
      break;
    }
    case RID_LABELSST: CellSST(col, row, r.U16(4), r.U32(6)); break;
    case RID_LABEL: {
      uint16_t count = r.U16(6);
      std::string text = IsBiff8() ? BIFFStringToText(r.Rest(8), count) : Text8(r.Rest(8).substr(0, count), FVersion);
      CellText(col, row, r.U16(4), text);
      break;
    }
    case RID_BOOLERR:
      // Byte 7 set means byte 6 is an error code; otherwise byte 6 is a boolean.
      if (r.U8(7))
        CellError(col, row, r.U16(4), r.U8(6));
      else
        CellBool(col, row, r.U16(4), r.U8(6) != 0);
      break;
    // These records carry no XF index that is read here; -1 stores them with XF 0.
    case RID_INTEGER2: CellFloat(col, row, -1, r.U16(7)); break;
    case RID_NUMBER2: CellFloat(col, row, -1, r.F64(7)); break;
    case RID_LABEL2: CellText(col, row, -1, Text8(r.Rest(8).substr(0, r.U8(7)), FVersion)); break;
    default: break;
  }
}

void TXLSReadBIFF::DoFormula() {
  if (!FInSheet) return;
  TBIFFBodyReader r(FBody);
  int row = r.U16(0), col = r.U16(2);
  uint16_t xf = r.U16(4);
  std::string_view result = r.Bytes(6, 8);
  // The result is 8 bytes at offset 6; its last two bytes both 0xFF mark a result that is no
  // number, whose kind is byte 0 and value byte 2.
  bool special = uint8_t(result[6]) == 0xFF && uint8_t(result[7]) == 0xFF;
  std::string_view tokens;
  // Tokens are read only from BIFF5 or later FORMULA records: their length at offset 20, the
  // tokens from 22.
  if (FHeader.RecID == RID_FORMULA && FromBiff5()) tokens = r.Bytes(22, r.U16(20));
  // Tokens whose constants follow them in the record (which the cell store
  // does not hold), tokens that refer to a shared formula, an array formula or
  // a data table whose record the file lacks, and the tokens of files before
  // BIFF8, are not kept: such cells keep their last result.
  const bool extraData = 22 + tokens.size() < r.Size();
  // Tokens are kept only from BIFF8, without trailing data and outside direct reading; a first
  // token of 0x01 or 0x02 refers to a group and is kept only when KeepFormulaGroup knows it.
  bool keepTokens = IsBiff8() && FHeader.RecID == RID_FORMULA && !tokens.empty() && !extraData &&
                    !FManager->DirectRead() && (uint8_t(tokens[0]) > 0x02 || KeepFormulaGroup(row, col, tokens));
  std::string text, stringRecord;
  enum { kNumber, kString, kBool, kError } kind = kNumber;
  if (special) {
    switch (uint8_t(result[0])) {
      case 0: {
        kind = kString;
        // Group records may stand between the formula and its STRING; they are skipped unread so
        // the STRING can be found.
        SkipRecordsWhile({RID_SHRFMLA, RID_SHRFMLA2, RID_ARRAY, RID_TABLE});
        if (FStream.PeekRecordId() == RID_STRING) {
          TBIFFHeader h;
          FStream.ReadHeader(h);
          stringRecord.assign(h.Length, '\0');
          stringRecord.resize(std::size_t(std::max(FStream.Read(stringRecord.data(), h.Length), 0)));
          TBIFFBodyReader s(stringRecord);
          text = IsBiff8() ? BIFFStringToText(s.Rest(2), s.U16(0)) : Text8(s.Rest(2).substr(0, s.U16(0)), FVersion);
        }
        break;
      }
      case 1: kind = kBool; break;
      case 2: kind = kError; break;
      default: kind = kString; break;  // an empty text
    }
  }
  // A special result sets number to 0; it is not used for these kinds.
  double number = special ? 0 : TBIFFBodyReader(result).F64(0);
  // Cells whose tokens are not kept become plain values of their last result.
  if (!keepTokens) {
    switch (kind) {
      case kNumber: CellFloat(col, row, xf, number); break;
      case kString: CellText(col, row, xf, text); break;
      case kBool: CellBool(col, row, xf, result[2] != 0); break;
      case kError: CellError(col, row, xf, uint8_t(result[2])); break;
    }
    return;
  }
  // A cell outside the BIFF8 grid keeps no formula.
  if (col > 255 || row > 65535) return;
  TXLSCellMMU& cells = FSheet->Cells();
  TXLSFormulaHelper& f = cells.Formula();
  f.Clear();
  f.Col = col;
  f.Row = row;
  f.XF = ModelXF(xf);
  switch (kind) {
    case kNumber:
      f.CellType = xctFloatFormula;
      f.SetFloat(number);
      break;
    case kString:
      f.CellType = xctStringFormula;
      f.SetString(text);
      break;
    case kBool:
      f.CellType = xctBooleanFormula;
      f.SetBoolean(result[2] != 0);
      break;
    case kError:
      f.CellType = xctErrorFormula;
      // An error code of 0 is stored as BIFF_ERR_NA.
      f.SetError(uint8_t(result[2]) ? uint8_t(result[2]) : BIFF_ERR_NA);
      break;
  }
  f.SetTokensCopy(reinterpret_cast<const uint8_t*>(tokens.data()), int(tokens.size()));
  cells.StoreFormulaCell();
  FManager->StyleSheet()->XFEditor().UseXFByIndex(f.XF);
  // The FORMULA body and any STRING body are kept with the sheet beside the stored cell.
  if (FCurrentSheet >= 0) FContainer->Sheets().GetSheet(FCurrentSheet)->ReadFormulas.Add(row, col, FBody, stringRecord);
}

// A formula that is a part of a shared formula, an array formula or a data
// table holds only the cell where the group starts; that cell's formula is
// followed by the group's record (SHRFMLA, ARRAY, TABLE), which is kept with
// the sheet to be written after it again. Whether the group is known.
bool TXLSReadBIFF::KeepFormulaGroup(int ARow, int ACol, std::string_view ATokens) {
  // Only a 5-byte token list, one group reference, qualifies; bytes 1 and 3 hold the anchor's row
  // and column, packed as row << 16 | column. Example: row 4, column 2 give 0x00040002.
  if (ATokens.size() != 5 || !FInSheet || FCurrentSheet < 0) return false;
  TBIFFBodyReader t(ATokens);
  const uint32_t anchor = uint32_t(t.U16(1)) << 16 | t.U16(3);
  TSheet* sheet = FContainer->Sheets().GetSheet(FCurrentSheet);
  if (anchor == (uint32_t(ARow) << 16 | uint32_t(ACol))) {
    std::string records;
    // At the anchor cell the group records right after it are read, each kept with a 4-byte header
    // of id and length; a CONTINUE is taken only after a group record.
    for (uint16_t next = FStream.PeekRecordId(); next == RID_SHRFMLA || next == RID_SHRFMLA2 || next == RID_ARRAY ||
                                                 next == RID_TABLE || (next == RID_CONTINUE && !records.empty());
         next = FStream.PeekRecordId()) {
      TBIFFHeader h;
      FStream.ReadHeader(h);
      std::string data(h.Length, '\0');
      data.resize(std::size_t(std::max(FStream.Read(data.data(), h.Length), 0)));
      PutU16(records, h.RecID);
      PutU16(records, uint16_t(data.size()));
      records += data;
    }
    // A later cell of a group finds the entry stored by its anchor; a group whose anchor has not
    // been read is not known.
    if (!records.empty()) sheet->FormulaGroups[anchor] = std::move(records);
  }
  return sheet->FormulaGroups.count(anchor) > 0;
}

void TXLSReadBIFF::CellBlank(int ACol, int ARow, int AXF) {
  // Blanks are not reported when reading directly.
  if (FManager->DirectRead()) return;
  FSheet->Cells().StoreBlank(ACol, ARow, AXF < 0 ? 0 : ModelXF(AXF));
}

void TXLSReadBIFF::CellFloat(int ACol, int ARow, int AXF, double AValue) {
  // Direct reading reports the value through the event cell and stores nothing.
  if (FManager->DirectRead()) {
    TXLSEventCell* c = FManager->EventCell();
    c->SetCol(ACol);
    c->SetRow(ARow);
    c->SetAsFloat(AValue);
    FManager->FireReadCell();
    return;
  }
  FSheet->Cells().StoreFloat(ACol, ARow, AValue, AXF < 0 ? 0 : ModelXF(AXF));
}

void TXLSReadBIFF::CellText(int ACol, int ARow, int AXF, const std::string& AText) {
  if (FManager->DirectRead()) {
    TXLSEventCell* c = FManager->EventCell();
    c->SetCol(ACol);
    c->SetRow(ARow);
    c->SetAsString(AText);
    FManager->FireReadCell();
    return;
  }
  FSheet->Cells().StoreString(ACol, ARow, AText, AXF < 0 ? 0 : ModelXF(AXF));
}

void TXLSReadBIFF::CellSST(int ACol, int ARow, int AXF, uint32_t AIndex) {
  // An index beyond the strings read throws, also when reading directly.
  if (AIndex >= FSSTMap.size()) throw Exception("Bad record in file");
  if (FManager->DirectRead()) {
    CellText(ACol, ARow, AXF, FManager->SST()->GetItemText(FSSTMap[AIndex]));
    return;
  }
  // Stores the table index DoSST mapped, not the file index.
  FSheet->Cells().StoreSSTIndex(ACol, ARow, FSSTMap[AIndex], ModelXF(AXF));
}

void TXLSReadBIFF::CellBool(int ACol, int ARow, int AXF, bool AValue) {
  if (FManager->DirectRead()) {
    TXLSEventCell* c = FManager->EventCell();
    c->SetCol(ACol);
    c->SetRow(ARow);
    c->SetAsBoolean(AValue);
    FManager->FireReadCell();
    return;
  }
  FSheet->Cells().StoreBoolean(ACol, ARow, AValue, ModelXF(AXF));
}

void TXLSReadBIFF::CellError(int ACol, int ARow, int AXF, uint8_t AValue) {
  if (FManager->DirectRead()) {
    TXLSEventCell* c = FManager->EventCell();
    c->SetCol(ACol);
    c->SetRow(ARow);
    c->SetAsError(BIFFErrorToCellError(AValue));
    FManager->FireReadCell();
    return;
  }
  FSheet->Cells().StoreError(ACol, ARow, AValue, ModelXF(AXF));
}

// ---------------------------------------------------------------------------
// Files before Excel 5 that start with a BIFF4 workbook BOF

void TXLSReadBIFF::ReadOldVersion() {
  // The container is marked Excel 5 while records are read by Excel 4 rules; all cells go to one
  // worksheet named Sheet1.
  FContainer->SetVersion(xvExcel50);
  FVersion = xvExcel40;
  TWbDataWorksheet* ws = FManager->Worksheets()->Add(-1);
  ws->Name = "Sheet1";
  TSheet* sheet = FContainer->Sheets().Count() ? FContainer->Sheets().GetSheet(0) : FContainer->Sheets().AddSheet(0);
  sheet->SetName("Sheet1");
  sheet->IsRead = true;
  FSheet = ws;
  FInSheet = true;
  FCurrentSheet = 0;
  int recNo = 0;
  FStream.Seek(0, soBeginning);
  for (;; ++recNo) {
    if (FContainer->Aborted()) return;
    FRecordPos = FStream.GetPosition();
    if (FStream.ReadHeader(FHeader) < 4) break;
    if (FHeader.RecID == BIFFRECID_EOF) break;
    // A record longer than the Excel 4 maximum ends the read like an EOF.
    if (FHeader.Length > MAXRECSZ_40) break;
    try {
      ReadData();
      TBIFFBodyReader r(FBody);
      switch (FHeader.RecID) {
        case RID_COLINFO: DoColInfo(); break;
        case RID_PALETTE: DoPalette(); break;
        case RID_MULRK:
        case RID_MULBLANK:
        case RID_BLANK:
        case RID_NUMBER:
        case RID_LABEL:
        case RID_BOOLERR:
        case RID_RK: DoCell(); break;
        case RID_ROW: DoRow(); break;
        case RID_FONT34: DoFont(); break;
        // FORMAT records are only collected here; DoOldXF registers them at the first XF.
        case RID_FORMAT: FOldFormats.push_back(Text8(r.Rest(3).substr(0, r.U8(2)), FVersion)); break;
        case RID_XF4: DoOldXF(); break;
        default: break;
      }
    } catch (const std::exception& e) {
      throw Exception(Format("Error on reading record # %d, %.4X Offs: %.8X",
                             {recNo, unsigned(FHeader.RecID), static_cast<unsigned long long>(FRecordPos)}) +
                      "\r" + e.what());
    }
  }
}

void TXLSReadBIFF::DoOldXF() {
  TWbDataStyleSheet* ss = FManager->StyleSheet();
  if (!FOldFormatsRegistered) {
    // The collected formats go after the built-in ones, in file order.
    FOldFormatsRegistered = true;
    TWbNumberFormats& fmts = ss->NumFmts();
    // Each format's model index is kept by file position, so an XF's 8-bit format number maps to
    // it.
    for (const auto& code : FOldFormats) FOldFormatMap.push_back(fmts.AddNumFmt(code, fmts.Count())->Index);
  }
  TBIFFBodyReader r(FBody);
  auto* xf = new TWbXF(&ss->XFs());
  std::unique_ptr<TWbXF> guard(xf);
  ss->SetDefaultXFParts(xf);
  xf->SetFont(ModelFont(r.U8(0)));
  uint8_t fmt = r.U8(1);
  if (fmt < FOldFormatMap.size()) xf->SetNumFmt(ss->NumFmts().GetItems(FOldFormatMap[fmt]));
  ss->XFs().AddXF(guard.release());
  // Only the first 21 XFs read are fixed.
  if (++FXFCount <= 21) xf->SetFixed(true);
}
