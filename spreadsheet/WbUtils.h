#pragma once
// Value types shared by the whole workbook model: versions, cell types, cell
// errors, colours with their resolution to RGB, cell areas and A1 references.
#include <array>
#include <cstdint>
#include <string>

enum TExcelVersion : uint8_t {
  xvNone,
  xvExcelUnknown,
  xvExcel21,
  xvExcel30,
  xvExcel40,
  xvExcel50,
  xvExcel97,
  xvExcel2007
};

enum TXLSCellType : uint8_t {
  xctNone,
  xctBlank,
  xctBoolean,
  xctError,
  xctString,
  xctFloat,
  xctFloatFormula,
  xctStringFormula,
  xctBooleanFormula,
  xctErrorFormula
};

enum TWbCellError : uint8_t { errUnknown, errNull, errDiv0, errValue, errRef, errName, errNum, errNA, errGettingData };

// The palette's indexes in rows as the palette lays them out (clang-format would put one a line).
// clang-format off
enum TWbIndexColor : uint8_t {
  xc0, xc1, xc2, xc3, xc4, xc5, xc6, xc7,
  xcBlack, xcWhite, xcRed, xcBrightGreen, xcBlue, xcYellow, xcPink, xcTurquoise,
  xcDarkRed, xcGreen, xcDarkBlue, xcBrownGreen, xcViolet, xcBlueGreen, xcGray25, xcGray50,
  xc24, xc25, xc26, xc27, xc28, xc29, xc30, xc31, xc32, xc33, xc34, xc35, xc36, xc37, xc38, xc39,
  xcSky, xcPaleTurquois, xcPaleGreen, xcLightYellow, xcPaleSky, xcRose, xcLilac, xcLightBrown,
  xcDarkSky, xcDarkTurquois, xcGrass, xcGold, xcLightOrange, xcOrange, xcDarkBlueGray, xcGray40,
  xcDarkGreenGray, xcEmerald, xcDarkGreen, xcOlive, xcBrown, xcCherry, xcIndigo, xcGray80,
  xcAutomatic
};
// clang-format on

enum TWbClrSchemeColor : uint8_t {
  cscLt1,
  cscDk1,
  cscLt2,
  cscDk2,
  cscAccent1,
  cscAccent2,
  cscAccent3,
  cscAccent4,
  cscAccent5,
  cscAccent6,
  cscHLink,
  cscFolHLink,
  cscExtList
};

// Colour kinds (low 7 bits of TWbColor::Kind).
constexpr uint8_t wckAuto = 0, wckIndexed = 1, wckRGB = 2, wckTheme = 3, wckUnassigned = 4;

struct TWbColor {
  uint32_t Color = 0;  // resolved 0x00BBGGRR, or a marker
  double Tint = 0;     // -1 .. 1
  uint8_t Kind = wckUnassigned;
  uint8_t Index = 0;  // palette position (indexed) or TWbClrSchemeColor (theme)
  uint32_t ARGB = 0;  // value given for RGB colours
};

// Cell area, zero-based and inclusive; -1 in all four means unset.
struct TXLSCellArea {
  int32_t Row1 = -1;
  int32_t Row2 = -1;
  int32_t Col1 = -1;
  int32_t Col2 = -1;
  bool operator==(const TXLSCellArea&) const = default;
};

constexpr int32_t XLS_MAXCOL = 16383;
constexpr int32_t XLS_MAXROW = 1048575;

// The colour palette of one workbook (66 positions, 0x00BBGGRR). Each model
// root has its own; a read workbook may overwrite it with its indexed colours.
class TWbPalette {
public:
  static constexpr int Size = 66;
  TWbPalette() { Reset(); }
  void Reset();
  uint32_t Get(int AIndex) const { return FColors[size_t(AIndex)]; }
  void Set(int AIndex, uint32_t AColor) { FColors[size_t(AIndex)] = AColor; }
  // The unchanged default palette.
  static const TWbPalette& Default();

private:
  std::array<uint32_t, Size> FColors{};
};

// Theme colour of a scheme position as 0x00RRGGBB.
uint32_t WbThemeColor(TWbClrSchemeColor AIndex);

uint32_t WbColorToRGB(const TWbColor& AColor, const TWbPalette& APalette = TWbPalette::Default());
void MakeAutoColor(uint32_t AValue, TWbColor& AColor);
void MakeIndexColor(int AIndex, TWbColor& AColor, const TWbPalette& APalette = TWbPalette::Default());
void MakeRGBColor(uint32_t AValue, TWbColor& AColor);
void MakeThemeColor(TWbClrSchemeColor AIndex, double ATint, TWbColor& AColor);
bool ColorsEqual(const TWbColor& A, const TWbColor& B);
uint32_t ColorHash(const TWbColor& AColor);

void ClearCellArea(TXLSCellArea& AArea);
void SetCellArea(TXLSCellArea& AArea, int ACol, int ARow);
void SetCellArea(TXLSCellArea& AArea, int ACol1, int ARow1, int ACol2, int ARow2);
bool CellAreaAssigned(const TXLSCellArea& AArea);
std::string CellAreaToAreaStr(const TXLSCellArea& AArea);
bool AreaStrToCellArea(const std::string& AText, TXLSCellArea& AArea);
bool CheckColRow(int ACol, int ARow);
bool CheckArea(int ACol1, int ARow1, int ACol2, int ARow2);

// The letters of a 0-based column written at p (at most 4); returns the end.
char* PutColLetters(char* p, int ACol);
// The A1 reference of a 0-based column and row written at p (room for 16
// characters); returns the end. The one encoder of A1 references: the strings
// below and the writers' buffers use it.
char* PutColRowRef(char* p, int ACol, int ARow);
std::string ColToLetters(int ACol);
std::string ColRowToRefStr(int ACol, int ARow);
std::string ColRowToRefStrAbs(int ACol, int ARow, bool AAbsCol, bool AAbsRow);
std::string ColRowToAreaStr(int ACol1, int ARow1, int ACol2, int ARow2);
std::string AreaToStrAbs(int ACol1, int ARow1, int ACol2, int ARow2, bool AAbsCol1, bool AAbsRow1, bool AAbsCol2,
                         bool AAbsRow2);
// Packed form: absolute flags in bit 15 of the column words and the sign bit of the row words.
std::string AreaToStrAbs(uint16_t ACol1, uint32_t ARow1, uint16_t ACol2, uint32_t ARow2);
bool RefStrToColRow(const std::string& AText, int& ACol, int& ARow);
bool RefStrToColRowAbs(const std::string& AText, int& ACol, int& ARow, bool& AAbsCol, bool& AAbsRow);
bool AreaStrToColRows(const std::string& AText, int& ACol1, int& ARow1, int& ARow2, int& ACol2);
bool AreaStrToColRowsAbs(const std::string& AText, int& ACol1, int& ARow1, int& ARow2, int& ACol2, bool& AAbsCol1,
                         bool& AAbsRow1, bool& AAbsCol2, bool& AAbsRow2);

TWbCellError ErrorTextToCellError(const std::string& AText);
std::string CellErrorToErrorText(uint8_t AError);
uint8_t PtgBase(uint8_t AToken);

// The texts of boolean values ("TRUE", "FALSE").
extern const std::string G_StrTRUE;
extern const std::string G_StrFALSE;
