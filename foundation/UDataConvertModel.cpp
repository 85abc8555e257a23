/*
 * Supplies the base log text that option models extend.
 */
#include "foundation/UDataConvertModel.h"

std::string TDataConvertModel::GetLogInfo() { return "DataConvertModel class " + ClassName(); }
