// References into sheets that a read workbook no longer has: a formula that
// named such a sheet names #REF! instead, as a spreadsheet program makes it
// when a sheet is deleted, and the result the file kept for it goes, so that
// no reader shows a value of a sheet that is gone. Defined names, the
// formulas of the sheets kept whole (cells, conditional formats, validations)
// and the series of kept charts are rewritten; the formulas of sheets read
// into the model are rewritten as their cells are written. A workbook read at
// all loses the results of its formulas, which may be those of rows the run
// changed.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

#include "excel/XLSModelRules.h"
#include "excel/XLSWriteXLSX.h"
#include "excel/XLSWriteXLSXInternal.h"
#include "ooxml/XLSZip.h"
#include "ooxml/XLSZlib.h"
#include "ooxml/oxPSimpleDOM.h"
#include "platform/rtl/StrUtils.h"
#include "spreadsheet/WbFileData.h"
#include "spreadsheet/WbManager.h"
#include "spreadsheet/XLSUtils.h"

using xlsxwrite::Attribute;
using xlsxwrite::TagEnd;

namespace {

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '$' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameStart(char c) { return IsNameChar(c) && c != '.' && c != '$' && !(c >= '0' && c <= '9'); }

size_t NameRunEnd(std::string_view s, size_t i) {
  while (i < s.size() && IsNameChar(s[i])) ++i;
  return i;
}

// The end of the brackets of a structured reference that start at i
// ("[amount]", "[[#This Row],[amount]]"); "'" takes the next character as it is.
size_t BracketsEnd(std::string_view s, size_t i) {
  int depth = 0;
  for (; i < s.size(); ++i) {
    if (s[i] == '\'') {
      ++i;
      continue;
    }
    if (s[i] == '[') ++depth;
    if (s[i] == ']' && --depth == 0) return i + 1;
  }
  return s.size();
}

// A sheet prefix at i: 'name'!, 'first:last'!, name!, first:last!. Answers
// the position after "!" (0 when there is none) and the sheet names as written.
size_t SheetPrefix(std::string_view s, size_t i, std::string& AFirst, std::string& ALast, bool& AExternal) {
  AFirst.clear();
  ALast.clear();
  AExternal = false;
  if (i >= s.size()) return 0;
  if (s[i] == '\'') {
    const size_t j = QuotedRunEnd(s, i);
    if (j >= s.size() || s[j] != '!' || s[j - 1] != '\'') return 0;
    std::string text;
    for (size_t k = i + 1; k + 1 < j; ++k) {
      text += s[k];
      if (s[k] == '\'') ++k;
    }
    // A workbook of its own ('[1]Sheet', 'C:\dir\[book.xlsx]Sheet') is another file.
    AExternal = text.find('[') != std::string::npos;
    const size_t colon = text.find(':');
    AFirst = text.substr(0, colon);
    ALast = colon == std::string::npos ? AFirst : text.substr(colon + 1);
    return j + 1;
  }
  if (!IsNameStart(s[i])) return 0;
  const size_t j = NameRunEnd(s, i);
  if (j < s.size() && s[j] == '!') {
    AFirst = ALast = std::string(s.substr(i, j - i));
    return j + 1;
  }
  if (j + 1 < s.size() && s[j] == ':' && IsNameStart(s[j + 1])) {
    const size_t k = NameRunEnd(s, j + 1);
    if (k < s.size() && s[k] == '!') {
      AFirst = std::string(s.substr(i, j - i));
      ALast = std::string(s.substr(j + 1, k - j - 1));
      return k + 1;
    }
  }
  return 0;
}

// The end of the reference after a sheet prefix: a cell, a range (also of
// whole columns or rows, or with the sheet named again at its second end),
// a name of the sheet, or an error such as #REF!.
size_t ReferenceEnd(std::string_view s, size_t i) {
  if (i < s.size() && s[i] == '#') {
    ++i;
    while (i < s.size() && (IsNameChar(s[i]) || s[i] == '/')) ++i;
    if (i < s.size() && (s[i] == '!' || s[i] == '?')) ++i;
    return i;
  }
  i = NameRunEnd(s, i);
  if (i + 1 < s.size() && s[i] == ':') {
    std::string first, last;
    bool external = false;
    size_t k = i + 1;
    if (const size_t after = SheetPrefix(s, k, first, last, external); after > 0) k = after;
    const size_t end = NameRunEnd(s, k);
    if (end > k && !(end < s.size() && (s[end] == '(' || s[end] == '!'))) return end;
  }
  return i;
}

bool LooksLikeReference(std::string_view name) {
  // A1 style (letters, then digits), R1C1 style, and the logical values.
  size_t i = 0;
  while (i < name.size() && std::isalpha(static_cast<unsigned char>(name[i]))) ++i;
  if (i > 0 && i <= 3 && i < name.size() &&
      std::all_of(name.begin() + long(i), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return true;
  const std::string upper = UpperCase(std::string(name));
  if (upper == "TRUE" || upper == "FALSE") return true;
  size_t k = 0;
  if (k < upper.size() && upper[k] == 'R') {
    ++k;
    while (k < upper.size() && std::isdigit(static_cast<unsigned char>(upper[k]))) ++k;
  }
  if (k < upper.size() && upper[k] == 'C') {
    ++k;
    while (k < upper.size() && std::isdigit(static_cast<unsigned char>(upper[k]))) ++k;
  }
  return k > 0 && k == upper.size();
}

bool NeedsQuotes(std::string_view name) {
  if (name.empty() || !IsNameStart(name[0]) || LooksLikeReference(name)) return true;
  return !std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
  });
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// The sheet prefix (with "!") of the sheets AFirst to ALast.
std::string PrefixOf(const std::string& AFirst, const std::string& ALast) {
  if (AFirst == ALast) return (NeedsQuotes(AFirst) ? Quoted(AFirst) : AFirst) + "!";
  if (NeedsQuotes(AFirst) || NeedsQuotes(ALast)) return Quoted(AFirst + ":" + ALast) + "!";
  return AFirst + ":" + ALast + "!";
}

}  // namespace

bool TRemovedSheets::Empty() const { return std::find(Gone.begin(), Gone.end(), true) == Gone.end() && Tables.empty(); }

void TRemovedSheets::BuildIndex() {
  FIndex.clear();
  for (size_t i = 0; i < Order.size(); ++i) FIndex.emplace(AnsiUpperCase(Order[i]), int(i));
  FTableIndex.clear();
  for (size_t i = 0; i < Tables.size(); ++i) FTableIndex.emplace(AnsiUpperCase(Tables[i]), int(i));
}

bool TRemovedSheets::TableGone(std::string_view AName) const {
  if (Tables.empty()) return false;
  if (!FTableIndex.empty()) return FTableIndex.count(AnsiUpperCase(AName)) > 0;
  return std::any_of(Tables.begin(), Tables.end(), [&](const std::string& t) { return AnsiSameText(t, AName); });
}

int TRemovedSheets::IndexOf(std::string_view AName) const {
  if (!FIndex.empty()) {
    const auto found = FIndex.find(AnsiUpperCase(AName));
    return found == FIndex.end() ? -1 : found->second;
  }
  for (size_t i = 0; i < Order.size(); ++i)
    if (AnsiSameText(Order[i], AName)) return int(i);
  return -1;
}

std::string DropRemovedSheetReferences(const std::string& AFormula, const TRemovedSheets& ARemoved) {
  std::string_view s = AFormula;
  std::string out;
  out.reserve(s.size());
  bool external = false;  // the sheet prefix that follows names a sheet of another workbook
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      const size_t j = QuotedRunEnd(s, i);
      out.append(s.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == '[') {
      // A workbook index ("[1]Sheet!A1") or a structured reference.
      int depth = 0;
      size_t j = i;
      for (; j < s.size(); ++j) {
        if (s[j] == '[') ++depth;
        if (s[j] == ']' && --depth == 0) break;
      }
      j = std::min(j + 1, s.size());
      out.append(s.substr(i, j - i));
      i = j;
      external = true;
      continue;
    }
    if (c == '#') {
      const size_t j = ReferenceEnd(s, i);
      out.append(s.substr(i, j - i));
      i = std::max(j, i + 1);
      external = false;
      continue;
    }
    if (c >= '0' && c <= '9') {
      // A number, or a row range without a sheet.
      const size_t j = NameRunEnd(s, i);
      out.append(s.substr(i, j - i));
      i = j;
      external = false;
      continue;
    }
    std::string first, last;
    bool quotedExternal = false;
    const size_t after = SheetPrefix(s, i, first, last, quotedExternal);
    if (after == 0) {
      if (c == '\'') {
        const size_t j = QuotedRunEnd(s, i);
        out.append(s.substr(i, j - i));
        i = j;
      } else if (IsNameChar(c)) {
        const size_t j = NameRunEnd(s, i);
        // A table that is gone, by its name alone or with the brackets of a
        // structured reference; not a function of that name, nor a name in
        // another workbook ("[1]!TData").
        if (IsNameStart(c) && !(i > 0 && s[i - 1] == '!') && !(j < s.size() && s[j] == '(') &&
            ARemoved.TableGone(s.substr(i, j - i))) {
          out += "#REF!";
          i = j < s.size() && s[j] == '[' ? BracketsEnd(s, j) : j;
        } else {
          out.append(s.substr(i, j - i));
          i = j;
        }
      } else {
        out += c;
        ++i;
      }
      external = false;
      continue;
    }
    const size_t end = ReferenceEnd(s, after);
    const std::string_view whole = s.substr(i, end - i);
    const std::string_view reference = s.substr(after, end - after);
    i = end;
    if (external || quotedExternal) {
      out.append(whole);
      external = false;
      continue;
    }
    const int a = ARemoved.IndexOf(first), b = ARemoved.IndexOf(last);
    const bool firstGone = a >= 0 && ARemoved.Gone[size_t(a)], lastGone = b >= 0 && ARemoved.Gone[size_t(b)];
    if (!firstGone && !lastGone) {
      out.append(whole);
      continue;
    }
    if (a < 0 || b < 0 || a == b) {
      out += "#REF!";
      continue;
    }
    // A range over several sheets keeps the sheets of it that remain.
    int lo = std::min(a, b), hi = std::max(a, b);
    while (lo <= hi && ARemoved.Gone[size_t(lo)]) ++lo;
    while (hi >= lo && ARemoved.Gone[size_t(hi)]) --hi;
    if (lo > hi) {
      out += "#REF!";
      continue;
    }
    out += PrefixOf(ARemoved.Order[size_t(lo)], ARemoved.Order[size_t(hi)]);
    out.append(reference);
  }
  return out;
}

