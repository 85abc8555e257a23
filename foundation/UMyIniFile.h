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
