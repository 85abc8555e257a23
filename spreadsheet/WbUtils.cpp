/*
 * Implements the workbook value helpers: colour resolution, A1 reference text in both directions,
 * cell-area helpers and error-text lookup. The Make* functions fill in a TWbColor, and
 * WbColorToRGB resolves it to 0x00BBGGRR in one of three ways: through the palette, by swapping
 * the bytes of the given RGB value, or from a theme colour lightened or darkened by its tint in an
 * integer HSL space. Reference parsing runs SplitRef, then ParseRef, then ParseArea. Every
 * formatter writes column letters through PutColLetters. The palette, theme and error tables are
 * read-only, and TWbPalette::Default builds one shared palette on its first call.
 */
#include "spreadsheet/WbUtils.h"

#include <charconv>
#include <cmath>

#include "platform/rtl/SysUtils.h"

const std::string G_StrTRUE = "TRUE";
const std::string G_StrFALSE = "FALSE";

namespace {

// Default colours of palette positions 8..63 as RGB text order (0xRRGGBB).
constexpr uint32_t kBiff8Palette[56] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
                                        0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
                                        0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
                                        0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
                                        0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
                                        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
                                        0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Theme scheme colours in TWbClrSchemeColor order, kept as 0x00RRGGBB; there are 13 entries, so
// every value up to cscExtList has one.
constexpr uint32_t kThemeColors[13] = {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D, 0x9BBB59,
                                       0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080, 0x7F7F7F};

// Reset stores this in palette positions 64 and 65 in place of a colour.
constexpr uint32_t kPaletteMarker = 0x0F000000;

// Indexed by TWbCellError, so errUnknown's entry is also the text printed for any out-of-range
// code.
const char* const kErrorTexts[9] = {"_ERROR_ERROR_", "#NULL!", "#DIV/0!", "#VALUE!",      "#REF!",
                                    "#NAME?",        "#NUM!",  "#N/A",    "#GETTING_DATA"};

// Exchanges the low and high bytes, turning 0x00RRGGBB into 0x00BBGGRR and back; bits above 23 are
// dropped.
uint32_t SwapRB(uint32_t v) { return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF); }

int ClampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Integer HSL in which S and L run 0..255 and a full hue circle is 256 units. Pure red (255,0,0)
// gives L = 127, S = 256 clamped to 255, and H = 0.
void RGBToHSL(int R, int G, int B, int& H, int& S, int& L) {
  int mx = std::max(R, std::max(G, B));
  int mn = std::min(R, std::min(G, B));
  L = (mx + mn) / 2;
  if (mx == mn) {
    H = S = 0;
    return;
  }
  int d = mx - mn;
  // The two saturation formulas split at half lightness; S can reach 256, hence the clamp below.
  S = L < 128 ? d * 256 / (mx + mn) : d * 256 / (512 - mx - mn);
  if (S > 255) S = 255;
  int h;
  if (R == mx)
    h = (G - B) * 256 / d;
  else if (G == mx)
    h = (B - R) * 256 / d + 512;
  else
    h = (R - G) * 256 / d + 1024;
  // Before this division h spans six sectors of 256, so dividing by 6 maps the circle onto 256
  // units. A negative h from the red sector stays negative and is wrapped later by HueToComponent.
  H = h / 6;
}

// Computes one RGB channel from hue h, which is 0..255 after wrapping. The channel ramps up in the
// first sixth, holds at m2 up to half, falls between half and two thirds, and stays at m1 beyond
// that. g is six times m2 - m1, so each ramp covers that span across about 42 hue units.
int HueToComponent(int m1, int m2, int g, int h) {
  // The double modulo maps negative hues, such as H - 85, into 0..255.
  h = ((h % 256) + 256) % 256;
  int v;
  if (h <= 42)
    v = m1 + g * h / 256;
  else if (h < 128)
    v = m2;
  else if (h > 170)
    v = m1;
  else
    v = m1 + (170 - h) * g / 256;
  return ClampByte(v);
}

