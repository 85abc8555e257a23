#include <gtest/gtest.h>

#include "platform/rtl/IniFiles.h"
#include "tests/support/TestEnv.h"

namespace {
struct ReadCase {
  const char* name;
  const char* file;
  const char* section;
  const char* key;
  const char* expected;
};

// Reads with the private-profile rules.
const ReadCase kReads[] = {
    {"plain", "[Unload]\r\nDestFile=a.csv\r\n", "Unload", "DestFile", "a.csv"},
    {"section and key ignore case", "[UNLOAD]\r\ndestfile=b\r\n", "unload", "DESTFILE", "b"},
    {"blanks around names and value", "[ Unload ]\r\n  Key  =  v w  \r\n", "Unload", "Key", "v w"},
    {"first key wins", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "1"},
    {"first section wins", "[S]\r\na=1\r\n[s]\r\nk=2\r\n", "S", "k", "(default)"},
    {"double quotes stripped", "[S]\r\nk=\" spaced \"\r\n", "S", "k", " spaced "},
    {"apostrophes stripped", "[S]\r\nk='x'\r\n", "S", "k", "x"},
    {"unmatched quote kept", "[S]\r\nk=\"x\r\n", "S", "k", "\"x"},
    {"inner quotes kept", "[S]\r\nk=a \"b\" c\r\n", "S", "k", "a \"b\" c"},
    {"comment lines are not keys", "[S]\r\n;k=1\r\n#k=2\r\nk=3\r\n", "S", "k", "3"},
    {"text after value is part of it", "[S]\r\nk=1 ; not a comment\r\n", "S", "k", "1 ; not a comment"},
    {"key of another section", "[A]\r\nk=1\r\n[B]\r\n", "B", "k", "(default)"},
    {"keys before any section", "k=1\r\n[S]\r\n", "S", "k", "(default)"},
    {"LF only and empty value", "[S]\nk=\nj=2\n", "S", "k", ""},
    {"value with equals sign", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
    {"Windows-1252 file", "[S]\r\nk=caf\xE9\r\n", "S", "k", "caf\xC3\xA9"},
    {"UTF-8 BOM", "\xEF\xBB\xBF[S]\r\nk=\xE2\x82\xAC\r\n", "S", "k", "\xE2\x82\xAC"},
    {"UTF-16 LE file", "\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0v\0", "S", "k", "v"},
};

struct WriteCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

const WriteCase kWrites[] = {
    {"new file", "", "Unload", "k", "v", "[Unload]\r\nk=v\r\n"},
    {"in place, other lines kept", "; head\r\n[S]\r\nA = 1\r\n; note\r\nb=2\r\n", "s", "a", "9",
     "; head\r\n[S]\r\nA=9\r\n; note\r\nb=2\r\n"},
    {"new key after last key of the section", "[S]\r\na=1\r\n\r\n[T]\r\nx=1\r\n", "S", "b", "2",
     "[S]\r\na=1\r\nb=2\r\n\r\n[T]\r\nx=1\r\n"},
    {"new section appended", "[S]\r\na=1\r\n", "T", "b", "2", "[S]\r\na=1\r\n\r\n[T]\r\nb=2\r\n"},
    {"LF file rewritten with CR LF", "[S]\na=1\n", "S", "a", "2", "[S]\r\na=2\r\n"},
    {"value written as given", "[S]\r\n", "S", "k", " x ", "[S]\r\nk= x \r\n"},
};
}  // namespace

TEST(IniFile, ReadsWithPrivateProfileRules) {
  std::string dir = kxtest::NewTempDir();
  int n = 0;
  for (const auto& c : kReads) {
    std::string file = dir + "/r" + std::to_string(++n) + ".ini";
    std::string bytes(c.file, std::char_traits<char>::length(c.file));
    if (std::string(c.name) == "UTF-16 LE file") bytes.assign(c.file, 18);
    kxtest::WriteFile(file, bytes);
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "(default)"), c.expected) << c.name;
  }
}

TEST(IniFile, WritesInPlaceWithCrLf) {
  std::string dir = kxtest::NewTempDir();
  int n = 0;
  for (const auto& c : kWrites) {
    std::string file = dir + "/w" + std::to_string(++n) + ".ini";
    if (*c.before) kxtest::WriteFile(file, c.before);
    TIniFile ini(file);
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(kxtest::ReadFile(file), c.after) << c.name;
  }
}

TEST(IniFile, TypedValuesSectionsAndDeletes) {
  std::string file = kxtest::NewTempDir() + "/t.ini";
  TIniFile ini(file);
  ini.WriteBool("S", "On", true);
  ini.WriteInteger("S", "N", -5);
  ini.WriteFloat("S", "F", 2.5);
  ini.WriteString("T", "x", "1");
  EXPECT_TRUE(ini.ReadBool("s", "on", false));
  EXPECT_EQ(ini.ReadString("S", "On", ""), "1");
  EXPECT_EQ(ini.ReadInteger("S", "N", 0), -5);
  EXPECT_EQ(ini.ReadInteger("S", "F", 7), 7);  // not an integer
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "F", 0), 2.5);
  TStringList keys;
  ini.ReadSection("S", keys);
  EXPECT_EQ(keys.ToVector(), (std::vector<std::string>{"On", "N", "F"}));
  ini.ReadSections(keys);
  EXPECT_EQ(keys.ToVector(), (std::vector<std::string>{"S", "T"}));
  ini.DeleteKey("S", "n");
  EXPECT_FALSE(ini.ValueExists("S", "N"));
  ini.EraseSection("t");
  EXPECT_FALSE(ini.SectionExists("T"));
  EXPECT_THROW(ini.WriteString("S", "Sql", "select 1\r\nfrom t"), EIniFileException);
  EXPECT_EQ(ini.ReadString("S", "Sql", "none"), "none");  // nothing half-written
  TIniFile bad(kxtest::NewTempDir() + "/missing/x.ini");
  EXPECT_EQ(bad.ReadString("S", "k", "d"), "d");
  EXPECT_THROW(bad.WriteString("S", "k", "v"), EIniFileException);
}

TEST(IniFile, LongValueRoundTrip) {
  std::string file = kxtest::NewTempDir() + "/long.ini";
  std::string value;
  for (int i = 0; value.size() < 300000; ++i) value += "col" + std::to_string(i) + ",";
  value.resize(300000);
  TIniFile ini(file);
  ini.WriteString("Unload", "Columns", value);
  ini.WriteString("Unload", "After", "x");
  EXPECT_EQ(ini.ReadString("Unload", "Columns", ""), value);
  EXPECT_EQ(ini.ReadString("Unload", "After", ""), "x");
}
