#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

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
    {"value written as given", "[S]\r\n", "S", "k", "a \"b\" 'c", "[S]\r\nk=a \"b\" 'c\r\n"},
    {"blanks at the ends kept by quotes", "[S]\r\n", "S", "k", " x ", "[S]\r\nk=\" x \"\r\n"},
    {"quotes around the value kept by quotes", "[S]\r\n", "S", "k", "'x'", "[S]\r\nk=\"'x'\"\r\n"},
};
}  // namespace

// Every rule holds alike when each call reads the file and when a scope
// reads it once (its index of sections and keys answers).
TEST(IniFile, ReadsWithPrivateProfileRules) {
  std::string dir = kxtest::NewTempDir();
  int n = 0;
  for (bool scoped : {false, true})
    for (const auto& c : kReads) {
      std::string file = dir + "/r" + std::to_string(++n) + ".ini";
      std::string bytes(c.file, std::char_traits<char>::length(c.file));
      if (std::string(c.name) == "UTF-16 LE file") bytes.assign(c.file, 18);
      kxtest::WriteFile(file, bytes);
      std::unique_ptr<TIniFileScope> scope(scoped ? new TIniFileScope(true) : nullptr);
      TIniFile ini(file);
      EXPECT_EQ(ini.ReadString(c.section, c.key, "(default)"), c.expected) << c.name << (scoped ? " (scope)" : "");
    }
}

TEST(IniFile, WritesInPlaceWithCrLf) {
  std::string dir = kxtest::NewTempDir();
  int n = 0;
  for (bool scoped : {false, true})
    for (const auto& c : kWrites) {
      std::string file = dir + "/w" + std::to_string(++n) + ".ini";
      if (*c.before) kxtest::WriteFile(file, c.before);
      std::unique_ptr<TIniFileScope> scope(scoped ? new TIniFileScope(true) : nullptr);
      TIniFile ini(file);
      ini.WriteString(c.section, c.key, c.value);
      if (scope) scope->Commit();
      EXPECT_EQ(kxtest::ReadFile(file), c.after) << c.name << (scoped ? " (scope)" : "");
    }
}

class IniFileModes : public testing::TestWithParam<bool> {};

// Whatever a value holds at its ends (blanks, a tab, quotes), it reads back
// as it was written; and a file written so reads the same to a new reader.
TEST_P(IniFileModes, EveryValueReadsBackAsWritten) {
  const std::string file = kxtest::NewTempDir() + "/exact.ini";
  const std::vector<std::string> values = {", ",    "  Town \xC3\xA9", " ",   "\t",  "\"", "\"\"", "''",
                                           "\"x\"", " \"x\" ",         "\"|", "a\"", "x ", ""};
  {
    std::unique_ptr<TIniFileScope> scope(GetParam() ? new TIniFileScope(true) : nullptr);
    TIniFile ini(file);
    for (size_t i = 0; i < values.size(); ++i) ini.WriteString("S", "k" + std::to_string(i), values[i]);
    for (size_t i = 0; i < values.size(); ++i)
      EXPECT_EQ(ini.ReadString("S", "k" + std::to_string(i), "?"), values[i]) << i;
    if (scope) scope->Commit();
  }
  TIniFile again(file);
  TStringList lines;
  again.ReadSectionValues("S", lines);
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(again.ReadString("S", "k" + std::to_string(i), "?"), values[i]) << i;
    EXPECT_EQ(lines[static_cast<int>(i)], "k" + std::to_string(i) + "=" + values[i]) << i;
  }
}
INSTANTIATE_TEST_SUITE_P(DirectAndScoped, IniFileModes, testing::Bool());

TEST_P(IniFileModes, TypedValuesSectionsAndDeletes) {
  std::string file = kxtest::NewTempDir() + "/t.ini";
  std::unique_ptr<TIniFileScope> scope(GetParam() ? new TIniFileScope(true) : nullptr);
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
  if (scope) scope->Commit();
  EXPECT_EQ(kxtest::ReadFile(file), "[S]\r\nOn=1\r\nF=2.5\r\n\r\n");
  TIniFile bad(kxtest::NewTempDir() + "/missing/x.ini");
  EXPECT_EQ(bad.ReadString("S", "k", "d"), "d");
  if (scope) {
    bad.WriteString("S", "k", "v");
    EXPECT_THROW(scope->Commit(), EIniFileException);
  } else {
    EXPECT_THROW(bad.WriteString("S", "k", "v"), EIniFileException);
  }
}

