#include "excel/XLSWriteXLSX.h"

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "ooxml/oxParseDocPropsApp.h"
#include "ooxml/oxPXMLUtils.h"
#include "ooxml/oxParserXLSX.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Utf.h"
#include "spreadsheet/WbManager.h"

namespace {

const char* const kMainNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
const char* const kRelNs =
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// The model root's list separator is "," while the package is written (formula
// texts use it); the previous one comes back on every exit.
class TSeparatorScope {
public:
  explicit TSeparatorScope(TWbManager* AManager) : FManager(AManager), FList(AManager->ListSeparator()) {
    FManager->SetListSeparator(',');
  }
  ~TSeparatorScope() { FManager->SetListSeparator(FList); }
  TSeparatorScope(const TSeparatorScope&) = delete;
  TSeparatorScope& operator=(const TSeparatorScope&) = delete;

private:
  TWbManager* FManager;
  char FList;
};

// Hands the blocks of an entry stream to a second thread, which compresses them
// into the package while the next block of XML is made. The bytes reach the
// target in the order written; a failure on either side ends both.
class TPipelinedStream : public TStream {
public:
  explicit TPipelinedStream(TStream& ATarget) : FTarget(ATarget), FWorker([this] { Run(); }) {}
  ~TPipelinedStream() override { Stop(); }
  TPipelinedStream(const TPipelinedStream&) = delete;
  TPipelinedStream& operator=(const TPipelinedStream&) = delete;

  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override {
    if (ACount <= 0) return 0;
    std::unique_lock<std::mutex> lock(FMutex);
    FChanged.wait(lock, [this] { return FQueue.size() < kMaxQueued || FError; });
    if (FError) std::rethrow_exception(FError);
    std::vector<char> block;
    if (!FFree.empty()) {
      block = std::move(FFree.back());
      FFree.pop_back();
    }
    block.assign(static_cast<const char*>(ABuffer), static_cast<const char*>(ABuffer) + ACount);
    FQueue.push_back(std::move(block));
    FWritten += ACount;
    FChanged.notify_all();
    return ACount;
  }
  std::int64_t Read(void*, std::int64_t) override { throw EStreamError("Stream read error"); }
  std::int64_t Seek(std::int64_t AOffset, TSeekOrigin AOrigin) override {
    if (AOffset == 0 && AOrigin != soBeginning) return FWritten;
    throw EStreamError("Stream seek error");
  }
  void SetSize(std::int64_t) override { throw EStreamError("Stream write error"); }

  // Waits until every block has reached the target; raises what the target raised.
  void Finish() {
    Stop();
    if (FError) std::rethrow_exception(FError);
  }

private:
  static constexpr std::size_t kMaxQueued = 4;
  TStream& FTarget;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::vector<char>> FQueue;
  std::vector<std::vector<char>> FFree;
  std::int64_t FWritten = 0;
  bool FClosing = false;
  std::exception_ptr FError;
  std::thread FWorker;

  void Run() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
      FChanged.wait(lock, [this] { return !FQueue.empty() || FClosing; });
      if (FQueue.empty()) return;
      std::vector<char> block = std::move(FQueue.front());
      FQueue.pop_front();
      lock.unlock();
      try {
        if (!FError) FTarget.WriteBuffer(block.data(), std::int64_t(block.size()));
      } catch (...) {
        lock.lock();
        FError = std::current_exception();
        FQueue.clear();
        FChanged.notify_all();
        continue;
      }
      lock.lock();
      FFree.push_back(std::move(block));
      FChanged.notify_all();
    }
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FClosing = true;
      FChanged.notify_all();
    }
    if (FWorker.joinable()) FWorker.join();
  }
};

// A1 reference of a 0-based column and row into buf (at least 16 bytes).
std::size_t RefToChars(int ACol, int ARow, char* buf) {
  char letters[4];
  int n = 0;
  int c = ACol + 1;
  while (c > 0 && n < 4) {
    int rem = (c - 1) % 26;
    letters[n++] = char('A' + rem);
    c = (c - 1) / 26;
  }
  std::size_t len = 0;
  while (n > 0) buf[len++] = letters[--n];
  auto res = std::to_chars(buf + len, buf + 16, ARow + 1);
  return std::size_t(res.ptr - buf);
}

std::string AreaText(const TXLSCellArea& AArea) {
  if (!CellAreaAssigned(AArea)) return std::string();
  return CellAreaToAreaStr(AArea);
}

// The areas as a list of A1 texts (written blank-separated).
void Sqref(const TBaseCellAreas& AAreas, TStringOxList& AList) {
  AList.Clear();
  for (int i = 0; i < AAreas.Count(); ++i) AList.Add(AAreas.GetItems(i)->AsText());
}

// ---- conversion rules ----------------------------------------------------------------

void ColorRule(const TWbColor& AColor, TCT_Color& AElement) {
  switch (AColor.Kind & 0x7F) {
    case wckAuto: AElement.auto_ = 1; break;
    case wckIndexed: AElement.indexed = AColor.Index; break;
    case wckRGB: AElement.rgb = int64_t(AColor.ARGB); break;
    case wckTheme: AElement.theme = AColor.Index; break;
    default: break;
  }
  AElement.tint = AColor.Tint;
}

uint8_t EnumRule(uint8_t AValue) { return AValue == 0 ? 255 : AValue; }

uint8_t UnderlineOrdinal(TWbUnderline AUnderline) {
  switch (AUnderline) {
    case xulSingle: return 0;
    case xulDouble: return 1;
    case xulSingleAccount: return 2;
    case xulDoubleAccount: return 3;
    default: return 4;
  }
}

// The font rule, for a font element and for a run's rPr (whose name is rFont).
template <class TElement>
void FontRuleBody(const TWbFont& AFont, TElement& AElement, TCT_FontName& AName) {
  AElement.charset->val = AFont.Charset();
  AElement.family->val = AFont.Family();
  AName.val = AFont.Name();
  AElement.sz->val = AFont.Size();
  ColorRule(AFont.Color(), *AElement.color);
  const TWbFontStyles s = AFont.Style();
  AElement.b->val = (s & 1) != 0;
  AElement.i->val = (s & 2) != 0;
  AElement.strike->val = (s & 4) != 0;
  AElement.outline->val = (s & 8) != 0;
  AElement.shadow->val = (s & 16) != 0;
  AElement.condense->val = (s & 32) != 0;
  AElement.extend->val = (s & 64) != 0;
  if (AFont.Scheme() != 0) AElement.scheme->val = AFont.Scheme();
  if (AFont.SubSuperscript() != xssNone) AElement.vertAlign->val = uint8_t(AFont.SubSuperscript());
  AElement.u->val = UnderlineOrdinal(AFont.Underline());
}

void FontRule(const TWbFont& AFont, TCT_Font& AElement) { FontRuleBody(AFont, AElement, *AElement.name); }
void FontRule(const TWbFont& AFont, TCT_RPrElt& AElement) { FontRuleBody(AFont, AElement, *AElement.rFont); }

