#pragma once
// The rows of a new XLSX workbook, streamed as they arrive: each row's XML goes
// through deflate into a spool file (one for the whole workbook, each sheet a
// range of it), and only the shared-string table stays in memory. At the save
// the package writer takes each sheet's rows from the spool and the shared
// strings from the table; the decompressed parts are those the workbook model
// would give for the same cells.
//
// A new XLS workbook streams the same way, its rows spooled as BIFF8 cell
// records (not deflated): the XLS writer takes the ROW records, the cell
// records and the shared strings from here, and the record stream is the one
// the workbook model would give.
//
// The rows are cut into blocks of about 1 MiB, each deflated on its own (no
// match reaches into an earlier block) and ended on a byte boundary, so the
// blocks of a sheet joined in order are one deflate stream. Blocks are deflated
// on worker threads when there are several; the spool receives them in order.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "excel/XLSWriteXLSX.h"
#include "spreadsheet/BIFF5.h"
#include "spreadsheet/WbUtils.h"

// The shared strings of a streamed workbook in one arena: each entry is its
// index, its length and its bytes, one after another in index order; an
// open-addressing table of the texts' hashes with arena positions finds an
// entry by text. The arena is cut into chunks of 4 MiB; past a budget (32 MiB
// unless set), each chunk that fills goes to a nameless spill file, so that
// memory holds the hashes and positions of every text but the bytes of only
// some: a lookup that meets a spilled entry of its hash reads it back (a small
// cache keeps the texts that are met again).
// Texts are kept in the form the workbook model stores them, so equal texts
// get the same index in both.
class TXLSXStringTable {
public:
  // Zeroed memory straight from the system, in huge pages where it allows:
  // the arena and the slots are large and touched at random.
  class TPages {
  public:
    TPages() = default;
    explicit TPages(std::size_t ABytes);
    ~TPages();
    TPages(TPages&& AOther) noexcept { *this = std::move(AOther); }
    TPages& operator=(TPages&& AOther) noexcept;
    char* get() const { return FData; }
    std::size_t size() const { return FSize; }

  private:
    char* FData = nullptr;
    std::size_t FSize = 0;
  };

  static constexpr std::size_t DefaultMemoryBudget = std::size_t(32) << 20;

  // Spilled chunks go to a file in the folder (or $TMPDIR when it takes
  // none). With escaping the texts take the XLSX model's stored form
  // ("_xHHHH_" written as "_x005F_xHHHH_"), without it the XLS model's.
  explicit TXLSXStringTable(const std::string& ASpillFolder = std::string(), bool AEscaping = true);
  ~TXLSXStringTable();
  TXLSXStringTable(const TXLSXStringTable&) = delete;
  TXLSXStringTable& operator=(const TXLSXStringTable&) = delete;

  // Bytes of texts that stay in memory before chunks spill.
  void SetMemoryBudget(std::size_t ABytes) { FBudget = ABytes; }

  // The index of the text, added when new.
  int Add(std::string_view AText);
  // The same in steps, so that a row's lookups can overlap: the stored form
  // of the text (AText itself, or AScratch filled), its hash, a prefetch of
  // its slot, and the lookup.
  std::string_view KeyOf(std::string_view AText, std::string& AScratch) const;
  static std::uint32_t HashOf(std::string_view AKey);
  void Prefetch(std::uint32_t AHash) const { __builtin_prefetch(FSlots + (AHash & (FSlotCount - 1))); }
  int AddKey(std::string_view AKey, std::uint32_t AHash);
  int Count() const { return FCount; }
  // Bytes held in memory by the arena and the index table.
  std::size_t MemoryBytes() const;
  // Bytes of texts in the spill file.
  std::int64_t SpilledBytes() const { return FSpillEnd; }

  // Walks the entries in index order: Rewind, then Next once per entry (the
  // text as the cells had it), or NextStored (the stored form).
  void Rewind();
  void Next(std::string& AText);
  void NextStored(std::string& AKey);

private:
  static constexpr std::size_t kChunkBits = 22;  // 4 MiB chunks
  static constexpr std::size_t kChunkSize = std::size_t(1) << kChunkBits;
  static constexpr std::size_t kCacheSize = 4096;
  struct TChunk {
    TPages Pages;               // empty once spilled
    std::size_t Used = 0;       // bytes of entries
    std::int64_t SpillAt = -1;  // where the spill file holds them
  };
  struct TCached {
    std::uint64_t Pos = ~std::uint64_t(0);
    std::uint32_t Index = 0;
    std::string Key;
  };
  std::vector<TChunk> FChunks;
  std::size_t FResident = 0;  // bytes of full chunks kept in memory
  std::size_t FBudget = DefaultMemoryBudget;
  std::string FSpillFolder;
  int FSpill = -1;
  std::int64_t FSpillEnd = 0;
  bool FEscaping;
  TPages FSlotPages;  // hash << 32 | arena position / 4 + 1; 0 empty
  std::uint64_t* FSlots = nullptr;
  std::size_t FSlotCount = 0;
  void NewSlots(std::size_t ACount);
  int FCount = 0;
  std::string FKey;
  std::vector<TCached> FCache;
  std::string FRead;
  std::uint64_t FCursor = 0;              // arena position of the next entry to read
  std::size_t FLoaded = ~std::size_t(0);  // the spilled chunk that FLoadedBytes holds
  std::string FLoadedBytes;

