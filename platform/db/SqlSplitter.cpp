// Client-side splitting of SQL scripts into statements.
#include <string_view>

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

class TSplitter {
public:
  explicit TSplitter(std::string_view text) : FText(text) {}

  // The line on which a block comment opens that the text never closes; 0 when none does.
  int UnclosedComment() const { return FUnclosedComment; }

  std::vector<TSqlStatement> Run() {
    while (FPos < FText.size()) {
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
      Advance();
    }
    EndStatement(FText.size());
    return std::move(FResult);
  }

private:
  void Advance() {
    if (FText[FPos] == '\n') ++FLine;
    ++FPos;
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
    while (FPos < FText.size()) {
      char c = FText[FPos];
      if (c == '\\' && quote != '`' && FPos + 1 < FText.size()) {
        Advance();
        Advance();
        continue;
      }
      Advance();
      if (c == quote) return;  // a doubled quote simply opens the next quoted part
    }
  }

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
      FResult.push_back({std::string(sql), FStartLine});
    }
    FHasContent = false;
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
};

}  // namespace

std::vector<TSqlStatement> SplitSqlStatements(const std::string& script, int* unclosedCommentLine) {
  TSplitter splitter(script);
  std::vector<TSqlStatement> statements = splitter.Run();
  if (unclosedCommentLine) *unclosedCommentLine = splitter.UnclosedComment();
  return statements;
}
