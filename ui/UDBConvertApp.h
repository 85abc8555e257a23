#pragma once
// A conversion program with a source and a target database side. The command
// line runs through the database command-line processor.
#include <memory>
#include <string>

#include "ui/UConvertApp.h"

class TDBObjectFactory;
class TDBConvertObjectFactory;

class TDBConvertApp : public TConvertApp {
public:
  TDBConvertApp();
  ~TDBConvertApp() override;

  // The database command-line processor over both sides and the session
  // object factory; its exit code.
  int RunCommandLine() override;
  // TApp's text, then "Source DB Version: " / "Dest DB Version: " lines for
  // the sides whose connection is open.
  std::string GetSystemInfo() override;

  void CreateDBObjectFactories() override;
  void FreeDBObjectFactories() override;
  TDBLogonOption* GetSourceLogonOption() override;
  TDBLogonOption* GetTargetLogonOption() override;

  // The database type names of the sides; empty when a side does not exist.
  virtual void InitSourceDBType();
  virtual void InitTargetDBType();
  // True when the target side is the source side's factory.
  virtual bool SharesSourceFactory() { return false; }

  // "DB Type: <provider>" CR LF "Version: <server version>" for an open side; else empty.
  std::string GetSourceDBInfo();
  std::string GetTargetDBInfo();

  const std::string& GetSourceDBType() const { return FSourceDBType; }
  const std::string& GetTargetDBType() const { return FTargetDBType; }
  TDBObjectFactory* GetSourceDBFactory() const { return FSourceDBFactory.get(); }
  TDBObjectFactory* GetTargetDBFactory() const { return FTargetDBFactory; }
  TDBConvertObjectFactory* GetSourceConvertFactory() const { return FSourceConvertFactory.get(); }
  TDBConvertObjectFactory* GetTargetConvertFactory() const { return FTargetConvertFactory.get(); }

  // The short type codes of the product's sides ("My", "Txt").
  virtual std::string GetSourceTypeCode() = 0;
  virtual std::string GetTargetTypeCode() = 0;

protected:
  std::string FSourceDBType;
  std::string FTargetDBType;
  std::unique_ptr<TDBObjectFactory> FSourceDBFactory;
  // The target side: its own factory, or the source's when shared.
  std::unique_ptr<TDBObjectFactory> FOwnTargetDBFactory;
  TDBObjectFactory* FTargetDBFactory = nullptr;
  std::unique_ptr<TDBConvertObjectFactory> FSourceConvertFactory;
  std::unique_ptr<TDBConvertObjectFactory> FTargetConvertFactory;
};

// The application object as a TDBConvertApp; raises "TDBConvertApp not create."
// when none exists (or it is of another kind).
TDBConvertApp* GetDBConvertApp();
