#pragma once
// The workbook's formatting objects (number formats, fonts, fills, borders,
// cell formats, cell styles, differential formats, table styles, colours),
// their lists, the XF editor that counts their use, and the style sheet that
// owns one list of each kind.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "spreadsheet/WbCommon.h"
#include "spreadsheet/WbUtils.h"

class TCT_Dxf;

class TWbDataStyleSheet;
class TWbFonts;

// ---- Text measurement -------------------------------------------------------

// The description a font is measured from (the LOGFONT of the platform).
struct TWbLogFont {
  int32_t Height = 0;  // negative: character height in pixels
  int32_t Weight = 400;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  uint8_t CharSet = 0;
  uint8_t OutPrecision = 7;  // TrueType only
  std::string FaceName;      // at most 31 characters
};

// Measures text in pixels for a font. The model needs no display: a measurer is
// injected, and the default one works from a fixed table of character widths.
class TWbTextMeasurer {
public:
  virtual ~TWbTextMeasurer() = default;
  virtual int TextWidth(const TWbLogFont& AFont, const std::string& AText) = 0;
};

// Widths from a fixed table: each character is a per-face fraction of the
// character height (Calibri 11 at 96 pixels per inch gives digits 7 pixels wide).
class TWbDefaultTextMeasurer : public TWbTextMeasurer {
public:
  int TextWidth(const TWbLogFont& AFont, const std::string& AText) override;
  static TWbDefaultTextMeasurer& Instance();
};

// ---- Style objects -----------------------------------------------------------

class TWbNumberFormat : public TXLSStyleObject {
public:
  using TXLSStyleObject::TXLSStyleObject;
  uint32_t CalcHash() override;
  bool Equal(TXLSStyleObject* AOther) override;
  std::string DebugText(int AIndent) override;
  void Assign(const TWbNumberFormat& AOther);

  const std::string& FormatString() const { return FFormatString; }
  void SetFormatString(const std::string& v) { FFormatString = v; }
  bool BuiltinChanged() const { return FBuiltinChanged; }
  void SetBuiltinChanged(bool v) { FBuiltinChanged = v; }
  // True when the format has a code that is not the built-in code of its id.
  bool IsUserDefined() const;

private:
  std::string FFormatString;
  bool FBuiltinChanged = false;
};

// The built-in code of a number-format id 0-49 ("" when the id has none).
const std::string& BuiltinNumberFormat(int AId);

enum TWbFontStyle : uint8_t { xfsBold, xfsItalic, xfsStrikeOut, xfsOutline, xfsShadow, xfsCondense, xfsExtend };
// A set of TWbFontStyle (bit n = style n).
using TWbFontStyles = uint8_t;
constexpr TWbFontStyles FontStyleBit(TWbFontStyle s) { return TWbFontStyles(1u << s); }

enum TWbUnderline : uint8_t { xulNone, xulSingle, xulDouble, xulSingleAccount, xulDoubleAccount };
enum TWbSubSuperscript : uint8_t { xssNone, xssSuperscript, xssSubscript };

class TWbFont : public TXLSStyleObject {
public:
  using TXLSStyleObject::TXLSStyleObject;
  uint32_t CalcHash() override;
  bool Equal(TXLSStyleObject* AOther) override;
  std::string DebugText(int AIndent) override;
  void Assign(const TWbFont& AOther);

