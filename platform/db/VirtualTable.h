#pragma once
// An in-memory table: fields defined by the caller, rows appended and read
// back in order. Values are held as text (or NULL).
#include <optional>
#include <string>
#include <vector>

#include "platform/db/DB.h"

class TVirtualTable : public TDataSet {
public:
  // Field definitions; only while the table is closed.
  void AddField(const std::string& name, TFieldType type, int size = 0);
  void ClearFields();

  void Open() override;
  // Closes the table; its rows are dropped.
  void Close() override;
  bool Active() const override { return FActive; }
  bool Eof() const override;
  void Next() override;
  void First() override;
  int RecNo() const override;
  int RecordCount() override { return static_cast<int>(FRows.size()); }

  // Adds an empty row at the end and makes it current (the edits of the
  // previous row are kept).
  void Append();
  // Stores the field values into the current row.
  void Post();
  // Removes every row; the table stays open.
  void Clear();

private:
  void CheckActive() const;
  void Load();

  bool FActive = false;
  std::vector<std::vector<std::optional<std::string>>> FRows;
  int FCurrent = -1;  // 0-based, -1 before the first row
};
