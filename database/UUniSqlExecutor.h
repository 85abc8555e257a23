#pragma once
// Runs SQL scripts on a connection: the statements in order; the first that
// fails stops the script and raises the server's message.
#include <memory>
#include <string>
#include <vector>

#include "database/USqlExecutor.h"
#include "platform/db/Uni.h"

// Raised by TUniSqlExecutor::Execute when a stop request of the process
// (StopSignals) broke the script off: its lines say what became of the
// statement the stop met, one message each.
class EScriptStopped : public Exception {
public:
  explicit EScriptStopped(std::vector<std::string> lines);
  const std::vector<std::string>& Lines() const { return FLines; }

private:
  std::vector<std::string> FLines;
};

class TUniSqlExecutor : public TSqlExecutor {
public:
  TUniSqlExecutor();
  ~TUniSqlExecutor() override;

  void SetConnection(TUniConnection* connection) { FConnection = connection; }
  TUniConnection* GetConnection() const { return FConnection; }
  // Logs the text (password literals masked) at debug level, then runs it.
  // A stop request of the process (StopSignals) breaks off the wait for the
  // statement running; that statement is then ended on the server as well
  // (KILL QUERY over a connection of its own, made from the connection's
  // settings, waited for) and Execute raises EScriptStopped naming it
  // ("The stop cut statement 2 of 3 (line 4): UPDATE ..."), or saying that
  // the server ran none when the stop came, or that it could not be ended.
  bool Execute(const std::string& sql) override;
  // The script is the bytes of a file, handed to the server as they stand
  // (TUniScript::Bytes).
  void SetBytes(bool bytes) { FScript->Bytes = bytes; }

  // The SQL text with the quoted literals that hold passwords (after
  // IDENTIFIED ... BY / USING, after any word ending in PASSWORD, and after
  // "=" in SET PASSWORD) shown as six asterisks. The characters of a client
  // character set whose characters may hold the byte of a quote or "\" are
  // taken whole.
  static std::string MaskPasswordLiterals(const std::string& sql, const TClientCharset& charset = TClientCharset(""));
  // A script of bytes as a log shows it: each statement masked in the
  // client character set foreseen for it (the connection's, charset, at
  // first), the bytes that are no UTF-8 read as Windows-1252.
  static std::string MaskedScriptBytes(const std::string& bytes, const std::string& charset);

private:
  std::unique_ptr<TUniScript> FScript;
  TUniConnection* FConnection = nullptr;
  bool FSuccess = false;
};
