#pragma once
// A label that shows the running program's version through a mask:
// "Version %s.%s (Release %s Build %s)" gives "Version 4.0 (Release 1 Build 0)".
// Whatever file name is set, the version shown is the running program's: the
// name only decides whether the caption is refreshed.
#include <QLabel>

#include <string>

class TVersionLabel : public QLabel {
  Q_OBJECT
public:
  explicit TVersionLabel(QWidget* parent = nullptr);

  std::string FileName() const { return FFileName; }
  void SetFileName(const std::string& fileName);
  std::string Mask() const { return FMask; }
  void SetMask(const std::string& mask);

private:
  void UpdateCaption();
  std::string FFileName;
  std::string FMask;
};
