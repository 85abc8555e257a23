// The worksheet parts: the sheet's own sub-parts first (kept parts, the comments'
// drawing, printer settings, comments, tables, pivot tables), then the sheet
// with its columns, rows and cells streamed from the cell store, merged cells
// and hyperlinks. A sheet read with its part kept whose cells changed gets
// only its rows from the cell store, inside the rest of its part as read; when
// they changed only below the rows read, those go out as read (copied from
// the file read) and only the rows after them come from the cell store. Its
// settings that changed go into the rest of the part as read.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

#include "excel/XLSModelRules.h"
#include "excel/XLSWriteXLSX.h"
#include "excel/XLSWriteXLSXInternal.h"
#include "ooxml/XLSZip.h"
#include "ooxml/XLSZlib.h"
#include "spreadsheet/WbUtils.h"

using namespace xlsxwrite;

namespace {

std::size_t IntToChars(int64_t AValue, char* out) {
  auto res = std::to_chars(out, out + 24, AValue);
  return std::size_t(res.ptr - out);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A stream that bytes are only written through, on their way to another.
class TWriteThroughStream : public TStream {
public:
  explicit TWriteThroughStream(TStream& ATarget) : FTarget(ATarget) {}
  std::int64_t Read(void*, std::int64_t) override { throw EStreamError("Stream read error"); }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { throw EStreamError("Stream seek error"); }
  void SetSize(std::int64_t) override { throw EStreamError("Stream write error"); }

protected:
  TStream& FTarget;
};

// Puts a prefix before the name of every tag written through it (the text
// and attribute values that pass hold no "<"): the rows of a sheet whose
// part names the main namespace by a prefix get it too.
class TPrefixingStream : public TWriteThroughStream {
public:
  TPrefixingStream(TStream& ATarget, const std::string& APrefix)
      : TWriteThroughStream(ATarget), FPrefix(APrefix + ":") {}

  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    if (ACount <= 0) return 0;
    const char* p = static_cast<const char*>(ABuffer);
    const char* end = p + ACount;
    FOut.clear();
    FOut.reserve(size_t(ACount) + size_t(ACount) / 4);
    while (p < end) {
      if (FAfterOpen) {
        FAfterOpen = false;
        if (*p == '/') FOut += *p++;
        FOut += FPrefix;
        continue;
      }
      const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
      if (lt == nullptr) {
        FOut.append(p, size_t(end - p));
        break;
      }
      FOut.append(p, size_t(lt - p + 1));
      p = lt + 1;
      FAfterOpen = true;
    }
    FTarget.WriteBuffer(FOut.data(), std::int64_t(FOut.size()));
    return ACount;
  }

private:
  std::string FPrefix, FOut;
  bool FAfterOpen = false;  // the last byte passed was "<"
};

// Drops the first bytes written through it, which must be those given: the
// start tag the writer puts before rows that go inside one as read.
class TSkippingStream : public TWriteThroughStream {
public:
  TSkippingStream(TStream& ATarget, std::string_view ASkip) : TWriteThroughStream(ATarget), FSkip(ASkip) {}

  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    if (ACount <= 0) return 0;
    const char* p = static_cast<const char*>(ABuffer);
    size_t n = size_t(ACount);
    if (!FSkip.empty()) {
      const size_t k = std::min(n, FSkip.size());
      if (std::memcmp(p, FSkip.data(), k) != 0) throw Exception("Invalid worksheet frame");
      FSkip.remove_prefix(k);
      p += k;
      n -= k;
    }
    if (n > 0) FTarget.WriteBuffer(p, std::int64_t(n));
    return ACount;
  }

private:
  std::string_view FSkip;
};

// Whether the rows of a kept sheet part go out as read: they were told apart
// in the part, the file read is still there as it was, and the cells changed
// only below them. When sheets are gone, formulas in the rows may have to change.
bool KeepsRowsAsRead(const TWbKeptSheetFrame& AFrame, const TWbSourceFile* ASource, bool ASheetsGone) {
  if (ASheetsGone || ASource == nullptr || AFrame.Open.empty() || AFrame.RowsFrom < 0 ||
      AFrame.RowsTo < AFrame.RowsFrom || !AFrame.Part.Readable() ||
      std::uint64_t(AFrame.RowsTo) > AFrame.Part.UncompressedSize)
    return false;
  return AFrame.FirstRowChanged > AFrame.LastRowRead && ASource->Unchanged();
}

