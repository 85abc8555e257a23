/*
 * Builds and owns the source and target sides: a database object factory per side, chosen from the
 * product's type codes, and a conversion factory per side wired to that side's connection.
 * CreateDBObjectFactories must run before the logon options, info texts or the command-line run
 * are used, and it also publishes the four factories through SourceDBObjectFactory and the related
 * pointers. The target may share the source's factory, and then only the source pointer owns it.
 */
#include "ui/UDBConvertApp.h"

#include "database/UDBConvertObjectFactory.h"
#include "database/UDBObjectFactory.h"
#include "database/UDBType.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDBConvertCmdLineProcessor.h"

TDBConvertApp::TDBConvertApp() = default;

TDBConvertApp::~TDBConvertApp() {
  // The session objects go first, then the database sides.
  FSessionObjectFactory.reset();
  // A virtual call from this destructor resolves to TDBConvertApp's own version, not to a subclass
  // override.
  FreeDBObjectFactories();
}

int TDBConvertApp::RunCommandLine() {
  TDBConvertCmdLineProcessor processor;
  processor.SetSourceDBFactory(FSourceDBFactory.get());
  // This may be the source factory itself, or null when the product has no target side.
  processor.SetTargetDBFactory(FTargetDBFactory);
  processor.SetSourceConvertFactory(FSourceConvertFactory.get());
  processor.SetTargetConvertFactory(FTargetConvertFactory.get());
  processor.SetSessionFactory(FSessionObjectFactory.get());
  return processor.Run();
}

namespace {

std::string ServerVersion(TDBObjectFactory* factory) {
  if (!factory || !factory->GetConnection() || !factory->GetConnection()->Connected()) return {};
  try {
    return factory->GetConnection()->QueryFirstValue("select version()");
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::string TDBConvertApp::GetSystemInfo() {
  std::string text = TApp::GetSystemInfo();
  const std::string source = ServerVersion(FSourceDBFactory.get());
  if (!source.empty()) text += "\r\nSource DB Version: " + source;
  const std::string target = ServerVersion(FTargetDBFactory);
  if (!target.empty()) text += "\r\nDest DB Version: " + target;
  return text;
}

std::string TDBConvertApp::GetSourceDBInfo() {
  const std::string version = ServerVersion(FSourceDBFactory.get());
  if (version.empty()) return {};
  // A non-empty version means ServerVersion found the factory, so it is non-null here.
  return "DB Type: " + FSourceDBFactory->GetProviderName() + "\r\nVersion: " + version;
}

std::string TDBConvertApp::GetTargetDBInfo() {
  const std::string version = ServerVersion(FTargetDBFactory);
  if (version.empty()) return {};
  return "DB Type: " + FTargetDBFactory->GetProviderName() + "\r\nVersion: " + version;
}

void TDBConvertApp::InitSourceDBType() { FSourceDBType = ShortNameToDBType(GetSourceTypeCode()); }

void TDBConvertApp::InitTargetDBType() { FTargetDBType = ShortNameToDBType(GetTargetTypeCode()); }

void TDBConvertApp::CreateDBObjectFactories() {
  InitSourceDBType();
  InitTargetDBType();
  // An empty type name leaves the side without a factory, which is why later users check for null.
  if (!FSourceDBType.empty()) FSourceDBFactory = std::make_unique<TDBObjectFactory>(FSourceDBType);
  // This is checked before the target type, so a shared side ignores FTargetDBType and
  // FOwnTargetDBFactory stays empty.
  if (SharesSourceFactory()) {
    FTargetDBFactory = FSourceDBFactory.get();
  } else if (!FTargetDBType.empty()) {
    FOwnTargetDBFactory = std::make_unique<TDBObjectFactory>(FTargetDBType);
    FTargetDBFactory = FOwnTargetDBFactory.get();
  }
  // Conversion factories exist for both sides even when a side has no database factory; only their
  // connection is then left unset.
  FSourceConvertFactory = std::make_unique<TDBConvertObjectFactory>();
  FTargetConvertFactory = std::make_unique<TDBConvertObjectFactory>();
  if (FSourceDBFactory) FSourceConvertFactory->SetConnection(FSourceDBFactory->GetConnection());
  if (FTargetDBFactory) FTargetConvertFactory->SetConnection(FTargetDBFactory->GetConnection());
  SourceDBObjectFactory = FSourceDBFactory.get();
  TargetDBObjectFactory = FTargetDBFactory;
  SourceDBConvertObjectFactory = FSourceConvertFactory.get();
  TargetDBConvertObjectFactory = FTargetConvertFactory.get();
}

void TDBConvertApp::FreeDBObjectFactories() {
  FSourceDBFactory.reset();
  // The raw target pointer is cleared together with the owners; when the side is shared, it
  // pointed at the source factory freed just above.
  FTargetDBFactory = nullptr;
  FOwnTargetDBFactory.reset();
  FSourceConvertFactory.reset();
  FTargetConvertFactory.reset();
}

TDBLogonOption* TDBConvertApp::GetSourceLogonOption() {
  return FSourceDBFactory ? FSourceDBFactory->GetDBLogon()->GetLogonOption() : nullptr;
}

TDBLogonOption* TDBConvertApp::GetTargetLogonOption() {
  return FTargetDBFactory ? FTargetDBFactory->GetDBLogon()->GetLogonOption() : nullptr;
}

TDBConvertApp* GetDBConvertApp() {
  TDBConvertApp* app = nullptr;
  try {
    // GetConvertApp throws when no application exists; that case and an object of another kind
    // both end in the single error below.
    app = dynamic_cast<TDBConvertApp*>(GetConvertApp());
  } catch (const Exception&) {
  }
  if (!app) throw Exception("TDBConvertApp not create.");
  return app;
}
