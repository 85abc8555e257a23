#pragma once
// Runs SQL scripts on a connection: the statements in order; the first that
// fails stops the script and raises the server's message.
#include <memory>

#include "database/USqlExecutor.h"
#include "platform/db/Uni.h"

class TUniSqlExecutor : public TSqlExecutor {
public:
  TUniSqlExecutor();
  ~TUniSqlExecutor() override;

  void SetConnection(TUniConnection* connection) { FConnection = connection; }
  TUniConnection* GetConnection() const { return FConnection; }
  // Logs the text (password literals masked) at debug level, then runs it.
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
