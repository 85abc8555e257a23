// A result whose columns share a name, or have none (a query's aliases):
// every format writes every column with the type of its own values, read
// back by independent readers; JSON tells the names apart as XML does, so a
// strict reader (one that refuses a name twice) takes every record.
#include <gtest/gtest.h>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

class ColumnNamesRun : public e2e::TUnattendedRun {};

const char kCheck[] = R"py(import csv, json, sys
import xml.etree.ElementTree as ET
import openpyxl

def strict(pairs):
    names = [name for name, _ in pairs]
    if len(names) != len(set(names)):
        raise ValueError("a name twice: %r" % names)
    return dict(pairs)

with open("out.json", encoding="utf-8") as f:
    data = json.load(f, object_pairs_hook=strict)
assert data == {"rows": [{"x": 1, "x_2": 2, "_": 3, "y": "a", "y_2": 4.5}]}, data

with open("out.csv", encoding="utf-8", newline="") as f:
    rows = list(csv.reader(f))
assert rows == [["x", "x", "", "y", "y"], ["1", "2", "3", "a", "4.5"]], rows
with open("out.csv", encoding="utf-8", newline="") as f:
    assert f.read().split("\r\n")[1] == '1,2,3,"a",4.5'

sheet = openpyxl.load_workbook("out.xlsx").active
cells = [list(r) for r in sheet.iter_rows(values_only=True)]
assert cells[1] == [1, 2, 3, "a", 4.5], cells

record = ET.parse("out.xml").getroot()[0]
assert [(e.tag, e.text) for e in record] == [("x", "1"), ("x_2", "2"), ("_", "3"), ("y", "a"), ("y_2", "4.5")]

with open("out.sql", encoding="utf-8") as f:
    script = f.read()
assert "values (1,2,3,'a',4.5)" in script, script
print("ok")
)py";

}  // namespace

TEST_F(ColumnNamesRun, ColumnsOfOneNameOrNoneKeepTheirValuesInEveryFormat) {
  const std::string sql = "select 1 as x, 2 as x, 3 as ``, 'a' as y, 4.5 as y";
  const struct {
    const char* file;
    std::string keys;
  } formats[] = {
      {"out.json", "DestType=Json\r\nJsonFormat=Array With Name\r\nArrayName=rows\r\n"},
      {"out.csv", ""},  // numbers stand bare (DestQuotedNumber=0): each column's own type counts
      {"out.xlsx", "DestType=Excel\r\nSheetName=data\r\n"},
      {"out.xml", "DestType=Xml\r\n"},
      {"out.sql", "DestType=Sql\r\nDestDBType=Mysql\r\nDestTable=t\r\nDestMode=Insert\r\n"},
  };
  for (const auto& f : formats) {
    const auto run = Run(
        {"session=" + Session(std::string(f.file) + ".uld", "", f.file, f.keys, sql), "logfile=r.log"});
    EXPECT_EQ(0, run.Code) << f.file << "\n" << run.Output;
    EXPECT_EQ("", run.Output) << f.file;
  }
  kxtest::WriteFile(FDir + "/check.py", kCheck);
  std::string output;
  EXPECT_EQ(0, kxtest::RunCommand("cd '" + FDir + "' && /usr/bin/python3 check.py 2>&1", &output)) << output;
}
