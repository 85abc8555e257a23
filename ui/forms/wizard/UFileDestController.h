#pragma once
// The destination of every file export: the file part and the format's own
// part (text, XML, JSON, HTML, SQL; Excel) over a TFileDestOptions.
//   TFileDestUIPackage   the file package and the format's package
//   TFileDestController  proposes the file name from the source item, hands
//                        the file name to the format part, opens the output
#include <memory>
#include <string>

#include "ui/forms/wizard/UDestFileController.h"
#include "ui/forms/wizard/UDestSetController.h"

class TFileDestOptions;

class TFileDestUIPackage : public TPartUIPackage {
public:
  explicit TFileDestUIPackage(const std::string& destType);
  ~TFileDestUIPackage() override;
  // The file part first, then the format's part.
  void InitUI(QWidget* owner) override;
  std::unique_ptr<TDestFileUIPackage> FFilePackage;
  std::unique_ptr<TPartUIPackage> FExportPackage;
};

class TFileDestController : public TDestController {
public:
  explicit TFileDestController(const std::string& destType);
  ~TFileDestController() override;
  void SetOptions(TDataConvertModel* options) override;
  // Binds both parts; an unloaded page starts with "query" + the extension in
  // the documents folder.
  void InitUIForSubControllers() override;
  // The file is named after the source item (never after the file it reads);
  // the format part takes the file and the item.
  void SourceChanged() override;
  // "Excel" and "Html" open with the desktop's program; others in the file viewer.
  void View() override;
  TDestFileController* GetDestFileController() const { return FDestFileController.get(); }
  TFileExportController* GetExportController() const { return FExportController.get(); }

private:
  void DestFileChanged();

  std::string FDestType;
  TFileDestOptions* FFileDestOptions = nullptr;
  std::unique_ptr<TDestFileController> FDestFileController;
  std::unique_ptr<TFileExportController> FExportController;
};