  // The entry at the position when its chunk is in memory, else null.
  const char* At(std::uint64_t APos) const {
    const TChunk& c = FChunks[std::size_t(APos >> kChunkBits)];
    return c.Pages.get() ? c.Pages.get() + (APos & (kChunkSize - 1)) : nullptr;
  }
  // Whether the entry at the position holds the key; its index when it does.
  bool Matches(std::uint64_t APos, std::string_view AKey, int& AIndex);
  void Spill(TChunk& AChunk);
  void ReadSpill(void* ABuffer, std::size_t ACount, std::int64_t AOffset, bool AExact);
  std::uint64_t Append(std::string_view AKey);
  static const char* Text(const char* AEntry, std::size_t& ALength);
  const char* NextEntry(std::size_t& ALength);
  void Grow();
};

// Removes what a run killed between making and unlinking its row spool left
// in the folder (where files without a name cannot be made): the user's
// empty ".kestrix-rows-XXXXXX" files.
void RemoveLeftRowSpools(const std::string& AFolder);

class TXLSXRowStream : public TXLSXStreamedContent, public TBIFFStreamedContent {
public:
  enum TFormat { sfXlsx, sfXls };
  // The spool file goes into the folder (nameless where the file system allows,
  // otherwise removed at once), or into $TMPDIR when the folder takes none.
  // threads: deflate workers; 0 deflates on the calling thread (an XLS
  // workbook's rows are not deflated).
  explicit TXLSXRowStream(const std::string& AFolder, int AThreads = DefaultThreads(), TFormat AFormat = sfXlsx);
  ~TXLSXRowStream() override;
  TXLSXRowStream(const TXLSXRowStream&) = delete;
  TXLSXRowStream& operator=(const TXLSXRowStream&) = delete;

  static int DefaultThreads();

  // Starts the rows of the named sheet (ending the previous one).
  void BeginSheet(const std::string& AName);
  // Cells of the current row, in column order.
  void AddNumber(int ACol, double AValue);
  void AddString(int ACol, std::string_view AText);
  // Drops a cell of the current row.
  void RemoveCell(int ACol);
  // Writes the current row as row ARow (0-based); a row without cells writes nothing.
  void EndRow(int ARow);
  // Ends the current sheet and waits for every block to reach the spool.
  void Finish();

  TXLSXStringTable& Strings() { return FStrings; }
  // Uncompressed and compressed bytes of a streamed sheet's rows.
  std::int64_t RowBytes(const std::string& ASheetName) const;
  std::int64_t SpooledBytes(const std::string& ASheetName) const;

  // TXLSXStreamedContent and TBIFFStreamedContent
  bool HasRows(const std::string& ASheetName) const override;
  TXLSCellArea Dimension(const std::string& ASheetName) const override;
  void AppendRows(const std::string& ASheetName, TCompressionStream& ATarget) override;
  void WriteBiffRows(const std::string& ASheetName, TXLSStream& AStream) override;
  int StringCount() const override { return FStrings.Count(); }
  void RewindStrings() override { FStrings.Rewind(); }
  void NextString(std::string& AText) override { FStrings.Next(AText); }
  void NextStoredString(std::string& AKey) override { FStrings.NextStored(AKey); }

private:
  struct TSheet {
    std::string Name;
    std::int64_t Offset = 0;  // of its deflate data in the spool
    std::int64_t Compressed = 0;
    std::int64_t Size = 0;  // uncompressed
    std::uint32_t Crc = 0;
    TXLSCellArea Area;
    std::vector<std::uint64_t> Rows;  // of an XLS sheet: which rows hold cells
  };
  struct TCell {
    int Col;
    bool IsNumber;
    double Number;
    int Index;
    std::uint32_t TextAt = 0;  // the stored form of a text in FRowText
    std::uint32_t TextLength = 0;
    std::uint32_t Hash = 0;
  };
  struct TJob;
  // Bytes of XML, grown without being cleared first.
  struct TBuffer {
    std::unique_ptr<char[]> Data;
    std::size_t Size = 0;
    std::size_t Capacity = 0;
    // Room for ACount more bytes at data() + size().
    void Reserve(std::size_t ACount);
    char* data() { return Data.get(); }
    std::size_t size() const { return Size; }
    bool empty() const { return Size == 0; }
    void clear() { Size = 0; }
    void swap(TBuffer& AOther) {
      Data.swap(AOther.Data);
      std::swap(Size, AOther.Size);
      std::swap(Capacity, AOther.Capacity);
    }
  };

  int FFile = -1;
  int FThreads;
  TFormat FFormat;
  std::vector<TSheet> FSheets;
  TSheet* FCurrent = nullptr;
  std::vector<TCell> FRow;
  std::string FRowText;
  std::string FKey;
  TBuffer FBlock;
  TXLSXStringTable FStrings;
  std::int64_t FSpoolEnd = 0;

  // Blocks in flight: job n sits in slot n % slots; the spool gets them in order.
  std::vector<std::unique_ptr<TJob>> FJobs;
  std::vector<std::thread> FWorkers;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::uint64_t FSubmitted = 0;  // jobs handed out
  std::uint64_t FWritten = 0;    // jobs written to the spool
  bool FStopping = false;

  const TSheet* Find(const std::string& AName) const;
  void SubmitBlock();
  void WriteJob(TJob& AJob);
  void WaitAndWrite(std::uint64_t ANumber);
  void Drain();
  void StartWorkers();
  void StopWorkers();
  void WorkerLoop();
  void Spool(const void* AData, std::size_t ACount);
  // The row's cells as XML, or as BIFF8 records.
  void PutXmlRow(int ARow);
  void PutBiffRow(int ARow);
};