void FillRule(const TWbFill& AFill, TCT_Fill& AElement) {
  if (AFill.IsGradient()) {
    const TWbGradientFill& g = *AFill.Gradient();
    TCT_GradientFill& e = *AElement.gradientFill;
    for (int i = 0; i < g.Stops().Count(); ++i) {
      TWbGradientStop* stop = const_cast<TWbGradientFill&>(g).Stops().GetItems(i);
      TCT_GradientStop* s = e.stop->Add();
      s->position = stop->Position;
      ColorRule(stop->Color, *s->color);
    }
    e.type = g.GradientType == 0 ? 255 : g.GradientType;
    e.degree = g.Degree;
    e.left = g.GetCorner(gfcLeft);
    e.right = g.GetCorner(gfcRight);
    e.top = g.GetCorner(gfcTop);
    e.bottom = g.GetCorner(gfcBottom);
  } else {
    TCT_PatternFill& e = *AElement.patternFill;
    e.patternType = EnumRule(AFill.PatternType());
    ColorRule(AFill.FgColor(), *e.fgColor);
    ColorRule(AFill.BgColor(), *e.bgColor);
  }
}

void BorderLine(const TWbBorderPr& ALine, TCT_BorderPr& AElement) {
  if (ALine.Style != cbsNone) AElement.style = ALine.Style;
  ColorRule(ALine.Color, *AElement.color);
}

void BorderRule(const TWbBorder& ABorder, TCT_Border& AElement) {
  AElement.diagonalUp = (ABorder.Options() & 2) != 0;
  AElement.diagonalDown = (ABorder.Options() & 1) != 0;
  AElement.outline = (ABorder.Options() & 4) != 0;
  BorderLine(ABorder.Line(wblLeft), *AElement.left);
  BorderLine(ABorder.Line(wblRight), *AElement.right);
  BorderLine(ABorder.Line(wblTop), *AElement.top);
  BorderLine(ABorder.Line(wblBottom), *AElement.bottom);
  BorderLine(ABorder.Line(wblDiagonal), *AElement.diagonal);
  BorderLine(ABorder.Line(wblVertical), *AElement.vertical);
  BorderLine(ABorder.Line(wblHorizontal), *AElement.horizontal);
}

void AlignmentRule(const TWbCellAlignment& AAlign, TCT_CellAlignment& AElement) {
  AElement.horizontal = EnumRule(AAlign.Horizontal());
  if (AAlign.Vertical() != 2) AElement.vertical = AAlign.Vertical();
  AElement.textRotation = AAlign.Rotation();
  AElement.wrapText = (AAlign.Options() & 1) != 0;
  AElement.shrinkToFit = (AAlign.Options() & 2) != 0;
  AElement.justifyLastLine = (AAlign.Options() & 4) != 0;
  AElement.indent = AAlign.Indent();
  AElement.relativeIndent = AAlign.RelativeIndent();
  AElement.readingOrder = AAlign.ReadingOrder();
}

void ProtectionRule(uint8_t AFlags, TCT_CellProtection& AElement) {
  AElement.locked = (AFlags & 1) != 0;
  AElement.hidden = (AFlags & 2) != 0;
}

void XFRule(const TWbXF* AXF, TCT_Xf& AElement) {
  if (AXF == nullptr) return;  // an empty slot keeps its place with default values
  const uint8_t a = AXF->Apply();
  AElement.applyNumberFormat = (a & 1) != 0;
  AElement.applyFont = (a & 2) != 0;
  AElement.applyFill = (a & 4) != 0;
  AElement.applyBorder = (a & 8) != 0;
  AElement.applyAlignment = (a & 16) != 0;
  AElement.applyProtection = (a & 32) != 0;
  if (AXF->NumFmt()) AElement.numFmtId = AXF->NumFmt()->Index;
  if (AXF->Font()) AElement.fontId = AXF->Font()->Index;
  if (AXF->Fill()) AElement.fillId = AXF->Fill()->Index;
  if (AXF->Border()) AElement.borderId = AXF->Border()->Index;
  if (AXF->Parent()) AElement.xfId = AXF->Parent()->Index;
  AlignmentRule(AXF->Alignment(), *AElement.alignment);
  ProtectionRule(AXF->Protection(), *AElement.protection);
  AElement.quotePrefix = AXF->QuotePrefix();
  AElement.pivotButton = AXF->PivotButton();
}

// Rich-text rule over the text in UTF-16 units and its font runs.
void RichTextRule(const std::u16string& AText, const TWbFontRun* ARuns, int ACount, TCT_Rst& AElement) {
  if (ACount <= 0 || ARuns == nullptr) {
    AElement.t = Utf16ToUtf8(AText);
    return;
  }
  auto piece = [&](std::size_t from, std::size_t to) {
    from = std::min(from, AText.size());
    to = std::min(std::max(to, from), AText.size());
    return Utf16ToUtf8(std::u16string_view(AText).substr(from, to - from));
  };
  if (ARuns[0].Index > 0) AElement.r->Add()->t = piece(0, std::size_t(ARuns[0].Index));
  for (int i = 0; i < ACount; ++i) {
    std::size_t from = std::size_t(std::max(0, ARuns[i].Index));
    std::size_t to = i + 1 < ACount ? std::size_t(std::max(0, ARuns[i + 1].Index)) : AText.size();
    TCT_RElt* r = AElement.r->Add();
    r->t = piece(from, to);
    if (ARuns[i].Font != nullptr) FontRule(*ARuns[i].Font, *r->rPr);
  }
}

// The characters of a stored string as UTF-16 units (8-bit characters are code
// points 0-255 whatever the system's code page).
std::u16string StoredText(const TXLSString& AString) {
  const uint8_t* p = AString.Text();
  const std::size_t n = AString.Length();
  std::u16string out(n, u'\0');
  if (AString.IsUnicode())
    for (std::size_t i = 0; i < n; ++i) out[i] = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
  else
    for (std::size_t i = 0; i < n; ++i) out[i] = char16_t(p[i]);
  return out;
}

std::size_t IntToChars(int64_t AValue, char* out) {
  auto res = std::to_chars(out, out + 24, AValue);
  return std::size_t(res.ptr - out);
}

}  // namespace

// ---- TXLSWriteXLSX ----------------------------------------------------------------------

TXLSWriteXLSX::TXLSWriteXLSX(TWbManager* AManager, TXLSFormulaHandler* AFormulaHandler)
    : FManager(AManager), FFormulaHandler(AFormulaHandler), FDocument(std::make_unique<TOXDocXLSX>()) {
  TCT_Worksheet* ws = FDocument->GetWorksheet();
  ws->mergeCells->OnWriteMergeCell = [this](TCT_MergeCell* m, bool& more) { WriteMergeCellEvent(m, more); };
  ws->hyperlinks->OnWriteHyperlink = [this](TCT_Hyperlink* h, bool& more) { WriteHyperlinkEvent(h, more); };
}

TXLSWriteXLSX::~TXLSWriteXLSX() = default;

