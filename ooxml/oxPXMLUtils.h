#pragma once
// Small shared pieces of the XML layer: text <-> value conversions (always with
// "." and never the process locale), string helpers, the two dispatch hashes of
// element names, the error collector of a parsed document and the typed value
// lists of repeated simple values.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TOxWriteXML;

// ---- conversions -----------------------------------------------------------

// Text -> float with "." as the decimal separator; text that is no number gives 0.
double XmlStrToFloat(std::string_view text);
bool TryXmlStrToFloat(std::string_view text, double& value);
// General float format: at most 15 significant digits, trailing zeros dropped,
// fixed notation for 1E-5 <= |v| < 1E15, else "1.5E-7" / "1E20".
std::string XmlFloatToStr(double value);
// The same text written into out (at least 32 bytes); returns its length.
std::size_t XmlFloatToChars(double value, char* out);
// The same layout with the shortest digits that read back as exactly the value
// (1.5, 0.30000000000000004, 1E20): the text of cell values.
std::size_t XmlFloatToCharsShortest(double value, char* out);

// "true", "1", "t" / "false", "0", "f" (any case); anything else raises
// "Invalid boolean value \"%s\"".
bool XmlStrToBool(std::string_view text);
// Only "true" and "false" (any case).
bool TryXmlStrToBool(std::string_view text, bool& value);
// "1" or "0".
const char* XmlBoolToStr(bool value);

// Decimal with optional sign, hexadecimal after "$", "0x" or "#"; anything else
// (or a value outside 32 bits) gives the default.
int XmlStrToIntDef(std::string_view text, int defaultValue);
bool TryXmlStrToInt(std::string_view text, int& value);
bool TryXmlStrToLongword(std::string_view text, std::uint32_t& value);
// Strict unsigned 32-bit parse; raises EConvertError on bad text.
std::uint32_t XmlStrToLongword(std::string_view text);
std::string XmlIntToStr(std::int64_t value);
// Upper-case hexadecimal digits, at least six (colours as RRGGBB).
std::string XmlIntToHex(std::uint32_t value);
std::string XmlIntToHexDigits(std::uint32_t value, int digits);

// Date-times are days since 1899-12-30 as a double, in local time.
// Accepts "YYYY-MM-DD", optionally followed by "T" or a blank and
// "HH:MM[:SS[.fff]]", optionally followed by "Z" or "+HH:MM"/"-HH:MM" (then the
// time is converted from that offset to local time). Anything else gives 0.
double XmlStrToDateTime(std::string_view text);
// Not offered: raises "Not implemented: TryXmlStrToDateTime".
bool TryXmlStrToDateTime(std::string_view text, double& value);
// "%d-%.2d-%.2dT%.2d:%.2d:%.2dZ" of the local date-time converted to UTC.
std::string XmlDateTimeToStr(double value);

// ---- string helpers --------------------------------------------------------

// 1-based position of the first (last) occurrence; -1 when absent.
int CharPos(char c, std::string_view text);
int LastCharPos(char c, std::string_view text);
// head := text before the first c, rest := text after it; without c head := the
// whole text and rest := empty.
void SplitAtChar(char c, std::string& rest, std::string& head);
// The text after the first ":", or the whole name.
std::string XmlLocalName(std::string_view qualifiedName);
// Drops CR/LF at both ends, removes tabs, each inner line break becomes one blank.
void XmlNormalizeText(std::string& text);

// ---- dispatch hashes -------------------------------------------------------

// Sum of the bytes of the text's UTF-16LE form (for ASCII: the character sum).
std::uint32_t OxHashA(std::string_view text);
// Multiplicative hash over the UTF-16 code units (for ASCII: the characters).
std::uint32_t OxHashB(std::string_view text);
// The same two hashes over raw bytes (the reader's view of a name).
std::uint32_t OxHashABytes(const char* p, std::size_t n);
std::uint32_t OxHashBBytes(const char* p, std::size_t n);

// ---- error collector -------------------------------------------------------

class TOxPErrors : public TObject {
public:
  using TErrorEvent = std::function<void(TOxPErrors&)>;

