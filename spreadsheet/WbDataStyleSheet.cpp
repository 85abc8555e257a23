/*
 * Builds and maintains a workbook's style sheet: lists of number formats, fonts, fills, borders,
 * XFs, cell styles, DXFs, table styles and colours, each item a TXLSStyleObject with its own hash
 * and Equal, so that an equal item can be looked up. An XF refers to its number format, font, fill
 * and border by pointer, and TWbXFEditor raises and lowers usage counts on the XF and on each of
 * those parts. CollectGarbage drops the unused items, and PrepareForWrite runs it before
 * renumbering every list. AfterRead resolves indexed colours against the palette. Font 0 sets the
 * maximum digit width, measured by a TWbTextMeasurer or by a default one that estimates widths
 * from the face name and height.
 */
#include "spreadsheet/WbDataStyleSheet.h"

#include <cmath>
#include <cstdio>

#include "ooxml/oxParserXLSX.h"
#include "platform/rtl/Utf.h"

namespace {

std::u16string ToUtf16(const std::string& s) { return Utf8ToUtf16(s); }

// Hashes the text as little-endian UTF-16: each code unit gives its low byte, then its high byte,
// so "Ab" becomes the four bytes 41 00 62 00 before CRC32Bytes runs over them. Number formats and
// cell style names are hashed through this.
uint32_t CrcOfUtf16(const std::string& s) {
  std::u16string w = ToUtf16(s);
  std::vector<uint8_t> bytes;
  bytes.reserve(w.size() * 2);
  for (char16_t u : w) {
    bytes.push_back(uint8_t(u & 0xFF));
    bytes.push_back(uint8_t(u >> 8));
  }
  return CRC32Bytes(bytes.data(), int(bytes.size()));
}

// Upper/lower case of ASCII letters; other characters are kept.
std::string AsciiUpper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}
std::string AsciiLower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// The built-in number formats by id, ten ids a line.
// clang-format off
const std::string kBuiltinFormats[50] = {
    "", "0", "0.00", "#,##0", "#,##0.00", "", "", "", "", "0%",
    "0.00%", "0.00E+00", "# ?/?", "# ?\?/?\?", "m/d/yy", "d-mmm-y", "d-mmm", "mmmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM",
    "h:mm", "h:mm:SS", "m/d/yy h:mm", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "_(#,##0_);(#,##0)", "_(#,##0_);[Red](#,##0)", "_(#,##0.00_);(#,##0.00)",
    "_(#,##0.00_);[Red](#,##0.00)", "", "", "", "", "mm:ss", "[h]:mm:ss", "mm:ss.0", "# #0.0E+0", "@"};
// clang-format on

const char* const kPatternNames[] = {"None",           "Solid",           "MediumGray",    "DarkGray",  "LightGray",
                                     "DarkHorizontal", "DarkVertical",    "DarkDown",      "DarkUp",    "DarkGrid",
                                     "DarkTrellis",    "LightHorizontal", "LightVertical", "LightDown", "LightUp",
                                     "LightGrid",      "LightTrellis",    "Gray125",       "Gray0625"};
// Indexed by a border line's Style in TWbBorder::DebugText, as kPatternNames is by a fill's
// pattern type; the value must lie within the array's 14 names (19 for patterns).
const char* const kBorderStyleNames[] = {
    "None",         "Thin",    "Medium",        "Dashed",     "Dotted",           "Thick",         "Double", "Hair",
    "MediumDashed", "DashDot", "MediumDashDot", "DashDotDot", "MediumDashDotDot", "SlantedDashDot"};

// Eight upper-case hex digits, zero padded: 0xFF0000 gives "00FF0000".
std::string Hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.8X", v);
  return buf;
}

// One line describing a colour for DebugText: the resolved ARGB, the tint to two decimals, then
// the part for its kind; the top bit of Kind is masked off before the switch.
std::string ColorText(const TWbColor& c) {
  std::string s = "ARGB: " + Hex8(c.Color);
  char tint[32];
  // The tint is rounded to hundredths first and the sign written separately, so -0.249977 gives
  // -25 hundredths and prints "-0.25", while -0.004 rounds to 0 and prints "0.00" with no minus.
  long long hundredths = std::llround(c.Tint * 100);
  std::snprintf(tint, sizeof tint, "%s%lld.%02lld", hundredths < 0 ? "-" : "", std::llabs(hundredths) / 100,
                std::llabs(hundredths) % 100);
  s += " Tint: " + std::string(tint) + " Color type:";
  switch (c.Kind & 0x7F) {
    case wckAuto: s += "Auto"; break;
    case wckIndexed: s += "Indexed: " + std::to_string(c.Index); break;
    case wckRGB: s += "RGB: " + Hex8(c.ARGB); break;
    case wckTheme: s += "Theme: " + std::to_string(c.Index); break;
    default: s += "!UNASSIGNED!"; break;
  }
  return s;
}

// Fills Color from the palette only for an indexed colour whose index lies inside the palette;
// Kind and Index stay as they were, so the colour still reads back as indexed.
void ResolveColor(TWbColor& c, const TWbPalette& p) {
  if ((c.Kind & 0x7F) == wckIndexed && c.Index < TWbPalette::Size) c.Color = p.Get(c.Index);
}

// std::round already rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
double RoundHalfAway(double v) { return std::round(v); }

}  // namespace

// ---- Measurer ------------------------------------------------------------------