// Inverse of RGBToHSL in the same units. 85 is a third of the 256-unit hue circle, so R and B
// sample the hue a third ahead of G and a third behind it.
void HSLToRGB(int H, int S, int L, int& R, int& G, int& B) {
  if (S == 0) {
    R = G = B = ClampByte(L);
    return;
  }
  // m2 and m1 are the upper and lower channel levels; m1 = 2L - m2 keeps their mean at L.
  int m2 = L >= 128 ? L + S - L * S / 256 : L * (S + 256) / 256;
  int m1 = 2 * L - m2;
  int g = (m2 - m1) * 6;
  R = HueToComponent(m1, m2, g, H + 85);
  G = HueToComponent(m1, m2, g, H);
  B = HueToComponent(m1, m2, g, H - 85);
}

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Parses "[$]LETTERS[$]DIGITS"; AColNum is the base-26 letter number (A = 1),
// ARowText the digits. False when anything precedes the letters.
bool SplitRef(const std::string& s, int64_t& AColNum, std::string& ARowText, bool& AAbsCol, bool& AAbsRow) {
  // Scans from the end: the row digits first, then an optional '$', then letters weighted 1, 26,
  // 676 and so on from the right, then another optional '$'. For "$B$3" this gives row text "3",
  // AAbsRow true, AColNum 2 and AAbsCol true, and i ends at 0. Lower-case letters stop the scan
  // and make the result false.
  size_t i = s.size();
  while (i > 0 && IsDigit(s[i - 1])) --i;
  ARowText = s.substr(i);
  AAbsRow = false;
  AAbsCol = false;
  if (i > 0 && s[i - 1] == '$') {
    AAbsRow = true;
    --i;
  }
  AColNum = 0;
  int64_t mul = 1;
  while (i > 0 && IsUpper(s[i - 1])) {
    // Only the five rightmost letters are summed. A sixth or later letter replaces the sum with a
    // value far above XLS_MAXCOL, so callers reject it without int64 overflow.
    if (mul <= 26LL * 26 * 26 * 26)
      AColNum += (s[i - 1] - 'A' + 1) * mul;
    else
      AColNum = INT64_MAX / 4;  // far beyond the limit
    mul *= 26;
    // mul is held at 26^5 so it cannot overflow however many letters precede.
    if (mul > 26LL * 26 * 26 * 26 * 26) mul = 26LL * 26 * 26 * 26 * 26;
    --i;
  }
  if (i > 0 && s[i - 1] == '$') {
    AAbsCol = true;
    --i;
  }
  // Missing letters or missing digits still return true here; ParseRef rejects both because they
  // produce -1.
  return i == 0;
}

// Callers pass digit runs only. The value stops at 100000000, above XLS_MAXROW + 1, so long runs
// cannot overflow and still fail the range checks.
int64_t DigitsValue(const std::string& d) {
  int64_t v = 0;
  for (char c : d) {
    v = v * 10 + (c - '0');
    if (v > 100000000) return 100000000;  // far beyond the limit
  }
  return v;
}

// Converts to a zero-based column and row and writes them only on success, although SplitRef sets
// the absolute flags even when parsing fails. "A0", "1" (no letters) and "A" (no digits) all fail
// the range check with -1.
bool ParseRef(const std::string& s, int& ACol, int& ARow, bool& AAbsCol, bool& AAbsRow) {
  if (s.empty()) return false;
  int64_t colNum;
  std::string rowText;
  if (!SplitRef(s, colNum, rowText, AAbsCol, AAbsRow)) return false;
  int64_t col = colNum - 1;
  int64_t row = DigitsValue(rowText) - 1;
  if (col < 0 || col > XLS_MAXCOL || row < 0 || row > XLS_MAXROW) return false;
  ACol = int(col);
  ARow = int(row);
  return true;
}

// "[$]LETTERS" → column; false otherwise.
bool ParseWholeCol(std::string s, int& ACol, bool& AAbs) {
  AAbs = !s.empty() && s[0] == '$';
  if (AAbs) s.erase(0, 1);
  // At most three letters are allowed. "XFD" is 16384, so column 16383 = XLS_MAXCOL is the last
  // one accepted.
  if (s.empty() || s.size() > 3) return false;
  int64_t n = 0;
  for (char c : s) {
    if (!IsUpper(c)) return false;
    n = n * 26 + (c - 'A' + 1);
  }
  if (n - 1 > XLS_MAXCOL) return false;
  ACol = int(n - 1);
  return true;
}

