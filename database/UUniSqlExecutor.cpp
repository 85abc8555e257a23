#include "database/UUniSqlExecutor.h"

#include <algorithm>
#include <cctype>

#include "database/UDBType.h"
#include "foundation/ULog.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

TUniSqlExecutor::TUniSqlExecutor() : FScript(std::make_unique<TUniScript>()) {
  FScript->OnError = [this](TUniScript&, const EDatabaseError& error, const std::string&, TErrorAction& action) {
    action = eaAbort;
    FSuccess = false;
    throw Exception(error.Message());
  };
}

TUniSqlExecutor::~TUniSqlExecutor() = default;

bool TUniSqlExecutor::Execute(const std::string& sql) {
  TLog::Global()->Debug(FScript->Bytes && FConnection ? MaskedScriptBytes(sql, FConnection->ClientCharset())
                                                      : MaskPasswordLiterals(sql));
  FSuccess = true;
  FScript->Connection = FConnection;
  FScript->SQL = sql;
  FScript->Execute();
  ReopenConnection(*FConnection);
  return FSuccess;
}

namespace {

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

bool EndsWithText(const std::string& word, const std::string& suffix) {
  return word.size() >= suffix.size() && SameText(word.substr(word.size() - suffix.size()), suffix);
}

}  // namespace

std::string TUniSqlExecutor::MaskedScriptBytes(const std::string& bytes, const std::string& charset) {
  const TSqlScriptSplit split = SplitSqlScriptBytes(bytes, charset);
  std::string text;
  for (const TSqlStatement& statement : split.Statements) {
    text += MaskPasswordLiterals(statement.SQL, TClientCharset(statement.Charset));
    text += ";\n";
  }
  return DecodeTextBytes(text);
}

std::string TUniSqlExecutor::MaskPasswordLiterals(const std::string& sql, const TClientCharset& charset) {
  std::string out;
  out.reserve(sql.size());
  std::string lastWord;      // the last word seen before the current position
  std::string firstWord;     // the first word of the current statement
  bool identified = false;   // IDENTIFIED seen in the current statement
  int words = 0;             // words of the current statement so far
  bool setPassword = false;  // the statement is SET PASSWORD ...
  bool afterEquals = false;  // the last thing seen (blanks aside) is "="
  std::size_t i = 0;
  const std::size_t n = sql.size();
  while (i < n) {
    const char c = sql[i];
    if (const size_t length = charset.CharLength(sql, i); length > 1) {
      out.append(sql, i, length);
      afterEquals = false;
      i += length;
    } else if (IsWordChar(c)) {
      std::size_t j = i;
      while (j < n && IsWordChar(sql[j])) ++j;
      lastWord = sql.substr(i, j - i);
      if (SameText(lastWord, "IDENTIFIED")) identified = true;
      ++words;
      if (words == 2 && SameText(lastWord, "PASSWORD") && SameText(firstWord, "SET")) setPassword = true;
      if (words == 1) firstWord = lastWord;
      afterEquals = false;
      out.append(sql, i, j - i);
      i = j;
    } else if ((c == '-' && i + 2 < n && sql[i + 1] == '-' && std::isspace(static_cast<unsigned char>(sql[i + 2]))) ||
               c == '#' || (c == '/' && i + 1 < n && sql[i + 1] == '*')) {
      // A comment is copied as it stands.
      const bool block = c == '/';
      std::size_t j = block ? sql.find("*/", i + 2) : sql.find('\n', i);
      j = j == std::string::npos ? n : j + (block ? 2 : 0);
      out.append(sql, i, j - i);
      i = j;
    } else if (c == '\'' || c == '"') {
      // A literal: its end is the next unescaped quote (doubled quotes and
      // backslash escapes stay inside).
      std::size_t j = i + 1;
      while (j < n) {
        if (const size_t length = charset.CharLength(sql, j); length > 1) {
          j += length;
        } else if (sql[j] == '\\' && j + 1 < n) {
          j += 2;
        } else if (sql[j] == c) {
          if (j + 1 < n && sql[j + 1] == c)
            j += 2;
          else
            break;
        } else {
          ++j;
        }
      }
      const bool secret = EndsWithText(lastWord, "PASSWORD") ||
                          (identified && (SameText(lastWord, "BY") || SameText(lastWord, "USING"))) ||
                          (setPassword && afterEquals);
      if (secret) {
        out += c;
        out += "******";
        if (j < n) out += c;
      } else {
        out.append(sql, i, std::min(j + 1, n) - i);
      }
      afterEquals = false;
      i = j + 1;
    } else {
      if (c == ';') {
        identified = false;
        setPassword = false;
        words = 0;
        lastWord.clear();
      }
      if (c == '=')
        afterEquals = true;
      else if (!std::isspace(static_cast<unsigned char>(c)))
        afterEquals = false;
      out += c;
      ++i;
    }
  }
  return out;
}
