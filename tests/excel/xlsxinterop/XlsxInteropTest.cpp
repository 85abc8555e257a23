// Workbooks from the writer read back by Python's zipfile, xmllint, openpyxl and xlrd.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "excel/XLSWriteXLSX.h"
#include "platform/rtl/Classes.h"
#include "spreadsheet/WbManager.h"
#include "tests/support/TestEnv.h"

namespace {

using Value = std::variant<std::monostate, double, std::string>;

std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string JsonNumber(double v) {
  char buf[40];
  return std::string(buf, XLSXNumberToChars(v, buf));
}

struct Sheet {
  std::string Name;
  std::vector<std::vector<Value>> Rows;
};

// Writes the sheets through the model and the writer, then runs the readers.
void CheckWithReaders(const std::vector<Sheet>& ASheets) {
  TXLSErrorManager errors;
  TWbManager m(nullptr, &errors);
  m.CreateData();
  m.SetVersion(xvExcel2007);
  std::string json = "{\"sheets\": [";
  for (std::size_t i = 0; i < ASheets.size(); ++i) {
    TWbDataWorksheet* ws = m.Worksheets()->Add(-1);
    ws->Name = ASheets[i].Name;
    json += (i ? ", " : "") + std::string("{\"name\": ") + JsonText(ASheets[i].Name) + ", \"rows\": [";
    for (std::size_t r = 0; r < ASheets[i].Rows.size(); ++r) {
      json += r ? ", [" : "[";
      for (std::size_t c = 0; c < ASheets[i].Rows[r].size(); ++c) {
        const Value& v = ASheets[i].Rows[r][c];
        if (c) json += ", ";
        if (auto* d = std::get_if<double>(&v)) {
          ws->Cells().SetFloat(int(c), int(r), 0, *d);
          json += JsonNumber(*d);
        } else if (auto* s = std::get_if<std::string>(&v)) {
          ws->Cells().SetString(int(c), int(r), 0, *s);
          json += JsonText(*s);
        } else {
          json += "null";
        }
      }
      json += "]";
    }
    json += "]}";
    ws->Cells().CalcDimension();
  }
  json += "]}";
  m.BeforeWrite();
  const std::string dir = kxtest::NewTempDir();
  {
    TFileStream f(dir + "/book.xlsx", fmCreate);
    TXLSWriteXLSX writer(&m, nullptr);
    writer.SaveToStream(f);
  }
  kxtest::WriteFile(dir + "/expected.json", json);
  std::string output;
  EXPECT_EQ(kxtest::RunCommand("/usr/bin/python3 '" KX_XLSX_CHECK_SCRIPT "' '" + dir + "/book.xlsx' '" + dir +
                                   "/expected.json'",
                               &output),
            0)
      << output;
}

TEST(XlsxInterop, ValuesAndTypesOfMixedCells) {
  Sheet data{"Data", {}};
  data.Rows.push_back({std::string("id"), std::string("amount"), std::string("name"), std::string("note")});
  const std::string texts[] = {"caf\xC3\xA9",
                               "\xE6\xBC\xA2\xE5\xAD\x97",
                               "emoji \xF0\x9F\x98\x80",
                               "line1\r\nline2",
                               "tab\there",
                               std::string("ctl\x01") + "x",
                               "_x0041_",
                               " padded ",
                               "<tag> & \"quotes\"",
                               "12.5"};
  int r = 0;
  for (const std::string& t : texts) {
    ++r;
    data.Rows.push_back({double(r), r * 1.25 - 3.1, t, r % 2 ? Value(std::string("odd")) : Value()});
  }
  data.Rows.push_back({1e20, -0.000015, 9007199254740993.0, 0.1 + 0.2});
  Sheet second{"Second sheet", {{std::string("only text")}, {Value(), 42.0}}};
  CheckWithReaders({data, second});
}

}  // namespace
