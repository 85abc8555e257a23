/*
 * Each run draws a seed package, damages it through Damage and tries to read it, then write it
 * again, tallying the outcome in TFuzzStats. Damage either edits the raw zip bytes or unpacks the
 * parts with Entries, changes them and repacks them with Package. DamageText does the edits inside
 * one part's text. One mt19937, seeded once, drives every choice. The same seed therefore gives
 * the same sequence of inputs, though how many are tried depends on the time budget.
 */
#pragma once
// Reads damaged XLSX packages for a while: bytes of the zip flipped or cut, and
// parts damaged inside a sound zip (bytes changed, numbers made huge, slices
// repeated or removed, parts dropped). Each package is either read (and then
// written again) or refused with an exception; a crash or a hang is a finding.
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "XlsxReadSupport.h"
#include "excel/XLSSpreadsheet.h"
#include "ooxml/XLSZip.h"
#include "platform/rtl/Classes.h"

namespace xlsxfuzz {

// A package that reads but then throws while being written again is counted in both Read and
// Refused, so Read plus Refused can exceed Runs.
struct TFuzzStats {
  long Runs = 0, Read = 0, Refused = 0;
};

inline std::string DamageText(std::string s, std::mt19937& rng) {
  // Returns 0 for an empty range, so there is never a modulo by zero.
  auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(rng() % n); };
  static const char* const kNumbers[] = {"-1",          "0",          "2147483647", "2147483648", "-2147483649",
                                         "99999999999", "1048577",    "16385",      "65536",      "1e308",
                                         "nan",         "XFE1048577", "A0"};
  static const char* const kMarkup[] = {"<",
                                        ">",
                                        "\"",
                                        "&",
                                        "&#0;",
                                        "&#x110000;",
                                        "<![CDATA[",
                                        "<?x",
                                        "<!--",
                                        "/>",
                                        "</c>",
                                        "<c r=\"A1\" t=\"s\"><v>",
                                        "<row r=\"3\">",
                                        "xmlns:x=\"\""};
  // One to four edits, stopping early once a cut or an erase has emptied the text.
  const int edits = 1 + int(rng() % 4);
  for (int k = 0; k < edits && !s.empty(); ++k) {
    const size_t at = pick(s.size());
    switch (rng() % 7) {
      case 0: s[at] = char(rng()); break;
      case 1: s.resize(at); break;
      case 2: {
        // A number made extreme: the digits at that place are replaced.
        size_t b = at, e = at;
        while (b > 0 && (std::isdigit(static_cast<unsigned char>(s[b - 1])))) --b;
        while (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
        // With at on the 2 of 123, b and e span all of 123, which is replaced whole; away from
        // digits b equals e and the number is simply inserted.
        s.replace(b, e - b, kNumbers[rng() % (sizeof kNumbers / sizeof kNumbers[0])]);
        break;
      }
      case 3: {
        // The slice is 1 to 4096 bytes, shortened where the text ends.
        const size_t len = std::min<size_t>(s.size() - at, 1 + pick(4096));
        const std::string slice = s.substr(at, len);
        const int times = 1 + int(rng() % 64);
        // Growth stops once the text reaches 4 MiB (1 << 22 bytes), which the last insert may pass
        // by up to one slice.
        for (int t = 0; t < times && s.size() < (1u << 22); ++t) s.insert(at, slice);
        break;
      }
      case 4: s.erase(at, std::min<size_t>(s.size() - at, 1 + pick(256))); break;
      case 5: s.insert(at, kMarkup[rng() % (sizeof kMarkup / sizeof kMarkup[0])]); break;
      default: {
        const size_t other = pick(s.size());
        std::swap(s[at], s[other]);
        break;
      }
    }
  }
  return s;
}

inline std::string Damage(const std::string& ASeed, std::mt19937& rng) {
  // One input in four damages the zip container rather than its parts.
  if (rng() % 4 == 0) {
    // The zip itself.
    std::string s = ASeed;
    const int flips = 1 + int(rng() % 8);
    for (int k = 0; k < flips && !s.empty(); ++k) s[rng() % s.size()] = char(rng());
    if (rng() % 8 == 0) s.resize(rng() % s.size());
    return s;
  }
  // When no parts come out, the seed is returned unchanged.
  auto entries = xlsxread::Entries(ASeed);
  if (entries.empty()) return ASeed;
  switch (rng() % 6) {
    case 0: entries.erase(entries.begin() + long(rng() % entries.size())); break;
    // Both picks may land on the same part, which then stays as it was.
    case 1: std::swap(entries[rng() % entries.size()].second, entries[rng() % entries.size()].second); break;
    default: {
      auto& e = entries[rng() % entries.size()];
      e.second = DamageText(e.second, rng);
      break;
    }
  }
  return xlsxread::Package(entries);
}

// Reads damaged versions of the seeds for the given time.
inline TFuzzStats FuzzReader(const std::vector<std::string>& ASeeds, double ASeconds, uint32_t ASeed) {
  TFuzzStats stats;
  std::mt19937 rng(ASeed);
  // A steady clock keeps the budget unaffected by changes to the wall clock.
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(ASeconds);
  while (std::chrono::steady_clock::now() < end) {
    const std::string input = Damage(ASeeds[rng() % ASeeds.size()], rng);
    ++stats.Runs;
    // A fresh workbook for each run, so nothing from an earlier damaged read carries over.
    TXLSSpreadsheet wb;
    try {
      TStringStream in(input);
      wb.ReadStream(in, true);
      ++stats.Read;
      TMemoryStream out;
      // Writing back exercises the writer on whatever the reader accepted.
      wb.WriteStream(out);
    } catch (const std::exception&) {
      ++stats.Refused;
    }
  }
  return stats;
}

}  // namespace xlsxfuzz
