// The user's locale changes nothing in the package but the document times.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <regex>

#include "XlsxTestSupport.h"

using namespace xlsxtest;

namespace {

// Every part of a workbook written while the process runs under the locale, with
// the document times masked.
std::vector<std::pair<std::string, std::string>> WrittenUnder(const char* ALocale, char& AListSeparator) {
  setenv("LC_ALL", ALocale, 1);
  std::setlocale(LC_ALL, "");
  std::locale::global(std::locale(""));
  std::vector<std::pair<std::string, std::string>> parts;
  {
    Book b(-1, false);
    TWbDataWorksheet* s = b.AddSheet("Zahlen");
    s->Cells().SetString(0, 0, 0, "Betrag");
    s->Cells().SetFloat(1, 0, 0, 1234.5678);
    s->Cells().SetFloat(2, 0, 0, 0.5);
    s->Cells().SetFloat(3, 0, 0, 1e-7);
    s->Cells().SetFloat(4, 0, 0, 12.34);
    parts = Entries(b.Save());
    AListSeparator = b.Manager.ListSeparator();
  }
  static const std::regex times("(<dcterms:(created|modified)[^>]*>)[^<]*");
  for (auto& p : parts) p.second = std::regex_replace(p.second, times, "$1T");
  return parts;
}

TEST(XlsxLocale, GermanLocaleWritesTheSameParts) {
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 not generated (scripts/bootstrap)";
  const char* old = std::getenv("LC_ALL");
  const std::string saved = old ? old : "";
  char cSeparator = 0, deSeparator = 0;
  auto c = WrittenUnder("C.UTF-8", cSeparator);
  auto de = WrittenUnder("de_DE.UTF-8", deSeparator);
  if (old)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  std::setlocale(LC_ALL, "C");
  std::locale::global(std::locale::classic());

  ASSERT_EQ(c.size(), de.size());
  for (std::size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(c[i].first, de[i].first);
    EXPECT_EQ(c[i].second, de[i].second) << c[i].first;
  }
  std::string sheet;
  for (auto& p : de)
    if (p.first == "xl/worksheets/sheet1.xml") sheet = p.second;
  EXPECT_NE(sheet.find("<v>1234.5678</v>\r</c>\r<c r=\"C1\" >\r<v>0.5</v>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<v>1E-7</v>\r</c>\r<c r=\"E1\" >\r<v>12.34</v>"), std::string::npos) << sheet;
  // The model's own list separator follows the locale and is back after the save.
  EXPECT_EQ(cSeparator, ',');
  EXPECT_EQ(deSeparator, ';');
}

}  // namespace
