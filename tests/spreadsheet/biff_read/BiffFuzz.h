#pragma once
// A bounded mutation fuzzer over the compound-file reader and the BIFF reader:
// workbooks are damaged at random (bytes flipped, lengths and counts set to
// edge values, pieces cut, repeated or dropped), either as whole compound
// files or inside their record stream, and read. Reading may refuse a file
// with an exception; anything else (a crash, a hang, a sanitizer finding) is a
// fault.
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/cfb/CompoundFile.h"
#include "tests/spreadsheet/biff_read/BiffReadSupport.h"

namespace biffread {

struct TFuzzStats {
  long Runs = 0;
  long Read = 0;
  long Refused = 0;
};

inline std::string Mutate(std::string data, std::mt19937& rng) {
  auto pick = [&](std::size_t n) { return n ? std::size_t(rng() % n) : 0; };
  static const uint16_t kWords[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x2020, 0x2021, 0x7FFF, 0x8000, 0xFFFE, 0xFFFF};
  int ops = 1 + int(rng() % 6);
  for (int i = 0; i < ops && !data.empty(); ++i) {
    std::size_t at = pick(data.size());
    switch (rng() % 7) {
      case 0: data[at] = char(data[at] ^ (1 << (rng() % 8))); break;
      case 1: data[at] = char(rng()); break;
      case 2:
        if (at + 1 < data.size()) {
          uint16_t w = kWords[pick(std::size(kWords))];
          data[at] = char(w & 0xFF);
          data[at + 1] = char(w >> 8);
        }
        break;
      case 3: data.resize(at); break;
      case 4: data.insert(at, data.substr(pick(data.size()), 1 + pick(64))); break;
      case 5: data.erase(at, 1 + pick(64)); break;
      case 6: data.insert(at, std::string(1 + pick(16), char(rng()))); break;
    }
  }
  return data;
}

// Reads mutants of the seeds (compound files holding a "Workbook" stream)
// until the time is up.
inline TFuzzStats FuzzReaders(const std::vector<std::string>& seeds, double seconds, uint32_t seed) {
  TFuzzStats stats;
  std::mt19937 rng(seed);
  std::vector<std::string> streams;
  for (const auto& s : seeds) {
    TCompoundFile f;
    f.LoadFromBytes(s);
    streams.push_back(f.ReadStream("Workbook"));
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    std::size_t n = rng() % seeds.size();
    std::string input;
    switch (rng() % 3) {
      case 0: input = Mutate(seeds[n], rng); break;         // the compound file itself
      case 1: input = Xls(Mutate(streams[n], rng)); break;  // the records inside it
      default: input = Mutate(streams[n], rng); break;      // records as a plain file
    }
    ++stats.Runs;
    TBook b;
    try {
      b.LoadBytes(input);
      DumpCells(b.Model);
      ++stats.Read;
    } catch (const Exception&) {
      ++stats.Refused;
    }
  }
  return stats;
}

}  // namespace biffread
