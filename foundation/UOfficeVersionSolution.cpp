/*
 * Decides, from an error message and from the program's and Access's architectures and Access's
 * version, whether to suggest installing the Access Database Engine or reinstalling the program
 * for the other architecture. Check clears the last result and then sets Hint and Keyword through
 * one of the two setters. It answers true only when a keyword was set.
 */
#include "foundation/UOfficeVersionSolution.h"

#include "foundation/UVersionUtil.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"

TOfficeVersionSolution::TOfficeVersionSolution()
    : TOfficeVersionSolution(GetAppArch(), GetAccessArch(), GetAccessVersion()) {}

TOfficeVersionSolution::TOfficeVersionSolution(std::string appArch, std::string accessArch, std::string accessVersion)
    : FAppArch(std::move(appArch)), FAccessArch(std::move(accessArch)), FAccessVersion(std::move(accessVersion)) {}

bool TOfficeVersionSolution::IsOldAccess(const std::string& accessVersion) {
  if (accessVersion.empty()) return true;
  const size_t v = accessVersion.find('v');
  int major = 0;
  if (v != std::string::npos) {
    const size_t dot = accessVersion.find('.', v + 1);
    // For "v16.0 build 1" the digits between 'v' and the next dot give 16; with no 'v', major
    // stays 0 and the version counts as old.
    major = StrToIntDef(accessVersion.substr(v + 1, dot == std::string::npos ? std::string::npos : dot - v - 1), 0);
  }
  return major < 12;
}

void TOfficeVersionSolution::SetEngineFix() {
  FHint =
      "If you can not open Office 2007 and above file (*.accdb, *.xlsx), please download and install "
      "Microsoft Access Database Engine.";
  FKeyword = "office_engine";
}

void TOfficeVersionSolution::SetArchFix() {
  FHint = ReplaceAll("Please reinstall Kestrix {ChangeToArch} version. ", "{ChangeToArch}",
                     FAppArch == "x64" ? "x86" : "x64");
  FKeyword = "arch";
}

bool TOfficeVersionSolution::Check(const std::string& message) {
  FHint.clear();
  FKeyword.clear();
  const bool accdb = ContainsStr(message, ".accdb");
  // Only messages naming an .mdb or .accdb file or an ODBC alias failure are looked at.
  if (!ContainsStr(message, ".mdb") && !accdb && !ContainsStr(message, "Cannot create ODBC alias")) return false;
  const bool old = IsOldAccess(FAccessVersion);
  if (FAppArch == "x86") {
    // An x86 program gets a fix only for .accdb, when Access is x64 or an old x86 Access.
    if (accdb && (FAccessArch == "x64" || (FAccessArch == "x86" && old))) SetEngineFix();
  } else if (FAppArch == "x64") {
    if (accdb) {
      if (old || FAccessArch == "x86") SetEngineFix();
    } else if (FAccessVersion.empty() || FAccessArch == "x86") {
      SetArchFix();
    }
  }
  return !FKeyword.empty();
}