  const std::string& Name() const { return FName; }
  void SetName(const std::string& v);
  int32_t Charset() const { return FCharset; }
  void SetCharset(int32_t v);
  int32_t Family() const { return FFamily; }
  void SetFamily(int32_t v);
  TWbFontStyles Style() const { return FStyle; }
  void SetStyle(TWbFontStyles v);
  TWbUnderline Underline() const { return FUnderline; }
  void SetUnderline(TWbUnderline v);
  TWbSubSuperscript SubSuperscript() const { return FSubSuperscript; }
  void SetSubSuperscript(TWbSubSuperscript v);
  const TWbColor& Color() const { return FColor; }
  TWbColor& ColorRef() {
    InvalidateHash();
    return FColor;
  }
  void SetColor(const TWbColor& v);
  double Size() const { return FSize; }
  void SetSize(double v);
  uint8_t Scheme() const { return FScheme; }
  void SetScheme(uint8_t v);
  // The model's stand-in for BIFF font 4, which BIFF never uses, so that BIFF
  // font f stays model font f + 1. It never equals a real font.
  bool BIFFPlaceholder() const { return FBIFFPlaceholder; }
  void SetBIFFPlaceholder(bool v) { FBIFFPlaceholder = v; }

  // The font description for measuring, built once per resolution.
  const TWbLogFont& GetHandle(int APixelsPerInch);

private:
  std::string FName;
  int32_t FCharset = 0;
  int32_t FFamily = 0;
  TWbFontStyles FStyle = 0;
  TWbUnderline FUnderline = xulNone;
  TWbSubSuperscript FSubSuperscript = xssNone;
  TWbColor FColor{};
  double FSize = 0;
  uint8_t FScheme = 0;
  bool FBIFFPlaceholder = false;
  bool FHandleValid = false;
  int FHandlePPI = 0;
  TWbLogFont FLogFont;
  void DropHandle() {
    FHandleValid = false;
    InvalidateHash();
  }
};

enum TWbFillPattern : uint8_t {
  efpNone,
  efpSolid,
  efpMediumGray,
  efpDarkGray,
  efpLightGray,
  efpDarkHorizontal,
  efpDarkVertical,
  efpDarkDown,
  efpDarkUp,
  efpDarkGrid,
  efpDarkTrellis,
  efpLightHorizontal,
  efpLightVertical,
  efpLightDown,
  efpLightUp,
  efpLightGrid,
  efpLightTrellis,
  efpGray125,
  efpGray0625
};

enum TWbGradientFillCorners : uint8_t { gfcLeft, gfcRight, gfcTop, gfcBottom };

struct TWbGradientStop {
  TWbColor Color;
  double Position = 0;
};

class TWbGradientStopList {
public:
  TWbGradientStop* AddStop(const TWbColor& AColor, double APosition);
  int Count() const { return int(FItems.size()); }
  TWbGradientStop* GetItems(int AIndex) { return FItems.at(size_t(AIndex)).get(); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TWbGradientStop>> FItems;
};

class TWbGradientFill {
public:
  uint8_t GradientType = 0;  // 0 linear, 1 path
  double Degree = 0;
  double GetCorner(TWbGradientFillCorners ACorner) const { return FCorners[ACorner]; }
  bool CornerAssigned(TWbGradientFillCorners ACorner) const { return FAssigned[ACorner]; }
  void SetCorner(TWbGradientFillCorners ACorner, double AValue) {
    FCorners[ACorner] = AValue;
    FAssigned[ACorner] = true;
  }
  TWbGradientStopList& Stops() { return FStops; }
  const TWbGradientStopList& Stops() const { return FStops; }
  uint32_t CalcHash() const { return 0; }
  bool Equal(const TWbGradientFill& AOther) const;
  void Assign(const TWbGradientFill& AOther);

private:
  std::array<double, 4> FCorners{};
  std::array<bool, 4> FAssigned{};
  TWbGradientStopList FStops;
};

class TWbFill : public TXLSStyleObject {
public:
  using TXLSStyleObject::TXLSStyleObject;
  uint32_t CalcHash() override;
  bool Equal(TXLSStyleObject* AOther) override;
  std::string DebugText(int AIndent) override;
  void Assign(const TWbFill& AOther);
  void Clear();

