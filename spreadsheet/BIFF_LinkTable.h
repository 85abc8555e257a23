#pragma once
// The link table of a read XLS workbook: its SUPBOOK, EXTERNNAME, XCT, CRN and
// EXTERNSHEET records, kept in file order so that the formulas and defined names
// that refer to them (by EXTERNSHEET index, by external-name index) stay valid
// when the workbook is written again.
//
// The entries of EXTERNSHEET that point into the workbook itself name sheets by
// their position. Writing maps each position of the read file to the position
// the sheet has in the file written (a sheet inserted before it moves it on; a
// sheet that is gone leaves a deleted reference), and the workbook's own
// SUPBOOK gets the new sheet count.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TXLSStream;

class TBIFFLinkTable {
public:
  // Marks a sheet reference that no sheet answers (a deleted sheet).
  static constexpr int kGone = -1;

  void Clear();
  bool Empty() const { return FRecords.empty(); }
  // Keeps a record of the table as read: an EXTERNSHEET with its CONTINUE
  // pieces joined (it is split again on writing), any other record and each
  // CONTINUE after it as they came.
  void Add(uint16_t AId, std::string_view AData);
  // Whether the table holds EXTERNSHEET entries (references by index).
  bool HasReferences() const;
  // The number of sheets (of every kind) the read file had.
  int FileSheetCount() const { return FFileSheetCount; }
  void SetFileSheetCount(int ACount) { FFileSheetCount = ACount; }

  // Writes the records. ANewPosition[p] is the position in the written file of
  // the read file's sheet p, or kGone; ASheetCount is the written sheet count.
  void Write(TXLSStream& AStream, const std::vector<int>& ANewPosition, int ASheetCount) const;

  // By EXTERNSHEET entry: whether writing with ANewPosition makes a deleted
  // reference of a reference into the workbook's own sheets that was not one.
  std::vector<bool> NewlyDeleted(const std::vector<int>& ANewPosition) const;

  // The EXTERNSHEET entry of a sheet reference, after mapping: both ends; an
  // end of a range over several sheets that is gone moves inward to the
  // nearest sheet of the range still there; both 0xFFFF when none is left. Special values (0xFFFE for the whole
  // workbook, 0xFFFF for a deleted sheet) stay.
  static void MapSheetRange(uint16_t& AFirst, uint16_t& ALast, const std::vector<int>& ANewPosition,
                            int AFileSheetCount);

private:
  struct TRecord {
    uint16_t Id;
    std::string Data;
  };
  static bool IsOwnWorkbook(const std::string& ASupBook);
  void WriteExternSheet(TXLSStream& AStream, const std::string& AData, const std::vector<bool>& AOwnBooks,
                        const std::vector<int>& ANewPosition) const;

  std::vector<TRecord> FRecords;
  int FFileSheetCount = 0;
};