bool UsesChangedName(const std::string& AFormula, const TRemovedSheets& ARemoved) {
  if (ARemoved.ChangedNames.empty()) return false;
  std::string_view s = AFormula;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"' || c == '\'') {
      i = QuotedRunEnd(s, i);
      continue;
    }
    if (c == '[') {
      const size_t j = s.find(']', i);
      i = j == std::string_view::npos ? s.size() : j + 1;
      continue;
    }
    if (!IsNameStart(c)) {
      i = IsNameChar(c) ? NameRunEnd(s, i) : i + 1;
      continue;
    }
    const size_t j = NameRunEnd(s, i);
    const std::string_view name = s.substr(i, j - i);
    const bool call = j < s.size() && (s[j] == '(' || s[j] == '!');
    const bool sheetQualified = i > 0 && s[i - 1] == '!';
    if (!call && !sheetQualified)
      for (const std::string& changed : ARemoved.ChangedNames)
        if (AnsiSameText(changed, name)) return true;
    i = j;
  }
  return false;
}

namespace {

std::string XmlDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const size_t semi = s.find(';', i);
    if (semi == std::string_view::npos) {
      out += s[i];
      continue;
    }
    const std::string_view entity = s.substr(i + 1, semi - i - 1);
    uint32_t code = 0;
    if (entity == "amp")
      code = '&';
    else if (entity == "lt")
      code = '<';
    else if (entity == "gt")
      code = '>';
    else if (entity == "quot")
      code = '"';
    else if (entity == "apos")
      code = '\'';
    else if (entity.size() > 1 && entity[0] == '#') {
      const bool hex = entity[1] == 'x' || entity[1] == 'X';
      for (char ch : entity.substr(hex ? 2 : 1)) {
        int digit = -1;
        if (ch >= '0' && ch <= '9') digit = ch - '0';
        if (hex && ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
        if (hex && ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
        if (digit < 0 || code > 0x10FFFF) {
          code = 0;
          break;
        }
        code = code * (hex ? 16 : 10) + uint32_t(digit);
      }
    }
    if (code == 0 || code > 0x10FFFF) {
      out += s[i];
      continue;
    }
    if (code < 0x80) {
      out += char(code);
    } else if (code < 0x800) {
      out += char(0xC0 | (code >> 6));
      out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += char(0xE0 | (code >> 12));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    } else {
      out += char(0xF0 | (code >> 18));
      out += char(0x80 | ((code >> 12) & 0x3F));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    }
    i = semi;
  }
  return out;
}

std::string XmlEncode(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

namespace xlsxwrite {

size_t TagEnd(std::string_view s, size_t i) {
  char quote = 0;
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (quote != 0) {
      if (s[j] == quote) quote = 0;
    } else if (s[j] == '"' || s[j] == '\'') {
      quote = s[j];
    } else if (s[j] == '>') {
      return j + 1;
    }
  }
  return std::string_view::npos;
}

std::string_view Attribute(std::string_view tag, std::string_view name, size_t* AFrom, size_t* ATo) {
  size_t i = 1;
  while (i < tag.size() && tag[i] != ' ' && tag[i] != '\t' && tag[i] != '\r' && tag[i] != '\n') ++i;
  while (i < tag.size()) {
    const size_t space = i;
    while (i < tag.size() && (tag[i] == ' ' || tag[i] == '\t' || tag[i] == '\r' || tag[i] == '\n')) ++i;
    const size_t nameStart = i;
    while (i < tag.size() && tag[i] != '=' && tag[i] != ' ' && tag[i] != '>' && tag[i] != '/') ++i;
    const std::string_view attr = tag.substr(nameStart, i - nameStart);
    while (i < tag.size() && tag[i] == ' ') ++i;
    if (i >= tag.size() || tag[i] != '=') {
      if (i >= tag.size() || tag[i] == '>' || tag[i] == '/') break;
      continue;
    }
    ++i;
    while (i < tag.size() && tag[i] == ' ') ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) break;
    const char quote = tag[i];
    const size_t valueEnd = tag.find(quote, i + 1);
    if (valueEnd == std::string_view::npos) break;
    if (attr == name) {
      if (AFrom) *AFrom = space;
      if (ATo) *ATo = valueEnd + 1;
      return tag.substr(i + 1, valueEnd - i - 1);
    }
    i = valueEnd + 1;
  }
  return std::string_view();
}

}  // namespace xlsxwrite

