/*
 * Reads an XLSX package into the workbook model held by TWbManager. LoadFromStream reads the
 * styles, shared strings, connections, workbook part and sheets in that order: run fonts join the
 * style sheet, cells check their indexes against the style and string lists, and sheets are listed
 * in the workbook part. Sheet parts are parsed with per-element callbacks for rows, cells,
 * columns, merges and hyperlinks; each callback stores its item and clears the element, while
 * FRow, FLastRow, FCol and FMostRow track the position between calls. TSheetFrameCapture and
 * TSharedStringsCapture sit between the package stream and the parser, recording the bytes around
 * sheetData and the markup of rich shared strings. ShiftFormulaText moves a shared formula's
 * master text to each dependent cell.
 */
#include "excel/XLSReadXLSX.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "excel/XLSModelRules.h"
#include "ooxml/oxPXMLUtils.h"
#include "ooxml/oxParserXLSX.h"
#include "platform/rtl/Utf.h"
#include "spreadsheet/XLSUtils.h"

namespace {

// Warnings about unknown elements and attributes beyond this many are counted
// no more: a part made of nothing else would otherwise fill the message list.
constexpr int32_t kMaxWarnings = 1000;
// Number-format ids run from 0 to 65535 in every format that has them.
constexpr int32_t kMaxNumFmtId = 65535;

// Raises an Exception with the message as given. Every input that makes the file unreadable ends
// here.
[[noreturn]] void Damaged(const std::string& AWhat) { throw Exception(AWhat); }

// "ABC123" -> column and row (0-based); false for anything else or off the sheet.
bool ParseCellRef(const std::string& AText, int32_t& ACol, int32_t& ARow) {
  const char* p = AText.data();
  const char* end = p + AText.size();
  int64_t col = 0;
  int letters = 0;
  // At most four letters are read. A fifth letter stops this loop and then fails the digit check,
  // so "ABCDE1" is rejected.
  while (p < end && letters < 4) {
    char ch = *p;
    // Lower case is folded to upper case by subtracting 32, so "b7" reads as B7.
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
    if (ch < 'A' || ch > 'Z') break;
    // Letters count in bijective base 26: "AB" gives 1 * 26 + 2 = 28, which is column 27 once made
    // 0-based.
    col = col * 26 + (ch - 'A' + 1);
    ++letters;
    ++p;
  }
  // A text of letters only, or one with no letters, is no cell reference.
  if (letters == 0 || p == end) return false;
  int64_t row = 0;
  int digits = 0;
  // At most eight digits are read. A ninth digit stays unread and fails the end check below.
  while (p < end && *p >= '0' && *p <= '9' && digits < 8) {
    row = row * 10 + (*p - '0');
    ++digits;
    ++p;
  }
  if (p != end || digits == 0) return false;
  // Bounds are checked on the 1-based values before converting, so "A1" gives column 0, row 0, and
  // "A0" is rejected.
  if (col < 1 || col - 1 > XLS_MAXCOL || row < 1 || row - 1 > XLS_MAXROW) return false;
  ACol = int32_t(col - 1);
  ARow = int32_t(row - 1);
  return true;
}

// Accepts only a decimal integer that fills the whole text. Blanks, a plus sign, trailing
// characters and the empty text all fail.
bool ParseIndex(const std::string& AText, int64_t& AValue) {
  const char* b = AText.data();
  const char* e = b + AText.size();
  auto [ptr, ec] = std::from_chars(b, e, AValue);
  return ec == std::errc() && ptr == e;
}

// A text that does not parse, or parses to a non-finite value, reads as 0 instead of failing; for
// example, "abc" gives 0.
double ParseNumber(const std::string& AText) {
  double v = 0;
  if (!TryXmlStrToFloat(AText, v) || !std::isfinite(v)) return 0;
  return v;
}

// The date of an ISO 8601 text as a serial number; false when it is no date.
bool ParseIsoDate(const std::string& AText, double& AValue) {
  // An exception from XmlStrToDateTime means no date. A false return may still have written
  // AValue, so callers use the value only on true.
  try {
    AValue = XmlStrToDateTime(AText);
    return std::isfinite(AValue);
  } catch (const std::exception&) {
    return false;
  }
}

bool InArea(const TXLSCellArea& A, int ACol, int ARow) {
  // Both bounds of the area are inclusive.
  return ACol >= A.Col1 && ACol <= A.Col2 && ARow >= A.Row1 && ARow <= A.Row2;
}

// A single cell such as "B2" becomes "B2:B2". An empty text, or one that already holds a colon, is
// returned unchanged.
std::string AsRange(const std::string& ARef) {
  if (ARef.empty() || ARef.find(':') != std::string::npos) return ARef;
  return ARef + ":" + ARef;
}

// The text of a rich text: its t, or the t of every run when it has runs.
std::string RstText(const TCT_Rst& ASi) {
  // When there are runs they supply the whole text, and the item's own t is not added.
  if (ASi.r->Count() == 0) return ASi.t;
  std::string text;
  for (int i = 0; i < ASi.r->Count(); ++i) text += ASi.r->GetItems(i)->t;
  return text;
}

int32_t ClampTo(int64_t AValue, int32_t ALow, int32_t AHigh) {
  // Clamps in 64 bits before narrowing, so large values do not wrap: 3000000000 clamped to 0 .. 7
  // gives 7.
  return int32_t(std::max<int64_t>(ALow, std::min<int64_t>(AHigh, AValue)));
}

// The value of the first attribute whose local name is "id" (r:id under any prefix).
std::string RelIdOf(TOxDOMNode* ANode) {
  // A null node gives an empty id, and so does a node without an id attribute.
  if (ANode == nullptr) return std::string();
  for (int i = 0; i < ANode->Attributes().Count(); ++i) {
    const TOxDOMAttribute* a = ANode->Attributes().GetItems(i);
    // Attributes are checked in order, and the first one whose name OxIsRelId accepts wins.
    if (OxIsRelId(a->Name)) return a->Value;
  }
  return std::string();
}

// The bytes of a part, read to its end (the size its entry declares is not
// trusted).
std::string ReadWhole(TStream& APart) {
  std::string text;
  char block[65536];
  // Reads in 64 KiB blocks until Read returns 0 or less, so the whole part ends up in memory.
  for (std::int64_t n; (n = APart.Read(block, sizeof block)) > 0;) text.append(block, size_t(n));
  return text;
}

}  // namespace

// ---- formula text --------------------------------------------------------------------------

namespace {

// Closes the package's open sheet however reading it ends.
struct TCloseSheet {
  TOPC_XLSX* opc;
  // Runs on every exit, exceptions included. It closes only while a sheet is open with a nonzero
  // State.
  ~TCloseSheet() {
    if (opc->CurrentSheet != nullptr && opc->CurrentSheet->State != 0) opc->CloseSheet();
  }
};

// Characters that may belong to a name or reference token: letters, digits, '_', '.', '$', '\\'
// and any byte of 0x80 or above, so UTF-8 names stay whole.
bool IsIdentChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '$' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

struct TRefPart {
  // Col and Row hold a value only when HasCol or HasRow is set; each Abs flag marks a '$' before
  // its part.
  bool HasCol = false, HasRow = false, AbsCol = false, AbsRow = false;
  int64_t Col = 0, Row = 0;  // 0-based
};

// One reference or one end of a range: $?COL$?ROW, $?COL or $?ROW.
bool ParseRefPart(std::string_view s, TRefPart& r) {
  size_t i = 0;
  r = TRefPart();
  // A leading '$' is first taken as belonging to the column; with no letters after it, it is moved
  // to the row below.
  if (i < s.size() && s[i] == '$') {
    r.AbsCol = true;
    ++i;
  }
  size_t letters = 0;
  int64_t col = 0;
  while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) {
    char ch = s[i] >= 'a' ? char(s[i] - 32) : s[i];
    col = col * 26 + (ch - 'A' + 1);
    ++letters;
    ++i;
    // More than three letters fail, so "ABCD1" is no reference.
    if (letters > 3) return false;
  }
  if (letters > 0) {
    // A column past the sheet's last makes the whole token fail.
    if (col - 1 > XLS_MAXCOL) return false;
    r.HasCol = true;
    r.Col = col - 1;
  } else if (r.AbsCol) {
    // "$1": an absolute row
    r.AbsCol = false;
    r.AbsRow = true;
  }
  if (i < s.size() && s[i] == '$') {
    // A '$' after the column is the row's. A second '$' after a leading one with no column, as in
    // "$$1", fails here.
    if (r.AbsRow || !r.HasCol) return false;
    r.AbsRow = true;
    ++i;
  }
  size_t digits = 0;
  int64_t row = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    row = row * 10 + (s[i] - '0');
    ++digits;
    ++i;
    // More than seven row digits fail the token.
    if (digits > 7) return false;
  }
  // Anything left after the row digits, such as the "B" of "A1B", makes the token no reference.
  if (i != s.size()) return false;
  if (digits > 0) {
    // Row 0 and rows past the sheet fail, so "A0" is no reference.
    if (row < 1 || row - 1 > XLS_MAXROW) return false;
    r.HasRow = true;
    r.Row = row - 1;
  } else if (r.AbsRow && !r.HasCol) {
    return false;
  }
  // A token with neither part, such as an empty one, fails.
  return r.HasCol || r.HasRow;
}

// Writes the part moved; false when it leaves the sheet.
bool MovePart(const TRefPart& r, int ADCol, int ADRow, std::string& out) {
  // Absolute parts stay put and relative parts move by the delta. For example, B3 moved by (1, -1)
  // becomes C2, and $B3 moved the same way becomes $B2.
  if (r.HasCol) {
    const int64_t c = r.AbsCol ? r.Col : r.Col + ADCol;
    // A part pushed before the first column or past the last one makes the caller write #REF!.
    if (c < 0 || c > XLS_MAXCOL) return false;
    if (r.AbsCol) out += '$';
    out += ColToLetters(int(c));
  }
  if (r.HasRow) {
    const int64_t w = r.AbsRow ? r.Row : r.Row + ADRow;
    if (w < 0 || w > XLS_MAXROW) return false;
    if (r.AbsRow) out += '$';
    out += std::to_string(w + 1);
  }
  return true;
}

}  // namespace

