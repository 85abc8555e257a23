#pragma once
// HTML: one table in a fixed page with a fixed style sheet that declares the
// character set written; a header row of the destination column names, then
// one row per record.
#include <string>

#include "engine/UFlatFileWriter.h"

class THtmlWriter : public TFlatFileWriter {
public:
  THtmlWriter();

  void BeforeWork() override;
  void AfterWork() override;
  void BeginRecord() override;
  void SetValue(int index, const std::string& value) override;
  void Write() override;

  // Appends text with "&", "<", ">" and the double quote as entities, and
  // the characters a page cannot carry (those XML 1.0 cannot hold: control
  // characters other than TAB, LF and CR, U+FFFE, U+FFFF, bytes that are no
  // UTF-8) as "?". Line breaks stay as they are: a browser shows them as a
  // blank. Answers the number of characters written as "?".
  static size_t AppendEscaped(std::string& out, const std::string& text);
};