// The head of a kept worksheet part with the ref of its dimension element set
// to the area; unchanged when it has no dimension or the area is unset.
std::string WithDimension(const std::string& AHead, const TXLSCellArea& AArea) {
  if (!CellAreaAssigned(AArea)) return AHead;
  static constexpr std::string_view kName = "dimension";
  for (size_t at = AHead.find(kName); at != std::string::npos; at = AHead.find(kName, at + 1)) {
    size_t lt = at;
    if (lt > 0 && AHead[lt - 1] == ':')
      for (--lt; lt > 0 && AHead[lt - 1] != '<' && AHead[lt - 1] != ':' && !IsBlank(AHead[lt - 1]);) --lt;
    const size_t after = at + kName.size();
    if (lt == 0 || AHead[lt - 1] != '<' || after >= AHead.size() ||
        !(IsBlank(AHead[after]) || AHead[after] == '/' || AHead[after] == '>'))
      continue;
    const size_t start = lt - 1, end = TagEnd(AHead, start);
    if (end == std::string::npos) return AHead;
    const std::string_view tag = std::string_view(AHead).substr(start, end - start);
    size_t to = 0;
    const std::string_view ref = Attribute(tag, "ref", nullptr, &to);
    if (to == 0) return AHead;
    const size_t value = start + size_t(ref.data() - tag.data());
    return AHead.substr(0, value) + CellAreaToAreaStr(AArea) + AHead.substr(value + ref.size());
  }
  return AHead;
}

// A paper size other than the one a reader takes for a part without a page
// setup (that of the user's locale) keeps the element, also when it holds
// only defaults: Letter, the element's default, on a system whose paper is A4.
void KeepPaperSize(const TWbPageSetup& ASetup, std::uint8_t ALocale, TCT_PageSetup& AElement) {
  if (ASetup.PaperSize != ALocale) AElement.Flags |= 8;
}

// The settings of a sheet that changed (TWbSheetSettings), as the writer makes
// them from the model: a worksheet part of those elements.
std::string ChangedSettingsPart(TWbManager& AManager, TWbDataWorksheet& ASheet, std::uint32_t AChanged) {
  TOXDocXLSX doc;
  doc.Root->Namespaces->Add(kMainNs);
  TCT_Worksheet& ws = *doc.GetWorksheet();
  TSmlCopyContext c;
  c.Styles = AManager.StyleSheet();
  if (AChanged & wssViews)
    for (int i = 0; i < ASheet.SheetViews.Count(); ++i)
      ToElement_SheetView(c, *ASheet.SheetViews.GetItems(i), *ws.sheetViews->sheetView->Add());
  if (AChanged & wssProtection) ToElement_SheetProtection(c, ASheet.SheetProtection, *ws.sheetProtection);
  if (AChanged & wssPageSetup) {
    ToElement_PageSetup(c, ASheet.PageSetup, *ws.pageSetup);
    KeepPaperSize(ASheet.PageSetup, AManager.DefaultPaperSize(), *ws.pageSetup);
  }
  if (AChanged & wssHeaderFooter) ToElement_HeaderFooter(c, ASheet.HeaderFooter, *ws.headerFooter);
  if (AChanged & wssRowBreaks) ToElement_PageBreaks(c, ASheet.RowBreaks, *ws.rowBreaks);
  if (AChanged & wssColBreaks) ToElement_PageBreaks(c, ASheet.ColBreaks, *ws.colBreaks);
  TMemoryStream part;
  doc.SaveToStream<TCT_Worksheet>(part);
  return part.DataString();
}

}  // namespace

