/*
 * Registers the HTML export UI package and controller class types by unit name.
 */
#include "ui/forms/UHtmlExportController.h"

KX_REGISTER_CLASS(UHtmlExportUIPackage, THtmlExportUIPackage);
KX_REGISTER_CLASS(UHtmlExportController, THtmlExportController);