int TWbDefaultTextMeasurer::TextWidth(const TWbLogFont& AFont, const std::string& AText) {
  // Estimates a width without a real font: each character costs one fixed width, the pixel height
  // times a ratio chosen by face name.
  struct Face {
    const char* name;
    double ratio;  // character width per pixel of character height
  };
  static const Face faces[] = {{"calibri", 0.467}, {"arial", 0.54},          {"tahoma", 0.54},
                               {"verdana", 0.62},  {"times new roman", 0.5}, {"courier new", 0.6}};
  double ratio = 0.5;
  // Face names are matched after ASCII lower-casing, so "Calibri" and "CALIBRI" both get 0.467; an
  // unlisted face keeps 0.5.
  std::string face = AsciiLower(AFont.FaceName);
  for (const auto& f : faces)
    if (face == f.name) ratio = f.ratio;
  if (AFont.Weight >= 700) ratio *= 1.07;
  // GetHandle gives a negative height once a resolution is set, hence the absolute value.
  int height = std::abs(AFont.Height);
  // Example: 11 pt Calibri at 96 ppi has height -15, and 15 × 0.467 = 7.005 gives 7 pixels per
  // character; bold gives 15 × 0.49969 = 7.495, still 7. The floor of 1 keeps a tiny font from
  // measuring zero.
  int perChar = std::max(1, int(RoundHalfAway(height * ratio)));
  int count = 0;
  // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so a two-byte letter
  // followed by a digit counts 2, not 3.
  for (unsigned char c : AText)
    if ((c & 0xC0) != 0x80) ++count;
  return count * perChar;
}

// One measurer, shared by every font list that has none of its own, built on first use.
TWbDefaultTextMeasurer& TWbDefaultTextMeasurer::Instance() {
  static TWbDefaultTextMeasurer measurer;
  return measurer;
}

// ---- Number format ---------------------------------------------------------------

const std::string& BuiltinNumberFormat(int AId) {
  // Ids outside 0 .. 49 get a reference to one static empty string, so the reference stays valid
  // for the caller.
  static const std::string empty;
  return AId >= 0 && AId < 50 ? kBuiltinFormats[AId] : empty;
}

// Hashes the format string's UTF-16 form; Equal compares the same string, so equal formats hash
// alike.
uint32_t TWbNumberFormat::CalcHash() { return StoreHash(CrcOfUtf16(FFormatString)); }

bool TWbNumberFormat::Equal(TXLSStyleObject* AOther) {
  return FFormatString == static_cast<TWbNumberFormat*>(AOther)->FFormatString;
}

std::string TWbNumberFormat::DebugText(int AIndent) {
  return Indent(AIndent) + "NumberFormat: " + std::to_string(Index) + " \"" + FFormatString + "\"\n";
}

// A fixed format, as AddBuiltin makes them, keeps its own string, yet still takes the
// BuiltinChanged flag from the source.
void TWbNumberFormat::Assign(const TWbNumberFormat& AOther) {
  if (!FFixed) FFormatString = AOther.FFormatString;
  FBuiltinChanged = AOther.FBuiltinChanged;
}

// Empty means no format. Ids above 49 are user defined whenever non-empty, ids 0 .. 49 only when
// the text differs from the built-in one: id 14 holding "m/d/yy" is not, id 14 holding
// "dd/mm/yyyy" is, and so is any text in an id whose built-in is empty, such as 5.
bool TWbNumberFormat::IsUserDefined() const {
  if (FFormatString.empty()) return false;
  return Index > 49 || FFormatString != BuiltinNumberFormat(Index);
}

// ---- Font --------------------------------------------------------------------------

void TWbFont::SetName(const std::string& v) {
  FName = v;
  DropHandle();
}
// Charset, underline, colour and scheme only invalidate the hash; name, family, style,
// sub/superscript and size go through DropHandle.
void TWbFont::SetCharset(int32_t v) {
  FCharset = v;
  InvalidateHash();
}
void TWbFont::SetFamily(int32_t v) {
  FFamily = v;
  DropHandle();
}
void TWbFont::SetStyle(TWbFontStyles v) {
  FStyle = v;
  DropHandle();
}
void TWbFont::SetUnderline(TWbUnderline v) {
  FUnderline = v;
  InvalidateHash();
}
void TWbFont::SetSubSuperscript(TWbSubSuperscript v) {
  FSubSuperscript = v;
  DropHandle();
}
void TWbFont::SetColor(const TWbColor& v) {
  FColor = v;
  InvalidateHash();
}
void TWbFont::SetScheme(uint8_t v) {
  FScheme = v;
  InvalidateHash();
}

// Besides dropping the handle, a positive size on font 0 of a TWbFonts list remeasures that list's
// digit width, since MeasureDigitWidth reads font 0's handle.
void TWbFont::SetSize(double v) {
  FSize = v;
  DropHandle();
  if (v > 0 && Index == 0 && FOwner) {
    if (auto* fonts = dynamic_cast<TWbFonts*>(FOwner)) fonts->MeasureDigitWidth();
  }
}

// An additive hash: the name's UTF-16 units summed, plus the other fields, with the size as
// rounded hundredths, so 11 adds 1100 and 10.5 adds 1050. All terms are unsigned, so a large sum
// wraps around.
uint32_t TWbFont::CalcHash() {
  uint32_t h = 0;
  for (char16_t u : ToUtf16(FName)) h += u;
  h += uint32_t(FCharset) + uint32_t(FFamily) + FStyle + FUnderline + FSubSuperscript + ColorHash(FColor) +
       uint32_t(int32_t(std::nearbyint(FSize * 100))) + FScheme;
  return StoreHash(h);
}

// Names compare without regard to ASCII case, so "Arial" equals "ARIAL"; the size compares
// exactly, as a double.
bool TWbFont::Equal(TXLSStyleObject* AOther) {
  auto* o = static_cast<TWbFont*>(AOther);
  return AsciiUpper(FName) == AsciiUpper(o->FName) && FCharset == o->FCharset && FFamily == o->FFamily &&
         FStyle == o->FStyle && FUnderline == o->FUnderline && FSubSuperscript == o->FSubSuperscript &&
         ColorsEqual(FColor, o->FColor) && FSize == o->FSize && FScheme == o->FScheme &&
         FBIFFPlaceholder == o->FBIFFPlaceholder;
}

