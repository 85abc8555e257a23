/*
 * Builds, for one database type, the provider component, the connection, an SSH tunnel and the
 * logon options, then logs on from an INI section or from command-line lines. Both logons load the
 * options, check ports, write them into the connection and open it; only the INI logon may route
 * through the tunnel. CheckConnection probes the session with the dialect's check statement and
 * reopens the connection when the probe fails.
 */
#include "database/UDBLogon.h"

#include "database/UDBHelper.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBType.h"
#include "foundation/ULog.h"
#include "foundation/URttiUtil.h"

namespace {

// The provider word of a database type: "MySQL" for "Mysql" ...
std::string ProviderWord(const std::string& dbType) {
  if (dbType == "Postgres") return "PostgreSQL";
  if (dbType == "Mysql") return "MySQL";
  if (dbType == "MsSql") return "SQLServer";
  if (dbType == "Sqlite") return "SQLite";
  return dbType;
}

}  // namespace

TDBLogon::TDBLogon(const std::string& name) : FProviderName(name) {
  const std::string word = ProviderWord(ProviderNameToDBType(name));
  // When the type is "Mysql", the word is "MySQL", giving the class name
  // "MySQLUniProvider.TMySQLUniProvider".
  const std::string providerClass = word + "UniProvider.T" + word + "UniProvider";
  std::unique_ptr<TComponent> provider(TRttiUtil::CreateComponent(providerClass, nullptr));
  FProvider.reset(CheckedCast<TUniProvider>(provider.get()));
  // The local holder keeps the component until the cast has succeeded, so a failing cast frees it;
  // release only hands ownership over to FProvider.
  provider.release();
  FConnection = TDBObjectFactory::CreateConnection(name);
  FTunnel = std::make_unique<TSSHConnection>();
  FLogonOption = TDBObjectFactory::CreateDBLogonOption(name);
  FLogonOption->InitConnection(FConnection.get());
}

TDBLogon::~TDBLogon() {
  FLogonOption.reset();
  // The connection closes before its tunnel is cut, so the session ends over a link that still
  // exists.
  if (FConnection) FConnection->Close();
  if (FTunnel) FTunnel->Disconnect();
  FTunnel.reset();
  FProvider.reset();
  FConnection.reset();
}

bool TDBLogon::LogonFromIni(const std::string& fileName, const std::string& section, const TStringList* params) {
  FLogonOption->LoadFromIni(fileName, section);
  if (params) FLogonOption->MergeCmdLine(*params);
  CheckSettings();
  FLogonOption->WriteToConnection(FConnection.get(), FTunnel.get());
  if (FLogonOption->UseSSH) {
    try {
      // A port of zero or less falls back to 3306. The connection is then pointed at the tunnel's
      // local end.
      FTunnel->DestPort = FConnection->Port > 0 ? FConnection->Port : 3306;
      FTunnel->Connect();
      FConnection->Server = "127.0.0.1";
      FConnection->Port = FTunnel->LocalPort;
    } catch (const std::exception& e) {
      throw Exception("Can not via ini login database " + FConnection->Database + ". At SSH connect: " + e.what());
    }
  }
  try {
    FConnection->Open();
  } catch (const std::exception& e) {
    FTunnel->Disconnect();  // the tunnel lives only with its connection
    throw Exception("Can not via ini login database " + FConnection->Database + ". " + e.what());
  }
  const bool result = FConnection->Connected();
  FLogonOption->AfterConnect(FConnection.get());
  return result;
}

bool TDBLogon::LogonFromCmdLine(const TStringList& params) {
  FLogonOption->LoadFromCmdLine(params);
  CheckSettings();
  // No tunnel is passed, so a command-line logon never writes or uses the SSH settings.
  FLogonOption->WriteToConnection(FConnection.get(), nullptr);
  try {
    FConnection->Open();
  } catch (const std::exception& e) {
    throw Exception("Can not via cmd login database " + FConnection->Database + ". " + e.what());
  }
  const bool result = FConnection->Connected();
  FLogonOption->AfterConnect(FConnection.get());
  return result;
}

void TDBLogon::CheckSettings() {
  if (const std::string problem = FLogonOption->CheckPorts(); !problem.empty()) throw ELogonSettingError(problem);
}

void TDBLogon::Disconnect() {
  FConnection->Close();
  FTunnel->Disconnect();
}

bool TDBLogon::IsConnected() const { return FConnection->Connected(); }

bool TDBLogon::CheckConnection() {
  std::string sql;
  try {
    // A helper that cannot be made leaves the statement empty, and the check then falls back to
    // the connection's own Connected state.
    sql = TDBObjectFactory::CreateDBHelper(FConnection->ProviderName)->GetCheckConnectionSql();
  } catch (const std::exception&) {
  }
  bool ok = false;
  if (!sql.empty()) {
    try {
      if (FConnection->Connected()) {
        TUniQuery q(FConnection.get());
        q.SQL = sql;
        // Any error from the query counts as a lost session. A closed connection is not queried at
        // all and also counts as lost.
        q.Open();
        ok = true;
      }
    } catch (const std::exception&) {
      ok = false;
    }
  } else {
    ok = FConnection->Connected();
  }
  if (ok) return true;
  // The server went away (or restarted): a new session.
  FConnection->Close();
  try {
    FConnection->Open();
  } catch (const std::exception& e) {
    // Through a tunnel whose link stalled nothing opens: that is the reason.
    std::string message = e.what();
    if (const std::string stall = FTunnel->StallMessage(); !stall.empty()) message += "\n" + stall;
    if (OnShowMessage)
      OnShowMessage(message);
    else
      TLog::Global()->Error(message);
  }
  return FConnection->Connected();
}

std::string TDBLogon::GetConnectionDescription() { return FLogonOption->GetConnectionDescription(FConnection.get()); }
