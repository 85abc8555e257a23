/*
 * Default reader behaviour: accessors for the index and state fields, and hooks that fall back to
 * Open or to the plain field value, so a reader overrides only what differs.
 */
#include "foundation/UDataReader.h"

int TDataReader::GetRecordIndex() { return FRecordIndex; }

std::string TDataReader::GetPositionText() { return " Row " + std::to_string(GetRecordIndex()); }

int TDataReader::GetState() { return FState; }

std::string TDataReader::GetLogInfo() { return "DataReader class " + ClassName() + "\r\n Desc: " + GetDescription(); }

void TDataReader::Reopen() { Open(); }

void TDataReader::OpenFirst(int) { Open(); }

const std::string& TDataReader::FilteredValue(int index) { return GetFieldValue(index); }

// The view points at the string that FilteredValue returns by reference, so it lives as long as
// that reference.
std::string_view TDataReader::FilteredView(int index) { return FilteredValue(index); }

bool TDataReader::IsFieldNull(int) { return false; }

bool TDataReader::IsRecordCountUnknown() { return false; }
