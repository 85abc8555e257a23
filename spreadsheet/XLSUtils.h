#pragma once
// Bottom of the workbook model: the numbered errors and warnings of the
// workbook machinery, index-keeping lists and a few text and number routines.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "ooxml/oxPXMLUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

enum TXLSErrorLevel : uint8_t { xelMessage, xelHint, xelWarning, xelError, xelFatal, xelDebug };

// A set of error levels (bit n = level n).
class TXLSErrorLevels {
public:
  TXLSErrorLevels() = default;
  TXLSErrorLevels(std::initializer_list<TXLSErrorLevel> levels) {
    for (auto l : levels) Include(l);
  }
  bool Contains(TXLSErrorLevel l) const { return (FBits >> l) & 1u; }
  void Include(TXLSErrorLevel l) { FBits |= uint8_t(1u << l); }
  void Exclude(TXLSErrorLevel l) { FBits &= uint8_t(~(1u << l)); }
  bool operator==(const TXLSErrorLevels&) const = default;

private:
  uint8_t FBits = 0;
};

enum TXLSProgressType : uint8_t {
  xptReadFile,
  xptWriteFile,
  xptCompileFormulas,
  xptCalculateFormulas,
  xptExport,
  xptSortCells
};
enum TXLSProgressState : uint8_t { xpsBegin, xpsWork, xpsEnd };

using TXLSProgressEvent =
    std::function<void(TXLSProgressType AProgressType, TXLSProgressState AProgressState, double AValue)>;
using TXLSErrorEvent = std::function<void(TObject* ASender, TXLSErrorLevel ALevel, const std::string& AText)>;
using TDynDoubleArray = std::vector<double>;

// The exception raised by TXLSErrorManager::Error.
class EXLSError : public Exception {
public:
  EXLSError(std::string message, int code) : Exception(std::move(message)), Code(code) {}
  int Code;
};

// One message of the manager's list: the text and its code.
struct TXLSErrorMessage {
  std::string Text;
  int Code;
};

class TXLSErrorManager : public TObject {
public:
  TXLSErrorManager();

  void Error(const std::string& AText, int ACode);
  void Warning(const std::string& AText, int ACode);

  int LastError() const { return FLastError; }
  void SetLastError(int v) { FLastError = v; }
  bool SaveToList() const { return FSaveToList; }
  void SetSaveToList(bool v) { FSaveToList = v; }
  TXLSErrorLevels Filter() const { return FFilter; }
  void SetFilter(TXLSErrorLevels v) { FFilter = v; }
  int HintCount() const { return FHints + FWarnings + FErrors + FFatals; }
  int WarningCount() const { return FWarnings + FErrors + FFatals; }
  int ErrorCount() const { return FErrors + FFatals; }
  int FatalCount() const { return FFatals; }
  TXLSErrorEvent OnError;

  // The messages collected while SaveToList is set.
  const std::vector<TXLSErrorMessage>& Messages() const { return FMessages; }
  void ClearMessages() { FMessages.clear(); }

  bool Suspended() const { return FSuspended; }
  void SetSuspended(bool v) { FSuspended = v; }
  bool IgnoreXMLWarnings() const { return FIgnoreXMLWarnings; }
  void SetIgnoreXMLWarnings(bool v) { FIgnoreXMLWarnings = v; }

private:
  TXLSErrorLevels FFilter{xelDebug};
  bool FSaveToList = false;
  std::vector<TXLSErrorMessage> FMessages;
  int FLastError = 0;
  int FHints = 0, FWarnings = 0, FErrors = 0, FFatals = 0;
  bool FSuspended = false;
  bool FIgnoreXMLWarnings = true;
};

// The code, ": " and the code's text with the argument in place of "%s".
std::string XLSMessageText(int ACode, const std::string& AArg);

// A list item that knows its position in the owning list.
class TIndexObject : public TObject {
public:
  int32_t Index = -1;
  // A sub-object of the requested class; none here.
  virtual TObject* RequestObject(const std::type_info& AClass);
};

// Owning list of TIndexObject that keeps every item's Index equal to its
// position. Slots may hold null (lists whose removed items leave a hole).
class TIndexObjectList : public TObject {
public:
  virtual ~TIndexObjectList() = default;
  int Count() const { return int(FItems.size()); }
  TIndexObject* GetItems(int AIndex) const;
  // Appends (Index := Count - 1); the list owns the item from now on.
  int Add(TIndexObject* AItem);
  // Inserts at a position and renumbers every item.
  void Insert(int AIndex, TIndexObject* AItem);
  // Frees the item and renumbers the rest.
  void Delete(int AIndex);
  // Removes the item without freeing it; the caller owns it.
  TIndexObject* Extract(int AIndex);
  // Frees the item and leaves a null slot; nothing is renumbered.
  void FreeSlot(int AIndex);
  void Exchange(int A, int B);
  int IndexOf(const TIndexObject* AItem) const;
  virtual void Clear();
  void Renumber(int AFrom = 0);

protected:
  std::vector<std::unique_ptr<TIndexObject>> FItems;
  void CheckIndex(int AIndex) const;
};

// A list of 64-bit integers, with Pop taking the last one off.
class TIntegerList : public TObject {
public:
  void Add(int64_t AValue) { FItems.push_back(AValue); }
  int64_t GetItems(int AIndex) const;
  int64_t Pop();
  int Count() const { return int(FItems.size()); }
  void Clear() { FItems.clear(); }

private:
  std::vector<int64_t> FItems;
};

// 1-based byte position of the first / last occurrence of the character; -1 when absent.
int CPos(char C, const std::string& S);
int CPosRev(char C, const std::string& S);
// SplitAtChar (head before the first character, the rest after it) is the XML
// layer's routine of the same name, declared in ooxml/oxPXMLUtils.h.

// CRC-32 (reflected 0xEDB88320), start 0xFFFFFFFF, no final inversion.
uint32_t CRC32Bytes(const void* AData, int ACount);

double EmuToCm(int64_t AValue);
int64_t CmToEmu(double AValue);
// True when every character of the UTF-8 text is below U+0100.
bool IsAllAnsi(const std::string& S);
int ClampInt(int AValue, int ALow, int AHigh);
std::string Indent(int N);
// The end of a run that opens with a quote at AStart and closes with the same
// quote; a doubled quote inside stands for one. A run left open ends the text.
size_t QuotedRunEnd(std::string_view AText, size_t AStart);

// A read-only stream over memory it neither copies nor owns.
class TPointerMemoryStream : public TStream {
public:
  void SetPointer(const void* AMemory, int64_t ASize) {
    FMemory = static_cast<const uint8_t*>(AMemory);
    FSize = ASize;
    FPos = 0;
  }
  int64_t Read(void* ABuffer, int64_t ACount) override;
  int64_t Write(const void* ABuffer, int64_t ACount) override;
  int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override;
  int64_t GetSize() override { return FSize; }
  void SetSize(int64_t ANewSize) override;

private:
  const uint8_t* FMemory = nullptr;
  int64_t FSize = 0;
  int64_t FPos = 0;
};

// True when the next four bytes are the zip local-file-header signature; the
// stream position is unchanged.
bool StreamIsZip(TStream& AStream);
