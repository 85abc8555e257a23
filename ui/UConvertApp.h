#pragma once
// The application object of a conversion program: the session object factory,
// the database sides (through its subclasses) and the batch-file creator. One
// exists per process.
#include <memory>

#include "foundation/UApp.h"

class TConvertSessionObjectFactory;
class TLogonBatchFileCreator;
class TDBLogonOption;

class TConvertApp : public TApp {
public:
  // Raises EAbort when an application object already exists (that one stays).
  TConvertApp();
  ~TConvertApp() override;

  // The construction that needs the subclass: the session object factory, the
  // database object factories, CurrentSessionObjectFactory and the batch-file
  // creator with the logon options of both sides. A failure is shown as the
  // exception report and raised again; the caller frees the object.
  void AfterConstruction();

  // TApp's run; answers its exit code (a windowed run answers what RunGUI left
  // in FGUIResult).
  int Run() override;

  virtual void CreateDBObjectFactories() = 0;
  virtual void FreeDBObjectFactories() = 0;
  virtual std::unique_ptr<TConvertSessionObjectFactory> CreateSessionObjectFactory() = 0;
  virtual bool UseIsoDateText() { return false; }
  virtual TDBLogonOption* GetSourceLogonOption() = 0;
  virtual TDBLogonOption* GetTargetLogonOption() = 0;

  TConvertSessionObjectFactory* GetSessionObjectFactory() const { return FSessionObjectFactory.get(); }
  TLogonBatchFileCreator* GetBatchFileCreator() const { return FBatchFileCreator.get(); }

protected:
  std::unique_ptr<TConvertSessionObjectFactory> FSessionObjectFactory;
  std::unique_ptr<TLogonBatchFileCreator> FBatchFileCreator;
  int FGUIResult = 0;
};

// The application object as a TConvertApp; raises "TConvertApp not create."
// when none exists.
TConvertApp* GetConvertApp();
