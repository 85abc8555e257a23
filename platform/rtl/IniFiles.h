#pragma once
// INI files with private-profile semantics.
//
// TIniFile reads the file afresh on every call and writes every change to disk
// at once (atomically: temporary file + rename), so two objects or processes on
// the same file see each other's writes. Within a TIniFileScope the files are
// read once and written once instead (see there).
//
// Reading:
//   - section and key names are compared without regard to ASCII letter case
//     and with blanks around them ignored;
//   - the first matching section and, within it, the first matching key win;
//   - a value is trimmed of blanks; a value enclosed in a matching pair of
//     double quotes or apostrophes loses that pair;
//   - lines starting with ';' or '#' are comments; lines without '=' inside a
//     section are not keys;
//   - values are read whole, whatever their length;
//   - the file may be UTF-8 (with or without BOM), UTF-16 with BOM, or
//     Windows-1252 (taken when the bytes are not valid UTF-8).
// Writing:
//   - an existing key (the first match) has its line replaced in place, keeping
//     every other line, comment and blank line as it was;
//   - a new key goes after the last non-blank line of the first matching section;
//   - a new section is appended at the end of the file, after a blank line;
//   - a value that reading would change (blanks or control characters at
//     either end, or a pair of quotes around it) is written between double
//     quotes, so every value reads back as it was written;
//   - lines end with CR LF; the file keeps its encoding (new files are UTF-8);
//   - a value or name holding CR or LF cannot be stored: EIniFileException.
// A missing file reads as empty; a missing folder makes writes fail with
// EIniFileException "Unable to write to <file>".
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

class EIniFileException : public Exception {
  using Exception::Exception;
};

// While a scope is open in a thread, each file that a TIniFile or TMemIniFile of
// that thread reads is read and parsed once: every later read of the same file
// (by any object, under any spelling of its path) takes that parsed copy, and
// writes change the copy and the file. In a scope that batches writes, the
// file is left alone until Commit writes each changed file once, as TIniFile
// would have left it; changes not committed when the scope ends are dropped.
// What a scope read is forgotten when it ends. Scopes nest: an inner scope
// sees what the outer ones read. A session run opens one so that its file is
// read once, and a session save opens a batch so that it is written once,
// however many models take part.
class TIniFileScope {
public:
  explicit TIniFileScope(bool batchWrites = false);
  ~TIniFileScope();
  TIniFileScope(const TIniFileScope&) = delete;
  TIniFileScope& operator=(const TIniFileScope&) = delete;
  // Writes every file changed in this thread's batches. Raises
  // EIniFileException "Unable to write to <file>: <reason>".
  void Commit();

private:
  int FDepth;
  bool FBatch;
};

// The bytes the file would hold if the changes of this thread's open scopes
// were written now, in the file's encoding as Commit writes it (outside a
// scope, the file's own text as a write would leave it). Nothing is written:
// a save that must keep the previous file (as a backup, once the new one is
// in place) writes these bytes itself.
std::string IniFileBytes(const std::string& fileName);

class TIniDocument;

class TCustomIniFile : public TObject {
public:
  explicit TCustomIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
  const std::string& FileName() const { return FFileName; }

  virtual std::string ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) = 0;
  virtual void WriteString(const std::string& section, const std::string& ident, const std::string& value) = 0;
  // Integer: decimal, "$hex" or "0xhex"; the default when absent or not a number.
  virtual int ReadInteger(const std::string& section, const std::string& ident, int defaultValue);
  virtual void WriteInteger(const std::string& section, const std::string& ident, int value);
  // Boolean: read as integer, non-zero is true; written "1" or "0".
  virtual bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue);
  virtual void WriteBool(const std::string& section, const std::string& ident, bool value);
  // Float: "." decimal separator, locale-free.
  virtual double ReadFloat(const std::string& section, const std::string& ident, double defaultValue);
  virtual void WriteFloat(const std::string& section, const std::string& ident, double value);
  // Date-time as "yyyy-mm-dd hh:nn:ss.zzz".
  virtual TDateTime ReadDateTime(const std::string& section, const std::string& ident, TDateTime defaultValue);
  virtual void WriteDateTime(const std::string& section, const std::string& ident, TDateTime value);

  // Key names of the first matching section, in file order.
  virtual void ReadSection(const std::string& section, TStrings& strings) = 0;
  // Section names in file order (each once).
  virtual void ReadSections(TStrings& strings) = 0;
  // "key=value" lines of the first matching section (values as ReadString gives them).
  virtual void ReadSectionValues(const std::string& section, TStrings& strings) = 0;
  // Removes every section of that name with its keys.
  virtual void EraseSection(const std::string& section) = 0;
  // Removes the first matching key of the first matching section.
  virtual void DeleteKey(const std::string& section, const std::string& ident) = 0;
  virtual bool SectionExists(const std::string& section);
  virtual bool ValueExists(const std::string& section, const std::string& ident);
  // Writes pending changes (nothing is pending in TIniFile).
  virtual void UpdateFile() {}

protected:
  std::string FFileName;
};

class TIniFile : public TCustomIniFile {
public:
  explicit TIniFile(const std::string& fileName);
  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& defaultValue) override;
  void WriteString(const std::string& section, const std::string& ident, const std::string& value) override;
  void ReadSection(const std::string& section, TStrings& strings) override;
  void ReadSections(TStrings& strings) override;
  void ReadSectionValues(const std::string& section, TStrings& strings) override;
  void EraseSection(const std::string& section) override;
  void DeleteKey(const std::string& section, const std::string& ident) override;
  bool ValueExists(const std::string& section, const std::string& ident) override;
  // True when a line of the file holds the text, ASCII letters compared
  // without case unless matchCase. Raises EFOpenError when the file cannot be
  // read.
  bool ContainsText(std::string_view text, bool matchCase = false);
  // Where the file holds both UTF-8 sequences and bytes that are no UTF-8
  // (MixedUtf8Offset): the number of its first line that is not UTF-8 (from
  // 1), and that line read as Windows-1252 into text. 0 for a file of one
  // encoding, and for one that cannot be read.
  std::size_t MixedEncodingLine(std::string* text = nullptr);
};

// The same engine over text held in memory (no file), for callers that build
// or inspect INI text before it is written. UpdateFile writes it to FileName.
class TMemIniFile : public TCustomIniFile {
public:
  explicit TMemIniFile(const std::string& fileName = "");
  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& defaultValue) override;
  void WriteString(const std::string& section, const std::string& ident, const std::string& value) override;
  void ReadSection(const std::string& section, TStrings& strings) override;
  void ReadSections(TStrings& strings) override;
  void ReadSectionValues(const std::string& section, TStrings& strings) override;
  void EraseSection(const std::string& section) override;
  void DeleteKey(const std::string& section, const std::string& ident) override;
  bool ValueExists(const std::string& section, const std::string& ident) override;
  void UpdateFile() override;
  std::string Text() const;
  void SetText(const std::string& text);
  ~TMemIniFile() override;

private:
  std::unique_ptr<TIniDocument> FDoc;
};
