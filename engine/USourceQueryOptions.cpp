#include "engine/USourceQueryOptions.h"

#include <algorithm>
#include <cstring>

#include "foundation/UMyIniFile.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"

namespace {
const char* const kBreak = "{<br>}";
}

// CR LF is the line break of a query text; a lone LF or CR (a text pasted from
// elsewhere) is stored with its own marker, so every text reads back as it was
// written: "{<br>}" for CR LF, "{<lf>}" and "{<cr>}" for the lone ones, and a
// "{" that starts one of these markers in the text itself as "{<ob>}".
std::string SqlToIniText(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + sql.size() / 8);
  // Where the next CR, LF and "{" stand (the size when there is none), each
  // looked up again once the read position passes it.
  auto next = [&sql](char c, size_t from) { return std::min(sql.find(c, from), sql.size()); };
  size_t cr = next('\r', 0), lf = next('\n', 0), brace = next('{', 0);
  for (size_t i = 0; i < sql.size();) {
    if (cr < i) cr = next('\r', i);
    if (lf < i) lf = next('\n', i);
    if (brace < i) brace = next('{', i);
    // The text up to the next of them goes as it is.
    const size_t stop = std::min({cr, lf, brace});
    out.append(sql, i, stop - i);
    i = stop;
    if (i == sql.size()) break;
    const char c = sql[i];
    if (c == '\r' && i + 1 < sql.size() && sql[i + 1] == '\n') {
      out += kBreak;
      i += 2;
      continue;
    }
    if (c == '\r')
      out += "{<cr>}";
    else if (c == '\n')
      out += "{<lf>}";
    else if (sql.compare(i, 2, "{<") == 0)
      out += "{<ob>}";
    else
      out += c;
    ++i;
  }
  return out;
}

std::string IniTextToSql(std::string text) {
  static const struct {
    const char* marker;
    const char* text;
  } kMarkers[] = {{"{<br>}", "\r\n"}, {"{<cr>}", "\r"}, {"{<lf>}", "\n"}, {"{<ob>}", "{"}};
  // Every marker is longer than what it stands for: the text is decoded in
  // place, the read position always ahead of the write position.
  size_t out = 0;
  for (size_t i = 0; i < text.size();) {
    // Every marker starts with "{": the text up to the next one goes as it is.
    const size_t brace = std::min(text.find('{', i), text.size());
    if (out != i) std::memmove(text.data() + out, text.data() + i, brace - i);
    out += brace - i;
    i = brace;
    if (i == text.size()) break;
    const char* replacement = nullptr;
    for (const auto& m : kMarkers) {
      const size_t n = std::char_traits<char>::length(m.marker);
      if (text.compare(i, n, m.marker) == 0) {
        replacement = m.text;
        i += n;
        break;
      }
    }
    if (!replacement) {
      text[out++] = text[i++];
      continue;
    }
    for (const char* r = replacement; *r; ++r) text[out++] = *r;
  }
  text.resize(out);
  return text;
}

void TSourceQueryOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile(fileName).WriteString(section, "Sql", SqlToIniText(FSql));
}

void TSourceQueryOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FSql = IniTextToSql(TMyIniFile(ExpandFileName(fileName)).ReadString(section, "Sql", ""));
}

bool TSourceQueryOptions::SameAs(TDataConvertModel* other) {
  return Trim(FSql) == Trim(SameAsCast<TSourceQueryOptions>(other).FSql);
}