namespace {

struct TTag {
  std::string_view QName, Local;
  bool Closing = false, Empty = false;
};

TTag ParseTag(std::string_view tag) {
  TTag t;
  size_t i = 1;
  if (i < tag.size() && tag[i] == '/') {
    t.Closing = true;
    ++i;
  }
  size_t j = i;
  while (j < tag.size() && tag[j] != ' ' && tag[j] != '\t' && tag[j] != '\r' && tag[j] != '\n' && tag[j] != '/' &&
         tag[j] != '>')
    ++j;
  t.QName = tag.substr(i, j - i);
  const size_t colon = t.QName.find(':');
  t.Local = colon == std::string_view::npos ? t.QName : t.QName.substr(colon + 1);
  t.Empty = tag.size() >= 2 && tag[tag.size() - 2] == '/';
  return t;
}

bool IsFormulaElement(std::string_view ALocal, bool AChart) {
  if (AChart) return ALocal == "f";
  return ALocal == "f" || ALocal == "formula" || ALocal == "formula1" || ALocal == "formula2";
}

bool InArea(const TXLSCellArea& A, int ACol, int ARow) {
  return ACol >= A.Col1 && ACol <= A.Col2 && ARow >= A.Row1 && ARow <= A.Row2;
}

// The work of DropRemovedSheetReferencesInXml; with AEveryResult every cell
// formula loses its result, whatever it refers to.
bool DropInXml(std::string& AXml, const TRemovedSheets& ARemoved, bool AChart, bool AEveryResult) {
  std::string_view s = AXml;
  std::string out;
  bool changed = false;
  // The cell being copied: where its start tag stands in the output and
  // where its type attribute stands there; whether its result goes.
  bool inCell = false, dropResult = false;
  size_t typeFrom = 0, typeTo = 0;
  int cellCol = -1, cellRow = -1;
  std::set<std::string> droppedShared;  // si of shared formulas rewritten
  std::vector<TXLSCellArea> droppedArrays;
  bool dropCache = false;  // a chart reference rewritten: its cached values go
  size_t i = 0;
  while (i < s.size()) {
    const size_t lt = s.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, lt - i));
    auto copyThrough = [&](std::string_view ATerminator) {
      const size_t e = s.find(ATerminator, lt);
      const size_t end = e == std::string_view::npos ? s.size() : e + ATerminator.size();
      out.append(s.substr(lt, end - lt));
      i = end;
    };
    if (s.compare(lt, 4, "<!--") == 0) {
      copyThrough("-->");
      continue;
    }
    if (s.compare(lt, 9, "<![CDATA[") == 0) {
      copyThrough("]]>");
      continue;
    }
    if (s.compare(lt, 2, "<?") == 0 || s.compare(lt, 2, "<!") == 0) {
      copyThrough(">");
      continue;
    }
    const size_t gt = TagEnd(s, lt);
    if (gt == std::string_view::npos) {
      out.append(s.substr(lt));
      break;
    }
    const std::string_view tag = s.substr(lt, gt - lt);
    const TTag t = ParseTag(tag);
    i = gt;
    if (!AChart && t.Local == "c") {
      if (t.Closing) {
        if (inCell && dropResult && typeTo > typeFrom) out.erase(typeFrom, typeTo - typeFrom);
        inCell = false;
        out.append(tag);
        continue;
      }
      inCell = !t.Empty;
      dropResult = false;
      typeFrom = typeTo = 0;
      cellCol = cellRow = -1;
      const std::string ref(Attribute(tag, "r"));
      TXLSCellArea at;
      SmlParseArea(ref, at);
      if (CellAreaAssigned(at)) {
        cellCol = at.Col1;
        cellRow = at.Row1;
        for (const TXLSCellArea& area : droppedArrays) dropResult = dropResult || InArea(area, cellCol, cellRow);
      }
      size_t from = 0, to = 0;
      if (!Attribute(tag, "t", &from, &to).empty() || to > from) {
        typeFrom = out.size() + from;
        typeTo = out.size() + to;
      }
      out.append(tag);
      continue;
    }
    if (!AChart && inCell && !t.Closing && t.Local == "v" && dropResult) {
      // The cell's result goes with the reference it came from.
      if (!t.Empty) {
        const std::string end = "</" + std::string(t.QName) + ">";
        const size_t e = s.find(end, gt);
        i = e == std::string_view::npos ? s.size() : e + end.size();
      }
      changed = true;
      continue;
    }
    if (AChart && dropCache && !t.Closing && (t.Local == "numCache" || t.Local == "strCache")) {
      if (!t.Empty) {
        const std::string end = "</" + std::string(t.QName) + ">";
        const size_t e = s.find(end, gt);
        i = e == std::string_view::npos ? s.size() : e + end.size();
      }
      continue;
    }
    if (AChart && t.Closing && (t.Local == "numRef" || t.Local == "strRef")) dropCache = false;
    if (t.Closing || !IsFormulaElement(t.Local, AChart)) {
      out.append(tag);
      continue;
    }
    const std::string_view type = Attribute(tag, "t");
    const std::string si(Attribute(tag, "si"));
    if (t.Empty) {
      // A cell of a shared formula whose text was rewritten at its first cell.
      if (inCell && type == "shared" && (AEveryResult || droppedShared.count(si) > 0)) dropResult = true;
      out.append(tag);
      continue;
    }
    const std::string end = "</" + std::string(t.QName) + ">";
    const size_t e = s.find(end, gt);
    if (e == std::string_view::npos) {
      out.append(s.substr(lt));
      break;
    }
    const std::string_view content = s.substr(gt, e - gt);
    i = e + end.size();
    const std::string text = XmlDecode(content);
    const std::string rewritten = ARemoved.Empty() ? text : DropRemovedSheetReferences(text, ARemoved);
    out.append(tag);
    if (rewritten == text) {
      out.append(content);
    } else {
      changed = true;
      out += XmlEncode(rewritten);
      if (AChart) dropCache = true;
    }
    if (inCell && t.Local == "f" && type == "shared" && content.empty() && droppedShared.count(si) > 0)
      dropResult = true;
    // A result that came from a sheet that is gone, or from a name that
    // referred to one, goes.
    if (inCell && t.Local == "f" && (AEveryResult || rewritten != text || UsesChangedName(text, ARemoved))) {
      dropResult = true;
      if (type == "shared") droppedShared.insert(si);
      if (type == "array" || (AEveryResult && type == "dataTable")) {
        TXLSCellArea area;
        SmlParseArea(std::string(Attribute(tag, "ref")), area);
        if (CellAreaAssigned(area)) droppedArrays.push_back(area);
      }
    }
    out.append(end);
  }
  if (changed) AXml.swap(out);
  return changed;
}

}  // namespace

