// A password on the command line is hidden from the process list: what the
// process's argument memory shows is the same whatever the password's length,
// the other arguments still show, and the program still reads the password.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace {

// The arguments laid out one after the other as the system lays them out,
// and what a process list shows of them (NULs read as blanks, the blanks at
// the end dropped).
struct TArgs {
  std::string Memory;
  std::vector<char*> Argv;

  explicit TArgs(const std::vector<std::string>& args) {
    for (const auto& a : args) Memory += a + '\0';
    std::size_t at = 0;
    for (const auto& a : args) {
      Argv.push_back(Memory.data() + at);
      at += a.size() + 1;
    }
  }
  std::string Shown() const {
    std::string shown = Memory;
    for (char& c : shown)
      if (c == '\0') c = ' ';
    return shown.substr(0, shown.find_last_not_of(' ') + 1);
  }
};

}  // namespace

TEST(HiddenParam, ThePasswordShowsAsOneStarWhateverItsLength) {
  const struct {
    std::vector<std::string> Args;
    int Index;
    std::string Shown;
  } cases[] = {
      {{"kestrix", "mysql_password=a", "mysql_server=db"}, 1, "kestrix mysql_password=* mysql_server=db"},
      {{"kestrix", "mysql_password=secret word", "mysql_server=db"}, 1, "kestrix mysql_password=* mysql_server=db"},
      {{"kestrix", "mysql_server=db", std::string("mysql_password=") + std::string(300, 'p')},
       2,
       "kestrix mysql_server=db mysql_password=*"},
      {{"kestrix", "mysql_password=", "x=1"}, 1, "kestrix mysql_password= x=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[static_cast<std::size_t>(c.Index)]);
    TArgs args(c.Args);
    const std::size_t size = args.Memory.size();
    SetCommandLine(static_cast<int>(args.Argv.size()), args.Argv.data());
    HideParamValue(c.Index);
    EXPECT_EQ(args.Shown(), c.Shown);
    EXPECT_EQ(args.Memory.size(), size);
    // The pointers lead to the arguments where they now lie, and the program
    // reads every argument as given.
    for (std::size_t i = 0; i < c.Args.size(); ++i) {
      if (int(i) != c.Index) {
        EXPECT_EQ(std::string(args.Argv[i]), c.Args[i]);
      }
      if (i > 0) {
        EXPECT_EQ(ParamStr(int(i)), c.Args[i]);
      }
    }
  }
  SetCommandLine(0, nullptr);
}
