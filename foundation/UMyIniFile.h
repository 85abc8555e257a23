#pragma once
// The INI reader of session files and "config.ini": values are read whole,
// however long (the long column lists and SQL texts of session files).
#include <string>

#include "platform/rtl/IniFiles.h"

class TMyIniFile : public TIniFile {
public:
  explicit TMyIniFile(const std::string& fileName) : TIniFile(fileName) {}
  std::string ReadString(const std::string& section, const std::string& ident,
                         const std::string& defaultValue) override;
};

// A whole-number key of a session file, checked as the file loads: the
// default when the key is absent or empty; else the value must be a decimal
// whole number (an optional sign, digits) from min to max, or EConvertError
// "The key "LoadRows" holds "abc": use a whole number from 0 to 2147483647."
// is raised (the value cut as log lines cut values).
int ReadIntegerInRange(TCustomIniFile& ini, const std::string& section, const std::string& ident, int defaultValue,
                       int min, int max);

// Empty when no value of the session file holds a NUL byte (in any section,
// whatever the file's encoding); else the message naming the first such key:
// "The session file "a.uld" holds a NUL character in the key "SourceTable"
// (section "Unload"): no value can hold one." A name or a statement would
// reach the system or the server cut at that byte. A file that cannot be read
// answers empty (its reader tells).
std::string NulValueProblem(const std::string& fileName);

// Empty when the session file reads as it was written: UTF-8 (with or without
// its byte-order mark), text without a UTF-8 sequence of several bytes (read
// as Windows-1252, the encoding of session files saved on Windows), or
// UTF-16 with its mark.
// A file that holds both UTF-8 sequences and bytes that are no UTF-8 has no
// encoding that reads it as written (its names and statements would reach
// the server and the disk changed): the message naming its first line that
// is not UTF-8. A file that cannot be read answers empty (its reader tells).
std::string EncodingProblem(const std::string& fileName);
