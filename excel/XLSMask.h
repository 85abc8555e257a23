#pragma once
// Renders a number as a spreadsheet number-format code would display it: the code
// (up to four sections separated by ";") is parsed into lists of tokens, and a
// value is rendered with the section that applies. The separators, the month
// and day names are those of the program's fixed English settings.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TMaskData : public TObject {
public:
  TMaskData(uint8_t AKind, char16_t AChar, std::string AText) : Kind(AKind), Char(AChar), Text(std::move(AText)) {}
  uint8_t Kind;
  char16_t Char;
  std::string Text;
};

class TMaskDataList : public TObject {
public:
  int Count() const { return int(FItems.size()); }
  TMaskData* GetItems(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
  void Add(uint8_t AKind, char16_t AChar = 0, std::string AText = std::string()) {
    FItems.push_back(std::make_unique<TMaskData>(AKind, AChar, std::move(AText)));
  }
  void Insert(int AIndex, uint8_t AKind) {
    FItems.insert(FItems.begin() + AIndex, std::make_unique<TMaskData>(AKind, 0, std::string()));
  }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TMaskData>> FItems;
};

class TExcelMask : public TObject {
public:
  TExcelMask();
  ~TExcelMask() override;

  // Parses the code; a code of 256 characters or more raises
  // "Format string more than 255 characthers".
  void SetMask(const std::string& AMask);
  // Renders the value with the section that applies; ResultColor is then that
  // section's colour (0x00BBGGRR, 0 when it names none).
  void FormatValue(double AValue, std::string& AText);
  void Clear();
  uint32_t ResultColor() const { return FResultColor; }

private:
  struct TSection {
    std::unique_ptr<TMaskDataList> Tokens;
    uint32_t Color = 0;
    uint8_t Flags = 0;
    int32_t DecimalPoint = -1;
    int32_t Decimals = 0;
    int32_t TrailingCommas = 0;
  };
  std::string FMask;
  TSection FSections[4];
  uint32_t FResultColor = 0;

  void ParseSection(int AIndex, const std::u16string& AText);
  void RenderSection(const TSection& ASection, double AValue, std::string& AText) const;
  void RenderDate(const TSection& ASection, double AValue, std::string& AText) const;
  void RenderNumber(const TSection& ASection, double AValue, std::string& AText) const;
};

// The exponent used to scale by the trailing commas: 1 for exponent 0, 0 for base 0,
// whole exponents by repeated multiplication, else exp(exponent * ln(base)).
double Power(double AExponent, double ABase);