  TWbFillPattern PatternType() const { return FPatternType; }
  void SetPatternType(TWbFillPattern v) { FPatternType = v; }
  TWbColor& FgColor() { return FFgColor; }
  TWbColor& BgColor() { return FBgColor; }
  const TWbColor& FgColor() const { return FFgColor; }
  const TWbColor& BgColor() const { return FBgColor; }
  bool IsGradient() const { return FGradient != nullptr; }
  void SetIsGradient(bool v);
  TWbGradientFill* Gradient() const { return FGradient.get(); }
  void ResolveIndexedColors(const TWbPalette& APalette);

private:
  TWbFillPattern FPatternType = efpNone;
  TWbColor FFgColor = AutoColor();
  TWbColor FBgColor = AutoColor();
  std::unique_ptr<TWbGradientFill> FGradient;
  static TWbColor AutoColor() {
    TWbColor c;
    MakeAutoColor(0, c);
    return c;
  }
};

enum TWbCellBorderStyle : uint8_t {
  cbsNone,
  cbsThin,
  cbsMedium,
  cbsDashed,
  cbsDotted,
  cbsThick,
  cbsDouble,
  cbsHair,
  cbsMediumDashed,
  cbsDashDot,
  cbsMediumDashDot,
  cbsDashDotDot,
  cbsMediumDashDotDot,
  cbsSlantedDashDot
};

// Border lines in their order.
enum TWbBorderLine : uint8_t { wblLeft, wblTop, wblRight, wblBottom, wblDiagonal, wblHorizontal, wblVertical };

struct TWbBorderPr {
  TWbColor Color;
  TWbCellBorderStyle Style = cbsNone;
  void Clear() {
    MakeAutoColor(0, Color);
    Style = cbsNone;
  }
};

class TWbBorder : public TXLSStyleObject {
public:
  explicit TWbBorder(TXLSStyleObjectList* AOwner = nullptr) : TXLSStyleObject(AOwner) { Clear(); }
  uint32_t CalcHash() override;
  bool Equal(TXLSStyleObject* AOther) override;
  std::string DebugText(int AIndent) override;
  void Assign(const TWbBorder& AOther);
  void Clear();

  uint8_t Options() const { return FOptions; }  // 1 diagonal down, 2 diagonal up, 4 outline
  void SetOptions(uint8_t v) { FOptions = v; }
  TWbBorderPr& Line(TWbBorderLine ALine) { return FLines[ALine]; }
  const TWbBorderPr& Line(TWbBorderLine ALine) const { return FLines[ALine]; }

private:
  uint8_t FOptions = 0;
  std::array<TWbBorderPr, 7> FLines;
};

class TWbCellAlignment : public TObject {
public:
  uint32_t CalcHash();
  bool Equal(const TWbCellAlignment& AOther) const;
  void Assign(const TWbCellAlignment& AOther);

  uint8_t Horizontal() const { return FHorizontal; }
  void SetHorizontal(uint8_t v) {
    FHorizontal = v;
    FHashValid = false;
  }
  uint8_t Vertical() const { return FVertical; }
  void SetVertical(uint8_t v) {
    FVertical = v;
    FHashValid = false;
  }
  int32_t Rotation() const { return FRotation; }
  void SetRotation(int32_t v) {
    FRotation = v;
    FHashValid = false;
  }
  uint8_t Options() const { return FOptions; }  // 1 wrap text, 2 shrink to fit, 4 justify last line
  void SetOptions(uint8_t v) {
    FOptions = v;
    FHashValid = false;
  }
  int32_t Indent() const { return FIndent; }
  void SetIndent(int32_t v) {
    FIndent = v;
    FHashValid = false;
  }
  int32_t RelativeIndent() const { return FRelativeIndent; }
  void SetRelativeIndent(int32_t v) {
    FRelativeIndent = v;
    FHashValid = false;
  }
  uint8_t ReadingOrder() const { return FReadingOrder; }
  void SetReadingOrder(uint8_t v) {
    FReadingOrder = v;
    FHashValid = false;
  }

private:
  uint8_t FHorizontal = 0;
  uint8_t FVertical = 2;
  int32_t FRotation = 0;
  uint8_t FOptions = 0;
  int32_t FIndent = 0;
  int32_t FRelativeIndent = 0;
  uint8_t FReadingOrder = 0;
  bool FHashValid = false;
  uint32_t FHash = 0;
};

class TWbXF : public TXLSStyleObject {
public:
  explicit TWbXF(TXLSStyleObjectList* AOwner = nullptr);
  uint32_t CalcHash() override;
  bool Equal(TXLSStyleObject* AOther) override;
  std::string DebugText(int AIndent) override;
  // Copies everything except the usage and the apply flags.
  void Assign(const TWbXF& AOther);

