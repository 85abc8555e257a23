#pragma once
// Shared fixture of the writer tests: a small source table, a driver that
// runs a writer over it as the record loop does, and the independent readers.
#include <string>
#include <utility>
#include <vector>

#include "database/UTableStruct.h"
#include "engine/UFileWriter.h"
#include "platform/db/FieldType.h"

namespace kxwriters {

struct TColumnDef {
  std::string Name;
  TFieldType Type;
};
using TRows = std::vector<std::vector<std::string>>;

// The source structure of a table with these columns.
TTableStruct* MakeSourceStruct(const std::string& table, const std::vector<TColumnDef>& columns);

// BeforeWork, one BeginRecord/SetValue.../Write per row, AfterWork.
void RunWriter(TFileWriter& writer, TTableStruct* source, const TRows& rows);

// The fixture: id (Integer), name (String), price (Float), note (Memo).
std::vector<TColumnDef> FixtureColumns();
TRows FixtureRows();

// Runs check_output.py with the arguments; returns its exit code, puts its
// output into *output.
int Check(const std::vector<std::string>& args, std::string* output);

std::string Hex(const std::string& bytes);

}  // namespace kxwriters