void TXLSWriteXLSX::WriteWorksheet(TWbDataWorksheet* ASheet, int AIndex) {
  FMergedCellIndex = 0;
  FHyperlinkIndex = 0;
  FCurrentSheet = ASheet;
  TWbFileData* data = FManager->FileData();
  TOPC_XLSX* opc = data->GetOPC();
  TOPCItem* item = opc->AddWorksheet(AIndex + 1);
  FCurrentSheetItem = item;
  data->WriteSheetParts(ASheet->KeptParts, item);

  TCT_Worksheet* ws = FDocument->GetWorksheet();
  TWbComments& comments = ASheet->Comments();
  if (!ASheet->VmlTree().IsEmpty() || comments.Count() > 0) ws->legacyDrawing->r_id = WriteVmlDrawing(item, AIndex);
  if (TMemoryStream* ps = ASheet->PageSetup.PrinterSettings()) ws->pageSetup->r_id = opc->AddPrinterSettings(item, *ps);
  TXLSWriteSheetData sheetData(this, FDocument->GetComments(), ws->sheetData.get(), ASheet);
  if (comments.Count() > 0) sheetData.WriteComments(FDocument.get(), item, AIndex);
  for (int i = 0; i < ASheet->Tables.Count(); ++i)
    ws->tableParts->tablePart->Add()->r_id = WriteTable(*ASheet->Tables.GetItems(i), item);
  ws->tableParts->count = ws->tableParts->tablePart->Count();
  WritePivotTables(ASheet);

  SetNamespaces(true);
  const bool streamed = FStreamed != nullptr && FStreamed->HasRows(ASheet->Name);
  const TXLSCellArea dim = streamed ? FStreamed->Dimension(ASheet->Name) : ASheet->GetDimension();
  if (CellAreaAssigned(dim)) ws->dimension->ref = CellAreaToAreaStr(dim);

  TStream* stream = opc->CreateItemStream(item);
  TSmlCopyContext c;
  c.Styles = FManager->StyleSheet();
  ToElement_Worksheet(c, *ASheet, *ws);
  KeepPaperSize(ASheet->PageSetup, FManager->DefaultPaperSize(), *ws->pageSetup);
  FDocument->OnWriteCol = [&sheetData](TCT_Col* col, bool& more) { sheetData.WriteColEvent(col, more); };
  if (ASheet->Columns.Count() > 0) ws->cols->Add();
  sheetData.SetupEvents();
  try {
    if (streamed) {
      WriteStreamedWorksheet(ASheet, stream);
    } else {
      TPipelinedStream pipe(*stream);
      FDocument->SaveToStream<TCT_Worksheet>(pipe);
      pipe.Finish();
    }
  } catch (...) {
    FDocument->OnWriteCol = nullptr;
    ws->Clear();
    throw;
  }
  FDocument->OnWriteCol = nullptr;
  opc->CloseItemStream(item, stream);
  opc->CloseItem(item);
  ws->Clear();
}

