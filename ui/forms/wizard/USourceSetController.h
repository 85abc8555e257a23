#pragma once
// The source area of a wizard: one controller that wraps the controllers of
// the concrete source pages, so that the wizard and the view configuration
// meet one surface (SetOptions with the session's source set, SetItemName).
//
//   TSourceController           base of the controllers of one source item
//   TSourceSetController        base of the source-area wrappers
//   T1ItemSourceSetController   one table or one query
//   TNItemSourceSetController   several tables: the set choice (schema and
//                               tables) and, for file item types only, a
//                               single-source controller
//   TNItemSourceSetUIPackage    the parts of the many-item source area
#include <memory>
#include <string>

#include "engine/forms/UDataConvertController.h"
#include "ui/forms/wizard/UConvertUIPackage.h"

class TSourceSetOptions;
class TNItemSourceSetOptions;

class TSourceController : public TDataConvertController {
public:
  // "SetType1To1", "SetTypeNTo1" or "SetTypeNToN".
  virtual void SetSetType(const std::string& setType) { FSetType = setType; }
  // Makes the item (a table name, a downloaded file) the current source.
  virtual void SetItemName(const std::string& name) = 0;
  // The page into the model, which reads its source again, then the change
  // is reported (as a "Show Data" click does).
  virtual void RefreshSource() { SaveAndNotify(); }

  std::string FSetType = "SetType1To1";
};

class TSourceSetController : public TDataConvertController {
public:
  explicit TSourceSetController(const std::string& sourceType) : FSourceType(sourceType) {}
  // Keeps the session's source set (a TSourceSetOptions).
  void SetOptions(TDataConvertModel* options) override;
  // Points the source page at an item.
  virtual void SetItemName(const std::string& name) { (void)name; }
  // Has the source page read its source again and report it.
  virtual void RefreshSource() { SaveAndNotify(); }

  std::string FSourceType;
  TSourceSetOptions* FSetOptions = nullptr;
};

class T1ItemSourceSetController : public TSourceSetController {
public:
  explicit T1ItemSourceSetController(const std::string& sourceType);
  ~T1ItemSourceSetController() override;
  void SetOptions(TDataConvertModel* options) override;
  // The sub-controller takes this controller's own package (the source area).
  void InitUIForSubControllers() override;
  void SetItemName(const std::string& name) override;
  void RefreshSource() override;
  TSourceController* GetSourceController() const { return FSourceController.get(); }

private:
  std::unique_ptr<TSourceController> FSourceController;
};

class TNItemSourceSetUIPackage : public TPartUIPackage {
public:
  TNItemSourceSetUIPackage(const std::string& itemType, const std::string& setType);
  ~TNItemSourceSetUIPackage() override;
  // Binds the parts present to the page.
  void InitUI(QWidget* owner) override;

  std::string FItemType;
  std::string FSetType;
  std::unique_ptr<TPartUIPackage> FChoicePackage;
  // Only for file item types.
  std::unique_ptr<TSourceUIPackage> FSinglePackage;
};

class TNItemSourceSetController : public TSourceSetController {
public:
  TNItemSourceSetController(const std::string& itemType, const std::string& setType);
  ~TNItemSourceSetController() override;
  // Keeps the set (a TNItemSourceSetOptions); the choice controller gets its
  // choice, the single-source controller its source options.
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  // SaveAndNotify of the set choice (the source-set page's Next).
  void SaveChoice();
  TDataConvertController* GetChoiceController() const { return FChoiceController.get(); }
  TSourceController* GetSingleSourceController() const { return FSingleSourceController.get(); }

private:
  // The chosen item becomes the single source's item.
  void ChoiceChanged(QObject* sender);

  std::string FSetType;
  TNItemSourceSetOptions* FNItemSetOptions = nullptr;
  std::unique_ptr<TDataConvertController> FChoiceController;
  std::unique_ptr<TSourceController> FSingleSourceController;
};