TEST_P(IniFileModes, LongValueRoundTrip) {
  std::string file = kxtest::NewTempDir() + "/long.ini";
  std::unique_ptr<TIniFileScope> scope(GetParam() ? new TIniFileScope(true) : nullptr);
  std::string value;
  for (int i = 0; value.size() < 300000; ++i) value += "col" + std::to_string(i) + ",";
  value.resize(300000);
  TIniFile ini(file);
  ini.WriteString("Unload", "Columns", value);
  ini.WriteString("Unload", "After", "x");
  EXPECT_EQ(ini.ReadString("Unload", "Columns", ""), value);
  EXPECT_EQ(ini.ReadString("Unload", "After", ""), "x");
  if (scope) scope->Commit();
  EXPECT_EQ(kxtest::ReadFile(file), "[Unload]\r\nColumns=" + value + "\r\nAfter=x\r\n");
}

namespace {
ino_t InodeOf(const std::string& file) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  return st.st_ino;
}
}  // namespace

// A scope reads a file once, under any spelling of its path: a change on disk
// meanwhile is not seen until the scope ends.
TEST(IniFileScope, ReadsEachFileOnce) {
  const std::string dir = kxtest::NewTempDir();
  const std::string file = dir + "/s.ini";
  kxtest::WriteFile(file, "[S]\r\nk=old\r\n");
  {
    TIniFileScope scope;
    EXPECT_EQ(TIniFile(file).ReadString("S", "k", ""), "old");
    kxtest::WriteFile(file, "[S]\r\nk=new\r\n");
    EXPECT_EQ(TIniFile(dir + "/./s.ini").ReadString("S", "k", ""), "old");
    EXPECT_EQ(TMemIniFile(file).ReadString("S", "k", ""), "old");
    EXPECT_TRUE(TIniFile(file).ContainsText("K=OLD"));
    EXPECT_FALSE(TIniFile(file).ContainsText("K=OLD", true));
    EXPECT_TRUE(TIniFile(file).ContainsText("k=old", true));
    {
      TIniFileScope inner;  // an inner scope sees what the outer one read
      EXPECT_EQ(TIniFile(file).ReadString("S", "k", ""), "old");
    }
  }
  EXPECT_EQ(TIniFile(file).ReadString("S", "k", ""), "new");
  {  // outside a batch a write reaches the file at once
    TIniFileScope scope;
    TIniFile(file).WriteString("S", "w", "1");
    EXPECT_EQ(kxtest::ReadFile(file), "[S]\r\nk=new\r\nw=1\r\n");
    EXPECT_EQ(TIniFile(file).ReadString("S", "w", ""), "1");
  }
}

// Changes stay in the scope's copy until Commit writes the file, once; a scope
// that changed nothing writes nothing, and one that ends uncommitted drops its
// changes.
TEST(IniFileScope, WritesEachChangedFileOnceAtCommit) {
  const std::string dir = kxtest::NewTempDir();
  const std::string file = dir + "/s.ini";
  kxtest::WriteFile(file, "[S]\r\na=1\r\n");
  ino_t before = InodeOf(file);
  {
    TIniFileScope scope(true);
    TIniFile ini(file);
    ini.WriteString("S", "a", "2");
    ini.WriteString("S", "b", "3");
    ini.WriteString("T", "c", "4");
    ini.DeleteKey("S", "b");
    EXPECT_EQ(TIniFile(file).ReadString("T", "c", ""), "4");
    EXPECT_EQ(kxtest::ReadFile(file), "[S]\r\na=1\r\n");  // nothing on disk yet
    scope.Commit();
    EXPECT_EQ(kxtest::ReadFile(file), "[S]\r\na=2\r\n\r\n[T]\r\nc=4\r\n");
    EXPECT_NE(InodeOf(file), before);  // replaced whole
    before = InodeOf(file);
    scope.Commit();  // nothing changed since
    ini.DeleteKey("S", "missing");
    ini.EraseSection("missing");
    scope.Commit();
    EXPECT_EQ(InodeOf(file), before);
  }
  {
    TIniFileScope scope(true);
    TIniFile(file).WriteString("S", "a", "dropped");
  }
  EXPECT_EQ(TIniFile(file).ReadString("S", "a", ""), "2");
  EXPECT_EQ(InodeOf(file), before);
}

