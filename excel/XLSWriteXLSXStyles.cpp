// The styles part: number formats, fonts, fills, borders, cell formats, cell
// styles, differential formats, table styles and colours, each through the
// copies of the model table (tools/sml_model.txt). A workbook that was read
// gets its styles part as read, with the objects of the model past those read
// added to its lists (XLSWriteXLSXBookParts.cpp).
#include <string>
#include <string_view>

#include "excel/XLSModelRules.h"
#include "excel/XLSWriteXLSX.h"
#include "excel/XLSWriteXLSXInternal.h"
#include "spreadsheet/WbFileData.h"
#include "spreadsheet/WbManager.h"

void TXLSWriteXLSX::WriteStyles() {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TOPCItem* item = opc->AddStyles();
  SetNamespaces(false);
  TCT_Stylesheet* st = FDocument->GetStyleSheet();
  TWbDataStyleSheet* model = FManager->StyleSheet();
  TSmlCopyContext c;
  c.Styles = model;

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

  // Empty slots of the lists still give an element, so indexes never shift.
  TWbFonts& fonts = model->Fonts();
  st->fonts->count = fonts.Count();
  for (int i = 0; i < fonts.Count(); ++i) {
    TCT_Font* e = st->fonts->font->Add();
    if (TWbFont* f = fonts.GetItems(i)) ToElement_Font(c, *f, *e);
  }
  TWbFills& fills = model->Fills();
  for (int i = 0; i < fills.Count(); ++i) {
    TCT_Fill* e = st->fills->fill->Add();
    if (TWbFill* f = fills.GetItems(i)) ToElement_Fill(c, *f, *e);
  }
  st->fills->count = fills.Count();
  TWbBorders& borders = model->Borders();
  st->borders->count = borders.Count();
  for (int i = 0; i < borders.Count(); ++i) {
    TCT_Border* e = st->borders->border->Add();
    if (TWbBorder* b = borders.GetItems(i)) ToElement_Border(c, *b, *e);
  }
  TWbXFs& styleXFs = model->StyleXFs();
  st->cellStyleXfs->count = styleXFs.Count();
  for (int i = 0; i < styleXFs.Count(); ++i) {
    TCT_Xf* e = st->cellStyleXfs->xf->Add();
    if (TWbXF* xf = styleXFs.GetItems(i)) ToElement_Xf(c, *xf, *e);
  }
  TWbXFs& xfs = model->XFs();
  st->cellXfs->count = xfs.Count();
  for (int i = 0; i < xfs.Count(); ++i) {
    TCT_Xf* e = st->cellXfs->xf->Add();
    if (TWbXF* xf = xfs.GetItems(i)) ToElement_Xf(c, *xf, *e);
  }
  TWbCellStyles& styles = model->CellStyles();
  st->cellStyles->count = styles.Count();
  for (int i = 0; i < styles.Count(); ++i) {
    TCT_CellStyle* e = st->cellStyles->cellStyle->Add();
    if (TWbCellStyle* s = styles.GetItems(i)) ToElement_CellStyle(c, *s, *e);
  }
  TWbDXFs& dxfs = model->DXFs();
  st->dxfs->count = dxfs.Count();
  for (int i = 0; i < dxfs.Count(); ++i) {
    TCT_Dxf* e = st->dxfs->dxf->Add();
    TWbDXF* d = dxfs.GetItems(i);
    if (d != nullptr && d->Element)
      e->Assign(*d->Element);
    else if (d != nullptr)
      ToElement_Dxf(c, *d, *e);
  }
  TWbTableStyles& tableStyles = model->TableStyles();
  st->tableStyles->defaultTableStyle = tableStyles.DefaultTableStyle;
  st->tableStyles->defaultPivotStyle = tableStyles.DefaultPivotStyle;
  st->tableStyles->count = tableStyles.Count();
  for (int i = 0; i < tableStyles.Count(); ++i)
    if (TWbTableStyle* ts = tableStyles.GetItems(i)) ToElement_TableStyle(c, *ts, *st->tableStyles->tableStyle->Add());
  TWbIndexColorObjs& indexed = model->IndexedColors();
  for (int i = 0; i < indexed.Count(); ++i)
    if (TWbIndexColorObj* ic = indexed.GetItems(i)) st->colors->indexedColors->rgbColor->Add()->rgb = ic->RGB;
  TWbColorObjs& mru = model->MruColors();
  for (int i = 0; i < mru.Count(); ++i)
    if (TWbColorObj* co = mru.GetItems(i)) ToElement_Color(c, co->Color, *st->colors->mruColors->color->Add());

  TMemoryStream part;
  FDocument->SaveToStream<TCT_Stylesheet>(part);
  // A styles part read goes out as read, with the objects past those read.
  if (const std::string& read = FManager->FileData()->KeptStyles(); !read.empty()) {
    TStringStream kept(xlsxwrite::StylesAsRead(read, std::string_view(part.Memory(), size_t(part.Size()))));
    opc->WriteItem(item, kept);
  } else {
    opc->WriteItem(item, part);
  }
  opc->CloseItem(item);
  st->Clear();
}
