#pragma once
// "Task Account Details": the account a task runs under. A task always runs
// as the user who schedules it (root may choose the system account), so the
// dialog shows that user instead of asking for a name and password, and tells
// whether the task will also run while the user is logged off.
#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class TTaskScheduler;

class TfrmTaskAccount : public QDialog {
  Q_OBJECT
public:
  explicit TfrmTaskAccount(TTaskScheduler* scheduler, QWidget* parent = nullptr);

  void ckbUseSystemClick();

  QLineEdit* edUserName;
  QCheckBox* ckbUseSystem;
  QLabel* lblLoggedOff;
};

// Shows the dialog for a task of the scheduler with the account preset. OK:
// the system account gives two empty texts, otherwise the current user and
// an empty password (passwords are never asked for or kept); the answer is
// true. Cancel leaves both texts as they were.
bool EditTaskAccount(TTaskScheduler* scheduler, std::string& userName, std::string& password);