void TXLSWriteXLSX::SaveToStream(TStream& AStream) {
  TSeparatorScope separators(FManager);
  TWbFileData* data = FManager->FileData();
  data->BeginWrite(AStream);
  data->GetOPC()->AddWorkbook();
  WriteDocPropsApp();
  WriteStyles();
  TWbDataWorksheets* sheets = FManager->Worksheets();
  for (int n = 0; n < sheets->Count(); ++n) {
    TWbDataWorksheet* sheet = sheets->GetItems(n);
    if (sheet->ChartSheet) throw Exception("Chart sheets can not be written: \"" + sheet->Name + "\"");
    WriteWorksheet(sheet, n);
  }
  WriteSST();
  WriteConnections();
  WriteWorkbook();
  data->EndWrite();
}

void TXLSWriteXLSX::WriteDocPropsApp() {
  TOXDocDocPropsApp* doc = FManager->FileData()->GetDocPropsApp();
  TCT_Properties* p = doc->GetProperties();
  TWbDataWorksheets* sheets = FManager->Worksheets();
  const int count = sheets->Count();
  p->Application = "Microsoft Excel";
  p->AppVersion = "12.000";
  TCT_Vector* pairs = p->HeadingPairs->vector.get();
  pairs->baseType = 0;  // variant
  pairs->size = 2;
  pairs->ResetVariants();
  pairs->GetVariants()->Add()->lpstr = "Worksheets";
  pairs->GetVariants()->Add()->i4 = count;
  TCT_Vector* titles = p->TitlesOfParts->vector.get();
  titles->baseType = 11;  // lpstr
  titles->size = count;
  titles->lpstr.Clear();
  for (int i = 0; i < count; ++i) titles->lpstr.Add(sheets->GetItems(i)->Name);
  TMemoryStream app;
  doc->SaveToStream(app);
  FManager->FileData()->GetOPC()->AddDocPropsApp(app);
}

void TXLSWriteXLSX::WriteStyles() {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TOPCItem* item = opc->AddStyles();
  FDocument->Root->Namespaces->Clear();
  FDocument->Root->Namespaces->Add(kMainNs);
  TCT_Stylesheet* st = FDocument->GetStyleSheet();
  TWbDataStyleSheet* model = FManager->StyleSheet();

  TWbNumberFormats& numFmts = model->NumFmts();
  int numFmtCount = 0;
  for (int i = 0; i < numFmts.Count(); ++i) {
    TWbNumberFormat* f = numFmts.GetItems(i);
    if (f == nullptr || !f->IsUserDefined()) continue;
    TCT_NumFmt* e = st->numFmts->numFmt->Add();
    e->numFmtId = f->Index;
    e->formatCode = f->FormatString();
    ++numFmtCount;
  }
  st->numFmts->count = numFmtCount;

  TWbFonts& fonts = model->Fonts();
  st->fonts->count = fonts.Count();
  for (int i = 0; i < fonts.Count(); ++i) {
    TCT_Font* e = st->fonts->font->Add();
    if (TWbFont* f = fonts.GetItems(i)) FontRule(*f, *e);
  }

  TWbFills& fills = model->Fills();
  for (int i = 0; i < fills.Count(); ++i) {
    TCT_Fill* e = st->fills->fill->Add();
    if (TWbFill* f = fills.GetItems(i)) FillRule(*f, *e);
  }
  st->fills->count = fills.Count();

  TWbBorders& borders = model->Borders();
  st->borders->count = borders.Count();
  for (int i = 0; i < borders.Count(); ++i) {
    TCT_Border* e = st->borders->border->Add();
    if (TWbBorder* b = borders.GetItems(i)) BorderRule(*b, *e);
  }

  TWbXFs& styleXFs = model->StyleXFs();
  st->cellStyleXfs->count = styleXFs.Count();
  for (int i = 0; i < styleXFs.Count(); ++i) XFRule(styleXFs.GetItems(i), *st->cellStyleXfs->xf->Add());

  TWbXFs& xfs = model->XFs();
  st->cellXfs->count = xfs.Count();
  for (int i = 0; i < xfs.Count(); ++i) XFRule(xfs.GetItems(i), *st->cellXfs->xf->Add());

  TWbCellStyles& styles = model->CellStyles();
  st->cellStyles->count = styles.Count();
  for (int i = 0; i < styles.Count(); ++i) {
    TCT_CellStyle* e = st->cellStyles->cellStyle->Add();
    TWbCellStyle* s = styles.GetItems(i);
    if (s == nullptr) continue;
    e->builtinId = s->BuiltInId;
    e->customBuiltin = s->CustomBuiltIn;
    e->hidden = s->Hidden;
    e->iLevel = s->ILevel;
    e->name = s->Name;
    e->xfId = s->XF ? s->XF->Index : 0;
  }

  TWbDXFs& dxfs = model->DXFs();
  st->dxfs->count = dxfs.Count();
  for (int i = 0; i < dxfs.Count(); ++i) {
    TCT_Dxf* e = st->dxfs->dxf->Add();
    TWbDXF* d = dxfs.GetItems(i);
    if (d == nullptr) continue;
    if (d->Font()) FontRule(*d->Font(), *e->font);
    if (d->NumFmt() && !d->NumFmt()->FormatString().empty()) {
      e->numFmt->numFmtId = d->NumFmt()->Index;
      e->numFmt->formatCode = d->NumFmt()->FormatString();
    }
    if (d->Fill()) FillRule(*d->Fill(), *e->fill);
    if (d->Alignment()) AlignmentRule(*d->Alignment(), *e->alignment);
    ProtectionRule(d->Protection, *e->protection);
  }

  TWbTableStyles& tableStyles = model->TableStyles();
  st->tableStyles->defaultTableStyle = tableStyles.DefaultTableStyle;
  st->tableStyles->defaultPivotStyle = tableStyles.DefaultPivotStyle;
  st->tableStyles->count = tableStyles.Count();
  for (int i = 0; i < tableStyles.Count(); ++i) {
    TWbTableStyle* ts = tableStyles.GetItems(i);
    if (ts == nullptr) continue;
    TCT_TableStyle* e = st->tableStyles->tableStyle->Add();
    e->name = ts->Name;
    e->pivot = ts->Pivot;
    e->table = ts->Table;
    for (int k = 0; k < ts->Elements().Count(); ++k) {
      TWbTableStyleElement* el = ts->Elements().GetItems(k);
      TCT_TableStyleElement* ee = e->tableStyleElement->Add();
      ee->type = el->Type;
      ee->size = el->Size;
      ee->dxfId = el->DXF ? el->DXF->Index : 0;
    }
  }

  TWbIndexColorObjs& indexed = model->IndexedColors();
  for (int i = 0; i < indexed.Count(); ++i)
    if (TWbIndexColorObj* c = indexed.GetItems(i)) st->colors->indexedColors->rgbColor->Add()->rgb = c->RGB;
  TWbColorObjs& mru = model->MruColors();
  for (int i = 0; i < mru.Count(); ++i)
    if (TWbColorObj* c = mru.GetItems(i)) ColorRule(c->Color, *st->colors->mruColors->color->Add());

  TMemoryStream part;
  FDocument->SaveToStream<TCT_Stylesheet>(part);
  opc->WriteItem(item, part);
  opc->CloseItem(item);
  st->Clear();
}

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
  if (TMemoryStream* ps = ASheet->PageSetup.PrinterSettings()) ws->pageSetup->r_id = opc->AddPrinterSettings(item, *ps);

  FDocument->Root->Namespaces->Clear();
  FDocument->Root->Namespaces->Add(kMainNs);
  FDocument->Root->Namespaces->Add(kRelNs);
  const TXLSCellArea dim = ASheet->GetDimension();
  if (CellAreaAssigned(dim)) ws->dimension->ref = CellAreaToAreaStr(dim);

  TStream* stream = opc->CreateItemStream(item);
  FillWorksheet(ASheet);
  {
    TXLSWriteSheetData sheetData(this, FDocument->GetComments(), ws->sheetData.get(), ASheet);
    FDocument->OnWriteCol = [&sheetData](TCT_Col* c, bool& more) { sheetData.WriteColEvent(c, more); };
    if (ASheet->Columns.Count() > 0) ws->cols->Add();
    sheetData.SetupEvents();
    try {
      TPipelinedStream pipe(*stream);
      FDocument->SaveToStream<TCT_Worksheet>(pipe);
      pipe.Finish();
    } catch (...) {
      FDocument->OnWriteCol = nullptr;
      throw;
    }
    FDocument->OnWriteCol = nullptr;
  }
  opc->CloseItemStream(item, stream);
  opc->CloseItem(item);
  ws->Clear();
}

