/*
 * Base writer helpers: log text, the column count taken from the field-name list, and a null
 * written as the empty text.
 */
#include "foundation/UDataWriter.h"

#include "platform/rtl/Classes.h"

std::string TDataWriter::GetLogInfo() { return "DataWriter class " + ClassName() + "\r\n Desc: " + GetDescription(); }

int TDataWriter::GetWriteColumnCount() {
  TStringList* names = GetFieldNames();
  // A writer with no name list counts zero columns.
  return names ? names->Count() : 0;
}

void TDataWriter::SetNullValue(int index) {
  static const std::string kEmpty;
  SetValue(index, kEmpty);
}
