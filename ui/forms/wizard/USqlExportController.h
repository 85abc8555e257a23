#pragma once
// The settings of the SQL-script pages, over a TSqlExportOptions: the target
// database type (cbbDBType) and, on the one-file page, the table name
// (edtTable), the mode (cbbMode: "Insert", "Update", "Upsert", and "Replace"
// for a session that runs it, one without a mode included) and the update
// key (typed into edtUpdateKey, or picked from cbbUpdateKey when the column
// map's destination names cannot be edited). A page without these controls
// keeps their values.
#include <string>

#include "engine/forms/UDataConvertView.h"
#include "engine/forms/UFileExportController.h"
#include "engine/forms/UPartUIPackage.h"

class QComboBox;
class QLabel;
class QLineEdit;
class TGrid;
class TSqlExportOptions;

class TSqlExportUIPackage : public TPartUIPackage {
public:
  void InitUI(QWidget* owner) override;
  QComboBox* cbbDBType = nullptr;
  QLineEdit* edtTable = nullptr;
  QComboBox* cbbMode = nullptr;
  QLabel* lblUpdateKey = nullptr;
  QLineEdit* edtUpdateKey = nullptr;
  QComboBox* cbbUpdateKey = nullptr;
  TGrid* grdFields = nullptr;
};

class TSqlExportView : public TDataConvertView {
public:
  explicit TSqlExportView(TSqlExportUIPackage* package);
  bool Validate() override;
  std::string GetDBType() const;
  // Chosen only when offered (a type name such as "Mysql" finds "MySQL").
  void SetDBType(const std::string& type);
  std::string GetTableName() const;
  // Also empties the key list and sets the mode back to "Insert".
  void SetTableName(const std::string& name);
  std::string GetMode() const;
  // Shows the mode the value runs in any letter case; an empty one is Replace.
  void SetMode(const std::string& mode);
  std::string GetUpdateKey() const;
  void SetUpdateKey(const std::string& key);
  // "Access" and "DBF" have no "Upsert" (nor key controls); others get it back.
  void UpdateUpsertItem();
  // The key controls show for "Update" and "Upsert".
  void UpdateKeyVisibility();

  bool FKeyFromList = false;

private:
  void FillKeyList();
  TSqlExportUIPackage* FPackage;
  std::string FTableName, FMode = "insert", FUpdateKey;
};

class TSqlExportController : public TFileExportController {
public:
  void SetOptions(TDataConvertModel* options) override;
  void InitUI() override;
  void LoadOptions() override;
  void SaveOptions() override;
  // The target table is named after the source item (mode back to "Insert").
  void SourceChanged(TSourceOptions* sourceOptions) override;
  TSqlExportView* View() const { return static_cast<TSqlExportView*>(FView.get()); }

  TSqlExportOptions* FSqlOptions = nullptr;
};
