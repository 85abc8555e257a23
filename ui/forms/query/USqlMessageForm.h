#pragma once
// The "Sql Message" window: a message (black, or red for a failure) above the
// SQL it is about; the create-table dialog shows what it ran here.
#include <QDialog>

#include <string>

class QLabel;
class QPushButton;
class TSyntaxEdit;

class TSqlMessageForm : public QDialog {
  Q_OBJECT
public:
  explicit TSqlMessageForm(QWidget* parent = nullptr);

  void SetMessage(const std::string& text, bool red);
  void SetSql(const std::string& text);

  std::string Message() const;
  bool MessageIsRed() const { return FRed; }
  TSyntaxEdit* Editor() const { return edtSql; }

private:
  QLabel* txtMessage;
  TSyntaxEdit* edtSql;
  QPushButton* btnClose;
  bool FRed = false;
};