// Walks the formula once and copies everything except references as it stands: quoted runs,
// bracketed parts, numbers, and function or sheet names pass through. Each cell reference or range
// is rewritten by MovePart, or replaced by #REF! when it would leave the sheet. For example,
// "SUM(A1:B2)*C$3" moved by (1, 2) gives "SUM(B3:C4)*D$3".
std::string ShiftFormulaText(const std::string& AFormula, int ADCol, int ADRow) {
  const std::string& s = AFormula;
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const char c = s[i];
    if (c == '"' || c == '\'') {  // a text or a quoted sheet name, copied as it is
      const size_t j = QuotedRunEnd(s, i);
      out.append(s, i, j - i);
      i = j;
      continue;
    }
    if (c == '[') {  // a workbook index or a structured reference, nested brackets included
      // depth counts nested brackets, so "[a[b]c]" is copied whole. An unclosed bracket copies the
      // rest of the formula.
      int depth = 0;
      size_t j = i;
      while (j < n) {
        if (s[j] == '[') ++depth;
        if (s[j] == ']' && --depth == 0) break;
        ++j;
      }
      // Steps past the closing ']' but never past the end of the text.
      j = std::min(j + 1, n);
      out.append(s, i, j - i);
      i = j;
      continue;
    }
    if (c >= '0' && c <= '9') {
      // A number, unless it starts a row range ("1:3").
      size_t j = i;
      while (j < n && s[j] >= '0' && s[j] <= '9') ++j;
      size_t k = j;
      bool rows = false;
      // A ':' after the digits, then an optional '$' and more digits with no name character after
      // them, makes a row range such as "1:3" or "2:$5".
      if (k < n && s[k] == ':') {
        size_t m = k + 1;
        if (m < n && s[m] == '$') ++m;
        size_t d = m;
        while (d < n && s[d] >= '0' && s[d] <= '9') ++d;
        rows = d > m && (d == n || !IsIdentChar(s[d]));
        if (rows) {
          TRefPart a, b;
          // Each end is parsed as a row-only part. For example, "1:3" moved down 2 rows gives
          // "3:5", and a range moved off the sheet becomes #REF!.
          if (ParseRefPart(std::string_view(s).substr(i, j - i), a) &&
              ParseRefPart(std::string_view(s).substr(k + 1, d - k - 1), b)) {
            std::string moved;
            // The comma expression appends ':' only after the first end has moved, and then moves
            // the second end.
            if (MovePart(a, ADCol, ADRow, moved) && (moved += ':', MovePart(b, ADCol, ADRow, moved)))
              out += moved;
            else
              out += "#REF!";
            i = d;
            continue;
          }
        }
      }
      // A plain number with its fraction and exponent.
      while (j < n &&
             (IsIdentChar(s[j]) || ((s[j] == '+' || s[j] == '-') && j > i && (s[j - 1] == 'E' || s[j - 1] == 'e'))))
        ++j;
      // Otherwise the digits, any name characters after them, and a sign straight after an E are
      // copied as one number. So "1E+5" is not split, and the E is not read as a column.
      out.append(s, i, j - i);
      i = j;
      continue;
    }
    if (IsIdentChar(c)) {
      size_t j = i;
      while (j < n && IsIdentChar(s[j])) ++j;
      const std::string_view token = std::string_view(s).substr(i, j - i);
      // A name followed by '(' is a function and one followed by '!' is a sheet name; both are
      // copied, as is any token that is no reference, such as "TRUE". The reference after a
      // sheet's '!' is then moved on its own.
      const bool function = j < n && s[j] == '(';
      const bool sheet = j < n && s[j] == '!';
      TRefPart a;
      if (function || sheet || !ParseRefPart(token, a)) {
        out.append(token);
        i = j;
        continue;
      }
      // A range: the second end after ":".
      if (j < n && s[j] == ':') {
        size_t k = j + 1;
        while (k < n && IsIdentChar(s[k])) ++k;
        TRefPart b;
        // The second end must be a name not followed by '(' or '!', with the same parts as the
        // first. So "A1:B2" and "A:C" are ranges, while "A1:B" is not and falls through to the
        // single-reference path.
        if (k > j + 1 && !(k < n && (s[k] == '(' || s[k] == '!')) &&
            ParseRefPart(std::string_view(s).substr(j + 1, k - j - 1), b) && a.HasCol == b.HasCol &&
            a.HasRow == b.HasRow) {
          std::string moved;
          if (MovePart(a, ADCol, ADRow, moved) && (moved += ':', MovePart(b, ADCol, ADRow, moved)))
            out += moved;
          else
            out += "#REF!";
          i = k;
          continue;
        }
      }
      // A lone column ("A") or row is no reference without its other end.
      if (!a.HasCol || !a.HasRow) {
        out.append(token);
        i = j;
        continue;
      }
      std::string moved;
      if (MovePart(a, ADCol, ADRow, moved))
        out += moved;
      else
        out += "#REF!";
      i = j;
      continue;
    }
    // Operators, blanks, parentheses and '!' are copied one character at a time.
    out += c;
    ++i;
  }
  return out;
}

// ---- TXLSReadXLSX ----------------------------------------------------------------------------

TXLSReadXLSX::TXLSReadXLSX(TWbManager* AManager, TObject* AFormulaHandler)
    : FManager(AManager), FFormulaHandler(AFormulaHandler) {}

TXLSReadXLSX::~TXLSReadXLSX() = default;

std::unique_ptr<TOXDocXLSX> TXLSReadXLSX::NewDocument() {
  auto doc = std::make_unique<TOXDocXLSX>();
  // Every parser warning goes to the manager's error list with code 2001 until kMaxWarnings have
  // gone; later ones are dropped. The handler captures this, so the document must not be used
  // after the reader is gone.
  doc->Errors->SetOnError([this](TOxPErrors& AErrors) {
    if (FWarnings >= kMaxWarnings) return;
    ++FWarnings;
    FManager->Errors()->Warning(AErrors.ErrorText, 2001);
  });
  return doc;
}

// The counters are reset so each load counts from zero, warnings included.
void TXLSReadXLSX::LoadFromStream(TStream& AStream) {
  FCellCount = 0;
  FRowCount = 0;
  FWarnings = 0;
  TWbFileData* data = FManager->FileData();
  // The package is closed on every way out, so the model can be read or written again.
  struct TClosePackage {
    TOPC_XLSX* opc;
    ~TClosePackage() {
      // Closes only while Mode is 1.
      if (opc->Mode == 1) opc->Close();
    }
  } closer{data->GetOPC()};
  data->BeginRead(AStream);
  // Styles come first because run fonts of shared strings join the style sheet's fonts. Both lists
  // come before the sheets, whose cells check their indexes against them.
  ReadStyles();
  ReadSST();
  ReadConnections();
  ReadWorkbook();
  ReadSheets();
  // Parts that were not read are saved by the file data before the package is closed.
  data->SaveUnreadParts();
  // The kept parts of each sheet go with the sheet wherever it moves.
  for (int i = 0; i < FManager->Worksheets()->Count(); ++i)
    FManager->Worksheets()->GetItems(i)->KeptParts = data->GetSheetData(i);
  data->GetOPC()->Close();
}

// An index that is negative, past the XF list, above 0xFFFF or naming a null slot raises "Style
// index N is out of range". Otherwise the index is returned narrowed to 16 bits.
uint16_t TXLSReadXLSX::CheckedXF(int32_t AIndex) const {
  TWbXFs& xfs = FManager->StyleSheet()->XFs();
  if (AIndex < 0 || AIndex >= xfs.Count() || AIndex > 0xFFFF || xfs.GetItems(AIndex) == nullptr)
    Damaged("Style index " + std::to_string(AIndex) + " is out of range");
  return uint16_t(AIndex);
}

// ---- styles --------------------------------------------------------------------------------