bool ParseWholeRow(std::string s, int& ARow, bool& AAbs) {
  AAbs = !s.empty() && s[0] == '$';
  if (AAbs) s.erase(0, 1);
  // At most seven digits are allowed, and rows count from 1, so "1048576" is the last row,
  // XLS_MAXROW, and "0" fails.
  if (s.empty() || s.size() > 7) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  int64_t v = DigitsValue(s);
  if (v < 1 || v > XLS_MAXROW + 1) return false;
  ARow = int(v - 1);
  return true;
}

// Tries, in order, a pair of cell references, a pair of whole columns and a pair of whole rows.
// Text without a colon is parsed as a range from itself to itself, so "B" gives column B with all
// rows and "3" gives row 3 with all columns. Outputs are written only on success, in the order c1,
// r1, r2, c2.
bool ParseArea(const std::string& AText, int& c1, int& r1, int& r2, int& c2, bool& ac1, bool& ar1, bool& ac2,
               bool& ar2) {
  std::string text = AText;
  auto bang = text.find('!');
  // A sheet prefix up to '!' is dropped. A '!' in first place is kept, and the text then fails to
  // parse.
  if (bang != std::string::npos && bang >= 1) text.erase(0, bang + 1);
  std::string p1 = text, p2 = text;
  auto colon = text.find(':');
  if (colon != std::string::npos) {
    p1 = text.substr(0, colon);
    p2 = text.substr(colon + 1);
  }
  int a, b, c, d;
  bool x1, y1, x2, y2;
  // Cell pairs are accepted in any order, while the whole columns and rows below must be
  // ascending.
  if (ParseRef(p1, a, b, x1, y1) && ParseRef(p2, c, d, x2, y2)) {
    c1 = a;
    r1 = b;
    c2 = c;
    r2 = d;
    ac1 = x1;
    ar1 = y1;
    ac2 = x2;
    ar2 = y2;
    return true;
  }
  // Whole columns span rows 0..XLS_MAXROW and are never row-absolute; whole rows below likewise
  // span every column.
  if (ParseWholeCol(p1, a, x1) && ParseWholeCol(p2, c, x2) && c >= a) {
    c1 = a;
    c2 = c;
    r1 = 0;
    r2 = XLS_MAXROW;
    ac1 = x1;
    ac2 = x2;
    ar1 = ar2 = false;
    return true;
  }
  if (ParseWholeRow(p1, b, y1) && ParseWholeRow(p2, d, y2) && d >= b) {
    r1 = b;
    r2 = d;
    c1 = 0;
    c2 = XLS_MAXCOL;
    ar1 = y1;
    ar2 = y2;
    ac1 = ac2 = false;
    return true;
  }
  return false;
}

}  // namespace

// Positions 0..8 keep the zero from fill. Positions 9..63 take table entries 1..55 converted to
// 0x00BBGGRR, and positions 64 and 65 hold kPaletteMarker.
void TWbPalette::Reset() {
  FColors.fill(0);
  for (int i = 9; i < 64; ++i) FColors[size_t(i)] = SwapRB(kBiff8Palette[i - 8]);
  FColors[64] = kPaletteMarker;
  FColors[65] = kPaletteMarker;
}

// A function-local static, built by the constructor on the first call and then shared by every
// default palette argument.
const TWbPalette& TWbPalette::Default() {
  static const TWbPalette palette;
  return palette;
}

// Returns 0x00RRGGBB straight from the table, unlike WbColorToRGB; indexes above cscExtList give
// 0.
uint32_t WbThemeColor(TWbClrSchemeColor AIndex) { return AIndex <= cscExtList ? kThemeColors[AIndex] : 0; }

