#pragma once
// Whether an error about an Access database file comes with a proposed fix:
// installing the Access Database Engine, or the program built for the other
// architecture. The exception report shows the fix and sends its keyword.
#include <string>

class TOfficeVersionSolution {
public:
  // The architectures default to the program's (GetAppArch) and the installed
  // Access's (GetAccessArch), its version to GetAccessVersion.
  TOfficeVersionSolution();
  TOfficeVersionSolution(std::string appArch, std::string accessArch, std::string accessVersion);

  // True when a fix applies to the message; Hint and Keyword then hold it.
  bool Check(const std::string& message);
  const std::string& Hint() const { return FHint; }
  const std::string& Keyword() const { return FKeyword; }

  // True when the version text ("v<major>.<minor>... build <n>") is empty or
  // its major number is below 12 (an unreadable number counts as 0).
  static bool IsOldAccess(const std::string& accessVersion);

private:
  void SetEngineFix();
  void SetArchFix();
  std::string FAppArch, FAccessArch, FAccessVersion;
  std::string FHint, FKeyword;
};