void TXLSWriteXLSX::FillWorksheet(TWbDataWorksheet* S) {
  TCT_Worksheet* ws = FDocument->GetWorksheet();

  // sheetPr
  TCT_SheetPr& pr = *ws->sheetPr;
  pr.syncHorizontal = S->SheetPr.SyncHorizontal;
  pr.syncVertical = S->SheetPr.SyncVertical;
  pr.syncRef = AreaText(S->SheetPr.SyncRef);
  pr.transitionEvaluation = S->SheetPr.TransitionEvaluation;
  pr.transitionEntry = S->SheetPr.TransitionEntry;
  pr.published = S->SheetPr.Published;
  pr.codeName = S->SheetPr.CodeName;
  pr.filterMode = S->SheetPr.FilterMode;
  pr.enableFormatConditionsCalculation = S->SheetPr.EnableFormatConditionsCalculation;
  if ((S->SheetPr.TabColor.Kind & 0x7F) != wckUnassigned) ColorRule(S->SheetPr.TabColor, *pr.tabColor);
  pr.outlinePr->applyStyles = S->SheetPr.ApplyStyles;
  pr.outlinePr->summaryBelow = S->SheetPr.SummaryBelow;
  pr.outlinePr->summaryRight = S->SheetPr.SummaryRight;
  pr.outlinePr->showOutlineSymbols = S->SheetPr.ShowOutlineSymbols;
  pr.pageSetUpPr->autoPageBreaks = S->SheetPr.AutoPageBreaks;
  pr.pageSetUpPr->fitToPage = S->SheetPr.FitToPage;

  // sheetViews
  for (int i = 0; i < S->SheetViews.Count(); ++i) {
    const TWbSheetView& v = *S->SheetViews.GetItems(i);
    TCT_SheetView* e = ws->sheetViews->sheetView->Add();
    e->windowProtection = v.WindowProtection;
    e->showFormulas = v.ShowFormulas;
    e->showGridLines = v.ShowGridLines;
    e->showRowColHeaders = v.ShowRowColHeaders;
    e->showZeros = v.ShowZeros;
    e->rightToLeft = v.RightToLeft;
    e->tabSelected = v.TabSelected;
    e->showRuler = v.ShowRuler;
    e->showOutlineSymbols = v.ShowOutlineSymbols;
    e->defaultGridColor = v.DefaultGridColor;
    e->showWhiteSpace = v.ShowWhiteSpace;
    e->view = v.View;
    e->topLeftCell = AreaText(v.TopLeftCell);
    e->colorId = v.ColorId;
    e->zoomScale = v.ZoomScale;
    e->zoomScaleNormal = v.ZoomScaleNormal;
    e->zoomScaleSheetLayoutView = v.ZoomScaleSheetLayoutView;
    e->zoomScalePageLayoutView = v.ZoomScalePageLayoutView;
    e->workbookViewId = v.WorkbookViewId;
    if (v.Pane.Assigned) {
      e->pane->xSplit = v.Pane.XSplit;
      e->pane->ySplit = v.Pane.YSplit;
      e->pane->topLeftCell = AreaText(v.Pane.TopLeftCell);
      e->pane->activePane = v.Pane.ActivePane;
      e->pane->state = v.Pane.State;
    }
    for (int k = 0; k < v.Selections.Count(); ++k) {
      const TWbSelection& sel = *v.Selections.GetItems(k);
      TCT_Selection* se = e->selection->Add();
      se->pane = sel.Pane;
      se->activeCell = ColRowToRefStr(sel.ActiveCol, sel.ActiveRow);
      se->activeCellId = sel.ActiveCellId;
      if (sel.Sqref.Count() > 0) Sqref(sel.Sqref, *se->sqref);
    }
  }

  // sheetFormatPr
  TCT_SheetFormatPr& fp = *ws->sheetFormatPr;
  fp.baseColWidth = S->SheetFormatPr.BaseColWidth;
  fp.defaultColWidth = S->SheetFormatPr.DefaultColWidth;
  fp.defaultRowHeight = S->SheetFormatPr.DefaultRowHeight / 20.0;
  fp.customHeight = S->SheetFormatPr.CustomHeight;
  fp.zeroHeight = S->SheetFormatPr.ZeroHeight;
  fp.thickTop = S->SheetFormatPr.ThickTop;
  fp.thickBottom = S->SheetFormatPr.ThickBottom;
  fp.outlineLevelRow = S->SheetFormatPr.OutlineLevelRow;
  fp.outlineLevelCol = S->SheetFormatPr.OutlineLevelCol;

  ws->sheetCalcPr->fullCalcOnLoad = S->SheetCalcPr.FullCalcOnLoad;

  // sheetProtection
  const TWbSheetProtection& sp = S->SheetProtection;
  TCT_SheetProtection& pe = *ws->sheetProtection;
  pe.password = sp.Password;
  pe.sheet = sp.Sheet;
  pe.objects = sp.Objects;
  pe.scenarios = sp.Scenarios;
  pe.formatCells = sp.FormatCells;
  pe.formatColumns = sp.FormatColumns;
  pe.formatRows = sp.FormatRows;
  pe.insertColumns = sp.InsertColumns;
  pe.insertRows = sp.InsertRows;
  pe.insertHyperlinks = sp.InsertHyperlinks;
  pe.deleteColumns = sp.DeleteColumns;
  pe.deleteRows = sp.DeleteRows;
  pe.selectLockedCells = sp.SelectLockedCells;
  pe.sort = sp.Sort;
  pe.autoFilter = sp.AutoFilter;
  pe.pivotTables = sp.PivotTables;
  pe.selectUnlockedCells = sp.SelectUnlockedCells;

  // protectedRanges, scenarios, dataConsolidate
  for (int i = 0; i < S->ProtectedRanges.Count(); ++i) {
    const TWbProtectedRange& r = *S->ProtectedRanges.GetItems(i);
    TCT_ProtectedRange* e = ws->protectedRanges->protectedRange->Add();
    e->password = r.Password;
    Sqref(r.Sqref, *e->sqref);
    e->name = r.Name;
    e->securityDescriptor = r.SecurityDescriptor;
  }
  if (S->Scenarios.Count() > 0) {
    TCT_Scenarios& se = *ws->scenarios;
    se.current = S->Scenarios.Current;
    se.show = S->Scenarios.Show;
    Sqref(S->Scenarios.Sqref, *se.sqref);
    for (int i = 0; i < S->Scenarios.Count(); ++i) {
      const TWbScenario& sc = *S->Scenarios.GetItems(i);
      TCT_Scenario* e = se.scenario->Add();
      e->name = sc.Name;
      e->locked = sc.Locked;
      e->hidden = sc.Hidden;
      e->user = sc.User;
      e->comment = sc.Comment;
      for (int k = 0; k < sc.InputCells.Count(); ++k) {
        const TWbInputCell& c = *sc.InputCells.GetItems(k);
        TCT_InputCells* ce = e->inputCells->Add();
        ce->r = ColRowToRefStr(c.Col, c.Row);
        ce->deleted = c.Deleted;
        ce->undone = c.Undone;
        ce->val = c.Val;
        ce->numFmtId = c.NumFmtId;
      }
    }
  }
  const TWbDataConsolidate& dc = S->DataConsolidate;
  if (dc.DataRefs.Count() > 0) {
    TCT_DataConsolidate& e = *ws->dataConsolidate;
    e.function_ = dc.Function;
    e.leftLabels = dc.LeftLabels;
    e.topLabels = dc.TopLabels;
    e.link = dc.Link;
    for (int i = 0; i < dc.DataRefs.Count(); ++i) {
      const TWbDataRef& r = *dc.DataRefs.GetItems(i);
      TCT_DataRef* re = e.dataRefs->dataRef->Add();
      re->ref = AreaText(r.Ref);
      re->name = r.Name;
      re->sheet = r.Sheet;
      re->r_id = r.RId;
    }
  }

  // conditionalFormatting
  auto cfvo = [](const TWbCfvo& AModel, TCT_Cfvo& AElement) {
    AElement.type = AModel.Type;
    AElement.val = AModel.Val;
    AElement.gte = AModel.Gte;
  };
  TWbConditionalFormattings& cfs = S->ConditionalFormats();
  for (int i = 0; i < cfs.Count(); ++i) {
    auto* cf = dynamic_cast<TWbConditionalFormatting*>(cfs.GetItems(i));
    if (cf == nullptr) continue;
    TCT_ConditionalFormatting* e = ws->conditionalFormatting->Add();
    Sqref(cf->Sqref, *e->sqref);
    for (int k = 0; k < cf->Rules.Count(); ++k) {
      const TWbCfRule& r = *cf->Rules.GetItems(k);
      TCT_CfRule* re = e->cfRule->Add();
      re->type = r.Type;
      if (r.DXF) re->dxfId = r.DXF->Index;
      re->priority = r.Priority;
      re->stopIfTrue = r.StopIfTrue;
      re->aboveAverage = r.AboveAverage;
      re->percent = r.Percent;
      re->bottom = r.Bottom;
      re->operator_ = r.Operator;
      re->text = r.Text;
      re->timePeriod = r.TimePeriod;
      re->rank = r.Rank;
      re->stdDev = r.StdDev;
      re->equalAverage = r.EqualAverage;
      for (int f = 0; f < 3; ++f)
        if (!r.GetFormulas(f).empty()) re->formula->Add(r.GetFormulas(f));
      for (int c = 0; c < r.ColorScale.Cfvos.Count(); ++c) cfvo(*r.ColorScale.Cfvos.GetItems(c), *re->colorScale->cfvo->Add());
      for (int c = 0; c < r.ColorScale.Colors.Count(); ++c) ColorRule(r.ColorScale.Colors.GetItems(c), *re->colorScale->color->Add());
      re->dataBar->minLength = r.DataBar.MinLength;
      re->dataBar->maxLength = r.DataBar.MaxLength;
      re->dataBar->showValue = r.DataBar.ShowValue;
      if (!r.DataBar.Cfvo1.Val.empty() || r.DataBar.Cfvo1.Set) cfvo(r.DataBar.Cfvo1, *re->dataBar->cfvo->Add());
      if (!r.DataBar.Cfvo2.Val.empty() || r.DataBar.Cfvo2.Set) cfvo(r.DataBar.Cfvo2, *re->dataBar->cfvo->Add());
      ColorRule(r.DataBar.Color, *re->dataBar->color);
      re->iconSet->iconSet = r.IconSet.IconSet;
      re->iconSet->showValue = r.IconSet.ShowValue;
      re->iconSet->percent = r.IconSet.Percent;
      re->iconSet->reverse = r.IconSet.Reverse;
      for (int c = 0; c < r.IconSet.Cfvos.Count(); ++c) cfvo(*r.IconSet.Cfvos.GetItems(c), *re->iconSet->cfvo->Add());
    }
  }

  // dataValidations
  TWbDataValidations& dvs = S->DataValidations();
  if (dvs.Count() > 0) {
    TCT_DataValidations& e = *ws->dataValidations;
    e.disablePrompts = dvs.DisablePrompts;
    e.xWindow = dvs.XWindow;
    e.yWindow = dvs.YWindow;
    e.count = dvs.Count();
    for (int i = 0; i < dvs.Count(); ++i) {
      TWbDataValidation* v = dvs.GetValidation(i);
      if (v == nullptr) continue;
      TCT_DataValidation* ve = e.dataValidation->Add();
      ve->type = v->Type;
      ve->errorStyle = v->ErrorStyle;
      ve->imeMode = v->ImeMode;
      ve->operator_ = v->Operator;
      ve->allowBlank = v->AllowBlank;
      ve->showDropDown = v->ShowDropDown;
      ve->showInputMessage = v->ShowInputMessage;
      ve->showErrorMessage = v->ShowErrorMessage;
      ve->errorTitle = v->ErrorTitle;
      ve->error = v->Error;
      ve->promptTitle = v->PromptTitle;
      ve->prompt = v->Prompt;
      Sqref(v->Sqref, *ve->sqref);
      ve->formula1 = v->Formula1;
      ve->formula2 = v->Formula2;
    }
  }

  // phoneticPr
  if (S->PhoneticPr.FontId != 0) {
    ws->phoneticPr->fontId = S->PhoneticPr.FontId;
    ws->phoneticPr->type = S->PhoneticPr.Type;
    ws->phoneticPr->alignment = S->PhoneticPr.Alignment;
  }

  // printOptions, pageMargins, pageSetup, headerFooter
  ws->printOptions->horizontalCentered = S->PrintOptions.HorizontalCentered;
  ws->printOptions->verticalCentered = S->PrintOptions.VerticalCentered;
  ws->printOptions->headings = S->PrintOptions.Headings;
  ws->printOptions->gridLines = S->PrintOptions.GridLines;
  ws->printOptions->gridLinesSet = S->PrintOptions.GridLinesSet;

  ws->pageMargins->left = S->PageMargins.Left;
  ws->pageMargins->right = S->PageMargins.Right;
  ws->pageMargins->top = S->PageMargins.Top;
  ws->pageMargins->bottom = S->PageMargins.Bottom;
  ws->pageMargins->header = S->PageMargins.Header;
  ws->pageMargins->footer = S->PageMargins.Footer;

  const TWbPageSetup& ps = S->PageSetup;
  TCT_PageSetup& pse = *ws->pageSetup;
  pse.paperSize = ps.PaperSize;
  pse.scale = ps.Scale;
  pse.firstPageNumber = ps.FirstPageNumber;
  pse.fitToWidth = ps.FitToWidth;
  pse.fitToHeight = ps.FitToHeight;
  pse.pageOrder = ps.PageOrder;
  pse.orientation = ps.Orientation;
  pse.usePrinterDefaults = ps.UsePrinterDefaults;
  pse.blackAndWhite = ps.BlackAndWhite;
  pse.draft = ps.Draft;
  pse.cellComments = ps.CellComments;
  pse.useFirstPageNumber = ps.UseFirstPageNumber;
  pse.errors = ps.Errors;
  pse.horizontalDpi = ps.HorizontalDpi;
  pse.verticalDpi = ps.VerticalDpi;
  pse.copies = ps.Copies;

  const TWbHeaderFooter& hf = S->HeaderFooter;
  TCT_HeaderFooter& hfe = *ws->headerFooter;
  hfe.differentOddEven = hf.DifferentOddEven;
  hfe.differentFirst = hf.DifferentFirst;
  hfe.scaleWithDoc = hf.ScaleWithDoc;
  hfe.alignWithMargins = hf.AlignWithMargins;
  hfe.oddHeader = hf.OddHeader;
  hfe.oddFooter = hf.OddFooter;
  hfe.evenHeader = hf.EvenHeader;
  hfe.evenFooter = hf.EvenFooter;
  hfe.firstHeader = hf.FirstHeader;
  hfe.firstFooter = hf.FirstFooter;

  // rowBreaks, colBreaks (page-break rule)
  auto breaks = [](const TWbPageBreaks& AList, TCT_PageBreak& AElement) {
    if (AList.Count() == 0) return;
    int manual = 0;
    for (int i = 0; i < AList.Count(); ++i) {
      const TWbBreak& b = *AList.GetItems(i);
      if (b.Man) ++manual;
      TCT_Break* e = AElement.brk->Add();
      e->id = b.Id;
      e->min = b.Min;
      e->max = b.Max;
      e->man = b.Man;
      e->pt = b.Pt;
    }
    AElement.manualBreakCount = manual;
  };
  breaks(S->RowBreaks, *ws->rowBreaks);
  breaks(S->ColBreaks, *ws->colBreaks);

  for (int i = 0; i < S->CustomProperties.Count(); ++i) {
    TCT_CustomProperty* e = ws->customProperties->customPr->Add();
    e->name = S->CustomProperties.GetItems(i)->Name;
    e->r_id = S->CustomProperties.GetItems(i)->RId;
  }
  for (int i = 0; i < S->IgnoredErrors.Count(); ++i) {
    const TWbIgnoredError& ie = *S->IgnoredErrors.GetItems(i);
    TCT_IgnoredError* e = ws->ignoredErrors->ignoredError->Add();
    Sqref(ie.Sqref, *e->sqref);
    e->evalError = ie.EvalError;
    e->twoDigitTextYear = ie.TwoDigitTextYear;
    e->numberStoredAsText = ie.NumberStoredAsText;
    e->formula = ie.Formula;
    e->formulaRange = ie.FormulaRange;
    e->unlockedFormula = ie.UnlockedFormula;
    e->emptyCellReference = ie.EmptyCellReference;
    e->listDataValidation = ie.ListDataValidation;
    e->calculatedColumn = ie.CalculatedColumn;
  }
  for (int i = 0; i < S->SmartTags.Count(); ++i) {
    const TWbCellSmartTags& st = *S->SmartTags.GetItems(i);
    TCT_CellSmartTags* e = ws->smartTags->cellSmartTags->Add();
    e->r = st.R.GetAsText();
    for (int k = 0; k < st.Tags.Count(); ++k) {
      const TWbCellSmartTag& t = *st.Tags.GetItems(k);
      TCT_CellSmartTag* te = e->cellSmartTag->Add();
      te->type = t.Type;
      te->deleted = t.Deleted;
      te->xmlBased = t.XmlBased;
      for (int p = 0; p < t.Properties.Count(); ++p) {
        TCT_CellSmartTagPr* pe = te->cellSmartTagPr->Add();
        pe->key = t.Properties.GetItems(p)->Key;
        pe->val = t.Properties.GetItems(p)->Val;
      }
    }
  }
  for (int i = 0; i < S->OleObjects.Count(); ++i) {
    const TWbOleObject& o = *S->OleObjects.GetItems(i);
    TCT_OleObject* e = ws->oleObjects->oleObject->Add();
    e->progId = o.ProgId;
    e->dvAspect = o.DvAspect;
    e->link = o.Link;
    e->oleUpdate = o.OleUpdate;
    e->autoLoad = o.AutoLoad;
    e->shapeId = o.ShapeId;
    e->r_id = o.RId;
  }
  for (int i = 0; i < S->Controls.Count(); ++i) {
    TCT_Control* e = ws->controls->control->Add();
    e->shapeId = S->Controls.GetItems(i)->ShapeId;
    e->r_id = S->Controls.GetItems(i)->RId;
    e->name = S->Controls.GetItems(i)->Name;
  }
  for (int i = 0; i < S->WebPublishItems.Count(); ++i) {
    const TWbWebPublishItem& w = *S->WebPublishItems.GetItems(i);
    TCT_WebPublishItem* e = ws->webPublishItems->webPublishItem->Add();
    e->id = w.Id;
    e->divId = w.DivId;
    e->sourceType = w.SourceType;
    e->sourceRef = w.SourceRef.GetAsText();
    e->sourceObject = w.SourceObject;
    e->destinationFile = w.DestinationFile;
    e->title = w.Title;
    e->autoRepublish = w.AutoRepublish;
  }
}

