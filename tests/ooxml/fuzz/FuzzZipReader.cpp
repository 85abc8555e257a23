// Fuzz target: the zip reader over arbitrary bytes, extracting every entry.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ooxml/XLSZip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TStringStream s(std::string(reinterpret_cast<const char*>(data), size));
  TXLSZipArchive zip;
  try {
    zip.LoadFromStream(s);
  } catch (const Exception&) {
    return 0;
  }
  for (int i = 0; i < zip.Count(); ++i) {
    TXLSZipFile* e = zip.GetItems(i);
    if (e->UncompressedSize() > (8 << 20)) continue;  // keep a run small
    try {
      TMemoryStream out;
      e->ExtractToStream(out);
    } catch (const Exception&) {
    }
  }
  return 0;
}