void TXLSReadXLSX::ReadStyles() {
  // A package without a styles part leaves the model's style sheet as it is.
  std::unique_ptr<TStream> stream = FManager->FileData()->GetOPC()->OpenStyles();
  if (!stream) return;
  // The part as read goes out again with what a run adds put in.
  std::string text = ReadWhole(*stream);
  stream.reset();
  std::unique_ptr<TOXDocXLSX> doc = NewDocument();
  {
    TStringStream part(text);
    doc->LoadFromStream(part);
  }
  // The raw text is moved into the file data only after parsing, which reads from it through the
  // string stream.
  FManager->FileData()->KeptStyles() = std::move(text);
  TCT_Stylesheet& st = *doc->GetStyleSheet();
  TWbDataStyleSheet& model = *FManager->StyleSheet();
  TSmlCopyContext c;
  c.Styles = &model;

  for (int i = 0; i < st.numFmts->numFmt->Count(); ++i) {
    TCT_NumFmt* f = st.numFmts->numFmt->GetItems(i);
    // Ids outside 0 .. 65535 stop the read.
    if (f->numFmtId < 0 || f->numFmtId > kMaxNumFmtId)
      Damaged("Number format id " + std::to_string(f->numFmtId) + " is out of range");
    model.NumFmts().AddNumFmt(f->formatCode, f->numFmtId);
  }
  // The first entries of each list are fixed in the model: they are filled from the
  // part's first elements, and further elements are appended.
  {
    TWbFonts& fonts = model.Fonts();
    const int fixed = fonts.GetFixedCount();
    for (int i = 0; i < st.fonts->font->Count(); ++i) {
      TWbFont font;
      ToModel_Font(c, *st.fonts->font->GetItems(i), font);
      // The first GetFixedCount() fonts are assigned over the fixed entries in place, so their
      // indexes keep matching the part; the rest are appended. For example, with 1 fixed entry and
      // 3 fonts read, font 0 goes over entry 0 and fonts 1 and 2 are added.
      if (i < fixed && i < fonts.Count() && fonts.GetItems(i)) {
        fonts.GetItems(i)->Assign(font);
      } else {
        TWbFont* added = fonts.Add();
        added->Assign(font);
      }
    }
  }
  {
    TWbFills& fills = model.Fills();
    const int fixed = fills.GetFixedCount();
    for (int i = 0; i < st.fills->fill->Count(); ++i) {
      // Fills follow the same fixed-first rule as fonts. Each slot is cleared before the fill is
      // copied in, so nothing of a fixed default stays.
      TWbFill* fill = (i < fixed && i < fills.Count() && fills.GetItems(i)) ? fills.GetItems(i) : fills.Add();
      fill->Clear();
      ToModel_Fill(c, *st.fills->fill->GetItems(i), *fill);
    }
  }
  {
    TWbBorders& borders = model.Borders();
    const int fixed = borders.GetFixedCount();
    for (int i = 0; i < st.borders->border->Count(); ++i) {
      TWbBorder* border = (i < fixed && i < borders.Count() && borders.GetItems(i)) ? borders.GetItems(i)
                                                                                    : borders.Add();
      border->Clear();
      ToModel_Border(c, *st.borders->border->GetItems(i), *border);
    }
  }
  // readXFs sets c.StyleXFs for one list only, so ToModel_XFIndexes skips xfId while the
  // cell-style XFs are read. The flag is reset afterwards.
  auto readXFs = [&](TCT_XfOxList& AList, TWbXFs& AModel, bool AStyleXFs) {
    c.StyleXFs = AStyleXFs;
    const int fixed = AModel.GetFixedCount();
    for (int i = 0; i < AList.Count(); ++i) {
      TWbXF* xf = (i < fixed && i < AModel.Count() && AModel.GetItems(i)) ? AModel.GetItems(i) : AModel.Add();
      ToModel_Xf(c, *AList.GetItems(i), *xf);
    }
    c.StyleXFs = false;
  };
  // Cell-style XFs are read first, because cell XFs resolve their xfId against that list.
  readXFs(*st.cellStyleXfs->xf, model.StyleXFs(), true);
  readXFs(*st.cellXfs->xf, model.XFs(), false);
  for (int i = 0; i < st.cellStyles->cellStyle->Count(); ++i) {
    TCT_CellStyle* e = st.cellStyles->cellStyle->GetItems(i);
    // FindOrAdd reuses a style already in the model under that name rather than adding a second
    // one.
    TWbCellStyle* s = model.CellStyles().FindOrAdd(e->name);
    ToModel_CellStyle(c, *e, *s);
    // Each cell style's XF is marked as used.
    model.XFEditor().UseXF(s->XF);
  }
  for (int i = 0; i < st.dxfs->dxf->Count(); ++i) {
    TCT_Dxf* e = st.dxfs->dxf->GetItems(i);
    TWbDXF* d = model.DXFs().Add();
    ToModel_Dxf(c, *e, *d);
    // Besides its model form, each DXF keeps a copy of its element.
    d->Element = std::make_unique<TCT_Dxf>(nullptr);
    d->Element->Assign(*e);
  }
  model.TableStyles().DefaultTableStyle = st.tableStyles->defaultTableStyle;
  model.TableStyles().DefaultPivotStyle = st.tableStyles->defaultPivotStyle;
  for (int i = 0; i < st.tableStyles->tableStyle->Count(); ++i)
    ToModel_TableStyle(c, *st.tableStyles->tableStyle->GetItems(i), *model.TableStyles().Add());
  TCT_RgbColorOxList& indexed = *st.colors->indexedColors->rgbColor;
  for (int i = 0; i < indexed.Count(); ++i) {
    const uint32_t argb = uint32_t(indexed.GetItems(i)->rgb);
    // Each entry also goes to the palette as 0x00BBGGRR: for example, ARGB FF112233 becomes
    // 0x00332211.
    model.IndexedColors().Add()->RGB = argb;
    // The palette holds 0x00BBGGRR; entries past its end are kept in the list only.
    if (i < TWbPalette::Size) model.Palette().Set(i, ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF));
  }
  TCT_ColorOxList& mru = *st.colors->mruColors->color;
  for (int i = 0; i < mru.Count(); ++i) {
    TWbColor color;
    ToModel_ColorRule(c, *mru.GetItems(i), color);
    model.MruColors().AddColor(color);
  }
  // What the part holds stays as it is: no formatting object of a read workbook is
  // dropped or renumbered when it is written again.
  model.XFEditor().FixAll();
}

// ---- shared strings ------------------------------------------------------------------------

TWbFont* TXLSReadXLSX::RunFont(TWbFont& AFont) {
  TWbDataStyleSheet& styles = *FManager->StyleSheet();
  // An equal font already in the list is reused and its usage count raised, so identical run fonts
  // share one entry.
  if (TWbFont* found = styles.Fonts().FindFont(&AFont)) {
    found->IncUsage();
    return found;
  }
  // A run font that no cell format uses joins the fonts, where it is kept.
  TWbFont* added = styles.Fonts().Add();
  added->Assign(AFont);
  added->SetFixed(true);
  added->IncUsage();
  return added;
}

void TXLSReadXLSX::ReadSiEvent(TCT_Rst* ASi) {
  // Cancellation is checked once per string item.
  CheckCancelled();
  TWbDataSST& sst = *FManager->SST();
  // A plain item is appended as its text. The element is cleared so items do not pile up in the
  // parsed document.
  if (ASi->r->Count() == 0) {
    sst.AppendString(ASi->t);
    ASi->Clear();
    return;
  }
  TSmlCopyContext c;
  c.Styles = FManager->StyleSheet();
  std::string text;
  std::vector<TWbFontRun> runs;
  size_t length = 0;  // UTF-16 units so far
  for (int i = 0; i < ASi->r->Count(); ++i) {
    TCT_RElt* r = ASi->r->GetItems(i);
    // A font run is recorded only for a run that carries properties, at the UTF-16 offset where
    // that run's text starts.
    if (i > 0 || r->rPr->Available()) {
      TWbFont* font = nullptr;
      if (r->rPr->Available()) {
        TWbFont model;
        ToModel_RunFont(c, *r->rPr, model);
        font = RunFont(model);
      }
      if (font != nullptr) runs.push_back({int32_t(length), font});
    }
    text += r->t;
    // Offsets count UTF-16 units, not bytes: a run after "é" starts at 1, not 2.
    length += Utf16Length(r->t);
  }
  // More than 65535 font runs in one string stop the read.
  if (runs.size() > 0xFFFF) Damaged("Too many font runs in a shared string");
  sst.AddFormattedString(text, runs.data(), int(runs.size()));
  ASi->Clear();
}

// The message names the index text and the sheet being read, if any. It then gives either the
// part's string count, using "string" for a count of 1, or the fact that the workbook has no
// shared strings part.
void TXLSReadXLSX::SharedStringOutOfRange(const std::string& AIndex) const {
  const TOPCItem* sheet = FManager->FileData()->GetOPC()->CurrentSheet;
  const int count = FManager->SST()->Count();
  Damaged("Shared string index \"" + AIndex + "\"" + (sheet ? " in \"" + sheet->GetFullPath() + "\"" : std::string()) +
          " is out of range: " +
          (FSSTPart.empty()
               ? std::string("the workbook has no shared strings part")
               : "\"" + FSSTPart + "\" holds " + std::to_string(count) + (count == 1 ? " string" : " strings")));
}

void TXLSReadXLSX::ReadSST() {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  // Cleared first, so a workbook without the part is reported as such by SharedStringOutOfRange.
  FSSTPart.clear();
  std::unique_ptr<TStream> stream = opc->OpenSharedStrings();
  if (!stream) return;
  // The part's path is looked up only for messages.
  if (const TOPCItem* part = opc->Workbook ? opc->Workbook->FindOneByType(OPC::RelType("sharedStrings")) : nullptr)
    FSSTPart = part->GetFullPath();
  std::unique_ptr<TOXDocXLSX> doc = NewDocument();
  // Items are handled one at a time through ReadSiEvent as the parser meets them.
  doc->GetSst()->OnReadSi = [this](TCT_Rst* si) { ReadSiEvent(si); };
  // The parser reads through a capture that records the markup of rich items as the bytes pass.
  TSharedStringsCapture capture(*stream);
  doc->LoadFromStream(capture);
  // The markup of the strings with runs or phonetic parts, when it was
  // followed to the same strings the parser gave.
  TWbDataSST::TKeptMarkup kept;
  int count = 0;
  // The captured markup is used only when the capture did not fail, counted as many items as the
  // table received, and holds something.
  if (capture.Take(kept, count) && count == FManager->SST()->Count() && !kept.Empty())
    FManager->SST()->SetKeptMarkup(std::move(kept));
}

// ---- connections and workbook ----------------------------------------------------------------

void TXLSReadXLSX::ReadConnections() {
  std::unique_ptr<TStream> stream = FManager->FileData()->GetOPC()->OpenConnections();
  // The connections part is loaded into the workbook's kept part as it is, not converted.
  if (stream) FManager->Workbook()->KeptPart().LoadFromStream(*stream);
}

void TXLSReadXLSX::ReadDefinedNameEvent(TCT_DefinedName* AName) {
  TWbDataWorkbook& model = *FManager->Workbook();
  TWbDefinedName* n = model.DefinedNames().AddName(AName->name, AName->localSheetId);
  // A name that AddName refuses is skipped, and its element is not cleared.
  if (n == nullptr) return;
  n->SetDefinition(AName->Text);
  TSmlCopyContext c;
  ToModel_DefinedName(c, *AName, *n);
  // The element and its text are cleared once the name is in the model.
  AName->Clear();
  AName->Text.clear();
}

void TXLSReadXLSX::ReadWorkbook() {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  std::unique_ptr<TStream> stream = opc->OpenWorkbook();
  // A package without a workbook part cannot be read.
  if (!stream) Damaged("Can not find workbook in OPC");
  // The part as read goes out again with what a run changes put in.
  std::string text = ReadWhole(*stream);
  stream.reset();
  std::unique_ptr<TOXDocXLSX> doc = NewDocument();
  TCT_Workbook& wb = *doc->GetWorkbook();
  // Defined names are taken through the event while parsing, before ToModel_Workbook runs.
  wb.definedNames->OnReadDefinedName = [this](TCT_DefinedName* n) { ReadDefinedNameEvent(n); };
  {
    TStringStream part(text);
    doc->LoadFromStream(part);
  }
  FManager->FileData()->KeptWorkbook() = std::move(text);
  TWbDataWorkbook& model = *FManager->Workbook();
  TSmlCopyContext c;
  c.Styles = FManager->StyleSheet();
  ToModel_Workbook(c, wb, model);
  // Kept is true only when the part has at least one workbook view.
  model.BookViews.Kept = wb.bookViews->workbookView->Count() > 0;
  for (int i = 0; i < wb.externalReferences->externalReference->Count(); ++i)
    ReadExternalLink(wb.externalReferences->externalReference->GetItems(i)->r_id);
  for (int i = 0; i < wb.pivotCaches->pivotCache->Count(); ++i)
    ReadPivotCache(*wb.pivotCaches->pivotCache->GetItems(i));
  // Sheets are only listed here. ReadSheets reads their parts later and then clears this list.
  for (int i = 0; i < wb.sheets->sheet->Count(); ++i) {
    TCT_Sheet* e = wb.sheets->sheet->GetItems(i);
    TWbSheet* s = model.Sheets.Add();
    s->Name = e->name;
    s->SheetId = e->sheetId;
    s->State = e->state;
    s->RId = e->r_id;
  }
}