std::string TWbFont::DebugText(int AIndent) {
  char size[32];
  std::snprintf(size, sizeof size, "%g", FSize);
  return Indent(AIndent) + "Font: " + std::to_string(Index) + " " + FName + " " + size + "\n" + Indent(AIndent + 1) +
         "Style: " + std::to_string(FStyle) + "\n" + Indent(AIndent + 1) + "Color: " + ColorText(FColor) + "\n";
}

// Copies the properties and drops the cached handle so the next GetHandle rebuilds it; owner,
// index and usage are left as they were.
void TWbFont::Assign(const TWbFont& AOther) {
  FName = AOther.FName;
  FCharset = AOther.FCharset;
  FFamily = AOther.FFamily;
  FStyle = AOther.FStyle;
  FUnderline = AOther.FUnderline;
  FSubSuperscript = AOther.FSubSuperscript;
  FColor = AOther.FColor;
  FSize = AOther.FSize;
  FScheme = AOther.FScheme;
  DropHandle();
}

// The log font is built once per resolution and cached; a call with another ppi rebuilds it.
const TWbLogFont& TWbFont::GetHandle(int APixelsPerInch) {
  if (FHandleValid && FHandlePPI == APixelsPerInch) return FLogFont;
  TWbLogFont lf;
  // The size goes to twentieths of a point, then back to whole points by integer division, so a
  // half point is lost: 10.5 gives 210, 210 / 20 = 10, 10 × 96 = 960, (960 + 36) / 72 = 13, height
  // -13. 11 pt gives 1056 and (1056 + 36) / 72 = 15, height -15. With no ppi the twentieths
  // themselves are kept, positive.
  int height = int(RoundHalfAway(FSize * 20));
  if (APixelsPerInch > 0) {
    // MulDiv(height div 20, ppi, 72), rounded half away from zero.
    int64_t num = int64_t(height / 20) * APixelsPerInch;
    lf.Height = -int(num >= 0 ? (num + 36) / 72 : (num - 36) / 72);
  } else {
    lf.Height = height;
  }
  lf.Weight = (FStyle & FontStyleBit(xfsBold)) ? 700 : 400;
  lf.Italic = FStyle & FontStyleBit(xfsItalic);
  lf.Underline = FUnderline == xulSingle;
  lf.StrikeOut = FStyle & FontStyleBit(xfsStrikeOut);
  lf.CharSet = uint8_t(FCharset);
  lf.OutPrecision = 7;
  // A face name holds 31 characters; longer names are cut at a character boundary.
  size_t chars = 0, cut = FName.size();
  // Only lead bytes of UTF-8 are counted; at the 32nd character the cut falls before it, so a
  // 40-character name keeps its first 31 characters whole.
  for (size_t i = 0; i < FName.size(); ++i) {
    if ((static_cast<unsigned char>(FName[i]) & 0xC0) != 0x80) {
      if (chars == 31) {
        cut = i;
        break;
      }
      ++chars;
    }
  }
  lf.FaceName = FName.substr(0, cut);
  FLogFont = lf;
  FHandleValid = true;
  FHandlePPI = APixelsPerInch;
  return FLogFont;
}

// ---- Fill ----------------------------------------------------------------------------

TWbGradientStop* TWbGradientStopList::AddStop(const TWbColor& AColor, double APosition) {
  // The list owns each stop; the returned pointer stays valid while the stop remains in the list.
  FItems.push_back(std::make_unique<TWbGradientStop>(TWbGradientStop{AColor, APosition}));
  return FItems.back().get();
}

// Stops compare pairwise in list order, so the same stops in another order are unequal; positions,
// degree and the four corners need only match within 1e-6.
bool TWbGradientFill::Equal(const TWbGradientFill& o) const {
  if (FStops.Count() != o.FStops.Count()) return false;
  auto& a = const_cast<TWbGradientStopList&>(FStops);
  auto& b = const_cast<TWbGradientStopList&>(o.FStops);
  for (int i = 0; i < a.Count(); ++i) {
    if (!ColorsEqual(a.GetItems(i)->Color, b.GetItems(i)->Color)) return false;
    if (std::fabs(a.GetItems(i)->Position - b.GetItems(i)->Position) >= 1e-6) return false;
  }
  if (GradientType != o.GradientType || std::fabs(Degree - o.Degree) >= 1e-6) return false;
  for (int c = 0; c < 4; ++c)
    if (std::fabs(FCorners[size_t(c)] - o.FCorners[size_t(c)]) >= 1e-6) return false;
  return true;
}

// Stops are rebuilt from the source's colours and positions, so the two fills share no stop
// objects.
void TWbGradientFill::Assign(const TWbGradientFill& o) {
  GradientType = o.GradientType;
  Degree = o.Degree;
  FCorners = o.FCorners;
  FAssigned = o.FAssigned;
  FStops.Clear();
  auto& b = const_cast<TWbGradientStopList&>(o.FStops);
  for (int i = 0; i < b.Count(); ++i) FStops.AddStop(b.GetItems(i)->Color, b.GetItems(i)->Position);
}

// Turning the gradient on keeps an existing gradient; turning it off discards the gradient with
// its stops.
void TWbFill::SetIsGradient(bool v) {
  if (v && !FGradient) FGradient = std::make_unique<TWbGradientFill>();
  if (!v) FGradient.reset();
  InvalidateHash();
}

void TWbFill::Clear() {
  FGradient.reset();
  FPatternType = efpNone;
  MakeAutoColor(0, FFgColor);
  MakeAutoColor(0, FBgColor);
  InvalidateHash();
}

// A gradient fill hashes by its gradient alone; its pattern and colours then count neither here
// nor in Equal.
uint32_t TWbFill::CalcHash() {
  if (FGradient) return StoreHash(FGradient->CalcHash());
  return StoreHash(ColorHash(FFgColor) + ColorHash(FBgColor) + FPatternType);
}