// Resolves to 0x00BBGGRR, ignoring the high bit of Kind. Indexed colours read APalette, so a
// workbook that overwrote its palette gets its own colours. Auto, unassigned and unknown kinds
// give 0.
uint32_t WbColorToRGB(const TWbColor& AColor, const TWbPalette& APalette) {
  switch (AColor.Kind & 0x7F) {
    case wckIndexed: return AColor.Index < TWbPalette::Size ? APalette.Get(AColor.Index) : 0;
    case wckRGB: return SwapRB(AColor.ARGB & 0xFFFFFF);
    case wckTheme: {
      if (AColor.Index > cscExtList) return 0;
      uint32_t rgb = kThemeColors[AColor.Index];
      // A theme colour with no tint needs only its bytes swapped.
      if (AColor.Tint == 0) return SwapRB(rgb);
      int R = int((rgb >> 16) & 0xFF), G = int((rgb >> 8) & 0xFF), B = int(rgb & 0xFF);
      int H, S, L;
      RGBToHSL(R, G, B, H, S, L);
      double t = AColor.Tint;
      // A positive tint moves L toward 255 and a negative one toward 0. With L = 100, tint 0.5
      // gives 50 + 127.5 = 177.5, rounded to even as 178, and tint -0.5 gives 50.
      if (t > 0)
        L = int(std::nearbyint((1 - t) * L + (255 - (1 - t) * 255)));
      else
        L = int(std::nearbyint((1 + t) * L));
      HSLToRGB(H, S, L, R, G, B);
      // Packs R into the low byte, giving the same 0x00BBGGRR order as the other cases.
      return uint32_t(R) | (uint32_t(G) << 8) | (uint32_t(B) << 16);
    }
    default: return 0;
  }
}

// Sets only Kind and Color; Tint, Index and ARGB keep whatever the caller's TWbColor held.
void MakeAutoColor(uint32_t AValue, TWbColor& AColor) {
  AColor.Kind = wckAuto;
  AColor.Color = AValue;
}

// Indexes outside 0..255 become position 64 with 0xF0000000 as their colour. Indexes 66..255 keep
// their number but get the same colour, because the palette has no entry for them.
void MakeIndexColor(int AIndex, TWbColor& AColor, const TWbPalette& APalette) {
  AColor.Kind = wckIndexed;
  AColor.Tint = 0;
  if (AIndex < 0 || AIndex > 255) {
    AColor.Index = 64;
    AColor.Color = 0xF0000000;
  } else {
    // An index past the palette names a system colour (81: the text of a tool
    // tip, which comment fonts use) and keeps its number.
    AColor.Index = uint8_t(AIndex);
    AColor.Color = AIndex < TWbPalette::Size ? APalette.Get(AIndex) : 0xF0000000;
  }
}

// Color and ARGB receive the same unconverted value; WbColorToRGB swaps red and blue from ARGB
// later.
void MakeRGBColor(uint32_t AValue, TWbColor& AColor) {
  AColor.Kind = wckRGB;
  AColor.Color = AValue;
  AColor.ARGB = AValue;
  AColor.Tint = 0;
}

void MakeThemeColor(TWbClrSchemeColor AIndex, double ATint, TWbColor& AColor) {
  AColor.Kind = wckTheme;
  AColor.Index = AIndex;
  AColor.Tint = ATint;
  // Color is resolved at once through the default palette, which theme colours never consult.
  AColor.Color = WbColorToRGB(AColor);
}

// Compares, by kind, only the fields that identify the colour and never the resolved Color; theme
// tints within 0.0001 count as equal.
bool ColorsEqual(const TWbColor& A, const TWbColor& B) {
  uint8_t k = A.Kind & 0x7F;
  if (k != (B.Kind & 0x7F)) return false;
  switch (k) {
    case wckAuto: return true;
    case wckIndexed: return A.Index == B.Index;
    case wckRGB: return A.ARGB == B.ARGB;
    case wckTheme: return A.Index == B.Index && std::fabs(A.Tint - B.Tint) < 0.0001;
    default: return false;
  }
}

uint32_t ColorHash(const TWbColor& AColor) {
  uint32_t k = AColor.Kind & 0x7F;
  switch (k) {
    case wckAuto: return 1;
    case wckIndexed: return k + AColor.Index;
    case wckRGB: return k + AColor.ARGB;
    // The tint enters as a rounded multiple of 0.0001; negative tints wrap through the unsigned
    // conversion.
    case wckTheme: return k + AColor.Index + uint32_t(int32_t(std::nearbyint(AColor.Tint * 10000)));
    default: return k;
  }
}

