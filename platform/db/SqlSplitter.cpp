// Client-side splitting of SQL scripts into statements.
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Uni.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool StartsWithNoCase(std::string_view text, size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[pos + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool InRange(unsigned char c, unsigned char from, unsigned char to) { return c >= from && c <= to; }

// The first words of a statement as one line, for messages.
std::string Excerpt(std::string_view sql) {
  std::string r;
  for (char c : sql) {
    if (r.size() >= 60) return r + " ...";
    if (IsBlank(c)) {
      if (!r.empty() && r.back() != ' ') r += ' ';
    } else {
      r += static_cast<unsigned char>(c) < 0x80 ? c : '?';
    }
  }
  return r;
}

// The words of a statement as far as following its client character set
// needs them: names, quoted texts, user (@v) and system (@@v) variables,
// "=" (also ":="), "," and brackets. The content of executable comments
// ("/*!40101 ... */") counts, other comments do not.
struct TToken {
  enum TKind { Word, Text, UserVar, SysVar, Mark } Kind;
  std::string Value;  // names in lower case
};

std::vector<TToken> Tokens(std::string_view sql, const TClientCharset& charset) {
  std::vector<TToken> tokens;
  size_t i = 0;
  int executable = 0;  // open executable comments
  const auto isName = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; };
  const auto quoted = [&](char quote) {
    std::string value;
    ++i;
    while (i < sql.size()) {
      const char c = sql[i];
      if (c == '\\' && quote != '`' && i + 1 < sql.size()) {
        value += sql[i + 1];
        i += 2;
        continue;
      }
      if (c == quote) {
        if (i + 1 < sql.size() && sql[i + 1] == quote) {
          value += c;
          i += 2;
          continue;
        }
        ++i;
        return value;
      }
      const size_t n = charset.CharLength(sql, i);
      value.append(sql.substr(i, n));
      i += n;
    }
    return value;
  };
  while (i < sql.size()) {
    const char c = sql[i];
    if (IsBlank(c)) {
      ++i;
    } else if (c == '#' ||
               (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-' && (i + 2 >= sql.size() || IsBlank(sql[i + 2])))) {
      while (i < sql.size() && sql[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t mark = sql.compare(i + 2, 1, "!") == 0 ? 3 : sql.compare(i + 2, 2, "M!") == 0 ? 4 : 0;
      if (mark != 0) {
        ++executable;
        i += mark;
        while (i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
      } else {
        const size_t end = sql.find("*/", i + 2);
        i = end == std::string_view::npos ? sql.size() : end + 2;
      }
    } else if (c == '*' && executable > 0 && i + 1 < sql.size() && sql[i + 1] == '/') {
      --executable;
      i += 2;
    } else if (c == '\'' || c == '"') {
      tokens.push_back({TToken::Text, quoted(c)});
    } else if (c == '`') {
      tokens.push_back({TToken::Word, LowerAscii(quoted(c))});
    } else if (c == '@') {
      const bool system = i + 1 < sql.size() && sql[i + 1] == '@';
      i += system ? 2 : 1;
      std::string name;
      if (!system && i < sql.size() && (sql[i] == '\'' || sql[i] == '"' || sql[i] == '`')) {
        name = quoted(sql[i]);
      } else {
        while (i < sql.size() && (isName(static_cast<unsigned char>(sql[i])) || sql[i] == '.')) name += sql[i++];
      }
      tokens.push_back({system ? TToken::SysVar : TToken::UserVar, LowerAscii(name)});
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == '=') {
      tokens.push_back({TToken::Mark, "="});
      i += 2;
    } else if (isName(static_cast<unsigned char>(c))) {
      std::string name;
      while (i < sql.size() && isName(static_cast<unsigned char>(sql[i]))) name += sql[i++];
      tokens.push_back({TToken::Word, LowerAscii(name)});
    } else {
      tokens.push_back({TToken::Mark, std::string(1, c)});
      ++i;
    }
  }
  return tokens;
}

class TSplitter {
public:
  // Without a character set the script is split byte by byte; with one, in
  // the client character set in force at each statement.
  TSplitter(std::string_view text, const std::string* charset) : FText(text), FFollow(charset != nullptr) {
    if (charset) SetCharset(*charset, 0);
  }

  // The line on which a block comment opens that the text never closes; 0 when none does.
  int UnclosedComment() const { return FUnclosedComment; }
  const std::string& Problem() const { return FProblem; }

  std::vector<TSqlStatement> Run() {
    while (FPos < FText.size() && FProblem.empty()) {
      if (!FHasContent && TryDelimiterCommand()) continue;
      const char c = FText[FPos];
      if (FText.compare(FPos, FDelimiter.size(), FDelimiter) == 0) {
        EndStatement(FPos);
        FPos += FDelimiter.size();
        continue;
      }
      if (c == '\'' || c == '"' || c == '`') {
        MarkContent();
        SkipQuoted(c);
        continue;
      }
      if (c == '#' || (c == '-' && FPos + 1 < FText.size() && FText[FPos + 1] == '-' &&
                       (FPos + 2 >= FText.size() || IsBlank(FText[FPos + 2])))) {
        SkipToLineEnd();
        continue;
      }
      if (c == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '*') {
        // "/*!" and "/*M!" hold statement text for the server.
        const bool executable = FPos + 2 < FText.size() &&
                                (FText[FPos + 2] == '!' ||
                                 (FText[FPos + 2] == 'M' && FPos + 3 < FText.size() && FText[FPos + 3] == '!'));
        if (executable) MarkContent();
        SkipBlockComment();
        continue;
      }
      if (!IsBlank(c)) MarkContent();
      AdvanceChar();
    }
    if (FProblem.empty()) EndStatement(FText.size());
    return std::move(FResult);
  }

private:
  void Advance() {
    if (FText[FPos] == '\n') ++FLine;
    ++FPos;
  }

  // One character of the client character set in force (a byte when the
  // script is split byte by byte). A byte that is no ASCII where the
  // character set is not known ends the split: where the statements end
  // can not be told.
  void AdvanceChar() {
    if (!FFollow || static_cast<unsigned char>(FText[FPos]) < 0x80) {
      Advance();
      return;
    }
    if (!FCharset.Known()) {
      Refuse();
      return;
    }
    FPos += FCharset.CharLength(FText, FPos);  // no character of several bytes holds a line feed
  }

  void Refuse() {
    const std::string where = "line " + std::to_string(FLine) + " holds bytes that are no ASCII";
    if (!FCharsetHow.empty())
      FProblem = where + ", to be read in the client character set that the statement on line " +
                 std::to_string(FCharsetLine) + " sets in a way the script runner can not foresee (" + FCharsetHow +
                 ")";
    else
      FProblem = where + ", to be read in the client character set \"" + FCharset.Name() + "\"" +
                 (FCharsetLine > 0 ? " that the statement on line " + std::to_string(FCharsetLine) + " sets" : "") +
                 ", which the script runner does not know";
    FProblem += ": where its statements end can not be told.";
  }

  void MarkContent() {
    if (FHasContent) return;
    FHasContent = true;
    FStart = FPos;
    FStartLine = FLine;
  }

  // "DELIMITER <text>" at the start of a statement; the rest of its line is ignored.
  bool TryDelimiterCommand() {
    size_t p = FPos;
    while (p < FText.size() && (FText[p] == ' ' || FText[p] == '\t')) ++p;
    if (!StartsWithNoCase(FText, p, "DELIMITER")) return false;
    p += 9;
    if (p >= FText.size() || (FText[p] != ' ' && FText[p] != '\t')) return false;
    while (p < FText.size() && (FText[p] == ' ' || FText[p] == '\t')) ++p;
    size_t start = p;
    while (p < FText.size() && !IsBlank(FText[p])) ++p;
    if (p == start) return false;
    FDelimiter = std::string(FText.substr(start, p - start));
    while (FPos < p) Advance();
    SkipToLineEnd();
    return true;
  }

  void SkipQuoted(char quote) {
    Advance();
    while (FPos < FText.size() && FProblem.empty()) {
      char c = FText[FPos];
      // The byte after a backslash is taken alone, whatever it begins, as
      // the server takes it.
      if (c == '\\' && quote != '`' && FPos + 1 < FText.size()) {
        Advance();
        Advance();
        continue;
      }
      AdvanceChar();
      if (c == quote) return;  // a doubled quote simply opens the next quoted part
    }
  }

  // Comments end at a line feed or "*/", which no byte of a character of
  // several bytes is: they are passed byte by byte in any character set.
  void SkipToLineEnd() {
    while (FPos < FText.size() && FText[FPos] != '\n') Advance();
  }

  void SkipBlockComment() {
    const int commentLine = FLine;
    Advance();
    Advance();
    while (FPos < FText.size()) {
      if (FText[FPos] == '*' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
        Advance();
        Advance();
        return;
      }
      Advance();
    }
    FUnclosedComment = commentLine;
  }

  void EndStatement(size_t end) {
    if (FHasContent) {
      std::string_view sql = FText.substr(FStart, end - FStart);
      while (!sql.empty() && IsBlank(sql.back())) sql.remove_suffix(1);
      FResult.push_back({std::string(sql), FStartLine, FFollow && FCharsetHow.empty() ? FCharset.Name() : ""});
      if (FFollow) FollowCharset(sql, FStartLine);
    }
    FHasContent = false;
  }

  void SetCharset(const std::string& name, int line) {
    FCharset = TClientCharset(name);
    FCharsetLine = line;
    FCharsetHow.clear();
  }

  void Unforeseeable(std::string_view sql, int line) {
    FCharset = TClientCharset("");
    FCharsetLine = line;
    FCharsetHow = "\"" + Excerpt(sql) + "\"";
  }

  // The client character set that a value given to character_set_client
  // (or to NAMES, CHARACTER SET) names: a name or a quoted text, a user
  // variable that saved one, or the variable itself; nullopt where the value
  // can not be foreseen (DEFAULT, an expression).
  std::optional<std::string> ValueCharset(const std::vector<TToken>& value) const {
    if (value.size() != 1) return std::nullopt;
    const TToken& t = value[0];
    if (t.Kind == TToken::Word && t.Value != "default") return t.Value;
    if (t.Kind == TToken::Text) return LowerAscii(t.Value);
    if (t.Kind == TToken::UserVar) {
      const auto saved = FVariables.find(t.Value);
      if (saved != FVariables.end() && saved->second) return *saved->second;
      return std::nullopt;
    }
    if (t.Kind == TToken::SysVar && SessionName(t.Value) == "character_set_client" && FCharsetHow.empty())
      return FCharset.Name();
    return std::nullopt;
  }

  // "session.x", "local.x" and "x" name the session's x; "global.x" none.
  static std::string SessionName(const std::string& name) {
    for (const char* scope : {"session.", "local."})
      if (name.rfind(scope, 0) == 0) return name.substr(std::string_view(scope).size());
    return name.rfind("global.", 0) == 0 ? std::string() : name;
  }

  // True when the statement's first word, behind blanks, comments and the
  // opening of an executable comment, is SET: only such a statement is read
  // word by word (the rows of a dump are not).
  static bool IsSetStatement(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size()) {
      if (IsBlank(sql[i])) {
        ++i;
      } else if (sql.compare(i, 3, "/*!") == 0 || sql.compare(i, 4, "/*M!") == 0) {
        i += sql[i + 2] == '!' ? 3 : 4;
        while (i < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
      } else if (sql.compare(i, 2, "/*") == 0) {
        const size_t end = sql.find("*/", i + 2);
        i = end == std::string_view::npos ? sql.size() : end + 2;
      } else if (sql[i] == '#' || (sql.compare(i, 2, "--") == 0 && (i + 2 >= sql.size() || IsBlank(sql[i + 2])))) {
        const size_t end = sql.find('\n', i);
        i = end == std::string_view::npos ? sql.size() : end + 1;
      } else {
        break;
      }
    }
    return StartsWithNoCase(sql, i, "SET") &&
           (i + 3 >= sql.size() || !(std::isalnum(static_cast<unsigned char>(sql[i + 3])) || sql[i + 3] == '_'));
  }

  // The client character set the statement leaves in force, as far as a SET
  // statement says it; any other statement leaves it as it was.
  void FollowCharset(std::string_view sql, int line) {
    if (!IsSetStatement(sql)) return;
    const std::vector<TToken> tokens = Tokens(sql, FCharset);
    if (tokens.empty() || tokens[0].Kind != TToken::Word || tokens[0].Value != "set") return;
    // SET STATEMENT ... FOR: the values hold for that one statement.
    if (tokens.size() > 1 && tokens[1].Kind == TToken::Word && tokens[1].Value == "statement") return;
    bool global = false;
    size_t i = 1;
    while (i < tokens.size()) {
      // One assignment: up to the next "," outside brackets.
      size_t end = i;
      for (int depth = 0; end < tokens.size(); ++end) {
        const TToken& t = tokens[end];
        if (t.Kind != TToken::Mark) continue;
        if (t.Value == "(") ++depth;
        if (t.Value == ")") --depth;
        if (t.Value == "," && depth == 0) break;
      }
      std::vector<TToken> a(tokens.begin() + static_cast<std::ptrdiff_t>(i),
                            tokens.begin() + static_cast<std::ptrdiff_t>(end));
      i = end + 1;
      size_t j = 0;
      while (j < a.size() && a[j].Kind == TToken::Word &&
             (a[j].Value == "global" || a[j].Value == "session" || a[j].Value == "local" || a[j].Value == "persist" ||
              a[j].Value == "persist_only")) {
        global = a[j].Value != "session" && a[j].Value != "local";
        ++j;
      }
      if (j >= a.size()) continue;
      const TToken& target = a[j];
      std::vector<TToken> value;
      bool client = false;
      if (target.Kind == TToken::Word && (target.Value == "names" || target.Value == "charset")) {
        value.assign(a.begin() + static_cast<std::ptrdiff_t>(j + 1), a.end());
        client = true;
      } else if (target.Kind == TToken::Word && target.Value == "character" && j + 1 < a.size() &&
                 a[j + 1].Kind == TToken::Word && a[j + 1].Value == "set") {
        value.assign(a.begin() + static_cast<std::ptrdiff_t>(j + 2), a.end());
        client = true;
      } else if (j + 1 < a.size() && a[j + 1].Kind == TToken::Mark && a[j + 1].Value == "=") {
        value.assign(a.begin() + static_cast<std::ptrdiff_t>(j + 2), a.end());
        if (target.Kind == TToken::UserVar) {
          FVariables[target.Value] = ValueCharset(value);
          continue;
        }
        const std::string name = target.Kind == TToken::SysVar ? SessionName(target.Value)
                                 : global                      ? std::string()
                                                               : target.Value;
        client = name == "character_set_client";
      }
      if (!client) continue;
      // NAMES x COLLATE y: the collation does not change how the bytes read.
      for (size_t k = 0; k < value.size(); ++k)
        if (value[k].Kind == TToken::Word && value[k].Value == "collate") value.resize(k);
      if (const auto name = ValueCharset(value))
        SetCharset(*name, line);
      else
        Unforeseeable(sql, line);
    }
  }

  std::string_view FText;
  size_t FPos = 0;
  int FLine = 1;
  std::string FDelimiter = ";";
  bool FHasContent = false;
  size_t FStart = 0;
  int FStartLine = 1;
  int FUnclosedComment = 0;
  std::vector<TSqlStatement> FResult;
  // Following the client character set: the one in force, the line of the
  // statement that set it (0: the connection's), and how, where that
  // statement gave no value that can be foreseen.
  const bool FFollow;
  TClientCharset FCharset{""};
  int FCharsetLine = 0;
  std::string FCharsetHow;
  // User variables that hold a character set's name (nullopt: one that can
  // not be foreseen).
  std::map<std::string, std::optional<std::string>> FVariables;
  std::string FProblem;
};

}  // namespace

TClientCharset::TClientCharset(std::string_view name) : FName(LowerAscii(name)) {
  static const std::map<std::string, TKind, std::less<>> kinds = {
      {"sjis", TKind::Sjis},       {"cp932", TKind::Sjis},      {"gbk", TKind::Gbk},       {"big5", TKind::Big5},
      {"gb18030", TKind::Gb18030}, {"armscii8", TKind::Single}, {"ascii", TKind::Single},  {"binary", TKind::Single},
      {"cp1250", TKind::Single},   {"cp1251", TKind::Single},   {"cp1256", TKind::Single}, {"cp1257", TKind::Single},
      {"cp850", TKind::Single},    {"cp852", TKind::Single},    {"cp866", TKind::Single},  {"dec8", TKind::Single},
      {"eucjpms", TKind::Single},  {"euckr", TKind::Single},    {"gb2312", TKind::Single}, {"geostd8", TKind::Single},
      {"greek", TKind::Single},    {"hebrew", TKind::Single},   {"hp8", TKind::Single},    {"keybcs2", TKind::Single},
      {"koi8r", TKind::Single},    {"koi8u", TKind::Single},    {"latin1", TKind::Single}, {"latin2", TKind::Single},
      {"latin5", TKind::Single},   {"latin7", TKind::Single},   {"macce", TKind::Single},  {"macroman", TKind::Single},
      {"swe7", TKind::Single},     {"tis620", TKind::Single},   {"ujis", TKind::Single},   {"utf8", TKind::Single},
      {"utf8mb3", TKind::Single},  {"utf8mb4", TKind::Single},
  };
  const auto kind = kinds.find(FName);
  if (kind != kinds.end()) FKind = kind->second;
}

size_t TClientCharset::CharLength(std::string_view text, size_t pos) const {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = at(pos);
  if (c < 0x80 || pos + 1 >= text.size()) return 1;
  const unsigned char next = at(pos + 1);
  switch (FKind) {
    case TKind::Sjis:
      return (InRange(c, 0x81, 0x9F) || InRange(c, 0xE0, 0xFC)) &&
                     (InRange(next, 0x40, 0x7E) || InRange(next, 0x80, 0xFC))
                 ? 2
                 : 1;
    case TKind::Gbk: return InRange(c, 0x81, 0xFE) && (InRange(next, 0x40, 0x7E) || InRange(next, 0x80, 0xFE)) ? 2 : 1;
    case TKind::Big5: return InRange(c, 0xA1, 0xF9) && (InRange(next, 0x40, 0x7E) || InRange(next, 0xA1, 0xFE)) ? 2 : 1;
    case TKind::Gb18030:
      if (!InRange(c, 0x81, 0xFE)) return 1;
      if (InRange(next, 0x30, 0x39))
        return pos + 3 < text.size() && InRange(at(pos + 2), 0x81, 0xFE) && InRange(at(pos + 3), 0x30, 0x39) ? 4 : 1;
      return InRange(next, 0x40, 0x7E) || InRange(next, 0x80, 0xFE) ? 2 : 1;
    default: return 1;
  }
}

std::vector<TSqlStatement> SplitSqlStatements(const std::string& script, int* unclosedCommentLine) {
  TSplitter splitter(script, nullptr);
  std::vector<TSqlStatement> statements = splitter.Run();
  if (unclosedCommentLine) *unclosedCommentLine = splitter.UnclosedComment();
  return statements;
}

TSqlScriptSplit SplitSqlScriptBytes(std::string_view script, const std::string& charset) {
  TSplitter splitter(script, &charset);
  TSqlScriptSplit split;
  split.Statements = splitter.Run();
  split.UnclosedCommentLine = splitter.UnclosedComment();
  split.Problem = splitter.Problem();
  return split;
}
