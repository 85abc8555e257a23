#pragma once
// Base of the page controllers: a controller moves values between the page's
// controls and its option model, validates the page and tells its owner that
// something changed. A composite controller keeps sub-controllers and binds
// each to its part of the UI package.
//
// Calling order by the owner: construct, set FOnChange, SetOptions, Init; then
// LoadSessionOptions, Check and SaveSessionOptions as the wizard needs.
#include <memory>
#include <string>
#include <vector>

#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UNotifyEventMap.h"
#include "platform/rtl/SysUtils.h"

class TDataConvertModel;
class TUIPackage;

class TDataConvertController : public TObject {
public:
  TDataConvertController() = default;
  ~TDataConvertController() override;
  TDataConvertController(const TDataConvertController&) = delete;
  TDataConvertController& operator=(const TDataConvertController&) = delete;

  // Copies the page's control values into the model; nothing in the base.
  virtual void SaveOptions() {}
  // Shows the model's values in the page's controls; nothing in the base.
  virtual void LoadOptions() {}
  // Creates the view over the package's controls into FView; nothing in the
  // base (a controller without a view is allowed).
  virtual void InitUI() {}
  // Binds every sub-controller to its part of the package. The base raises
  // "Should inherited InitUIForSubControllers for <class>" when there are
  // sub-controllers.
  virtual void InitUIForSubControllers();
  // Page-level validation that needs the model; true in the base.
  virtual bool ValidateOptions() { return true; }
  // Attaches the model (not owned).
  virtual void SetOptions(TDataConvertModel* options) { FOptions = options; }

  // Keeps the package (not owned), creates the view, connects the view's
  // changes to DoViewChange and binds the sub-controllers.
  void Init(TUIPackage* package);
  // Refreshes the model and tells the owner (nothing at all without FOnChange).
  // A source's columns and sample rows are read on a worker while the window
  // repaints; its clicks and keys wait until the rows are there.
  void DoChange(QObject* sender);
  // As DoChange, for the rows a user asks to see (Show Data): the source's
  // Preview on a worker, while the window takes clicks and keys (its caller
  // keeps the page's other controls from them): Cancel and the close box stop
  // it (StopSourceRead). Answers why the source shows no rows (empty when it
  // does), for the caller to tell the user.
  std::string ShowSourceData(QObject* sender);
  // True while a source's sample is being read (events that are not the
  // user's still arrive meanwhile: what they start must not read it too).
  static bool SourceReadRunning();
  // Stops the source read running (the wizard closes meanwhile): it ends
  // without telling the owner anything.
  static void StopSourceRead();
  // The view's callback: the page into the model, then DoChange.
  void DoViewChange(QObject* sender);
  // Model to page, this controller first, then its sub-controllers. A failure
  // is logged ("Class: <class>.LoadSessionOptions, <message>") and raised as
  // "Can not load session".
  void LoadSessionOptions();
  // Page to model, sub-controllers first. A failure is logged
  // ("Class: <class>.SaveSessionOptions, <message>") and raised as
  // "Can not save session".
  void SaveSessionOptions();
  // The view's Validate, then ValidateOptions, then each sub-controller's
  // Check; the first false answer ends the walk.
  bool Check();
  // SaveSessionOptions, then DoChange with no sender.
  void SaveAndNotify();

  // Adds a sub-controller (not owned: the composite frees it).
  void AddSubController(TDataConvertController* controller) { FSubControllers.push_back(controller); }
  TDataConvertView* GetView() const { return FView.get(); }
  TUIPackage* GetUIPackage() const { return FUIPackage; }
  TDataConvertModel* GetOptions() const { return FOptions; }

  TNotifyEvent FOnChange;

private:
  // True when the owner was told (the read was not stopped).
  bool ReadSourceAndNotify(QObject* sender, bool preview);

protected:
  TUIPackage* FUIPackage = nullptr;
  TDataConvertModel* FOptions = nullptr;
  std::unique_ptr<TDataConvertView> FView;
  std::vector<TDataConvertController*> FSubControllers;
};
