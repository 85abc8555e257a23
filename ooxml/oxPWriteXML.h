#pragma once
// Streaming XML writer under every XML part of a workbook package. Markup goes
// straight into the output stream (through one large block buffer); nothing of
// the document is kept. Every tag ends with one carriage return; nothing is
// indented.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TStream;

// A stack of element names; names keep their storage between uses.
class TOxStrStack : public TObject {
public:
  void Push(std::string_view name);
  // Removes and returns the last name; raises "Empty stack" when there is none.
  std::string Pop();
  // The last name (raises "Empty stack"); Drop removes it.
  const std::string& Top() const;
  void Drop();
  int Count() const { return static_cast<int>(FCount); }
  void Clear() { FCount = 0; }

private:
  std::vector<std::string> FItems;
  std::size_t FCount = 0;
};

class TOxWriteXML : public TObject {
public:
  TOxWriteXML();
  ~TOxWriteXML() override;
  TOxWriteXML(const TOxWriteXML&) = delete;
  TOxWriteXML& operator=(const TOxWriteXML&) = delete;

  // Pending content (UTF-8) of the next element, used by EmptyTag and EndTag.
  std::string ElementText;

  // Binds the stream (not owned) and writes the XML declaration. What is still
  // buffered of a previous, unfinished document is dropped.
  void BeginDocument(TStream& stream);
  // The same without the declaration: an element that goes inside a document
  // written around it.
  void BeginFragment(TStream& stream);
  // Writes what is buffered to the stream. Done by itself whenever the block
  // fills and whenever the document's top element is complete; the destructor
  // does not write.
  void Flush();

  // One attribute of the next tag: name="escaped value" plus one blank.
  void AddAttribute(std::string_view name, std::string_view value);
  // The same with the value as decimal or float text (no temporary string).
  void AddAttributeInt(std::string_view name, std::int64_t value);
  void AddAttributeFloat(std::string_view name, double value);
  // Text appended verbatim to the attributes of the next tag (namespace
  // declarations).
  void AddRawAttributes(std::string_view text);

  void BeginTag(std::string_view name);
  void EndTag();
  void EmptyTag(std::string_view name);
  void EmptyTagNoAttributes(std::string_view name);
  void TextElement(std::string_view name, std::string_view text);
  // Markup written as it stands between two elements (an element kept as read).
  void Markup(std::string_view text) { Put(text); }

  // Number of open elements.
  int Depth() const { return FStack.Count(); }

private:
  void Put(const char* p, std::size_t n);
  void Put(std::string_view s) { Put(s.data(), s.size()); }
  void PutChar(char c);
  void PutText(std::string_view text);  // escaped element text
  void StartTagHead(std::string_view name);
  void DocumentStep();  // flushes when the top element is complete
  bool Grow(std::size_t need);

  TStream* FStream = nullptr;
  std::unique_ptr<char[]> FBuf;
  std::size_t FLen = 0;
  std::size_t FCap = 0;
  std::string FAttr;  // attribute text of the next tag
  std::string FScratch;
  TOxStrStack FStack;
};

// Appends text escaped for an attribute value (quotes, markup, CR/LF/TAB as
// character references) or for element text to out. Characters that XML 1.0
// cannot carry (C0 controls, U+FFFE, U+FFFF) become "_xHHHH_"; malformed UTF-8
// becomes U+FFFD.
void XmlEscapeAttribute(std::string_view text, std::string& out);
void XmlEscapeText(std::string_view text, std::string& out);
