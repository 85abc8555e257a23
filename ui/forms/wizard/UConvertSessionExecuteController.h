#pragma once
// The controller of the run page: checks that the logged-on connections
// still answer, then runs the session through the engine's executor with the
// page's outputer (progress bar, labels, output memo, the session's log
// file); Stop asks the running export to stop. During the run the window's
// thread never waits on the server (see RunSession).
//   TConvertSessionExecuteController       one item
//   TNItemConvertSessionExecuteController  many items: the item results go to
//                                          the page's result grid or second bar
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "engine/forms/UDataConvertController.h"

class TBatchOutputer;
class TConvertSession;
class TConvertSessionExecutor;
class TProgressConvertOutputer;
class TTaskSession;

class TConvertSessionExecuteController : public TDataConvertController {
public:
  TConvertSessionExecuteController();
  ~TConvertSessionExecuteController() override;
  // Binds the outputer to the page's controls.
  void InitUI() override;
  void SetSession(TTaskSession* session);
  // False (nothing runs) when a connection does not answer; else the run's result.
  virtual bool Execute();
  // Asks the running export to stop after the record it is on; until the
  // run has ended the window's title reads "KestrixConvert Stop".
  void Stop();
  // True while Execute runs.
  bool IsRunning() const { return FRunning; }

  TProgressConvertOutputer* GetOutputer() const { return FOutputer.get(); }
  TConvertSessionExecutor* GetExecutor() const { return FExecutor.get(); }

protected:
  bool CheckConnections();
  // The run: its waits on the server (the statement, its rows, its count)
  // go to workers while the page paints, takes Stop and the close box, and
  // shows the time going on.
  bool RunSession();

  std::unique_ptr<TProgressConvertOutputer> FOutputer;
  std::unique_ptr<TConvertSessionExecutor> FExecutor;
  TConvertSession* FSession = nullptr;
  bool FRunning = false;
  // The window's title before Stop changed it; put back when the run ends.
  QString FTitleBeforeStop;
  QPointer<QWidget> FStopTitleWindow;
};

class TNItemConvertSessionExecuteController : public TConvertSessionExecuteController {
public:
  TNItemConvertSessionExecuteController();
  ~TNItemConvertSessionExecuteController() override;
  // The batch outputer first (grid or bar), then the base.
  void InitUI() override;
  TBatchOutputer* GetBatchOutputer() const { return FBatchOutputer.get(); }

private:
  std::unique_ptr<TBatchOutputer> FBatchOutputer;
};
