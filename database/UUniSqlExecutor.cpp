#include "database/UUniSqlExecutor.h"

#include "database/UDBType.h"
#include "foundation/ULog.h"

TUniSqlExecutor::TUniSqlExecutor() : FScript(std::make_unique<TUniScript>()) {
  FScript->OnError = [this](TUniScript&, const EDatabaseError& error, const std::string&, TErrorAction& action) {
    action = eaAbort;
    FSuccess = false;
    throw Exception(error.Message());
  };
}

TUniSqlExecutor::~TUniSqlExecutor() = default;

bool TUniSqlExecutor::Execute(const std::string& sql) {
  TLog::Global()->Debug(sql);
  FSuccess = true;
  FScript->Connection = FConnection;
  FScript->SQL = sql;
  FScript->Execute();
  ReopenConnection(*FConnection);
  return FSuccess;
}
