#pragma once
// Entries whose data inflates far: raw deflate data made once and repeated, so
// that an entry of gigabytes costs a few megabytes and no time to make; and
// the data of a raw entry.
#include <zlib.h>

#include <cstdint>
#include <string>

#include "ooxml/XLSZip.h"

namespace kxzip {

// Raw deflate data of the piece, ended by a full flush (the data stands alone,
// so copies of it follow each other) or, with finish, by the last block.
inline std::string Deflated(const std::string& piece, bool finish) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(piece.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
  z.avail_in = static_cast<uInt>(piece.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, finish ? Z_FINISH : Z_FULL_FLUSH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// An entry of count copies of the piece, deflated.
inline TXLSZipRawEntry Repeated(const std::string& piece, std::uint64_t count) {
  TXLSZipRawEntry raw;
  raw.Method = 8;
  const std::string block = Deflated(piece, false);
  raw.Data.reserve(block.size() * count + 8);
  const std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size())));
  for (std::uint64_t i = 0; i < count; ++i) {
    raw.Data += block;
    raw.Crc32 = i == 0 ? crc
                       : static_cast<std::uint32_t>(crc32_combine(raw.Crc32, crc, static_cast<z_off_t>(piece.size())));
  }
  raw.Data += Deflated(std::string(), true);
  raw.UncompressedSize = piece.size() * count;
  return raw;
}

// The data of a raw entry, inflated (small entries only).
inline std::string Inflated(const TXLSZipRawEntry& raw) {
  if (raw.Method == 0) return raw.Data;
  std::string out(static_cast<std::size_t>(raw.UncompressedSize), '\0');
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.Data.data()));
  z.avail_in = static_cast<uInt>(raw.Data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Rows of a sheet as a spreadsheet program writes them (numbered, so they do
// not shrink past what real sheets do).
inline std::string SheetRows(int count) {
  std::string s;
  for (int r = 1; r <= count; ++r)
    s += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r * 7) +
         "</v></c></row>";
  return s;
}

}  // namespace kxzip