void TXLSWriteXLSX::WriteFramedWorksheet(TWbDataWorksheet* ASheet, int AIndex) {
  FCurrentSheet = ASheet;
  TWbFileData* data = FManager->FileData();
  TOPC_XLSX* opc = data->GetOPC();
  TOPCItem* item = opc->AddWorksheet(AIndex + 1);
  FCurrentSheetItem = item;
  // What the part names by relationship Id comes along under those Ids.
  data->WriteSheetParts(ASheet->KeptParts, item);
  WritePivotTables(ASheet);

  const TWbKeptSheetFrame& frame = *ASheet->KeptFrame;
  // Settings changed since the read go into the part as read.
  std::string head = frame.Head, tail = frame.Tail;
  if (frame.SettingsChanged != 0 &&
      !SheetSettingsAsRead(head, tail, ChangedSettingsPart(*FManager, *ASheet, frame.SettingsChanged),
                           frame.SettingsChanged))
    throw Exception("The settings of the sheet \"" + ASheet->Name + "\" can not be put into its part as read");
  head = WithDimension(head, ASheet->GetDimension());
  if (const TRemovedSheets* removed = RemovedSheets()) {
    DropRemovedSheetReferencesInXml(head, *removed, false);
    DropRemovedSheetReferencesInXml(tail, *removed, false);
  }
  TCT_Worksheet* ws = FDocument->GetWorksheet();
  TXLSWriteSheetData sheetData(this, nullptr, ws->sheetData.get(), ASheet);
  sheetData.SetupEvents();
  TOxWriteXML& writer = *FDocument->Writer;
  // Rows the run did not change go out as they were read, the cells' rows after them.
  const TWbSourceFile* source = FManager->FileData()->Source();
  const bool keepRows = !FManager->DirectWrite() && KeepsRowsAsRead(frame, source, RemovedSheets() != nullptr);
  if (keepRows) sheetData.StartAfterRow(frame.LastRowRead);
  TStream* stream = opc->CreateItemStream(item);
  try {
    TPipelinedStream pipe(*stream);
    pipe.WriteBuffer(head.data(), std::int64_t(head.size()));
    // The rows read, as they were, in the sheetData start tag read.
    if (keepRows) {
      pipe.WriteBuffer(frame.Open.data(), std::int64_t(frame.Open.size()));
      try {
        CopyZipEntryRange(source->Handle(), frame.Part, frame.RowsFrom, frame.RowsTo, pipe);
      } catch (const EZipEntryChanged&) {
        // Changed since the look that found it as read: the new workbook
        // would hold rows the run never read.
        throw Exception(source->ChangedText());
      }
    }
    // The sheetData and its rows in the namespace the sheetData had: under
    // its prefix, or declaring it again where the sheetData did. After the
    // rows read, the writer's own start tag is dropped.
    std::unique_ptr<TPrefixingStream> prefixing;
    if (!frame.Prefix.empty()) prefixing = std::make_unique<TPrefixingStream>(pipe, frame.Prefix);
    TSkippingStream rows(prefixing ? static_cast<TStream&>(*prefixing) : pipe,
                         keepRows ? std::string_view("<sheetData>\r") : std::string_view());
    writer.BeginFragment(rows);
    if (!keepRows && !frame.Namespace.empty()) writer.AddAttribute("xmlns", frame.Namespace);
    writer.BeginTag("sheetData");
    ws->sheetData->WriteElements(writer);
    writer.EndTag();
    writer.Flush();
    pipe.WriteBuffer(tail.data(), std::int64_t(tail.size()));
    pipe.Finish();
  } catch (...) {
    ws->Clear();
    throw;
  }
  opc->CloseItemStream(item, stream);
  opc->CloseItem(item);
  ws->Clear();
}

void TXLSWriteXLSX::WriteStreamedWorksheet(TWbDataWorksheet* ASheet, TStream* AStream) {
  auto* target = dynamic_cast<TCompressionStream*>(AStream);
  if (target == nullptr) throw Exception("Stream is not TCompressionStream");
  // The element with an empty sheetData, cut where the rows belong.
  TCT_SheetData* data = FDocument->GetWorksheet()->sheetData.get();
  data->OnWriteRow = [](TCT_Row*, bool& more) { more = false; };
  TMemoryStream frame;
  FDocument->SaveToStream<TCT_Worksheet>(frame);
  const std::string text = frame.DataString();
  static const std::string kOpen = "<sheetData>\r";
  const std::size_t at = text.find(kOpen);
  if (at == std::string::npos) throw Exception("Invalid worksheet frame");
  const std::size_t cut = at + kOpen.size();
  target->WriteBuffer(text.data(), std::int64_t(cut));
  FStreamed->AppendRows(ASheet->Name, *target);
  target->WriteBuffer(text.data() + cut, std::int64_t(text.size() - cut));
}

void TXLSWriteXLSX::WriteMergeCellEvent(TCT_MergeCell* AMergeCell, bool& AMore) {
  if (FCurrentSheet == nullptr) {
    AMore = false;
    return;
  }
  TWbMergedCells& merged = FCurrentSheet->MergedCells();
  if (AMergeCell == nullptr) {
    AMore = merged.Count() > 0;
    return;
  }
  AMore = FMergedCellIndex < merged.Count();
  if (!AMore) return;
  AMergeCell->ref = merged.GetItems(FMergedCellIndex++)->AsText();
}