bool TWbFill::Equal(TXLSStyleObject* AOther) {
  auto* o = static_cast<TWbFill*>(AOther);
  if (IsGradient() != o->IsGradient()) return false;
  if (FGradient) return FGradient->Equal(*o->FGradient);
  return FPatternType == o->FPatternType && ColorsEqual(FFgColor, o->FFgColor) && ColorsEqual(FBgColor, o->FBgColor);
}

std::string TWbFill::DebugText(int AIndent) {
  std::string s = Indent(AIndent) + "Fill: " + std::to_string(Index) + "\n";
  if (FGradient) return s + Indent(AIndent + 1) + "[Gradient - not shown]\n";
  s += Indent(AIndent + 1) + "Pattern:" + kPatternNames[FPatternType] + "\n";
  s += Indent(AIndent + 1) + "Foreground color:" + ColorText(FFgColor) + "\n";
  s += Indent(AIndent + 1) + "Background color:" + ColorText(FBgColor) + "\n";
  return s;
}

// SetIsGradient(true) makes a gradient only if one is missing; Assign then overwrites it, so the
// stops end up as copies.
void TWbFill::Assign(const TWbFill& o) {
  FPatternType = o.FPatternType;
  FFgColor = o.FFgColor;
  FBgColor = o.FBgColor;
  if (o.FGradient) {
    SetIsGradient(true);
    FGradient->Assign(*o.FGradient);
  } else {
    FGradient.reset();
  }
  InvalidateHash();
}

// Resolves both pattern colours and every gradient stop's colour against the palette.
void TWbFill::ResolveIndexedColors(const TWbPalette& APalette) {
  ResolveColor(FFgColor, APalette);
  ResolveColor(FBgColor, APalette);
  if (FGradient)
    for (int i = 0; i < FGradient->Stops().Count(); ++i) ResolveColor(FGradient->Stops().GetItems(i)->Color, APalette);
}

// ---- Border ----------------------------------------------------------------------------

void TWbBorder::Clear() {
  FOptions = 0;
  for (auto& l : FLines) l.Clear();
  InvalidateHash();
}

// Starts from the options and XORs in, for each line, its colour hash plus its style.
uint32_t TWbBorder::CalcHash() {
  uint32_t h = FOptions;
  for (const auto& l : FLines) h ^= ColorHash(l.Color) + l.Style;
  return StoreHash(h);
}

bool TWbBorder::Equal(TXLSStyleObject* AOther) {
  auto* o = static_cast<TWbBorder*>(AOther);
  if (FOptions != o->FOptions) return false;
  for (size_t i = 0; i < FLines.size(); ++i)
    if (FLines[i].Style != o->FLines[i].Style || !ColorsEqual(FLines[i].Color, o->FLines[i].Color)) return false;
  return true;
}

// names[i] follows FLines order, so FLines holds at most these seven lines, in this order.
std::string TWbBorder::DebugText(int AIndent) {
  static const char* const names[] = {"Left", "Top", "Right", "Bottom", "Diagonal", "Horizontal", "Vertical"};
  std::string s = Indent(AIndent) + "Border: " + std::to_string(Index) + "\n" + Indent(AIndent + 1) +
                  "Options: " + std::to_string(FOptions) + "\n";
  for (size_t i = 0; i < FLines.size(); ++i)
    s += Indent(AIndent + 1) + names[i] + " Style: " + kBorderStyleNames[FLines[i].Style] +
         " Color: " + ColorText(FLines[i].Color) + "\n";
  return s;
}

void TWbBorder::Assign(const TWbBorder& o) {
  FOptions = o.FOptions;
  FLines = o.FLines;
  InvalidateHash();
}

// ---- Alignment and XF ----------------------------------------------------------------

uint32_t TWbCellAlignment::CalcHash() {
  // The alignment keeps its own hash cache, apart from the one TXLSStyleObject keeps, and Assign
  // clears it.
  if (!FHashValid) {
    FHash = uint32_t(FHorizontal) + FVertical + uint32_t(FRotation) + FOptions + uint32_t(FIndent) +
            uint32_t(FRelativeIndent) + FReadingOrder;
    FHashValid = true;
  }
  return FHash;
}

bool TWbCellAlignment::Equal(const TWbCellAlignment& o) const {
  return FHorizontal == o.FHorizontal && FVertical == o.FVertical && FRotation == o.FRotation &&
         FOptions == o.FOptions && FIndent == o.FIndent && FRelativeIndent == o.FRelativeIndent &&
         FReadingOrder == o.FReadingOrder;
}

void TWbCellAlignment::Assign(const TWbCellAlignment& o) {
  FHorizontal = o.FHorizontal;
  FVertical = o.FVertical;
  FRotation = o.FRotation;
  FOptions = o.FOptions;
  FIndent = o.FIndent;
  FRelativeIndent = o.FRelativeIndent;
  FReadingOrder = o.FReadingOrder;
  FHashValid = false;
}

TWbXF::TWbXF(TXLSStyleObjectList* AOwner) : TXLSStyleObject(AOwner), FAlignment(std::make_unique<TWbCellAlignment>()) {}

void TWbXF::SetProtection(uint8_t v) {
  if (v != FProtection) InvalidateHash();
  FProtection = v;
}
void TWbXF::SetQuotePrefix(bool v) {
  if (v != FQuotePrefix) InvalidateHash();
  FQuotePrefix = v;
}
void TWbXF::SetPivotButton(bool v) {
  if (v != FPivotButton) InvalidateHash();
  FPivotButton = v;
}
void TWbXF::SetParent(TWbXF* v) {
  // An XF never becomes its own parent; passing itself clears the parent.
  FParent = v == this ? nullptr : v;
  InvalidateHash();
}

// Each part gives its cached hash when valid and computes it otherwise; a missing part gives 0.
// Parts are XORed together, then quote prefix and pivot button each add 1 when set.
uint32_t TWbXF::CalcHash() {
  uint32_t h = FAlignment->CalcHash() ^ FProtection;
  auto part = [](TXLSStyleObject* o) -> uint32_t {
    if (!o) return 0;
    return o->HashValid() ? o->Hash() : o->CalcHash();
  };
  h ^= part(FNumFmt);
  h ^= part(FFont);
  h ^= part(FFill);
  h ^= part(FBorder);
  if (FParent) h ^= part(FParent);
  h += uint32_t(FQuotePrefix) + uint32_t(FPivotButton);
  return StoreHash(h);
}

