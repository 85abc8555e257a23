#pragma once
// The list of a wizard's steps down the left side of every page (component
// wimg1): white text on a dark panel, the current step in bold, the current
// step's comment (its title, "Set Target") below the list. Display only.
//
//   steps->Clear();
//   steps->AddStep("Source", "Select Source");
//   steps->AddStep("Target", "Set Target");
//   steps->SetCurrent(1);
#include <QFrame>

#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

class TStepList : public QFrame {
  Q_OBJECT
public:
  explicit TStepList(QWidget* parent = nullptr);

  void Clear();
  void AddStep(const std::string& caption, const std::string& comment);
  int StepCount() const { return static_cast<int>(FSteps.size()); }
  std::string StepCaption(int index) const { return FSteps.at(index).Caption; }
  std::string StepComment(int index) const { return FSteps.at(index).Comment; }
  // -1 when none is current.
  int Current() const { return FCurrent; }
  void SetCurrent(int index);

private:
  void Refresh();
  struct TStep {
    std::string Caption, Comment;
    QLabel* Label = nullptr;
  };
  std::vector<TStep> FSteps;
  int FCurrent = -1;
  QVBoxLayout* FList = nullptr;
  QLabel* FComment = nullptr;
};
