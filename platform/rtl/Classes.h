#pragma once
// String lists, streams and the component base, in the manner of the classic
// run-time library. Texts are UTF-8.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"

// ---------------------------------------------------------------------------
// TStringList: an ordered list of texts, each with an optional object pointer.
//
//   Text           every item followed by LineBreak (CR LF); setting it splits at
//                  CR LF, LF or CR (a final line break adds no empty item).
//   Names/Values   "name=value" items (NameValueSeparator '='); Values(name) is
//                  the value of the first item with that name (CaseSensitive
//                  decides the comparison); SetValue with an empty value deletes.
//   DelimitedText  items joined by Delimiter (','), quoted with QuoteChar ('"')
//                  when they hold the delimiter, the quote or (unless
//                  StrictDelimiter) characters <= ' '. CommaText is the same with
//                  ',' and '"' and StrictDelimiter off.
//   Sorted         keeps the list sorted (CaseSensitive decides the order);
//                  Duplicates says what Add does with an equal item.
// Indexes out of range raise EStringListError "List index out of bounds (<i>)".
enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TObject {
public:
  TStringList() = default;
  explicit TStringList(bool ownsObjects) : OwnsObjects(ownsObjects) {}
  TStringList(std::initializer_list<std::string> items);
  TStringList(const TStringList& other);
  TStringList& operator=(const TStringList& other);
  ~TStringList() override;

  int Count() const { return static_cast<int>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  const std::string& Strings(int index) const;
  const std::string& operator[](int index) const { return Strings(index); }
  void Put(int index, const std::string& s);
  TObject* Objects(int index) const;
  void PutObject(int index, TObject* object);

  // Returns the index of the new item (in a sorted list, where it went; -1
  // when dupIgnore dropped it).
  int Add(const std::string& s);
  int AddObject(const std::string& s, TObject* object);
  void AddStrings(const TStringList& other);
  void AddStrings(const std::vector<std::string>& items);
  void Append(const std::string& s) { Add(s); }
  void Insert(int index, const std::string& s);
  void InsertObject(int index, const std::string& s, TObject* object);
  void Delete(int index);
  void Clear();
  void Exchange(int a, int b);
  void Move(int from, int to);
  void Assign(const TStringList& other);
  bool Equals(const TStringList& other) const;

  // -1 when absent; CaseSensitive decides the comparison.
  int IndexOf(const std::string& s) const;
  int IndexOfObject(const TObject* object) const;
  int IndexOfName(const std::string& name) const;
  // Binary search in a sorted list: true and the index when found, else false and
  // the insertion index.
  bool Find(const std::string& s, int& index) const;

  std::string Names(int index) const;           // text before the first separator ("" when none)
  std::string ValueFromIndex(int index) const;  // text after the first separator
  std::string Values(const std::string& name) const;
  void SetValue(const std::string& name, const std::string& value);
  void SetValueFromIndex(int index, const std::string& value);

  std::string Text() const;
  void SetText(std::string_view text);
  std::string CommaText() const;
  void SetCommaText(std::string_view text);
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);

  void Sort();
  void CustomSort(const std::function<int(const TStringList&, int, int)>& compare);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool value);

  // Reads a text file (BOM honoured; without one valid UTF-8 or else Windows-1252)
  // and sets Text; raises EFOpenError when the file cannot be opened.
  void LoadFromFile(const std::string& fileName);
  // Writes Text to the file (atomically) in the given encoding (UTF-8 without BOM by default).
  void SaveToFile(const std::string& fileName, TTextEncodingKind encoding = TTextEncodingKind::Utf8) const;

  std::vector<std::string> ToVector() const;
  std::vector<std::string>::const_iterator begin() const { return FItems.begin(); }
  std::vector<std::string>::const_iterator end() const { return FItems.end(); }

  // Settings, public as in the classic library.
  TDuplicates Duplicates = dupIgnore;
  char Delimiter = ',';
  char QuoteChar = '"';
  char NameValueSeparator = '=';
  bool StrictDelimiter = false;
  std::string LineBreak = "\r\n";
  bool OwnsObjects = false;  // frees the objects on Delete/Clear/destruction

private:
  int Compare(const std::string& a, const std::string& b) const;
  void CheckIndex(int index) const;
  void InsertItem(int index, const std::string& s, TObject* object);
  void FreeObject(int index);

  std::vector<std::string> FItems;
  std::vector<TObject*> FObjects;
  bool FSorted = false;
  bool FCaseSensitive = false;
};
using TStrings = TStringList;

// ---------------------------------------------------------------------------
// Streams

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// A sequence of bytes with a position. Read/Write move as many bytes as they
// can and return the count; ReadBuffer/WriteBuffer move all or raise
// EReadError "Stream read error" / EWriteError "Stream write error".
class TStream : public TObject {
public:
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual std::int64_t GetSize();
  virtual void SetSize(std::int64_t newSize) = 0;

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t pos) { Seek(pos, soBeginning); }
  std::int64_t Size() { return GetSize(); }

  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);
  void WriteBytes(std::string_view bytes) { WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size())); }
  // Reads count bytes (all that are left when count < 0) into a string.
  std::string ReadBytes(std::int64_t count = -1);
  // Copies count bytes from source at its position; count 0 copies the whole
  // source from its beginning. Returns the number of bytes copied.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// File open modes. fmCreate creates or truncates; the share flags are accepted
// and ignored (no mandatory locking on this platform).
enum : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

// A file as a stream, buffered. Failures: EFCreateError "Cannot create file
// \"<name>\". <reason>", EFOpenError "Cannot open file \"<name>\". <reason>",
// EWriteError/EReadError with the reason on I/O errors.
class TFileStream : public TStream {
public:
  TFileStream(const std::string& fileName, unsigned mode, unsigned rights = 0666);
  // Takes over a file open at `handle` (closed with the stream), positioned
  // at its start; `fileName` names it.
  TFileStream(int handle, const std::string& fileName);
  ~TFileStream() override;
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t GetSize() override;
  void SetSize(std::int64_t newSize) override;
  // Writes buffered bytes to the file (raises on failure).
  void Flush();
  const std::string& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }

private:
  void DropReadBuffer();
  std::string FFileName;
  int FHandle = -1;
  std::int64_t FPos = 0;  // logical position
  std::vector<char> FWriteBuf;
  std::vector<char> FReadBuf;
  std::size_t FReadAt = 0;
};

// Bytes in memory as a stream.
class TMemoryStream : public TStream {
public:
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t GetSize() override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::int64_t newSize) override;
  void Clear();
  char* Memory() { return FData.data(); }
  const char* Memory() const { return FData.data(); }
  // The bytes as a string (copy).
  std::string DataString() const { return std::string(FData.data(), FData.size()); }
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);  // atomic
  void LoadFromStream(TStream& source);
  void SaveToStream(TStream& target);

protected:
  std::vector<char> FData;
  std::int64_t FPos = 0;
};

// A memory stream over a text.
class TStringStream : public TMemoryStream {
public:
  TStringStream() = default;
  explicit TStringStream(std::string_view data);
};

// ---------------------------------------------------------------------------
// TComponent: a named object with an owner. The owner frees the components it
// owns when it is destroyed; a component that is destroyed first removes itself
// from its owner's list.
class TComponent : public TObject {
public:
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents.at(index); }
  // The owned component with that name (letter case ignored), or null.
  TComponent* FindComponent(const std::string& name) const;
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);

private:
  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
};
