// Loads and saves session files of a given size (188 MB unless told): the
// load is what opening a session does with its file (the conversion type, the
// section, every model's keys, all from one read of the file) without the
// sample rows that opening then asks of the server; the save writes every
// model's keys. Two shapes: a query session whose SQL text makes up the size,
// and a session whose file holds that much in many short lines (notes kept in
// other sections).
//   kx_bench_session [megabytes] [folder] [sql|lines] [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "database/UDBConvertObjectFactory.h"
#include "database/UDBObjectFactory.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UQuerySourceOptions.h"
#include "engine/USourceSetOptions.h"
#include "foundation/UConvertTypeOptions.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "ui/UPlexorinSessionObjectFactory.h"

namespace {

const char kHead[] =
    "[Unload]\r\nConvertType=QueryToSelectFile\r\nSourceType=Query\r\nDestType=Csv\r\nSourceStoreType=\r\n"
    "SourceSchema=kestrix_demo\r\n";
const char kTail[] =
    "DestFile=export/big.csv\r\nEncoding=UTF-8\r\nDestDelimiter=,\r\nDestQuotedBy=\"\r\nDestQuotedNumber=0\r\n"
    "DestHeader=-1\r\nDestTrailing=0\r\nDestReplaceCRLF=0\r\nLoadRowsType=All\r\nLoadRows=0\r\nSkipRows=0\r\n"
    "ErrorsToAllow=50\r\nLogFile=\r\n";

// A query session whose SQL text (one line, its breaks as markers) fills the size.
std::string SqlSession(std::size_t bytes) {
  std::string text = kHead;
  text += "Sql=SELECT id, name FROM customers WHERE id IN (0";
  for (int i = 1; text.size() < bytes; ++i) {
    text += ", " + std::to_string(i);
    if (i % 20 == 0) text += "{<br>}";
  }
  text += ")\r\n";
  return text + kTail;
}

// A small query session followed by sections of many short lines.
std::string LinesSession(std::size_t bytes) {
  std::string text = kHead;
  text += "Sql=SELECT id, name FROM customers\r\n";
  text += kTail;
  for (int section = 0; text.size() < bytes; ++section) {
    text += "\r\n[Notes" + std::to_string(section) + "]\r\n";
    for (int i = 0; i < 10000 && text.size() < bytes; ++i)
      text += "Note" + std::to_string(i) + "=kept by the user, not read by the program\r\n";
  }
  return text;
}

// Wall time and the process's CPU time (user and system): on a busy machine
// the CPU time still tells what the work costs.
struct TClock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = CpuSeconds();
  static double CpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }
};

struct TFigures {
  std::vector<double> open, save, openCpu, saveCpu;
  void Add(std::vector<double>& wall, std::vector<double>& cpu, const TClock& since) {
    wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - since.wall).count());
    cpu.push_back(TClock::CpuSeconds() - since.cpu);
  }
};

void Report(const char* shape, std::size_t size, const TFigures& f) {
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  auto least = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
  std::printf("%-6s %7.1f MB  load: median %.2f s (min %.2f, cpu %.2f)  save: median %.2f s (min %.2f, cpu %.2f)\n",
              shape, static_cast<double>(size) / 1e6, median(f.open), least(f.open), median(f.openCpu), median(f.save),
              least(f.save), median(f.saveCpu));
}

std::string LoadAverage() {
  std::string text;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, f)) text = line;
    std::fclose(f);
  }
  return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 188;
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
  const std::string only = argc > 3 ? argv[3] : "";  // one shape ("sql" or "lines"), else both
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  const auto bytes = static_cast<std::size_t>(megabytes * 1e6);
  // The database objects the query source is made with (no logon: loading
  // reads only the file).
  TDBObjectFactory database("Mysql");
  TDBConvertObjectFactory convert;
  convert.SetConnection(database.GetConnection());
  SourceDBObjectFactory = &database;
  SourceDBConvertObjectFactory = &convert;
  auto factory = TConvertSessionObjectFactory::Create<TPlexorinSessionObjectFactory>();
  CurrentSessionObjectFactory = factory.get();
  struct {
    const char* name;
    std::string (*make)(std::size_t);
  } shapes[] = {{"sql", SqlSession}, {"lines", LinesSession}};
  for (const auto& shape : shapes) {
    if (!only.empty() && only != shape.name) continue;
    const std::string file = dir + "/kx_bench_session_" + shape.name + ".ulq";
    const std::string copy = dir + "/kx_bench_session_" + shape.name + "_saved.ulq";
    {
      const std::string text = shape.make(bytes);
      WriteFileAtomic(file, text);
    }
    TFigures figures;
    std::size_t sqlSize = 0;
    const std::string loadBefore = LoadAverage();
    for (int round = 0; round < rounds; ++round) {
      TClock start;
      std::unique_ptr<TTaskSession> session;
      {
        TIniFileScope scope;
        auto type = TConvertTypeOptions::CreateFromSessionFile(file);
        if (type->DestType == "SelectFile") type->DestType = TConvertTypeOptions::ReadUnloadFileType(file);
        session = factory->NewSessionByType(type.get());
        auto* convert = CheckedCast<TConvertSession>(session.get());
        const std::string section = TConvertTypeOptions::GetSessionSection(file);
        for (const auto& model : convert->GetModels()) {
          // The source's keys without the sample its set then reads from the server.
          if (model.get() == convert->GetSourceSetOptions())
            convert->GetSourceSetOptions()->FSourceOptions->LoadFromFile(file, section);
          else
            model->LoadFromFile(file, section);
        }
      }
      figures.Add(figures.open, figures.openCpu, start);
      auto* convert = CheckedCast<TConvertSession>(session.get());
      sqlSize = CheckedCast<TQuerySourceOptions>(convert->GetSourceSetOptions()->FSourceOptions.get())
                    ->FQueryOptions->FSql.size();
      DeleteFile(copy);
      start = TClock();
      session->SaveAs(copy);
      figures.Add(figures.save, figures.saveCpu, start);
    }
    Report(shape.name, static_cast<std::size_t>(FileSize(file)), figures);
    std::printf("       load average before and after: %s / %s\n", loadBefore.c_str(), LoadAverage().c_str());
    std::printf("       SQL text read: %zu bytes\n", sqlSize);
    DeleteFile(file);
    DeleteFile(copy);
  }
  CurrentSessionObjectFactory = nullptr;
  SourceDBObjectFactory = nullptr;
  SourceDBConvertObjectFactory = nullptr;
  return 0;
}