void TXLSWriteXLSX::WriteHyperlinkEvent(TCT_Hyperlink* AHyperlink, bool& AMore) {
  if (FCurrentSheet == nullptr) {
    AMore = false;
    return;
  }
  TWbHyperlinks& links = FCurrentSheet->Hyperlinks();
  if (AHyperlink == nullptr) {
    AMore = links.Count() > 0;
    return;
  }
  AMore = FHyperlinkIndex < links.Count();
  if (!AMore) return;
  TWbHyperlink* h = links.GetHyperlink(FHyperlinkIndex++);
  if (h == nullptr) return;
  AHyperlink->ref = SmlAreaText(h->Area);
  AHyperlink->tooltip = h->Tooltip;
  AHyperlink->display = h->Display;
  if (h->Kind == 4) {
    AHyperlink->location = h->Address;
  } else {
    AHyperlink->location = h->Location;
    TOPCItem* link = FManager->FileData()->GetOPC()->AddHyperlink(FCurrentSheetItem, h->Address);
    AHyperlink->r_id = link->GetId();
  }
}

// ---- TXLSWriteSheetData -----------------------------------------------------------------

TXLSWriteSheetData::TXLSWriteSheetData(TXLSWriteXLSX* AWriter, TCT_Comments* AComments, TCT_SheetData* ASheetData,
                                       TWbDataWorksheet* ASheet)
    : FWriter(AWriter),
      FManager(AWriter->Manager()),
      FSheet(ASheet),
      FSheetData(ASheetData),
      FComments(AComments),
      FCells(&ASheet->Cells()) {}

void TXLSWriteSheetData::StartAfterRow(int ARow) { FCells->SetCurrentRow(ARow); }

void TXLSWriteSheetData::SetupEvents() {
  FColIndex = 0;
  if (FManager->DirectWrite() && FManager->EventCell() != nullptr && FSheet->Index == 0) {
    FSheetData->OnWriteRow = [this](TCT_Row* r, bool& more) { WriteDirectRowEvent(r, more); };
    FSheetData->row->OnWriteCell = [this](TCT_Cell* c, bool& more) { WriteDirectCellEvent(c, more); };
  } else {
    FSheetData->OnWriteRow = [this](TCT_Row* r, bool& more) { WriteRowEvent(r, more); };
    FSheetData->row->OnWriteCell = [this](TCT_Cell* c, bool& more) { WriteCellEvent(c, more); };
    FCells->SetCurrentRow(-1);
  }
  if (FComments != nullptr)
    FComments->commentList->OnWriteComment = [this](TCT_Comment* c, bool& more) { WriteCommentEvent(c, more); };
}

void TXLSWriteSheetData::WriteComments(TOXDocXLSX* ADocument, TOPCItem* ASheetItem, int AIndex) {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TWbComments& comments = FSheet->Comments();
  TOPCItem* item = opc->AddComments(ASheetItem, AIndex + 1);
  ADocument->Root->Namespaces->Clear();
  ADocument->Root->Namespaces->Add(kMainNs);
  TCT_Comments& e = *FComments;
  // Each author once, in the order of the comments that name them.
  e.authors->author->Clear();
  FAuthorIds.clear();
  for (int i = 0; i < comments.Count(); ++i) {
    const TWbComment* c = comments.Items.GetItems(i);
    const std::string name = c->AuthorIndex >= 0 && c->AuthorIndex < int(comments.Authors.size())
                                 ? comments.Authors[size_t(c->AuthorIndex)]
                                 : std::string();
    int at = e.authors->author->IndexOf(name);
    if (at < 0) {
      at = e.authors->author->Count();
      e.authors->author->Add(name);
    }
    FAuthorIds.push_back(at);
  }
  FCommentIndex = 0;
  e.commentList->OnWriteComment = [this](TCT_Comment* c, bool& more) { WriteCommentEvent(c, more); };
  TMemoryStream part;
  try {
    ADocument->SaveToStream<TCT_Comments>(part);
  } catch (...) {
    e.Clear();
    throw;
  }
  e.Clear();
  opc->WriteItem(item, part);
  opc->CloseItem(item);
}

