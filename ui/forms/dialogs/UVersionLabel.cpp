/*
 * Refreshes the caption whenever the mask or the file name changes, putting the version's four
 * parts into the mask's four %s in order.
 */
#include "ui/forms/dialogs/UVersionLabel.h"

#include "foundation/UVersionUtil.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

TVersionLabel::TVersionLabel(QWidget* parent) : QLabel(parent), FMask("Version %s.%s (Release %s Build %s)") {}

void TVersionLabel::SetFileName(const std::string& fileName) {
  if (SameText(fileName, FFileName)) return;
  // The running module's name is stored, not the argument; only passing that stored name again
  // skips the refresh.
  FFileName = GetModuleFileName();
  UpdateCaption();
}

void TVersionLabel::SetMask(const std::string& mask) {
  if (mask == FMask) return;
  FMask = mask;
  UpdateCaption();
}

void TVersionLabel::UpdateCaption() {
  const TVersionParts v = SplitVersion(GetFileVersionString(FFileName));
  setText(QString::fromStdString(Format(FMask, {v.Major, v.Minor, v.Release, v.Build})));
}
