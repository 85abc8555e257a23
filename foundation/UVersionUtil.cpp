/*
 * Builds version and architecture texts for the program and for two companion executables whose
 * paths come from registry values, plus facts about the operating system and locale. Real version
 * information exists only for the program's own executable, which is recognized by device and
 * inode, so every other file gives "x.x.x.x" or an empty text. The architecture of other
 * executables is read from the first bytes of their files. The language and the decimal separator
 * come from the environment and the C library's locale.
 */
#include "foundation/UVersionUtil.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <clocale>
#include <cstdlib>
#include <fstream>

#include "foundation/UFileUtil.h"
#include "foundation/URegUtil.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

#ifndef KX_FILE_VERSION
// Used when the build defines no version; it then splits into the parts "0", "0", "0", "0".
#define KX_FILE_VERSION "0.0.0.0"
#endif

namespace {
// Device and inode are compared instead of names, so another path to the running executable (a
// link, a relative name) still matches. An empty name or a failed stat on either side gives false.
bool IsOwnExecutable(const std::string& exePath) {
  struct stat a, b;
  std::string own = GetModuleFileName();
  if (exePath.empty() || own.empty()) return false;
  if (::stat(exePath.c_str(), &a) != 0 || ::stat(own.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

std::string GetFileVersionString(const std::string& exePath) {
  return IsOwnExecutable(exePath) ? KX_FILE_VERSION : "x.x.x.x";
}

std::string CutVersionPart(std::string& version) {
  auto dot = version.find('.');
  if (dot == std::string::npos) return "x";
  std::string part = version.substr(0, dot);
  version.erase(0, dot + 1);
  return part.empty() ? "x" : part;
}

// The build part is whatever remains after three cuts, with any dots still in it. "1.2" gives 1,
// x, x, 2, because the second cut takes "1." and later cuts find no dot. "1.2.3.4.5" gives the
// build "4.5".
TVersionParts SplitVersion(const std::string& version) {
  std::string rest = version;
  TVersionParts p;
  p.Major = CutVersionPart(rest);
  p.Minor = CutVersionPart(rest);
  p.Release = CutVersionPart(rest);
  p.Build = rest;
  return p;
}

std::string GetVersionMajorMinor(const std::string& exePath) {
  TVersionParts p = SplitVersion(GetFileVersionString(exePath));
  return p.Major + "." + p.Minor;
}

// Existence is checked first, so a missing file gives the error text built from ENOENT. A file
// that exists but is not the program's own gives the empty text.
std::string GetExeVersionText(const std::string& exePath) {
  if (!FileExists(exePath)) {
    return "GetFileVersionInfo failed: (" + std::to_string(ENOENT) + ") " + SysErrorMessage(ENOENT);
  }
  if (!IsOwnExecutable(exePath)) return "";
  TVersionParts p = SplitVersion(KX_FILE_VERSION);
  return "v" + p.Major + "." + p.Minor + "." + p.Release + " build " + p.Build;
}

// Decided at compile time by the pointer size of the build.
std::string GetAppArch() { return sizeof(void*) == 8 ? "x64" : "x86"; }

std::string GetAppVersionText() { return GetFileVersionString(GetModuleFileName()) + " (" + GetAppArch() + ")"; }

// A later PRETTY_NAME line overrides an earlier one, and its value, after the 12-character prefix,
// is unquoted. The result is "name, kernel", either part alone when the other is missing, or empty
// when both are missing.
std::string GetOSVersionText() {
  std::string name;
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line))
    if (StartsStr("PRETTY_NAME=", line)) name = AnsiDequotedStr(line.substr(12), '"');
  struct utsname u;
  std::string kernel;
  if (::uname(&u) == 0) kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
  if (name.empty()) return kernel;
  return kernel.empty() ? name : name + ", " + kernel;
}

// True when "64" appears anywhere in the text, for example in the machine name "x86_64".
bool IsOS64Bit() { return GetOSVersionText().find("64") != std::string::npos; }
std::string GetOSArch() { return IsOS64Bit() ? "x64" : "x86"; }

// A read of fewer than 64 bytes fails, so a missing or very short file gives "x86".
std::string GetExeArch(const std::string& exePath) {
  std::ifstream in(exePath, std::ios::binary);
  char head[64] = {};
  if (!in.read(head, sizeof head)) return "x86";
  // ELF: the class byte after the four-byte magic is 2 for a 64-bit file.
  if (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return head[4] == 2 ? "x64" : "x86";
  // PE: the little-endian 32-bit value at offset 0x3C is the position of the "PE" signature. The
  // machine field follows the signature's four bytes, and only the two machine values listed count
  // as 64-bit.
  if (head[0] == 'M' && head[1] == 'Z') {
    std::uint32_t peOffset = static_cast<unsigned char>(head[0x3C]) | (static_cast<unsigned char>(head[0x3D]) << 8) |
                             (static_cast<unsigned char>(head[0x3E]) << 16) |
                             (static_cast<std::uint32_t>(static_cast<unsigned char>(head[0x3F])) << 24);
    char pe[6] = {};
    in.seekg(peOffset);
    if (in.read(pe, sizeof pe) && pe[0] == 'P' && pe[1] == 'E') {
      unsigned machine = static_cast<unsigned char>(pe[4]) | (static_cast<unsigned char>(pe[5]) << 8);
      return (machine == 0x8664 || machine == 0xAA64) ? "x64" : "x86";
    }
  }
  return "x86";
}

namespace {
// The key follows the running executable's file name without extension, so a renamed executable
// reads a different key.
std::string ProgramKey() { return "Software\\Quorvell\\" + ExtractFileNameNoExt(GetModuleFileName()); }
}  // namespace

std::string GetAccessPath() { return RegistryReadString(ProgramKey(), "AccessPath"); }
std::string GetExcelPath() { return RegistryReadString(ProgramKey(), "ExcelPath"); }

// An empty path gives the empty text instead of the missing-file error text of GetExeVersionText.
std::string GetAccessVersion() {
  std::string p = GetAccessPath();
  return p.empty() ? "" : GetExeVersionText(p);
}

std::string GetExcelVersion() {
  std::string p = GetExcelPath();
  return p.empty() ? "" : GetExeVersionText(p);
}

// An empty path opens no file, so GetExeArch gives "x86".
std::string GetAccessArch() { return GetExeArch(GetAccessPath()); }
std::string GetExcelArch() { return GetExeArch(GetExcelPath()); }

// The first non-empty of LC_ALL, LC_MESSAGES and LANG is used. The code is the text before the
// first "_", "." or "@", lowercased: "de_DE.UTF-8" gives "de", which gives "German".
std::string GetSystemLanguage() {
  std::string locale;
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      locale = v;
      break;
    }
  }
  std::string code = LowerCase(locale.substr(0, locale.find_first_of("_.@")));
  static const struct {
    const char* code;
    const char* name;
  } names[] = {{"en", "English"},    {"de", "German"},   {"fr", "French"},  {"es", "Spanish"},    {"it", "Italian"},
               {"pt", "Portuguese"}, {"nl", "Dutch"},    {"sv", "Swedish"}, {"da", "Danish"},     {"nb", "Norwegian"},
               {"no", "Norwegian"},  {"fi", "Finnish"},  {"pl", "Polish"},  {"cs", "Czech"},      {"sk", "Slovak"},
               {"hu", "Hungarian"},  {"ro", "Romanian"}, {"ru", "Russian"}, {"uk", "Ukrainian"},  {"el", "Greek"},
               {"tr", "Turkish"},    {"ar", "Arabic"},   {"he", "Hebrew"},  {"zh", "Chinese"},    {"ja", "Japanese"},
               {"ko", "Korean"},     {"hi", "Hindi"},    {"th", "Thai"},    {"vi", "Vietnamese"}, {"id", "Indonesian"},
               {"bg", "Bulgarian"},  {"hr", "Croatian"}, {"sr", "Serbian"}, {"sl", "Slovenian"},  {"lt", "Lithuanian"},
               {"lv", "Latvian"},    {"et", "Estonian"}, {"ca", "Catalan"}};
  // An unset locale, "C" or "POSIX" counts as English. A code not in the table is returned as it
  // is, for example "eo".
  if (code.empty() || code == "c" || code == "posix") return "English";
  for (const auto& n : names)
    if (code == n.code) return n.name;
  return code;
}

// Reads the C library's current locale, not the environment variables; in the default "C" locale
// the result is '.'.
char GetDecimalSeparator() {
  const std::lconv* conv = std::localeconv();
  return conv && conv->decimal_point && *conv->decimal_point ? conv->decimal_point[0] : '.';
}