void TXLSWriteXLSX::WriteSST() {
  TWbDataSST* sst = FManager->SST();
  const int count = sst->Count();
  if (count <= 0) return;
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TOPCItem* item = opc->AddSharedStrings();
  FDocument->Root->Namespaces->Clear();
  FDocument->Root->Namespaces->Add(kMainNs);
  TCT_Sst* e = FDocument->GetSst();
  e->count = count;
  FIndex = 0;
  FTotal = count;
  e->OnWriteSi = [this](TCT_Rst* si, bool& more) { WriteSiEvent(si, more); };
  TStream* stream = opc->CreateItemStream(item);
  try {
    TPipelinedStream pipe(*stream);
    FDocument->SaveToStream<TCT_Sst>(pipe);
    pipe.Finish();
  } catch (...) {
    e->OnWriteSi = nullptr;
    throw;
  }
  opc->CloseItemStream(item, stream);
  opc->CloseItem(item);
  e->OnWriteSi = nullptr;
  e->Clear();
}

void TXLSWriteXLSX::WriteSiEvent(TCT_Rst* ASi, bool& AMore) {
  AMore = FIndex < FTotal;
  if (!AMore) return;
  TWbDataSST* sst = FManager->SST();
  const TXLSString* s = sst->GetItems(FIndex++);
  if (s == nullptr) return;  // a freed slot: an empty text keeps the indexes
  const uint8_t kind = s->Kind();
  if (kind & 8)
    RichTextRule(StoredText(*s), sst->GetFontRuns(s), s->RunCount(), *ASi);
  else
    ASi->t = s->AsString();
}