void TXLSReadXLSX::ReadPivotCache(TCT_PivotCache& AElement) {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TXLSPivotCacheDefinition* def = FManager->Workbook()->PivotCaches().Add();
  def->CacheId = AElement.cacheId;
  std::unique_ptr<TStream> stream = opc->OpenPivotCacheDefinition(AElement.r_id);
  def->Definition.LoadFromStream(*stream);
  stream.reset();
  // The records part is found through the first id attribute of the definition's top element. A
  // definition without one has no records read.
  TOxDOMNode* top = def->Definition.Root()->Count() > 0 ? def->Definition.Root()->GetItems(0) : nullptr;
  const std::string records = RelIdOf(top);
  if (records.empty()) return;
  std::unique_ptr<TStream> data = opc->OpenPivotCacheRecords(AElement.r_id, records);
  def->Records.Data.CopyFrom(*data, 0);
}

void TXLSReadXLSX::ReadExternalLink(const std::string& AId) {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TWbExternalLink* link = FManager->Workbook()->ExternalLinks.Add();
  std::unique_ptr<TStream> stream = opc->OpenExternalLink(AId);
  link->Part.LoadFromStream(*stream);
  stream.reset();
  // The file of an external book or an OLE link: the target of the relationship its
  // element names.
  TOxDOMNode* top = link->Part.Root()->Count() > 0 ? link->Part.Root()->GetItems(0) : nullptr;
  if (top == nullptr) return;
  // The top element's children are searched in order for a relationship id that resolves. The
  // first hit gives the file name and the relationship type.
  for (int i = 0; i < top->Count(); ++i) {
    const std::string id = RelIdOf(top->GetItems(i));
    if (id.empty()) continue;
    // The link part is found from the workbook by AId, and the child's id is resolved among that
    // part's relationships.
    const TOPCItem* item = opc->Workbook->FindById(AId);
    const TOPCItem* target = item ? item->FindById(id) : nullptr;
    if (target == nullptr) continue;
    link->FileName = target->GetPartName();
    link->FileRelType = target->RelType;
    break;
  }
}

// ---- TSheetFrameCapture --------------------------------------------------------------------

