#include "database/UUniSqlExecutor.h"

#include <algorithm>
#include <cctype>

#include "database/UDBType.h"
#include "foundation/ULog.h"
#include "platform/rtl/StopSignals.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Utf.h"

namespace {

// The statement's first line, cut at 80 characters, as a message shows it.
std::string StatementHead(const std::string& text) {
  std::string head = text.substr(0, text.find_first_of("\r\n"));
  if (head.size() > 80) {
    size_t cut = 80;
    while (cut > 0 && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80) --cut;
    head = head.substr(0, cut) + "\u2026";
  } else if (head.size() < text.size()) {
    head += " \u2026";
  }
  return head;
}

enum class TServerStop { Cut, NotRunning, Failed };

// Ends the statement that the server runs for the connection of that id
// (KILL QUERY) over a connection of its own, made from the settings, and
// waits for the server's answer; a stop request of the process does not
// break it off. NotRunning when the server runs no statement for it (the
// statement had ended, or had not reached it); Failed, with the reason, when
// the server could not be asked.
TServerStop EndOnServer(const TUniConnection& settings, unsigned long threadId, std::string& reason) {
  if (threadId == 0) return TServerStop::NotRunning;
  std::unique_ptr<TUniConnection> killer = settings.Clone();
  killer->ConnectionTimeout = 5;
  killer->OpensAfterStop = true;
  // The script may have dropped the logon's database.
  killer->Database.clear();
  try {
    killer->Open();
    const std::string id = std::to_string(threadId);
    // The connection's own wait was broken off: nothing more is sent on it,
    // so a statement running there is the one the stop met.
    const std::string command = killer->QueryFirstValue(
        "SELECT COMMAND FROM information_schema.PROCESSLIST WHERE ID = " + id);
    if (!SameText(command, "Query") && !SameText(command, "Execute")) return TServerStop::NotRunning;
    killer->ExecSQL("KILL QUERY " + id);
  } catch (const std::exception& e) {
    reason = e.what();
    return TServerStop::Failed;
  }
  return TServerStop::Cut;
}

}  // namespace

EScriptStopped::EScriptStopped(std::vector<std::string> lines)
    : Exception(lines.empty() ? std::string() : lines.front()), FLines(std::move(lines)) {}

TUniSqlExecutor::TUniSqlExecutor() : FScript(std::make_unique<TUniScript>()) {
  FScript->OnError = [this](TUniScript& script, const EDatabaseError& error, const std::string& sql,
                            TErrorAction& action) {
    action = eaAbort;
    FSuccess = false;
    if (StopSignal() == 0 || !FConnection) throw Exception(error.Message());
    // Stopped: the statement may go on on the server, which the broken
    // wait did not tell; it is ended there before the run ends.
    const std::string which = "statement " + std::to_string(script.CurrentStatement()) + " of " +
                              std::to_string(script.StatementCount()) + " (line " +
                              std::to_string(script.CurrentLine()) + ")";
    const std::string text = script.Bytes ? DecodeTextBytes(
                                                MaskPasswordLiterals(sql, TClientCharset(FConnection->ClientCharset())))
                                          : MaskPasswordLiterals(sql);
    std::string reason;
    switch (EndOnServer(*FConnection, FConnection->ThreadId(), reason)) {
      case TServerStop::Cut:
        throw EScriptStopped({"The stop cut " + which + " on the server: " + StatementHead(text),
                              "A table without transactions (MyISAM, Aria, MEMORY) keeps the rows that statement "
                              "wrote before the stop; a table with transactions (InnoDB) keeps none of them."});
      case TServerStop::NotRunning:
        throw EScriptStopped({"The stop came at " + which +
                              ", which the server was not running (it had ended, or had not begun); no statement "
                              "after it was run."});
      case TServerStop::Failed:
        throw EScriptStopped({"The stop could not end " + which + " on the server (" + reason +
                              "); it may run on there: " + StatementHead(text)});
    }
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
