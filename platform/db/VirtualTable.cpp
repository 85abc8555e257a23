/*
 * Keeps a table in memory as rows of optional text, indexed like the field list, with a cursor
 * FCurrent over them. Navigation and Append copy the current row into the field objects through
 * Load, and Post copies the fields back. Field edits therefore reach a row only through Post, or
 * through Append posting the row before it moves.
 */
#include "platform/db/VirtualTable.h"

void TVirtualTable::AddField(const std::string& name, TFieldType type, int size) {
  // Rows are indexed by field position, so the field list can change only while the table is
  // closed.
  if (FActive) throw EDatabaseError("Cannot change the fields of an open table");
  if (FindField(name)) throw EDatabaseError("Duplicate field name '" + name + "'");
  FFields.push_back(std::make_unique<TField>(name, type, size));
  FFields.back()->Clear();
}

void TVirtualTable::ClearFields() {
  if (FActive) throw EDatabaseError("Cannot change the fields of an open table");
  FFields.clear();
}

void TVirtualTable::CheckActive() const {
  if (!FActive) throw EDatabaseError("Dataset is not active");
}

void TVirtualTable::Open() {
  FActive = true;
  FRows.clear();
  FCurrent = -1;
  for (auto& f : FFields) f->Clear();
}

void TVirtualTable::Close() {
  FActive = false;
  FRows.clear();
  FCurrent = -1;
  for (auto& f : FFields) f->Clear();
}

bool TVirtualTable::Eof() const { return FCurrent < 0 || FCurrent >= static_cast<int>(FRows.size()); }

int TVirtualTable::RecNo() const { return Eof() ? 0 : FCurrent + 1; }

void TVirtualTable::Load() {
  for (size_t i = 0; i < FFields.size(); ++i) {
    // When the cursor is before the first row or past the last, every field reads as NULL.
    if (Eof() || !FRows[static_cast<size_t>(FCurrent)][i])
      FFields[i]->Clear();
    else
      FFields[i]->SetAsString(*FRows[static_cast<size_t>(FCurrent)][i]);
  }
}

void TVirtualTable::Post() {
  CheckActive();
  if (Eof()) throw EDatabaseError("No current row");
  auto& row = FRows[static_cast<size_t>(FCurrent)];
  for (size_t i = 0; i < FFields.size(); ++i) {
    if (FFields[i]->IsNull())
      row[i].reset();
    else
      row[i] = FFields[i]->AsString();
  }
}

void TVirtualTable::Append() {
  CheckActive();
  // The row being left is posted first, so its field edits are kept.
  if (!Eof()) Post();
  FRows.emplace_back(FFields.size());
  FCurrent = static_cast<int>(FRows.size()) - 1;
  Load();
}

void TVirtualTable::Next() {
  CheckActive();
  if (Eof()) return;
  // From the last row the cursor moves to size(), which counts as Eof.
  ++FCurrent;
  Load();
}

void TVirtualTable::First() {
  CheckActive();
  FCurrent = FRows.empty() ? -1 : 0;
  Load();
}

void TVirtualTable::Clear() {
  CheckActive();
  FRows.clear();
  FCurrent = -1;
  Load();
}