// Parts compare by pointer first, then by content, so two XFs pointing at distinct but equal fonts
// are equal; the parent counts only when both XFs have one, and then by Index.
bool TWbXF::Equal(TXLSStyleObject* AOther) {
  auto* o = static_cast<TWbXF*>(AOther);
  auto same = [](TXLSStyleObject* a, TXLSStyleObject* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->Equal(b);
  };
  if (!FAlignment->Equal(*o->FAlignment) || FProtection != o->FProtection) return false;
  if (!same(FNumFmt, o->FNumFmt) || !same(FFont, o->FFont) || !same(FFill, o->FFill) || !same(FBorder, o->FBorder))
    return false;
  if (FQuotePrefix != o->FQuotePrefix || FPivotButton != o->FPivotButton) return false;
  if (FParent && o->FParent && FParent->Index != o->FParent->Index) return false;
  return true;
}

std::string TWbXF::DebugText(int AIndent) {
  std::string s = Indent(AIndent) + "This XF: " + std::to_string(Index) + "\n";
  if (FNumFmt) s += FNumFmt->DebugText(AIndent + 1);
  if (FFont) s += FFont->DebugText(AIndent + 1);
  if (FFill) s += FFill->DebugText(AIndent + 1);
  if (FBorder) s += FBorder->DebugText(AIndent + 1);
  s += Indent(AIndent + 1) + "Alignment: " + std::to_string(FAlignment->Horizontal()) + "/" +
       std::to_string(FAlignment->Vertical()) + "\n";
  s += Indent(AIndent + 1) + "Protection:";
  if (FProtection & 1) s += " Locked";
  if (FProtection & 2) s += " Hidden";
  return s + "\n";
}

// Part pointers are shared with the source, not copied, and no usage count is changed; a parent
// equal to this XF becomes null.
void TWbXF::Assign(const TWbXF& o) {
  FAlignment->Assign(*o.FAlignment);
  FProtection = o.FProtection;
  FNumFmt = o.FNumFmt;
  FFont = o.FFont;
  FFill = o.FFill;
  FBorder = o.FBorder;
  FParent = o.FParent == this ? nullptr : o.FParent;
  FQuotePrefix = o.FQuotePrefix;
  FPivotButton = o.FPivotButton;
  FTypeWord = o.FTypeWord;
  InvalidateHash();
}

// ---- Cell style, DXF, table style, colours ------------------------------------------------

uint32_t TWbCellStyle::CalcHash() {
  // The name hashes through its UTF-16 CRC, the flags and ids are added, and the XF's hash is
  // XORed in.
  uint32_t h = CrcOfUtf16(Name) + uint32_t(Hidden) + uint32_t(BuiltInId) + uint32_t(CustomBuiltIn) + uint32_t(ILevel);
  if (XF) h ^= XF->HashValid() ? XF->Hash() : XF->CalcHash();
  return StoreHash(h);
}

bool TWbCellStyle::Equal(TXLSStyleObject* AOther) {
  auto* o = static_cast<TWbCellStyle*>(AOther);
  if (BuiltInId != o->BuiltInId || Hidden != o->Hidden || CustomBuiltIn != o->CustomBuiltIn || ILevel != o->ILevel ||
      Name != o->Name)
    return false;
  // The same XF pointer, both null included, counts as equal; otherwise both must exist and
  // compare equal.
  if (XF == o->XF) return true;
  return XF && o->XF && XF->Equal(o->XF);
}

void TWbCellStyle::Assign(const TWbCellStyle& o) {
  BuiltInId = o.BuiltInId;
  Hidden = o.Hidden;
  CustomBuiltIn = o.CustomBuiltIn;
  ILevel = o.ILevel;
  Name = o.Name;
  XF = o.XF;
}

TWbDXF::TWbDXF(TXLSStyleObjectList* AOwner) : TXLSStyleObject(AOwner) {}
TWbDXF::~TWbDXF() = default;

// Each present part's hash is recomputed rather than taken from a cache; the hashes are XORed,
// then the protection is added.
uint32_t TWbDXF::CalcHash() {
  uint32_t h = 0;
  if (FFont) h ^= FFont->CalcHash();
  if (FNumFmt) h ^= FNumFmt->CalcHash();
  if (FFill) h ^= FFill->CalcHash();
  if (FBorder) h ^= FBorder->CalcHash();
  if (FAlignment) h ^= FAlignment->CalcHash();
  return StoreHash(h + Protection);
}

bool TWbDXF::Equal(TXLSStyleObject*) { throw Exception("TODO"); }

// Each DXF part can be created once; a second call throws instead of replacing the part.
TWbFont* TWbDXF::CreateFont() {
  if (FFont) throw Exception("DXF->Font is allready set");
  FFont = std::make_unique<TWbFont>();
  return FFont.get();
}
TWbNumberFormat* TWbDXF::CreateNumFmt() {
  if (FNumFmt) throw Exception("DXF->NumFmt is allready set");
  FNumFmt = std::make_unique<TWbNumberFormat>();
  return FNumFmt.get();
}
TWbFill* TWbDXF::CreateFill() {
  if (FFill) throw Exception("DXF->Fill is allready set");
  FFill = std::make_unique<TWbFill>();
  return FFill.get();
}
TWbBorder* TWbDXF::CreateBorder() {
  if (FBorder) throw Exception("DXF->Border is allready set");
  FBorder = std::make_unique<TWbBorder>();
  return FBorder.get();
}
TWbCellAlignment* TWbDXF::CreateAlignment() {
  if (FAlignment) throw Exception("DXF->Alignment is allready set");
  FAlignment = std::make_unique<TWbCellAlignment>();
  return FAlignment.get();
}

