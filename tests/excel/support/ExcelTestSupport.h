#pragma once
// What the Excel tests share: a source structure, a driver that runs a writer
// as the record loop does, and the independent readers that check a workbook
// (tests/excel/read_workbook.py with openpyxl and xlrd).
#include <charconv>
#include <string>
#include <variant>
#include <vector>

#include "database/UTableStruct.h"
#include "engine/UFileWriter.h"
#include "platform/db/FieldType.h"
#include "tests/support/TestEnv.h"

namespace kxexcel {

struct TColumnDef {
  std::string Name;
  TFieldType Type;
};
using TRows = std::vector<std::vector<std::string>>;

inline TTableStruct* MakeSourceStruct(const std::string& table, const std::vector<TColumnDef>& columns) {
  auto* ts = new TTableStruct();
  ts->TableName = table;
  for (const auto& c : columns) {
    ts->SourceColumnNames.Add(c.Name);
    ts->FieldTypes[c.Name] = c.Type;
  }
  return ts;
}

// BeforeWork, one BeginRecord/SetValue.../Write per row, AfterWork; a record
// whose SetValue or Write raises is counted and skipped, as the record loop
// does. Answers the number of failed records.
inline int RunWriter(TFileWriter& writer, TTableStruct* source, const TRows& rows) {
  if (source) writer.InitBySourceTableStruct(source);
  writer.BeforeWork();
  int failed = 0;
  for (const auto& row : rows) {
    try {
      writer.BeginRecord();
      for (size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
      writer.Write();
    } catch (const std::exception&) {
      ++failed;
    }
  }
  writer.AfterWork();
  return failed;
}

// A cell as the readers should see it: none, a number or a text.
using TCell = std::variant<std::monostate, double, std::string>;
inline TCell N(double v) { return v; }
inline TCell S(const std::string& v) { return v; }
inline TCell None() { return std::monostate{}; }
struct TSheet {
  std::string Name;
  std::vector<std::vector<TCell>> Rows;
};

inline std::string JsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      static const char* hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

inline std::string ToJson(const std::vector<TSheet>& sheets) {
  std::string out = "[";
  for (size_t s = 0; s < sheets.size(); ++s) {
    out += (s ? "," : "") + std::string("{\"name\":") + JsonText(sheets[s].Name) + ",\"rows\":[";
    for (size_t r = 0; r < sheets[s].Rows.size(); ++r) {
      out += r ? ",[" : "[";
      const auto& row = sheets[s].Rows[r];
      for (size_t c = 0; c < row.size(); ++c) {
        if (c) out += ",";
        if (std::holds_alternative<double>(row[c])) {
          char buf[64];
          auto res = std::to_chars(buf, buf + sizeof buf, std::get<double>(row[c]));
          out.append(buf, res.ptr);
        } else if (std::holds_alternative<std::string>(row[c])) {
          out += JsonText(std::get<std::string>(row[c]));
        } else {
          out += "null";
        }
      }
      out += "]";
    }
    out += "]}";
  }
  return out + "]";
}

// Runs read_workbook.py; empty when the reader sees exactly the expected
// sheets, else what it printed.
inline std::string CheckWorkbook(const std::string& reader, const std::string& file, const std::vector<TSheet>& want) {
  const std::string expected = kxtest::NewTempDir("want") + "/want.json";
  kxtest::WriteFile(expected, ToJson(want));
  std::string output;
  int rc = kxtest::RunCommand(
      "/usr/bin/python3 '" KX_EXCEL_READ_SCRIPT "' " + reader + " '" + file + "' '" + expected + "' 2>&1", &output);
  return rc == 0 ? std::string() : output.empty() ? std::string("exit ") + std::to_string(rc) : output;
}

// How each reader shows two texts of a workbook: "ctl" U+0001 "end" and
// "line1" CR LF "line2" TAB "tab". openpyxl leaves "_x0001_" undecoded (it
// takes out only "_x005F" escapes); LibreOffice keeps a line break as LF.
struct TReaderTexts {
  const char* Reader;
  std::string Control;
  std::string Lines;
};
inline std::vector<TReaderTexts> ReaderTexts() {
  return {{"openpyxl", "ctl_x0001_end", "line1\r\nline2\ttab"},
          {"xlrd",
           "ctl\x01"
           "end",
           "line1\r\nline2\ttab"},
          {"libreoffice",
           "ctl\x01"
           "end",
           "line1\nline2\ttab"}};
}

// Empty when the two workbooks hold the same parts, byte for byte, the times
// of the document properties aside; else what differs.
inline std::string SameParts(const std::string& file, const std::string& other) {
  std::string output;
  int rc = kxtest::RunCommand("/usr/bin/python3 '" KX_EXCEL_READ_SCRIPT "' same '" + file + "' '" + other + "' 2>&1",
                              &output);
  return rc == 0 ? std::string() : output.empty() ? std::string("exit ") + std::to_string(rc) : output;
}

}  // namespace kxexcel