void TXLSWriteXLSX::WriteConnections() {
  TOxSimpleDOM& kept = FManager->Workbook()->KeptPart();
  if (kept.IsEmpty()) return;
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TOPCItem* item = opc->AddConnections();
  TStream* stream = opc->CreateItemStream(item);
  kept.SaveToStream(*stream);
  opc->CloseItemStream(item, stream);
  opc->CloseItem(item);
}

void TXLSWriteXLSX::WriteWorkbook() {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TCT_Workbook* wb = FDocument->GetWorkbook();
  TWbDataWorkbook* model = FManager->Workbook();
  TWbDataWorksheets* sheets = FManager->Worksheets();

  for (int n = 0; n < sheets->Count(); ++n) {
    TWbDataWorksheet* sheet = sheets->GetItems(n);
    TOPCItem* item = sheet->ChartSheet ? opc->AddChartsheet(n + 1) : opc->AddWorksheet(n + 1);
    TCT_Sheet* e = wb->sheets->sheet->Add();
    e->name = sheet->Name;
    e->sheetId = n + 1;
    e->state = sheet->State;
    e->r_id = item->GetId();
  }

  const TWbFileVersion& fv = model->FileVersion;
  wb->fileVersion->appName = fv.AppName;
  wb->fileVersion->lastEdited = fv.LastEdited;
  wb->fileVersion->lowestEdited = fv.LowestEdited;
  wb->fileVersion->rupBuild = fv.RupBuild;
  wb->fileVersion->codeName = fv.CodeName;
  wb->fileSharing->readOnlyRecommended = model->FileSharing.ReadOnlyRecommended;
  wb->fileSharing->userName = model->FileSharing.UserName;
  wb->fileSharing->reservationPassword = model->FileSharing.ReservationPassword;
  const TWbWorkbookPr& wp = model->WorkbookPr;
  TCT_WorkbookPr& wpe = *wb->workbookPr;
  wpe.date1904 = wp.Date1904;
  wpe.showObjects = wp.ShowObjects;
  wpe.showBorderUnselectedTables = wp.ShowBorderUnselectedTables;
  wpe.filterPrivacy = wp.FilterPrivacy;
  wpe.promptedSolutions = wp.PromptedSolutions;
  wpe.showInkAnnotation = wp.ShowInkAnnotation;
  wpe.backupFile = wp.BackupFile;
  wpe.saveExternalLinkValues = wp.SaveExternalLinkValues;
  wpe.updateLinks = wp.UpdateLinks;
  wpe.codeName = wp.CodeName;
  wpe.hidePivotFieldList = wp.HidePivotFieldList;
  wpe.showPivotChartFilter = wp.ShowPivotChartFilter;
  wpe.allowRefreshQuery = wp.AllowRefreshQuery;
  wpe.publishItems = wp.PublishItems;
  wpe.checkCompatibility = wp.CheckCompatibility;
  wpe.autoCompressPictures = wp.AutoCompressPictures;
  wpe.refreshAllConnections = wp.RefreshAllConnections;
  wpe.defaultThemeVersion = wp.DefaultThemeVersion;
  const TWbWorkbookProtection& pr = model->WorkbookProtection;
  wb->workbookProtection->workbookPassword = pr.WorkbookPassword;
  wb->workbookProtection->revisionsPassword = pr.RevisionsPassword;
  wb->workbookProtection->lockStructure = pr.LockStructure;
  wb->workbookProtection->lockWindows = pr.LockWindows;
  wb->workbookProtection->lockRevision = pr.LockRevision;

  for (int i = 0; i < model->BookViews.Count(); ++i) {
    const TWbBookView& v = *model->BookViews.GetItems(i);
    TCT_BookView* e = wb->bookViews->workbookView->Add();
    e->visibility = v.Visibility;
    e->minimized = v.Minimized;
    e->showHorizontalScroll = v.ShowHorizontalScroll;
    e->showVerticalScroll = v.ShowVerticalScroll;
    e->showSheetTabs = v.ShowSheetTabs;
    e->xWindow = v.XWindow;
    e->yWindow = v.YWindow;
    e->windowWidth = v.WindowWidth;
    e->windowHeight = v.WindowHeight;
    e->tabRatio = v.TabRatio;
    e->firstSheet = v.FirstSheet;
    e->activeTab = v.ActiveTab;
    e->autoFilterDateGrouping = v.AutoFilterDateGrouping;
  }

  wb->functionGroups->builtInGroupCount = model->FunctionGroups.BuiltInGroupCount;
  for (int i = 0; i < model->FunctionGroups.GetCount(); ++i)
    wb->functionGroups->functionGroup->Add()->name = model->FunctionGroups.GetItems(i);

  const TWbCalcPr& cp = model->CalcPr;
  TCT_CalcPr& cpe = *wb->calcPr;
  cpe.calcId = cp.CalcId;
  cpe.calcMode = cp.CalcMode;
  cpe.fullCalcOnLoad = cp.FullCalcOnLoad;
  cpe.refMode = cp.RefMode;
  cpe.iterate = cp.Iterate;
  cpe.iterateCount = cp.IterateCount;
  cpe.iterateDelta = cp.IterateDelta;
  cpe.fullPrecision = cp.FullPrecision;
  cpe.calcCompleted = cp.CalcCompleted;
  cpe.calcOnSave = cp.CalcOnSave;
  cpe.concurrentCalc = cp.ConcurrentCalc;
  cpe.concurrentManualCount = cp.ConcurrentManualCount;
  cpe.forceFullCalc = cp.ForceFullCalc;

  TWbDefinedNames& names = model->DefinedNames();
  if (names.Count() > 0) {
    FTotal = names.Count();
    FIndex = 0;
    wb->OnWriteDefinedNames = [this](TCT_DefinedNames* d, bool& more) { WriteDefinedNamesEvent(d, more); };
    wb->definedNames->OnWriteDefinedName = [this](TCT_DefinedName* d, bool& more) { WriteDefinedNameEvent(d, more); };
  }

  wb->oleSize->ref = AreaText(model->OleSize);

  for (int i = 0; i < model->CustomWorkbookViews.Count(); ++i) {
    const TWbCustomWorkbookView& v = *model->CustomWorkbookViews.GetItems(i);
    TCT_CustomWorkbookView* e = wb->customWorkbookViews->customWorkbookView->Add();
    e->name = v.Name;
    e->guid = v.Guid;
    e->autoUpdate = v.AutoUpdate;
    e->mergeInterval = v.MergeInterval;
    e->changesSavedWin = v.ChangesSavedWin;
    e->onlySync = v.OnlySync;
    e->personalView = v.PersonalView;
    e->includePrintSettings = v.IncludePrintSettings;
    e->includeHiddenRowCol = v.IncludeHiddenRowCol;
    e->maximized = v.Maximized;
    e->minimized = v.Minimized;
    e->showHorizontalScroll = v.ShowHorizontalScroll;
    e->showVerticalScroll = v.ShowVerticalScroll;
    e->showSheetTabs = v.ShowSheetTabs;
    e->xWindow = v.XWindow;
    e->yWindow = v.YWindow;
    e->windowWidth = v.WindowWidth;
    e->windowHeight = v.WindowHeight;
    e->tabRatio = v.TabRatio;
    e->activeSheetId = v.ActiveSheetId;
    e->showFormulaBar = v.ShowFormulaBar;
    e->showStatusbar = v.ShowStatusbar;
    e->showComments = v.ShowComments;
    e->showObjects = v.ShowObjects;
  }
  wb->smartTagPr->embed = model->SmartTagPr.Embed;
  wb->smartTagPr->show = model->SmartTagPr.Show;
  for (int i = 0; i < model->SmartTagTypes.Count(); ++i) {
    const TWbSmartTagType& t = *model->SmartTagTypes.GetItems(i);
    TCT_SmartTagType* e = wb->smartTagTypes->smartTagType->Add();
    e->namespaceUri = t.NamespaceUri;
    e->name = t.Name;
    e->url = t.Url;
  }
  const TWbWebPublishing& web = model->WebPublishing;
  wb->webPublishing->css = web.Css;
  wb->webPublishing->thicket = web.Thicket;
  wb->webPublishing->longFileNames = web.LongFileNames;
  wb->webPublishing->vml = web.Vml;
  wb->webPublishing->allowPng = web.AllowPng;
  wb->webPublishing->targetScreenSize = web.TargetScreenSize;
  wb->webPublishing->dpi = web.Dpi;
  wb->webPublishing->codePage = web.CodePage;
  for (int i = 0; i < model->FileRecoveryPrs.Count(); ++i) {
    const TWbFileRecoveryPr& r = *model->FileRecoveryPrs.GetItems(i);
    TCT_FileRecoveryPr* e = wb->fileRecoveryPr->Add();
    e->autoRecover = r.AutoRecover;
    e->crashSave = r.CrashSave;
    e->dataExtractLoad = r.DataExtractLoad;
    e->repairLoad = r.RepairLoad;
  }
  for (int i = 0; i < model->WebPublishObjects.Count(); ++i) {
    const TWbWebPublishObject& o = *model->WebPublishObjects.GetItems(i);
    TCT_WebPublishObject* e = wb->webPublishObjects->webPublishObject->Add();
    e->id = o.Id;
    e->divId = o.DivId;
    e->sourceObject = o.SourceObject;
    e->destinationFile = o.DestinationFile;
    e->title = o.Title;
    e->autoRepublish = o.AutoRepublish;
  }

  FDocument->Root->Namespaces->Clear();
  FDocument->Root->Namespaces->Add(kMainNs);
  FDocument->Root->Namespaces->Add(kRelNs);
  TMemoryStream part;
  try {
    FDocument->SaveToStream<TCT_Workbook>(part);
  } catch (...) {
    wb->OnWriteDefinedNames = nullptr;
    wb->definedNames->OnWriteDefinedName = nullptr;
    throw;
  }
  wb->OnWriteDefinedNames = nullptr;
  wb->definedNames->OnWriteDefinedName = nullptr;
  opc->WriteItem(opc->Workbook, part);
  opc->CloseItem(opc->Workbook);
  wb->Clear();
}

