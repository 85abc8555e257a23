#pragma once
// Version texts of executables and a few facts about the system.
#include <string>

// The four-part file version of an executable: the program's own executable
// gives the version it was built with ("4.0.1.0"); any other file has no
// version information here and gives "x.x.x.x".
std::string GetFileVersionString(const std::string& exePath);

// Cuts the first part off a version text: the text in front of the first "."
// ("x" when that is empty), removed together with the "."; without a "." the
// part is "x" and the text stays.
std::string CutVersionPart(std::string& version);
// The four parts of a version text, split at ".": "4.0.1.200713" gives 4, 0, 1,
// 200713 and "10.12.3.4" gives 10, 12, 3, 4.
struct TVersionParts {
  std::string Major, Minor, Release, Build;
};
TVersionParts SplitVersion(const std::string& version);
// "<major>.<minor>" of GetFileVersionString, e.g. "4.0".
std::string GetVersionMajorMinor(const std::string& exePath);
// "v%d.%d.%d build %d" for the program's own executable; for a missing file
// "GetFileVersionInfo failed: (<errno>) <reason>"; empty for a file without
// version information.
std::string GetExeVersionText(const std::string& exePath);
// GetFileVersionString of the program + " (" + GetAppArch + ")".
std::string GetAppVersionText();
// The program's own build architecture: "x64" for a 64-bit build, else "x86".
std::string GetAppArch();
// One line naming the operating system, version and machine, e.g.
// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 x86_64".
std::string GetOSVersionText();
bool IsOS64Bit();
std::string GetOSArch();
// "x64" for a 64-bit ELF or PE executable, else "x86" (also for a missing file).
std::string GetExeArch(const std::string& exePath);
// Paths and versions of companion programs recorded under
// "Software\Quorvell\" + the executable's name ("AccessPath", "ExcelPath").
std::string GetAccessPath();
std::string GetExcelPath();
std::string GetAccessVersion();
std::string GetExcelVersion();
std::string GetAccessArch();
std::string GetExcelArch();
// The English name of the language of the system's default locale ("English", "German").
std::string GetSystemLanguage();
// The decimal separator of the current locale.
char GetDecimalSeparator();
