/*
 * Makes TAccessDateFormatParser known to the class registry as UAccessDateFormatParser.
 */
#include "database/dialects/UAccessDateFormatParser.h"

#include "platform/rtl/ClassRegistry.h"

KX_REGISTER_CLASS(UAccessDateFormatParser, TAccessDateFormatParser);
