#include "excel/UExcelWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "database/UDBType.h"
#include "engine/UBadFileCreator.h"
#include "foundation/ULog.h"
#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TargetLock.h"
#include "platform/rtl/Utf.h"
#include "platform/rtl/WellFormedUtf8.h"

namespace {

// Number columns in a workbook: the numeric field types, and the number types
// that set leaves out (FMTBcd, LongWord, Byte, Extended, Single), so decimal,
// floating-point and unsigned columns all give numbers.
bool IsNumberColumn(TFieldType type) {
  if (IsNumericFieldType(type)) return true;
  switch (type) {
    case ftFMTBcd:
    case ftLongWord:
    case ftByte:
    case ftExtended:
    case ftSingle: return true;
    default: return false;
  }
}

// Integer and decimal columns hold exact values; a cell's number keeps 15
// significant digits, so longer exact values stay texts and lose nothing.
bool IsExactColumn(TFieldType type) {
  switch (type) {
    case ftFloat:
    case ftExtended:
    case ftSingle: return false;
    default: return true;
  }
}

// Parses a decimal number with "." whatever the locale: optional sign, digits
// with an optional fraction, optional exponent; nothing else around it.
// Counts the significant digits of the mantissa.
bool ParseDecimal(const std::string& text, double& value, int& significant) {
  const char* p = text.data();
  const char* end = p + text.size();
  const char* start = p;
  if (p < end && (*p == '+' || *p == '-')) ++p;
  if (p < end && *start == '+') start = p;  // from_chars takes no "+"
  const char* mantissa = p;
  int digits = 0, leading = 0, trailing = 0;
  bool seenNonZero = false, point = false;
  for (; p < end; ++p) {
    if (*p >= '0' && *p <= '9') {
      ++digits;
      if (*p == '0') {
        if (!seenNonZero)
          ++leading;
        else
          ++trailing;
      } else {
        seenNonZero = true;
        trailing = 0;
      }
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* e = p + 1;
    if (e < end && (*e == '+' || *e == '-')) ++e;
    const char* expDigits = e;
    while (e < end && *e >= '0' && *e <= '9') ++e;
    if (e == expDigits) return false;
    p = e;
  }
  if (p != end) return false;
  (void)mantissa;
  auto [ptr, ec] = std::from_chars(start, end, value, std::chars_format::general);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return false;
  significant = seenNonZero ? digits - leading - trailing : 0;
  return true;
}

bool IsForbiddenInSheetName(char c) {
  switch (c) {
    case ':':
    case '\\':
    case '/':
    case '?':
    case '*':
    case '[':
    case ']': return true;
    default: return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  }
}

}  // namespace

bool IsXlsxFileName(const std::string& fileName) {
  std::string ext = LowerCase(ExtractFileExt(fileName));
  return ext == ".xlsx" || ext == ".xlsb" || ext == ".xlsm";
}

void CheckExcelTargetKind(const std::string& fileName) {
  if (LowerCase(ExtractFileExt(fileName)) == ".xlsb")
    throw Exception("\"" + fileName +
                    "\" names an Excel binary workbook (.xlsb), a format that is not written here: name the target "
                    ".xlsx, .xlsm or .xls.");
}

int MaxSheetRows(const std::string& fileName) { return MaxSheetRowsOf(IsXlsxFileName(fileName)); }

TExcelWriter::TExcelWriter() = default;
TExcelWriter::~TExcelWriter() = default;

std::string TExcelWriter::CleanSheetName(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (IsForbiddenInSheetName(c)) c = '_';
  if (!s.empty() && s.front() == '\'') s.front() = '_';
  if (!s.empty() && s.back() == '\'') s.back() = '_';
  return s.empty() ? std::string("Data") : s;
}

std::string TExcelWriter::RolloverSheetName(const std::string& base, int counter) {
  std::string suffix = "_" + IntToStr(counter);
  return Utf16Left(base, MaxSheetNameLength - suffix.size()) + suffix;
}

int TExcelWriter::NextRolloverCounter(const std::string& base, int counter) {
  // The names "<base>_<n>" of different numbers differ in their ends, so only
  // the base itself can take one of them.
  for (int next = counter + 1; next > counter && next < std::numeric_limits<int>::max(); ++next)
    if (!AnsiSameText(RolloverSheetName(base, next), base)) return next;
  throw Exception("No name of at most " + IntToStr(MaxSheetNameLength) +
                  " characters is left for a further sheet of \"" + base + "\": raise the records per sheet.");
}

void TExcelWriter::SetSheetName(const std::string& name) {
  // The whole name, as long as a sheet's name may be: an existing sheet is
  // found by it. Only the sheets a run rolls over to cut it, to make room for
  // their number.
  FAskedSheetName = name;
  FBaseSheetName = Utf16Left(CleanSheetName(name), MaxSheetNameLength);
  FCurSheetName = FBaseSheetName;
  FSheetCounter = 1;
}

std::string TExcelWriter::SheetNameChangeText() const {
  if (FAskedSheetName.empty() || FAskedSheetName == FBaseSheetName) return std::string();
  return "The sheet name \"" + FAskedSheetName + "\" was written as \"" + FBaseSheetName + "\" in \"" + GetFileName() +
         "\": a sheet's name has at most " + IntToStr(MaxSheetNameLength) +
         " characters, none of : \\ / ? * [ ] or control characters, and no apostrophe at either end.";
}

void TExcelWriter::BackupTargetFile(bool replaceExistingFile) {
  FBackupAsked = true;
  FReplaceExistingFile = replaceExistingFile;
}

int TExcelWriter::TargetFolderHandle() const { return TargetFolder() ? TargetFolder()->Handle() : AT_FDCWD; }

std::string TExcelWriter::TargetName() const {
  return TargetFolderHandle() == AT_FDCWD ? GetFileName() : ExtractFileName(GetFileName());
}

bool TExcelWriter::TargetIsFile() const {
  struct stat st {};
  return !GetFileName().empty() &&
         ::fstatat(TargetFolderHandle(), TargetName().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

bool TExcelWriter::TargetGivesNewFile(bool* keep) const {
  struct stat st {};
  const bool runOwn = ::fstatat(TargetFolderHandle(), TargetName().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(st.st_mode) && IsRunTarget(st);
  const bool exists = TargetIsFile();
  // The run's own file is gone on from, never kept.
  if (keep) *keep = FBackupAsked && exists && !runOwn;
  return !exists || (FReplaceExistingFile && !runOwn);
}

void TExcelWriter::CheckTarget() {
  TFileWriter::CheckTarget();
  // The file checked, which every later open of the name must find: a link
  // that took its name since the look above stops the run here.
  FCheckedFile = {};
  if (::fstatat(TargetFolderHandle(), TargetName().c_str(), &FCheckedFile, AT_SYMLINK_NOFOLLOW) != 0)
    FCheckedFile = {};
  else if (!S_ISREG(FCheckedFile.st_mode))
    throw ETargetReplaced(GetFileName());
  FNewFile = TargetGivesNewFile(&FBackupTarget);
  FNewFileDecided = true;
}

std::string TExcelWriter::TargetToRead() const { return TargetGivesNewFile() ? std::string() : GetFileName(); }

void TExcelWriter::CheckColumnCount(bool xlsx) {
  const int count = FFieldNames.Count();
  if (!xlsx && count > MaxSheetColsOf(false))
    throw Exception("Field count is more then Xls file max column count 256, please try Xlsx (Excel 2007) format.");
  if (count > MaxSheetColsOf(true)) throw Exception("Field count is more then Xlsx file max column count 16384.");
}

void TExcelWriter::InitBySourceTableStruct(TTableStruct* tableStruct) {
  TFileWriter::InitBySourceTableStruct(tableStruct);
  if (FFieldNames.Count() <= MaxSheetColsOf(false)) return;
  const std::string& name = GetFileName();
  if (FNewFileDecided ? FNewFile : FReplaceExistingFile || !TargetIsFile()) {
    CheckColumnCount(IsXlsxFileName(name));
    return;
  }
  // An existing workbook: a zip is XLSX, a compound file XLS; anything else
  // is left to the opening of the workbook to refuse.
  static const unsigned char kZip[] = {'P', 'K', 3, 4}, kCompound[] = {0xD0, 0xCF, 0x11, 0xE0};
  unsigned char head[4] = {0, 0, 0, 0};
  if (const int fd = ::openat(TargetFolderHandle(), TargetName().c_str(),
                              O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
      fd >= 0) {
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    if (n != ssize_t(sizeof head)) return;
  }
  if (std::memcmp(head, kZip, 4) == 0)
    CheckColumnCount(true);
  else if (std::memcmp(head, kCompound, 4) == 0)
    CheckColumnCount(false);
}

void TExcelWriter::CheckNotFailed() const {
  if (!FFailure.empty()) throw EWriteError(FFailure);
}

void TExcelWriter::BeforeWork() {
  EnsureDirectory();
  FFailure.clear();
  try {
    // What the target holds decides only once no other writer can change it.
    if (HoldTarget()) FNewFileDecided = false;
    if (!FNewFileDecided) {
      const bool exists = TargetIsFile();
      FBackupTarget = FBackupAsked && exists;
      FNewFile = FReplaceExistingFile || !exists;
    }
    FNewFileDecided = false;
    // A new workbook has the format its name gives: too many columns for it
    // are refused before anything is opened.
    if (FNewFile) CheckColumnCount(IsXlsxFileName(GetFileName()));
    if (FBaseSheetName.empty()) SetSheetName(FTableName);
    BuildColumnTypes();
    FFieldTypesKnown = !FFieldTypes.empty();
    OpenWorkbook();
    // An existing workbook has the format of its content, whatever its name
    // says, and so have its limits.
    FXlsx = WorkbookIsXlsx();
    CheckColumnCount(FXlsx);
    FRecordLimit = SheetRecordLimit(FRecordLimit, FXlsx);
    if (FNewFile) {
      DeleteAllSheets();
      AddSheet();
    } else if (SameText(FSaveType, "replace")) {
      DeleteSheet();
      AddSheet();
    } else {
      AppendToSheet();
    }
    FRolloverPending = false;
    DiscardRecord();
    SelectSheet();
  } catch (...) {
    // Nothing was written: the workbook (if any) is dropped and the target let go.
    AbandonWork();
    throw;
  }
  // An appended sheet that is already full continues on the next sheet.
  if (FRowCounter >= FRecordLimit) FRolloverPending = true;
}

void TExcelWriter::AfterWork() {
  if (!FFailure.empty()) {
    AbandonWork();
    CheckNotFailed();
  }
  // A replaced sheet leaves no rows of an earlier run behind, in the rollover
  // sheets this run did not reach either: the workbook holds this run's rows
  // as a new one would.
  if (!FNewFile && SameText(FSaveType, "replace")) {
    try {
      DeleteLaterRolloverSheets();
    } catch (...) {
      AbandonWork();
      throw;
    }
  }
  SaveWorkbook();
}

void TExcelWriter::BeginRecord() { DiscardRecord(); }

void TExcelWriter::PrepareCell(int index, const std::string& text, TExcelCellValue& cell) {
  cell.Col = index;
  if (FFieldTypesKnown && index >= 0 && index < int(FColumnTypes.size()) && FColumnTypes[size_t(index)].Known &&
      IsNumberColumn(FColumnTypes[size_t(index)].Type)) {
    double value = 0;
    int significant = 0;
    if (ParseDecimal(text, value, significant) &&
        !(IsExactColumn(FColumnTypes[size_t(index)].Type) && significant > 15)) {
      cell.IsNumber = true;
      cell.Number = value;
      return;
    }
    // An empty value (NULL) leaves the cell empty; any other text that is
    // no number is kept as text.
    if (text.empty()) {
      cell.Col = -1;
      return;
    }
  }
  if (text.size() > size_t(MaxCellTextLength) && Utf16Length(text) > size_t(MaxCellTextLength))
    throw Exception("Text of " + IntToStr(int64_t(Utf16Length(text))) +
                    " characters is longer than an Excel cell holds (" + IntToStr(MaxCellTextLength) + ")");
  cell.IsNumber = false;
  if (IsValidUtf8(text)) {
    cell.Text.assign(text);
    return;
  }
  // No cell holds bytes that are no characters: each stands as "?", and the
  // run tells which values lost them.
  cell.Text.clear();
  AppendWellFormedUtf8(cell.Text, text, '?');
  if (index >= 0) {
    if (FInvalidValues.size() <= size_t(index)) FInvalidValues.resize(size_t(index) + 1, 0);
    ++FInvalidValues[size_t(index)];
  }
}

std::string TExcelWriter::NameCellText(const std::string& name) {
  if (IsValidUtf8(name)) return name;
  std::string text;
  FInvalidOtherChars += int64_t(AppendWellFormedUtf8(text, name, '?'));
  return text;
}

std::vector<std::string> TExcelWriter::TakeTextLosses() {
  std::vector<std::string> lines;
  const std::string how = std::string("that ") + (FXlsx ? "XLSX" : "XLS") + " cannot hold (written as \"?\") in \"" +
                          FFileName + "\".";
  for (size_t i = 0; i < FInvalidValues.size(); ++i) {
    const int64_t count = FInvalidValues[i];
    if (count == 0) continue;
    const std::string column = int(i) < FFieldNames.Count() ? FFieldNames[int(i)] : "#" + std::to_string(i + 1);
    lines.push_back(std::to_string(count) + (count == 1 ? " value" : " values") + " of the column \"" + column +
                    "\" lost characters " + how);
  }
  if (FInvalidOtherChars > 0)
    lines.push_back("Names or other text lost " + std::to_string(FInvalidOtherChars) +
                    (FInvalidOtherChars == 1 ? " character " : " characters ") + how);
  FInvalidValues.clear();
  FInvalidOtherChars = 0;
  return lines;
}

void TExcelWriter::DiscardIfNewRecord(int index) {
  // A value for a column at or before the last one kept starts a new record:
  // what an unfinished record left is dropped.
  if (FPendingCount > 0 && index <= FPending[size_t(FPendingCount - 1)].Col) DiscardRecord();
}

void TExcelWriter::SetValue(int index, const std::string& text) {
  DiscardIfNewRecord(index);
  if (FPendingCount == int(FPending.size())) FPending.emplace_back();
  TExcelCellValue& cell = FPending[size_t(FPendingCount)];
  try {
    PrepareCell(index, text, cell);
  } catch (...) {
    DiscardRecord();
    throw;
  }
  if (cell.Col >= 0) ++FPendingCount;
}

void TExcelWriter::SetNullValue(int index) { DiscardIfNewRecord(index); }

void TExcelWriter::Write() {
  CheckNotFailed();
  if (FRolloverPending) {
    FRolloverPending = false;
    try {
      StartNextSheet();
    } catch (const std::exception& e) {
      // The rows have no sheet to go to: the run takes no further row. This
      // is a failure of the target, not of the record: the run stops at once
      // with it.
      FFailure = e.what();
      DiscardRecord();
      throw EWriteError(FFailure);
    }
  }
  int written = 0;
  try {
    for (; written < FPendingCount; ++written) WriteCell(FPending[size_t(written)]);
  } catch (...) {
    for (int i = 0; i < written; ++i) RemoveCell(FPending[size_t(i)].Col);
    DiscardRecord();
    throw;
  }
  DiscardRecord();
  EndRow();
  ++FRowCounter;
  if (FRowCounter >= FRecordLimit) FRolloverPending = true;
}

void TExcelWriter::StartNextSheet() {
  // Replacing drops a sheet of the next name that an earlier run left; appending
  // continues below its rows instead, and past it when it is full too, so that
  // rows an earlier append put there are kept.
  const bool append = !FNewFile && !SameText(FSaveType, "replace");
  do {
    FSheetCounter = NextRolloverCounter(FBaseSheetName, FSheetCounter);
    FContinuedSheetName = FCurSheetName;
    FCurSheetName = RolloverSheetName(FBaseSheetName, FSheetCounter);
    if (append) {
      AppendToSheet();
    } else {
      DeleteSheet();
      AddSheet();
    }
    FContinuedSheetName.clear();
    SelectSheet();
  } while (FRowCounter >= FRecordLimit);
}
