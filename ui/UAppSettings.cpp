/*
 * Keeps the start-task dialog flag in the registry, stored inverted as NotShowLaunch so a missing
 * value means show.
 */
#include "ui/UAppSettings.h"

#include "foundation/URegUtil.h"
#include "platform/rtl/SysUtils.h"

namespace {
const char* const kKey = "Software\\Quorvell\\Kestrix";
}

bool TAppSettings::ShowLaunch = true;

void TAppSettings::Load() { ShowLaunch = !StrToBoolDef(RegReadString(kKey, "NotShowLaunch"), false); }

void TAppSettings::Save() { RegWriteString(kKey, "NotShowLaunch", BoolToStr(!ShowLaunch)); }
