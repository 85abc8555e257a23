#pragma once
// XF records of a BIFF8 workbook, built from the model's cell formats.
#include <cstdint>

#include "platform/rtl/SysUtils.h"

#include <string>
#include <vector>

struct TBIFFReadRecord;
class TWbManager;
class TWbFont;
class TWbXF;
class TXLSStream;
struct TWbColor;

// Palette index (8..63, or the system indexes 64/65 as given) of a model colour:
// an indexed colour without tint keeps its index, any other colour is matched
// against the workbook's palette.
uint16_t BIFFColorIndex(const TWbColor& AColor, TWbManager* AManager);

// The body of the FONT record of a model font.
std::string BIFFFontRecord(const TWbFont& AFont, TWbManager* AManager);

class THelperWriteXF : public TObject {
public:
  THelperWriteXF(TWbManager* AManager, TXLSStream& AStream) : FManager(AManager), FStream(AStream) {}
  // One XF record for every model XF from index 1 on (BIFF XF k - 1); a freed
  // slot is written as the model's default XF. An XF of AReadXFs (a file's,
  // by BIFF index) for which the model still gives the record it gave once
  // the file was read is written as read.
  void WriteXFs(const std::vector<TBIFFReadRecord>* AReadXFs = nullptr);
  // The 20-byte body of one XF record.
  void BuildXF(const TWbXF& AXF, uint8_t* ABody);

private:
  TWbManager* FManager;
  TXLSStream& FStream;
};
