/*
 * Builds source table structures from column definitions and feeds rows to a writer in the order
 * the record loop uses. It then checks the output with a Python script run through a shell command
 * line. MakeSourceStruct returns a heap object that the caller owns; the tests hold it in a
 * unique_ptr and pass it to RunWriter.
 */
#include "tests/engine/writers/WriterFixture.h"

#include "tests/support/TestEnv.h"

namespace kxwriters {

TTableStruct* MakeSourceStruct(const std::string& table, const std::vector<TColumnDef>& columns) {
  auto* ts = new TTableStruct();
  ts->TableName = table;
  for (const auto& c : columns) {
    ts->SourceColumnNames.Add(c.Name);
    ts->FieldTypes[c.Name] = c.Type;
  }
  return ts;
}

void RunWriter(TFileWriter& writer, TTableStruct* source, const TRows& rows) {
  // The writer is set up from the source structure only when it asks for that, and always before
  // BeforeWork.
  if (writer.NeedInitBySourceTableStruct()) writer.InitBySourceTableStruct(source);
  writer.BeforeWork();
  for (const auto& row : rows) {
    writer.BeginRecord();
    // Every value goes through SetValue, so an empty string arrives as text and never as a null.
    for (size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
    writer.Write();
  }
  writer.AfterWork();
}

std::vector<TColumnDef> FixtureColumns() {
  return {{"id", ftInteger}, {"name", ftString}, {"price", ftFloat}, {"note", ftMemo}};
}

TRows FixtureRows() {
  return {
      {"1", "Zo\xC3\xAB \"Z\" O'Brien", "3.5", "line1\r\nline2"},
      {"2", "", "", "a,b <b>&amp; \\ back"},
      {"-3", "\xE2\x82\xAC 5 <script>alert(1)</script>", "-0.25", "tab\there ]]> end"},
  };
}

int Check(const std::vector<std::string>& args, std::string* output) {
  std::string cmd = "/usr/bin/python3 '" KX_WRITERS_CHECK_SCRIPT "'";
  for (const auto& a : args) {
    std::string q;
    for (char c : a) {
      // Each argument is wrapped in single quotes for the shell. An embedded quote closes the
      // quoting, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
      if (c == '\'')
        q += "'\\''";
      else
        q += c;
    }
    cmd += " '" + q + "'";
  }
  return kxtest::RunCommand(cmd, output);
}

std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    // High nibble first, in uppercase, with bytes separated by blanks: the bytes FE FF give "FE
    // FF".
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

}  // namespace kxwriters
