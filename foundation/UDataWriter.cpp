#include "foundation/UDataWriter.h"

#include "platform/rtl/Classes.h"

std::string TDataWriter::GetLogInfo() {
  return "DataWriter class " + ClassName() + "\r\n Desc: " + GetDescription();
}

int TDataWriter::GetWriteColumnCount() {
  TStringList* names = GetFieldNames();
  return names ? names->Count() : 0;
}