TWbTableStyleElement* TWbTableStyleElements::Add() {
  FItems.push_back(std::make_unique<TWbTableStyleElement>());
  return FItems.back().get();
}

uint32_t TWbTableStyle::CalcHash() { throw Exception("TODO"); }
bool TWbTableStyle::Equal(TXLSStyleObject*) { throw Exception("TODO"); }

bool TWbColorObj::Equal(TXLSStyleObject* AOther) {
  return ColorsEqual(Color, static_cast<TWbColorObj*>(AOther)->Color);
}
bool TWbIndexColorObj::Equal(TXLSStyleObject* AOther) { return RGB == static_cast<TWbIndexColorObj*>(AOther)->RGB; }

// ---- Lists ------------------------------------------------------------------------------------

void TWbNumberFormats::AddDefaults() {
  // Ids 0 .. 49 get the built-in table in order, all fixed, so each id is also the format's
  // position in the list.
  for (int i = 0; i < 50; ++i) AddBuiltin(kBuiltinFormats[i], true);
}

TWbNumberFormat* TWbNumberFormats::Add() {
  auto* f = new TWbNumberFormat(this);
  TIndexObjectList::Add(f);
  return f;
}

// A negative id raises. An existing id below 50 is overwritten and marked as a changed built-in;
// any other id grows the list with blank formats up to it. Example: with 50 formats, id 164 adds
// 115 entries (50 .. 164) and sets the last; id 60 already present is only rewritten; id 7 on an
// empty list grows it to 8 and is not marked.
TWbNumberFormat* TWbNumberFormats::AddNumFmt(const std::string& ACode, int AId) {
  if (AId < 0) throw Exception("Index out of range");
  TWbNumberFormat* f;
  if (AId < 50 && AId < Count()) {
    f = GetItems(AId);
    f->SetFormatString(ACode);
    f->SetBuiltinChanged(true);
    return f;
  }
  while (Count() <= AId) Add();
  f = GetItems(AId);
  f->SetFormatString(ACode);
  return f;
}

TWbNumberFormat* TWbNumberFormats::AddBuiltin(const std::string& ACode, bool AFixed) {
  auto* f = Add();
  f->SetFormatString(ACode);
  f->SetFixed(AFixed);
  return f;
}

// Font 0 is the fixed default, Calibri with theme colour dk1; SetSize comes last, so the digit
// width it triggers is measured with the name already set.
void TWbFonts::AddDefaults() {
  auto* f = new TWbFont(this);
  TIndexObjectList::Add(f);
  f->SetName("Calibri");
  TWbColor c;
  MakeThemeColor(cscDk1, 0, c);
  f->SetColor(c);
  f->SetFamily(2);
  f->SetScheme(2);
  f->SetFixed(true);
  f->SetSize(11);
}

TWbFont* TWbFonts::Add() {
  auto* f = new TWbFont(this);
  TIndexObjectList::Add(f);
  return f;
}

// Takes an existing font object into the list; if it became font 0 and has a size, the digit width
// is remeasured.
TWbFont* TWbFonts::AddFont(TWbFont* AFont) {
  AFont->SetOwner(this);
  TIndexObjectList::Add(AFont);
  if (AFont->Index == 0 && AFont->Size() > 0) MeasureDigitWidth();
  return AFont;
}

// Linear search for the first font Equal to AFont; null entries are skipped.
TWbFont* TWbFonts::FindFont(TWbFont* AFont) const {
  for (int i = 0; i < Count(); ++i) {
    TWbFont* f = GetItems(i);
    if (f && f->Equal(AFont)) return f;
  }
  return nullptr;
}

// Builds a candidate Tahoma 8 pt font with an RGB colour, bold on request, and reuses an equal
// font when one exists, in which case the unique_ptr frees the candidate; otherwise the list takes
// it. Either way the font is fixed, so garbage collection keeps it.
TWbFont* TWbFonts::GetCommentFont(bool ABold) {
  auto font = std::make_unique<TWbFont>(this);
  font->SetName("Tahoma");
  font->SetSize(8);
  TWbColor c;
  MakeRGBColor(0xFF000000, c);
  font->SetColor(c);
  font->SetFamily(2);
  if (ABold) font->SetStyle(FontStyleBit(xfsBold));
  TWbFont* found = FindFont(font.get());
  if (!found) found = AddFont(font.release());
  found->SetFixed(true);
  return found;
}

// Needs font 0 with a positive size. The widest of the ten digits becomes FMaxDigitWidth; with the
// default measurer every digit costs the same, 7 pixels for 11 pt Calibri at 96 ppi.
// FDefaultFontHeight gets the handle's height, negative once a resolution is set.
void TWbFonts::MeasureDigitWidth() {
  if (Count() == 0 || !GetItems(0) || GetItems(0)->Size() <= 0) return;
  const TWbLogFont& lf = GetItems(0)->GetHandle(FPixelsPerInchY);
  TWbTextMeasurer& m = FMeasurer ? *FMeasurer : TWbDefaultTextMeasurer::Instance();
  int widest = 0;
  for (char d = '0'; d <= '9'; ++d) widest = std::max(widest, m.TextWidth(lf, std::string(1, d)));
  FMaxDigitWidth = widest;
  FDefaultFontHeight = lf.Height;
}

// Each colour is resolved on a copy and written back through SetColor, so the font's hash is
// invalidated.
void TWbFonts::ResolveIndexedColors(const TWbPalette& APalette) {
  for (int i = 0; i < Count(); ++i)
    if (TWbFont* f = GetItems(i)) {
      TWbColor c = f->Color();
      ResolveColor(c, APalette);
      f->SetColor(c);
    }
}

// Fill 0 is empty and fill 1 is Gray125, both fixed.
void TWbFills::AddDefaults() {
  Add();
  GetItems(0)->SetFixed(true);
  Add()->SetPatternType(efpGray125);
  GetItems(1)->SetFixed(true);
}

