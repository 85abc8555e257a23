/*
 * Builds the objects of one database side and creates the per-family objects by class name. The
 * constructor makes the logon first and then gives the logon's connection to a new dictionary and
 * a new SQL executor. The static creators turn a type or provider name into a qualified class name
 * through GetDBClassName and create that class through CreateObjectAs.
 */
#include "database/UDBObjectFactory.h"

#include "database/UDBHelper.h"
#include "database/UDBType.h"
#include "database/UTableCreator.h"
#include "foundation/URttiUtil.h"

TDBObjectFactory::TDBObjectFactory(const std::string& providerName) : FProviderName(providerName) {
  FDBLogon = CreateDBLogon(providerName);
  // The dictionary and the executor are both bound to the logon's connection, so the logon has to
  // be created before them.
  FDBDictionary = CreateDBDictionary(GetConnection());
  FSqlExecutor = CreateSqlExecutor(GetConnection());
}

TDBObjectFactory::~TDBObjectFactory() {
  // The objects that hold the connection are freed first, and the logon that hands it out is freed
  // last.
  FSqlExecutor.reset();
  FDBDictionary.reset();
  FDBLogon.reset();
}

TUniConnection* TDBObjectFactory::GetConnection() const { return FDBLogon->GetConnection(); }

std::unique_ptr<TDBDictionary> TDBObjectFactory::CreateDBDictionary(TUniConnection* connection) {
  auto dictionary = CreateObjectAs<TDBDictionary>(GetDBClassName(connection->ProviderName, "DBDictionary"));
  dictionary->SetConnection(connection);
  return dictionary;
}

std::unique_ptr<TUniSqlExecutor> TDBObjectFactory::CreateSqlExecutor(TUniConnection* connection) {
  auto executor = std::make_unique<TUniSqlExecutor>();
  executor->SetConnection(connection);
  return executor;
}

std::unique_ptr<TUniConnection> TDBObjectFactory::CreateConnection(const std::string& name) {
  auto connection = std::make_unique<TUniConnection>();
  connection->LoginPrompt = false;
  // The name is normalised in two steps: "mysql" becomes "Mysql" and then "MySQL". A name that
  // neither step knows, such as "Oracle", passes through unchanged.
  connection->ProviderName = DBTypeToProviderName(ProviderNameToDBType(name));
  return connection;
}

std::unique_ptr<TDBHelper> TDBObjectFactory::CreateDBHelper(const std::string& name) {
  return CreateObjectAs<TDBHelper>(GetDBClassName(name, "DBHelper"));
}

std::unique_ptr<TDBLogonOption> TDBObjectFactory::CreateDBLogonOption(const std::string& name) {
  return CreateObjectAs<TDBLogonOption>(GetDBClassName(name, "DBLogonOption"));
}

std::unique_ptr<TDBLogon> TDBObjectFactory::CreateDBLogon(const std::string& name) {
  return std::make_unique<TDBLogon>(name);
}

std::unique_ptr<TTableCreator> TDBObjectFactory::CreateTableCreator(const std::string& name) {
  return CreateObjectAs<TTableCreator>(GetDBClassName(name, "TableCreator"));
}