bool DropRemovedSheetReferencesInXml(std::string& AXml, const TRemovedSheets& ARemoved, bool AChart) {
  return DropInXml(AXml, ARemoved, AChart, false);
}

bool DropFormulaResultsInXml(std::string& AXml) { return DropInXml(AXml, TRemovedSheets(), false, true); }

namespace {

// What is gone, by name: the sheets "Data_2", "Data_3", the tables "TData".
std::string GoneNames(const TRemovedSheets& ARemoved) {
  std::string sheets, tables;
  for (size_t i = 0; i < ARemoved.Order.size() && i < ARemoved.Gone.size(); ++i)
    if (ARemoved.Gone[i]) sheets += (sheets.empty() ? "\"" : ", \"") + ARemoved.Order[i] + "\"";
  for (const std::string& t : ARemoved.Tables) tables += (tables.empty() ? "\"" : ", \"") + t + "\"";
  if (tables.empty()) return "the sheets " + sheets;
  if (sheets.empty()) return "the tables " + tables;
  return "the sheets " + sheets + " and the tables " + tables;
}

// Whether the data of a part as it lay compressed can be read here (not
// encrypted, stored or deflated).
bool Readable(const TXLSZipRawEntry& ARaw) {
  return (ARaw.Flags & 0x41) == 0 && (ARaw.Method == 0 || ARaw.Method == 8);
}

// The data of a readable part (AName says which) as it lay compressed;
// raises, naming the part, for data that does not inflate or check.
void InflateRaw(const TXLSZipRawEntry& ARaw, const std::string& AName, std::string& AData) {
  const uint64_t size = ARaw.UncompressedSize, compressed = ARaw.Data.size();
  if (ARaw.Method == 0) {
    AData = ARaw.Data;
  } else {
    TPointerMemoryStream source;
    source.SetPointer(ARaw.Data.data(), int64_t(compressed));
    AData.assign(size_t(size), '\0');
    try {
      TDecompressionStream inflater(source, int64_t(compressed));
      char more;
      if (inflater.Read(AData.data(), int64_t(size)) != int64_t(size) || inflater.Read(&more, 1) != 0)
        throw EZlibError("ZLib decompress error");
    } catch (const EZlibError&) {
      throw Exception("ZLib decompress error in \"" + AName + "\"");
    }
  }
  if (crc32(0, reinterpret_cast<const Bytef*>(AData.data()), uInt(AData.size())) != ARaw.Crc32)
    throw Exception("CRC error in \"" + AName + "\"");
}

// The data of a part (AName says which) as it lay compressed, to be searched
// for references to the sheets that are gone; false for data this cannot read
// (encrypted, or of another method), which stays as it is.
bool Inflate(const TXLSZipRawEntry& ARaw, const std::string& AName, std::string& AData,
             const TRemovedSheets& ARemoved) {
  if (!Readable(ARaw)) return false;
  const uint64_t size = ARaw.UncompressedSize, compressed = ARaw.Data.size();
  if (size > TXLSZipFile::MaxInflatedSize ||
      (ARaw.Method == 8 && size > TXLSZipFile::InflateGraceSize && size / TXLSZipFile::MaxInflateRatio > compressed))
    throw Exception("The replace removes " + GoneNames(ARemoved) + ", and " + AName + " inflates to " +
                    std::to_string(size) + " bytes from " + std::to_string(compressed) +
                    ", too many to search for references to them");
  InflateRaw(ARaw, AName, AData);
  return true;
}

std::shared_ptr<TXLSZipRawEntry> Deflate(const std::string& AData) {
  TMemoryStream packed;
  TCompressionStream deflater(2, true, packed);
  deflater.Write(AData.data(), int64_t(AData.size()));
  deflater.Finish();
  auto raw = std::make_shared<TXLSZipRawEntry>();
  raw->Method = 8;
  raw->UncompressedSize = AData.size();
  raw->Crc32 = deflater.Crc32();
  raw->Data.assign(packed.Memory(), size_t(packed.GetSize()));
  return raw;
}

bool IsChartPart(const TXLSSavedFileData& AKept) {
  return AKept.TargetMode == 1 && (AKept.ContentType.find("drawingml.chart") != std::string::npos);
}

void DropInKeptCharts(const TXLSSavedFileDataList& AList, const TRemovedSheets& ARemoved,
                      std::unordered_set<const void*>& ASeen) {
  for (int i = 0; i < AList.Count(); ++i) {
    TXLSSavedFileData* kept = AList.GetItems(i);
    if (!ASeen.insert(kept).second) continue;
    if (IsChartPart(*kept)) {
      std::string xml;
      bool read = false;
      if (kept->Raw) {
        read = Inflate(*kept->Raw, "the part \"" + kept->SourcePath + "\"", xml, ARemoved);
      } else if (kept->Data) {
        xml.assign(kept->Data->Memory(), size_t(kept->Data->GetSize()));
        read = true;
      }
      if (read && DropRemovedSheetReferencesInXml(xml, ARemoved, true)) {
        auto data = std::make_shared<TMemoryStream>();
        data->WriteBuffer(xml.data(), int64_t(xml.size()));
        kept->Data = data;
        kept->Raw.reset();
      }
    }
    if (kept->Children && ASeen.insert(kept->Children.get()).second) DropInKeptCharts(*kept->Children, ARemoved, ASeen);
  }
}

std::string_view LocalName(std::string_view AQName) {
  const size_t colon = AQName.find(':');
  return colon == std::string_view::npos ? AQName : AQName.substr(colon + 1);
}

// A pivot cache whose source is a range of a sheet that is gone names the
// sheet #REF!, as a formula does: no sheet of that name can come back and
// become the source unseen. The cache keeps its records, which the pivot
// table shows (a source of #REF! as a whole would have LibreOffice drop the
// table), and is not refreshed when the file opens (the refresh would find
// nothing). A source in another workbook stays.
void DropRemovedSheetInPivotCache(TOxSimpleDOM& ADefinition, const TRemovedSheets& ARemoved) {
  TOxDOMNode* top = ADefinition.Root()->Count() > 0 ? ADefinition.Root()->GetItems(0) : nullptr;
  if (top == nullptr) return;
  for (int i = 0; i < top->Count(); ++i) {
    TOxDOMNode* source = top->GetItems(i);
    if (LocalName(source->Name) != "cacheSource") continue;
    for (int k = 0; k < source->Count(); ++k) {
      TOxDOMNode* range = source->GetItems(k);
      if (LocalName(range->Name) != "worksheetSource") continue;
      TOxDOMAttributes& attributes = range->Attributes();
      TOxDOMAttribute* sheet = nullptr;
      bool external = false;
      for (int a = 0; a < attributes.Count(); ++a) {
        TOxDOMAttribute* at = attributes.GetItems(a);
        if (at->Name == "sheet") sheet = at;
        if (LocalName(at->Name) == "id" && at->Name != "id") external = true;
      }
      if (sheet == nullptr || external) continue;
      const int index = ARemoved.IndexOf(sheet->Value);
      if (index < 0 || !ARemoved.Gone[size_t(index)]) continue;
      sheet->Value = "#REF!";
      TOxDOMAttributes& own = top->Attributes();
      if (own.Find("refreshOnLoad") != nullptr) {
        TOxDOMAttributes kept;
        kept.Assign(own);
        own.Clear();
        for (int a = 0; a < kept.Count(); ++a)
          if (kept.GetItems(a)->Name != "refreshOnLoad") own.Add(kept.GetItems(a)->Name, kept.GetItems(a)->Value);
      }
    }
  }
}

// The name and display name of a table part kept as read (its top element's
// attributes), added to ANames; nothing for a part that cannot be read.
void AddTableNames(const TXLSSavedFileData& AKept, std::vector<std::string>& ANames) {
  // A table part holds a few columns: one that inflates further is not read.
  constexpr uint64_t kMostRead = uint64_t(16) << 20;
  std::string xml;
  if (AKept.Raw) {
    const TXLSZipRawEntry& raw = *AKept.Raw;
    if (!Readable(raw) || raw.UncompressedSize > kMostRead) return;
    try {
      InflateRaw(raw, AKept.SourcePath, xml);
    } catch (const Exception&) {
      return;
    }
  } else if (AKept.Data) {
    xml.assign(AKept.Data->Memory(), size_t(AKept.Data->GetSize()));
  } else {
    return;
  }
  std::string_view s = xml;
  for (size_t lt = s.find('<'); lt != std::string_view::npos; lt = s.find('<', lt + 1)) {
    if (s.compare(lt, 2, "<?") == 0 || s.compare(lt, 2, "<!") == 0) continue;
    const size_t gt = TagEnd(s, lt);
    if (gt == std::string_view::npos) return;
    const std::string_view tag = s.substr(lt, gt - lt);
    for (const char* attribute : {"displayName", "name"}) {
      const std::string name = XmlDecode(Attribute(tag, attribute));
      if (!name.empty() &&
          std::none_of(ANames.begin(), ANames.end(), [&](const std::string& n) { return AnsiSameText(n, name); }))
        ANames.push_back(name);
    }
    return;
  }
}

}  // namespace

