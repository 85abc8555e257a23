#pragma once
// The objects of one database side (logon with its connection, data
// dictionary, SQL executor), and the creation of the per-family objects by
// qualified class name.
#include <memory>
#include <string>

#include "database/UDBDictionary.h"
#include "database/UDBLogon.h"
#include "database/UUniSqlExecutor.h"
#include "foundation/URttiUtil.h"

class TDBHelper;
class TTableCreator;

class TDBObjectFactory : public TObject {
public:
  // name: the database type or provider name of the side.
  explicit TDBObjectFactory(const std::string& providerName);
  ~TDBObjectFactory() override;

  virtual std::string GetProviderName() { return FProviderName; }
  virtual TDBDictionary* GetDBDictionary() { return FDBDictionary.get(); }
  virtual TDBLogon* GetDBLogon() { return FDBLogon.get(); }
  virtual TUniSqlExecutor* GetSqlExecutor() { return FSqlExecutor.get(); }
  // The logon's connection.
  TUniConnection* GetConnection() const;

  // The dictionary of the connection's provider, bound to the connection.
  static std::unique_ptr<TDBDictionary> CreateDBDictionary(TUniConnection* connection);
  static std::unique_ptr<TUniSqlExecutor> CreateSqlExecutor(TUniConnection* connection);
  // A closed connection, login prompt off, provider "MySQL" for "Mysql" ...
  static std::unique_ptr<TUniConnection> CreateConnection(const std::string& name);
  static std::unique_ptr<TDBHelper> CreateDBHelper(const std::string& name);
  static std::unique_ptr<TDBLogonOption> CreateDBLogonOption(const std::string& name);
  static std::unique_ptr<TDBLogon> CreateDBLogon(const std::string& name);
  // The table creator of the family ("UMysqlTableCreator.TMysqlTableCreator").
  static std::unique_ptr<TTableCreator> CreateTableCreator(const std::string& name);

private:
  std::string FProviderName;
  std::unique_ptr<TDBLogon> FDBLogon;
  std::unique_ptr<TDBDictionary> FDBDictionary;
  std::unique_ptr<TUniSqlExecutor> FSqlExecutor;
};

// Creates the object of a qualified class name and casts it to T (checked);
// the object is freed when the cast fails.
template <class T>
std::unique_ptr<T> CreateObjectAs(const std::string& qualifiedName) {
  std::unique_ptr<TObject> object(TRttiUtil::CreateObject(qualifiedName));
  T* result = CheckedCast<T>(object.get());
  object.release();
  return std::unique_ptr<T>(result);
}