void ClearCellArea(TXLSCellArea& AArea) { AArea = TXLSCellArea{}; }

void SetCellArea(TXLSCellArea& AArea, int ACol, int ARow) { SetCellArea(AArea, ACol, ARow, ACol, ARow); }

void SetCellArea(TXLSCellArea& AArea, int ACol1, int ARow1, int ACol2, int ARow2) {
  AArea.Col1 = ACol1;
  AArea.Row1 = ARow1;
  AArea.Col2 = ACol2;
  AArea.Row2 = ARow2;
}

// Only the first corner is checked, so an area whose Col2 or Row2 is still -1 counts as assigned
// and prints as one cell.
bool CellAreaAssigned(const TXLSCellArea& AArea) { return AArea.Col1 >= 0 && AArea.Row1 >= 0; }

std::string CellAreaToAreaStr(const TXLSCellArea& AArea) {
  if (!CellAreaAssigned(AArea)) return "";
  if (AArea.Col2 < 0 || AArea.Row2 < 0 || (AArea.Col2 == AArea.Col1 && AArea.Row2 == AArea.Row1))
    return ColRowToRefStr(AArea.Col1, AArea.Row1);
  return ColRowToAreaStr(AArea.Col1, AArea.Row1, AArea.Col2, AArea.Row2);
}

// Empty text clears the area and succeeds. Text with a colon goes through the area parser, which
// also accepts whole columns and rows. Text without a colon must be a single cell reference, so
// "B" alone fails here.
bool AreaStrToCellArea(const std::string& AText, TXLSCellArea& AArea) {
  if (AText.empty()) {
    ClearCellArea(AArea);
    return true;
  }
  int c1, r1, c2, r2;
  if (AText.find(':') != std::string::npos) {
    if (!AreaStrToColRows(AText, c1, r1, r2, c2)) return false;
    SetCellArea(AArea, c1, r1, c2, r2);
    return true;
  }
  if (!RefStrToColRow(AText, c1, r1)) return false;
  SetCellArea(AArea, c1, r1);
  return true;
}

bool CheckColRow(int ACol, int ARow) { return ACol >= 0 && ACol <= XLS_MAXCOL && ARow >= 0 && ARow <= XLS_MAXROW; }

bool CheckArea(int ACol1, int ARow1, int ACol2, int ARow2) {
  return CheckColRow(ACol1, ARow1) && CheckColRow(ACol2, ARow2);
}

// Writes bijective base 26, least significant letter first into a 4-character scratch, then copies
// the letters back reversed. For column 27, c = 28 gives 'B' and then c = 1 gives 'A', producing
// "AB". Columns that need a fifth letter lose their leading letters.
char* PutColLetters(char* p, int ACol) {
  char letters[4];
  int n = 0;
  for (int c = ACol + 1; c > 0 && n < 4; c = (c - 1) / 26) letters[n++] = char('A' + (c - 1) % 26);
  while (n > 0) *p++ = letters[--n];
  return p;
}

// p + 16 bounds std::to_chars, and the row is printed one-based.
char* PutColRowRef(char* p, int ACol, int ARow) { return std::to_chars(PutColLetters(p, ACol), p + 16, ARow + 1).ptr; }

std::string ColToLetters(int ACol) {
  char buf[4];
  return std::string(buf, PutColLetters(buf, ACol));
}

std::string ColRowToRefStr(int ACol, int ARow) {
  char buf[16];
  return std::string(buf, PutColRowRef(buf, ACol, ARow));
}

// Puts '$' before the letters and before the digits as requested, so (1, 2, true, false) gives
// "$B3".
std::string ColRowToRefStrAbs(int ACol, int ARow, bool AAbsCol, bool AAbsRow) {
  std::string s;
  if (AAbsCol) s += '$';
  s += ColToLetters(ACol);
  if (AAbsRow) s += '$';
  s += std::to_string(ARow + 1);
  return s;
}

