#pragma once
// The destination area of a wizard: one controller that wraps the
// controller of one destination (a file of one format) or of a destination
// container (a folder with one file per table), so that the wizard meets one
// surface: SetOptions with the session's destination set, SourceChanged and
// View.
//   TDestController             base of the controllers of one destination
//   TDestSetController          base of the destination-area wrappers
//   T1ItemDestSetController     one output file
//   TNItemDestSetController     one file per item in a container
//   TNItemDestSetUIPackage      the container's part
#include <memory>
#include <string>

#include "engine/forms/UDataConvertController.h"
#include "engine/forms/UFileExportController.h"
#include "engine/forms/UPartUIPackage.h"

class TDestSetOptions;
class TNItemDestSetOptions;
class TSourceOptions;
class TSourceSetOptions;

class TDestController : public TDataConvertController {
public:
  // The item's source options (not owned).
  virtual void SetSourceOptions(TSourceOptions* sourceOptions) { FSourceOptions = sourceOptions; }
  // The source item changed; nothing in the base.
  virtual void SourceChanged() {}
  // Opens the written output.
  virtual void View() = 0;

  TSourceOptions* FSourceOptions = nullptr;
};

class TDestSetController : public TDataConvertController {
public:
  explicit TDestSetController(const std::string& destType) : FDestType(destType) {}
  // Keeps the session's destination set (a TDestSetOptions).
  void SetOptions(TDataConvertModel* options) override;
  virtual void SetSourceSetOptions(TSourceSetOptions* sourceSetOptions) { FSourceSetOptions = sourceSetOptions; }
  virtual void SourceChanged() = 0;
  virtual void View() = 0;

  std::string FDestType;
  TDestSetOptions* FDestSetOptions = nullptr;
  TSourceSetOptions* FSourceSetOptions = nullptr;
};

class T1ItemDestSetController : public TDestSetController {
public:
  explicit T1ItemDestSetController(const std::string& destType);
  ~T1ItemDestSetController() override;
  void SetOptions(TDataConvertModel* options) override;
  void SetSourceSetOptions(TSourceSetOptions* sourceSetOptions) override;
  void InitUIForSubControllers() override;
  void SourceChanged() override;
  void View() override;
  TDestController* GetDestController() const { return FDestController.get(); }

private:
  std::unique_ptr<TDestController> FDestController;
};

class TNItemDestSetUIPackage : public TPartUIPackage {
public:
  explicit TNItemDestSetUIPackage(const std::string& itemDestType);
  ~TNItemDestSetUIPackage() override;
  void InitUI(QWidget* owner) override;
  std::unique_ptr<TPartUIPackage> FContainPackage;
};

class TNItemDestSetController : public TDestSetController {
public:
  explicit TNItemDestSetController(const std::string& itemDestType);
  ~TNItemDestSetController() override;
  // Keeps the set (a TNItemDestSetOptions): the container controller gets
  // its container, the unbound destination controller its destination.
  void SetOptions(TDataConvertModel* options) override;
  void InitUIForSubControllers() override;
  void SourceChanged() override;
  // The output of the item converted last.
  void View() override;
  TDestSetContainController* GetContainController() const { return FContainController.get(); }

private:
  std::unique_ptr<TDestSetContainController> FContainController;
  // Never bound to a page: it serves View.
  std::unique_ptr<TDestController> FViewController;
};