  TWbCellAlignment& Alignment() {
    InvalidateHash();
    return *FAlignment;
  }
  const TWbCellAlignment& Alignment() const { return *FAlignment; }
  uint8_t Protection() const { return FProtection; }  // 1 locked, 2 hidden
  void SetProtection(uint8_t v);
  TWbNumberFormat* NumFmt() const { return FNumFmt; }
  void SetNumFmt(TWbNumberFormat* v) {
    FNumFmt = v;
    InvalidateHash();
  }
  TWbFont* Font() const { return FFont; }
  void SetFont(TWbFont* v) {
    FFont = v;
    InvalidateHash();
  }
  TWbBorder* Border() const { return FBorder; }
  void SetBorder(TWbBorder* v) {
    FBorder = v;
    InvalidateHash();
  }
  TWbFill* Fill() const { return FFill; }
  void SetFill(TWbFill* v) {
    FFill = v;
    InvalidateHash();
  }
  TWbXF* Parent() const { return FParent; }
  // Setting an XF as its own parent leaves it without parent.
  void SetParent(TWbXF* v);
  uint8_t Apply() const { return FApply; }  // 1 numFmt, 2 font, 4 fill, 8 border, 16 alignment, 32 protection
  void SetApply(uint8_t v) {
    FApply = v;
    InvalidateHash();
  }
  bool QuotePrefix() const { return FQuotePrefix; }
  void SetQuotePrefix(bool v);
  bool PivotButton() const { return FPivotButton; }
  void SetPivotButton(bool v);
  bool IsDefault() const { return Index == 0; }
  // The type and protection word of an XF record read from an XLS file (parent
  // XF, style flag); 0 for formats made here. Written back with the locked and
  // hidden bits taken from Protection.
  uint16_t TypeWord() const { return FTypeWord; }
  void SetTypeWord(uint16_t v) { FTypeWord = v; }

private:
  std::unique_ptr<TWbCellAlignment> FAlignment;
  uint16_t FTypeWord = 0;
  uint8_t FProtection = 1;
  TWbNumberFormat* FNumFmt = nullptr;
  TWbFont* FFont = nullptr;
  TWbBorder* FBorder = nullptr;
  TWbFill* FFill = nullptr;
  TWbXF* FParent = nullptr;
  uint8_t FApply = 0;
  bool FQuotePrefix = false;
  bool FPivotButton = false;
};

class TWbCellStyle : public TXLSStyleObject {
public:
  using TXLSStyleObject::TXLSStyleObject;
  uint32_t CalcHash() override;
  bool Equal(TXLSStyleObject* AOther) override;
  void Assign(const TWbCellStyle& AOther);

  int32_t BuiltInId = -1;  // -1: none given
  bool Hidden = false;
  bool CustomBuiltIn = false;
  int32_t ILevel = 0;
  std::string Name;
  TWbXF* XF = nullptr;  // into the cell-style XFs
};

class TWbDXF : public TXLSStyleObject {
public:
  explicit TWbDXF(TXLSStyleObjectList* AOwner = nullptr);
  ~TWbDXF() override;
  uint32_t CalcHash() override;
  bool Equal(TXLSStyleObject* AOther) override;

