// Packages that are damaged or hostile are refused with a message that says what
// is wrong; nothing crashes, and the workbook object stays usable.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "XlsxReadSupport.h"
#include "ooxml/XLSZip.h"
#include "platform/rtl/Classes.h"
#include "tests/support/TestEnv.h"

using namespace xlsxread;

namespace {

// Prefix of the relationship type URIs; Rel appends a short type name such as "worksheet" to it.
const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string Rels(const std::string& ABody) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + ABody +
         "</Relationships>";
}
// One relationship element; Rels wraps a run of them in the package relationships root.
std::string Rel(const std::string& AId, const std::string& AType, const std::string& ATarget) {
  return "<Relationship Id=\"" + AId + "\" Type=\"" + kRel + AType + "\" Target=\"" + ATarget + "\"/>";
}

// A small sound package; each case changes one part.
std::map<std::string, std::string> Sound() {
  // The sheet holds A1 as shared string 0 with style 1 and B1 as the number 2; styles.xml has one
  // font and two cell formats and sharedStrings.xml one string, which the failing cases below
  // exceed (style 7, string 5, font 9).
  return {
      {"_rels/.rels", Rels(Rel("rId1", "officeDocument", "xl/workbook.xml"))},
      {"xl/workbook.xml",
       "<workbook xmlns=\"m\" xmlns:r=\"r\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml") + Rel("rId2", "styles", "styles.xml") +
            Rel("rId3", "sharedStrings", "sharedStrings.xml"))},
      {"xl/styles.xml",
       "<styleSheet xmlns=\"m\"><fonts><font><sz val=\"11\"/></font></fonts><cellXfs><xf/><xf fontId=\"0\"/>"
       "</cellXfs></styleSheet>"},
      {"xl/sharedStrings.xml", "<sst xmlns=\"m\"><si><t>one</t></si></sst>"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"m\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\" s=\"1\"><v>0</v></c><c r=\"B1\">"
       "<v>2</v></c></row></sheetData></worksheet>"},
  };
}

// The entries come from a std::map, so they are added in name order rather than in the order Sound
// lists them.
std::string Build(const std::map<std::string, std::string>& AParts) {
  std::vector<std::pair<std::string, std::string>> entries(AParts.begin(), AParts.end());
  return Package(entries);
}

TEST(XlsxDamaged, TheSoundPackageIsRead) {
  TXLSSpreadsheet wb;
  Load(wb, Build(Sound()));
  // GetItems(0) is the only sheet; (1, 0) is B1, whose number comes back as the text "2".
  EXPECT_EQ(wb.GetItems(0)->GetAsString(0, 0), "one");
  EXPECT_EQ(wb.GetItems(0)->GetAsString(1, 0), "2");
}

// Each case puts its text in one part of the sound package and expects the load error to contain
// the message; matching a substring lets the full message carry more, such as the part's name.
TEST(XlsxDamaged, WhatIsWrongIsSaid) {
  struct Case {
    const char* Part;
    std::string Text;
    const char* Message;
  } cases[] = {
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"m\"><sheetData><row><c r=\"A1\" s=\"7\"><v>1</v></c></row>"
       "</sheetData></worksheet>",
       "Style index 7 is out of range"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"m\"><sheetData><row><c r=\"A1\" t=\"s\"><v>5</v></c></row>"
       "</sheetData></worksheet>",
       "Shared string index \"5\" in \"xl/worksheets/sheet1.xml\" is out of range: \"xl/sharedStrings.xml\" holds 1 "
       "string"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"m\"><sheetData><row><c r=\"XFE1\"><v>1</v></c></row>"
       "</sheetData></worksheet>",
       "Cell reference \"XFE1\" is out of range"},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"m\"><sheetData><row r=\"1048577\"/></sheetData></worksheet>",
       "Row 1048577 is out of range"},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"m\"><cols><col min=\"0\" max=\"2\"/></cols></worksheet>",
       "Column range 0:2 is out of range"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"m\"><sheetData><row><c r=\"A1\"><f t=\"shared\" si=\"70000\"/>"
       "</c></row></sheetData></worksheet>",
       "Shared formula index 70000 is out of range"},
      {"xl/styles.xml", "<styleSheet xmlns=\"m\"><cellXfs><xf fontId=\"9\"/></cellXfs></styleSheet>",
       "fontId 9 is out of range"},
      {"xl/styles.xml",
       "<styleSheet xmlns=\"m\"><numFmts><numFmt numFmtId=\"2000000000\" formatCode=\"0\"/>"
       "</numFmts></styleSheet>",
       "Number format id 2000000000 is out of range"},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"m\"><sheetData><row><c r=\"A1\"><v>1",
       "Unexcpected end of file in XML"},
      {"_rels/.rels", Rels(""), "Can not find workbook in OPC"},
      {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", "styles", "styles.xml")), "OPC Item is not of excpected type"},
      {"xl/worksheets/_rels/sheet1.xml.rels", Rels(Rel("rId1", "drawing", "../workbook.xml")),
       "Cyclic relationships in OPC"},
  };
  for (const Case& c : cases) {
    auto parts = Sound();
    // operator[] adds the part when Sound lacks it, as in the last case, where a new sheet
    // relationships part points its drawing back at workbook.xml.
    parts[c.Part] = c.Text;
    const std::string message = LoadError(Build(parts));
    EXPECT_NE(message.find(c.Message), std::string::npos) << c.Message << ": " << message;
  }
}

