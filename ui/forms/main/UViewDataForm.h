#pragma once
// "View Data": the rows of an SQL text in the read-only grid, with the record
// count, shown modally. The rows stream on a connection of the grid's own,
// read by a worker (see UPanDBGrid.h): the caller's connection stays free and
// the window answers while rows are read ("Last record" of a million rows
// included). The window shows at once; the rows and the count follow.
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
  // statement closes the window and raises its error.
  bool ShowData(const std::string& sql);
  // Starts opening the rows of the SQL (the first half of ShowData): the
  // count shows when the first rows are there.
  void OpenData(const std::string& sql);

  QToolBar* dbnvgr1;
  QLabel* txtCount;
  TPanDBGrid* grdData;
  QPushButton* btnClose;

private:
  void ShowRecordCount();
  TDBObjectFactory* FFactory = nullptr;
  std::string FSql;
  std::string FError;  // the failure of the last open
};
