#pragma once
// The icon of the program's windows.
#include <QIcon>

QIcon ProgramIcon();
