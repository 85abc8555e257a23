// The query window's grid over a result of a million rows, drawn offscreen:
// the seconds until the first rows are shown, until every row is there and
// the last is current (Ctrl+End), and for scrolling from the first row to the
// last in 500 steps (each step drawn), and the peak memory.
//   kx_bench_grid fill | show
// The server comes from KESTRIX_TEST_MYSQL_HOST/PORT/USER/PASSWORD.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "bench/BenchServer.h"
#include "platform/db/Uni.h"
#include "ui/forms/main/UPanDBGrid.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kScrollSteps = 500;

// Runs the event loop until the condition holds.
void WaitUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

void Fill() {
  auto c = kxbench::ServerConnection();
  c->Open();
  c->ExecSQL("CREATE DATABASE IF NOT EXISTS kx_bench CHARACTER SET utf8mb4");
  c->ExecSQL("USE kx_bench");  // the sequence table is looked up there
  c->ExecSQL("DROP TABLE IF EXISTS kx_bench.grid");
  c->ExecSQL(
      "CREATE TABLE kx_bench.grid (id INT PRIMARY KEY, name VARCHAR(40), n INT, price DECIMAL(10,2), "
      "stamp DATETIME, note VARCHAR(100))");
  c->ExecSQL(
      "INSERT INTO kx_bench.grid SELECT seq, CONCAT('name ', seq), seq % 1000, seq / 7, "
      "'2024-01-01' + INTERVAL seq SECOND, REPEAT('x', seq % 60) FROM seq_1_to_" +
      std::to_string(kRows));
}

int Show(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  auto logon = kxbench::ServerConnection();
  logon->Database = "kx_bench";
  TPanDBGrid grid;
  grid.SetEditing(true);  // as the query window's grid
  grid.resize(1200, 800);
  grid.show();
  QElapsedTimer clock;
  clock.start();
  grid.OpenQuery(logon.get(), "select id, name, n, price, stamp, note from kx_bench.grid", false);
  WaitUntil([&] { return grid.Model()->FetchedCount() > 0; });
  grid.viewport()->repaint();
  const double open = clock.nsecsElapsed() / 1e9;

  clock.restart();
  grid.setFocus();
  grid.GoToLast();
  WaitUntil([&] { return grid.Model()->AllFetched() && grid.CurrentRow() == grid.Model()->FetchedCount() - 1; });
  grid.viewport()->repaint();
  const double all = clock.nsecsElapsed() / 1e9;
  if (grid.Model()->FetchedCount() != kRows) {
    std::fprintf(stderr, "%d rows, not %d\n", grid.Model()->FetchedCount(), kRows);
    return 1;
  }

  QScrollBar* bar = grid.verticalScrollBar();
  clock.restart();
  for (int i = 0; i <= kScrollSteps; ++i) {
    bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * i / kScrollSteps));
    grid.viewport()->repaint();
  }
  const double scroll = clock.nsecsElapsed() / 1e9;
  std::printf("open %.3f s  all %.3f s  scroll %.3f s (%.3f ms a step)  peak %.0f MB\n", open, all, scroll,
              scroll * 1000 / (kScrollSteps + 1), kxbench::PeakMegabytes());
  grid.CloseQuery();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "fill") {
    Fill();
    return 0;
  }
  if (mode == "show") return Show(argc, argv);
  std::fprintf(stderr, "usage: kx_bench_grid fill | show\n");
  return 2;
}