// Line breaks of every kind are read alike, and a file written back has CR LF
// after every line, blank lines and comments kept.
TEST(IniFile, MixedLineBreaksAndRepeatedEdits) {
  const std::string dir = kxtest::NewTempDir();
  const std::string file = dir + "/m.ini";
  for (bool scoped : {false, true}) {
    kxtest::WriteFile(file, "; top\r[S]\rk=1\r\n\n[T]\nj=2\r\r\nlast=3");
    std::unique_ptr<TIniFileScope> scope(scoped ? new TIniFileScope(true) : nullptr);
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "1");
    EXPECT_EQ(ini.ReadString("T", "j", ""), "2");
    EXPECT_EQ(ini.ReadString("T", "last", ""), "3");
    // Lines replaced again and again, removed and added: each keeps its own
    // text while the others stay as read.
    const std::string longValue(100000, 'x');
    for (int i = 0; i < 5; ++i) {
      ini.WriteString("S", "k", i % 2 ? longValue : std::to_string(i));
      ini.WriteString("T", "n" + std::to_string(i), "v" + std::to_string(i));
    }
    ini.DeleteKey("T", "n1");
    ini.DeleteKey("T", "n3");
    ini.WriteString("T", "n5", "v5");
    ini.EraseSection("S");
    ini.WriteString("S", "k", "again");
    EXPECT_EQ(ini.ReadString("T", "n4", ""), "v4");
    if (scope) scope->Commit();
    EXPECT_EQ(kxtest::ReadFile(file),
              "; top\r\n[T]\r\nj=2\r\n\r\nlast=3\r\nn0=v0\r\nn2=v2\r\nn4=v4\r\nn5=v5\r\n\r\n[S]\r\nk=again\r\n")
        << (scoped ? "scope" : "direct");
  }
}

// A TMemIniFile made inside a scope holds its own copy of the scope's text:
// later changes on either side stay on that side.
TEST(IniFileScope, MemIniFileCopiesTheScopesText) {
  const std::string file = kxtest::NewTempDir() + "/c.ini";
  kxtest::WriteFile(file, "[S]\r\nread=1\r\n");
  TIniFileScope scope(true);
  TIniFile ini(file);
  ini.WriteString("S", "k", "before");
  TMemIniFile copy(file);
  ini.WriteString("S", "k", "after");
  ini.WriteString("S", "other", "o");
  copy.WriteString("S", "mine", "m");
  EXPECT_EQ(copy.Text(), "[S]\r\nread=1\r\nk=before\r\nmine=m\r\n");
  EXPECT_EQ(ini.ReadString("S", "mine", "(none)"), "(none)");
  scope.Commit();
  EXPECT_EQ(kxtest::ReadFile(file), "[S]\r\nread=1\r\nk=after\r\nother=o\r\n");
}

// ContainsText answers alike for a file as read and for one whose lines were
// changed since (each line then searched on its own).
TEST(IniFileScope, ContainsTextBeforeAndAfterChanges) {
  struct Case {
    const char* text;
    bool matchCase;
    bool expected;
  };
  const Case cases[] = {
      {"[unload]", false, true}, {"[UNLOAD]", true, false}, {"key=VALUE", false, true}, {"value\r\n", false, false},
      {"value[", false, false},  {"VALUEX", false, false},  {"alue", true, true},       {"LAST", false, true},
      {"", false, true},         {"z", false, false},
  };
  const std::string file = kxtest::NewTempDir() + "/f.ini";
  kxtest::WriteFile(file, "[Unload]\r\nkey=Value\r\n[Next]\nlast");
  for (bool changed : {false, true}) {
    TIniFileScope scope;
    TIniFile ini(file);
    if (changed) ini.WriteString("Unload", "key", "Value");  // same text, the line now its own
    for (const auto& c : cases)
      EXPECT_EQ(ini.ContainsText(c.text, c.matchCase), c.expected)
          << '"' << c.text << '"' << (changed ? " (changed)" : "");
  }
  EXPECT_THROW(TIniFile(file + ".missing").ContainsText("x"), EFOpenError);
}
