// JSON dates with a date format state no instant other than the value's:
// a TIMESTAMP of any precision is written as its instant in UTC with "Z" and
// every digit of its fraction, whatever the server's zone (an offset, a named
// zone across its autumn change); a DATETIME and a DATE keep their own digits
// and get no zone. Python's datetime reads every TIMESTAMP back as the
// instant UNIX_TIMESTAMP gives, in one-table, query and tables-to-files runs,
// with the wizard's proposed formats and without. A query is evaluated in the
// session's own zone, and so is a view: a value in the hour Berlin's clocks
// show twice names no single instant, and is written as the server's text and
// counted.
#include <gtest/gtest.h>

#include "tests/e2e/cmdline/UnattendedRunSupport.h"

namespace {

class JsonInstant : public e2e::TUnattendedRun {
protected:
  void SetUp() override {
    TUnattendedRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StartOwnServer("", {"Europe/Berlin"});
  }
};

// check.py <json file> <expected tsv> <formatted 0|1> <ids of rows not stated>
// The records of "JSON Lines" (one run) or of an array named "rows".
const char kCheck[] = R"py(import datetime, decimal, json, sys

path, expected, formatted, unstated = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4].split(",")
text = open(path, encoding="utf-8").read()
records = [json.loads(l) for l in text.splitlines()] if text.startswith('{"') else list(json.loads(text).values())[0]
rows = [l.split("\t") for l in open(expected).read().splitlines()]
names = rows.pop(0)
epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)
problems = []
for record, row in zip(records, rows, strict=True):
    want = dict(zip(names, row))
    rid = want["id"]
    for c in names:
        if c in ("id",) or c.startswith("u_"):
            continue
        got, server = record[c], want[c]
        if c == "h":
            ok = got == (None if server == "NULL" else int(server))  # evaluated in the session's zone
        elif server == "NULL":
            ok = got is None
        elif not formatted or (c.startswith("ts") and rid in unstated):
            ok = got == server  # the server's text, as the session shows it
        else:
            digits = max(3, int(c[-1]) if c[-1].isdigit() else 0)
            stamp, _, fraction = got.rstrip("Z").partition(".")
            ok = len(fraction) == digits and "T" in got
            if c.startswith("ts"):
                # The instant UNIX_TIMESTAMP gives, to the microsecond.
                at = datetime.datetime.fromisoformat(got.replace("Z", "+00:00"))
                micro = (at - epoch) // datetime.timedelta(microseconds=1) if at.tzinfo else None
                ok = ok and got.endswith("Z") and decimal.Decimal(micro) == decimal.Decimal(want["u_" + c]) * 1000000
            elif c.startswith("dt"):
                ok = ok and "Z" not in got and datetime.datetime.fromisoformat(got) == datetime.datetime.fromisoformat(server)
            else:
                ok = ok and got == server + "T00:00:00.000"
        if not ok:
            problems.append("row %s %s: got %r, server %r" % (rid, c, got, server))
print("\n".join(problems) or "ok")
)py";

}  // namespace

