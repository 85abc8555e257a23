/*
 * Adds an optional trailing "FileName" column after a file reader's own columns and derives the
 * bad-rows file name from the source file. The extra column's index equals the file's own field
 * count. Its value is rebuilt into a member on each read so that a reference can be returned.
 */
#include "engine/UFileReader.h"

namespace {

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The position of the extension's "." in the last path part; npos when none.
size_t ExtensionPos(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t slash = path.find_last_of("/\\");
  // A dot before the last slash belongs to a folder, e.g. "a.b/c" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot;
}

}  // namespace

int TFileReader::GetFieldCount() { return GetFileFieldCount() + (FAddFileNameColumn ? 1 : 0); }

std::string TFileReader::GetFieldName(int index) {
  if (FAddFileNameColumn && index == GetFileFieldCount()) return "FileName";
  return GetFileFieldName(index);
}

const std::string& TFileReader::GetFieldValue(int index) {
  if (FAddFileNameColumn && index == GetFileFieldCount()) {
    FFileNameValue = BaseName(FFileName);
    if (FFileNameWithoutExt) {
      size_t dot = ExtensionPos(FFileNameValue);
      // Only the last extension is dropped, e.g. "data.tar.gz" gives "data.tar".
      if (dot != std::string::npos) FFileNameValue.erase(dot);
    }
    return FFileNameValue;
  }
  return GetRawFieldValue(index);
}

std::string TFileReader::GetDescription() { return "From File: " + FFileName; }

std::string TFileReader::GetBadFileName() {
  size_t dot = ExtensionPos(FFileName);
  std::string ext = dot == std::string::npos ? std::string() : FFileName.substr(dot);
  std::string stem = dot == std::string::npos ? FFileName : FFileName.substr(0, dot);
  if (ext == ".txt" || ext == ".xls" || ext == ".xlsx") return stem + "_bad" + ".csv";
  return stem + "_bad" + ".txt";
}