// An entry that claims to inflate to far more than its data can hold is refused
// before anything is inflated.
// The extended properties are only carried: a part that the package names but
// lacks, holds empty, or that is no XML refuses nothing and is written anew.
TEST(XlsxDamaged, AnAppPartThatCannotBeKeptIsMadeAnew) {
  // nullptr means the package relationships name docProps/app.xml but the entry is absent; the
  // others are empty, unclosed XML, and a DTD declaring an entity.
  const char* const cases[] = {nullptr, "", "<Properties><Company>unclosed</Properties>",
                               "<!DOCTYPE p [<!ENTITY e \"x\">]><Properties>&e;</Properties>"};
  for (const char* app : cases) {
    SCOPED_TRACE(app ? app : "missing");
    std::map<std::string, std::string> parts = Sound();
    parts["_rels/.rels"] = Rels(Rel("rId1", "officeDocument", "xl/workbook.xml") +
                                Rel("rId2", "extended-properties", "docProps/app.xml"));
    if (app) parts["docProps/app.xml"] = app;
    TXLSSpreadsheet wb;
    Prepare(wb);
    ASSERT_NO_THROW(Load(wb, Build(parts)));
    const std::string written = Entry(Save(wb), "docProps/app.xml");
    // The written part lists the sheet name S and keeps nothing read from the old one, such as
    // Company, so it was made from the workbook rather than copied.
    EXPECT_NE(written.find("<vt:lpstr>S</vt:lpstr>"), std::string::npos) << written;
    EXPECT_EQ(written.find("Company"), std::string::npos) << written;
  }
}

TEST(XlsxDamaged, AZipEntryClaimingMoreThanItHoldsIsRefused) {
  std::string package = Build(Sound());
  // The uncompressed size of the sheet's central directory record, made 2 GiB - 1.
  const std::string name = "xl/worksheets/sheet1.xml";
  // rfind finds the name's last occurrence, which is its central directory record, since that
  // record follows the local entries and this sheet is the last entry in name order.
  const size_t central = package.rfind(name);
  ASSERT_NE(central, std::string::npos);
  // A ZIP central directory record has a fixed 46-byte header right before the file name, and the
  // 4-byte little-endian uncompressed size sits at offset 24 of it.
  const size_t sizeAt = central - 46 + 24;
  // Bytes FF FF FF 7F, read little-endian, give 0x7FFFFFFF.
  for (int i = 0; i < 4; ++i) package[sizeAt + i] = char(i == 3 ? 0x7F : 0xFF);
  EXPECT_NE(LoadError(package).find("claims more data than it holds"), std::string::npos) << LoadError(package);
}

// A reading that fails leaves the component empty and able to read and write again;
// reading a file names the file.
TEST(XlsxDamaged, AFailedReadLeavesAUsableWorkbook) {
  auto parts = Sound();
  // The shared strings part ends inside an element, so its parse fails partway through the read.
  parts["xl/sharedStrings.xml"] = "<sst xmlns=\"m\"><si><t>one";
  TXLSSpreadsheet wb;
  EXPECT_THROW(Load(wb, Build(parts)), Exception);
  // No sheet from the failed read remains.
  EXPECT_EQ(wb.GetCount(), 0);
  Load(wb, Build(Sound()));
  EXPECT_EQ(wb.GetItems(0)->GetAsString(0, 0), "one");
  EXPECT_FALSE(Save(wb).empty());

  const std::string file = kxtest::NewTempDir("damaged") + "/bad.xlsx";
  kxtest::WriteFile(file, Build(parts));
  wb.SetFilename(file);
  try {
    wb.Read();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // rfind with position 0 matches only at the start, so the message must begin with the file's
    // name.
    EXPECT_EQ(std::string(e.what()).rfind("Can not read \"" + file + "\": ", 0), 0u) << e.what();
  }
}

// A workbook whose rewriting fails part way (the file size limit is reached) is
// left as it was, and no temporary file stays beside it.
TEST(XlsxDamaged, ARewriteThatFailsLeavesTheWorkbookAsItWas) {
  const std::string dir = kxtest::NewTempDir("rewrite");
  const std::string file = dir + "/book.xlsx";
  const std::string before = Build(Sound());
  kxtest::WriteFile(file, before);
  // The file-size limit and the ignored SIGXFSZ are set only in the child, so the test process
  // itself is not limited; the child exits 0 only when the write throws.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Limits only what the child writes, 8192 bytes: reading the small package is unaffected, but
    // nearly 3000 added rows make the rewrite exceed it.
    const rlimit limit{8192, 8192};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int code = 1;
    try {
      TXLSSpreadsheet wb;
      wb.SetFilename(file);
      wb.Read();
      for (int r = 1; r < 3000; ++r) wb.GetItems(0)->SetAsString(0, r, "row " + std::to_string(r));
      wb.Write();
    } catch (const Exception&) {
      code = 0;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail";
  EXPECT_EQ(kxtest::ReadFile(file), before);
  // The directory holds only book.xlsx, so the failed rewrite left no temporary or other file
  // beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

}  // namespace
