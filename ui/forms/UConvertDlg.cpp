#include "ui/forms/UConvertDlg.h"