void TXLSWriteSheetData::WriteCommentEvent(TCT_Comment* AComment, bool& AMore) {
  TWbComments& comments = FSheet->Comments();
  AMore = FCommentIndex < comments.Count();
  if (!AMore) return;
  const TWbComment* c = comments.Items.GetItems(FCommentIndex);
  AComment->ref = ColRowToRefStr(c->Col, c->Row);
  AComment->authorId = FAuthorIds[size_t(FCommentIndex)];
  AComment->guid = c->Guid;
  if (c->Text) AComment->text->Assign(*c->Text);
  ++FCommentIndex;
}

void TXLSWriteSheetData::WriteRowEvent(TCT_Row* ARow, bool& AMore) {
  AMore = FCells->NextRow();
  if (!AMore) return;
  ARow->Clear();
  ARow->r = FCells->CurrentRow() + 1;
  const TXLSRowAttributes a = TXLSRowAttributes::Read(FCells->CurrentRowAttributes());
  ARow->ht = a.Height == 0xFFFF ? 0.0 : a.Height / 20.0;
  ARow->hidden = (a.Options & 1) != 0;
  ARow->customHeight = (a.Options & 2) != 0;
  ARow->collapsed = (a.Options & 4) != 0;
  ARow->thickTop = (a.Options & 8) != 0;
  ARow->thickBot = (a.Options & 16) != 0;
  ARow->ph = (a.Options & 32) != 0;
  ARow->outlineLevel = a.OutlineLevel;
  ARow->customFormat = a.XF != 0;
  if (a.XF != 0) ARow->s = a.XF;
  FCells->BeginCells();
}

void TXLSWriteSheetData::WriteCellEvent(TCT_Cell* ACell, bool& AMore) {
  AMore = FCells->NextCell();
  if (!AMore) return;
  char buf[40];
  ACell->r.assign(buf, PutColRowRef(buf, FCells->CurrentCol(), FCells->CurrentRow()));
  const TXLSCellItem& cell = FCells->CurrentCell();
  if (cell.Code & XLS_CODE_XF) {
    const uint16_t xf = FCells->GetCellXF(cell);
    if (xf != 0) ACell->s = xf;
  }
  const uint8_t code = cell.Code & XLS_CODE_MASK;
  switch (TXLSCellMMU::CellTypeOf(cell.Code)) {
    case xctBlank: break;
    case xctBoolean:
      ACell->t = 0;  // b
      ACell->v = FCells->GetBoolean(cell) ? "1" : "0";
      break;
    case xctError:
      ACell->t = 3;  // e
      ACell->v = CellErrorToErrorText(FCells->GetError(cell));
      break;
    case xctString: {
      if (code != xcSST16 && code != xcSST32) throw Exception("Invalid string XLate");
      ACell->t = 4;  // s
      ACell->v.assign(buf, IntToChars(FCells->GetSSTIndex(cell), buf));
      break;
    }
    case xctFloat: {
      if (code < xcInt8 || code > xcDouble) throw Exception("Invalid float XLate");
      std::size_t n;
      if (code <= xcInt32)
        n = IntToChars(int64_t(FCells->GetFloat(cell)), buf);
      else
        n = XmlFloatToCharsShortest(FCells->GetFloat(cell), buf);
      ACell->v.assign(buf, n);
      break;
    }
    case xctFloatFormula:
    case xctStringFormula:
    case xctBooleanFormula:
    case xctErrorFormula: {
      FCells->LoadCurrentFormula();
      TXLSFormulaHelper& f = FCells->Formula();
      TCT_CellFormula& fe = *ACell->f;
      fe.t = uint8_t(f.FormulaType == xcftArray ? 1 : f.FormulaType == xcftDataTable ? 2 : 0);
      if (f.HasRange) fe.ref = f.GetRefText();
      if (f.IsDataTable) {
        fe.r1 = f.GetR1Text();
        if (f.R2Col != 0xFFFF) fe.r2 = f.GetR2Text();
        fe.dt2D = (f.DataTableOptions & 1) != 0;
        fe.dtr = (f.DataTableOptions & 2) != 0;
        fe.del1 = (f.DataTableOptions & 4) != 0;
        fe.del2 = (f.DataTableOptions & 8) != 0;
      } else if (f.IsCompiled() && FWriter->FormulaHandler() != nullptr) {
        fe.Text = FWriter->FormulaHandler()->TokensToText(*FCells, FSheet->Index, FCells->CurrentCol(),
                                                          FCells->CurrentRow(), f.Tokens(), f.TokensLength());
      } else {
        fe.Text = f.Formula;
      }
      fe.aca = (f.Options & 1) != 0;
      fe.ca = (f.Options & 2) != 0;
      fe.bx = (f.Options & 4) != 0;
      ACell->cm = f.Options >> 4;
      if (f.Options & 8) break;  // read without a result: none is written
      // The result a read workbook kept may be of rows the run changed.
      if (FWriter->DropsFormulaResults()) break;
      if (const TRemovedSheets* removed = FWriter->RemovedSheets()) {
        // A reference into a sheet that is gone: its result went with the sheet.
        std::string text = DropRemovedSheetReferences(fe.Text, *removed);
        if (text != fe.Text || UsesChangedName(fe.Text, *removed)) {
          fe.Text = std::move(text);
          break;
        }
      }
      switch (f.CellType) {
        case xctStringFormula:
          ACell->t = 5;  // str
          ACell->v = f.GetString();
          break;
        case xctBooleanFormula:
          ACell->t = 0;
          ACell->v = f.GetBoolean() ? "1" : "0";
          break;
        case xctErrorFormula:
          ACell->t = 3;
          ACell->v = f.GetErrorText();
          break;
        default: ACell->v.assign(buf, XmlFloatToCharsShortest(f.GetFloat(), buf)); break;
      }
      break;
    }
    default: break;
  }
}

