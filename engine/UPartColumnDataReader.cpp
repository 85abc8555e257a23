/*
 * Shows a chosen list of an inner reader's columns. Every call parses entry i of the index list
 * again into the inner column index. An entry of -1 gives an empty column: no name, empty text,
 * never null, plain kind, not generated. Every other value is passed to the inner reader.
 */
#include "engine/UPartColumnDataReader.h"

#include "platform/rtl/Classes.h"

namespace {
// The returned references must outlive the call, so the empty value is a static string rather than
// a temporary.
const std::string kEmpty;
}

TPartColumnDataReader::TPartColumnDataReader(TDataReader* dataReader, TStringList* columnIndexes)
    : TFilterDataReader(dataReader), FColumnIndexes(columnIndexes) {}

int TPartColumnDataReader::InnerIndex(int index) const {
  const std::string& text = FColumnIndexes->Strings(index);
  try {
    size_t used = 0;
    // The whole text must be taken: "12" gives 12, while "12a", "" or an out-of-range number
    // raises EConvertError. Leading blanks pass, as std::stoi skips them.
    int value = std::stoi(text, &used);
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  throw EConvertError("'" + text + "' is not a valid integer value");
}

int TPartColumnDataReader::GetFieldCount() { return FColumnIndexes->Count(); }

std::string TPartColumnDataReader::GetFieldName(int index) {
  int inner = InnerIndex(index);
  return inner == -1 ? std::string() : FDataReader->GetFieldName(inner);
}

const std::string& TPartColumnDataReader::GetFieldValue(int index) {
  int inner = InnerIndex(index);
  return inner == -1 ? kEmpty : FDataReader->GetFieldValue(inner);
}

const std::string& TPartColumnDataReader::FilteredValue(int index) {
  int inner = InnerIndex(index);
  return inner == -1 ? kEmpty : FDataReader->FilteredValue(inner);
}

std::string_view TPartColumnDataReader::FilteredView(int index) {
  int inner = InnerIndex(index);
  return inner == -1 ? std::string_view() : FDataReader->FilteredView(inner);
}

bool TPartColumnDataReader::IsFieldNull(int index) {
  int inner = InnerIndex(index);
  return inner != -1 && FDataReader->IsFieldNull(inner);
}

TDataReader::TColumnKind TPartColumnDataReader::GetColumnKind(int index) {
  int inner = InnerIndex(index);
  return inner == -1 ? ckPlain : FDataReader->GetColumnKind(inner);
}

bool TPartColumnDataReader::IsGeneratedColumn(int index) {
  const int inner = InnerIndex(index);
  return inner != -1 && FDataReader->IsGeneratedColumn(inner);
}