namespace {

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Name characters as the byte scans see them; any byte of 0x80 or above counts, so non-ASCII names
// pass.
bool IsNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// The position of the ">" that ends the tag starting at AFrom, quoted values
// respected; npos when it has not come yet.
size_t TagEndAt(const std::string& AText, size_t AFrom) {
  // A '>' inside a quoted attribute value does not end the tag: in <a b="x>y">, the end is the
  // last '>'.
  char quote = 0;
  for (size_t i = AFrom + 1; i < AText.size(); ++i) {
    const char c = AText[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string::npos;
}

// The value of the last declaration of that name ("xmlns:x" or "xmlns") in
// the text; "" when there is none.
std::string DeclaredNamespace(const std::string& AText, const std::string& AName) {
  // Searches backward, so the last declaration wins. A hit counts only with a blank before it and
  // with '=' and a quote after it, blanks allowed around '='. So a search for "xmlns" skips
  // "xmlns:x", because ':' follows.
  for (size_t at = AText.rfind(AName); at != std::string::npos && at > 0; at = AText.rfind(AName, at - 1)) {
    if (!IsBlankByte(AText[at - 1])) continue;
    size_t i = at + AName.size();
    while (i < AText.size() && IsBlankByte(AText[i])) ++i;
    if (i >= AText.size() || AText[i] != '=') continue;
    ++i;
    while (i < AText.size() && IsBlankByte(AText[i])) ++i;
    if (i >= AText.size() || (AText[i] != '"' && AText[i] != '\'')) continue;
    const size_t close = AText.find(AText[i], i + 1);
    // An unclosed quote gives an empty string.
    if (close == std::string::npos) return std::string();
    return AText.substr(i + 1, close - i - 1);
  }
  return std::string();
}

}  // namespace

// Passes the bytes to the parser unchanged and feeds a copy to Take. FPosition is advanced only
// after Take, so during Take it is the part offset of the block's first byte.
std::int64_t TSheetFrameCapture::Read(void* ABuffer, std::int64_t ACount) {
  const std::int64_t got = FSource.Read(ABuffer, ACount);
  if (got > 0) {
    Take(static_cast<const char*>(ABuffer), size_t(got));
    FPosition += got;
  }
  return got;
}

bool TSheetFrameCapture::Frame(TWbKeptSheetFrame& AFrame) {
  // Succeeds only once the sheetData end tag is complete: the tail must start with "</name", then
  // blanks, then '>'. A prefixed sheetData also needs its prefix declared in the head.
  if (FState != sTail || FTail.compare(0, FClose.size(), FClose) != 0) return false;
  size_t end = FClose.size();
  while (end < FTail.size() && IsBlankByte(FTail[end])) ++end;
  if (end >= FTail.size() || FTail[end] != '>') return false;
  if (!FPrefix.empty() && DeclaredNamespace(FHead, "xmlns:" + FPrefix).empty()) return false;
  AFrame.Head = std::move(FHead);
  AFrame.Tail = FTail.substr(end + 1);
  AFrame.Prefix = std::move(FPrefix);
  AFrame.Namespace = std::move(FNamespace);
  AFrame.Open = std::move(FOpen);
  AFrame.RowsFrom = FRowsFrom;
  AFrame.RowsTo = FRowsTo;
  AFrame.CellsChanged = false;
  // sDone makes later reads copy nothing and a second Frame call fail.
  FState = sDone;
  return true;
}

void TSheetFrameCapture::Take(const char* AData, size_t ACount) {
  // In sHead, bytes pile up until FindStart finds the start tag. In sBody, only the end tag is
  // searched and the rows are not kept. In sTail, every byte is kept.
  switch (FState) {
    case sHead:
      FHead.append(AData, ACount);
      FindStart();
      break;
    case sBody: FindEnd(AData, ACount, FPosition); break;
    case sTail: FTail.append(AData, ACount); break;
    case sDone: break;
  }
}

void TSheetFrameCapture::FindStart() {
  static constexpr std::string_view kName = "sheetData";
  // What stands before the rows (properties, views, columns) is small: a
  // part that holds no sheetData this far has none to keep it around.
  static constexpr size_t kMostHead = size_t(64) << 20;
  for (;;) {
    const size_t at = FHead.find(kName, FFrom);
    if (at == std::string::npos) {
      // The search resumes kName.size() - 1 bytes before the end, so a name split across two
      // blocks is still found next time.
      FFrom = FHead.size() >= kName.size() ? FHead.size() - kName.size() + 1 : 0;
      // Past 64 MiB of head the capture gives up: the head's memory is freed and Frame will fail.
      if (FHead.size() > kMostHead) {
        FState = sDone;
        std::string().swap(FHead);
      }
      return;
    }
    const size_t after = at + kName.size();
    // A name at the very end of the buffer waits for the next block; for example, "<sheetDataX"
    // must not match.
    if (after >= FHead.size()) {
      FFrom = at;  // what follows the name decides
      return;
    }
    // Back over a prefix to the "<" of the tag.
    size_t lt = at;
    // For "<x:sheetData", lt steps back over ':' and the prefix to the 'x'.
    if (lt > 0 && FHead[lt - 1] == ':') {
      --lt;
      while (lt > 0 && IsNameByte(FHead[lt - 1])) --lt;
      if (lt + 1 == at) lt = 0;  // a colon with no prefix before it
    }
    const char next = FHead[after];
    // A match counts only with '<' before it and a blank, '>' or '/' after it. Otherwise the
    // search moves on by one byte.
    if (lt == 0 || FHead[lt - 1] != '<' || !(IsBlankByte(next) || next == '>' || next == '/')) {
      FFrom = at + 1;
      continue;
    }
    --lt;
    const size_t gt = TagEndAt(FHead, lt);
    // A tag not yet complete waits for more bytes, and the search restarts at the same name.
    if (gt == std::string::npos) {
      FFrom = at;
      return;
    }
    const std::string qname = FHead.substr(lt + 1, after - lt - 1);
    const size_t colon = qname.find(':');
    FPrefix = colon == std::string::npos ? std::string() : qname.substr(0, colon);
    // An unprefixed sheetData may declare its default namespace itself.
    if (FPrefix.empty()) FNamespace = DeclaredNamespace(FHead.substr(lt, gt - lt), "xmlns");
    // The end tag is searched as "</" followed by the same qualified name, prefix included.
    FClose = "</" + qname;
    // The byte before '>' is '/' for a self-closing <sheetData/>.
    const bool empty = FHead[gt - 1] == '/';
    std::string rest = FHead.substr(gt + 1);
    if (empty) {
      // The head keeps only what comes before the start tag, which is cut off here.
      FHead.resize(lt);
      // <sheetData/>: the tail starts with an end tag of that name.
      FState = sTail;
      FTail = FClose + ">" + rest;
      return;
    }
    // The head holds the part from its start: its offsets are the part's.
    FOpen = FHead.substr(lt, gt + 1 - lt);
    // For example, a start tag whose '>' is at byte 500 puts the rows from byte 501.
    FRowsFrom = std::int64_t(gt + 1);
    FHead.resize(lt);
    FState = sBody;
    // The rest of this block is searched for the end tag at once.
    FindEnd(rest.data(), rest.size(), FRowsFrom);
    return;
  }
}

void TSheetFrameCapture::FindEnd(const char* AData, size_t ACount, std::int64_t AAt) {
  // Between blocks only the last k - 1 bytes seen (FCarry) are kept. Memory stays small however
  // many rows there are, yet an end tag split across blocks is still found.
  const size_t k = FClose.size();
  // An end tag cut by the end of the bytes before: the last k - 1 of them
  // and the first of these.
  if (!FCarry.empty()) {
    std::string probe = FCarry;
    // The probe is the carry plus up to k - 1 new bytes. With FClose "</sheetData" (k = 11), up to
    // 10 carried and 10 new bytes are probed.
    probe.append(AData, std::min(ACount, k - 1));
    const size_t at = probe.find(FClose);
    if (at != std::string::npos) {
      FState = sTail;
      // The match offset is the block's offset, minus the carry's length, plus the match's
      // position in the probe.
      FRowsTo = AAt - std::int64_t(FCarry.size()) + std::int64_t(at);
      FTail = probe.substr(at);
      // The tail goes on with the block's bytes after those already taken into the probe.
      if (ACount > k - 1) FTail.append(AData + (k - 1), ACount - (k - 1));
      return;
    }
  }
  // The first whole end tag inside the block wins.
  if (const void* hit = ::memmem(AData, ACount, FClose.data(), k)) {
    const char* from = static_cast<const char*>(hit);
    FState = sTail;
    FRowsTo = AAt + std::int64_t(from - AData);
    FTail.assign(from, size_t(AData + ACount - from));
    return;
  }
  FCarry.append(AData, ACount);
  // Only k - 1 bytes are carried, fewer than a whole tag, so no complete tag is found twice.
  if (FCarry.size() > k - 1) FCarry.erase(0, FCarry.size() - (k - 1));
}

// ---- TSharedStringsCapture ------------------------------------------------------------------

namespace {

constexpr std::string_view kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The qualified name of the tag that starts at AFrom ("<" or "</" before it).
std::string_view TagName(const std::string& AText, size_t AFrom, size_t ATo) {
  // Skips '<' and a '/' after it, then takes bytes up to a blank, '/' or '>'; for example,
  // "</x:si>" gives "x:si".
  size_t i = AFrom + 1;
  if (i < ATo && AText[i] == '/') ++i;
  size_t end = i;
  while (end < ATo && !IsBlankByte(AText[end]) && AText[end] != '/' && AText[end] != '>') ++end;
  return std::string_view(AText).substr(i, end - i);
}

// "x:si" gives "si", and a name without a colon is returned whole.
std::string_view LocalPart(std::string_view AName) {
  const size_t colon = AName.find(':');
  return colon == std::string_view::npos ? AName : AName.substr(colon + 1);
}

}  // namespace

std::int64_t TSharedStringsCapture::Read(void* ABuffer, std::int64_t ACount) {
  const std::int64_t got = FSource.Read(ABuffer, ACount);
  // Bytes are appended and scanned only until the capture fails. After that the parser still
  // receives every byte, but nothing is kept.
  if (got > 0 && !FFailed) {
    FBuf.append(static_cast<const char*>(ABuffer), size_t(got));
    Scan();
  }
  if (got > 0) FPosition += got;
  return got;
}

bool TSharedStringsCapture::Take(TWbDataSST::TKeptMarkup& AMarkup, int& ACount) {
  // ACount is set even on failure. The markup is handed over only when scanning did not fail and
  // every opened element was closed.
  ACount = FItems;
  if (FFailed || FDepth != 0) return false;
  AMarkup = std::move(FKept);
  FKept = {};
  return true;
}

void TSharedStringsCapture::Scan() {
  static constexpr std::string_view kComment = "<!--", kCData = "<![CDATA[", kPI = "<?";
  // Walks complete markup constructs from FPos. A construct whose end has not arrived yet stops
  // the scan until the next Read, which resumes at its '<'.
  while (!FFailed) {
    const size_t lt = FBuf.find('<', FPos);
    if (lt == std::string::npos) {
      FPos = FBuf.size();
      break;
    }
    FPos = lt;
    const std::string_view rest = std::string_view(FBuf).substr(lt);
    // What a short rest starts with is told once more bytes came.
    if (rest.size() < kCData.size() && (kCData.substr(0, rest.size()) == rest || kComment.starts_with(rest))) break;
    size_t end;
    // Comments, CDATA sections and processing instructions are skipped whole. Only '<' is
    // searched, so text between tags is never examined.
    if (rest.starts_with(kComment)) {
      end = FBuf.find("-->", lt + kComment.size());
      if (end == std::string::npos) break;
      end += 3;
    } else if (rest.starts_with(kCData)) {
      end = FBuf.find("]]>", lt + kCData.size());
      if (end == std::string::npos) break;
      end += 3;
    } else if (rest.starts_with(kPI)) {
      end = FBuf.find("?>", lt + kPI.size());
      if (end == std::string::npos) break;
      end += 2;
    } else if (rest.size() >= 2 && rest[1] == '!') {
      FFailed = true;  // a document type: its declarations are not followed
      break;
    } else {
      end = TagEndAt(FBuf, lt);
      if (end == std::string::npos) break;
      ++end;
      // Ordinary tags go to Tag with the range from '<' to just past '>'.
      Tag(lt, end);
    }
    FPos = end;
  }
  // On failure the buffer's memory is released and anything kept is dropped, so Take reports
  // nothing.
  if (FFailed) {
    std::string().swap(FBuf);
    FKept = {};
    FPos = 0;
    FItemAt = std::string::npos;
    return;
  }
  // Only the item being read stays.
  const size_t keep = FItemAt == std::string::npos ? FPos : FItemAt;
  // Everything before the open item's start, or before FPos when no item is open, is dropped, and
  // the positions shift to match. For example, an item starting at byte 900 moves to 0, and FPos
  // falls by 900.
  if (keep > 0) {
    FBuf.erase(0, keep);
    FPos -= keep;
    if (FItemAt != std::string::npos) FItemAt = 0;
  }
}

void TSharedStringsCapture::Tag(size_t AFrom, size_t ATo) {
  // A tag is an end tag when '/' follows '<', and an empty tag when '/' comes just before '>'.
  const bool endTag = FBuf[AFrom + 1] == '/';
  const bool empty = !endTag && ATo - AFrom >= 3 && FBuf[ATo - 2] == '/';
  const std::string_view name = TagName(FBuf, AFrom, ATo);
  // Inside an item, the prefix of the item's own tags goes: the part is
  // written with the main namespace as its default.
  if (FItemAt != std::string::npos && !FPrefix.empty() && name.size() > FPrefix.size() && name.starts_with(FPrefix) &&
      name[FPrefix.size()] == ':')
    FCuts.push_back(size_t(name.data() - FBuf.data()) - FItemAt);
  if (endTag) {
    // Depth counts open elements: inside the root it is 1, and an si item closes when the depth
    // returns to 1.
    --FDepth;
    if (FDepth == 1 && FItemAt != std::string::npos) {
      // Every closed item takes the next index, rich or not, so the indexes follow the parser's
      // item order.
      const int index = FItems++;
      // Only items with runs or phonetic parts are copied, from the si start tag to its end,
      // leaving out each prefix cut. For example, "<x:si><x:r>" with cuts at 1 and 7 gives
      // "<si><r>". Each copy is recorded with its index, length and arena offset.
      if (FRich) {
        const size_t start = FKept.Arena.size();
        size_t from = FItemAt;
        for (size_t cut : FCuts) {
          FKept.Arena.append(FBuf, from, FItemAt + cut - from);
          from = FItemAt + cut + FPrefix.size() + 1;
        }
        FKept.Arena.append(FBuf, from, ATo - from);
        FKept.Entries.push_back({index, uint32_t(FKept.Arena.size() - start), uint64_t(start)});
      }
      FItemAt = std::string::npos;
      FCuts.clear();
    }
    // More end tags than start tags fail the capture.
    if (FDepth < 0) FFailed = true;
    return;
  }
  if (FDepth == 0) {
    // The root: its declarations serve the markup kept.
    const std::string tag = FBuf.substr(AFrom, ATo - AFrom);
    // A default namespace other than the main one fails the capture; a root with no default
    // namespace is accepted.
    const std::string main = DeclaredNamespace(tag, "xmlns");
    if (!main.empty() && main != kMainNamespace) {
      FFailed = true;
      return;
    }
    // Each "xmlns:p" declaration preceded by a blank is copied as xmlns:p="value" into
    // FKept.Namespaces.
    for (size_t at = tag.find("xmlns:"); at != std::string::npos; at = tag.find("xmlns:", at + 1)) {
      if (at == 0 || !IsBlankByte(tag[at - 1])) continue;
      size_t eq = at + 6;
      while (eq < tag.size() && IsNameByte(tag[eq])) ++eq;
      const std::string prefix = tag.substr(at, eq - at);
      const std::string value = DeclaredNamespace(tag, prefix);
      if (value.empty()) continue;  // a prefix undeclared serves nothing
      if (value.find_first_of("\"<&") != std::string::npos) {
        FFailed = true;  // not carried over as it stands
        return;
      }
      FKept.Namespaces += prefix + "=\"" + value + "\" ";
    }
  } else if (FDepth == 1 && LocalPart(name) == "si") {
    // An empty <si/> still takes an index but keeps nothing.
    if (empty) {
      ++FItems;
      return;
    }
    // The item starts at its '<'. FPrefix is the name without "si" and its colon, so "x:si" gives
    // "x" and "si" gives an empty prefix.
    FItemAt = AFrom;
    FRich = false;
    FPrefix = std::string(name.substr(0, name.size() - 2));
    if (!FPrefix.empty()) {
      FPrefix.pop_back();  // the colon
      // The item's own start tag is the first cut, because its name sits one byte after '<'.
      FCuts.push_back(1);
    }
  } else if (FItemAt != std::string::npos) {
    const std::string_view local = LocalPart(name);
    // A run, a phonetic run or phonetic properties make the item's markup worth keeping.
    if (local == "r" || local == "rPh" || local == "phoneticPr") FRich = true;
  }
  // Empty tags leave the depth unchanged.
  if (!empty) ++FDepth;
}

// ---- sheets --------------------------------------------------------------------------------

void TXLSReadXLSX::ReadSheets() {
  TWbDataWorkbook& model = *FManager->Workbook();
  TWbDataWorksheets& sheets = *FManager->Worksheets();
  TWbFileData& data = *FManager->FileData();
  // Every sheet listed in the workbook becomes a worksheet first, so all of them exist before any
  // sheet part is read.
  for (int i = 0; i < model.Sheets.Count(); ++i) {
    const TWbSheet& s = *model.Sheets.GetItems(i);
    // The sheet keeps its id: custom views name their sheet by it.
    TWbDataWorksheet* w = sheets.Add(s.SheetId > 0 ? s.SheetId : -1);
    w->Name = s.Name;
    w->State = s.State;
    w->RId = s.RId;
    // The names as read are recorded in the file data.
    data.SheetNamesRead().push_back(s.Name);
  }
  bool keptWhole = false;
  for (int i = 0; i < sheets.Count(); ++i) {
    TWbDataWorksheet* w = sheets.GetItems(i);
    w->ChartSheet = data.GetOPC()->IsChartsheet(w->RId);
    w->DialogSheet = data.GetOPC()->IsDialogsheet(w->RId);
    // With a filter, every worksheet keeps its part as read, with the parts
    // related to it: one that takes no rows goes out as it came in.
    const bool whole = FSheetFilter && w->HoldsCells();
    // Sheets kept whole, and dialog sheets, are registered as such under their relationship id.
    data.AddSheetId(w->RId, whole || w->DialogSheet);
    // FSheet and FSheetIndex tell the event handlers and readers which sheet they fill.
    FSheet = w;
    FSheetIndex = i;
    if (w->ChartSheet) {
      // A chart sheet is written back under the name its part had.
      if (const TOPCItem* item = data.GetOPC()->Workbook->FindById(w->RId)) w->PartName = item->GetFullPath();
      ReadChartsheet(w->RId);
    } else if (w->DialogSheet) {
      ReadDialogsheet(w->RId);
    } else if (whole) {
      // With a filter, the raw part is kept. The sheet's cells are read only when the filter
      // accepts its name; otherwise only its pivot tables are read.
      w->WholePart = data.GetOPC()->ReadRawSheet(w->RId);
      keptWhole = true;
      if (FSheetFilter(w->Name))
        ReadWorksheet(w->RId, true);
      else
        ReadKeptPivotTables(w->RId);
    } else {
      ReadWorksheet(w->RId, false);
    }
  }
  // The sheet list taken from the workbook part is not needed once the worksheets exist.
  model.Sheets.Clear();
  FSheet = nullptr;
  // When any sheet was kept whole, every shared string gets one more reference and every XF is
  // marked fixed.
  if (keptWhole) PinSharedStringsAndFormats();
}

void TXLSReadXLSX::ReadKeptPivotTables(const std::string& AId) {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TOPCItem* item = opc->Workbook->FindById(AId);
  TOPCItemList pivots;
  // A sheet without pivot table relationships reads nothing.
  if (item == nullptr || !item->FindByType(OPC::RelType("pivotTable"), pivots, true)) return;
  struct TLeaveSheet {
    TOPC_XLSX* opc;
    // CurrentSheet is set for ReadPivotTables and reset to null however that call ends.
    ~TLeaveSheet() { opc->CurrentSheet = nullptr; }
  } leave{opc};
  opc->CurrentSheet = item;
  ReadPivotTables();
}

void TXLSReadXLSX::PinSharedStringsAndFormats() {
  TWbDataSST& sst = *FManager->SST();
  // Null string slots are skipped.
  for (int i = 0; i < sst.Count(); ++i)
    if (sst.GetItems(i) != nullptr) sst.AddRef(i);
  TWbXFs& xfs = FManager->StyleSheet()->XFs();
  for (int i = 0; i < xfs.Count(); ++i)
    if (TWbXF* xf = xfs.GetItems(i)) xf->SetFixed(true);
}

void TXLSReadXLSX::ReadWorksheet(const std::string& AId, bool AKeepPart) {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  // Shared formulas and the position trackers belong to one sheet, so they are reset for each
  // sheet.
  FSharedFormulas.clear();
  FRow = FLastRow = FCol = FMostRow = -1;
  TCloseSheet closer{opc};
  std::unique_ptr<TStream> stream = opc->OpenWorksheet(AId);
  // With AKeepPart, the parser reads through a TSheetFrameCapture, so the bytes around sheetData
  // are recorded.
  std::unique_ptr<TSheetFrameCapture> capture = AKeepPart ? std::make_unique<TSheetFrameCapture>(*stream) : nullptr;
  std::unique_ptr<TOXDocXLSX> doc = NewDocument();
  TCT_Worksheet& ws = *doc->GetWorksheet();
  doc->OnReadCol = [this](TCT_Col* col) { ReadColEvent(col); };
  ws.sheetData->OnReadRow = [this](TCT_Row* row) { ReadRowEvent(row); };
  ws.sheetData->row->OnReadCell = [this](TCT_Cell* cell) { ReadCellEvent(cell); };
  // FRowElement lets ReadCellEvent see the r of the row element that its cells belong to.
  FRowElement = ws.sheetData->row.get();
  ws.mergeCells->OnReadMergeCell = [this](TCT_MergeCell* m) { ReadMergeCellEvent(m); };
  ws.hyperlinks->OnReadHyperlink = [this](TCT_Hyperlink* h) { ReadHyperlinkEvent(h); };
  doc->LoadFromStream(capture ? static_cast<TStream&>(*capture) : *stream);
  std::unique_ptr<TWbKeptSheetFrame> frame;
  if (capture) {
    frame = std::make_unique<TWbKeptSheetFrame>();
    // A capture that found no complete frame yields none, and the sheet is then written from the
    // model.
    if (!capture->Frame(*frame)) frame.reset();
    capture.reset();
    if (frame) {
      if (FSheet->WholePart) frame->Part = TXLSZipEntryPlace::Of(*FSheet->WholePart);
      // LastRowRead is the highest row index seen in the part.
      frame->LastRowRead = FMostRow;
    }
  }
  stream.reset();

  TWbDataWorksheet& sheet = *FSheet;
  TSmlCopyContext c;
  c.Styles = FManager->StyleSheet();
  ToModel_Worksheet(c, ws, sheet);
  // The used area as the part states it (unset when it has none).
  TXLSCellArea dim;
  // A missing or unparsable dimension leaves the area unset.
  SmlParseArea(ws.dimension->ref, dim);
  sheet.SetDimension(dim);
  sheet.DrawingRId = ws.drawing->r_id;
  sheet.LegacyDrawingHFRId = ws.legacyDrawingHF->r_id;
  sheet.PictureRId = ws.picture->r_id;
  if (frame) {
    // The rest of the part is carried as read, and so are the parts it names
    // (printer settings, tables, comments and their drawing, links), under
    // the Ids it names them by.
    sheet.KeptFrame = std::move(frame);
  } else {
    // A part whose sheetData could not be told apart is written from the
    // model, with its related parts.
    if (AKeepPart) {
      // A part registered as kept whole but without a frame stops being kept whole, and its raw
      // copy is dropped.
      FManager->FileData()->SetSheetKeptWhole(FSheetIndex, false);
      sheet.WholePart.reset();
    }
    if (!ws.pageSetup->r_id.empty()) {
      // Ownership of the settings stream passes to the page setup through release.
      if (std::unique_ptr<TStream> settings = opc->OpenPrinterSettings(ws.pageSetup->r_id))
        sheet.PageSetup.SetPrinterSettings(settings.release());
    }
    for (int i = 0; i < ws.tableParts->tablePart->Count(); ++i) ReadTable(ws.tableParts->tablePart->GetItems(i)->r_id);
    if (!ws.legacyDrawing->r_id.empty()) ReadVmlDrawing(ws.legacyDrawing->r_id);
  }
  // Pivot tables are read in both cases, before the sheet is closed.
  ReadPivotTables();
  opc->CloseSheet();
  // Comments are read only for sheets written from the model, after the sheet is closed.
  if (!sheet.KeptFrame) ReadComments(AId);
}

void TXLSReadXLSX::ReadChartsheet(const std::string& AId) {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  TCloseSheet closer{opc};
  std::unique_ptr<TStream> stream = opc->OpenChartsheet(AId);
  std::unique_ptr<TOXDocXLSX> doc = NewDocument();
  doc->LoadFromStream(*stream);
  stream.reset();
  TCT_Chartsheet& cs = *doc->GetChartsheet();
  TSmlCopyContext c;
  c.Styles = FManager->StyleSheet();
  ToModel_Chartsheet(c, cs, *FSheet);
  if (!cs.legacyDrawing->r_id.empty()) ReadVmlDrawing(cs.legacyDrawing->r_id);
  opc->CloseSheet();
}

void TXLSReadXLSX::ReadDialogsheet(const std::string& AId) {
  // Dialog sheets are kept as raw bytes and not parsed.
  FSheet->WholePart = FManager->FileData()->GetOPC()->ReadRawSheet(AId);
}

// ---- rows, cells, columns ------------------------------------------------------------------

void TXLSReadXLSX::CheckCancelled() const {
  // The flag is polled with a relaxed load, once per row and once per shared string item.
  if (FCancel && FCancel->load(std::memory_order_relaxed)) throw Exception("The read was given up");
}

void TXLSReadXLSX::ReadRowEvent(TCT_Row* ARow) {
  CheckCancelled();
  ++FRowCount;
  // A row without r follows the one before it: after index 3 it is index 4. The first such row is
  // index 0, because FLastRow starts at -1.
  const int64_t row = ARow->r > 0 ? int64_t(ARow->r) - 1 : int64_t(FLastRow) + 1;
  // A negative r, or a row past the sheet, stops the read.
  if (ARow->r < 0 || row > XLS_MAXROW) Damaged("Row " + std::to_string(row + 1) + " is out of range");
  FLastRow = int32_t(row);
  FMostRow = std::max(FMostRow, FLastRow);
  // FCol is reset, so cells without a reference in this row start at column 0.
  FCol = -1;
  // In direct read, rows store nothing and only the position is tracked.
  if (FManager->DirectRead()) {
    ARow->Clear();
    return;
  }
  TXLSCellMMU& cells = FSheet->Cells();
  const uint16_t xf = ARow->s != 0 ? CheckedXF(ARow->s) : 0;
  TWbXFEditor& editor = FManager->StyleSheet()->XFEditor();
  // existed is true when SelectRowBlock returns false. The XF of the attributes already stored is
  // then released before being replaced, so a row read twice does not count its style twice.
  const bool existed = !cells.SelectRowBlock(row);
  uint8_t* attrs = cells.GetOrCreateRowAttributes(row);
  if (existed) editor.ReleaseXFByIndex(TXLSRowAttributes::Read(attrs).XF);
  TXLSRowAttributes a = TXLSCellMMU::DefaultRowAttributes();
  a.XF = xf;
  editor.UseXFByIndex(xf);
  // The height in points becomes twentieths, limited to 0 .. 5000 points and to 0xFFFE; 0xFFFF
  // marks no height. For example, 15 points gives 300, and a height of 0 gives 0xFFFF.
  if (ARow->ht != 0 && std::isfinite(ARow->ht))
    a.Height = uint16_t(ClampTo(std::llround(std::max(0.0, std::min(ARow->ht, 5000.0)) * 20), 0, 0xFFFE));
  else
    a.Height = 0xFFFF;
  // The flags pack as hidden 1, customHeight 2, collapsed 4, thickTop 8, thickBot 16 and ph 32.
  a.Options = uint8_t((ARow->hidden ? 1 : 0) | (ARow->customHeight ? 2 : 0) | (ARow->collapsed ? 4 : 0) |
                      (ARow->thickTop ? 8 : 0) | (ARow->thickBot ? 16 : 0) | (ARow->ph ? 32 : 0));
  // Outline levels are clamped to 0 .. 7.
  a.OutlineLevel = uint8_t(ClampTo(ARow->outlineLevel, 0, 7));
  a.Write(attrs);
  ARow->Clear();
}

namespace {

// Cell types of the element (ordinals of the enumeration).
enum : uint8_t { ctB = 0, ctN = 1, ctD = 2, ctE = 3, ctS = 4, ctStr = 5, ctInlineStr = 6 };
// Formula types.
enum : uint8_t { cftNormal = 0, cftArray = 1, cftDataTable = 2, cftShared = 3 };
// The flag of a formula without a result (beside aca 1, ca 2, bx 4).
constexpr uint8_t kFormulaWithoutResult = 8;
constexpr int kMaxKeptCellMetadata = 15;

}  // namespace

void TXLSReadXLSX::ReadCellEvent(TCT_Cell* ACell) {
  ++FCellCount;
  // The row comes from the row element, or follows the last row when the element has no r; a cell
  // reference below overrides it.
  int32_t row = FRowElement->r > 0 ? FRowElement->r - 1 : FLastRow + 1;
  if (FRowElement->r < 0 || row > XLS_MAXROW) Damaged("Row " + std::to_string(int64_t(row) + 1) + " is out of range");
  int32_t col = 0;
  if (!ACell->r.empty()) {
    // A reference that is no cell, or lies off the sheet, stops the read. Otherwise its row
    // replaces the one taken from the row element.
    if (!ParseCellRef(ACell->r, col, row)) Damaged("Cell reference \"" + ACell->r + "\" is out of range");
  } else {
    // Cells without a reference follow the one before them in the row.
    col = (FRow == row ? FCol : -1) + 1;
    // Running past the last column stops the read.
    if (col > XLS_MAXCOL) Damaged("Row " + std::to_string(row + 1) + " has more cells than a sheet holds");
  }
  FCol = col;
  FRow = row;
  FMostRow = std::max(FMostRow, row);
  // Style 0 needs no check. Any other index must name an existing XF.
  const uint16_t xf = ACell->s != 0 ? CheckedXF(ACell->s) : 0;
  TWbDataSST& sst = *FManager->SST();

  // In direct read the cell goes to the event cell and the read-cell event, and nothing is stored
  // in the sheet.
  if (FManager->DirectRead()) {
    TXLSEventCell* e = FManager->EventCell();
    e->Reset();
    e->SetCol(col);
    e->SetRow(row);
    if (ACell->f->Available()) e->SetFormula(ACell->f->Text);
    switch (ACell->t) {
      case ctB: e->SetAsBoolean(OxAttrBool(ACell->v)); break;
      case ctE: e->SetAsError(ErrorTextToCellError(ACell->v)); break;
      case ctS: {
        int64_t index = 0;
        if (!ParseIndex(ACell->v, index) || index < 0 || index >= sst.Count()) SharedStringOutOfRange(ACell->v);
        e->SetAsString(sst.GetItemText(int(index)));
        break;
      }
      case ctStr: e->SetAsString(ACell->v); break;
      // Inline strings stop a direct read.
      case ctInlineStr: Damaged("Unhandled string type in file");
      default: e->SetAsFloat(ParseNumber(ACell->v)); break;
    }
    FManager->FireReadCell();
    return;
  }

  // Formula cells are stored with their formula and cached result by StoreFormulaCell.
  if (ACell->f->Available()) {
    StoreFormulaCell(ACell, col, row, xf);
    return;
  }
  TXLSCellMMU& cells = FSheet->Cells();
  // An inline string stores its plain text only; RstText drops the run formatting.
  if (ACell->t == ctInlineStr) {
    if (ACell->is->Available())
      cells.StoreString(col, row, RstText(*ACell->is), xf);
    else
      cells.StoreBlank(col, row, xf);
    return;
  }
  if (ACell->v.empty()) {
    // A text cell may hold an empty text; any other cell without a value is blank.
    if (ACell->t == ctStr)
      cells.StoreString(col, row, std::string(), xf);
    else
      cells.StoreBlank(col, row, xf);
    return;
  }
  switch (ACell->t) {
    case ctB: cells.StoreBoolean(col, row, OxAttrBool(ACell->v) != 0, xf); break;
    case ctE: cells.StoreError(col, row, uint8_t(ErrorTextToCellError(ACell->v)), xf); break;
    case ctS: {
      int64_t index = 0;
      // A shared-string index must be a whole number naming a non-null item.
      if (!ParseIndex(ACell->v, index) || index < 0 || index >= sst.Count() || sst.GetItems(int(index)) == nullptr)
        SharedStringOutOfRange(ACell->v);
      cells.StoreSSTIndex(col, row, int(index), xf);
      break;
    }
    case ctStr: cells.StoreString(col, row, ACell->v, xf); break;
    case ctD: {
      // A date written as text is kept as the number it stands for.
      double serial = 0;
      // An ISO date text becomes its serial number; text that is no date is stored as a string.
      if (ParseIsoDate(ACell->v, serial))
        cells.StoreFloat(col, row, serial, xf);
      else
        cells.StoreString(col, row, ACell->v, xf);
      break;
    }
    // Numbers that do not parse are stored as 0.
    default: cells.StoreFloat(col, row, ParseNumber(ACell->v), xf); break;
  }
}

void TXLSReadXLSX::StoreFormulaCell(TCT_Cell* ACell, int ACol, int ARow, uint16_t AXF) {
  TCT_CellFormula& fe = *ACell->f;
  TXLSCellMMU& cells = FSheet->Cells();
  TXLSFormulaHelper& f = cells.Formula();
  // The formula helper is shared by all cells, so it is cleared for each one.
  f.Clear();
  f.Col = ACol;
  f.Row = ARow;
  f.XF = AXF;
  f.FormulaType = xcftNormal;
  std::string text = fe.Text;
  switch (fe.t) {
    case cftArray:
      f.FormulaType = xcftArray;
      // Array formulas need a range: a missing ref falls back to the cell itself, so C5 gives
      // "C5:C5".
      f.SetRefText(AsRange(fe.ref));
      if (!f.HasRange) f.SetRefText(AsRange(ColRowToRefStr(ACol, ARow)));
      break;
    case cftDataTable:
      f.FormulaType = xcftDataTable;
      f.SetRefText(AsRange(fe.ref));
      f.SetR1Text(fe.r1);
      if (!fe.r2.empty()) f.SetR2Text(fe.r2);
      f.IsDataTable = true;
      f.DataTableOptions = uint8_t((fe.dt2D ? 1 : 0) | (fe.dtr ? 2 : 0) | (fe.del1 ? 4 : 0) | (fe.del2 ? 8 : 0));
      break;
    case cftShared: {
      // Shared formulas become formulas of their own: the master keeps its text,
      // each dependent gets the master's text moved to its own cell.
      const int64_t si = fe.si;
      if (si < 0 || si > 0xFFFF) Damaged("Shared formula index " + std::to_string(si) + " is out of range");
      // A shared formula with text is the master. Its line breaks are removed, and it is stored
      // under its si with its area, which defaults to the master cell alone.
      if (!text.empty()) {
        text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return ch == '\r' || ch == '\n'; }),
                   text.end());
        // The table grows to si + 1 slots, so an si of at most 65535 gives at most 65536 slots.
        if (size_t(si) >= FSharedFormulas.size()) FSharedFormulas.resize(size_t(si) + 1);
        TSharedFormula& m = FSharedFormulas[size_t(si)];
        m.Set = true;
        m.Col = ACol;
        m.Row = ARow;
        m.Text = text;
        SmlParseArea(fe.ref, m.Area);
        if (!CellAreaAssigned(m.Area)) SetCellArea(m.Area, ACol, ARow);
      } else if (size_t(si) < FSharedFormulas.size() && FSharedFormulas[size_t(si)].Set &&
                 InArea(FSharedFormulas[size_t(si)].Area, ACol, ARow)) {
        // A dependent inside the master's area gets the master's text moved by its offset: master
        // "A1*2" at B1 and a dependent at B3 give "A3*2". A dependent with no master yet, or one
        // outside the area, keeps an empty formula.
        const TSharedFormula& m = FSharedFormulas[size_t(si)];
        text = ShiftFormulaText(m.Text, ACol - m.Col, ARow - m.Row);
      }
      break;
    }
    default: break;
  }
  // The options below pack aca 1, ca 2, bx 4 and the no-result flag 8 in the low bits, with cm in
  // bits 4 .. 7; cm 3 gives 0x30, and a cm above 15 is not kept.
  f.Formula = text;
  // A formula read without a result keeps none: spreadsheet programs then work it
  // out when they open the file, rather than show a stand-in result.
  // The cell's metadata (cm, which marks a dynamic-array formula) is kept in
  // the high bits, for the metadata part that the workbook keeps.
  f.Options = uint8_t((fe.aca ? 1 : 0) | (fe.ca ? 2 : 0) | (fe.bx ? 4 : 0) |
                      (ACell->v.empty() && ACell->t != ctInlineStr ? kFormulaWithoutResult : 0) |
                      (ACell->cm > 0 && ACell->cm <= kMaxKeptCellMetadata ? ACell->cm << 4 : 0));
  TWbDataSST& sst = *FManager->SST();
  switch (ACell->t) {
    case ctB:
      f.CellType = xctBooleanFormula;
      f.SetBoolean(OxAttrBool(ACell->v) != 0);
      break;
    case ctE:
      f.CellType = xctErrorFormula;
      f.SetError(uint8_t(ErrorTextToCellError(ACell->v)));
      break;
    case ctStr:
      f.CellType = xctStringFormula;
      f.SetString(ACell->v);
      break;
    case ctS: {
      int64_t index = 0;
      f.CellType = xctStringFormula;
      // A shared-string result is copied into the formula as text, not kept as an index.
      if (!ParseIndex(ACell->v, index) || index < 0 || index >= sst.Count()) SharedStringOutOfRange(ACell->v);
      f.SetString(sst.GetItemText(int(index)));
      break;
    }
    case ctInlineStr:
      f.CellType = xctStringFormula;
      f.SetString(RstText(*ACell->is));
      break;
    case ctD: {
      double serial = 0;
      f.CellType = xctFloatFormula;
      // A date result that does not parse becomes 0.
      f.SetFloat(ParseIsoDate(ACell->v, serial) ? serial : 0);
      break;
    }
    default:
      f.CellType = xctFloatFormula;
      f.SetFloat(ParseNumber(ACell->v));
      break;
  }
  cells.StoreFormulaCell();
  // The cell's XF is marked as used after the cell is stored.
  FManager->StyleSheet()->XFEditor().UseXFByIndex(AXF);
}

