#pragma once
// The summary page's run settings, over the run option models:
//   TConvertRowsSelectView/-Controller  all rows, or a window of them
//                                       (cbbConvertRows "All"/"Part", rows, skip rows)
//   TConvertMiscController              errors to allow and the log file (a
//                                       file that cannot be written is refused
//                                       at once and the name cleared)
#include "engine/forms/UDataConvertController.h"
#include "engine/forms/UDataConvertView.h"

class TConvertMiscOptions;
class TConvertMiscUIPackage;
class TConvertRowsSelectOptions;
class TConvertRowsSelectUIPackage;

class TConvertRowsSelectView : public TDataConvertView {
public:
  explicit TConvertRowsSelectView(TConvertRowsSelectUIPackage* package);
  // The rows and skip-rows edits show while "Part" is chosen.
  void ModeChanged();
  // "All", the edits hidden, nothing reported.
  void ResetMode();
  TConvertRowsSelectUIPackage* Package() const { return FPackage; }

private:
  void ShowEdits(bool shown);
  TConvertRowsSelectUIPackage* FPackage;
};

class TConvertRowsSelectController : public TDataConvertController {
public:
  void SaveOptions() override;
  void LoadOptions() override;
  void InitUI() override;
  void SetOptions(TDataConvertModel* options) override;
  TConvertRowsSelectView* View() const { return static_cast<TConvertRowsSelectView*>(FView.get()); }

  TConvertRowsSelectOptions* FRowsOptions = nullptr;
};

class TConvertMiscController : public TDataConvertController {
public:
  void SaveOptions() override;
  void LoadOptions() override;
  // The log file starts as <per-user folder>/<yyyymmdd>.log; it is chosen
  // with its browse button only.
  void InitUI() override;
  void SetOptions(TDataConvertModel* options) override;
  // A log file that cannot be written: "Can not create log file ..." and the
  // name is cleared. Nothing is created or truncated by the test.
  void CheckLogFile();

  TConvertMiscOptions* FMiscOptions = nullptr;
  TConvertMiscUIPackage* FPackage = nullptr;
};
