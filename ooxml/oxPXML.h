#pragma once
// Push tokenizer of the XML parts of a workbook package. It reads UTF-8 XML from a
// stream in large blocks, finds tags, attributes and texts as byte ranges in its
// buffer and calls a virtual hook for every start tag, end tag, comment and
// processing instruction. Texts are decoded only when a hook asks for them.
//
// Character data: the text that follows a piece of markup (up to the next piece
// of markup, CDATA sections included) is that markup's element text: after a
// start tag it is the element's leading text, after an end tag (or an empty-
// element tag) the text that follows the element. Line ends are normalised and
// references decoded as XML prescribes; of the named entities only the five
// predefined ones are known (any other is dropped). A document type declaration
// is refused: the parts of a workbook package may hold none.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TStream;

// The attributes of the current start tag (names and values decoded).
class TOxXMLAttributeList : public TObject {
public:
  int Count() const { return static_cast<int>(FCount); }
  const std::string& GetAttributes(int index) const { return Item(index).name; }
  const std::string& GetValues(int index) const { return Item(index).value; }
  // Sum of the raw name's bytes; multiplicative hash of the raw name's bytes.
  std::uint32_t GetHashA(int index) const;
  std::uint32_t GetHashB(int index) const;
  // name="raw value" as written in the tag.
  std::string GetRawText(int index) const;
  std::string_view GetRawValue(int index) const;
  // The value of the first attribute with that name, or nullptr.
  const std::string* Find(std::string_view name) const;

private:
  friend class TOxReadXML;
  struct Entry {
    const char* rawName = nullptr;  // inside the reader's buffer
    std::size_t rawNameLen = 0;
    const char* rawValue = nullptr;
    std::size_t rawValueLen = 0;
    std::string name, value;
  };
  const Entry& Item(int index) const;
  std::vector<Entry> FItems;
  std::size_t FCount = 0;
};

class TOxReadXML : public TObject {
public:
  TOxReadXML();
  ~TOxReadXML() override;

  // Resets the stop flag.
  virtual void Clear();
  // Parses the whole stream (strict attribute syntax).
  virtual void LoadFromStream(TStream& stream);
  // The same, also accepting unquoted attribute values and skipping line breaks
  // at the start of element texts.
  virtual void LoadFromStreamPlain(TStream& stream);

  // A hook may end the parse: no further markup is reported.
  void StopParse() { FStop = true; }

protected:
  // The XML declaration: raises for an encoding other than UTF-8.
  virtual void ProcessingInstruction();
  virtual void BeginTag() {}
  virtual void EndTag() {}
  virtual void Comment() {}

  // For the hooks (valid only during the hook).
  std::string GetQName() const { return std::string(QName()); }
  std::string_view QName() const;
  std::string GetLocalName() const { return std::string(LocalName()); }
  std::string_view LocalName() const;
  std::string_view Prefix() const;
  bool HasPrefix() const { return FHasPrefix; }
  bool LocalNameIs(std::string_view text) const { return LocalName() == text; }
  bool IsLocalNameC() const { return FLocalLen > 0 && FBuf[FLocalAt] == 'c'; }
  bool IsLocalNameV() const { return FLocalLen > 0 && FBuf[FLocalAt] == 'v'; }
  // Byte sum of prefix, ":" and local name; multiplicative hash of those bytes.
  std::uint32_t GetTagHash() const;
  std::uint32_t GetTagHashB() const;
  bool HasElementText() const { return FHasText; }
  // The element text decoded; empty when there is none.
  const std::string& GetElementText();
  // The text of the comment reported by Comment.
  std::string GetCommentText() const;
  // True while an empty-element tag (<a/>) is reported.
  bool IsEmptyTag() const { return FEmptyTag; }
  TOxXMLAttributeList& Attributes() { return FAttributes; }
  const TOxXMLAttributeList& Attributes() const { return FAttributes; }

private:
  enum class TTokenResult { Done, NeedMore };
  void Parse(TStream& stream, bool plain);
  bool Refill(std::size_t& pos);
  TTokenResult Token(std::size_t pos, std::size_t& next);
  // Scans the character data at pos; false when more input is needed.
  bool ScanText(std::size_t pos, std::size_t& textEnd);
  bool ScanTag(std::size_t pos, bool endTag, bool pi, std::size_t& after);
  void SetName(std::size_t at, std::size_t len);
  void DecodeAttributes();

  TStream* FStream = nullptr;
  bool FStop = false;
  bool FPlain = false;
  bool FEof = false;
  std::vector<char> FBuf;
  std::size_t FEnd = 0;  // bytes of data in FBuf

  std::size_t FNameAt = 0, FNameLen = 0, FLocalAt = 0, FLocalLen = 0;
  bool FHasPrefix = false;
  bool FEmptyTag = false;
  std::size_t FTextAt = 0, FTextLen = 0;
  bool FHasText = false;
  bool FTextDecoded = false;
  std::string FText;
  std::size_t FCommentAt = 0, FCommentLen = 0;
  TOxXMLAttributeList FAttributes;
};

// Decodes character data of an element (references, CDATA sections, line ends)
// or an attribute value (references, line ends, white space as blanks) into out.
void XmlDecodeText(std::string_view raw, std::string& out);
void XmlDecodeAttribute(std::string_view raw, std::string& out);
