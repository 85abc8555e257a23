#pragma once
// The query part of the query page: the SQL editor (edtSql) over a
// TSourceQueryOptions.
//   TSourceQueryUIPackage   edtSql; btnGetFields ("Show Data") and btnRun (optional)
//   TSourceQueryView        "Show Data" reports the query; "Please input query."
//   TSourceQueryController  Sql to and from the page
// Typing in the editor reports nothing: "Show Data" (or Next) takes the text.
#include "engine/forms/UDataConvertController.h"
#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UPartUIPackage.h"

class QAbstractButton;
class QPushButton;
class TSourceQueryOptions;
class TSyntaxEdit;

class TSourceQueryUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  TSyntaxEdit* edtSql = nullptr;
  QPushButton* btnGetFields = nullptr;
  QAbstractButton* btnRun = nullptr;
};

class TSourceQueryView : public TDataConvertView {
public:
  explicit TSourceQueryView(TSourceQueryUIPackage* package);
  bool Validate() override;
  // A query window runs the text, when there is one.
  void RunQuery();
  std::string GetSql() const;
  void SetSql(const std::string& sql);

private:
  TSourceQueryUIPackage* FPackage;
};

class TSourceQueryController : public TDataConvertController {
public:
  void SaveOptions() override;
  void LoadOptions() override;
  void InitUI() override;
  void SetOptions(TDataConvertModel* options) override;
  TSourceQueryView* View() const { return static_cast<TSourceQueryView*>(FView.get()); }

  TSourceQueryOptions* FQueryOptions = nullptr;
};
