#include "ui/forms/wizard/UConvertDlg.h"
