#include "engine/USourceQueryOptions.h"

#include <algorithm>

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
  out.reserve(sql.size());
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\r' && i + 1 < sql.size() && sql[i + 1] == '\n') {
      out += kBreak;
      ++i;
    } else if (c == '\r') {
      out += "{<cr>}";
    } else if (c == '\n') {
      out += "{<lf>}";
    } else if (c == '{' && sql.compare(i, 2, "{<") == 0) {
      out += "{<ob>}";
    } else {
      out += c;
    }
  }
  return out;
}

std::string IniTextToSql(const std::string& text) {
  static const struct {
    const char* marker;
    const char* text;
  } kMarkers[] = {{"{<br>}", "\r\n"}, {"{<cr>}", "\r"}, {"{<lf>}", "\n"}, {"{<ob>}", "{"}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Every marker starts with "{": the text up to the next one goes as it is.
    const size_t brace = std::min(text.find('{', i), text.size());
    out.append(text, i, brace - i);
    i = brace;
    if (i == text.size()) break;
    bool replaced = false;
    for (const auto& m : kMarkers) {
      const size_t n = std::char_traits<char>::length(m.marker);
      if (text.compare(i, n, m.marker) == 0) {
        out += m.text;
        i += n;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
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
