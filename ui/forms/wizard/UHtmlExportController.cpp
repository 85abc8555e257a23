/*
 * Makes the HTML format part and its controller known to the class registry under the names given;
 * neither class adds anything of its own.
 */
#include "ui/forms/wizard/UHtmlExportController.h"

KX_REGISTER_CLASS(UHtmlExportUIPackage, THtmlExportUIPackage);
KX_REGISTER_CLASS(UHtmlExportController, THtmlExportController);