void TXLSReadXLSX::ReadColEvent(TCT_Col* ACol) {
  // Columns are not stored in direct read.
  if (FManager->DirectRead()) return;
  // min must be at least 1 and not above max. A max beyond the sheet is cut to the last column
  // below.
  if (ACol->min < 1 || ACol->max < ACol->min || ACol->min - 1 > XLS_MAXCOL)
    Damaged("Column range " + std::to_string(ACol->min) + ":" + std::to_string(ACol->max) + " is out of range");
  TWbDataStyleSheet& styles = *FManager->StyleSheet();
  // The style index is checked here even when it is 0.
  const uint16_t xf = CheckedXF(ACol->style);
  TWbColumn* col = FSheet->Columns.Add(styles.XFs().GetItems(xf));
  styles.XFEditor().UseXF(col->XF);
  col->FirstCol = ACol->min - 1;
  col->LastCol = std::min<int32_t>(ACol->max - 1, XLS_MAXCOL);
  // Widths are limited to 0 .. 255, and a non-finite width becomes 0.
  col->Width = std::isfinite(ACol->width) ? std::max(0.0, std::min(ACol->width, 255.0)) : 0;
  col->OutlineLevel = ClampTo(ACol->outlineLevel, 0, 7);
  col->Options = uint8_t((ACol->hidden ? 1 : 0) | (ACol->bestFit ? 2 : 0) | (ACol->customWidth ? 4 : 0) |
                         (ACol->phonetic ? 8 : 0) | (ACol->collapsed ? 16 : 0));
  ACol->Clear();
}

