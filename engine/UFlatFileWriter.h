#pragma once
// A writer of one sequential text file. The target is written to a temporary
// file in its folder and takes the target's name only when the writer closes
// it in AfterWork; the previous target then becomes "<file>.bak". A target
// that another program holds (a lock on it, or an office lock file beside
// it) fails with "I/O error 32".
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UFileWriter.h"

class TFlatFileStream;

class TFlatFileWriter : public TFileWriter {
public:
  // How the text of FEncoding is written: "ANSI" is Windows-1252 (characters
  // it cannot hold become "?"); a name holding "UTF-8" is UTF-8; "Unicode
  // Big Endian" is UTF-16 BE; any other name UTF-16 LE.
  enum TTextEncoding { teAnsi, teUtf8, teUtf16LE, teUtf16BE };
  static TTextEncoding EncodingOf(const std::string& name);
  // The name a document declares for the text of a writer encoding (the XML
  // declaration, the HTML character set).
  static std::string DeclaredEncoding(const std::string& encoding);
  // Whether a file of the encoding holds the character (a Windows-1252 file
  // only those the code page has a byte for).
  static bool EncodingHolds(TTextEncoding encoding, char32_t cp);

  // The encoding names a text file takes, in the form they are written in.
  static const std::vector<std::string>& EncodingNames();

  TFlatFileWriter();
  ~TFlatFileWriter() override;

  // The encoding is one of EncodingNames (letter case aside; an empty one is
  // UTF-16 LE), then the file checks of TFileWriter. An unknown encoding
  // raises a message that names the key "Encoding" and the names it takes.
  void CheckTarget() override;

  // Writes what is buffered and puts the file in place of the target.
  void AfterWork() override;
  // Removes the temporary file; the target stays as it was.
  bool AbandonWork() override;

  bool IsOpen() const { return FStream != nullptr; }
  // A private file (the rejected rows, which hold the source's data) is
  // written with mode 0600, whatever mode an earlier file of the name had.
  void SetPrivateFile(bool value) { FPrivateFile = value; }

  // What the file's encoding or its format could not hold since the last
  // call: one line per column whose values lost characters, and one for the
  // other text (names, quotes); the counts then start again.
  std::vector<std::string> TakeTextLosses() override;

protected:
  // Counts a value of a column when it holds characters that the file's
  // encoding cannot hold; a writer calls it for each value it writes.
  void NoteValueText(int column, std::string_view text) {
    if (FTextEncoding != teUtf8) CountValueLoss(column, text);
  }
  // Counts a value of a column of which `count` characters cannot stand in
  // the file's format (FFormatName) and were written as "?".
  void NoteValueInvalid(int column, size_t count) {
    if (count != 0) CountValueInvalid(column, count);
  }
  // The same for names and other text.
  void NoteOtherInvalid(size_t count) { FInvalidOtherChars += static_cast<int64_t>(count); }
  // Characters of names that the encoding cannot hold, replaced by "_"
  // before the names were written.
  void NoteNameLoss(size_t count) { FLostNameChars += static_cast<int64_t>(count); }

  // The format a writer replaces characters for, as a loss line names it
  // ("XML"); empty for formats that take every character.
  std::string FFormatName;

  // How the file's text is written: the encoding FEncoding names, unless a
  // writer's reader takes another.
  virtual TTextEncoding FileTextEncoding() const { return EncodingOf(FEncoding); }
  // Folder, lock test, temporary file, byte-order mark.
  void OpenFile();
  void WriteBOM();
  // Appends UTF-8 text, converted to the file's encoding.
  void WriteText(std::string_view text);
  // Text written in place: room for `size` bytes at the end of the file's
  // buffer, where the caller puts UTF-8 text and then calls TextFilled with
  // the same size. Null when the file's encoding converts the text or the
  // text is larger than the buffer: WriteText takes it then.
  char* TextRoom(size_t size);
  void TextFilled(size_t size);
  // Ends the file: buffered text written, target replaced, backup kept.
  void CloseFile();

  std::string FLine;
  TTextEncoding FTextEncoding = teUtf16LE;
  std::unique_ptr<TFlatFileStream> FStream;
  bool FPrivateFile = false;

private:
  void CountValueLoss(int column, std::string_view text);
  void CountValueInvalid(int column, size_t count);
  // Per column, the values that lost characters; the characters they lost;
  // the characters the file's text lost in all (values included).
  std::vector<int64_t> FLostValues;
  int64_t FLostValueChars = 0;
  int64_t FLostChars = 0;
  int64_t FLostNameChars = 0;
  // Per column, the values that held characters the format cannot hold; the
  // characters of names and other text it could not hold.
  std::vector<int64_t> FInvalidValues;
  int64_t FInvalidOtherChars = 0;
};