TEST_F(JsonInstant, EveryTimestampReadsBackAsItsInstantInEveryZone) {
  // TIMESTAMP and DATETIME of every precision, and DATE; the values in UTC:
  // the two 02:30 of Berlin's autumn change, the first microsecond after its
  // spring change, the limits of TIMESTAMP, a fraction of nines.
  std::string columns = "id INT PRIMARY KEY", select = "SELECT 'id'", values = "id";
  std::string fields = "Fields=id###";
  for (int p = 0; p <= 6; ++p) {
    const std::string n = std::to_string(p), frac = p ? "." + std::string(size_t(p), 'f') : "";
    columns += ", ts" + n + " TIMESTAMP(" + n + ") NULL DEFAULT NULL, dt" + n + " DATETIME(" + n + ") NULL";
    select += ", 'ts" + n + "', 'u_ts" + n + "', 'dt" + n + "'";
    values += ", IFNULL(ts" + n + ", 'NULL'), IFNULL(UNIX_TIMESTAMP(ts" + n + "), 'NULL'), IFNULL(dt" + n + ", 'NULL')";
    // What the wizard proposes: six digits where the sample has a fraction.
    const std::string format = std::string("yyyy-mm-dd hh24:mi:ss") + (p ? ".ffffff" : "");
    fields += "|ts" + n + "##" + format + "#|dt" + n + "##" + format + "#";
  }
  columns += ", d DATE NULL";
  select += ", 'd'";
  values += ", IFNULL(d, 'NULL')";
  fields += "|d##yyyy-mm-dd#\r\n";
  const char* const instants[] = {"2024-10-27 00:30:00.123456", "2024-10-27 01:30:00.999999",
                                  "2024-03-31 01:00:00.000001", "1970-01-01 00:00:01",
                                  "2038-01-19 03:14:07.5",      "2024-02-29 23:59:59.999999"};
  std::string insert = "SET time_zone = '+00:00';\nINSERT INTO src VALUES ";
  for (size_t i = 0; i < std::size(instants); ++i) {
    insert += (i ? ",(" : "(") + std::to_string(i + 1);
    for (int p = 0; p <= 6; ++p) insert += std::string(",'") + instants[i] + "','" + instants[i] + "'";
    insert += std::string(",'") + std::string(instants[i]).substr(0, 10) + "')";
  }
  insert += ",(7";
  for (int p = 0; p <= 6; ++p) insert += ",NULL,NULL";
  insert += ",NULL);\n";
  e2e::RunSql(FServer, "USE `" + FSchema + "`;\nCREATE TABLE src (" + columns + ");\n" + insert +
                           "CREATE VIEW v AS SELECT id, ts6, HOUR(ts6) AS h FROM src;\n");

  for (const char* zone : {"+00:00", "+05:30", "Europe/Berlin"}) {
    SCOPED_TRACE(zone);
    FConn->ExecSQL(std::string("SET GLOBAL time_zone = '") + zone + "'");
    // The server's texts in a session of its own zone, and the instants.
    kxtest::WriteFile(FDir + "/want.tsv",
                      e2e::RunSql(FServer, "USE `" + FSchema + "`;\n" + select + " UNION ALL (SELECT " + values +
                                               " FROM src ORDER BY id);\n"));
    kxtest::WriteFile(FDir + "/view.tsv",
                      e2e::RunSql(FServer, "USE `" + FSchema +
                                               "`;\nSELECT 'id', 'ts6', 'u_ts6', 'h' UNION ALL (SELECT id, IFNULL(ts6, "
                                               "'NULL'), IFNULL(UNIX_TIMESTAMP(ts6), 'NULL'), IFNULL(h, 'NULL') FROM "
                                               "v ORDER BY id);\n"));
    const bool berlin = zone[0] == 'E';
    const std::string lines = "DestType=Json\r\nJsonFormat=JSON Lines\r\n";
    const struct {
      std::string name, session, file;
      bool formatted;
      std::string unstated;  // rows whose TIMESTAMPs name no single instant
      std::string want = "want.tsv";
    } runs[] = {
        {"table", Session("table.uld", "src", "table.json", lines + fields), "table.json", true, "-"},
        {"plain", Session("plain.uld", "src", "plain.json", lines), "plain.json", false, "-"},
        {"query", Session("query.uld", "", "query.json", lines + fields, "select * from src order by id"), "query.json",
         true, berlin ? "1,2" : "-"},
        {"files", "files.ula", "files/src.json", false, "-"},
        {"view",
         Session("view.uld", "v", "view.json", lines + "Fields=id###|ts6##yyyy-mm-dd hh24:mi:ss.ffffff#|h###\r\n"),
         "view.json", true, berlin ? "1,2" : "-", "view.tsv"},
    };
    kxtest::WriteFile(FDir + "/files.ula",
                      "[Unload]\r\nConvertType=TableSetToSelectFileSet\r\nSourceType=TableSet\r\n"
                      "DestType=JsonSet\r\nSourceSchema=" +
                          FSchema +
                          "\r\nSelectedItems=src\r\nDestFolder=files\r\nEncoding=UTF-8\r\n"
                          "JsonFormat=Array With Name\r\nArrayName=rows\r\n" +
                          fields);
    for (const auto& r : runs) {
      SCOPED_TRACE(r.name);
      const auto run = Run({"session=" + r.session, "logfile=" + r.name + ".log"});
      if (r.unstated != "-") {
        // Each TIMESTAMP column names its two values of the repeated hour.
        EXPECT_EQ(2, run.Code) << run.Output;
        EXPECT_TRUE(ToldOnStderr(run.Output,
                                 "2 values of the column \"ts6\" are times the clocks of the server's "
                                 "session show twice, which name no single instant: written as the "
                                 "server's text, without a zone, in \"" +
                                     r.file + "\"."))
            << run.Output;
      } else {
        EXPECT_EQ(0, run.Code) << run.Output;
      }
      kxtest::WriteFile(FDir + "/check.py", kCheck);
      std::string output;
      kxtest::RunCommand("cd '" + FDir + "' && /usr/bin/python3 check.py '" + r.file + "' " + r.want + " " +
                             (r.formatted ? "1 " : "0 ") + r.unstated + " 2>&1",
                         &output);
      EXPECT_EQ("ok\n", output);
    }
  }
}