  TWbFont* Font() const { return FFont.get(); }
  TWbNumberFormat* NumFmt() const { return FNumFmt.get(); }
  TWbFill* Fill() const { return FFill.get(); }
  TWbBorder* Border() const { return FBorder.get(); }
  TWbCellAlignment* Alignment() const { return FAlignment.get(); }
  // Each part is created once; a second creation raises.
  TWbFont* CreateFont();
  TWbNumberFormat* CreateNumFmt();
  TWbFill* CreateFill();
  TWbBorder* CreateBorder();
  TWbCellAlignment* CreateAlignment();
  uint8_t Protection = 0;
  // The element read from a styles part. A differential format sets only what
  // it holds (a colour it leaves out stays as the cell has it), which the parts
  // above cannot tell: a format read is written back as it was. Null for a new one.
  std::unique_ptr<TCT_Dxf> Element;

private:
  std::unique_ptr<TWbFont> FFont;
  std::unique_ptr<TWbNumberFormat> FNumFmt;
  std::unique_ptr<TWbFill> FFill;
  std::unique_ptr<TWbBorder> FBorder;
  std::unique_ptr<TWbCellAlignment> FAlignment;
};

struct TWbTableStyleElement {
  uint8_t Type = 255;  // unset
  int32_t Size = 1;    // band size
  TWbDXF* DXF = nullptr;
};

class TWbTableStyleElements {
public:
  TWbTableStyleElement* Add();
  int Count() const { return int(FItems.size()); }
  TWbTableStyleElement* GetItems(int AIndex) { return FItems.at(size_t(AIndex)).get(); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TWbTableStyleElement>> FItems;
};

class TWbTableStyle : public TXLSStyleObject {
public:
  using TXLSStyleObject::TXLSStyleObject;
  uint32_t CalcHash() override;                  // raises "TODO"
  bool Equal(TXLSStyleObject* AOther) override;  // raises "TODO"
  std::string Name;
  bool Pivot = true;
  bool Table = true;
  TWbTableStyleElements& Elements() { return FElements; }

private:
  TWbTableStyleElements FElements;
};

class TWbColorObj : public TXLSStyleObject {
public:
  using TXLSStyleObject::TXLSStyleObject;
  uint32_t CalcHash() override { return StoreHash(ColorHash(Color)); }
  bool Equal(TXLSStyleObject* AOther) override;
  TWbColor Color;
};

class TWbIndexColorObj : public TXLSStyleObject {
public:
  using TXLSStyleObject::TXLSStyleObject;
  uint32_t CalcHash() override { return StoreHash(uint32_t(RGB)); }
  bool Equal(TXLSStyleObject* AOther) override;
  int32_t RGB = 0;
};

// ---- Lists -------------------------------------------------------------------

class TWbNumberFormats : public TXLSStyleObjectList {
public:
  TWbNumberFormats() { AddDefaults(); }
  void AddDefaults() override;
  TWbNumberFormat* Add();
  // Ids 0-49 replace the built-in code (BuiltinChanged set); higher ids extend
  // the list with empty formats until the id exists.
  TWbNumberFormat* AddNumFmt(const std::string& ACode, int AId);
  TWbNumberFormat* AddBuiltin(const std::string& ACode, bool AFixed);
  TWbNumberFormat* DefaultFormat() const { return GetItems(0); }
  TWbNumberFormat* GetItems(int AIndex) const {
    return static_cast<TWbNumberFormat*>(TIndexObjectList::GetItems(AIndex));
  }
};

class TWbFonts : public TXLSStyleObjectList {
public:
  TWbFonts() { AddDefaults(); }
  void AddDefaults() override;
  TWbFont* Add();
  // Appends an existing font; the list becomes its owner.
  TWbFont* AddFont(TWbFont* AFont);
  TWbFont* FindFont(TWbFont* AFont) const;
  TWbFont* DefaultFont() const { return GetItems(0); }
  TWbFont* GetCommentFont(bool ABold);
  TWbFont* GetItems(int AIndex) const { return static_cast<TWbFont*>(TIndexObjectList::GetItems(AIndex)); }
  void MeasureDigitWidth();
  int MaxDigitWidth() const { return FMaxDigitWidth; }
  int DefaultFontHeight() const { return FDefaultFontHeight; }
  void ResolveIndexedColors(const TWbPalette& APalette);