void TXLSWriteXLSX::WriteDefinedNamesEvent(TCT_DefinedNames*, bool& AMore) {
  AMore = FIndex == 0;
  // A workbook whose names are all deleted gets no definedNames element.
  if (AMore) {
    TWbDefinedNames& names = FManager->Workbook()->DefinedNames();
    bool live = false;
    for (int i = 0; i < names.Count() && !live; ++i) live = !names.GetItems(i)->Deleted;
    if (!live) AMore = false;
  }
}

void TXLSWriteXLSX::WriteDefinedNameEvent(TCT_DefinedName* AName, bool& AMore) {
  static const char* const kBuiltIn[] = {"_xlnm.Consolidate_Area", "_xlnm.Extract",     "_xlnm.Database",
                                         "_xlnm.Criteria",         "_xlnm.Print_Area",  "_xlnm.Print_Titles",
                                         "_xlnm.Sheet_Title",      "_xlnm._FilterDatabase"};
  TWbDefinedNames& names = FManager->Workbook()->DefinedNames();
  while (FIndex < FTotal && names.GetItems(FIndex)->Deleted) ++FIndex;
  AMore = FIndex < FTotal;
  if (!AMore) return;
  const TWbDefinedName& n = *names.GetItems(FIndex++);
  AName->Clear();
  AName->name = n.BuiltIn < bnNone ? kBuiltIn[n.BuiltIn] : n.Name;
  AName->hidden = n.Hidden;
  AName->function_ = n.Function;
  AName->vbProcedure = n.VbProcedure;
  AName->xlm = n.Xlm;
  AName->publishToServer = n.PublishToServer;
  AName->workbookParameter = n.WorkbookParameter;
  AName->comment = n.Comment;
  AName->customMenu = n.CustomMenu;
  AName->description = n.Description;
  AName->help = n.Help;
  AName->statusBar = n.StatusBar;
  if (n.LocalSheetId >= 0 && n.LocalSheetId <= 65534) AName->localSheetId = n.LocalSheetId;
  AName->Text = FFormulaHandler ? FFormulaHandler->DefinedNameToText(n) : n.GetDefinitionText();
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
  AHyperlink->ref = AreaText(h->Area);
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

void TXLSWriteSheetData::WriteComments(TOXDocXLSX*, TOPCItem*) {
  // Comments come only from a read workbook; this model keeps none to write.
}

void TXLSWriteSheetData::WriteCommentEvent(TCT_Comment*, bool& AMore) { AMore = false; }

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
  ACell->r.assign(buf, RefToChars(FCells->CurrentCol(), FCells->CurrentRow(), buf));
  const TXLSCellItem& cell = FCells->CurrentCell();
  if (cell.Code & XLS_CODE_XF) {
    const uint16_t xf = FCells->GetCellXF(cell);
    if (xf != 0) ACell->s = xf;
  }
  const uint8_t code = cell.Code & XLS_CODE_MASK;
  switch (TXLSCellMMU::CellTypeOf(cell.Code)) {
    case xctBlank:
      break;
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
        default:
          ACell->v.assign(buf, XmlFloatToCharsShortest(f.GetFloat(), buf));
          break;
      }
      break;
    }
    default:
      break;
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
  ACell->r.assign(buf, RefToChars(c->Col(), c->Row(), buf));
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
    case xctFloatFormula:
      ACell->v.assign(buf, XmlFloatToCharsShortest(c->GetAsFloat(), buf));
      break;
    default:
      break;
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