void TXLSReadXLSX::ReadMergeCellEvent(TCT_MergeCell* AMergeCell) {
  TXLSCellArea area;
  SmlParseArea(AMergeCell->ref, area);
  // A ref that does not parse is dropped without a message.
  if (CellAreaAssigned(area)) FSheet->MergedCells().AddArea(area);
  AMergeCell->Clear();
}

void TXLSReadXLSX::ReadHyperlinkEvent(TCT_Hyperlink* AHyperlink) {
  TXLSCellArea area;
  SmlParseArea(AHyperlink->ref, area);
  if (CellAreaAssigned(area)) {
    // Nothing is filled when the added item is not a TWbHyperlink.
    auto* h = dynamic_cast<TWbHyperlink*>(FSheet->Hyperlinks().Add());
    if (h != nullptr) {
      h->Area = area;
      // A link with a relationship id takes the relationship's target as its address and keeps its
      // location beside it, with Kind 1. A link without one uses its location as the address, with
      // Kind 4.
      if (!AHyperlink->r_id.empty()) {
        h->Address = FManager->FileData()->GetOPC()->GetSheetRelTarget(FSheet->RId, AHyperlink->r_id);
        h->Kind = 1;
        h->Location = AHyperlink->location;
      } else {
        h->Address = AHyperlink->location;
        h->Kind = 4;
      }
      h->Display = AHyperlink->display;
      h->Tooltip = AHyperlink->tooltip;
    }
  }
  AHyperlink->Clear();
}

