// The proposed fixes of the exception report for Access files, the file name
// of a link, and the web service's address setting.
#include <gtest/gtest.h>

#include "foundation/UOfficeVersionSolution.h"
#include "foundation/URegUtil.h"
#include "foundation/UWebUtil.h"

namespace {
const char kEngine[] =
    "If you can not open Office 2007 and above file (*.accdb, *.xlsx), please download and install Microsoft "
    "Access Database Engine.";
}

TEST(OfficeVersionSolution, ProposesTheFixForTheArchitectures) {
  struct {
    const char* appArch;
    const char* accessArch;
    const char* accessVersion;
    const char* message;
    const char* keyword;  // "" = no fix
    const char* hint;
  } cases[] = {
      // Only messages about Access files qualify.
      {"x86", "x64", "v16.0.1 build 1", "Table not found", "", ""},
      // x86 program: an .accdb file with a 64-bit Access, or an old 32-bit one.
      {"x86", "x64", "v16.0.1 build 1", "Cannot open c:\\a.accdb", "office_engine", kEngine},
      {"x86", "x86", "v11.0.1 build 1", "Cannot open c:\\a.accdb", "office_engine", kEngine},
      {"x86", "x86", "v16.0.1 build 1", "Cannot open c:\\a.accdb", "", ""},
      {"x86", "x64", "v16.0.1 build 1", "Cannot open c:\\a.mdb", "", ""},
      // x64 program: .accdb with an old or 32-bit Access gets the engine fix ...
      {"x64", "x64", "", "Cannot open a.accdb", "office_engine", kEngine},
      {"x64", "x86", "v16.0.1 build 1", "Cannot open a.accdb", "office_engine", kEngine},
      {"x64", "x64", "v16.0.1 build 1", "Cannot open a.accdb", "", ""},
      // ... other Access messages the other architecture when Access is unknown or 32-bit.
      {"x64", "x86", "v16.0.1 build 1", "Cannot create ODBC alias", "arch", "Please reinstall Kestrix x86 version. "},
      {"x64", "x64", "", "Cannot open a.mdb", "arch", "Please reinstall Kestrix x86 version. "},
      {"x64", "x64", "v16.0.1 build 1", "Cannot open a.mdb", "", ""},
      {"arm", "x64", "", "Cannot open a.accdb", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.appArch) + " / " + c.accessArch + " / " + c.accessVersion + " / " + c.message);
    TOfficeVersionSolution solution(c.appArch, c.accessArch, c.accessVersion);
    EXPECT_EQ(solution.Check(c.message), *c.keyword != 0);
    EXPECT_EQ(solution.Keyword(), c.keyword);
    EXPECT_EQ(solution.Hint(), c.hint);
  }
}

TEST(OfficeVersionSolution, OldAccessVersions) {
  EXPECT_TRUE(TOfficeVersionSolution::IsOldAccess(""));
  EXPECT_TRUE(TOfficeVersionSolution::IsOldAccess("v11.0.6566 build 8"));
  EXPECT_TRUE(TOfficeVersionSolution::IsOldAccess("vX.0 build 1"));
  EXPECT_FALSE(TOfficeVersionSolution::IsOldAccess("v12.0.4518 build 1014"));
}

TEST(WebUtil, UrlFileNameAndServiceAddress) {
  EXPECT_EQ(ExtractUrlFileName("https://host/dir/report.csv?x=1"), "report.csv?x=1");
  EXPECT_EQ(ExtractUrlFileName("https://host/dir/"), "");
  EXPECT_EQ(ExtractUrlFileName("report.csv"), "report.csv");
  EXPECT_EQ(UrlEncode("4.0.1.0 a&b"), "4.0.1.0%20a%26b");

  EXPECT_EQ(GetWebServiceUrl(), kDefaultWebServiceUrl);
  RegWriteString("Software\\Quorvell\\Kestrix", "WebServiceUrl", "https://service.test/api");
  EXPECT_EQ(GetWebServicePage("versioncheck.php"), "https://service.test/api/versioncheck.php");
}