TWbFill* TWbFills::Add() {
  auto* f = new TWbFill(this);
  TIndexObjectList::Add(f);
  return f;
}

void TWbFills::ResolveIndexedColors(const TWbPalette& APalette) {
  for (int i = 0; i < Count(); ++i)
    if (TWbFill* f = GetItems(i)) f->ResolveIndexedColors(APalette);
}

void TWbBorders::AddDefaults() { Add()->SetFixed(true); }

TWbBorder* TWbBorders::Add() {
  auto* b = new TWbBorder(this);
  TIndexObjectList::Add(b);
  return b;
}

// XF 0 points at item 0 of the border, fill, font and number format lists, so those need their
// defaults first; without a style sheet it gets no parts.
void TWbXFs::AddDefaults() {
  TWbXF* xf = Add();
  xf->SetFixed(true);
  if (FStyleSheet) FStyleSheet->SetDefaultXFParts(xf);
}

TWbXF* TWbXFs::Add() {
  auto* xf = new TWbXF(this);
  TIndexObjectList::Add(xf);
  return xf;
}

// Takes an existing XF and returns its index in the list.
int TWbXFs::AddXF(TWbXF* AXF) {
  AXF->SetOwner(this);
  return TIndexObjectList::Add(AXF);
}

void TWbCellStyles::AddDefaults() {
  TWbCellStyle* s = Add();
  // A new workbook's Normal style names no built-in id, as it always has; a
  // workbook read gives its own.
  s->Name = "Normal";
  s->BuiltInId = -1;
  s->SetFixed(true);
}

TWbCellStyle* TWbCellStyles::Add() {
  auto* s = new TWbCellStyle(this);
  TIndexObjectList::Add(s);
  return s;
}

// Finds a style by name ignoring ASCII case, so "normal" finds "Normal"; otherwise appends one
// with the name as given.
TWbCellStyle* TWbCellStyles::FindOrAdd(const std::string& AName) {
  std::string key = AsciiLower(AName);
  for (int i = 0; i < Count(); ++i)
    if (TWbCellStyle* s = GetItems(i); s && AsciiLower(s->Name) == key) return s;
  TWbCellStyle* s = Add();
  s->Name = AName;
  return s;
}

TWbDXF* TWbDXFs::Add() {
  auto* d = new TWbDXF(this);
  TIndexObjectList::Add(d);
  return d;
}

TWbTableStyle* TWbTableStyles::Add() {
  auto* t = new TWbTableStyle(this);
  TIndexObjectList::Add(t);
  return t;
}

TWbColorObj* TWbColorObjs::Add() {
  auto* c = new TWbColorObj(this);
  TIndexObjectList::Add(c);
  return c;
}

TWbColorObj* TWbColorObjs::AddColor(const TWbColor& AColor) {
  TWbColorObj* c = Add();
  c->Color = AColor;
  return c;
}

void TWbColorObjs::ResolveIndexedColors(const TWbPalette& APalette) {
  for (int i = 0; i < Count(); ++i)
    if (TWbColorObj* c = GetItems(i)) ResolveColor(c->Color, APalette);
}

TWbIndexColorObj* TWbIndexColorObjs::Add() {
  auto* c = new TWbIndexColorObj(this);
  TIndexObjectList::Add(c);
  return c;
}

// ---- XF editor --------------------------------------------------------------------------------

void TWbXFEditor::UseXF(TWbXF* AXF) {
  // Raises the usage of the XF and of each part it has; ReleaseXF lowers the same counts, so the
  // calls must pair.
  if (!AXF) return;
  AXF->IncUsage();
  if (AXF->NumFmt()) AXF->NumFmt()->IncUsage();
  if (AXF->Font()) AXF->Font()->IncUsage();
  if (AXF->Fill()) AXF->Fill()->IncUsage();
  if (AXF->Border()) AXF->Border()->IncUsage();
}

// An index outside the list gives null and counts nothing.
TWbXF* TWbXFEditor::UseXFByIndex(int AIndex) {
  TWbXFs& xfs = FStyleSheet->XFs();
  if (AIndex < 0 || AIndex >= xfs.Count()) return nullptr;
  TWbXF* xf = xfs.GetItems(AIndex);
  UseXF(xf);
  return xf;
}

TWbXF* TWbXFEditor::UseDefaultXF() { return UseXFByIndex(0); }

void TWbXFEditor::ReleaseXF(TWbXF* AXF) {
  if (!AXF) return;
  AXF->DecUsage();
  if (AXF->NumFmt()) AXF->NumFmt()->DecUsage();
  if (AXF->Font()) AXF->Font()->DecUsage();
  if (AXF->Fill()) AXF->Fill()->DecUsage();
  if (AXF->Border()) AXF->Border()->DecUsage();
}

void TWbXFEditor::ReleaseXFByIndex(int AIndex) {
  TWbXFs& xfs = FStyleSheet->XFs();
  if (AIndex >= 0 && AIndex < xfs.Count()) ReleaseXF(xfs.GetItems(AIndex));
}

// Counts the list's font that equals AFont, which may be another object than AFont; when none is
// equal it throws.
TWbFont* TWbXFEditor::UseFont(TWbFont* AFont) {
  TWbFont* f = FStyleSheet->Fonts().FindFont(AFont);
  if (!f) throw Exception("Can not find font");
  f->IncUsage();
  return f;
}

void TWbXFEditor::UseFontRuns(const TWbFontRun* ARuns, int ACount) {
  for (int i = 0; i < ACount; ++i)
    if (ARuns[i].Font) ARuns[i].Font->IncUsage();
}