std::string ColRowToAreaStr(int ACol1, int ARow1, int ACol2, int ARow2) {
  return ColRowToRefStr(ACol1, ARow1) + ":" + ColRowToRefStr(ACol2, ARow2);
}

std::string AreaToStrAbs(int ACol1, int ARow1, int ACol2, int ARow2, bool AAbsCol1, bool AAbsRow1, bool AAbsCol2,
                         bool AAbsRow2) {
  return ColRowToRefStrAbs(ACol1, ARow1, AAbsCol1, AAbsRow1) + ":" +
         ColRowToRefStrAbs(ACol2, ARow2, AAbsCol2, AAbsRow2);
}

// Bit 15 of each column word and bit 31 of each row word are the absolute flags, and they are
// masked off the numbers.
std::string AreaToStrAbs(uint16_t ACol1, uint32_t ARow1, uint16_t ACol2, uint32_t ARow2) {
  return AreaToStrAbs(ACol1 & 0x7FFF, int(ARow1 & 0x7FFFFFFF), ACol2 & 0x7FFF, int(ARow2 & 0x7FFFFFFF),
                      (ACol1 & 0x8000) != 0, (ARow1 & 0x80000000u) != 0, (ACol2 & 0x8000) != 0,
                      (ARow2 & 0x80000000u) != 0);
}

// The absolute flags are parsed and then discarded.
bool RefStrToColRow(const std::string& AText, int& ACol, int& ARow) {
  bool ac, ar;
  return ParseRef(AText, ACol, ARow, ac, ar);
}

// Same as ParseRef, except that a reference with letters but no row digits raises EConvertError
// instead of returning false.
bool RefStrToColRowAbs(const std::string& AText, int& ACol, int& ARow, bool& AAbsCol, bool& AAbsRow) {
  if (AText.empty()) return false;
  int64_t colNum;
  std::string rowText;
  if (!SplitRef(AText, colNum, rowText, AAbsCol, AAbsRow)) return false;
  if (rowText.empty()) throw EConvertError("'' is not a valid integer value");
  int64_t col = colNum - 1, row = DigitsValue(rowText) - 1;
  if (col < 0 || col > XLS_MAXCOL || row < 0 || row > XLS_MAXROW) return false;
  ACol = int(col);
  ARow = int(row);
  return true;
}

// Discards the absolute flags and keeps the output order ACol1, ARow1, ARow2, ACol2.
bool AreaStrToColRows(const std::string& AText, int& ACol1, int& ARow1, int& ARow2, int& ACol2) {
  bool a, b, c, d;
  return ParseArea(AText, ACol1, ARow1, ARow2, ACol2, a, b, c, d);
}

bool AreaStrToColRowsAbs(const std::string& AText, int& ACol1, int& ARow1, int& ARow2, int& ACol2, bool& AAbsCol1,
                         bool& AAbsRow1, bool& AAbsCol2, bool& AAbsRow2) {
  return ParseArea(AText, ACol1, ARow1, ARow2, ACol2, AAbsCol1, AAbsRow1, AAbsCol2, AAbsRow2);
}

// Uses an exact, case-sensitive match. The text at position 0 maps to errUnknown, the same as
// unknown text.
TWbCellError ErrorTextToCellError(const std::string& AText) {
  for (int i = 0; i < 9; ++i)
    if (AText == kErrorTexts[i]) return TWbCellError(i);
  return errUnknown;
}

std::string CellErrorToErrorText(uint8_t AError) {
  uint8_t e = AError & 0x7F;
  // Bit 7 is ignored, and codes 9..127 print the errUnknown text.
  return e > 8 ? kErrorTexts[0] : kErrorTexts[e];
}

// Tokens above 127 pass unchanged. Otherwise the low six bits are kept, and a token with bit 0x40
// also gets bit 0x20 set, so 0x24, 0x44 and 0x64 all give 0x24.
uint8_t PtgBase(uint8_t AToken) {
  if (AToken > 127) return AToken;
  if (AToken & 0x40) return uint8_t((AToken | 0x20) & 0x3F);
  return AToken & 0x3F;
}