std::vector<std::string> TXLSWriteXLSX::RemovedTables() const {
  // The tables of the sheets read are kept with the sheet they stand on: those
  // of a sheet no longer in the workbook are gone with it.
  TWbFileData* data = FManager->FileData();
  TWbDataWorksheets* sheets = FManager->Worksheets();
  std::unordered_set<const TXLSSavedFileDataSheet*> present;
  for (int n = 0; n < sheets->Count(); ++n)
    if (const TXLSSavedFileDataSheet* kept = sheets->GetItems(n)->KeptParts) present.insert(kept);
  std::vector<std::string> names;
  for (int i = 0; i < data->SheetCount(); ++i) {
    const TXLSSavedFileDataSheet* kept = data->GetSheetData(i);
    if (kept == nullptr || present.count(kept) > 0) continue;
    for (int k = 0; k < kept->Tables.Count(); ++k) AddTableNames(*kept->Tables.GetItems(k), names);
  }
  return names;
}

void TXLSWriteXLSX::PrepareRemovedSheets() {
  FRemoved = TRemovedSheets();
  const std::vector<std::string>& read = FManager->FileData()->SheetNamesRead();
  if (read.empty()) return;
  TWbDataWorksheets* sheets = FManager->Worksheets();
  std::unordered_set<std::string> present;
  for (int n = 0; n < sheets->Count(); ++n) present.insert(AnsiUpperCase(sheets->GetItems(n)->Name));
  std::vector<bool> gone(read.size(), false);
  bool any = false;
  for (size_t i = 0; i < read.size(); ++i) any |= gone[i] = present.count(AnsiUpperCase(read[i])) == 0;
  std::vector<std::string> tables = RemovedTables();
  if (!any && tables.empty()) return;
  FRemoved.Order = read;
  FRemoved.Gone = gone;
  FRemoved.Tables = std::move(tables);
  FRemoved.BuildIndex();
  TWbDefinedNames& names = FManager->Workbook()->DefinedNames();
  for (int i = 0; i < names.Count(); ++i) {
    TWbDefinedName* n = names.GetItems(i);
    if (n->Deleted) continue;
    std::string definition = DropRemovedSheetReferences(n->Definition, FRemoved);
    if (definition == n->Definition) continue;
    n->Definition = std::move(definition);
    if (n->BuiltIn == bnNone) FRemoved.ChangedNames.push_back(n->Name);
  }
  TXLSPivotCacheDefinitions& caches = FManager->Workbook()->PivotCaches();
  for (int p = 0; p < caches.Count(); ++p) DropRemovedSheetInPivotCache(caches.GetItems(p)->Definition, FRemoved);
  std::unordered_set<const void*> seen;
  for (int n = 0; n < sheets->Count(); ++n) {
    TWbDataWorksheet* sheet = sheets->GetItems(n);
    if (sheet->WholePart && !sheet->DialogSheet) {
      std::string xml;
      if (Inflate(*sheet->WholePart, "the sheet \"" + sheet->Name + "\"", xml, FRemoved) &&
          DropRemovedSheetReferencesInXml(xml, FRemoved, false))
        sheet->WholePart = Deflate(xml);
    }
    if (sheet->KeptParts) {
      DropInKeptCharts(sheet->KeptParts->Tables, FRemoved, seen);
      DropInKeptCharts(sheet->KeptParts->Others, FRemoved, seen);
    }
  }
  // Formulas that depend on the ones rewritten are worked out again by the
  // programs that open the file.
  FManager->Workbook()->CalcPr.FullCalcOnLoad = true;
}

