/*
 * Builds the log text that puts this class's line above the inner reader's own log info.
 */
#include "engine/UFilterDataReader.h"

std::string TFilterDataReader::GetLogInfo() {
  return "FilterDataReader class " + ClassName() + "\r\n" + " " + FDataReader->GetLogInfo();
}