  std::string ErrorText;

  void SetOnError(TErrorEvent handler) { FOnError = std::move(handler); }
  // kind 0: unknown attribute, kind 1: unknown element. Never raises.
  void Report(int kind, std::string_view name, int row);

private:
  TErrorEvent FOnError;
};

// ---- typed value lists -----------------------------------------------------

class TBaseOxList : public TObject {
public:
  using TListEvent = std::function<void(TBaseOxList&)>;

  virtual std::string GetAsString(int index) const = 0;
  virtual void SetAsString(int index, std::string_view text) = 0;
  virtual void SetDelimiter(char delimiter) { FDelimiter = delimiter; }
  virtual std::string GetDelimitedText() const;
  virtual void SetDelimitedText(std::string_view text);
  virtual int Count() const = 0;
  virtual void Clear() = 0;

  char Delimiter() const { return FDelimiter; }
  TListEvent OnError;

  // One text element per item.
  void WriteElements(TOxWriteXML& writer, std::string_view name) const;

protected:
  // Parses one piece of a delimited text and appends it; false when it fails.
  virtual bool AddPiece(std::string_view piece) = 0;
  static void CheckIndex(int index, int count);

  char FDelimiter = ' ';
};

template <class T>
class TItemOxList : public TBaseOxList {
public:
  int Count() const override { return static_cast<int>(FItems.size()); }
  void Clear() override { FItems.clear(); }
  void Add(T value) { FItems.push_back(value); }
  T GetItems(int index) const {
    CheckIndex(index, Count());
    return FItems[static_cast<std::size_t>(index)];
  }
  void SetItems(int index, T value) {
    CheckIndex(index, Count());
    FItems[static_cast<std::size_t>(index)] = value;
  }

protected:
  std::vector<T> FItems;
};

class TExtendedOxList : public TItemOxList<double> {
public:
  void AddText(std::string_view text) { Add(XmlStrToFloat(text)); }
  std::string GetAsString(int index) const override;
  void SetAsString(int index, std::string_view text) override;

protected:
  bool AddPiece(std::string_view piece) override;
};

class TLongwordOxList : public TItemOxList<std::uint32_t> {
public:
  void AddText(std::string_view text) { Add(XmlStrToLongword(text)); }
  std::string GetAsString(int index) const override;
  void SetAsString(int index, std::string_view text) override;

protected:
  bool AddPiece(std::string_view piece) override;
};

class TTDateTimeOxList : public TItemOxList<double> {
public:
  void AddText(std::string_view text) { Add(XmlStrToDateTime(text)); }
  std::string GetAsString(int index) const override;
  void SetAsString(int index, std::string_view text) override;
  void SetDelimitedText(std::string_view text) override;

protected:
  bool AddPiece(std::string_view piece) override;
};

class TBooleanOxList : public TItemOxList<bool> {
public:
  void AddText(std::string_view text) { Add(XmlStrToBool(text)); }
  std::string GetAsString(int index) const override;
  void SetAsString(int index, std::string_view text) override;

protected:
  bool AddPiece(std::string_view piece) override;
};

class TStringOxList : public TBaseOxList {
public:
  std::string GetAsString(int index) const override;
  void SetAsString(int index, std::string_view text) override;
  std::string GetDelimitedText() const override;
  void SetDelimitedText(std::string_view text) override;
  int Count() const override { return static_cast<int>(FItems.size()); }
  void Clear() override { FItems.clear(); }

  const std::string& GetItems(int index) const;
  void Add(std::string_view text) { FItems.emplace_back(text); }
  // Appends name="value" followed by one blank (value not escaped): the form in
  // which namespace declarations are kept for TOxWriteXML::AddRawAttributes.
  void AddAttribute(std::string_view name, std::string_view value);
  int IndexOf(std::string_view text) const;
  void Assign(const TStringOxList& other) { FItems = other.FItems; }
  // Every string followed by CR LF.
  std::string GetText() const;

protected:
  bool AddPiece(std::string_view piece) override;

private:
  std::vector<std::string> FItems;
};