void TXLSWriteXLSX::PrepareFormulaResults() {
  FDropFormulaResults = !FManager->FileData()->SheetNamesRead().empty();
  if (!FDropFormulaResults) return;
  // The results a read workbook kept for its formulas may be those of rows
  // the run changed: it is marked to be worked out again when it is opened,
  // and no formula keeps a result, so that a program that does not work out
  // a workbook on opening (LibreOffice by default) works out these cells.
  FManager->Workbook()->CalcPr.FullCalcOnLoad = true;
  TWbDataWorksheets* sheets = FManager->Worksheets();
  for (int n = 0; n < sheets->Count(); ++n) {
    TWbDataWorksheet* sheet = sheets->GetItems(n);
    if (!sheet->WholePart || sheet->DialogSheet || sheet->ChartSheet) continue;
    const TXLSZipRawEntry& raw = *sheet->WholePart;
    // A part that cannot be read here, or that inflates past what the
    // package reader takes, keeps its results (the mark still stands).
    const uint64_t size = raw.UncompressedSize, compressed = raw.Data.size();
    if (!Readable(raw) || size > TXLSZipFile::MaxInflatedSize ||
        (raw.Method == 8 && size > TXLSZipFile::InflateGraceSize && size / TXLSZipFile::MaxInflateRatio > compressed))
      continue;
    std::string xml;
    try {
      InflateRaw(raw, "the sheet \"" + sheet->Name + "\"", xml);
    } catch (const Exception&) {
      continue;  // carried as it came, as it would be without formulas
    }
    // A sheet without formulas stays byte for byte.
    if (DropFormulaResultsInXml(xml)) sheet->WholePart = Deflate(xml);
  }
}