  // Measuring goes through the given measurer at the given vertical resolution.
  void SetTextMeasurer(TWbTextMeasurer* AMeasurer) { FMeasurer = AMeasurer; }
  void SetPixelsPerInchY(int APPI) { FPixelsPerInchY = APPI; }

private:
  int FMaxDigitWidth = 0;
  int FDefaultFontHeight = 0;
  TWbTextMeasurer* FMeasurer = nullptr;
  int FPixelsPerInchY = 96;
};

class TWbFills : public TXLSStyleObjectList {
public:
  TWbFills() { AddDefaults(); }
  void AddDefaults() override;
  TWbFill* Add();
  TWbFill* GetItems(int AIndex) const { return static_cast<TWbFill*>(TIndexObjectList::GetItems(AIndex)); }
  TWbFill* DefaultFill() const { return GetItems(0); }
  void ResolveIndexedColors(const TWbPalette& APalette);
};

class TWbBorders : public TXLSStyleObjectList {
public:
  TWbBorders() { AddDefaults(); }
  void AddDefaults() override;
  TWbBorder* Add();
  TWbBorder* GetItems(int AIndex) const { return static_cast<TWbBorder*>(TIndexObjectList::GetItems(AIndex)); }
  TWbBorder* DefaultBorder() const { return GetItems(0); }
};

class TWbXFs : public TXLSStyleObjectList {
public:
  explicit TWbXFs(TWbDataStyleSheet* AStyleSheet = nullptr) : FStyleSheet(AStyleSheet) { AddDefaults(); }
  void AddDefaults() override;
  TWbXF* Add();
  int AddXF(TWbXF* AXF);
  // Null for a slot freed by garbage collection.
  TWbXF* GetItems(int AIndex) const { return static_cast<TWbXF*>(TIndexObjectList::GetItems(AIndex)); }
  TWbXF* DefaultXF() const { return GetItems(0); }

private:
  TWbDataStyleSheet* FStyleSheet;
  friend class TWbXFEditor;
};

class TWbCellStyles : public TXLSStyleObjectList {
public:
  TWbCellStyles() { AddDefaults(); }
  void AddDefaults() override;
  TWbCellStyle* Add();
  TWbCellStyle* FindOrAdd(const std::string& AName);
  TWbCellStyle* GetItems(int AIndex) const { return static_cast<TWbCellStyle*>(TIndexObjectList::GetItems(AIndex)); }
};

class TWbDXFs : public TXLSStyleObjectList {
public:
  void AddDefaults() override {}
  TWbDXF* Add();
  TWbDXF* GetItems(int AIndex) const { return static_cast<TWbDXF*>(TIndexObjectList::GetItems(AIndex)); }
};

class TWbTableStyles : public TXLSStyleObjectList {
public:
  void AddDefaults() override {}
  void Clear() override {
    DefaultTableStyle.clear();
    DefaultPivotStyle.clear();
    TXLSStyleObjectList::Clear();
  }
  TWbTableStyle* Add();
  TWbTableStyle* GetItems(int AIndex) const { return static_cast<TWbTableStyle*>(TIndexObjectList::GetItems(AIndex)); }
  std::string DefaultTableStyle;
  std::string DefaultPivotStyle;
};

class TWbColorObjs : public TXLSStyleObjectList {
public:
  void AddDefaults() override {}
  TWbColorObj* Add();
  TWbColorObj* AddColor(const TWbColor& AColor);
  TWbColorObj* GetItems(int AIndex) const { return static_cast<TWbColorObj*>(TIndexObjectList::GetItems(AIndex)); }
  void ResolveIndexedColors(const TWbPalette& APalette);
};

class TWbIndexColorObjs : public TXLSStyleObjectList {
public:
  void AddDefaults() override {}
  TWbIndexColorObj* Add();
  TWbIndexColorObj* GetItems(int AIndex) const {
    return static_cast<TWbIndexColorObj*>(TIndexObjectList::GetItems(AIndex));
  }
};

// A font run of a rich text: the first character it formats and its font.
struct TWbFontRun {
  int32_t Index;
  TWbFont* Font;
};

// ---- XF editor and style sheet ------------------------------------------------

class TWbXFEditor : public TObject {
public:
  explicit TWbXFEditor(TWbDataStyleSheet* AStyleSheet) : FStyleSheet(AStyleSheet) {}
  void UseXF(TWbXF* AXF);
  TWbXF* UseXFByIndex(int AIndex);
  TWbXF* UseDefaultXF();
  void ReleaseXF(TWbXF* AXF);
  void ReleaseXFByIndex(int AIndex);
  // The listed font equal to the given one, with one more use; raises "Can not find font".
  TWbFont* UseFont(TWbFont* AFont);
  void UseFontRuns(const TWbFontRun* ARuns, int ACount);
  void ReleaseFontRuns(const TWbFontRun* ARuns, int ACount);
  void FixAll();
  void CollectGarbage();

private:
  TWbDataStyleSheet* FStyleSheet;
};

class TWbDataStyleSheet : public TWbData {
public:
  using TPixelsPerInchEvent = std::function<void(int& AHorizontal, int& AVertical)>;

