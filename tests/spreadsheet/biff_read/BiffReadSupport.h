/*
 * Builds BIFF record streams byte by byte with Rec, Words, Bof and BoundSheet, and wraps them with
 * Xls into a compound file whose only stream is "Workbook". TBook pairs a TWbManager model with a
 * TBIFF5 reader over it and puts every load, including one that throws, between BeginRead and
 * EndRead. DumpCells walks the model's sheets after a load and prints each cell with a value in
 * the same line format the kXlrdDump script prints from xlrd. A test can therefore compare the two
 * outputs as plain strings.
 */
#pragma once
// Shared by the reader tests: a workbook model with its XLS container, record
// builders, and a dump of the cells that independent readers can print too.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/cfb/CompoundFile.h"
#include "spreadsheet/BIFF5.h"
#include "spreadsheet/BIFF_Utils.h"
#include "spreadsheet/WbManager.h"

namespace biffread {

// A record is the id word, a length word and the body. The length word is body.size() cast to
// uint16_t, so it matches the body only up to 65535 bytes.
inline std::string Rec(uint16_t id, const std::string& body) {
  std::string r;
  PutU16(r, id);
  PutU16(r, uint16_t(body.size()));
  return r + body;
}

// Appends each value with PutU16 in list order. An empty list gives an empty string.
inline std::string Words(std::initializer_list<uint16_t> values) {
  std::string b;
  for (uint16_t v : values) PutU16(b, v);
  return b;
}

// The body is four words (0x0600, the given type and two fixed words) and two u32 values. Callers
// pass 5 for the globals and 0x10 for a worksheet.
inline std::string Bof(uint16_t type) {
  std::string b = Words({0x0600, type, 6319, 1997});
  PutU32(b, 0x80C9);
  PutU32(b, 0x0106);
  return Rec(0x0809, b);
}

// The body is a zero u32 (the sheet offset), the hidden byte, a zero byte, the name length and
// another zero byte, then the name. The length is name.size() in bytes, cast to char, so names
// over 255 bytes do not fit.
inline std::string BoundSheet(const std::string& name, uint8_t hidden = 0) {
  std::string b;
  PutU32(b, 0);
  b.push_back(char(hidden));
  b.push_back('\0');
  b.push_back(char(name.size()));
  b.push_back('\0');
  return Rec(0x0085, b + name);
}

// A compound file with the records as its "Workbook" stream.
inline std::string Xls(const std::string& records) {
  // Builds the compound file in memory, so tests can load it with LoadBytes without touching the
  // disk.
  TCompoundFileWriter w;
  w.AddStream("Workbook", records);
  return w.SaveToBytes();
}

struct TBook {
  TXLSErrorManager Errors;
  // Errors is declared before Model, so it is already constructed when its address is passed to
  // Model's constructor.
  TWbManager Model{nullptr, &Errors};
  std::unique_ptr<TBIFF5> Book;
  TBook() {
    // The model's data is created before the reader is built on the model.
    Model.CreateData();
    Book = std::make_unique<TBIFF5>(&Model);
  }
  void LoadBytes(const std::string& bytes) {
    // The stream lives on this frame until Load returns, which covers the whole read.
    TStringStream s(bytes);
    Load([&] { Book->LoadFromStream(&s); });
  }
  void LoadFile(const std::string& file) {
    // The reader takes the file name from SetFilename, so the name must be set before the load
    // starts.
    Book->SetFilename(file);
    Load([&] { Book->LoadFromFile(); });
  }
  void Save(const std::string& file) {
    // Unlike loading, saving is not put between BeginRead and EndRead.
    Book->SetFilename(file);
    Book->SaveToFile();
  }

private:
  // EndRead runs on both paths, and the bare throw passes the original exception on, so callers
  // such as ErrorOf still see its message.
  template <typename F>
  void Load(F load) {
    Model.BeginRead();
    try {
      load();
    } catch (...) {
      Model.EndRead();
      throw;
    }
    Model.EndRead();
  }
};

inline std::string Number(double v) {
  char buf[40];
  // %.17g gives enough digits to round-trip a double, and the xlrd script uses the same format, so
  // equal values print the same (1.25 prints as "1.25").
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// "sheet <name>" lines, then "<row>,<col> n:<number>|s:<text>|b:<0/1>|e:<code>"
// for every cell with a value (blank cells are left out).
inline std::string DumpCells(TWbManager& model) {
  std::string out;
  TWbDataWorksheets* sheets = model.Worksheets();
  for (int i = 0; i < sheets->Count(); ++i) {
    TWbDataWorksheet* ws = sheets->GetItems(i);
    out += "sheet " + ws->Name + "\n";
    TXLSCellMMU& cells = ws->Cells();
    cells.SetCurrentRow(-1);
    // Cells are visited row by row, and CurrentRow and CurrentCol give the position that goes into
    // the printed line.
    while (cells.NextCellInRows()) {
      const TXLSCellItem& c = cells.CurrentCell();
      std::string v;
      switch (TXLSCellMMU::CellType(c)) {
        case xctFloat: v = "n:" + Number(cells.GetFloat(c)); break;
        case xctString: v = "s:" + cells.GetStringCell(c); break;
        case xctBoolean: v = std::string("b:") + (cells.GetBoolean(c) ? "1" : "0"); break;
        case xctError: v = "e:" + std::to_string(cells.GetError(c)); break;
        // Formula cells print their cached result with the same prefix as a plain value, since
        // xlrd reports only the value.
        case xctFloatFormula: v = "n:" + Number(cells.GetFormulaFloat(c)); break;
        case xctStringFormula: v = "s:" + cells.GetFormulaString(c); break;
        case xctBooleanFormula: v = std::string("b:") + (cells.GetFormulaBoolean(c) ? "1" : "0"); break;
        case xctErrorFormula: v = "e:" + std::to_string(cells.GetFormulaError(c)); break;
        // Blank cells and any other type skip without printing a line.
        default: continue;
      }
      out += std::to_string(cells.CurrentRow()) + "," + std::to_string(cells.CurrentCol()) + " " + v + "\n";
    }
  }
  return out;
}

// The same dump made by xlrd.
inline const char* kXlrdDump =
    "import sys, xlrd\n"
    "b = xlrd.open_workbook(sys.argv[1])\n"
    "out = []\n"
    "for s in b.sheets():\n"
    "    out.append('sheet ' + s.name)\n"
    "    for r in range(s.nrows):\n"
    "        for c in range(s.ncols):\n"
    "            cell = s.cell(r, c)\n"
    "            t = cell.ctype\n"
    "            if t in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE): v = 'n:%.17g' % cell.value\n"
    "            elif t == xlrd.XL_CELL_TEXT: v = 's:' + cell.value\n"
    "            elif t == xlrd.XL_CELL_BOOLEAN: v = 'b:%d' % cell.value\n"
    "            elif t == xlrd.XL_CELL_ERROR: v = 'e:%d' % cell.value\n"
    "            else: continue\n"
    "            out.append('%d,%d %s' % (r, c, v))\n"
    "sys.stdout.buffer.write(('\\n'.join(out) + '\\n').encode('utf-8'))\n";

}  // namespace biffread
