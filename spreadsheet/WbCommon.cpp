/*
 * GetFixedCount counts leading fixed style items and stops at the first null or unfixed slot;
 * DebugText returns empty text.
 */
#include "spreadsheet/WbCommon.h"

std::string TXLSStyleObject::DebugText(int) { return ""; }

int TXLSStyleObjectList::GetFixedCount() const {
  int n = 0;
  for (int i = 0; i < Count(); ++i) {
    auto* item = static_cast<TXLSStyleObject*>(FItems[size_t(i)].get());
    if (!item || !item->Fixed()) break;
    ++n;
  }
  return n;
}