void TXLSWriteSheetData::WriteDirectRowEvent(TCT_Row* ARow, bool& AMore) {
  TXLSEventCell* c = FManager->EventCell();
  FManager->FireWriteCell(true);
  AMore = c->IsAssigned();
  if (!AMore) return;
  if (c->Row() > c->LastWrittenRow()) {
    ARow->Clear();
    ARow->r = c->Row() + 1;
  } else {
    FManager->Errors()->Error("", 1005);
  }
}

void TXLSWriteSheetData::WriteDirectCellEvent(TCT_Cell* ACell, bool& AMore) {
  TXLSEventCell* c = FManager->EventCell();
  FManager->FireWriteCell(false);
  AMore = c->IsAssigned();
  if (!AMore) return;
  FManager->EventCellMoved();
  if (!c->Moved()) {
    FManager->Errors()->Error("", 1005);
    c->ClearValue();
    return;
  }
  char buf[40];
  ACell->r.assign(buf, PutColRowRef(buf, c->Col(), c->Row()));
  if (c->IsFormula()) ACell->f->Text = c->GetFormula();
  switch (c->GetCellType()) {
    case xctBoolean:
    case xctBooleanFormula:
      ACell->t = 0;
      ACell->v = c->GetAsBoolean() ? "1" : "0";
      break;
    case xctError:
    case xctErrorFormula:
      ACell->t = 3;
      ACell->v = CellErrorToErrorText(uint8_t(c->GetAsError()));
      break;
    case xctString:
    case xctStringFormula:
      ACell->t = 5;
      ACell->v = c->GetAsString();
      break;
    case xctFloat:
    case xctFloatFormula: ACell->v.assign(buf, XmlFloatToCharsShortest(c->GetAsFloat(), buf)); break;
    default: break;
  }
  c->ClearValue();
}

void TXLSWriteSheetData::WriteColEvent(TCT_Col* ACol, bool& AMore) {
  AMore = FColIndex < FSheet->Columns.Count();
  if (!AMore) return;
  const TWbColumn& c = *FSheet->Columns.GetItems(FColIndex++);
  ACol->min = c.FirstCol + 1;
  ACol->max = c.LastCol + 1;
  ACol->width = c.Width;
  ACol->style = c.XF ? c.XF->Index : 0;
  ACol->hidden = (c.Options & 1) != 0;
  ACol->bestFit = (c.Options & 2) != 0;
  ACol->customWidth = (c.Options & 4) != 0;
  ACol->phonetic = (c.Options & 8) != 0;
  ACol->collapsed = (c.Options & 16) != 0;
  ACol->outlineLevel = c.OutlineLevel;
}