// ---- tables, drawings, pivot tables, comments ----------------------------------------------------

void TXLSReadXLSX::ReadTable(const std::string& AId) {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  std::unique_ptr<TStream> stream = opc->OpenTable(AId);
  struct TCloseTable {
    TOPC_XLSX* opc;
    // The table is closed whichever way the read ends.
    ~TCloseTable() { opc->CloseTable(); }
  } closer{opc};
  std::unique_ptr<TOXDocXLSX> doc = NewDocument();
  doc->LoadFromStream(*stream);
  stream.reset();
  TWbTable* table = FSheet->Tables.Add();
  // The table element is kept whole, as a copy.
  table->Element = std::make_unique<TCT_Table>(nullptr);
  table->Element->Assign(*doc->GetTable());
  // A query table, when one is opened, is loaded beside the table.
  if (std::unique_ptr<TStream> query = opc->OpenQueryTable()) table->QueryTable.LoadFromStream(*query);
}

void TXLSReadXLSX::ReadVmlDrawing(const std::string& AId) {
  std::unique_ptr<TStream> stream = FManager->FileData()->GetOPC()->OpenVmlDrawing(AId);
  // Drawings of this kind are often not well-formed XML; one that does not parse
  // is replaced by the default drawing when the sheet is written.
  try {
    FSheet->VmlTree().LoadFromStreamPlain(*stream);
  } catch (const std::exception&) {
    FSheet->VmlTree().Clear();
  }
  // Writers name the drawing's namespaces as they like (openpyxl declares
  // "ns0", "ns1" ... on each shape): the tree is read and written by
  // namespace, with the prefixes v, o and x, declared once on the top element.
  SmlNormalizeVml(FSheet->VmlTree());
}

void TXLSReadXLSX::ReadPivotTables() {
  TOPC_XLSX* opc = FManager->FileData()->GetOPC();
  std::vector<std::string> ids;
  // A sheet without pivot tables reads nothing.
  if (!opc->GetSheetPivotTableIds(ids)) return;
  TXLSPivotCacheDefinitions& caches = FManager->Workbook()->PivotCaches();
  for (const std::string& id : ids) {
    TXLSPivotTable* pivot = FSheet->PivotTables().Add();
    std::unique_ptr<TStream> stream = opc->OpenPivotTable(id);
    pivot->Table.LoadFromStream(*stream);
    TOxDOMNode* top = pivot->Table.Root()->Count() > 0 ? pivot->Table.Root()->GetItems(0) : nullptr;
    if (top == nullptr) continue;
    // The cacheId attribute, or -1 when it is missing, picks a cache definition read from the
    // workbook. A match is linked, and its usage is counted.
    TXLSPivotCacheDefinition* def = caches.FindById(top->Attributes().GetIntValue("cacheId", -1));
    if (def != nullptr) {
      pivot->CacheDefinition = def;
      def->IncUsage();
    }
  }
}

void TXLSReadXLSX::ReadCommentEvent(TCT_Comment* AComment) {
  TWbComment* c = FSheet->Comments().Items.Add();
  int32_t col = 0, row = 0;
  // A comment whose ref is not a single cell stops the read.
  if (!ParseCellRef(AComment->ref, col, row)) Damaged("Comment reference \"" + AComment->ref + "\" is no cell");
  c->Col = col;
  c->Row = row;
  c->AuthorIndex = AComment->authorId;
  c->Guid = AComment->guid;
  c->Text = std::make_unique<TCT_Rst>(nullptr);
  c->Text->Assign(*AComment->text);
  // Phonetic runs are cleared from the kept text.
  c->Text->rPh->Clear();
}

void TXLSReadXLSX::ReadComments(const std::string& ASheetId) {
  std::unique_ptr<TStream> stream = FManager->FileData()->GetOPC()->OpenComments(ASheetId);
  TWbComments& comments = FSheet->Comments();
  if (stream) {
    std::unique_ptr<TOXDocXLSX> doc = NewDocument();
    TCT_Comments& e = *doc->GetComments();
    e.commentList->OnReadComment = [this](TCT_Comment* c) { ReadCommentEvent(c); };
    doc->LoadFromStream(*stream);
    for (int i = 0; i < e.authors->author->Count(); ++i) comments.Authors.push_back(e.authors->author->GetItems(i));
    for (int i = 0; i < comments.Count(); ++i) {
      TWbComment* c = comments.Items.GetItems(i);
      // Author indexes out of range fall back to author 0.
      if (c->AuthorIndex < 0 || c->AuthorIndex >= int(comments.Authors.size())) c->AuthorIndex = 0;
    }
  }
  // The comments' shapes leave the drawing: what stays are the shapes of other things.
  TOxSimpleDOM& vml = FSheet->VmlTree();
  // Without a top element in the VML there are no shapes to match.
  if (vml.Root()->Count() == 0) return;
  TOxDOMNode* top = vml.Root()->GetItems(0);
  // i advances only past shapes that stay, because extracting a shape shifts the next one into
  // slot i.
  for (int i = 0; i < top->Count();) {
    TOxDOMNode* shape = top->GetItems(i);
    auto number = [&](const char* APath, int ADefault) {
      TOxDOMNode* n = shape->FindNode(APath, false);
      int64_t v = 0;
      // The column and row from ClientData must be whole numbers within 0 .. XLS_MAXROW, the
      // column included; anything else gives the default.
      if (n == nullptr || !ParseIndex(n->Text, v) || v < 0 || v > XLS_MAXROW) return ADefault;
      return int(v);
    };
    // Only v:shape elements whose column and row match a comment are taken.
    const int col = shape->Name == "v:shape" ? number("x:ClientData/x:Column", -1) : -1;
    const int row = shape->Name == "v:shape" ? number("x:ClientData/x:Row", -1) : -1;
    TWbComment* c = col >= 0 && row >= 0 ? comments.Find(col, row) : nullptr;
    if (c == nullptr) {
      ++i;
      continue;
    }
    const std::string fill = shape->Attributes().GetValue("fillcolor");
    if (!fill.empty()) {
      int64_t v = 0;
      // The fill colour is read as hex after '#' and as decimal otherwise. Anything unparsable or
      // above 0xFFFFFF gives 0xFFFFE1; for example, "#FF0000" gives 0xFF0000.
      const bool hex = fill[0] == '#';
      const char* b = fill.data() + (hex ? 1 : 0);
      auto [ptr, ec] = std::from_chars(b, fill.data() + fill.size(), v, hex ? 16 : 10);
      c->FillColor = (ec == std::errc() && ptr == fill.data() + fill.size() && v >= 0 && v <= 0xFFFFFF) ? uint32_t(v)
                                                                                                        : 0xFFFFE1u;
    }
    // The anchor defaults derive from the cell: a comment at column 2, row 5 gets 3, 15, 4, 10, 5,
    // 31, 8, 9.
    const int defaults[8] = {col + 1, 15, std::max(0, row - 1), 10, col + 3, 31, row + 3, 9};
    std::copy(defaults, defaults + 8, c->Anchor);
    if (TOxDOMNode* anchor = shape->FindNode("x:ClientData/x:Anchor", false)) {
      size_t start = 0;
      // Up to eight comma-separated items replace the defaults in order. An item that, once
      // trimmed of blanks, is not a whole int32 number keeps its default.
      for (int k = 0; k < 8 && start <= anchor->Text.size(); ++k) {
        size_t end = anchor->Text.find(',', start);
        if (end == std::string::npos) end = anchor->Text.size();
        std::string item = anchor->Text.substr(start, end - start);
        item.erase(0, item.find_first_not_of(" \t\r\n"));
        item.erase(item.find_last_not_of(" \t\r\n") + 1);
        int64_t v = 0;
        if (ParseIndex(item, v) && v >= INT32_MIN && v <= INT32_MAX) c->Anchor[k] = int32_t(v);
        start = end + 1;
      }
    }
    // The shape moves out of the drawing tree into the comment.
    c->Shape = top->Extract(i);
  }
}
