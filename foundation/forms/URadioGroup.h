#pragma once
// A framed group of radio buttons laid out in columns, one of which is chosen
// (the "Format" choice of the convert-type dialog, the file type of the Excel
// folder page). Items are chosen by index; -1 means none. The buttons are
// named after the group and their index ("rgTargetFormat_3").
//
// Signals: OnClick() when the user picks an item; OnChange() whenever the
// chosen item changes (also from SetItemIndex). A page registers either
// by name (TDataConvertView::RegisterControlEvent "OnClick" / "OnChange").
#include <QGroupBox>

#include <string>
#include <vector>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

class TRadioGroup : public QGroupBox {
  Q_OBJECT
public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  void SetItems(const std::vector<std::string>& items);
  std::vector<std::string> Items() const { return FItems; }
  // Items per row; 1 lays them out one below the other.
  void SetColumns(int columns);
  int Columns() const { return FColumns; }
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The text of the chosen item; empty when none.
  std::string ItemText() const;
  QRadioButton* Button(int index) const;

signals:
  void OnClick();
  void OnChange();

private:
  void Rebuild();
  std::vector<std::string> FItems;
  int FColumns = 1;
  QButtonGroup* FGroup = nullptr;
  QGridLayout* FLayout = nullptr;
  int FLastIndex = -1;
};
