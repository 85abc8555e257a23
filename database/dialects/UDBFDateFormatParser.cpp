/*
 * Makes TDBFDateFormatParser known to the class registry as UDBFDateFormatParser.
 */
#include "database/dialects/UDBFDateFormatParser.h"

#include "platform/rtl/ClassRegistry.h"

KX_REGISTER_CLASS(UDBFDateFormatParser, TDBFDateFormatParser);