  TWbDataStyleSheet();
  void Clear();
  void PrepareForWrite();
  void AfterRead();
  void GetPixelsPerInch(int& AHorizontal, int& AVertical) const;
  void SetDefaultXFParts(TWbXF* AXF);

  TWbXFs& XFs() { return *FXFs; }
  TWbDXFs& DXFs() { return *FDXFs; }
  TWbXFs& StyleXFs() { return *FStyleXFs; }
  TWbNumberFormats& NumFmts() { return *FNumFmts; }
  TWbFonts& Fonts() { return *FFonts; }
  TWbFills& Fills() { return *FFills; }
  TWbBorders& Borders() { return *FBorders; }
  TWbCellStyles& CellStyles() { return *FCellStyles; }
  TWbTableStyles& TableStyles() { return *FTableStyles; }
  TWbColorObjs& MruColors() { return *FMruColors; }
  TWbIndexColorObjs& IndexedColors() { return *FIndexedColors; }
  TWbXFEditor& XFEditor() { return *FXFEditor; }

  // The colour palette of this workbook (one per model root; restored to the
  // default by Clear).
  TWbPalette& Palette() { return FPalette; }
  // Resolution callback; unassigned, the screen is taken as 96 pixels per inch.
  TPixelsPerInchEvent OnPixelsPerInch;
  // Measurer of text (the fixed default table when none is set).
  void SetTextMeasurer(TWbTextMeasurer* AMeasurer);

private:
  std::unique_ptr<TWbXFs> FXFs;
  std::unique_ptr<TWbDXFs> FDXFs;
  std::unique_ptr<TWbXFs> FStyleXFs;
  std::unique_ptr<TWbNumberFormats> FNumFmts;
  std::unique_ptr<TWbFonts> FFonts;
  std::unique_ptr<TWbFills> FFills;
  std::unique_ptr<TWbBorders> FBorders;
  std::unique_ptr<TWbCellStyles> FCellStyles;
  std::unique_ptr<TWbTableStyles> FTableStyles;
  std::unique_ptr<TWbColorObjs> FMruColors;
  std::unique_ptr<TWbIndexColorObjs> FIndexedColors;
  std::unique_ptr<TWbXFEditor> FXFEditor;
  TWbPalette FPalette;
};
