#pragma once
// "View Data": the rows of an SQL text in the read-only grid, with the record
// count, shown modally. The rows stream on a connection of the grid's own
// (see UPanDBGrid.h), so the caller's connection stays free.
//
//   TViewDataForm form(owner);
//   form.SetFactory(factory);        // the database (not owned)
//   form.ShowData("select * from `shop`.`orders`");
#include <QDialog>

#include <string>

class QLabel;
class QPushButton;
class QToolBar;
class TDBObjectFactory;
class TPanDBGrid;

class TViewDataForm : public QDialog {
  Q_OBJECT
public:
  explicit TViewDataForm(QWidget* parent = nullptr);
  ~TViewDataForm() override;

  void SetFactory(TDBObjectFactory* factory) { FFactory = factory; }
  // Opens the rows, shows the window modally, closes the rows; true. A failing
  // statement raises its error before anything is shown.
  bool ShowData(const std::string& sql);
  // Opens the rows of the SQL and shows the count (the first half of ShowData).
  void OpenData(const std::string& sql);

  QToolBar* dbnvgr1;
  QLabel* txtCount;
  TPanDBGrid* grdData;
  QPushButton* btnClose;

private:
  void ShowRecordCount();
  TDBObjectFactory* FFactory = nullptr;
  std::string FSql;
};
