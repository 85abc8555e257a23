#pragma once
// The HTML pages have no settings of their own: the format part binds
// nothing and keeps nothing beyond the file part of the page.
#include "engine/forms/UFileExportController.h"
#include "engine/forms/UPartUIPackage.h"

class THtmlExportUIPackage : public TPartUIPackage {};

class THtmlExportController : public TFileExportController {};
