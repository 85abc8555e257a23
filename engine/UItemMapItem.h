/*
 * Holds a map row's selection flag, source name and destination name. Two rows are equal only when
 * all three match. A default row is unselected and has empty names.
 */
#pragma once
#include <string>

#include "platform/rtl/SysUtils.h"

// One row of a tables-to-files map.
class TItemMapItem : public TObject {
public:
  TItemMapItem() = default;
  TItemMapItem(bool selected, std::string sourceName, std::string destName)
      : Selected(selected), SourceName(std::move(sourceName)), DestName(std::move(destName)) {}
  bool operator==(const TItemMapItem& o) const {
    return Selected == o.Selected && SourceName == o.SourceName && DestName == o.DestName;
  }
  bool Selected = false;
  std::string SourceName;
  std::string DestName;
};
