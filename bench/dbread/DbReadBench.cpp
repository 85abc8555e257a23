// Streaming read benchmark: rows per second and peak memory of reading a
// table to its end, for several row counts (peak memory must not grow with
// them), and the time an early stop takes.
//   kx_bench_dbread fill <rows> | read <rows> | rawread <rows> | stop <rows>
// "read" goes through the export's database reader, "rawread" through the
// query component alone.
// The server comes from KESTRIX_TEST_MYSQL_HOST/PORT/USER/PASSWORD.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/BenchServer.h"
#include "database/UDBConvertObjectFactory.h"
#include "database/UDBObjectFactory.h"
#include "platform/db/Uni.h"

namespace {

using kxbench::Env;
using kxbench::PeakMegabytes;

// Opens a plain connection at once. Fill, RawRead and the drain query in Stop each get their own.
std::unique_ptr<TUniConnection> Connect() {
  auto c = kxbench::ServerConnection();
  c->Open();
  return c;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Recreates the table, then inserts rows 1..rows from the seq_<from>_to_<to> sequence table in
// chunks of 100,000, one statement each. For example, 250,000 rows give 1-100000, 100001-200000
// and 200001-250000, because min caps the last chunk at rows.
void Fill(long rows) {
  auto c = Connect();
  c->ExecSQL("CREATE DATABASE IF NOT EXISTS kx_bench CHARACTER SET utf8mb4");
  // USE selects kx_bench so that the unqualified seq_ table in the INSERT below is found there.
  c->ExecSQL("USE kx_bench");
  c->ExecSQL("DROP TABLE IF EXISTS kx_bench.rows_table");
  c->ExecSQL(
      "CREATE TABLE kx_bench.rows_table (id INT PRIMARY KEY, name VARCHAR(40), city VARCHAR(30),"
      " amount DECIMAL(12,2), ratio DOUBLE, created DATETIME, flag TINYINT, code CHAR(8),"
      " note TEXT, qty INT UNSIGNED)");
  const long chunk = 100000;
  auto start = std::chrono::steady_clock::now();
  for (long from = 1; from <= rows; from += chunk) {
    long to = std::min(rows, from + chunk - 1);
    c->ExecSQL(
        "INSERT INTO kx_bench.rows_table SELECT seq, CONCAT('name ', seq), ELT(1 + seq % 4, 'Oslo',"
        " 'Lyon', 'Graz', 'Porto'), seq * 1.25, seq / 7, '2024-01-01' + INTERVAL seq SECOND, seq % 2,"
        " LPAD(seq, 8, '0'), REPEAT('x', seq % 50), seq % 1000 FROM seq_" +
        std::to_string(from) + "_to_" + std::to_string(to));
  }
  std::printf("fill: %ld rows in %.1f s\n", rows, Seconds(start));
}

void RawRead(long rows) {
  auto c = Connect();
  TUniQuery q(c.get());
  // The query reads forward only, as the drain query in Stop does. The peak RSS printed below
  // shows whether memory grows with the row count.
  q.UniDirectional = true;
  q.SQL = "SELECT * FROM kx_bench.rows_table WHERE id <= " + std::to_string(rows);
  auto start = std::chrono::steady_clock::now();
  q.Open();
  long n = 0;
  size_t bytes = 0;
  std::string value;
  for (; !q.Eof(); q.Next()) {
    for (int i = 0; i < q.FieldCount(); ++i) {
      // Each field is turned into text and only its length is summed. value is one string reused
      // for every field, so the texts do not pile up.
      value = q.Fields(i).AsString();
      bytes += value.size();
    }
    ++n;
  }
  double s = Seconds(start);
  std::printf("rawread: %8ld rows  %6.2f s  %9.0f rows/s  %6.1f MB text  peak RSS %6.1f MB\n", n, s, n / s,
              bytes / 1048576.0, PeakMegabytes());
}

// The logon side of the export: a factory whose connection points at the server.
std::unique_ptr<TDBObjectFactory> Logon() {
  // The factory's own connection gets the same environment values as ServerConnection and is
  // opened here, so the reader made from it starts on a live connection.
  auto f = std::make_unique<TDBObjectFactory>("Mysql");
  TUniConnection& c = *f->GetConnection();
  c.Server = Env("KESTRIX_TEST_MYSQL_HOST");
  c.Port = std::atoi(Env("KESTRIX_TEST_MYSQL_PORT").c_str());
  c.Username = Env("KESTRIX_TEST_MYSQL_USER");
  c.Password = Env("KESTRIX_TEST_MYSQL_PASSWORD");
  c.Open();
  return f;
}

// The convert factory lives only for this call, while the reader it creates is given f's
// connection. Read and Stop keep f alive as long as they use the reader.
std::unique_ptr<TUniDBReader> TableReader(TDBObjectFactory& f, long rows) {
  TDBConvertObjectFactory convert;
  convert.SetConnection(f.GetConnection());
  auto reader = convert.CreateDBReader();
  reader->SetSourceKind("Query");
  reader->SetSql("SELECT * FROM kx_bench.rows_table WHERE id <= " + std::to_string(rows));
  return reader;
}

void Read(long rows) {
  auto f = Logon();
  auto reader = TableReader(*f, rows);
  auto start = std::chrono::steady_clock::now();
  reader->Open();
  // openSeconds is measured from the same start as s, so the total time printed later includes it.
  const double openSeconds = Seconds(start);
  // The record count is taken after Open and printed as count, beside n, the number of rows
  // actually walked.
  const int count = reader->GetRecordCount();
  long n = 0;
  size_t bytes = 0;
  const int columns = reader->GetFieldCount();
  for (; reader->HasNext(); reader->Next()) {
    // Only the sizes of the filtered values are summed, which keeps the per-row work small and the
    // same for every row.
    for (int i = 0; i < columns; ++i) bytes += reader->FilteredValue(i).size();
    ++n;
  }
  reader->Close();
  double s = Seconds(start);
  std::printf("read: %8ld rows (count %d, open %.2f s)  %6.2f s  %9.0f rows/s  %6.1f MB text  peak RSS %6.1f MB\n", n,
              count, openSeconds, s, n / s, bytes / 1048576.0, PeakMegabytes());
}

// Times ending a read early. After 1000 rows the reader's Close is timed. Then a plain
// forward-only query on a second connection is stopped at the same point and its Close is timed;
// the message calls that second figure reading the rest.
void Stop(long rows) {
  auto f = Logon();
  auto reader = TableReader(*f, rows);
  reader->Open();
  // HasNext ends the loop early when the query yields fewer than 1000 rows.
  for (int i = 0; i < 1000 && reader->HasNext(); ++i) reader->Next();
  auto start = std::chrono::steady_clock::now();
  reader->Close();
  double abortSeconds = Seconds(start);
  auto c2 = Connect();
  TUniQuery drain(c2.get());
  drain.UniDirectional = true;
  drain.SQL = "SELECT * FROM kx_bench.rows_table WHERE id <= " + std::to_string(rows);
  drain.Open();
  for (int i = 0; i < 1000 && !drain.Eof(); ++i) drain.Next();
  start = std::chrono::steady_clock::now();
  drain.Close();
  double drainSeconds = Seconds(start);
  std::printf("stop after 1000 of %ld rows: the reader's Close %.3f s; reading the rest instead %.3f s\n", rows,
              abortSeconds, drainSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    // The usage text names fill, read and stop, but rawread is accepted too.
    std::fprintf(stderr, "usage: %s fill|read|stop <rows>\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  // atol gives 0 for text that is not a number. "read x" then walks no rows (id <= 0), and "fill
  // x" inserts none.
  const long rows = std::atol(argv[2]);
  try {
    if (mode == "fill")
      Fill(rows);
    else if (mode == "read")
      Read(rows);
    else if (mode == "rawread")
      RawRead(rows);
    else if (mode == "stop")
      Stop(rows);
    else
      return 2;
  } catch (const std::exception& e) {
    // A server or query error ends with 1, while a short command line or an unknown mode ends with
    // 2.
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  return 0;
}