// A run font whose usage falls to zero and that is not fixed is deleted from the list at once,
// while unused XFs wait for CollectGarbage.
void TWbXFEditor::ReleaseFontRuns(const TWbFontRun* ARuns, int ACount) {
  TWbFonts& fonts = FStyleSheet->Fonts();
  for (int i = 0; i < ACount; ++i) {
    TWbFont* f = ARuns[i].Font;
    if (!f) continue;
    f->DecUsage();
    if (f->Usage() <= 0 && !f->Fixed()) {
      int at = fonts.IndexOf(f);
      if (at >= 0) fonts.Delete(at);
    }
  }
}

// Marks every number format, font, fill and border as fixed, so CollectGarbage keeps them all.
void TWbXFEditor::FixAll() {
  TXLSStyleObjectList* lists[] = {&FStyleSheet->NumFmts(), &FStyleSheet->Fonts(), &FStyleSheet->Fills(),
                                  &FStyleSheet->Borders()};
  for (auto* l : lists)
    for (int i = 0; i < l->Count(); ++i)
      if (auto* o = l->GetStyleItem(i)) o->SetFixed(true);
}

// Fonts, fills and borders lose each unfixed item with no usage; after a delete the same position
// is tested again, since the next item has moved into it.
void TWbXFEditor::CollectGarbage() {
  TXLSStyleObjectList* lists[] = {&FStyleSheet->Fonts(), &FStyleSheet->Fills(), &FStyleSheet->Borders()};
  for (auto* l : lists) {
    int i = 0;
    while (i < l->Count() - 1) {  // the last item is never removed
      auto* o = l->GetStyleItem(i);
      if (o && !o->Fixed() && o->Usage() <= 0)
        l->Delete(i);
      else
        ++i;
    }
  }
  // Unused trailing XFs are taken out from the end and deleted, shortening the list; the loop
  // stops at the first one that is fixed or still used.
  TWbXFs& xfs = FStyleSheet->XFs();
  while (xfs.Count() > 0) {
    TWbXF* last = xfs.GetItems(xfs.Count() - 1);
    if (!last || last->Fixed() || last->Usage() > 0) break;
    xfs.Extract(xfs.Count() - 1);
    delete last;
  }
  // Unused XFs left inside the list keep their positions; only their slots are freed.
  for (int i = 0; i < xfs.Count(); ++i) {
    TWbXF* xf = xfs.GetItems(i);
    if (xf && !xf->Fixed() && xf->Usage() <= 0) xfs.FreeSlot(i);
  }
}

// ---- Style sheet --------------------------------------------------------------------------------

TWbDataStyleSheet::TWbDataStyleSheet() {
  // Every list exists before Clear runs, since Clear empties each one.
  FXFs = std::make_unique<TWbXFs>(this);
  FDXFs = std::make_unique<TWbDXFs>();
  FStyleXFs = std::make_unique<TWbXFs>(this);
  FNumFmts = std::make_unique<TWbNumberFormats>();
  FFonts = std::make_unique<TWbFonts>();
  FFills = std::make_unique<TWbFills>();
  FBorders = std::make_unique<TWbBorders>();
  FCellStyles = std::make_unique<TWbCellStyles>();
  FTableStyles = std::make_unique<TWbTableStyles>();
  FMruColors = std::make_unique<TWbColorObjs>();
  FIndexedColors = std::make_unique<TWbIndexColorObjs>();
  FXFEditor = std::make_unique<TWbXFEditor>(this);
  Clear();
}

// The font list takes the vertical resolution from GetPixelsPerInch before the lists are emptied.
void TWbDataStyleSheet::Clear() {
  FPalette.Reset();
  int h, v;
  GetPixelsPerInch(h, v);
  FFonts->SetPixelsPerInchY(v);
  FNumFmts->Clear();
  FFonts->Clear();
  FFills->Clear();
  FBorders->Clear();
  FCellStyles->Clear();
  FTableStyles->Clear();
  FMruColors->Clear();
  FIndexedColors->Clear();
  FXFs->Clear();
  FStyleXFs->Clear();
  FDXFs->Clear();
}

// Points the XF at item 0 of each list that has items and clears its parent; an empty list leaves
// that part as it was.
void TWbDataStyleSheet::SetDefaultXFParts(TWbXF* AXF) {
  if (!AXF) return;
  if (FBorders && FBorders->Count()) AXF->SetBorder(FBorders->GetItems(0));
  if (FFills && FFills->Count()) AXF->SetFill(FFills->GetItems(0));
  if (FFonts && FFonts->Count()) AXF->SetFont(FFonts->GetItems(0));
  if (FNumFmts && FNumFmts->Count()) AXF->SetNumFmt(FNumFmts->GetItems(0));
  AXF->SetParent(nullptr);
}

// Garbage is collected before renumbering, so only the items that remain are numbered.
void TWbDataStyleSheet::PrepareForWrite() {
  FXFEditor->CollectGarbage();
  TXLSStyleObjectList* lists[] = {FNumFmts.get(),    FFonts.get(),       FFills.get(),     FBorders.get(),
                                  FCellStyles.get(), FTableStyles.get(), FMruColors.get(), FIndexedColors.get(),
                                  FXFs.get(),        FStyleXFs.get(),    FDXFs.get()};
  for (auto* l : lists) l->Renumber(0);
}

// Indexed colours in fills, MRU colours and fonts are resolved against the palette read from the
// file.
void TWbDataStyleSheet::AfterRead() {
  FFills->ResolveIndexedColors(FPalette);
  FMruColors->ResolveIndexedColors(FPalette);
  FFonts->ResolveIndexedColors(FPalette);
}

// Both values are 96 unless OnPixelsPerInch changes them.
void TWbDataStyleSheet::GetPixelsPerInch(int& AHorizontal, int& AVertical) const {
  AHorizontal = 96;
  AVertical = 96;
  if (OnPixelsPerInch) OnPixelsPerInch(AHorizontal, AVertical);
}

// The digit width is remeasured at once with the new measurer.
void TWbDataStyleSheet::SetTextMeasurer(TWbTextMeasurer* AMeasurer) {
  FFonts->SetTextMeasurer(AMeasurer);
  FFonts->MeasureDigitWidth();
}
