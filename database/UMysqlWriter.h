#pragma once
// The MySQL database writer: multi-row INSERT statements for "Append" and
// "Replace", one statement per row otherwise and whenever binary values are
// written.
#include "database/UUniDBWriter.h"

class TMysqlWriter : public TUniDBWriter {
protected:
  void ChooseWriteMethod() override;
};
