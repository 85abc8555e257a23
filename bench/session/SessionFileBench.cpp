// Loads and saves session files of a given size (188 MB unless told): the
// load is what opening a session does with its file (the conversion type, the
// section, every model's keys, all from one read of the file) without the
// sample rows that opening then asks of the server; the save writes every
// model's keys. Two shapes: a query session whose SQL text makes up the size,
// and a session whose file holds that much in many short lines (notes kept in
// other sections).
//   kx_bench_session [megabytes] [folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct TFigures {
  std::vector<double> open, save;
};

void Report(const char* shape, std::size_t size, TFigures f) {
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("%-6s %7.1f MB  load: median %.2f s (min %.2f)  save: median %.2f s (min %.2f)\n", shape,
              static_cast<double>(size) / 1e6, median(f.open), *std::min_element(f.open.begin(), f.open.end()),
              median(f.save), *std::min_element(f.save.begin(), f.save.end()));
}

}  // namespace

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 188;
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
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
    const std::string file = dir + "/kx_bench_session_" + shape.name + ".ulq";
    const std::string copy = dir + "/kx_bench_session_" + shape.name + "_saved.ulq";
    {
      const std::string text = shape.make(bytes);
      WriteFileAtomic(file, text);
    }
    TFigures figures;
    std::size_t sqlSize = 0;
    for (int round = 0; round < 3; ++round) {
      auto start = std::chrono::steady_clock::now();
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
      figures.open.push_back(Seconds(start));
      auto* convert = CheckedCast<TConvertSession>(session.get());
      sqlSize = CheckedCast<TQuerySourceOptions>(convert->GetSourceSetOptions()->FSourceOptions.get())
                    ->FQueryOptions->FSql.size();
      DeleteFile(copy);
      start = std::chrono::steady_clock::now();
      session->SaveAs(copy);
      figures.save.push_back(Seconds(start));
    }
    Report(shape.name, static_cast<std::size_t>(FileSize(file)), figures);
    std::printf("       SQL text read: %zu bytes\n", sqlSize);
    DeleteFile(file);
    DeleteFile(copy);
  }
  CurrentSessionObjectFactory = nullptr;
  SourceDBObjectFactory = nullptr;
  SourceDBConvertObjectFactory = nullptr;
  return 0;
}
