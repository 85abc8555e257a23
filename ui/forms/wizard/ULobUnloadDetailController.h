#pragma once
// The BLOB options part of a page: its btnBlobFieldSetting button opens the
// "BLOB Unload Options" dialog over the part's TBlobUnloadOptions. The options
// change only through the dialog's OK; Cancel leaves them as they were.
#include <memory>

#include "engine/forms/UDataConvertController.h"
#include "engine/forms/UPartUIPackage.h"

class QPushButton;
class TBlobUnloadOptions;
class TBlobUnloadOptionForm;

class TLobUnloadDetailUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  QPushButton* btnBlobFieldSetting = nullptr;
};

class TLobUnloadDetailController : public TDataConvertController {
public:
  // The dialog is made here; its check boxes name the source database's
  // large-object types ("Export BLOB", "Export TEXT" for MySQL).
  TLobUnloadDetailController();
  ~TLobUnloadDetailController() override;

  void InitUI() override;
  void SetOptions(TDataConvertModel* options) override;
  // Options into the dialog, the dialog shown, and on OK the dialog into the options.
  void EditOptions();
  TBlobUnloadOptionForm* Form() const { return FForm.get(); }

  TBlobUnloadOptions* FLobOptions = nullptr;

private:
  std::unique_ptr<TBlobUnloadOptionForm> FForm;
};
