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

  // The SQL text with the quoted literals that hold passwords (after
  // IDENTIFIED ... BY / USING, after any word ending in PASSWORD, and after
  // "=" in SET PASSWORD) shown as six asterisks.
  static std::string MaskPasswordLiterals(const std::string& sql);

private:
  std::unique_ptr<TUniScript> FScript;
  TUniConnection* FConnection = nullptr;
  bool FSuccess = false;
};
